// Key-frame playback: the clock against a float32 replay in numpy over
// 1,000 frames (looping, speed 0, cut keys, nbFrames 3), orientations
// against scipy's Slerp, the resize of the tracks, and the refusals of
// keys and object numbers outside the store and the scene.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/anim_play.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/runtime.h"
#include "tests/support/support.h"

namespace {

const std::string kReference = "/usr/bin/python3 " QOR_SOURCE_DIR "/tests/scene/anim_play_reference.py ";

std::vector<std::vector<double>> reference_rows(const std::string& args) {
  std::vector<std::vector<double>> rows;
  FILE* p = popen((kReference + args).c_str(), "r");
  if (!p) return rows;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::istringstream in(line);
    std::vector<double> row;
    for (double v; in >> v;) row.push_back(v);
    rows.push_back(row);
  }
  pclose(p);
  return rows;
}

// Several commands in one run of the reference: the rows of each.
std::vector<std::vector<std::vector<double>>> reference_batch(const std::vector<std::string>& commands) {
  std::string args;
  for (const std::string& c : commands) args += (args.empty() ? "" : " / ") + c;
  std::vector<std::vector<std::vector<double>>> out(1);
  for (auto& row : reference_rows(args)) {
    if (row.empty()) {
      out.emplace_back();  // the "--" after a command's lines
      continue;
    }
    out.back().push_back(std::move(row));
  }
  if (commands.size() > 1) out.pop_back();  // nothing follows the last "--"
  return out;
}

bool have_reference() { return qor_test::have_python_modules("numpy scipy"); }

// The primary scene with two added objects and one world object, and
// tracks for keys 0 to 3.
class AnimPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    Scene.nbWorldObjects = 1;
    Scene.nbAddedObjects = 2;
    Scene.WorldObjects[0] = new CObject3D();
    Scene.AddedObjects[0] = new CObject3D();
    Scene.AddedObjects[1] = new CObject3D();
    Scene.WorldAnimated[0] = Scene.AddedAnimated[0] = Scene.AddedAnimated[1] = 1;
    Scene.AddedPhysicEnv[0] = Scene.AddedPhysicEnv[1] = -666;
    Anim.FreeTracks();
    Anim.hasKeys = 0;
    Anim.SPEED = 10;
    Anim.loopCount = 0;
    std::memset(Anim.TAG, 0, sizeof Anim.TAG);
    ASSERT_TRUE(ANIM_SetNbFrames(Anim, 3, Scene));
    saved_exec = TAG_ANIM_EXECUTESCRIPT;
    TAG_ANIM_EXECUTESCRIPT = 0;
    ANIM = 1;
    ANIM_DT = 0;
  }
  void TearDown() override {
    TAG_ANIM_EXECUTESCRIPT = saved_exec;
    ANIM = 0;
    ANIM_DT = 0;
    ANIM_SetNbFrames(Anim, 0, Scene);
    Anim.NBFRAMES = 0;
    delete Scene.WorldObjects[0];
    delete Scene.AddedObjects[0];
    delete Scene.AddedObjects[1];
    Scene.WorldObjects[0] = Scene.AddedObjects[0] = Scene.AddedObjects[1] = nullptr;
    Scene.nbWorldObjects = Scene.nbAddedObjects = 0;
  }
  int32_t saved_exec = 1;
};

