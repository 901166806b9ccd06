// Object buffers as the unpack built-ins read them: a flag, a mesh stream
// and, for an added object, a child's. Anything not whole and sound gives
// no object; an object that comes has its counts and arrays in step.
#include <cstdint>
#include <vector>

#include "mesh/object3d.h"
#include "net/builtins/net_builtins.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  std::vector<char> bytes(data + 1, data + size);
  bool added = data[0] & 1;
  int ofs = data[0] >> 4;
  int len = static_cast<int>(bytes.size()) - ofs;
  CObject3D* o = ObjectBufferUnpack(bytes.data(), static_cast<int32_t>(bytes.size()), ofs, len, added);
  if (!o) return 0;
  if (o->nVertices < 0 || o->nFaces < 0 || (o->nFaces > 0 && !o->Faces)) __builtin_trap();
  if (o->ObjSecond && !added) __builtin_trap();
  o->Free();
  delete o;
  return 0;
}
