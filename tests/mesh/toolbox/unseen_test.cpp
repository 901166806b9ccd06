// Removal of unseen faces; a single view against Embree's first hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "depth_fixtures.h"
#include "mesh/toolbox/depth_raster.h"
#include "mesh/toolbox/unseen.h"
#include "tests/support/embree_scene.h"

namespace unseen_test {

using depth_test::AddBox;
using depth_test::AddSquareY;
using depth_test::Dispose;
using depth_test::MakeMesh;
using depth_test::Tri;

CMatrix Identity() {
  CMatrix M;
  M.Id();
  return M;
}

// The heights (y) of the faces left, sorted.
std::vector<float> Heights(const CObject3D* o) {
  std::vector<float> out;
  for (int f = 0; f < o->nFaces; f++)
    out.push_back((o->Faces[f].v0->Stok.y + o->Faces[f].v1->Stok.y + o->Faces[f].v2->Stok.y) / 3);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(UnseenFaces, RearSquareBehindTheFrontGoes) {
  std::vector<CVector> p;
  std::vector<Tri> f;
  AddSquareY(p, f, 0, 0, 4, 0);     // front: the smaller depth
  AddSquareY(p, f, 1, 1, 2, 1);     // rear, smaller, wholly behind
  AddSquareY(p, f, 0, 0, 0.001f, 2);  // a face under one cell, far behind too
  CObject3D* o = MakeMesh(p, f);
  o->Modified = 0;
  OptimizeUnseenProj2(o, Identity(), 0);
  EXPECT_EQ(Heights(o), (std::vector<float>{0, 0}));
  EXPECT_EQ(o->nVertices, 4);
  EXPECT_EQ(o->Modified, 1);
  Dispose(o);
}

TEST(UnseenFaces, CubeAlongAnAxisKeepsNearAndFarSides) {
  for (float cull : {1.0f, -1.0f}) {
    std::vector<CVector> p;
    std::vector<Tri> f;
    AddBox(p, f, {0, 0, 0}, 1);
    CObject3D* o = MakeMesh(p, f);
    OptimizeUnseenProj2(o, Identity(), cull);
    // The side faces are seen edge-on and cover no cell; of the top and
    // bottom one is drawn and seen, the other culled and kept.
    EXPECT_EQ(Heights(o), (std::vector<float>{-1, -1, 1, 1})) << cull;
    Dispose(o);
  }
  // Without culling the far side is hidden behind the near one.
  std::vector<CVector> p;
  std::vector<Tri> f;
  AddBox(p, f, {0, 0, 0}, 1);
  CObject3D* o = MakeMesh(p, f);
  OptimizeUnseenProj2(o, Identity(), 0);
  EXPECT_EQ(Heights(o), (std::vector<float>{-1, -1}));
  Dispose(o);
}

TEST(UnseenFaces, BoxInsideABoxLosesTheInnerBox) {
  std::vector<CVector> p;
  std::vector<Tri> f;
  AddBox(p, f, {0, 0, 0}, 2);
  AddBox(p, f, {0, 0, 0}, 0.5f);
  CVector d = CVector{0.3f, -1, 0.2f};  // a camera's line of sight
  d.Normalise();
  // Both facings drawn: the inner box is hidden whole.
  CObject3D* o = MakeMesh(p, f);
  OptimizeVerticalUpperView2(o, 0, d);
  for (int v = 0; v < o->nVertices; v++) EXPECT_GT(std::fabs(o->Vertices[v].Stok.x), 1.5f);
  EXPECT_GT(o->nFaces, 0);
  Dispose(o);
  // With a cull sign the first view keeps what it culls: the inner box's
  // three sides turned from the drawn facing stay (six faces). When the
  // sign draws the sides facing the eye, the others are hidden behind the
  // outer box and go; with the other sign the inner box's drawn far sides
  // are the nearest drawn surface and stay as well.
  std::vector<int> inner;
  for (float cull : {1.0f, -1.0f}) {
    CObject3D* c = MakeMesh(p, f);
    OptimizeVerticalUpperView2(c, cull, d);
    inner.push_back(0);
    for (int k = 0; k < c->nFaces; k++) inner.back() += std::fabs(c->Faces[k].v0->Stok.x) < 1;
    Dispose(c);
  }
  std::sort(inner.begin(), inner.end());
  EXPECT_EQ(inner, (std::vector<int>{6, 12}));
}

TEST(UnseenFaces, AllSeenKeepsTheFacesAndDropsUnusedVertices) {
  std::vector<CVector> p;
  std::vector<Tri> f;
  AddSquareY(p, f, 0, 0, 4, 0);
  p.push_back({9, 9, 9});  // used by no face
  CObject3D* o = MakeMesh(p, f);
  OptimizeVerticalUpper(o, 0);
  EXPECT_EQ(o->nFaces, 2);
  EXPECT_EQ(o->nVertices, 4);
  Dispose(o);
}

TEST(UnseenFaces, ViewsWithoutExtentSeeNothingAndChangeNothing) {
  // A square standing in the x-y plane, seen from above: no extent in z.
  CObject3D* o = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
  o->Modified = 0;
  OptimizeUnseenProj2(o, Identity(), 1);
  EXPECT_EQ(o->nFaces, 2);
  EXPECT_EQ(o->Modified, 0);
  // NaN positions: every view is skipped.
  o->Vertices[0].Stok.x = std::nanf("");
  OptimizeVerticalUpper360(o, 0, 0);
  EXPECT_EQ(o->nFaces, 2);
  Dispose(o);
}

TEST(UnseenFaces, MultiViewPassesLoseTheInnerBox) {
  std::vector<CVector> p;
  std::vector<Tri> f;
  AddBox(p, f, {0, 0, 0}, 2);
  AddBox(p, f, {0, 0, 0}, 0.5f);
  for (auto op : {+[](CObject3D* o) { OptimizeVerticalUpper(o, 0); },
                  +[](CObject3D* o) { OptimizeVerticalUpperOrientation(o, 0); }}) {
    CObject3D* o = MakeMesh(p, f);
    op(o);
    EXPECT_GT(o->nFaces, 0);
    for (int v = 0; v < o->nVertices; v++) EXPECT_GT(std::fabs(o->Vertices[v].Stok.x), 1.5f);
    Dispose(o);
  }
}

// Random overlapping triangles at distinct depths: the faces one view
// keeps are those Embree hits first along the view through the grid's
// cell centres, for every face that covers at least four whole cells.
TEST(UnseenFaces, SingleViewKeepsEmbreesFirstHits) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> xz(0, 10), y(0, 5);
  std::vector<CVector> p;
  std::vector<Tri> f;
  p.push_back({0, 6, 0});
  p.push_back({10, 6, 0});
  p.push_back({0, 6, 10});  // spans the grid, lies behind everything
  p.push_back({10, 6, 10});
  f.push_back({0, 1, 2});
  f.push_back({1, 3, 2});
  for (int t = 0; t < 24; t++) {
    const int b = int(p.size());
    const float h = y(rng);
    for (int k = 0; k < 3; k++) p.push_back({xz(rng), h + 0.2f * float(k), xz(rng)});
    f.push_back({b, b + 1, b + 2});
  }
  CObject3D* o = MakeMesh(p, f);
  // Which faces cover at least four whole cells: those whose mode-0 draw
  // alone writes four or more cells. A draw writes only inside the cell box
  // of its truncated corners, so counting and resetting that box sees every
  // cell it wrote.
  std::vector<bool> big(size_t(o->nFaces));
  {
    constexpr int kSide = 4096;
    std::vector<float> g(size_t(kSide) * kSide, 100.0f);
    for (int k = 0; k < o->nFaces; k++) {
      CVector c[3];
      const CVertex* V[3] = {o->Faces[k].v0, o->Faces[k].v1, o->Faces[k].v2};
      for (int i = 0; i < 3; i++) c[i] = {V[i]->Stok.x * 409.5f, V[i]->Stok.z * 409.5f, V[i]->Stok.y};
      TriZ(c[0], c[1], c[2], g.data(), kSide, TRIZ_NEAREST, 0);
      int x0 = kSide, x1 = -1, y0 = kSide, y1 = -1;
      for (const CVector& q : c) {
        x0 = std::min(x0, trunc_to_int32(q.x)), x1 = std::max(x1, trunc_to_int32(q.x));
        y0 = std::min(y0, trunc_to_int32(q.y)), y1 = std::max(y1, trunc_to_int32(q.y));
      }
      x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, kSide - 1), y1 = std::min(y1, kSide - 1);
      int64_t written = 0;
      for (int y = y0; y <= y1; y++) {
        float* row = g.data() + size_t(y) * kSide;
        written += std::count_if(row + x0, row + x1 + 1, [](float v) { return v != 100.0f; });
        std::fill(row + x0, row + x1 + 1, 100.0f);
      }
      big[size_t(k)] = written >= 4;
    }
    EXPECT_EQ(std::count(g.begin(), g.end(), 100.0f), int64_t(kSide) * kSide);
  }
  // Whether each face is some ray's first hit (a flag per face). The rays
  // go to Embree sixteen at a time, the sixteen cells of a row, each from
  // y = -1 to 7. A vertical ray can only hit faces whose x-z box holds it,
  // so a packet of rays whose faces are all flagged already cannot flag
  // another and is not cast; the boxes are widened by a cell, far beyond
  // any rounding of a hit on a face's edge. Most of the 16M cells are then
  // skipped once the faces they cover are flagged.
  std::vector<char> hit(size_t(o->nFaces), 0);
  {
    struct Box {
      float x0, x1, z0, z1;
    };
    std::vector<Box> boxes;
    constexpr float kCell = 1 / 409.5f;
    for (int k = 0; k < o->nFaces; k++) {
      const CVertex* V[3] = {o->Faces[k].v0, o->Faces[k].v1, o->Faces[k].v2};
      Box b{1e9f, -1e9f, 1e9f, -1e9f};
      for (const CVertex* v : V)
        b = {std::min(b.x0, v->Stok.x), std::max(b.x1, v->Stok.x), std::min(b.z0, v->Stok.z), std::max(b.z1, v->Stok.z)};
      boxes.push_back({b.x0 - kCell, b.x1 + kCell, b.z0 - kCell, b.z1 + kCell});
    }
    EmbreeScene scene(o);
    constexpr int kLanes = 16;
    alignas(64) int valid[kLanes];
    std::fill(valid, valid + kLanes, -1);
    for (int j = 0; j < 4096; j++)
      for (int i0 = 0; i0 < 4096; i0 += kLanes) {
        const float x0 = (float(i0) + 0.5f) / 409.5f, x1 = (float(i0 + kLanes - 1) + 0.5f) / 409.5f;
        const float z = (float(j) + 0.5f) / 409.5f;
        bool useful = false;
        for (int k = 0; k < o->nFaces && !useful; k++) {
          const Box& b = boxes[size_t(k)];
          useful = !hit[size_t(k)] && b.x0 <= x1 && x0 <= b.x1 && b.z0 <= z && z <= b.z1;
        }
        if (!useful) continue;
        alignas(64) RTCRayHit16 rays{};
        for (int l = 0; l < kLanes; l++) {
          rays.ray.org_x[l] = (float(i0 + l) + 0.5f) / 409.5f;
          rays.ray.org_y[l] = -1;
          rays.ray.org_z[l] = z;
          rays.ray.dir_y[l] = 8;
          rays.ray.tfar[l] = 1;
          rays.ray.mask[l] = 0xFFFFFFFF;
          rays.hit.geomID[l] = RTC_INVALID_GEOMETRY_ID;
        }
        RTCIntersectContext ctx;
        rtcInitIntersectContext(&ctx);
        rtcIntersect16(valid, scene.scene, &ctx, &rays);
        for (int l = 0; l < kLanes; l++) {
          if (rays.hit.geomID[l] == RTC_INVALID_GEOMETRY_ID) continue;
          const int face = int(rays.hit.primID[l]);
          ASSERT_TRUE(face >= 0 && face < o->nFaces) << face;
          hit[size_t(face)] = 1;
        }
      }
  }
  std::vector<CVector> first;
  for (int k = 0; k < o->nFaces; k++) first.push_back(o->Faces[k].v0->Stok);
  OptimizeUnseenProj2(o, Identity(), 0);
  std::set<std::tuple<float, float, float>> kept;
  for (int k = 0; k < o->nFaces; k++) kept.insert({o->Faces[k].v0->Stok.x, o->Faces[k].v0->Stok.y, o->Faces[k].v0->Stok.z});
  for (size_t k = 0; k < first.size(); k++) {
    if (!big[k]) continue;
    const bool was_kept = kept.count({first[k].x, first[k].y, first[k].z}) > 0;
    EXPECT_EQ(was_kept, hit[k] != 0) << "face " << k;
  }
  Dispose(o);
}

}  // namespace unseen_test
