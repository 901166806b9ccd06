// Interchange model files (OBJ text and 3DS chunks): the first byte picks
// the reader. A refused file leaves the model empty with a reason; a read
// one has meshes whose faces name their own vertices, and the frame
// computation runs over them.
#include <cstdint>
#include <cstdlib>

#include "formats/models/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  BASIC3D m;
  const bool obj = data[0] & 1;
  const bool ok = obj ? m.LoadOBJ(data + 1, size - 1) : m.Load3DS(data + 1, size - 1);
  if (!ok) {
    if (m.error.empty() || !m.meshes.empty()) abort();
    return 0;
  }
  for (auto& mesh : m.meshes) {
    const CObject3D* o = mesh->object;
    if (!o || o->nFaces <= 0) abort();
    for (int f = 0; f < o->nFaces; f++)
      for (int v : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2})
        if (v < 0 || v >= o->nVertices) abort();
  }
  m.ComputeFrame(-1, 0.0f);
  return 0;
}
