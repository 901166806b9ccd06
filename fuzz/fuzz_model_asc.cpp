// ASCII tri-mesh listings and point clouds: a listing is read or refused
// with a reason; what it reads names only its own vertices and saves as a
// listing that reads back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/models/model.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::write_file("model.asc", data, size);
  BASIC3D m;
  if (!ASC_Load(path.c_str(), &m)) {
    if (m.error.empty() || !m.meshes.empty()) abort();
    fuzz::remove_file(path);
    return 0;
  }
  for (auto& M : m.meshes) {
    const CObject3D* o = M->object;
    if (!o) abort();
    for (int i = 0; i < o->nFaces; i++) {
      const CFace& f = o->Faces[i];
      if (f.n0 < 0 || f.n1 < 0 || f.n2 < 0 || f.n0 >= o->nVertices || f.n1 >= o->nVertices || f.n2 >= o->nVertices)
        abort();
    }
  }
  // A listing whose objects are all incomplete adds nothing and leaves
  // nothing to write.
  if (m.meshes.empty()) {
    fuzz::remove_file(path);
    return 0;
  }
  const std::string out = path + ".out";
  if (!m.SaveASC(out.c_str())) abort();
  BASIC3D back;
  if (!ASC_Load(out.c_str(), &back)) {
    fprintf(stderr, "saved listing refused: %s\n", back.error.c_str());
    abort();
  }
  fuzz::remove_file(out);
  fuzz::remove_file(path);
  return 0;
}
