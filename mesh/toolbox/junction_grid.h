#pragma once
// A uniform grid over the faces of the junction's two meshes and the
// triangles the running call has kept, so that a candidate is tested only
// against what lies near it. Every face or triangle is entered in each cell
// its box (slightly widened) touches; anything that can cross a candidate
// shares a cell with it, so the answers are those of the direct scan.
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "mesh/toolbox/junction.h"

struct JunctionGrid {
  // Over the meshes' faces and the edge records the record holds now.
  JunctionGrid(const CObject3D* a, const CObject3D* b, const Junction& J);

  // A face of mesh `side` (0 first, 1 second) crosses the triangle.
  bool Crosses(int side, const CVector& a, const CVector& b, const CVector& c) const;
  // A kept triangle coincides with or crosses the triangle.
  bool Conflicts(const CVector& a, const CVector& b, const CVector& c) const;
  void Keep(const JunctionTri& t);
  // Calls test(k) for the kept triangles k (numbered as kept) with a corner
  // that may coincide with p, until one answers true.
  template <class Test>
  bool AnyCornerAt(const CVector& p, Test&& test) const {
    return any_at(corners_, p, test);
  }
  // Calls f(k) once for each kept triangle k with a corner that may
  // coincide with p.
  template <class F>
  void EachCornerAt(const CVector& p, F&& f) const {
    if (++corner_clock_ == 0) {
      std::fill(corner_seen_.begin(), corner_seen_.end(), 0);
      corner_clock_ = 1;
    }
    any_at(corners_, p, [&](int k) {
      if (corner_seen_[size_t(k)] != corner_clock_) corner_seen_[size_t(k)] = corner_clock_, f(k);
      return false;
    });
  }
  // The first edge record joining p and q, as Junction::getArr answers.
  int EdgeRecord(const CVector& p, const CVector& q) const;

 private:
  struct Box {
    int x0, y0, z0, x1, y1, z1;
  };
  Box box_of(const CVector& a, const CVector& b, const CVector& c) const;
  void enter(int kind, int item, const Box& b);
  template <class Test>
  bool any_near(int kind, const Box& b, Test&& test) const;

  template <class Test>
  bool any_at(const std::unordered_map<uint64_t, std::vector<int>>& map, const CVector& p, Test&& test) const {
    // Only the cells that the tolerance box around p touches: two a side
    // at most, the cells being wider than twice the tolerance.
    const float t = reach_;
    for (long long z = cell_of(p.z - t); z <= cell_of(p.z + t); z++)
      for (long long y = cell_of(p.y - t); y <= cell_of(p.y + t); y++)
        for (long long x = cell_of(p.x - t); x <= cell_of(p.x + t); x++) {
          const auto it = map.find(key(x, y, z));
          if (it == map.end()) continue;
          for (int k : it->second)
            if (test(k)) return true;
        }
    return false;
  }
  void enter_point(std::unordered_map<uint64_t, std::vector<int>>& map, const CVector& p, int k);
  long long cell_of(float v) const {
    const float c = std::floor(v / corner_cell_);
    return c > -1e15f && c < 1e15f ? (long long)c : 0;  // not a number: one cell
  }
  static uint64_t key(long long x, long long y, long long z) {
    return (uint64_t(x) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(y) * 0xC2B2AE3D27D4EB4Full) ^ (uint64_t(z) * 0x165667B19E3779F9ull);
  }

  const CObject3D* mesh_[2];
  // The kept triangles by the cells of their corners, cells wider than the
  // coincidence tolerance.
  float corner_cell_ = 0.01f;
  float reach_ = 0.005f;  // the coincidence distance, a little widened
  std::unordered_map<uint64_t, std::vector<int>> corners_;
  mutable std::vector<uint32_t> corner_seen_;
  mutable uint32_t corner_clock_ = 0;
  // The edge records by the cells of their ends.
  const Junction* record_;
  std::unordered_map<uint64_t, std::vector<int>> ends_;
  CVector lo_{0, 0, 0}, size_{1, 1, 1};
  int n_[3] = {1, 1, 1};
  float pad_ = 0;
  std::vector<std::vector<int>> cells_[3];  // per kind: faces of a, faces of b, kept triangles
  std::vector<CVector> kept_;               // three corners per kept triangle
  mutable std::vector<uint32_t> seen_[3];
  mutable uint32_t clock_ = 0;
};
