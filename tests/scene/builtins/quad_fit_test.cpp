// Squares fitted onto surfaces through their registry rows: the reach of
// the ray, faces met from the back, the square's frame and its turn, the
// nearest object of a table, and the refusals that leave corners and the
// record as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "tests/mesh/fixtures.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/own_scene.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

// A floor facing up at height y over [-5, 5]^2 (the engine's normal
// convention: (P2 - P0) x (P1 - P0)); the sphere around it holds it.
CObject3D* floor_at(float y) {
  CObject3D* o = fx::Make({fx::V(-5, y, -5), fx::V(-5, y, 5), fx::V(5, y, 5), fx::V(5, y, -5)}, {0, 2, 1, 0, 3, 2});
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Calc = o->Vertices[i].Stok;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].NormCalc = fx::V(0, 1, 0);
  o->Coo = fx::V(0, y, 0);
  o->Radius = 8;
  return o;
}

struct Corners {
  float c[4][3] = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
  Args& add(Args& a) {
    for (auto& k : c) a.s(k, 3);
    return a;
  }
};

class QuadFit : public builtin_test::OwnScene {
 protected:
  float world_quad(int wo, float R, float ang, CVector base, CVector dir, Corners& k) {
    float b[3] = {base.x, base.y, base.z}, d[3] = {dir.x, dir.y, dir.z};
    Args a = Args().i(wo).f(R).f(ang).s(b, 3).s(d, 3);
    return callf("calcWorld3DQuad", k.add(a));
  }
};

TEST_F(QuadFit, SquareOnAFloor) {
  const int wo = add_world(floor_at(0));
  Corners k;
  EXPECT_FLOAT_EQ(world_quad(wo, 1, 0, fx::V(1, 20, 2), fx::V(0, -3, 0), k), 400.0f);
  float p[3], n[3], t[3], u[3];
  call("point3DQuadPoint", Args().s(p, 3));
  call("point3DQuadNorm", Args().s(n, 3));
  call("point3DQuadTangent", Args().s(t, 3));
  call("point3DQuadCotangent", Args().s(u, 3));
  EXPECT_NEAR(p[0], 1, 1e-5f);
  EXPECT_NEAR(p[1], 0, 1e-5f);
  EXPECT_EQ(n[1], -1.0f);  // the reversed normal
  float bt[3], bu[3], rn[3] = {0, -1, 0};
  call("tangent", Args().s(rn, 3).s(bt, 3));
  call("binormal", Args().s(rn, 3).s(bu, 3));
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(t[i], bt[i], 1e-6f);
    EXPECT_NEAR(u[i], bu[i], 1e-6f);
    EXPECT_NEAR(k.c[0][i], p[i] + t[i] - u[i], 1e-5f);
    EXPECT_NEAR(k.c[2][i], p[i] - t[i] + u[i], 1e-5f);
  }
  // A quarter turn about the normal: the new tangent is the old cotangent or its opposite.
  Corners q;
  world_quad(wo, 1, 90, fx::V(1, 20, 2), fx::V(0, -1, 0), q);
  float t90[3];
  call("point3DQuadTangent", Args().s(t90, 3));
  EXPECT_NEAR(std::fabs(t90[0] * u[0] + t90[1] * u[1] + t90[2] * u[2]), 1.0f, 1e-5f);
  EXPECT_NEAR(t90[0] * t[0] + t90[1] * t[1] + t90[2] * t[2], 0.0f, 1e-5f);

  // The patch around a given point and normal.
  float P[3] = {1, 2, 3}, N[3] = {0, 0, 1};
  Corners patch;
  Args a = Args().s(P, 3).s(N, 3).f(2);
  EXPECT_EQ(call("calcPatchQuad", patch.add(a)), 0);
  EXPECT_NEAR(patch.c[0][2], 3.0f, 1e-6f);
}

