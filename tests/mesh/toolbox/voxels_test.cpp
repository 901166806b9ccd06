// The voxel core: the centred box, the face-bounds tests, the grid's
// refusals and clamped mapping, the wall removal against the pairwise
// rule, the boxes mesh against the accumulator it stands for, and the
// population's run search.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/small.h"
#include "mesh/toolbox/voxels.h"

namespace {

TEST(VoxelCore, CubeHasItsOwnEightCornersAndTwelveFaces) {
  CObject3D* c = Cube(2, 4, 6);
  ASSERT_EQ(c->nVertices, 8);
  ASSERT_EQ(c->nFaces, 12);
  EXPECT_EQ(c->Vertices[0].Stok.x, -1.0f);
  EXPECT_EQ(c->Vertices[0].Stok.y, 2.0f);
  EXPECT_EQ(c->Vertices[0].Stok.z, 3.0f);
  EXPECT_EQ(c->Vertices[6].Stok.y, -2.0f);
  EXPECT_EQ(c->Faces[0].n0, 6);
  EXPECT_EQ(c->Faces[11].n2, 6);
  c->Calculate();
  float area = 0;
  for (int f = 0; f < 12; f++) area += Area(&c->Faces[f]);
  EXPECT_NEAR(area, 2 * (2 * 4 + 4 * 6 + 2 * 6), 1e-4);
  DisposeObject(c);
}

TEST(VoxelCore, FaceBoundsAreInclusiveOnTheirTwoAxes) {
  CObject3D* c = Cube(1, 1, 1);
  const float b[6] = {0, 0, 1, 2, -1, 1};  // min x, min z, max x, max z, min y, max y
  std::memcpy(&c->Faces[0].mp0, b, sizeof b);
  struct Case {
    CVector p;
    bool xz, xy, yz;
  } cases[] = {{{0, 5, 2}, true, false, false}, {{1, 1, 0}, true, true, true}, {{1.5f, 0, 1}, false, false, true}};
  for (auto& k : cases) {
    EXPECT_EQ(BoundFaceXZ(c, 0, k.p), k.xz);
    EXPECT_EQ(BoundFaceXY(c, 0, k.p), k.xy);
    EXPECT_EQ(BoundFaceYZ(c, 0, k.p), k.yz);
  }
  EXPECT_FALSE(BoundFaceXZ(c, 12, cases[1].p));
  DisposeObject(c);
}

TEST(VoxelCore, GridRefusesFlatAndOverlargeBoxesAndClampsCells) {
  VoxelMap map;
  float s = 0;
  EXPECT_FALSE(VoxelNavGrid({0, 0, 0}, {1, 0, 1}, 8, 8, map, s));  // flat plate
  EXPECT_FALSE(VoxelNavGrid({0, 0, 0}, {1e-6f, 1, 1}, 32, 32, map, s));  // needle: 2^40 cells
  ASSERT_TRUE(VoxelNavGrid({0, 0, 0}, {2, 1, 4}, 4, 4, map, s));
  EXPECT_EQ(map.nx, 8);
  EXPECT_EQ(map.ny, 4);
  EXPECT_EQ(map.nz, 16);
  EXPECT_FLOAT_EQ(s, 0.25f);
  EXPECT_EQ(map.cell_of({-5, -5, -5}), map.index(0, 0, 0));
  EXPECT_EQ(map.cell_of({50, 50, 50}), map.index(7, 3, 15));
  EXPECT_EQ(map.cell_of({NAN, 0.5f, 2}), map.index(0, 1, 7));
  ASSERT_TRUE(VoxelNavGrid({0, 0, 0}, {1, 1, 1}, 4, 6, map, s));  // no single thinnest side
  EXPECT_EQ(map.nx, 6);
  EXPECT_EQ(map.nz, 6);
}

// The pairwise rule: faces i < j with equal index sums whose nine index
// comparisons give exactly three equalities are walls.
std::vector<int> pairwise_walls(const CObject3D& o) {
  std::vector<int> tag(size_t(o.nFaces), 0);
  for (int i = 0; i < o.nFaces; i++)
    for (int j = i + 1; j < o.nFaces; j++) {
      const CFace &a = o.Faces[i], &b = o.Faces[j];
      if (a.n0 + a.n1 + a.n2 != b.n0 + b.n1 + b.n2) continue;
      const int x[3] = {a.n0, a.n1, a.n2}, y[3] = {b.n0, b.n1, b.n2};
      int eq = 0;
      for (int p : x)
        for (int q : y) eq += p == q;
      if (eq == 3) tag[size_t(i)] = tag[size_t(j)] = 1;
    }
  return tag;
}

TEST(VoxelCore, WallRemovalMatchesThePairwiseRule) {
  // Indices that pack into one word and, spread beyond 2^21, the general
  // form; some faces repeat a corner (they never pair).
  for (const int spread : {1, 300000}) {
    std::mt19937 rng(7);
    CObject3D o;
    o.Init(40, 400);
    for (int f = 0; f < 400; f++) {
      std::array<int, 3> v;
      do v = {int(rng() % 12), int(rng() % 12), int(rng() % 12)};
      while (f % 7 != 0 && (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]));
      if (f % 5 == 0) std::swap(v[0], v[2]);
      o.Faces[f].Init(v[0] * spread, v[1] * spread, v[2] * spread);
    }
    const std::vector<int> want = pairwise_walls(o);
    const int tagged = VoxelRemoveWalls(&o);
    int count = 0;
    for (int f = 0; f < 400; f++) {
      EXPECT_EQ(o.Faces[f].tag, want[size_t(f)]) << "spread " << spread << " face " << f;
      count += want[size_t(f)];
    }
    EXPECT_EQ(tagged, count) << spread;
    EXPECT_GT(count, 0) << spread;
    o.Free();
  }
}

