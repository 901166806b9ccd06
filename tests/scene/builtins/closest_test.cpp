// Closest-vertex, longest-edge and bounds built-ins through their registry
// rows: the nearest vertex against scipy's cKDTree, the cell precalc and
// its limits, the edges of a small fan, boxes, distances and the inside
// tests, and the refusal of bad object and vertex numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "tests/mesh/fixtures.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/own_scene.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

class Closest : public builtin_test::OwnScene {};

CObject3D* cloud(const std::vector<CVector>& p) {
  CObject3D* o = fx::Make(p, {});
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Calc = o->Vertices[i].Stok;
  return o;
}

TEST_F(Closest, NearestVertexMatchesCKDTree) {
  std::mt19937 rng(143);
  std::uniform_real_distribution<float> unit(-10, 10);
  std::vector<CVector> p;
  for (int i = 0; i < 5000; i++) p.push_back(fx::V(unit(rng), unit(rng), unit(rng)));
  p.push_back(p[17]);  // a copy: the lower number wins
  const int wo = add_world(cloud(p));
  const int nq = 2000;
  std::vector<float> q;
  for (int k = 0; k < nq; k++) q.insert(q.end(), {unit(rng) * 1.2f, unit(rng) * 1.2f, unit(rng) * 1.2f});
  q[0] = p[17].x, q[1] = p[17].y, q[2] = p[17].z;
  const std::string path = testing::TempDir() + "closest_points.bin";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const int32_t head[2] = {(int32_t)p.size(), nq};
  fwrite(head, 4, 2, f);
  for (const CVector& v : p) fwrite(&v, 4, 3, f);
  fwrite(q.data(), 4, q.size(), f);
  fclose(f);
  const std::string out =
      qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/scene/builtins/closest_reference.py '" + path + "'");
  std::remove(path.c_str());
  if (out.empty()) QOR_SKIP_OR_FAIL("python3-scipy missing");
  std::istringstream in(out);
  for (int k = 0; k < nq; k++) {
    int want;
    float d0, d1;
    ASSERT_TRUE(in >> want >> d0 >> d1);
    float pt[3] = {q[3 * k], q[3 * k + 1], q[3 * k + 2]};
    const int got = call("getCloserVertex", Args().i(wo).s(pt, 3));
    const int calc = call("getCloserVertexCalc", Args().i(wo).s(pt, 3));
    EXPECT_EQ(got, calc) << k;
    // Float distances may order two nearly equal neighbours the other way.
    if (got != want) {
      EXPECT_LT(d1 - d0, 1e-4f) << "query " << k;
    }
  }
  float at17[3] = {p[17].x, p[17].y, p[17].z};
  EXPECT_EQ(call("getCloserVertex", Args().i(wo).s(at17, 3)), 17);
}

TEST_F(Closest, CellPrecalcNarrowsTheSearch) {
  // Radius 3: cell size 2; vertex 0 sits just across a cell boundary from
  // the query, vertex 1 farther away in the query's own cell.
  CObject3D* o = cloud({fx::V(-0.05f, 0, 0), fx::V(0.9f, 0, 0), fx::V(100, 0, 0)});
  o->Radius = 3;
  const int wo = add_world(o);
  float p[3] = {0.05f, 0, 0};
  EXPECT_EQ(call("getCloserVertex", Args().i(wo).s(p, 3)), 0);
  EXPECT_EQ(call("setWorldPrecalc", Args().i(wo)), 0);
  EXPECT_EQ(call("getCloserVertex", Args().i(wo).s(p, 3)), 1);
  // Beyond 1.5 radius of the origin every vertex is searched.
  float far[3] = {99, 0, 0};
  EXPECT_EQ(call("getCloserVertex", Args().i(wo).s(far, 3)), 2);
  // Moved vertices void the codes: the whole mesh is searched again.
  o->Vertices[0].Stok = fx::V(0.06f, 0, 0);
  EXPECT_EQ(call("getCloserVertex", Args().i(wo).s(p, 3)), 0);
  o->Vertices[0].Stok = fx::V(-0.05f, 0, 0);
  EXPECT_EQ(call("getCloserVertex", Args().i(wo).s(p, 3)), 1);
  // Beyond the cut-off distance nothing is found.
  float away[3] = {5000, 0, 0};
  EXPECT_EQ(call("getCloserVertex", Args().i(wo).s(away, 3)), -1);

  // A radius of 0 sizes no cell: no precalc, the full scan.
  CObject3D* z = cloud({fx::V(-0.05f, 0, 0), fx::V(0.9f, 0, 0)});
  z->Radius = 0;
  const int ad = add_added(z);
  EXPECT_EQ(call("setAddedPrecalc", Args().i(ad)), -1);
  EXPECT_EQ(call("getCloserVertexAdded", Args().i(ad).s(p, 3)), 0);

  // The world-space form measures from the object's position.
  o->Coo = fx::V(10, 0, 0);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Calc = o->Vertices[i].Stok + o->Coo;
  EXPECT_EQ(call("setWorldPrecalcCalc", Args().i(wo)), 0);
  float pc[3] = {10.05f, 0, 0};
  EXPECT_EQ(call("getCloserVertexCalc", Args().i(wo).s(pc, 3)), 1);

  EXPECT_EQ(call("getCloserVertex", Args().i(7).s(p, 3)), -1);
  EXPECT_EQ(call("setWorldPrecalc", Args().i(-1)), -1);
}

