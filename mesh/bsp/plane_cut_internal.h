#pragma once
// What the plane cut (plane_cut.cpp) and the closing of its pieces
// (plane_cut_close.cpp) share: corner places matched exactly, counts of
// directed edges between them, and the in-place edits of a piece.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "mesh/bsp/flat_table.h"
#include "mesh/object3d.h"

namespace plane_cut_parts {

// A corner's place, matched exactly, and its hash (on the bits).
struct CutPos {
  float x, y, z;
  bool operator==(const CutPos& q) const { return x == q.x && y == q.y && z == q.z; }
};
struct CutPosHash {
  size_t operator()(const CutPos& p) const {
    uint32_t a, b, c;
    std::memcpy(&a, &p.x, 4), std::memcpy(&b, &p.y, 4), std::memcpy(&c, &p.z, 4);
    return (size_t(a) * 73856093u) ^ (size_t(b) * 19349663u) ^ (size_t(c) * 83492791u);
  }
};

inline void destroy(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

inline bool has_faces(const CObject3D* o) { return o && o->Vertices && o->Faces && o->nFaces > 0; }

// How often each directed edge between place numbers is met.
struct EdgeUses {
  std::unordered_map<uint64_t, int> map;
  static uint64_t key(int a, int b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }
  void add(const int c[3], int by = 1) {
    for (int e = 0; e < 3; e++) map[key(c[e], c[(e + 1) % 3])] += by;
  }
  int uses(int a, int b) const {
    auto it = map.find(key(a, b));
    return it == map.end() ? 0 : it->second;
  }
};

// The same counts in one flat table sized for the edges of `faces` faces,
// without a node per edge: for the passes that only count and look up (the
// hole filling walks its edges in EdgeUses' order).
class FlatEdgeUses {
 public:
  explicit FlatEdgeUses(size_t faces) {
    table_.reserve(3 * faces);
    counts_.reserve(3 * faces);
  }
  void add(const int c[3], int by = 1) {
    for (int e = 0; e < 3; e++) {
      bool added = false;
      const int at = table_.insert(EdgeUses::key(c[e], c[(e + 1) % 3]), added);
      if (added) counts_.push_back(0);
      counts_[size_t(at)] += by;
    }
  }
  int uses(int a, int b) const {
    const int at = table_.find(EdgeUses::key(a, b));
    return at < 0 ? 0 : counts_[size_t(at)];
  }

 private:
  mesh_bsp::FlatTable<uint64_t, mesh_bsp::KeyBits> table_;
  std::vector<int> counts_;
};

// A face of corners a, b, c is a sliver when its thickness across its
// longest edge is under tol times that edge.
inline bool sliver(const CVector& a, const CVector& b, const CVector& c, float tol) {
  const float longest = std::max({(b - a).Norme(), (c - b).Norme(), (a - c).Norme()});
  return cross(b - a, c - a).Norme() < tol * longest;
}

// Keeps, in place and in order, the faces `drop` does not mark; o is left
// as it is when none or all of its faces are marked (`dropped` of them).
void keep_unmarked_faces(CObject3D* o, const std::vector<uint8_t>& drop, int dropped);

// Drops, in place, the vertices no face uses (the stitch drops folded faces
// and leaves their corners behind), the others kept in order: a corner of
// no face is no part of the surface, and surface checks refuse it.
void drop_unused_vertices(CObject3D* o);

// o with the faces `added` after its own, normals calculated again, in
// place; unchanged when there is none.
void add_faces(CObject3D*& o, const std::vector<CFace>& added);

}  // namespace plane_cut_parts
