// The 2D physics rows: worlds, bodies and their renumbering, outlines and
// their read-back, outlines from a texture's alpha, placement through the
// default frame, joints; every refusal leaves the world as it was; a world
// stepped through the rows equals the same world stepped directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "physics/physic2d.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/texture_updates.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/physics/physics_rows.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class Physics2D : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override { clean(); }
  void TearDown() override { clean(); }
  static void clean() {
    for (int w = PH2D_WORLDS - 1; w >= 0; w--) {
      call("choose2DPhysics", Args().i(w));
      call("init2DPhysics", Args());
      call("setClassJoints", Args().i(0));
    }
    call("setPropDefault", Args().f(0).f(0).f(0));
  }
};

TEST_F(Physics2D, BodiesAreRenumberedAfterADeletionAndLiveInTheChosenWorld) {
  EXPECT_EQ(call("addDynamic", Args()), 0);
  EXPECT_EQ(call("addDynamic", Args()), 1);
  CPhysicObject2D* second = PH2Ds[0].dynamics[1];
  EXPECT_EQ(call("delDynamic", Args().i(0)), 0);
  EXPECT_EQ(PH2Ds[0].dynamics[0], second);
  EXPECT_EQ(call("addDynamic", Args()), 1);
  EXPECT_EQ(call("addDynamicBall", Args().f(2)), 2);
  ASSERT_EQ(call("setDynamicInstance", Args().i(2)), 0);
  EXPECT_EQ(call("isBall", Args()), 1);
  EXPECT_FLOAT_EQ(callf("getPropR", Args()), 2.0f);

  ASSERT_EQ(call("choose2DPhysics", Args().i(3)), 0);
  EXPECT_EQ(call("addStatic", Args()), 0);
  EXPECT_EQ(PH2Ds[3].staticCount, 1);
  EXPECT_EQ(PH2Ds[0].staticCount, 0);
  EXPECT_EQ(PH2Ds[0].dynamicCount, 3);
  ASSERT_EQ(call("setStaticInstance", Args().i(0)), 0);
  EXPECT_EQ(call("delStatic", Args().i(0)), 0);
  EXPECT_EQ(PH2Ds[3].staticCount, 0);
  // The deleted body was current: the body rows now refuse.
  EXPECT_EQ(call("add", Args().f(0).f(0).f(1).f(1)), -1);
  EXPECT_EQ(call("getNBSegments", Args()), 0);
}

TEST_F(Physics2D, OutlineSegmentsReadBackAsBuiltAndAsPlaced) {
  ASSERT_EQ(call("addDynamic", Args()), 0);
  ASSERT_EQ(call("setDynamicInstance", Args().i(0)), 0);
  EXPECT_EQ(callf("getSegmentsX1", Args().i(0)), 0.0f) << "no segment yet";
  EXPECT_EQ(call("add", Args().f(0).f(0).f(2).f(0)), 0);
  EXPECT_EQ(call("add", Args().f(2).f(0).f(2).f(4)), 0);
  EXPECT_EQ(call("getNBSegments", Args()), 2);
  // A segment is kept from its second end to its first.
  EXPECT_FLOAT_EQ(callf("getSegmentsBaseX1", Args().i(1)), 2.0f);
  EXPECT_FLOAT_EQ(callf("getSegmentsBaseY1", Args().i(1)), 4.0f);
  EXPECT_FLOAT_EQ(callf("getSegmentsBaseX2", Args().i(1)), 2.0f);
  EXPECT_FLOAT_EQ(callf("getSegmentsBaseY2", Args().i(1)), 0.0f);
  // Past the end: the last segment.
  EXPECT_FLOAT_EQ(callf("getSegmentsBaseY1", Args().i(7)), 4.0f);
  EXPECT_EQ(call("translateInstance", Args().f(1).f(1)), 0);
  EXPECT_FLOAT_EQ(callf("getSegmentsX1", Args().i(0)), 3.0f);
  EXPECT_EQ(call("center", Args()), 0);
  EXPECT_FLOAT_EQ(callf("getSegmentsBaseX1", Args().i(0)), 1.0f);
  EXPECT_FLOAT_EQ(callf("getSegmentsBaseY1", Args().i(1)), 2.0f);
  EXPECT_NEAR(callf("getPropR", Args()), std::sqrt(20.0f), 1e-5f);
  // After a step the placed outline follows the body.
  ASSERT_EQ(call("setProp", Args().f(10).f(0).f(0)), 0);
  PH2D->calculate();
  EXPECT_FLOAT_EQ(callf("getSegmentsX1", Args().i(0)), 11.0f);
  EXPECT_FLOAT_EQ(callf("getSegmentsBaseX1", Args().i(0)), 1.0f);
}