// The boxes as the accumulator makes them: each cell's inverted cube moved
// to its node and appended, then the pool turned into a mesh.
CObject3D* pooled_boxes(const VoxelMap& map, const CVector& cell, const std::vector<size_t>& made, int nv, int nf) {
  CGenerator acc(nv, nf);
  CObject3D* box = Cube(cell.x, cell.y, cell.z);
  box->InverseOrientation();
  for (size_t idx : made) {
    const int iz = int(idx % size_t(map.nz)), iy = int((idx / size_t(map.nz)) % size_t(map.ny));
    const int ix = int(idx / (size_t(map.nz) * size_t(map.ny)));
    box->Coo = {map.lo.x + float(ix) * cell.x, map.lo.y + float(iy) * cell.y, map.lo.z + float(iz) * cell.z};
    box->Rot = {0, 0, 0};
    box->Calculate();
    acc.AddCalc(box);
  }
  DisposeObject(box);
  return acc.pResObjet();
}

TEST(VoxelCore, BoxesMeshEqualsTheAccumulatedBoxesByteForByte) {
  // Random grids and cell lists; pools from roomy down to ones that fill in
  // the middle of a box (vertices or faces first), and empty ones.
  std::mt19937 rng(11);
  for (int trial = 0; trial < 60; trial++) {
    VoxelMap map;
    map.nx = 1 + int(rng() % 9), map.ny = 1 + int(rng() % 9), map.nz = 1 + int(rng() % 9);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    map.lo = {u(rng), u(rng), u(rng)};
    const CVector cell{0.1f + std::fabs(u(rng)), 0.1f + std::fabs(u(rng)), 0.1f + std::fabs(u(rng))};
    std::vector<size_t> made;
    for (size_t i = 0; i < size_t(map.cells()); i++)
      if (rng() % 3 == 0) made.push_back(i);
    const int boxes = int(made.size());
    const int caps[][2] = {{8 * boxes + 5, 12 * boxes + 5}, {8 * boxes / 2 + 3, 12 * boxes},
                           {8 * boxes, 12 * boxes / 3 + 7}, {0, 12}, {8, 0}};
    const auto& cap = caps[trial % 5];
    CObject3D* want = pooled_boxes(map, cell, made, cap[0], cap[1]);
    CObject3D* got = VoxelBoxesMesh(map, cell, made, cap[0], cap[1]);
    ASSERT_EQ(got->nVertices, want->nVertices) << trial;
    ASSERT_EQ(got->nFaces, want->nFaces) << trial;
    EXPECT_EQ(got->nVertices > 0, boxes > 0 && cap[0] > 0) << trial;
    if (got->nVertices > 0) {
      EXPECT_EQ(std::memcmp(got->Vertices, want->Vertices, sizeof(CVertex) * size_t(got->nVertices)), 0) << trial;
    }
    for (int f = 0; f < got->nFaces; f++) {
      CFace a = got->Faces[f], b = want->Faces[f];
      EXPECT_EQ(a.v0 - got->Vertices, b.v0 - want->Vertices);
      a.v0 = a.v1 = a.v2 = b.v0 = b.v1 = b.v2 = nullptr;
      ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << trial << " face " << f;
    }
    EXPECT_EQ(std::memcmp(&got->Coo, &want->Coo, sizeof got->Coo), 0);
    EXPECT_EQ(std::memcmp(&got->Rot, &want->Rot, sizeof got->Rot), 0);
    DisposeObject(got);
    DisposeObject(want);
  }
}

