#pragma once
// The directed edges of a face array, looked up by their two corner indices.
//
// Neighbour searches ask for the faces holding an edge reversed, lowest
// index first. A linear scan per question costs the face count each time;
// this table answers the same question in a logarithmic lookup.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "mesh/object3d.h"

class FaceEdges {
 public:
  FaceEdges(const CFace* faces, int n) {
    items_.reserve((size_t)std::max(n, 0) * 3);
    for (int i = 0; i < n; i++) {
      const CFace& f = faces[i];
      items_.push_back({Key(f.n0, f.n1), i});
      items_.push_back({Key(f.n1, f.n2), i});
      items_.push_back({Key(f.n2, f.n0), i});
    }
    std::sort(items_.begin(), items_.end());
    items_.erase(std::unique(items_.begin(), items_.end()), items_.end());
  }

  // The skip-th face (0 first) holding the directed edge a -> b, faces in
  // `exclude` left out; -1 when there is none.
  int Find(int a, int b, int skip = 0, int exclude1 = -1, int exclude2 = -1) const {
    const uint64_t k = Key(a, b);
    auto it = std::lower_bound(items_.begin(), items_.end(), Item{k, -1});
    for (; it != items_.end() && it->key == k; ++it) {
      if (it->face == exclude1 || it->face == exclude2) continue;
      if (skip-- == 0) return it->face;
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

 private:
  struct Item {
    uint64_t key;
    int face;
    bool operator<(const Item& o) const { return key != o.key ? key < o.key : face < o.face; }
    bool operator==(const Item& o) const { return key == o.key && face == o.face; }
  };
  static uint64_t Key(int a, int b) { return ((uint64_t)(uint32_t)a << 32) | (uint32_t)b; }
  std::vector<Item> items_;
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
