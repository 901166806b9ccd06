#include "mesh/toolbox/face_groups.h"

#include <algorithm>
#include <vector>

#include "mesh/object3d.h"

namespace {
constexpr float kFormDot = 0.8f;

bool has_faces(const CObject3D* o) { return o && o->Faces && o->nFaces > 0; }

bool in_range(const CObject3D* o, int f) { return f >= 0 && f < o->nFaces; }

void links(CObject3D* o, int flag) {
  if (flag) o->SetF012Near();
  else o->SetF012();
}

// The faces using each vertex index, built once for a whole fill.
struct VertexFaces {
  std::vector<int> first, faces;
  explicit VertexFaces(const CObject3D* o) {
    const int nv = std::max(o->nVertices, 0);
    first.assign(size_t(nv) + 1, 0);
    auto each = [&](auto&& f) {
      for (int i = 0; i < o->nFaces; i++) {
        const CFace& F = o->Faces[i];
        for (int c : {F.n0, F.n1, F.n2})
          if (c >= 0 && c < nv) f(c, i);
      }
    };
    each([&](int c, int) { first[size_t(c) + 1]++; });
    for (int v = 0; v < nv; v++) first[size_t(v) + 1] += first[size_t(v)];
    faces.resize(size_t(first[size_t(nv)]));
    std::vector<int> at(first.begin(), first.end() - 1);
    each([&](int c, int i) { faces[size_t(at[size_t(c)]++)] = i; });
  }
};

// The full fill of one group from `face` (already untagged, t nonzero):
// neighbours by link and faces sharing a vertex index.
void fill_full(CObject3D* o, const VertexFaces& vf, int face, int t) {
  std::vector<int> stack{face};
  o->Faces[face].tag = t;
  const int nv = int(vf.first.size()) - 1;
  while (!stack.empty()) {
    const int f = stack.back();
    stack.pop_back();
    auto enter = [&](int n) {
      if (n < 0 || o->Faces[n].tag != 0) return;
      o->Faces[n].tag = t;
      stack.push_back(n);
    };
    for (int e = 0; e < 3; e++) enter(face_groups::Neighbour(o, f, e));
    const CFace& F = o->Faces[f];
    for (int c : {F.n0, F.n1, F.n2}) {
      if (c < 0 || c >= nv) continue;
      for (int k = vf.first[size_t(c)]; k < vf.first[size_t(c) + 1]; k++) enter(vf.faces[size_t(k)]);
    }
  }
}
}  // namespace

namespace face_groups {

int Neighbour(const CObject3D* o, int f, int e) {
  const CFace& F = o->Faces[f];
  const int n = e == 0 ? F.nf01 : e == 1 ? F.nf12 : F.nf20;
  return in_range(o, n) ? n : -1;
}

void Spread(CObject3D* o, std::vector<int>& queue, int value) {
  for (size_t at = 0; at < queue.size(); at++)
    for (int e = 0; e < 3; e++) {
      const int n = Neighbour(o, queue[at], e);
      if (n < 0 || o->Faces[n].tag != 0) continue;
      o->Faces[n].tag = value;
      queue.push_back(n);
    }
  queue.clear();
}

}  // namespace face_groups

void TagCloseToCloseFacesX(CObject3D* o, int face, int t) {
  if (!has_faces(o) || !in_range(o, face) || t == 0 || o->Faces[face].tag != 0) return;
  o->Faces[face].tag = t;
  std::vector<int> queue{face};
  face_groups::Spread(o, queue, t);
}

void TagCloseToCloseFacesA(CObject3D* o, int face, int t) {
  if (!has_faces(o) || !in_range(o, face) || t == 0) return;
  o->Faces[face].tag = t;
  std::vector<int> queue;
  for (int i = 0; i < o->nFaces; i++)
    if (o->Faces[i].tag == t) queue.push_back(i);
  face_groups::Spread(o, queue, t);
}

void TagCloseToCloseFacesFull(CObject3D* o, int face, int, int t) {
  if (!has_faces(o) || !in_range(o, face) || t == 0 || o->Faces[face].tag != 0) return;
  fill_full(o, VertexFaces(o), face, t);
}

int TagGroupCloseToCloseObjectTagFull(CObject3D* o) {
  if (!has_faces(o)) return 1;
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
  const VertexFaces vf(o);
  int g = 1;
  for (int i = 0; i < o->nFaces; i++)
    if (o->Faces[i].tag == 0) fill_full(o, vf, i, g++);
  return g;
}

int DepthLinearTag(CObject3D* o) {
  if (!has_faces(o)) return 2;
  const int n = o->nFaces;
  // Faces that carry a level above 1 before the call become sources when
  // the walk reaches that level, as a pass over the tags would find them.
  std::vector<std::vector<int>> waiting;
  std::vector<int> level;
  for (int i = 0; i < n; i++) {
    const int t = o->Faces[i].tag;
    if (t == 1) level.push_back(i);
    else if (t > 1 && t <= n + 1) {
      if (waiting.size() <= size_t(t)) waiting.resize(size_t(t) + 1);
      waiting[size_t(t)].push_back(i);
    }
  }
  std::vector<int> next;
  for (int L = 1;; L++) {
    next.clear();
    for (int f : level)
      for (int e = 0; e < 3; e++) {
        const int m = face_groups::Neighbour(o, f, e);
        if (m < 0 || o->Faces[m].tag != 0) continue;
        o->Faces[m].tag = L + 1;
        next.push_back(m);
      }
    if (next.empty()) return L + 1;
    if (size_t(L + 1) < waiting.size()) {
      next.insert(next.end(), waiting[size_t(L + 1)].begin(), waiting[size_t(L + 1)].end());
      std::sort(next.begin(), next.end());
    }
    level.swap(next);
  }
}

void CloseFaceGroups(CObject3D* o, int flag) {
  if (!has_faces(o)) return;
  links(o, flag);
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
  int g = 1;
  for (int i = 0; i < o->nFaces; i++)
    if (o->Faces[i].tag == 0) TagCloseToCloseFacesX(o, i, g++);
  std::vector<char> marked(size_t(g), 0);
  for (int i = 0; i < o->nFaces; i++)
    if (o->Faces[i].tag2) marked[size_t(o->Faces[i].tag)] = 1;
  for (int i = 0; i < o->nFaces; i++)
    if (marked[size_t(o->Faces[i].tag)]) o->Faces[i].tag2 = 1;
  o->Modified = 1;
}

void CloseFaceForms(CObject3D* o, int flag) {
  if (!has_faces(o)) return;
  links(o, flag);
  std::vector<int> stack;
  for (int i = 0; i < o->nFaces; i++)
    if (o->Faces[i].tag2) stack.push_back(i);
  while (!stack.empty()) {
    const int f = stack.back();
    stack.pop_back();
    for (int e = 0; e < 3; e++) {
      const int n = face_groups::Neighbour(o, f, e);
      if (n < 0 || o->Faces[n].tag2 != 0) continue;
      if (!(dot(o->Faces[n].Norm, o->Faces[f].Norm) > kFormDot)) continue;
      o->Faces[n].tag2 = 1;
      stack.push_back(n);
    }
  }
  o->Modified = 1;
}
