// The older model files (version 1.0, "B!", raw): a file is read into mesh
// 0 or refused with a reason; a read mesh names only its own vertices.
#include <cstdint>
#include <cstdlib>

#include "formats/models/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BASIC3D m;
  if (!m.LoadOld(data, size)) {
    if (m.error.empty() || !m.meshes.empty()) abort();
    return 0;
  }
  const CObject3D* o = m.Mesh(0).object;
  if (!o) abort();
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    if (f.n0 < 0 || f.n1 < 0 || f.n2 < 0 || f.n0 >= o->nVertices || f.n1 >= o->nVertices || f.n2 >= o->nVertices)
      abort();
  }
  return 0;
}
