// The editor camera's focus: the zoom integration of both entry points
// against python's math.pow for 0.85^dt, and the focus rule over the
// selection modes, out-of-range selections and empty or null entries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "editor/camera_focus.h"
#include "editor/editor_input.h"
#include "mesh/object3d.h"
#include "mesh/procedural/vegetal.h"
#include "scene/anim_paths.h"
#include "scene/anim_play.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_globals.h"

namespace {

int wheel = 0;

// 0.85^dt as python's math.pow gives it.
double python_pow(double dt) {
  const std::string cmd = "/usr/bin/python3 -c 'import math; print(repr(math.pow(0.85, " + std::to_string(dt) + ")))'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return NAN;
  double v = NAN;
  if (std::fscanf(p, "%lf", &v) != 1) v = NAN;
  pclose(p);
  return v;
}

struct Focus : ::testing::Test {
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  CObject3D w[2], a[3];
  void SetUp() override {
    EditorInput.wheel = &wheel;
    wheel = 0;
    velZoom = 0;
    LEVELEDIT_TIME_DT = 1;
    ANIM = 0;
    TAG_ANIM_CAMERA = 0;
    TOGGLE_GREEN = 0;
    TOGGLE_ADDED = 0;
    Decalage = {0, 0, 0};
    Camera = Target = {0, 0, 0};
    w[0].Coo = {1, 2, 3}, w[1].Coo = {4, 5, 6};
    a[0].Coo = {10, 0, 0}, a[1].Coo = {0, 10, 0}, a[2].Coo = {0, 0, 10};
    q->OrbitDistance = 10;
    q->nbWorldObjects = 2, q->nbAddedObjects = 3;
    q->WorldObjects[0] = &w[0], q->WorldObjects[1] = &w[1];
    for (int i = 0; i < 3; i++) q->AddedObjects[i] = &a[i];
    ActualScene = q.get();
  }
  void TearDown() override {
    for (auto& o : q->WorldObjects) o = nullptr;
    for (auto& o : q->AddedObjects) o = nullptr;
    q->Vegetals[0][0] = nullptr;
    q->nbWorldObjects = q->nbAddedObjects = q->nbVegetals = 0;
    ActualScene = nullptr;
    TOGGLE_GREEN = TOGGLE_ADDED = 0;
  }
};

TEST_F(Focus, ZoomStepsOfBothFormsFollowTheirClosedForms) {
  struct Case {
    float dt, vel;
    int wheel;
    bool as;
    double vel_after, zoom_added;  // negative vel_after: 0.85^dt scaled, from python
  };
  const double p1 = python_pow(1), p025 = python_pow(0.25), p05 = python_pow(0.5);
  ASSERT_FALSE(std::isnan(p1)) << "python3 is needed";
  const Case cases[] = {
      {1, 2, 0, false, 2 * p1, 2 * p1},            // 1.7 and 1.7
      {1, 2, 0, true, 2 * p1, 2},                  // zoom 2, velocity 1.7
      {1, 0, 1, false, 0.04, 0.04},                // one wheel step from rest
      {1, 0, 1, true, 0.04 * p1, 0.04},            // 0.034
      {1, 0, -1, false, -0.04, -0.04},
      {0.25, 2, 0, false, 2, 0.5},                 // not damped at 240 fps
      {0.25, 2, 0, true, 2 * p025, 2},
      {0.5, 2, 0, false, 2, 1},                    // 0.5 is not above 0.5
      {0.5, 2, 1, true, (2 + 0.02) * p05, 2.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dt " << c.dt << " wheel " << c.wheel << (c.as ? " AS" : ""));
    LEVELEDIT_TIME_DT = c.dt;
    velZoom = c.vel;
    wheel = c.wheel;
    q->OrbitDistance = 10;
    Scene.OrbitDistance = 10;
    if (c.as) SetFocusAS(*q);
    else FocusScene(*q, false);
    EXPECT_NEAR(velZoom, c.vel_after, 1e-6);
    EXPECT_NEAR(q->OrbitDistance - 10, c.zoom_added, 1e-5);
    EXPECT_EQ(wheel, 0);
  }
  EXPECT_NEAR(2 * p1, 1.7, 1e-12);
  EXPECT_NEAR(0.04 * p1, 0.034, 1e-12);
}

TEST_F(Focus, TheTargetFollowsTheSelectionOfEachMode) {
  CVegetal tree;
  tree.position = {7, 8, 9};
  struct Case {
    const char* what;
    int green, added, worlds, addeds, vegetals, sel;
    CVector target;
    int sel_after;
  };
  const CVector kept{-1, -1, -1};
  const Case cases[] = {
      {"world 1", 0, 0, 2, 3, 0, 1, {4, 5, 6}, 1},
      {"world -1 resets", 0, 0, 2, 3, 0, -1, {1, 2, 3}, 0},
      {"world count resets", 0, 0, 2, 3, 0, 2, {1, 2, 3}, 0},
      {"added 2", 0, 1, 2, 3, 0, 2, {0, 0, 10}, 2},
      {"added count: origin, kept", 0, 1, 2, 3, 0, 3, {0, 0, 0}, 3},
      {"added count + 1 resets to world 0", 0, 1, 2, 3, 0, 4, {1, 2, 3}, 0},
      {"added -1, no world objects: origin", 0, 1, 0, 3, 0, -1, {0, 0, 0}, 0},
      {"no world objects: added mode", 0, 0, 0, 3, 0, 1, {0, 10, 0}, 1},
      {"no objects at all: kept", 0, 1, 0, 0, 0, 1, kept, 1},
      {"vegetation 0", 1, 0, 2, 3, 1, 0, {7, 8, 9}, 0},
      {"vegetation past the last: kept", 1, 0, 2, 3, 1, 1, kept, 1},
  };
  q->Vegetals[0][0] = &tree;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TOGGLE_GREEN = c.green, TOGGLE_ADDED = c.added;
    q->nbWorldObjects = c.worlds, q->nbAddedObjects = c.addeds, q->nbVegetals = c.vegetals;
    q->SelectedObject = c.sel;
    Target = kept;
    Decalage = {0.5f, 0, 0};
    Camera = {0, 0, 1};
    SetFocusAS(*q);
    const CVector t = c.target + Decalage;
    EXPECT_FLOAT_EQ(Target.x, t.x);
    EXPECT_FLOAT_EQ(Target.y, t.y);
    EXPECT_FLOAT_EQ(Target.z, t.z);
    EXPECT_FLOAT_EQ(Camera.z, 1 + t.z);
    EXPECT_EQ(q->SelectedObject, c.sel_after);
  }
}

TEST_F(Focus, NullEntriesAndTheAnimationLeaveTheTarget) {
  q->WorldObjects[1] = nullptr;
  q->SelectedObject = 1;
  Target = {3, 3, 3};
  SetFocusAS(*q);
  EXPECT_FLOAT_EQ(Target.x, 3) << "a null entry leaves the target, the offset (0) is added";
  ANIM = 1, TAG_ANIM_CAMERA = 1;
  wheel = 1;
  Camera = {1, 1, 1};
  SetFocusAS(*q);
  EXPECT_EQ(wheel, 0) << "the wheel is still consumed";
  EXPECT_FLOAT_EQ(Camera.x, 1) << "the key frames keep the camera";
  EXPECT_NEAR(q->OrbitDistance, 10.04, 1e-5);
  ANIM = 0, TAG_ANIM_CAMERA = 0;
}

}  // namespace