// The clock over 1,000 frames: dt, the key pair, the fraction and the
// loop count equal numpy's float32 replay, for a plain loop, speed 0, a
// cut key, two cut keys in a row and a 1.7-sixtieth frame.
TEST_F(AnimPlay, TheClockFollowsNumpyOverAThousandFrames) {
  if (!have_reference()) QOR_SKIP_OR_FAIL("python3-numpy and python3-scipy are needed");
  struct Case {
    int speed;
    float frame_dt;
    std::vector<int> cut;
  } cases[] = {{10, 1.0f, {}}, {0, 1.0f, {}}, {10, 1.0f, {1}}, {10, 1.0f, {1, 2}}, {37, 1.7f, {}}, {250, 1.0f, {3}}};
  std::vector<std::string> commands;
  for (const Case& c : cases) {
    std::string args = "clock 1000 " + std::to_string(c.speed) + " 3 " + std::to_string(c.frame_dt);
    for (int k : c.cut) args += " " + std::to_string(k);
    commands.push_back(args);
  }
  const auto replies = reference_batch(commands);
  ASSERT_EQ(replies.size(), std::size(cases));
  for (size_t n = 0; n < std::size(cases); n++) {
    const Case& c = cases[n];
    const std::string& args = commands[n];
    std::memset(Anim.TAG, 0, sizeof Anim.TAG);
    for (int k : c.cut) Anim.TAG[k] = 1;
    const auto& want = replies[n];
    ASSERT_EQ(want.size(), 1000u) << args;
    Anim.SPEED = c.speed;
    Anim.loopCount = 0;
    float dt = 0;
    for (int f = 0; f < 1000; f++) {
      AnimStep s;
      ASSERT_TRUE(ANIM_AdvanceClock(Anim, dt, c.frame_dt, false, s));
      ASSERT_EQ(dt, float(want[f][0])) << args << " frame " << f;
      ASSERT_EQ(s.k1, int(want[f][1])) << args << " frame " << f;
      ASSERT_EQ(s.k2, int(want[f][2])) << args << " frame " << f;
      ASSERT_EQ(s.t, float(want[f][3])) << args << " frame " << f;
      ASSERT_EQ(Anim.loopCount, int(want[f][4])) << args << " frame " << f;
    }
  }
}

// With the animation switch set the clock runs on and the objects stay;
// cleared, the keys move them again.
TEST_F(AnimPlay, TheAnimationSwitchKeepsObjectsWhileTheClockRuns) {
  for (int k = 0; k <= 3; k++) Anim.addedPosition[0][k] = {10.0f * float(k), 0, 0};
  Scene.AnimationStopped = 1;
  Scene.AddedObjects[0]->Coo = {-5, 0, 0};
  for (int f = 0; f < 8; f++) ANIM_Play();
  EXPECT_GT(ANIM_DT, 0.0f);
  EXPECT_EQ(Scene.AddedObjects[0]->Coo.x, -5.0f);
  Scene.AnimationStopped = 0;
  ANIM_Play();
  EXPECT_GE(Scene.AddedObjects[0]->Coo.x, 0.0f);
}

// A single play ends once the clock passes nbFrames + 1 = 4: the objects
// go back to their start and the scene stops.
TEST_F(AnimPlay, ASinglePlayEndsAfterTheLastKeyAndRestoresTheStart) {
  Anim.addedStartPosition[0] = {1, 2, 3};
  for (int k = 0; k <= 3; k++) Anim.addedPosition[0][k] = {10.0f * float(k), 0, 0};
  const int32_t single = TAG_ANIM_SINGLE;
  TAG_ANIM_SINGLE = 1;
  Anim.SPEED = 250;  // a key every 4 frames
  int frames = 0;
  while (ANIM && frames < 100) {
    ANIM_Play();
    frames++;
    if (ANIM) {
      EXPECT_GE(Scene.AddedObjects[0]->Coo.x, 0.0f);
    }
  }
  EXPECT_EQ(frames, 17);
  EXPECT_EQ(ANIM, 0);
  EXPECT_EQ(ANIM_DT, 0.0f);
  EXPECT_EQ(Scene.AddedObjects[0]->Coo.x, 1.0f);
  EXPECT_EQ(Scene.AddedObjects[0]->Coo.z, 3.0f);
  TAG_ANIM_SINGLE = single;
}

