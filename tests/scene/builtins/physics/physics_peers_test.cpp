// The physics rows against peers no one here wrote: box props a script
// drops on a world-object floor rest where Bullet's boxes rest on a
// triangle-mesh floor; whole-frame sub-steps equal a numpy float32
// reference; the rotation rows and a prop's orientation equal scipy's
// rotations in the intrinsic XYZ order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "physics/world.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/support/peer_server.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/physics/physics_rows.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Drop;
using builtin_test::PlacedBox;

using builtin_test::Args;
using builtin_test::call;

// The peer's output, through the process's one session of it.
std::string Reference(const std::string& args) {
  return qor_peer::Run(QOR_SOURCE_DIR "/tests/scene/builtins/physics/physics_reference.py", args).out;
}


class PhysicsPeers : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    ResetPhysicTunables();
    scene = std::make_unique<QOR>();
    saved = ActualScene;
    ActualScene = scene.get();
  }
  void TearDown() override {
    FreePhysicEnvironments(*scene);
    ActualScene = saved;
    for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
      Drop(scene->AddedObjects[i]);
      Drop(scene->WorldObjects[i]);
      Drop(scene->WorldEnvPhysicsObjects[i]);
    }
    scene->nbWorldObjects = scene->nbAddedObjects = 0;
    ResetPhysicTunables();
  }
  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(PhysicsPeers, FiftyBoxPropsRestWhereBulletsDo) {
  // A floor world object whose top face is y = 0 (the engine's y points
  // down), 50 boxes of shape code 0 of five sizes in a grid, 0.3 to 1.5
  // above it; 600 steps of 1/60 s through calculateEnvPhysic.
  scene->WorldObjects[0] = PlacedBox(80, 1, 80, {0, 0.5f, 0});
  scene->nbWorldObjects = 1;
  std::string input;
  struct Box {
    float x, z, h, hx, hy, hz;
  };
  std::vector<Box> boxes;
  for (int i = 0; i < 50; i++) {
    Box b{-18.0f + 4.0f * (float)(i % 10), -8.0f + 4.0f * (float)(i / 10), 0.3f + 0.3f * (float)(i % 5),
          0.3f + 0.1f * (float)(i % 5), 0.2f + 0.1f * (float)((i / 5) % 5), 0.5f};
    boxes.push_back(b);
    scene->AddedObjects[i] = PlacedBox(2 * b.hx, 2 * b.hy, 2 * b.hz, {b.x, -(b.h + b.hy), b.z});
    char line[128];
    std::snprintf(line, sizeof line, "%.6f %.6f %.6f %.6f %.6f %.6f\n", b.x, b.h + b.hy, b.z, b.hx, b.hy, b.hz);
    input += line;
  }
  scene->nbAddedObjects = 50;
  ASSERT_EQ(call("setObjParams", Args().f(0.3f).f(0.5f)), 0);
  // Three solver sub-steps a step: with ten, a sub-step of 1/600 s gains
  // less speed than the rest threshold (0.03) and a new prop is put to
  // rest in the air before it falls.
  ASSERT_EQ(call("setIterations", Args().i(2)), 0);
  ASSERT_EQ(call("createEnvPhysicWOParams", Args().i(0).i(0).f(0.3f).f(0.5f)), 0);
  for (int i = 0; i < 50; i++) ASSERT_EQ(call("addProp", Args().i(0).i(i)), 0);
  const float dt = 1.0f / 60.0f / 0.035f;  // a frame is 0.035 s of the world's time
  float before[50][3];
  for (int k = 0; k < 600; k++) {
    if (k == 540)
      for (int i = 0; i < 50; i++) call("getPropPosition", Args().i(i).s(before[i], 3));
    ASSERT_EQ(call("calculateEnvPhysic", Args().i(0).f(dt)), 0);
  }

  const char* path = "physics_peers_boxes.txt";
  FILE* f = std::fopen(path, "w");
  ASSERT_NE(f, nullptr);
  std::fputs(input.c_str(), f);
  std::fclose(f);
  std::istringstream peer(qor_test::run_output(std::string(QOR_BULLET_PEER) + " boxes 10 < " + path));
  std::remove(path);
  for (int i = 0; i < 50; i++) {
    float height = 0, speed = 0;
    ASSERT_TRUE(peer >> height >> speed) << "the Bullet peer did not run (box " << i << ")";
    float p[3];
    ASSERT_EQ(call("getPropPosition", Args().i(i).s(p, 3)), 0);
    EXPECT_LT(speed, 0.05f) << "Bullet's box " << i << " at rest";
    const float moved = std::hypot(p[0] - before[i][0], p[1] - before[i][1], p[2] - before[i][2]);
    EXPECT_LT(moved, 0.01f) << "box " << i << " at rest over the last second";
    EXPECT_NEAR(-p[1], height, 0.02f) << "box " << i;
    EXPECT_NEAR(-p[1], boxes[(size_t)i].hy, 0.02f) << "box " << i << " on its face";
  }
}

