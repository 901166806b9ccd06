// The scene packer's OBJ reader over random text: a mesh it gives names
// only vertices it has, one per face corner; otherwise it says which line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mesh/object3d.h"
#include "tools/obj_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::string error;
  CObject3D* o = ReadObjText(reinterpret_cast<const char*>(data), size, &error);
  if (!o) {
    if (error.empty()) abort();
    return 0;
  }
  if (o->nVertices != 3 * o->nFaces) abort();
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    for (int k : {face.n0, face.n1, face.n2})
      if (k < 0 || k >= o->nVertices) abort();
  }
  o->Free();
  delete o;
  return 0;
}