// Added orientations between two keys equal scipy's Slerp (1e-5) through
// the object's matrix; the position blends linearly. Keys whose
// quaternions point apart (a negative dot, the 200-degree pair) take the
// shorter arc at the engine's own non-uniform speed, which scenes rely
// on: there only the two ends are scipy's.
TEST_F(AnimPlay, OrientationsFollowScipysSlerp) {
  if (!have_reference()) QOR_SKIP_OR_FAIL("python3-numpy and python3-scipy are needed");
  struct Pair {
    float a[3], b[3];  // Euler degrees of the two keys
  } pairs[] = {{{0, 0, 0}, {0, 90, 0}}, {{30, 0, 0}, {0, 0, 120}}, {{0, 0, 0}, {0, 200, 0}}, {{10, 20, 30}, {-40, 170, 5}}};
  const float ts[] = {0.0f, 0.25f, 0.5f, 0.9f, 1.0f};
  std::vector<std::string> commands;
  for (const Pair& p : pairs) {
    CQuaternion q1, q2;
    q1.SetEuler(p.a[0], p.a[1], p.a[2]);
    q2.SetEuler(p.b[0], p.b[1], p.b[2]);
    char args[256];
    std::snprintf(args, sizeof args, "slerp %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g", q1.s, q1.n.x, q1.n.y, q1.n.z,
                  q2.s, q2.n.x, q2.n.y, q2.n.z);
    std::string line = args;
    for (float t : ts) line += " " + std::to_string(t);
    commands.push_back(line);
  }
  const auto replies = reference_batch(commands);
  ASSERT_EQ(replies.size(), std::size(pairs));
  for (size_t n = 0; n < std::size(pairs); n++) {
    const Pair& p = pairs[n];
    CQuaternion q1, q2;
    q1.SetEuler(p.a[0], p.a[1], p.a[2]);
    q2.SetEuler(p.b[0], p.b[1], p.b[2]);
    Anim.addedQuaternion[0][1] = q1;
    Anim.addedQuaternion[0][2] = q2;
    Anim.addedRotation[0][1] = Anim.addedRotation[0][2] = {0, 0, 0};
    Anim.addedPosition[0][1] = {0, 0, 0};
    Anim.addedPosition[0][2] = {4, -8, 2};
    const std::string& line = commands[n];
    const auto& want = replies[n];
    ASSERT_EQ(want.size(), std::size(ts)) << line;
    const bool apart = q1.Dot(q2) < 0;
    for (size_t i = 0; i < std::size(ts); i++) {
      if (apart && ts[i] != 0.0f && ts[i] != 1.0f) continue;
      InterpolationAnimationWorldObjectAdded(Scene, Anim, 0, 1, 2, ts[i]);
      const CMatrix& m = Scene.AddedObjects[0]->M;
      // Row vectors here, column vectors in scipy: one is the other's transpose.
      for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
          EXPECT_NEAR(m.m[4 * r + c], want[i][3 * c + r], 1e-5) << line << " t " << ts[i] << " (" << r << c << ")";
      EXPECT_NEAR(m.m[12], 4.0f * ts[i], 1e-5);
      EXPECT_NEAR(m.m[13], -8.0f * ts[i], 1e-5);
    }
  }
}

// A script may write NBFRAMES past the tracks: playback and the
// interpolations keep to the allocated keys; keys below 0 and object
// numbers outside the scene change nothing.
TEST_F(AnimPlay, KeysAndObjectsOutsideTheStoreChangeNothing) {
  Anim.NBFRAMES = 100000;
  EXPECT_EQ(ANIM_LastKey(Anim), 3);
  for (int f = 0; f < 2000; f++) ANIM_Play();  // reads only keys 0 to 3
  EXPECT_LE(ANIM_DT, 4.0f);
  Anim.NBFRAMES = 3;
  Scene.AddedObjects[1]->Coo = {7, 7, 7};
  Scene.WorldObjects[0]->Coo = {7, 7, 7};
  const int bad[][3] = {{1, -1, 0}, {1, 0, -1}, {1, 4, 0}, {1, 0, 4}, {2, 0, 1}, {-1, 0, 1}, {8192, 0, 1}};
  for (const auto& b : bad) {
    InterpolationAnimationWorldObjectAdded(Scene, Anim, b[0], b[1], b[2], 0.5f);
    InterpolationAnimationWorldObject(Scene, Anim, b[0] - 1, b[1], b[2], 0.5f);
  }
  EXPECT_EQ(Scene.AddedObjects[1]->Coo.x, 7.0f);
  EXPECT_EQ(Scene.WorldObjects[0]->Coo.x, 7.0f);
  const CVector camera = Camera;
  InterpolationAnimationCamera(Scene, Anim, -1, 0, 0.5f);
  InterpolationAnimationCamera(Scene, Anim, 0, 9, 0.5f);
  EXPECT_EQ(Camera.x, camera.x);
}