TEST_F(Physics2D, PlacementGoesThroughTheDefaultFrame) {
  ASSERT_EQ(call("addDynamic", Args()), 0);
  ASSERT_EQ(call("setDynamicInstance", Args().i(0)), 0);
  ASSERT_EQ(call("setProp", Args().f(3).f(4).f(1)), 0);
  EXPECT_FLOAT_EQ(callf("getPropX", Args()), 3.0f);
  EXPECT_FLOAT_EQ(callf("getPropY", Args()), 4.0f);
  EXPECT_FLOAT_EQ(callf("getPropW", Args()), 1.0f);
  ASSERT_EQ(call("setPropDefaultDegrees", Args().f(10).f(20).f(90)), 0);
  ASSERT_EQ(call("setProp", Args().f(1).f(0).f(0)), 0);
  EXPECT_NEAR(callf("getPropX", Args()), 10.0f, 1e-5f);
  EXPECT_NEAR(callf("getPropY", Args()), 19.0f, 1e-5f);
  EXPECT_NEAR(callf("getPropW", Args()), 1.5707964f, 1e-6f);
  ASSERT_EQ(call("setPropVel", Args().f(1).f(2).f(3)), 0);
  EXPECT_FLOAT_EQ(callf("getPropVX", Args()), 1.0f);
  EXPECT_FLOAT_EQ(callf("getPropVY", Args()), 2.0f);
  EXPECT_FLOAT_EQ(callf("getPropVW", Args()), 3.0f);
  CPhysicObject2D* b = PH2D->dynamics[0];
  call("enableCollision", Args().i(0));
  EXPECT_EQ(b->noGroupCollision, 1);
  call("enableCollision", Args().i(5));
  EXPECT_EQ(b->noGroupCollision, 0);
  call("setGravity", Args().f(9));
  call("setFalling", Args());
  EXPECT_EQ(b->ay, -9.0f);
  call("setMass", Args().f(2));
  call("setMomentum", Args().f(3));
  call("setFriction", Args().f(0.5f));
  call("setRestitution", Args().f(0.25f));
  call("setElasticity", Args().f(0.125f));
  call("setForce", Args().f(4).f(5));
  EXPECT_EQ(b->mass, 2.0f);
  EXPECT_EQ(b->momentum, 3.0f);
  EXPECT_EQ(b->friction, 0.5f);
  EXPECT_EQ(b->restitution, 0.25f);
  EXPECT_EQ(b->elasticity, 0.125f);
  EXPECT_EQ(b->fx, 4.0f);
  EXPECT_EQ(b->fy, 5.0f);
  b->groundContact = 1;
  b->sleeping = 1;
  EXPECT_EQ(call("isCollisionsGround", Args()), 1);
  EXPECT_EQ(call("isCollisionsObject", Args()), 0);
  EXPECT_EQ(call("isStatic", Args()), 1);
  call("setPrecisions", Args().f(0.5f).f(0.25f));
  call("setIter", Args().i(7));
  EXPECT_EQ(PH2D->velocityPrecision, 0.5f);
  EXPECT_EQ(PH2D->torquePrecision, 0.25f);
  EXPECT_EQ(PH2D->iterations, 7);
}