TEST(VoxelCore, RunSearchTakesTheDrawnAxisAndConsumesItsCells) {
  // 3 x 3 x 3 grid, all occupied.
  struct Case {
    int lx, ly, lz, draw, axis;
  } cases[] = {
      {2, 2, 9, 50, 2}, {2, 2, 9, 51, 1}, {2, 9, 2, 0, 3}, {2, 9, 2, 99, 1},
      {9, 2, 2, 10, 3}, {9, 2, 2, 60, 2}, {3, 3, 3, 0, 0}, {2, 2, 2, 99, 1},
      {9, 0, 9, 0, 2},  // a length below 1 is full
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> g(27, 1);
    const int axis = CPV_VoxelSize(g.data(), 3, 3, 3, 1, 1, 1, k.lx, k.ly, k.lz, k.draw);
    EXPECT_EQ(axis, k.axis) << k.lx << k.ly << k.lz << " " << k.draw;
    int cleared = 0;
    for (uint8_t c : g) cleared += c == 0;
    const int len[3] = {k.lx, k.ly, k.lz};
    EXPECT_EQ(cleared, axis && len[axis - 1] >= 1 ? len[axis - 1] : 0);
  }
  std::vector<uint8_t> g(27, 1);
  g[(1 * 3 + 1) * 3 + 2] = 0;
  EXPECT_EQ(CPV_Voxel(g.data(), 3, 3, 3, 1, 1, 1, 2, 0), 2);  // z blocked: x and y full, draw 0 takes y
  EXPECT_EQ(CPV_Voxel(g.data(), 3, 3, 3, 0, 0, 0, 1, 0), 2);
}

TEST(VoxelCore, BoundsMapIntoTheUnitCubeAndCentre) {
  CObject3D* c = Cube(2, 4, 8);
  const CVector e = CPV_Bounds(c);
  EXPECT_EQ(e.x, 2.0f);
  EXPECT_EQ(e.z, 8.0f);
  EXPECT_EQ(c->Vertices[0].Stok.x, -0.5f);
  EXPECT_EQ(c->Vertices[0].Stok.z, 0.5f);
  CPV_Scale(c, 2, 3, 4);
  EXPECT_EQ(c->Vertices[0].Stok.z, 2.0f);
  EXPECT_EQ(c->Maxi.y, 3.0f);
  DisposeObject(c);
  CObject3D empty;
  EXPECT_EQ(CPV_Bounds(&empty).x, -20000000.0f);
}

}  // namespace