// Resizes keep keys 0 .. min(old, new) and repeat the old last key past
// it; the key count is kept below 8,190.
TEST_F(AnimPlay, ResizesKeepAndRepeatKeys) {
  ASSERT_TRUE(ANIM_SetNbFrames(Anim, 10, Scene));
  for (int k = 0; k <= 10; k++) Anim.addedPosition[0][k] = {float(k), 0, 0};
  for (int k = 0; k <= 10; k++) Anim.ZOOM[k] = float(k);
  struct Case {
    int n;
    int last;
    std::vector<float> keys;  // position x of every key after the resize
  } cases[] = {{5, 5, {0, 1, 2, 3, 4, 5}}, {8, 8, {0, 1, 2, 3, 4, 5, 5, 5, 5}}, {2, 2, {0, 1, 2}}};
  for (const Case& c : cases) {
    ASSERT_TRUE(ANIM_SetNbFrames(Anim, c.n, Scene));
    EXPECT_EQ(Anim.NBFRAMES, c.last);
    EXPECT_EQ(Anim.allocatedFrames, c.last);
    for (size_t k = 0; k < c.keys.size(); k++) {
      EXPECT_EQ(Anim.addedPosition[0][k].x, c.keys[k]) << c.n << " key " << k;
      EXPECT_EQ(Anim.ZOOM[k], c.keys[k]) << c.n << " key " << k;
    }
  }
  ASSERT_TRUE(ANIM_SetNbFrames(Anim, 9000, Scene));
  EXPECT_EQ(Anim.NBFRAMES, ANIM_MAX_PLAYED_KEY);
  EXPECT_LT(ANIM_LastKey(Anim), ANIM_TAGS - 2);
  ASSERT_TRUE(ANIM_SetNbFrames(Anim, 0, Scene));
  EXPECT_EQ(Anim.hasKeys, 0);
  EXPECT_EQ(ANIM_LastKey(Anim), -1);
}

// The reset orbit places the camera on its sphere.
TEST_F(AnimPlay, SetCameraPlacesTheOrbitCamera) {
  Scene.OrbitAngleX = 512;
  Scene.OrbitAngleY = -128;
  Scene.OrbitDistance = 15;
  CameraPosition = 0;
  SetCamera(Scene);
  const double pi = 3.14159265358979;
  EXPECT_NEAR(Camera.x, 15 * std::sin(pi / 4) * std::cos(pi / 16), 1e-4);
  EXPECT_NEAR(Camera.y, 15 * std::sin(-pi / 16), 1e-4);
  EXPECT_NEAR(Camera.z, 15 * std::cos(pi / 4) * std::cos(pi / 16), 1e-4);
  Scene.OrbitDistance = 0.1f;
  SetCamera(Scene);
  EXPECT_EQ(Scene.OrbitDistance, 0.5f);
}

}  // namespace

