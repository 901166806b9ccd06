// Face patches by stored neighbours, the inner-face test and the small
// inner-face collapse.
#include "mesh/editing/patches.h"

#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

namespace {

void free_patch(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

int patch_neighbour(const CFace& f, int e) { return e == 0 ? f.nf01 : e == 1 ? f.nf12 : f.nf20; }

// The directed edges of a mesh with the first two faces that carry each,
// and every vertex's incident faces: the inner-face test in constant time
// per face instead of a scan of the faces per neighbour.
class EdgeFaces {
 public:
  explicit EdgeFaces(const CObject3D* o) : o_(o) {
    edges_.reserve(size_t(o->nFaces) * 3);
    start_.assign(size_t(o->nVertices) + 1, 0);
    for (int f = 0; f < o->nFaces; f++) {
      const CFace& F = o->Faces[f];
      const int c[3] = {F.n0, F.n1, F.n2};
      for (int e = 0; e < 3; e++) {
        auto& s = edges_[key(c[e], c[(e + 1) % 3])];
        if (s.first < 0) s.first = f;
        else if (s.second < 0) s.second = f;
        start_[size_t(c[e]) + 1]++;
      }
    }
    for (size_t v = 0; v + 1 < start_.size(); v++) start_[v + 1] += start_[v];
    faces_.assign(size_t(start_.back()), 0);
    std::vector<int> fill(start_.begin(), start_.end() - 1);
    for (int f = 0; f < o->nFaces; f++) {
      const CFace& F = o->Faces[f];
      for (int c : {F.n0, F.n1, F.n2}) faces_[size_t(fill[size_t(c)]++)] = f;
    }
    open_.assign(size_t(o->nFaces), 0);
    for (int f = 0; f < o->nFaces; f++)
      for (int e = 0; e < 3; e++) open_[size_t(f)] |= across(f, e) < 0;
  }
  // The first face other than f with the reverse of f's edge e, -1 none.
  int across(int f, int e) const {
    const CFace& F = o_->Faces[f];
    const int c[3] = {F.n0, F.n1, F.n2};
    const auto it = edges_.find(key(c[(e + 1) % 3], c[e]));
    if (it == edges_.end()) return -1;
    if (it->second.first != f) return it->second.first;
    return it->second.second;
  }
  bool open(int f) const { return f < 0 || open_[size_t(f)]; }
  bool inside(int f) const {
    if (open(f)) return false;
    for (int e = 0; e < 3; e++)
      if (open(across(f, e))) return false;
    const CFace& F = o_->Faces[f];
    for (int c : {F.n0, F.n1, F.n2})
      for (int k = start_[size_t(c)]; k < start_[size_t(c) + 1]; k++)
        if (open_[size_t(faces_[size_t(k)])]) return false;
    return true;
  }

 private:
  static uint64_t key(int a, int b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }
  struct Pair {
    int first = -1, second = -1;
  };
  const CObject3D* o_;
  std::unordered_map<uint64_t, Pair> edges_;
  std::vector<int> start_, faces_;
  std::vector<uint8_t> open_;
};

}  // namespace

int setTagsBeforeApply(CObject3D* o) {
  int n = 0;
  for (int f = 0; f < o->nFaces; f++) {
    o->Faces[f].tag = o->Faces[f].tag2;
    n += o->Faces[f].tag2 != 0;
  }
  return n;
}

int SelectGroupSameForms(CObject3D* o) {
  if (!o || o->nFaces == 0 || !MeshFacesSound(o)) return o ? o->nFaces : 0;
  o->SetF012Near();
  int s = 0;
  for (int f = 0; f < o->nFaces; f++) {
    o->Faces[f].tag = 0;
    s += o->Faces[f].tag2 != 0;
  }
  std::vector<int> patch;
  int seed = 0;
  for (int i = 1;; i++) {
    // Tags only ever leave 0, so the search for the next seed goes on from
    // the last one.
    for (; seed < o->nFaces; seed++) {
      const CFace& F = o->Faces[seed];
      if (F.tag == 0 && F.nf01 != F.nf12 && F.nf12 != F.nf20 && F.nf20 != F.nf01) break;
    }
    if (seed >= o->nFaces) return o->nFaces;
    // The breadth-first walk over the stored neighbours: faces carrying
    // any tag stop it.
    patch.clear();
    o->Faces[seed].tag = i;
    patch.push_back(seed);
    for (size_t at = 0; at < patch.size(); at++) {
      const CFace& F = o->Faces[patch[at]];
      for (int e = 0; e < 3; e++) {
        const int n = patch_neighbour(F, e);
        if (n < 0 || n >= o->nFaces || o->Faces[n].tag != 0) continue;
        o->Faces[n].tag = i;
        patch.push_back(n);
      }
    }
    const int n = int(patch.size());
    if (std::abs(n - s) < s / 20)
      for (int f : patch) o->Faces[f].tag2 = 1;
  }
}

int insideobject(const CObject3D* o, int f) {
  if (!o || f < 0 || f >= o->nFaces || !MeshFacesSound(o)) return 0;
  return EdgeFaces(o).inside(f) ? 1 : 0;
}

int MergeSingle(CObject3D* o, float x) {
  if (!o || !MeshFacesSound(o)) return -1;
  CObject3D* w = ConvertLinear(o);
  if (!w || w->nFaces == 0) {
    free_patch(w);
    return -1;
  }
  for (int v = 0; v < w->nVertices; v++) w->Vertices[v].tag = 0;
  const EdgeFaces edges(w);
  int chosen = -1;
  for (int f = 0; f < w->nFaces && chosen < 0; f++) {
    const CFace& F = w->Faces[f];
    const CVector &a = w->Vertices[F.n0].Stok, &b = w->Vertices[F.n1].Stok, &c = w->Vertices[F.n2].Stok;
    const int longs = ((b - a).Norme() >= x) + ((c - b).Norme() >= x) + ((a - c).Norme() >= x);
    if (longs <= 1 && edges.inside(f)) chosen = f;
  }
  if (chosen < 0) {
    free_patch(w);
    return -1;
  }
  const CFace& F = w->Faces[chosen];
  const CVector centre = (w->Vertices[F.n0].Stok + w->Vertices[F.n1].Stok + w->Vertices[F.n2].Stok) * (1.0f / 3.0f);
  for (int c : {F.n0, F.n1, F.n2}) w->Vertices[c].tag = 1;
  for (int v = 0; v < w->nVertices; v++)
    if (w->Vertices[v].tag) w->Vertices[v].Stok = centre;
  CObject3D* r = w->Regroupe2();
  free_patch(w);
  if (!r) return -1;
  // o takes r's arrays and keys in place: callers keep their pointer.
  delete[] o->Vertices;
  delete[] o->Faces;
  o->FreeKeys();
  // Per-vertex arrays of the old vertex count go with it.
  delete[] o->Velocities;
  delete[] o->Forces;
  o->Velocities = o->Forces = nullptr;
  o->Vertices = std::exchange(r->Vertices, nullptr);
  o->Faces = std::exchange(r->Faces, nullptr);
  o->nVertices = std::exchange(r->nVertices, 0);
  o->nFaces = std::exchange(r->nFaces, 0);
  o->nKeys = std::exchange(r->nKeys, 0);
  for (int k = 0; k < o->nKeys; k++) o->Keys[k] = std::exchange(r->Keys[k], nullptr);
  o->SetFaces();
  o->Modified = 1;
  free_patch(r);
  return chosen;
}