TEST_F(QuadFit, ReachFacingAndSpheres) {
  const int wo = add_world(floor_at(0));
  Corners k;
  // 150 units away: beyond the reach though the ray is 1000 long.
  EXPECT_EQ(world_quad(wo, 1, 0, fx::V(0, 150, 0), fx::V(0, -1, 0), k), -666.0f);
  // From below the floor is met from the back: not used.
  EXPECT_EQ(world_quad(wo, 1, 0, fx::V(0, -10, 0), fx::V(0, 1, 0), k), -666.0f);
  // A world object in another state is met from the back.
  scene->WorldObjects[wo]->Status = 2;
  EXPECT_FLOAT_EQ(world_quad(wo, 1, 0, fx::V(0, -10, 0), fx::V(0, 1, 0), k), 100.0f);
  scene->WorldObjects[wo]->Status = 0;
  // A sphere that misses the ray's line, or a radius never computed: skipped.
  Corners m;
  EXPECT_EQ(world_quad(wo, 1, 0, fx::V(20, 10, 0), fx::V(0, -1, 0), m), -666.0f);
  scene->WorldObjects[wo]->Radius = -1;
  EXPECT_EQ(world_quad(wo, 1, 0, fx::V(0, 10, 0), fx::V(0, -1, 0), m), -666.0f);
  EXPECT_EQ(m.c[0][0], 7.0f);
}

TEST_F(QuadFit, NearestOfATableAndTags) {
  add_added(floor_at(-20));
  add_added(floor_at(-30));
  add_added(floor_at(-10));
  float b[3] = {0, 0, 0}, d[3] = {0, -1, 0};
  Corners k;
  Args a = Args().f(1).f(0).s(b, 3).s(d, 3);
  EXPECT_FLOAT_EQ(callf("calcAllAdded3DQuad", k.add(a)), 100.0f);
  EXPECT_NEAR(k.c[0][1], -10.0f, 1e-5f);
  scene->AddedTags[0] = scene->AddedTags[1] = 1;
  Corners t;
  Args ta = Args().f(1).f(0).s(b, 3).s(d, 3);
  EXPECT_FLOAT_EQ(callf("calcTaggedAdded3DQuad", t.add(ta)), 400.0f);
  EXPECT_NEAR(t.c[0][1], -20.0f, 1e-5f);
  Corners w;
  Args wa = Args().f(1).f(0).s(b, 3).s(d, 3);
  EXPECT_EQ(callf("calcAllWorld3DQuad", w.add(wa)), -666.0f);
}

TEST_F(QuadFit, HitAtTheBaseIsIgnoredAndRefusalsChangeNothing) {
  // Two floors, one through the base point itself.
  add_world(floor_at(0));
  const int two = add_world(floor_at(-5));
  (void)two;
  float b[3] = {1, 0, 1}, d[3] = {0, -1, 0};
  Corners k;
  Args a = Args().f(1).f(0).s(b, 3).s(d, 3);
  EXPECT_FLOAT_EQ(callf("calcAllWorld3DQuad", k.add(a)), 25.0f);

  float before[3], after[3];
  call("point3DQuadPoint", Args().s(before, 3));
  Corners z;
  EXPECT_EQ(world_quad(0, 1, 0, fx::V(0, 10, 0), fx::V(0, 0, 0), z), -666.0f);
  EXPECT_EQ(world_quad(0, 1, 0, fx::V(0, 10, 0), fx::V(NAN, 0, 0), z), -666.0f);
  EXPECT_EQ(world_quad(5, 1, 0, fx::V(0, 10, 0), fx::V(0, -1, 0), z), -666.0f);
  EXPECT_EQ(world_quad(-1, 1, 0, fx::V(0, 10, 0), fx::V(0, -1, 0), z), -666.0f);
  EXPECT_EQ(z.c[1][1], 7.0f);
  call("point3DQuadPoint", Args().s(after, 3));
  EXPECT_EQ(before[1], after[1]);
}

}  // namespace