namespace {

// Path editing: the direction codes on selected keys only, the rectangle
// selection in either corner order with its strict edges, and the name
// check at 47 and 48 characters.
TEST_F(AnimPlay, PathCodesMoveOnlyTheSelectedKeys) {
  for (int k = 0; k <= 3; k++)
    Anim.CAMERA[k] = Anim.TARGET[k] = Anim.addedPosition[0][k] = Anim.addedRotation[0][k] = {0, 0, 0};
  std::memset(tag_anim_camera, 0, sizeof tag_anim_camera);
  std::memset(tag_anim_target, 0, sizeof tag_anim_target);
  std::memset(tag_anim_added, 0, sizeof tag_anim_added);
  tag_anim_camera[1] = tag_anim_target[2] = tag_anim_added[3] = 1;
  TOGGLE_ADDED = 1;
  Scene.SelectedObject = 0;
  struct Case {
    int code;
    bool coarse;
    float camera_x, target_y, added_rot_z, added_z;
  } cases[] = {{1, true, 0.5f, 0, 0, 0}, {2, false, 0.5f, -0.05f, 0, 0}, {11, true, 0.5f, -0.05f, 10, 0},
               {7, false, 0.5f, -0.05f, 10, 0}, {4, true, 0.5f, -0.05f, 10, -0.5f}, {12, true, 0.5f, -0.05f, 10, -0.5f}};
  for (const Case& c : cases) {
    MovePathKeys(Scene, Anim, c.code, c.coarse);
    EXPECT_FLOAT_EQ(Anim.CAMERA[1].x, c.camera_x) << c.code;
    EXPECT_FLOAT_EQ(Anim.TARGET[2].y, c.target_y) << c.code;
    EXPECT_FLOAT_EQ(Anim.addedRotation[0][3].z, c.added_rot_z) << c.code;
    EXPECT_FLOAT_EQ(Anim.addedPosition[0][3].z, c.added_z) << c.code;
    EXPECT_EQ(Anim.CAMERA[0].x, 0.0f) << "an unselected key stays";
  }
  // A selected index outside the table moves no object key.
  Scene.SelectedObject = 5;
  MovePathKeys(Scene, Anim, 5, true);
  EXPECT_FLOAT_EQ(Anim.addedPosition[0][3].z, -0.5f);
  TOGGLE_ADDED = 0;
}

TEST_F(AnimPlay, TheRectangleSelectsKeysStrictlyInside) {
  CMatrix id;
  id.Id();
  for (int k = 0; k <= 3; k++) {
    Anim.CAMERA[k] = {float(10 * k), 5, 0};
    Anim.DECAL[k] = {0, 0, 0};
    Anim.TARGET[k] = {5, float(10 * k), 0};
  }
  for (auto corners : {std::array<int, 4>{-1, 0, 20, 10}, std::array<int, 4>{20, 10, -1, 0}}) {
    SelectPathKeys(Scene, Anim, id, id, id, corners[0], corners[1], corners[2], corners[3]);
    // camera keys at x 0, 10, 20, 30 (y 5): 0 and 10 inside, 20 on the edge.
    EXPECT_EQ(tag_anim_camera[0], 1);
    EXPECT_EQ(tag_anim_camera[1], 1);
    EXPECT_EQ(tag_anim_camera[2], 0) << "on the edge";
    EXPECT_EQ(tag_anim_camera[3], 0);
    // target keys at y 0, 10, 20, 30 (x 5): none strictly inside 0 < y < 10.
    for (int k = 0; k <= 3; k++) EXPECT_EQ(tag_anim_target[k], 0) << k;
  }
}

TEST(AnimPaths, NamesAreCheckedUpTo48Characters) {
  struct Case {
    std::string name;
    const char* world;
  } cases[] = {{std::string(47, 'a'), nullptr}, {std::string(48, 'a'), "WORLD"}, {"Box_1 left-side", nullptr},
               {"box.obj", "WORLD"}, {"", nullptr}, {"caf\xe9", "WORLD"}};
  for (const Case& c : cases) {
    CObject3D o, p;
    std::snprintf(o.Name, sizeof o.Name, "%s", c.name.c_str());
    std::snprintf(p.Name, sizeof p.Name, "%s", c.name.c_str());
    NameCorrect(&o);
    aNameCorrect(&p);
    EXPECT_EQ(std::string(o.Name), c.world ? std::string(c.world) : c.name) << c.name;
    EXPECT_EQ(std::string(p.Name), c.world ? std::string("ADDED") : c.name) << c.name;
  }
}

}  // namespace
