#pragma once
// The directed edges of a face array, looked up by their two corner indices.
//
// Neighbour searches ask for the faces holding an edge reversed, lowest
// index first. A linear scan per question costs the face count each time;
// this table of the faces around each vertex answers the same question by
// looking at the few faces around the edge's first corner.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "mesh/object3d.h"

class FaceEdges {
 public:
  // Faces by the vertices they use, ascending; corners outside
  // 0 .. nVertices - 1 are left out (such a face has no sound edge there).
  FaceEdges(const CFace* faces, int n, int nVertices) : faces_(faces) {
    const int nv = std::max(nVertices, 0);
    start_.assign((size_t)nv + 1, 0);
    auto each = [&](auto use) {
      for (int i = 0; i < n; i++) {
        const int c[3] = {faces[i].n0, faces[i].n1, faces[i].n2};
        for (int k = 0; k < 3; k++) {
          // A corner repeated in one face lists the face once.
          if (c[k] < 0 || c[k] >= nv || (k > 0 && c[k] == c[0]) || (k == 2 && c[2] == c[1])) continue;
          use(c[k], i);
        }
      }
    };
    each([&](int v, int) { start_[(size_t)v + 1]++; });
    for (int v = 0; v < nv; v++) start_[(size_t)v + 1] += start_[v];
    items_.resize(start_[nv]);
    std::vector<int> fill(start_.begin(), start_.end() - 1);
    each([&](int v, int f) { items_[fill[v]++] = f; });
  }

  // The skip-th face (0 first) holding the directed edge a -> b, faces
  // exclude1 and exclude2 left out; -1 when there is none.
  int Find(int a, int b, int skip = 0, int exclude1 = -1, int exclude2 = -1) const {
    if (a < 0 || (size_t)a + 1 >= start_.size()) return -1;
    for (int t = start_[a]; t < start_[(size_t)a + 1]; t++) {
      const int f = items_[t];
      if (f == exclude1 || f == exclude2 || !HasEdge(faces_[f], a, b)) continue;
      if (skip-- == 0) return f;
    }
    return -1;
  }

  // The face across edge `edge` (0: corners 0-1, 1: 1-2, 2: 2-0) of face f:
  // the lowest-indexed other face holding that edge reversed.
  int Across(const CFace& f, int self, int edge) const {
    int a, b;
    Ends(f, edge, a, b);
    return Find(b, a, 0, self);
  }

  static void Ends(const CFace& f, int edge, int& a, int& b) {
    const int c[3] = {f.n0, f.n1, f.n2};
    a = c[edge];
    b = c[(edge + 1) % 3];
  }

  static bool HasEdge(const CFace& f, int a, int b) {
    return (f.n0 == a && f.n1 == b) || (f.n1 == a && f.n2 == b) || (f.n2 == a && f.n0 == b);
  }

 private:
  const CFace* faces_;
  std::vector<int> start_, items_;
};

// A work list of faces: flood fills are bounded by memory, not by the call
// stack.
using FaceStack = std::vector<int>;

// The flood fill every face tagging shares. From the seed (compared with
// ref), each face for which isFree holds and accept(face, from) passes is
// marked, and the walk goes on into each neighbour n = nb(face, edge)
// (-1 for none) across edge 0, 1, 2 for which cross(face, n, edge) holds;
// accept sees the face the step came from. The set marked is every face so
// reachable, whatever the order of the walk.
template <class IsFree, class MarkFace, class Accept, class Nb, class Cross>
void FloodFaces(int seed, int ref, IsFree isFree, MarkFace mark, Accept accept, Nb nb, Cross cross) {
  std::vector<std::pair<int, int>> work{{seed, ref}};
  while (!work.empty()) {
    auto [f, from] = work.back();
    work.pop_back();
    if (!isFree(f) || !accept(f, from)) continue;
    mark(f);
    for (int e = 2; e >= 0; e--) {
      int n = nb(f, e);
      if (n >= 0 && isFree(n) && cross(f, n, e)) work.push_back({n, f});
    }
  }
}

inline int StoredNeighbour(const CFace& f, int edge) { return edge == 0 ? f.nf01 : edge == 1 ? f.nf12 : f.nf20; }