TEST_F(Physics2D, JointsTakeTheFrameButForPinsAndReadBack) {
  for (int k = 0; k < 3; k++) ASSERT_EQ(call("addDynamic", Args()), k);
  ASSERT_EQ(call("setPropDefault", Args().f(100).f(0).f(0)), 0);
  EXPECT_EQ(call("addJoint", Args().i(0).i(1).f(5).f(5)), 0);
  EXPECT_EQ(call("addJointFixe", Args().i(2).f(5).f(5)), 1);
  EXPECT_EQ(call("addPivot", Args().i(1).i(2).f(0).f(0)), 2);
  EXPECT_FLOAT_EQ(callf("getJointX", Args().i(0)), 105.0f);
  EXPECT_FLOAT_EQ(callf("getJointY", Args().i(0)), 5.0f);
  EXPECT_FLOAT_EQ(callf("getJointX", Args().i(1)), 5.0f);
  EXPECT_FLOAT_EQ(callf("getJointY", Args().i(1)), 5.0f);
  EXPECT_EQ(call("getJointType", Args().i(0)), 1);
  EXPECT_EQ(call("getJointType", Args().i(1)), 0);
  EXPECT_EQ(call("getJointType", Args().i(2)), 1);
  EXPECT_EQ(call("getNbJoints", Args()), 3);
  EXPECT_EQ(call("delJointByIndex", Args().i(0)), 0);
  EXPECT_EQ(call("getNbJoints", Args()), 2);
  EXPECT_EQ(call("getJointType", Args().i(0)), 0) << "the former joint 1";
  // A fixed joint's first body becomes current; its second is none.
  ASSERT_EQ(call("setJointDynamicInstanceObj1", Args().i(0)), 0);
  ASSERT_EQ(call("setPropDefault", Args().f(0).f(0).f(0)), 0);
  ASSERT_EQ(call("setProp", Args().f(7).f(0).f(0)), 0);
  EXPECT_EQ(PH2D->dynamics[2]->x, 7.0f);
  ASSERT_EQ(call("setJointDynamicInstanceObj2", Args().i(0)), 0);
  EXPECT_EQ(call("setProp", Args().f(8).f(0).f(0)), -1);
  // Springs and limits; another group.
  ASSERT_EQ(call("setClassJoints", Args().i(5)), 0);
  EXPECT_EQ(call("getNbJoints", Args()), 0);
  EXPECT_EQ(call("addSpringLim", Args().i(0).i(1).f(0).f(0).f(3).f(2)), 0);
  EXPECT_EQ(call("getJointType", Args().i(0)), 2);
  EXPECT_EQ(PH2D->joints[5][0].stiffness, 3.0f);
  EXPECT_EQ(PH2D->joints[5][0].limit, 2.0f);
  EXPECT_EQ(call("addJointFixeLim", Args().i(0).f(1).f(1).f(4)), 1);
  EXPECT_EQ(call("delJointFixe", Args().i(0)), 0);
  EXPECT_EQ(call("delJoint", Args().i(0).i(1)), 0);
  EXPECT_EQ(call("getNbJoints", Args()), 0);
  // A deleted body's joints go with it.
  ASSERT_EQ(call("setClassJoints", Args().i(0)), 0);
  EXPECT_EQ(call("delDynamic", Args().i(2)), 0);
  EXPECT_EQ(call("getNbJoints", Args()), 0);
}