TEST_F(Closest, LongestEdges) {
  // A fan around vertex 0; vertex 4 is used by no face.
  CObject3D* o = fx::Make({fx::V(0, 0, 0), fx::V(1, 0, 0), fx::V(0, 3, 0), fx::V(-2, 0, 0), fx::V(9, 9, 9)},
                          {1, 2, 0, 0, 2, 3});
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Calc = o->Vertices[i].Stok * 2;
  const int wo = add_world(o);
  float r[3] = {7, 7, 7};
  // Vertex 0 is the third corner of face 0, whose second corner is farthest.
  EXPECT_EQ(call("getLongerDirection", Args().i(wo).i(0).s(r, 3)), 0);
  EXPECT_EQ(r[1], 3.0f);
  EXPECT_EQ(call("getLongerDirectionCalc", Args().i(wo).i(0).s(r, 3)), 0);
  EXPECT_EQ(r[1], 6.0f);
  float left[3] = {-5, 0, 0}, down[3] = {0, -1, 0};
  EXPECT_EQ(call("getLongerDirectionFrom", Args().i(wo).i(0).s(left, 3).s(r, 3)), 0);
  EXPECT_EQ(r[0], -2.0f);
  EXPECT_EQ(left[0], -5.0f);
  EXPECT_EQ(call("getLongerDirectionFrom", Args().i(wo).i(0).s(down, 3).s(r, 3)), 0);
  EXPECT_EQ(r[0] * r[0] + r[1] * r[1] + r[2] * r[2], 0.0f);
  r[0] = 7;
  EXPECT_EQ(call("getLongerDirection", Args().i(wo).i(4).s(r, 3)), 0);
  EXPECT_EQ(r[0], 0.0f);
  // Bad object or vertex numbers write nothing.
  float kept[3] = {7, 7, 7};
  EXPECT_EQ(call("getLongerDirection", Args().i(wo).i(5).s(kept, 3)), -1);
  EXPECT_EQ(call("getLongerDirection", Args().i(wo).i(-1).s(kept, 3)), -1);
  EXPECT_EQ(call("getLongerDirectionAdd", Args().i(0).i(0).s(kept, 3)), -1);
  EXPECT_EQ(call("getLongerDirectionFromAddCalc", Args().i(0).i(0).s(down, 3).s(kept, 3)), -1);
  EXPECT_EQ(kept[0], 7.0f);
}

TEST_F(Closest, BoundsDistancesAndInsideTests) {
  CObject3D* a = cloud({fx::V(-1, 2, 0), fx::V(3, -4, 5)});
  a->Coo = fx::V(1, 1, 1);
  a->XMin = -1, a->XMax = 1, a->YMin = -1, a->YMax = 1, a->ZMin = -1, a->ZMax = 1;
  const int wa = add_world(a);
  float mini[3], maxi[3], bound[3];
  EXPECT_EQ(call("boundingsWorld", Args().i(wa).s(mini, 3).s(maxi, 3).s(bound, 3)), 0);
  EXPECT_EQ(mini[0], -1.0f);
  EXPECT_EQ(maxi[2], 5.0f);
  EXPECT_EQ(bound[1], 6.0f);
  CObject3D* origin = cloud({fx::V(0, 0, 0), fx::V(0, 0, 0)});
  origin->Coo = fx::V(2.5f, 0, 0);
  const int ad = add_added(origin);
  EXPECT_EQ(call("boundingsAdded", Args().i(ad).s(mini, 3).s(maxi, 3).s(bound, 3)), 0);
  EXPECT_EQ(mini[0], 0.0f);
  EXPECT_EQ(bound[0], 0.0f);
  float kept[3] = {7, 7, 7};
  EXPECT_EQ(call("boundingsAdded", Args().i(3).s(kept, 3).s(kept, 3).s(kept, 3)), -1);
  EXPECT_EQ(kept[0], 7.0f);

  float from[3] = {2.5f, 3, 4};
  EXPECT_FLOAT_EQ(callf("distanceToAdded", Args().i(ad).s(from, 3)), 5.0f);
  CObject3D* b = cloud({fx::V(0, 0, 0)});
  b->Coo = fx::V(2.5f, 0, 1);
  const int bd = add_added(b);
  EXPECT_FLOAT_EQ(callf("distanceAddedToAdded", Args().i(ad).i(bd)), 1.0f);
  EXPECT_EQ(callf("distanceAddedToAdded", Args().i(ad).i(9)), -1.0f);

  // Inside a's box grown by 1: x < 2; 2.5 is outside, 1.9 inside, 2 on the surface.
  EXPECT_EQ(call("isAddedInsideWorld", Args().i(ad).i(wa)), 0);
  origin->Coo.x = 1.9f;
  EXPECT_EQ(call("isAddedInsideWorld", Args().i(ad).i(wa)), 1);
  origin->Coo.x = 2.0f;
  EXPECT_EQ(call("isAddedInsideWorld", Args().i(ad).i(wa)), 0);
  EXPECT_EQ(call("isWorldInsideWorld", Args().i(wa).i(wa)), 0);
  EXPECT_EQ(call("isWorldInsideWorld", Args().i(wa).i(5)), 0);
  b->XMin = -10, b->XMax = 10, b->YMin = -10, b->YMax = 10, b->ZMin = -10, b->ZMax = 10;
  EXPECT_EQ(call("isWorldInsideAdded", Args().i(wa).i(bd)), 1);
  EXPECT_EQ(call("isAddedInsideAdded", Args().i(ad).i(bd)), 1);
  EXPECT_EQ(call("isAddedInsideAdded", Args().i(bd).i(bd)), 0);
}

}  // namespace
