#include "mesh/toolbox/rings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/maths.h"
#include "mesh/editing/generator.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

namespace {

constexpr float kLevelClamp = 0.8f;

bool usable(const CObject3D* o) { return o && o->Vertices && o->nVertices > 0; }

bool coincident(const CVector& a, const CVector& b) { return (a - b).NormeCarree() < SMALLF; }

const CVector& corner(const CObject3D* o, const CFace& f, int c) {
  return o->Vertices[c == 0 ? f.n0 : c == 1 ? f.n1 : f.n2].Stok;
}

int corner_index(const CFace& f, int c) { return c == 0 ? f.n0 : c == 1 ? f.n1 : f.n2; }

// The faces touching each position: vertices bucketed in a grid whose cell
// is the coincidence distance, so a position's coincident vertices lie in
// its own cell or the 26 around it. Built once per call.
class PositionIndex {
 public:
  explicit PositionIndex(const CObject3D* o) : o_(o), stamp_(size_t(std::max(o->nFaces, 0)), -1) {
    cell_ = std::sqrt(std::max(SMALLF, 1e-30f));
    const int nv = o->nVertices;
    vfirst_.assign(size_t(nv) + 1, 0);
    bool sound = o->Faces && o->nFaces > 0;
    for (int i = 0; sound && i < o->nFaces; i++)
      for (int c = 0; c < 3; c++) {
        const int v = corner_index(o->Faces[i], c);
        if (v < 0 || v >= nv) sound = false;
      }
    if (!sound) return;
    for (int i = 0; i < o->nFaces; i++)
      for (int c = 0; c < 3; c++) vfirst_[size_t(corner_index(o->Faces[i], c)) + 1]++;
    for (int v = 0; v < nv; v++) vfirst_[size_t(v) + 1] += vfirst_[size_t(v)];
    vfaces_.resize(size_t(vfirst_[size_t(nv)]));
    std::vector<int> at(vfirst_.begin(), vfirst_.end() - 1);
    for (int i = 0; i < o->nFaces; i++)
      for (int c = 0; c < 3; c++) {
        const int v = corner_index(o->Faces[i], c);
        vfaces_[size_t(at[size_t(v)]++)] = i;
      }
    for (int v = 0; v < nv; v++) {
      int64_t k[3];
      if (key(o->Vertices[v].Stok, k)) grid_[pack(k[0], k[1], k[2])].push_back(v);
    }
    ready_ = true;
  }

  // Calls f(a, b) with the other two corners (vertex indices) of every face
  // having a corner coincident with P.
  template <typename Fn>
  void OtherCorners(const CVector& P, Fn&& f) {
    int64_t k[3];
    if (!ready_ || !key(P, k)) return;
    ++round_;
    for (int64_t dx = -1; dx <= 1; dx++)
      for (int64_t dy = -1; dy <= 1; dy++)
        for (int64_t dz = -1; dz <= 1; dz++) {
          const auto it = grid_.find(pack(k[0] + dx, k[1] + dy, k[2] + dz));
          if (it == grid_.end()) continue;
          for (int v : it->second) {
            if (!coincident(o_->Vertices[v].Stok, P)) continue;
            for (int j = vfirst_[size_t(v)]; j < vfirst_[size_t(v) + 1]; j++) visit(vfaces_[size_t(j)], P, f);
          }
        }
  }

 private:
  template <typename Fn>
  void visit(int face, const CVector& P, Fn& call) {
    if (stamp_[size_t(face)] == round_) return;
    stamp_[size_t(face)] = round_;
    const CFace& F = o_->Faces[face];
    int lone = -1;
    for (int c = 0; c < 3; c++)
      if (coincident(corner(o_, F, c), P)) lone = c;
    if (lone < 0) return;
    call(corner_index(F, (lone + 1) % 3), corner_index(F, (lone + 2) % 3));
  }