TEST_F(PhysicsPeers, WholeFrameSubStepsEqualNumpysFloat32) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  std::istringstream in(Reference("substeps 112 1000"));
  std::string line;
  int sequences = 0, refused = 0;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    float acc = 0, dt, left;
    int count, call_no = 0;
    float fractions[1002];
    while (row >> dt >> count >> left) {
      const int got = FullProcessingSubSteps(acc, dt, fractions, 1002);
      ASSERT_EQ(got, count) << "sequence " << sequences << " call " << call_no;
      ASSERT_EQ(acc, left) << "sequence " << sequences << " call " << call_no;
      for (int k = 0; k < got; k++) ASSERT_FLOAT_EQ(fractions[k], (float)(k + 1) / (float)got);
      refused += got < 0;
      call_no++;
    }
    EXPECT_EQ(call_no, 20);
    sequences++;
  }
  EXPECT_EQ(sequences, 1000);
  EXPECT_GT(refused, 0) << "the huge DTs were refused";
}

// Engine block element (r, c) of a script matrix: scripts hold it
// transposed.
float at(const float* m, int r, int c) { return m[4 * c + r]; }

TEST_F(PhysicsPeers, RotationRowsEqualScipy) {
  if (!qor_test::have_python_modules("scipy")) QOR_SKIP_OR_FAIL("python3-scipy is not installed");
  scene->AddedObjects[0] = PlacedBox(1, 1, 1, {0, 0, 0});
  scene->nbAddedObjects = 1;
  ASSERT_EQ(call("createEnvPhysicVoid", Args().i(0)), 0);
  ASSERT_EQ(call("addProp", Args().i(0).i(0)), 0);
  std::istringstream in(Reference("eulers 112 200"));
  int lines = 0;
  float v[37];
  while (in >> v[0]) {
    for (int k = 1; k < 37; k++) in >> v[k];
    const float *a = v, *b = v + 3, ang = v[6], *one = v + 7, *two = v + 16, *perso = v + 25, *back = v + 34;
    float m[16], m2[16], mp[16], e[3], mo[16], orient[3];
    ASSERT_EQ(call("matrixEulers", Args().s(m, 16).f(a[0]).f(a[1]).f(a[2])), 0);
    ASSERT_EQ(call("matrixEulersTwo", Args().s(m2, 16).f(a[0]).f(a[1]).f(a[2]).f(b[0]).f(b[1]).f(b[2])), 0);
    float av[3] = {a[0], a[1], a[2]};
    ASSERT_EQ(call("matrixEulersPerso", Args().s(mp, 16).f(ang).s(av, 3)), 0);
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) {
        EXPECT_NEAR(at(m, r, c), one[3 * r + c], 1e-5) << lines;
        EXPECT_NEAR(at(m2, r, c), two[3 * r + c], 1e-5) << lines;
        EXPECT_NEAR(at(mp, r, c), perso[3 * r + c], 1e-5) << lines;
      }
    // Back to angles: scipy's, within 1e-5 radians.
    ASSERT_EQ(call("convertMatrixToEulers", Args().s(m, 16).s(e, 3)), 0);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(e[k] / 57.295776f, back[k] / 57.295776f, 1e-5) << lines;
    // A prop turned by the angles holds scipy's rotation and gives them back.
    ASSERT_EQ(call("setPropOrientation", Args().i(0).s(av, 3)), 0);
    ASSERT_EQ(call("getPropMatrixOrientation", Args().i(0).s(mo, 16)), 0);
    ASSERT_EQ(call("getPropOrientation", Args().i(0).s(orient, 3)), 0);
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) EXPECT_NEAR(at(mo, r, c), one[3 * r + c], 1e-5) << lines;
    for (int k = 0; k < 3; k++) EXPECT_NEAR(orient[k] / 57.295776f, back[k] / 57.295776f, 1e-5) << lines;
    lines++;
  }
  EXPECT_EQ(lines, 200);
}

}  // namespace
