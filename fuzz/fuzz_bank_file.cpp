// Object bank files: whatever the bytes, the reader refuses them or gives a
// mesh whose faces name its own vertices; a mesh it gives, written again,
// reads back with the same counts.
#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh/object3d.h"
#include "mesh/toolbox/bank_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CObject3D* o = ReadBank(data, size);
  if (!o) return 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    for (int v : {F.n0, F.n1, F.n2})
      if (v < 0 || v >= o->nVertices) __builtin_trap();
  }
  const std::vector<uint8_t> again = BankBytes(*o);
  CObject3D* back = ReadBank(again.data(), again.size());
  if (!back || back->nVertices != o->nVertices || back->nFaces != o->nFaces || back->nKeys != o->nKeys)
    __builtin_trap();
  back->Free();
  delete back;
  o->Free();
  delete o;
  return 0;
}
