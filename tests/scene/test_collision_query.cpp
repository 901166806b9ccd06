// The collision query core from C++: a face tree walks the faces a full
// scan would answer from, in the same order, so segments and spheres give
// the same records with and without it; a segment placed by a matrix gives
// the crossing of the mesh moved by it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "mesh/face_boxes.h"
#include "scene/classQOR.h"
#include "scene/collision_query.h"
#include "tests/scene/builtins/collide_scene.h"

namespace {

bool Same(const MeshHit& a, const MeshHit& b) {
  return a.face == b.face && std::memcmp(&a.point, &b.point, sizeof a.point) == 0 &&
         std::memcmp(&a.ratio, &b.ratio, 4) == 0 && std::memcmp(&a.normal, &b.normal, sizeof a.normal) == 0;
}

TEST(CollisionQuery, FaceTreeGivesTheAnswersOfTheFullScan) {
  auto f = [](float x, float z) { return 0.5f * std::sin(1.3f * x) * std::cos(0.8f * z); };
  CObject3D* o = collide_test::Terrain(40, 0.25f, f);
  o->Rot = {5, 20, 0};
  o->Coo = {1, 2, 3};
  o->Calculate();
  auto scene = std::make_unique<QOR>();
  FaceBoxTree stored, calc;
  ASSERT_TRUE(stored.Build(*o, FaceBoxTree::Source::Stored));
  ASSERT_TRUE(calc.Build(*o, FaceBoxTree::Source::Calculated));
  const CMatrix M = collide::RotateMove(o->Rot, o->Coo), R = collide::Rotation(o->Rot);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1, 1);
  int hits = 0, balls = 0;
  for (int k = 0; k < 2000; k++) {
    const CVector base = CVector{u(rng) * 5, 1.5f, u(rng) * 5} * M;
    collide::Query q;
    ASSERT_TRUE(collide::MakeQuery(base, {0.4f * u(rng), -1, 0.4f * u(rng)}, q));
    for (collide::Pick pick : {collide::Pick::Last, collide::Pick::AlongDir}) {
      collide::Choice c1, c2;
      c1.pick = c2.pick = pick;
      c1.start = c2.start = q.v;
      c1.dir = c2.dir = q.dir;
      MeshHit a, b;
      const bool ha = collide::CollidePlaced(*o, M, R, q, false, c1, a);
      const bool hb = collide::CollidePlaced(*o, M, R, q, false, c2, b, &stored);
      ASSERT_EQ(ha, hb) << k;
      if (ha) {
        EXPECT_TRUE(Same(a, b)) << k;
      }
      hits += ha;
    }
    const CVector centre = CVector{u(rng) * 5, f(0, 0) + 0.4f * u(rng), u(rng) * 5} * M;
    const float r = 0.05f + 0.3f * std::fabs(u(rng));
    MeshHit a, b;
    const bool ba = collide::BallMesh(*scene, *o, collide::Placement::Calculated(), centre, r, true,
                                      collide::Close::Ball, a);
    const bool bb = collide::BallMesh(*scene, *o, collide::Placement::Calculated(), centre, r, true,
                                      collide::Close::Ball, b, &calc);
    ASSERT_EQ(ba, bb) << k;
    if (ba) {
      EXPECT_TRUE(Same(a, b)) << k;
    }
    balls += ba;
  }
  EXPECT_GT(hits, 3000);
  EXPECT_GT(balls, 200);
  // A mesh without faces or with a position that is not finite gives no tree.
  FaceBoxTree none;
  CObject3D* empty = fx::Make({}, {});
  EXPECT_FALSE(none.Build(*empty, FaceBoxTree::Source::Stored));
  o->Vertices[3].Stok.x = NAN;
  EXPECT_FALSE(none.Build(*o, FaceBoxTree::Source::Stored));
  EXPECT_TRUE(none.empty());
  fx::Release(empty);
  fx::Release(o);
}

}  // namespace