// Every refusal: its answer, and the world as it was.
TEST_F(Physics2D, RefusalsWriteNothing) {
  ASSERT_EQ(call("addDynamic", Args()), 0);
  ASSERT_EQ(call("addDynamic", Args()), 1);
  ASSERT_EQ(call("setDynamicInstance", Args().i(0)), 0);
  ASSERT_EQ(call("setProp", Args().f(1).f(2).f(3)), 0);
  CPhysicObject2D* b = PH2D->dynamics[0];
  struct Case {
    const char* what;
    int got, want;
  };
  const Case cases[] = {
      {"world 16", call("choose2DPhysics", Args().i(16)), -1},
      {"world -1", call("choose2DPhysics", Args().i(-1)), -1},
      {"dynamic 2 deleted", call("delDynamic", Args().i(2)), -1},
      {"static 0 deleted", call("delStatic", Args().i(0)), -1},
      {"dynamic -1 made current", call("setDynamicInstance", Args().i(-1)), -1},
      {"static 0 made current", call("setStaticInstance", Args().i(0)), -1},
      {"NaN position", call("setProp", Args().f(kNaN).f(0).f(0)), -1},
      {"infinite velocity", call("setPropVel", Args().f(INFINITY).f(0).f(0)), -1},
      {"NaN force", call("setForce", Args().f(0).f(kNaN)), -1},
      {"NaN mass", call("setMass", Args().f(kNaN)), -1},
      {"NaN segment", call("add", Args().f(0).f(0).f(kNaN).f(1)), -1},
      {"NaN frame", call("setPropDefault", Args().f(kNaN).f(0).f(0)), -1},
      {"NaN gravity", call("setGravity", Args().f(kNaN)), -1},
      {"NaN step", call("process", Args().f(kNaN)), -1},
      {"iterations past 1000", call("setIter", Args().i(1001)), -1},
      {"group 64", call("setClassJoints", Args().i(64)), -1},
      {"group -1", call("setClassJoints", Args().i(-1)), -1},
      {"joint with body 2", call("addJoint", Args().i(0).i(2).f(0).f(0)), -1},
      {"pin of body -1", call("addJointFixe", Args().i(-1).f(0).f(0)), -1},
      {"NaN joint point", call("addPivot", Args().i(0).i(1).f(kNaN).f(0)), -1},
      {"joint 0 of an empty group", call("delJointByIndex", Args().i(0)), -1},
      {"type of joint 0", call("getJointType", Args().i(0)), -1},
      {"body of joint 0", call("setJointDynamicInstanceObj1", Args().i(0)), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(callf("getJointX", Args().i(0)), 0.0f);
  EXPECT_EQ(PH2D, &PH2Ds[0]);
  EXPECT_EQ(PH2D->dynamicCount, 2);
  EXPECT_EQ(PH2D->currentGroup, 0);
  EXPECT_EQ(PH2D->jointCount[0], 0);
  EXPECT_EQ(b->x, 1.0f);
  EXPECT_EQ(b->vx, 0.0f);
  EXPECT_EQ(b->segments.count, 0);
  EXPECT_EQ(callf("getPropX", Args()), 1.0f) << "the current body stays";

  // A full group refuses the 33rd joint.
  for (int k = 0; k < PH2D_GROUP_JOINTS; k++) ASSERT_EQ(call("addJoint", Args().i(0).i(1).f(0).f(0)), k);
  EXPECT_EQ(call("addJoint", Args().i(0).i(1).f(0).f(0)), -1);
  EXPECT_EQ(call("getNbJoints", Args()), PH2D_GROUP_JOINTS);
  // Emptying the world forgets its current body.
  EXPECT_EQ(call("free2DPhysics", Args()), 0);
  EXPECT_EQ(call("setProp", Args().f(0).f(0).f(0)), -1);
  EXPECT_EQ(callf("getPropX", Args()), 0.0f);
  EXPECT_EQ(call("isBall", Args()), 0);
}

TEST_F(Physics2D, AFullTableRefusesTheNextBody) {
  ASSERT_EQ(call("choose2DPhysics", Args().i(9)), 0);
  for (int k = 0; k < PH2D_MAX_BODIES; k++) ASSERT_NE(PH2D->addStatic(), nullptr);
  EXPECT_EQ(call("addStatic", Args()), -1);
  EXPECT_EQ(PH2D->staticCount, PH2D_MAX_BODIES);
}

// Texture slot 5 of 8 x 6 pixels: the alpha of the pixels in columns 2..5,
// rows 1..3 is `inside`, the others 0.
class Physics2DSprite : public Physics2D {
 protected:
  void SetUp() override {
    Physics2D::SetUp();
    scene = std::make_unique<QOR>();
    ActualTextureScene = scene.get();
    InfoTexture& t = scene->Textures[5];
    t.used = 1;
    t.width = 8;
    t.height = 6;
    t.pixels = static_cast<uint8_t*>(std::calloc(8 * 6 * 4, 1));
    ASSERT_EQ(call("addDynamic", Args()), 0);
    ASSERT_EQ(call("setDynamicInstance", Args().i(0)), 0);
  }
  void TearDown() override {
    std::free(scene->Textures[5].pixels);
    scene->Textures[5].pixels = nullptr;
    ActualTextureScene = &Scene;
    Physics2D::TearDown();
  }
  void fill(uint8_t inside) {
    for (int y = 1; y <= 3; y++)
      for (int x = 2; x <= 5; x++) scene->Textures[5].pixels[(y * 8 + x) * 4 + 3] = inside;
  }
  int segments() { return call("getNBSegments", Args()); }
  std::unique_ptr<QOR> scene;
};

TEST_F(Physics2DSprite, AlphaAbove16IsOpaque) {
  fill(16);
  EXPECT_EQ(call("addSprite", Args().i(5).f(0).f(0).f(1).f(1).i(8).f(1)), 0);
  EXPECT_EQ(segments(), 0) << "alpha 16 is transparent";
  fill(17);
  EXPECT_EQ(call("addSprite", Args().i(5).f(0).f(0).f(1).f(1).i(16).f(2)), 0);
  ASSERT_GT(segments(), 0);
  // The border of the marched rectangle, scaled by 2.
  float lo_x = 1e9f, hi_x = -1e9f, lo_y = 1e9f, hi_y = -1e9f;
  for (int n = 0; n < segments(); n++)
    for (float x : {callf("getSegmentsBaseX1", Args().i(n)), callf("getSegmentsBaseX2", Args().i(n))}) {
      lo_x = std::fmin(lo_x, x);
      hi_x = std::fmax(hi_x, x);
    }
  for (int n = 0; n < segments(); n++)
    for (float y : {callf("getSegmentsBaseY1", Args().i(n)), callf("getSegmentsBaseY2", Args().i(n))}) {
      lo_y = std::fmin(lo_y, y);
      hi_y = std::fmax(hi_y, y);
    }
  EXPECT_NEAR(hi_x - lo_x, 8.0f, 1e-4f) << "4 pixels across, scaled by 2";
  EXPECT_GT(hi_y - lo_y, 0.0f);
  // The border is closed: every segment's start is another one's end.
  for (int n = 0; n < segments(); n++) {
    const float x = callf("getSegmentsBaseX1", Args().i(n)), y = callf("getSegmentsBaseY1", Args().i(n));
    int ends = 0;
    for (int k = 0; k < segments(); k++)
      if (callf("getSegmentsBaseX2", Args().i(k)) == x && callf("getSegmentsBaseY2", Args().i(k)) == y) ends++;
    EXPECT_GE(ends, 1) << n;
  }
}

TEST_F(Physics2DSprite, UnusableRegionsAddNothing) {
  fill(255);
  struct Case {
    const char* what;
    int nt;
    float x1, y1, x2, y2;
    int def;
  };
  const Case cases[] = {
      {"slot -1", -1, 0, 0, 1, 1, 8},        {"slot 448", 448, 0, 0, 1, 1, 8},
      {"empty slot", 6, 0, 0, 1, 1, 8},      {"def 0", 5, 0, 0, 1, 1, 0},
      {"empty region", 5, 0.5f, 0, 0.5f, 1, 8}, {"reversed region", 5, 1, 1, 0, 0, 8},
      {"past the texture", 5, 0.5f, 0.5f, 3, 3, 8}, {"before the texture", 5, -1, -1, 1, 1, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call("addSprite", Args().i(c.nt).f(c.x1).f(c.y1).f(c.x2).f(c.y2).i(c.def).f(1)), 0) << c.what;
    EXPECT_EQ(segments(), 0) << c.what;
  }
  scene->Textures[7].used = 1;  // used but without pixels
  EXPECT_EQ(call("addSprite", Args().i(7).f(0).f(0).f(1).f(1).i(8).f(1)), 0);
  EXPECT_EQ(segments(), 0);
}

// Outlines of seeded pictures (soft and hard ellipses, rings, groups of
// them, whole textures and regions) against skimage's find_contours at
// level 16.5 over the same alpha, both ways: each outline vertex to the
// nearest contour, each contour vertex to the nearest outline segment. The
// outline is read back in pixel units (the marched mesh spans 8 units
// across the region in x and in z, y is -z) and moved by half a pixel: it
// runs along the edges of the opaque pixels' squares (pixel i covering
// i..i+1) where the contour runs between pixel centres. Its vertices sit on
// pixel corners, the first pixel past the change, not where the alpha
// crosses 16.5, so on slanted runs they are up to about 1 / sqrt 2 pixel off
// the interpolated contour ((1 - 16.5/255) / sqrt 2 = 0.66 for alpha 0 and
// 255): half a pixel holds on straight runs only.
TEST_F(Physics2D, SpriteOutlinesFollowSkimageContours) {
  auto scene = std::make_unique<QOR>();
  ActualTextureScene = scene.get();
  InfoTexture& t = scene->Textures[9];
  struct Picture {
    int w, h;                    // of the region
    std::vector<uint8_t> alpha;  // of the region
    std::vector<float> seg;      // x1 y1 x2 y2 in the region's pixel units
  };
  std::vector<Picture> pictures;
  std::mt19937 rng(1160);
  auto uniform = [&](float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(rng() % 100000) / 100000.0f;
  };
  for (int p = 0; p < 48; p++) {
    const int tw = 40 + static_cast<int>(rng() % 40), th = 32 + static_cast<int>(rng() % 40);
    std::vector<uint8_t> alpha(static_cast<size_t>(tw) * th, 0);
    // Up to three ellipses: hard-edged, rings (opaque from 0.4 to 1 of
    // the radius) or soft, falling to 0 over `soft` pixels.
    const int kind = p % 3, blobs = 1 + static_cast<int>(rng() % 3);
    for (int b = 0; b < blobs; b++) {
      const float cx = uniform(0.3f, 0.7f) * static_cast<float>(tw);
      const float cy = uniform(0.3f, 0.7f) * static_cast<float>(th);
      const float rx = uniform(4, 0.25f * static_cast<float>(tw)), ry = uniform(4, 0.25f * static_cast<float>(th));
      const float a = uniform(0, 3.14159f), soft = kind == 2 ? uniform(1, 4) : 0.01f;
      for (int y = 0; y < th; y++)
        for (int x = 0; x < tw; x++) {
          const float dx = static_cast<float>(x) - cx, dy = static_cast<float>(y) - cy;
          const float u = (dx * std::cos(a) + dy * std::sin(a)) / rx, v = (-dx * std::sin(a) + dy * std::cos(a)) / ry;
          float r = std::sqrt(u * u + v * v);
          if (kind == 1) r = std::fabs(r - 0.7f) + 0.7f;
          const float cover = std::fmin(1.0f, std::fmax(0.0f, (1 - r) * std::fmin(rx, ry) / soft));
          uint8_t& cell = alpha[static_cast<size_t>(y) * tw + x];
          cell = std::max(cell, static_cast<uint8_t>(255.0f * cover));
        }
    }
    // Every other picture outlines a region of the texture.
    const float x1 = p % 2 ? 0.1f : 0, y1 = p % 2 ? 0.15f : 0, x2 = p % 2 ? 0.9f : 1, y2 = p % 2 ? 0.95f : 1;
    const int gx = static_cast<int>(x1 * static_cast<float>(tw)), gy = static_cast<int>(y1 * static_cast<float>(th));
    Picture pic;
    pic.w = static_cast<int>(x2 * static_cast<float>(tw)) - gx;
    pic.h = static_cast<int>(y2 * static_cast<float>(th)) - gy;
    // Clear a frame of two pixels round the region: find_contours leaves
    // shapes cut by the picture's edge open.
    for (int y = 0; y < th; y++)
      for (int x = 0; x < tw; x++)
        if (x < gx + 2 || y < gy + 2 || x >= gx + pic.w - 2 || y >= gy + pic.h - 2)
          alpha[static_cast<size_t>(y) * tw + x] = 0;
    for (int y = 0; y < pic.h; y++)
      for (int x = 0; x < pic.w; x++) pic.alpha.push_back(alpha[static_cast<size_t>(gy + y) * tw + gx + x]);
    std::vector<uint8_t> pixels(alpha.size() * 4, 0);
    for (size_t i = 0; i < alpha.size(); i++) pixels[i * 4 + 3] = alpha[i];
    t.used = 1;
    t.width = tw;
    t.height = th;
    t.pixels = pixels.data();
    call("init2DPhysics", Args());
    ASSERT_EQ(call("addDynamic", Args()), 0);
    ASSERT_EQ(call("setDynamicInstance", Args().i(0)), 0);
    const float scale = 3;
    // def past the width: cells of one pixel.
    ASSERT_EQ(call("addSprite", Args().i(9).f(x1).f(y1).f(x2).f(y2).i(4096).f(scale)), 0);
    t.pixels = nullptr;
    const int n = call("getNBSegments", Args());
    ASSERT_GT(n, 0) << p;
    const float to_x = static_cast<float>(pic.w) / (8 * scale), to_y = static_cast<float>(pic.h) / (8 * scale);
    const float ox = static_cast<float>(pic.w / 2) - 0.5f, oy = static_cast<float>(pic.h / 2) - 0.5f;
    for (int s = 0; s < n; s++) {
      pic.seg.push_back(callf("getSegmentsBaseX1", Args().i(s)) * to_x + ox);
      pic.seg.push_back(-callf("getSegmentsBaseY1", Args().i(s)) * to_y + oy);
      pic.seg.push_back(callf("getSegmentsBaseX2", Args().i(s)) * to_x + ox);
      pic.seg.push_back(-callf("getSegmentsBaseY2", Args().i(s)) * to_y + oy);
    }
    pictures.push_back(std::move(pic));
  }
  ActualTextureScene = &Scene;
  const std::string path = testing::TempDir() + "sprite_outlines.bin";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const int32_t count = static_cast<int32_t>(pictures.size());
  std::fwrite(&count, 4, 1, f);
  for (const Picture& pic : pictures) {
    const int32_t head[3] = {pic.w, pic.h, static_cast<int32_t>(pic.seg.size() / 4)};
    std::fwrite(head, 4, 3, f);
    std::fwrite(pic.alpha.data(), 1, pic.alpha.size(), f);
    std::fwrite(pic.seg.data(), 4, pic.seg.size(), f);
  }
  std::fclose(f);
  const std::string out = qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR
                                               "/tests/scene/builtins/physics/sprite_outline_reference.py '" + path +
                                               "' 2>/dev/null");
  std::remove(path.c_str());
  if (out.empty()) QOR_SKIP_OR_FAIL("python3-skimage missing");
  std::istringstream in(out);
  float worst_hard = 0, worst_soft = 0;
  for (size_t p = 0; p < pictures.size(); p++) {
    float to_contour, to_outline;
    int contours;
    ASSERT_TRUE(in >> to_contour >> to_outline >> contours) << p;
    EXPECT_GE(contours, 1) << p;
    float& worst = p % 3 == 2 ? worst_soft : worst_hard;
    worst = std::fmax(worst, std::fmax(to_contour, to_outline));
  }
  EXPECT_LE(worst_hard, 0.72f);
  EXPECT_LE(worst_soft, 0.72f);
  std::printf("sprite outlines against skimage: hard edges %.3f, soft edges %.3f pixel at most\n", worst_hard,
              worst_soft);
}

// 50 balls over a floor and a pendulum pinned at its top, stepped 600
// times through the rows and, in another world, directly: the same bits.
TEST_F(Physics2D, SteppedThroughTheRowsEqualsSteppedDirectly) {
  auto build_direct = [](CPhysic2D& w) {
    w.gravity = 9.81f;
    w.iterations = 4;
    CPhysicObject2D* floor = w.addStatic();
    floor->add(-100, 0, 100, 0);
    for (int k = 0; k < 50; k++) {
      CPhysicObject2D* b = w.addDynamicBall(0.5f);
      b->x = static_cast<float>(k % 10) * 1.5f - 7.0f;
      b->y = 2.0f + static_cast<float>(k / 10) * 1.25f;
    }
    CPhysicObject2D* bob = w.addDynamicBall(0.5f);
    bob->x = 30;
    bob->y = 20;
    w.addJointFixe(bob, 25, 20);
    w.calculate();
  };
  build_direct(PH2Ds[1]);
  ASSERT_EQ(call("choose2DPhysics", Args().i(2)), 0);
  call("setGravity", Args().f(9.81f));
  call("setIter", Args().i(4));
  ASSERT_EQ(call("addStatic", Args()), 0);
  call("setStaticInstance", Args().i(0));
  call("add", Args().f(-100).f(0).f(100).f(0));
  for (int k = 0; k < 50; k++) {
    ASSERT_EQ(call("addDynamicBall", Args().f(0.5f)), k);
    call("setDynamicInstance", Args().i(k));
    call("setProp", Args().f(static_cast<float>(k % 10) * 1.5f - 7.0f).f(2.0f + static_cast<float>(k / 10) * 1.25f).f(0));
  }
  ASSERT_EQ(call("addDynamicBall", Args().f(0.5f)), 50);
  call("setDynamicInstance", Args().i(50));
  call("setProp", Args().f(30).f(20).f(0));
  ASSERT_EQ(call("addJointFixe", Args().i(50).f(25).f(20)), 0);
  PH2D->calculate();
  for (int s = 0; s < 600; s++) {
    PH2Ds[1].process(1.0f / 60.0f);
    ASSERT_EQ(call("process", Args().f(1.0f / 60.0f)), 0);
  }
  ASSERT_EQ(PH2Ds[1].dynamicCount, PH2Ds[2].dynamicCount);
  for (int k = 0; k < PH2Ds[1].dynamicCount; k++) {
    const CPhysicObject2D &a = *PH2Ds[1].dynamics[k], &b = *PH2Ds[2].dynamics[k];
    EXPECT_EQ(std::memcmp(&a.x, &b.x, sizeof a.x), 0) << k;
    EXPECT_EQ(std::memcmp(&a.y, &b.y, sizeof a.y), 0) << k;
    EXPECT_EQ(std::memcmp(&a.w, &b.w, sizeof a.w), 0) << k;
    EXPECT_EQ(std::memcmp(&a.vx, &b.vx, sizeof a.vx), 0) << k;
  }
  // The bob swung: it left its start.
  EXPECT_LT(PH2Ds[2].dynamics[50]->y, 20.0f);
}

// A ball on a pin 1 under (0, 0), built and stepped through the rows (ten
// sub-steps of the 60 Hz frame), let go at 10 degrees: its period (twice
// the time between the first and the third crossing of the vertical) is
// within 1 % of Box2D's ball on a revolute joint with the same moment.
TEST_F(Physics2D, PinnedPendulumPeriodAsBox2D) {
  ASSERT_EQ(call("choose2DPhysics", Args().i(4)), 0);
  call("setGravity", Args().f(9.81f));
  call("setIter", Args().i(10));
  ASSERT_EQ(call("addDynamicBall", Args().f(0.05f)), 0);
  ASSERT_EQ(call("setDynamicInstance", Args().i(0)), 0);
  const float t0 = 10 * 3.14159265f / 180;
  ASSERT_EQ(call("setProp", Args().f(std::sin(t0)).f(-std::cos(t0)).f(0)), 0);
  ASSERT_EQ(call("addJointFixe", Args().i(0).f(0).f(0)), 0);
  float last = callf("getPropX", Args()), t = 0, first = -1, third = -1;
  int crossings = 0;
  for (int k = 0; k < 60 * 60 && crossings < 3; k++) {
    ASSERT_EQ(call("process", Args().f(1.0f / 60)), 0);
    t += 1.0f / 60;
    const float x = callf("getPropX", Args());
    if ((last > 0) != (x > 0)) {
      const float when = t - (1.0f / 60) * x / (x - last);
      if (++crossings == 1) first = when;
      if (crossings == 3) third = when;
    }
    last = x;
  }
  ASSERT_EQ(crossings, 3);
  // The body's default mass 0.1 and momentum 8: a moment of 0.1 / 8.
  const std::string out = qor_test::run_output(QOR_BOX2D_PEER " pendulum 10 " + std::to_string(0.1f / 8));
  ASSERT_FALSE(out.empty()) << "the Box2D peer did not run";
  const float peer = std::stof(out);
  ASSERT_GT(peer, 0.0f);
  EXPECT_NEAR(third - first, peer, 0.01f * peer);
  std::printf("[ box2d ] pinned pendulum: %.4f s through the rows, %.4f s in Box2D\n", third - first, peer);
}

}  // namespace
