// Duplicate-face removal by directed edges.
#include "mesh/editing/erase_faces.h"

#include <cstdint>
#include <unordered_set>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

namespace {

uint64_t edge(int a, int b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }

}  // namespace

CObject3D* EraseBuggyFacesObject(CObject3D* o) {
  if (!o || !MeshFacesSound(o)) return nullptr;
  // A face repeating another in some rotation shares all three directed
  // edges with it, so one set of the earlier faces' edges finds both kinds.
  std::unordered_set<uint64_t> seen;
  seen.reserve(size_t(o->nFaces) * 3);
  for (int j = 0; j < o->nFaces; j++) {
    CFace& F = o->Faces[j];
    const uint64_t e[3] = {edge(F.n0, F.n1), edge(F.n1, F.n2), edge(F.n2, F.n0)};
    F.tag = seen.count(e[0]) || seen.count(e[1]) || seen.count(e[2]) ? 0 : 1;
    for (uint64_t k : e) seen.insert(k);
  }
  CObject3D* r = o->nFaces > 0 ? o->DuplicateSelected2(1) : nullptr;
  if (!r) r = o->Duplicate2();
  for (int f = 0; f < r->nFaces; f++) r->Faces[f].tag = r->Faces[f].tag2 = 0;
  return r;
}

bool connected(const CObject3D* o, int a, int b) {
  if (!o || !o->Faces || b < 0 || b >= o->nFaces) return false;
  const int v = o->Faces[b].n0;
  for (int i = 0; i < o->nFaces; i++) {
    if (i == a) continue;
    const CFace& F = o->Faces[i];
    if (F.n0 == v || F.n1 == v || F.n2 == v) return true;
  }
  return false;
}