  // Grid cell of a position; false for positions too far out to bucket
  // (a non-finite position is coincident with nothing).
  bool key(const CVector& p, int64_t k[3]) const {
    const float c[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; a++) {
      const double q = std::floor(double(c[a]) / double(cell_));
      if (!(q > -1e15 && q < 1e15)) return false;
      k[a] = int64_t(q);
    }
    return true;
  }
  static uint64_t pack(int64_t x, int64_t y, int64_t z) {
    uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull;
    h ^= uint64_t(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= uint64_t(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    return h;
  }

  const CObject3D* o_;
  float cell_ = 0;
  bool ready_ = false;
  int round_ = -1;
  std::vector<int> stamp_, vfirst_, vfaces_;
  // Hash collisions only put extra vertices in a bucket: each is still
  // tested for coincidence.
  std::unordered_map<uint64_t, std::vector<int>> grid_;
};

void select_edges(CObject3D* o, bool own_index) {
  if (!usable(o)) return;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  for (int i = 0; o->Faces && i < o->nFaces; i++) {
    const CFace& F = o->Faces[i];
    const int links[3] = {F.nf01, F.nf12, F.nf20};
    for (int e = 0; e < 3; e++) {
      if (links[e] >= 0) continue;
      for (int v : {corner_index(F, e), corner_index(F, (e + 1) % 3)})
        if (v >= 0 && v < o->nVertices) o->Vertices[v].tag = own_index ? v + 1 : 1;
    }
  }
}

float& coordinate(CVector& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

}  // namespace

void SelectInvert(CObject3D* o) {
  if (!usable(o)) return;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 1 - o->Vertices[i].tag;
}

void SelectEdges(CObject3D* o) { select_edges(o, true); }
void SelectEdgesOne(CObject3D* o) { select_edges(o, false); }

void SelectClose(CObject3D* o) {
  if (!usable(o)) return;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Fixed = o->Vertices[i].tag;
  PositionIndex index(o);
  for (int i = 0; i < o->nVertices; i++) {
    const int m = o->Vertices[i].Fixed;
    if (m == 0) continue;
    index.OtherCorners(o->Vertices[i].Stok, [o, m](int a, int b) { o->Vertices[a].tag = o->Vertices[b].tag = m; });
  }
}

int SelectCloseTag(CObject3D* o, int t) {
  if (!usable(o)) return 0;
  // The sources are those marked t before the call: t + 1 written now
  // never equals t, except for t = -1, where new marks are 0 anyway.
  std::vector<int> sources;
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].tag == t) sources.push_back(i);
  if (sources.empty()) return 0;
  PositionIndex index(o);
  int count = 0;
  for (int i : sources)
    index.OtherCorners(o->Vertices[i].Stok, [o, t, &count](int a, int b) {
      for (int v : {a, b})
        if (o->Vertices[v].tag == 0) o->Vertices[v].tag = t + 1, count++;
    });
  return count;
}

void MoveSelected(CObject3D* o, int axis, float d) {
  if (!usable(o) || axis < 0 || axis > 2) return;
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].tag) coordinate(o->Vertices[i].Stok, axis) += d;
}

int MoveLevel(CObject3D* o, int axis, float scale, int mode) {
  if (!usable(o)) return 0;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Mass = 0;
  const bool along_axis = mode % 2 != 0;
  const bool axis_ok = axis >= 0 && axis <= 2;
  int met = 0;
  PositionIndex index(o);
  for (int i = 0; i < o->nVertices; i++) {
    const int mark = o->Vertices[i].tag;
    if (mark == 0) continue;
    const bool named = mark >= 1 && mark <= o->nVertices;
    index.OtherCorners(o->Vertices[i].Stok, [&](int a, int b) {
      for (int v : {a, b}) {
        if (o->Vertices[v].tag != 0) continue;
        met = 1;
        if (!named) continue;
        CVertex& c = o->Vertices[v];
        CVector s = o->Vertices[mark - 1].Stok;
        if (!along_axis) c.Mass = (c.Stok - s).Norme();
        else if (axis_ok) c.Mass = std::fabs(coordinate(c.Stok, axis) - coordinate(s, axis));
      }
    });
  }
  float top = 0;
  for (int i = 0; i < o->nVertices; i++) top = std::max(top, o->Vertices[i].Mass);
  if (mode >= 2)
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Mass = std::min(o->Vertices[i].Mass, kLevelClamp * top);
  if (axis_ok)
    for (int i = 0; i < o->nVertices; i++) coordinate(o->Vertices[i].Stok, axis) += o->Vertices[i].Mass * scale;
  return met;
}

namespace {
void release(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}
}  // namespace

CObject3D* DoubleVerticesSelected(CObject3D* o) {
  if (!usable(o) || !o->Faces || o->nFaces <= 0 || !MeshFacesSound(o)) return nullptr;
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    f.tag = o->Vertices[f.n0].Fixed && o->Vertices[f.n1].Fixed && o->Vertices[f.n2].Fixed ? 1 : 0;
  }
  CObject3D* A = o->DuplicateSelected2(0);
  CObject3D* B = o->DuplicateSelected2(1);
  if (!A || !B) {
    release(A);
    release(B);
    return o->Duplicate2();
  }
  const int nfA = A->nFaces;
  CObject3D* r = nullptr;
  {
    CGenerator g(A->nVertices + B->nVertices, A->nFaces + B->nFaces);
    g.Add(A);
    g.Add(B);
    r = g.pResObjet();
  }
  release(A);
  release(B);
  if (!r) return nullptr;
  r->SetFaces();
  for (int i = 0; i < r->nVertices; i++) r->Vertices[i].tag = r->Vertices[i].Fixed = 0;
  for (int i = 0; i < r->nFaces; i++) {
    CFace& f = r->Faces[i];
    f.tag = f.tag2 = f.tagSel = f.tag3 = 0;
    if (i < nfA) continue;
    f.tag = f.tag2 = 1;
    for (int v : {f.n0, f.n1, f.n2}) r->Vertices[v].tag = r->Vertices[v].Fixed = 1;
  }
  for (int i = 0; i < r->nVertices; i++) r->Vertices[i].Calc2 = {r->Vertices[i].Map.x, r->Vertices[i].Map.y, r->Vertices[i].Calc2.z};
  r->InheritSettings(o);
  r->Impostor = o->Impostor;
  r->Modified = 1;
  return r;
}
