// Key-frame rows over the played store and the scene's own, the morph of
// added objects (against numpy's blend of the two key arrays), and the
// key-range animations of the text-animation list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "mesh/object3d.h"
#include "scene/anim_play.h"
#include "scene/anim_store.h"
#include "scene/builtins/anim_rows.h"
#include "scene/key_range_anims.h"
#include "script/runtime/runtime.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/own_scene.h"
#include "tests/support/support.h"

using builtin_test::Args;
using builtin_test::call;

namespace {

constexpr int kKeys = 10;

class AnimRows : public builtin_test::OwnScene {
 protected:
  void SetUp() override {
    OwnScene::SetUp();
    savedFrames = Anim.NBFRAMES;
    Anim.NBFRAMES = kKeys - 1;
    ASSERT_TRUE(Anim.AllocTracks());
    own = std::make_unique<anim_class>();
    own->NBFRAMES = kKeys - 1;
    ASSERT_TRUE(own->AllocTracks());
    own->hasKeys = 1;
    scene->KeyFrames = own.get();
  }
  void TearDown() override {
    scene->KeyFrames = nullptr;
    Anim.FreeTracks();
    Anim.NBFRAMES = savedFrames;
    for (uint8_t& t : Anim.TAG) t = 0;
    GlobalCoo = GlobalRot = {0, 0, 0};
    OwnScene::TearDown();
  }
  std::unique_ptr<anim_class> own;
  int savedFrames = 0;
};

}  // namespace

TEST_F(AnimRows, EditAndReadThePlayedStore) {
  EXPECT_EQ(call("getAnimNb", Args()), kKeys - 1);
  float v[3];
  struct Case {
    const char* set;
    const char* get;
    const AnimTrackTable<CVector>& track;
  };
  const Case cases[] = {
      {"setAnimPositions", "getAnimPositions", Anim.worldPosition},
      {"setAnimRotations", "getAnimRotations", Anim.worldRotation},
      {"setAnimPositionsAdded", "getAnimPositionsAdded", Anim.addedPosition},
      {"setAnimRotationsAdded", "getAnimRotationsAdded", Anim.addedRotation},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.set, Args().i(3).i(8191).f(1).f(2).f(3)), 0) << c.set;
    EXPECT_EQ(c.track[8191][3].y, 2) << c.set;
    EXPECT_EQ(call(c.get, Args().i(3).i(8191).s(v, 3)), 0) << c.get;
    EXPECT_EQ(v[2], 3) << c.get;
    // Keys past the tracks, negative keys, objects past 8,191: -1, kept.
    for (int key : {kKeys, -1, 8192})
      EXPECT_EQ(call(c.set, Args().i(key).i(0).f(9).f(9).f(9)), -1) << c.set << " key " << key;
    EXPECT_EQ(call(c.set, Args().i(3).i(8192).f(9).f(9).f(9)), -1) << c.set;
    v[0] = 5;
    EXPECT_EQ(call(c.get, Args().i(kKeys).i(0).s(v, 3)), -1) << c.get;
    EXPECT_EQ(v[0], 5);
  }
  EXPECT_EQ(Anim.TAG[3], 1);
  EXPECT_EQ(Anim.TAG[kKeys], 0);

  // setAnimBonesKey(4, 2, 7): the bone key 7.0; the morph key of added 2.
  EXPECT_EQ(call("setAnimBonesKey", Args().i(4).i(2).i(7)), 0);
  EXPECT_EQ(Anim.worldMorph[2][4], 7.0f);
  EXPECT_EQ(call("setAnimMorphKey", Args().i(4).i(2).i(3)), 0);
  EXPECT_EQ(Anim.addedMorph[2][4], 3.0f);
  EXPECT_EQ(call("setAnimBonesKey", Args().i(4).i(-2).i(7)), -1);

  // The camera values reset the key's offset and set its flag.
  Anim.DECAL[5] = {1, 1, 1};
  EXPECT_EQ(call("setAnimCamera", Args().i(5).f(4).f(5).f(6)), 0);
  EXPECT_EQ(Anim.DECAL[5].x, 0);
  EXPECT_EQ(Anim.TAG[5], 1);
  EXPECT_EQ(call("setAnimTarget", Args().i(6).f(7).f(8).f(9)), 0);
  EXPECT_EQ(call("setAnimZoom", Args().i(6).f(2.5f)), 0);
  EXPECT_EQ(Anim.ZOOM[6], 2.5f);
  EXPECT_EQ(call("getAnimCamera", Args().i(5).s(v, 3)), 0);
  EXPECT_EQ(v[1], 5);
  EXPECT_EQ(call("getAnimTarget", Args().i(6).s(v, 3)), 0);
  EXPECT_EQ(v[2], 9);
  EXPECT_EQ(call("setAnimZoom", Args().i(kKeys).f(1)), -1);
}

TEST_F(AnimRows, InterpolationsWithTheScenesStore) {
  CObject3D* o = new CObject3D;
  const int wo = add_world(o);
  own->worldPosition[wo][2] = {1, 2, 3};
  own->worldPosition[wo][3] = {5, 6, 7};
  own->worldRotation[wo][2] = {10, 0, 0};
  EXPECT_EQ(call("globalAnimationCoo", Args().f(100).f(0).f(0)), 0);
  EXPECT_EQ(call("globalAnimationRot", Args().f(0).f(5).f(0)), 0);
  // t is truncated: 0.5 plays key 2 exactly.
  EXPECT_EQ(call("interpolationAnimWorldObject", Args().i(wo).i(2).i(3).f(0.5f)), 0);
  EXPECT_EQ(o->Coo.x, 101);
  EXPECT_EQ(o->Coo.z, 3);
  EXPECT_EQ(o->Rot.x, 10);
  EXPECT_EQ(o->Rot.y, 5);
  EXPECT_EQ(call("interpolationAnimWorldObject", Args().i(wo).i(2).i(3).f(NAN)), -1);
  EXPECT_EQ(call("interpolationAnimWorldObject", Args().i(9).i(2).i(3).f(0)), -1);

  float v[3];
  EXPECT_EQ(call("positionAnimWorldObject", Args().i(wo).i(3).s(v, 3)), 0);
  EXPECT_EQ(v[1], 6);
  EXPECT_EQ(call("rotationAnimWorldObject", Args().i(wo).i(2).s(v, 3)), 0);
  EXPECT_EQ(v[0], 10);
  // The matrix readers ignore the key.
  o->M.Id();
  o->M.RotationDegre(0, 30, 0);
  o->M.Translation(4, 5, 6);
  for (int key : {0, 5000}) {
    EXPECT_EQ(call("positionMatrixAnimWorldObject", Args().i(wo).i(key).s(v, 3)), 0);
    EXPECT_EQ(v[0], 4);
    EXPECT_EQ(call("orientationMatrixAnimWorldObject", Args().i(wo).i(key).s(v, 3)), 0);
    EXPECT_NEAR(v[1], 30, 1e-3f);
  }

  CObject3D* a = new CObject3D;
  const int n = add_added(a);
  own->addedRotation[n][1] = {0, 0, 90};
  CQuaternion q;
  q.AxisAngle({1, 0, 0}, 0.5f);
  own->addedQuaternion[n][1] = q;
  EXPECT_EQ(call("orientationAnimWorldObjectAdded", Args().i(n).i(1).s(v, 3)), 0);
  CMatrix R, Q;
  R.Id();
  R.RotationDegre(0, 0, 90);
  Q.Id();
  Q.Mq(q);
  float x, y, z;
  (R * Q).EulersDegrees(&x, &y, &z);
  EXPECT_NEAR(v[0], x, 1e-4f);
  EXPECT_NEAR(v[2], z, 1e-4f);
  EXPECT_EQ(call("orientationAnimWorldObjectAdded", Args().i(n).i(kKeys).s(v, 3)), -1);
  own->addedPosition[n][4] = {3, 3, 3};
  EXPECT_EQ(call("interpolationAnimWorldObjectAdded", Args().i(n).i(4).i(5).f(0.9f)), 0);
  EXPECT_EQ(a->Coo.y, 103 - 100 + 0);  // key 4 plus GlobalCoo.y (0)
  EXPECT_EQ(call("interpolationAnimCamera", Args().i(0).i(1).f(0)), 0);
}

// The morph between two keys against numpy's blend of the key arrays; the
// keys held to the object's; with the morph-by-effect flag only the keys.
TEST_F(AnimRows, MorphMatchesNumpy) {
  std::mt19937 rng(125);
  std::uniform_real_distribution<float> u(-1, 1);
  CObject3D* o = fx::Make({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 1, 3, 2});
  ASSERT_TRUE(o->AllocKeys(3));
  for (int k = 0; k < 3; k++)
    for (int i = 0; i < 4; i++) {
      o->Keys[k][i].Stok = {u(rng), u(rng), u(rng)};
      o->Keys[k][i].Norm = {u(rng), u(rng), u(rng)};
    }
  for (int i = 0; i < 4; i++) o->Vertices[i].NormCalc = {u(rng), u(rng), u(rng)};
  const int n = add_added(o);
  const float t = 0.3f;
  ASSERT_EQ(call("setAddedMorph", Args().i(n).i(-4).i(9).f(t)), 0);  // keys 0 and 2
  EXPECT_EQ(AddedMorphApplied[n], 1);
  for (int i = 0; i < 4; i++) {
    const float g = o->Vertices[i].Diffuse.r;
    EXPECT_GE(g, 0.3f);
    EXPECT_LE(g, 0.8f);
    EXPECT_EQ(o->Vertices[i].Diffuse.g, g);
  }

  const std::string path = testing::TempDir() + "morph_cases.txt";
  {
    std::ofstream f(path);
    f.precision(9);
    for (int i = 0; i < 4; i++) {
      const CShortVertex &a = o->Keys[0][i], &b = o->Keys[2][i];
      f << "morph " << t << ' ' << a.Stok.x << ' ' << a.Stok.y << ' ' << a.Stok.z << ' ' << a.Norm.x << ' '
        << a.Norm.y << ' ' << a.Norm.z << ' ' << b.Stok.x << ' ' << b.Stok.y << ' ' << b.Stok.z << ' ' << b.Norm.x
        << ' ' << b.Norm.y << ' ' << b.Norm.z << '\n';
    }
  }
  const std::string out =
      qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/scene/builtins/bone_reference.py '" + path + "'");
  std::remove(path.c_str());
  if (out.find("morph ") == std::string::npos) QOR_SKIP_OR_FAIL("python3-numpy or python3-scipy missing");
  std::istringstream lines(out);
  std::string line;
  int i = 0;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string tag;
    float x[6];
    in >> tag >> x[0] >> x[1] >> x[2] >> x[3] >> x[4] >> x[5];
    ASSERT_LT(i, 4);
    const CVertex& v = o->Vertices[i++];
    EXPECT_NEAR(v.Stok.x, x[0], 1e-5f) << line;
    EXPECT_NEAR(v.Stok.y, x[1], 1e-5f) << line;
    EXPECT_NEAR(v.Stok.z, x[2], 1e-5f) << line;
    EXPECT_NEAR(v.Norm.x, x[3], 1e-5f) << line;
    EXPECT_NEAR(v.Norm.y, x[4], 1e-5f) << line;
    EXPECT_NEAR(v.Norm.z, x[5], 1e-5f) << line;
  }
  EXPECT_EQ(i, 4);

  // Left to the effect: the vertices stay, the held keys and t are kept.
  const CVector before = o->Vertices[0].Stok;
  scene->SuperRendu = 1;
  ASSERT_EQ(call("setAddedMorph", Args().i(n).i(1).i(7).f(0.75f)), 0);
  EXPECT_EQ(o->Vertices[0].Stok.x, before.x);
  EXPECT_EQ(o->Key1, 1);
  EXPECT_EQ(o->Key2, 2);
  EXPECT_EQ(o->Interpolant, 0.75f);
  scene->SuperRendu = 0;
  EXPECT_EQ(call("setAddedMorph", Args().i(n + 1).i(0).i(1).f(0.5f)), -1);
  // Playback's morph goes through the same routine.
  EXPECT_EQ(morph_added_hook, &MorphAdded);
}

TEST_F(AnimRows, KeyRangeAnimations) {
  CObject3D* a = new CObject3D;
  std::snprintf(a->Name, sizeof a->Name, "runner");
  CObject3D* b = new CObject3D;
  std::snprintf(b->Name, sizeof b->Name, "second runner");
  add_world(a);
  add_world(b);
  const int m = add_added(new CObject3D);
  std::snprintf(scene->AddedObjects[m]->Name, sizeof a->Name, "blob");

  EXPECT_EQ(call("resetBonesAnim", Args().i(3).t("runner").f(2)), 0);
  EXPECT_EQ(list_text[3].target, 1);  // the later match
  EXPECT_EQ(list_text[3].flags, 64);
  EXPECT_EQ(list_text[3].steps[63].frameEnd, -1);
  EXPECT_EQ(call("resetBonesAnim", Args().i(4).t("walker").f(2)), 0);
  EXPECT_EQ(list_text[4].target, -1);
  EXPECT_EQ(call("resetMorphAnim", Args().i(5).t("blob").f(1)), 0);
  EXPECT_EQ(list_text[5].target, m);
  EXPECT_EQ(list_text[5].flags, 128);

  EXPECT_EQ(call("setBonesAnim", Args().i(3).i(0).i(10).i(4).i(8).i(1)), 0);
  EXPECT_EQ(list_text[3].slotCount, 1);
  EXPECT_EQ(list_text[3].steps[0].keyLast, 8);
  for (int s = 1; s < 64; s++) EXPECT_EQ(call("setBonesAnim", Args().i(3).i(s).i(s + 1).i(0).i(1).i(0)), 0);
  EXPECT_EQ(call("setBonesAnim", Args().i(3).i(0).i(1).i(0).i(1).i(0)), -1);  // a 65th step
  EXPECT_EQ(list_text[3].slotCount, 64);
  EXPECT_EQ(call("setMorphAnim", Args().i(128).i(0).i(1).i(0).i(1).i(0)), -1);
  EXPECT_EQ(call("resetMorphAnim", Args().i(-1).t("blob").f(1)), -1);
  for (KeyRangeEntry& e : list_text) e = KeyRangeEntry();
}

// Playing a bone or morph entry of the list poses or morphs at the entry's
// time and draws nothing; adding a text to the entry makes it a text again.
TEST_F(AnimRows, PlayingKeyRangeEntries) {
  CObject3D* o = fx::Make({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  ASSERT_TRUE(o->AllocKeys(3));
  for (int k = 0; k < 3; k++)
    for (int i = 0; i < 3; i++) o->Keys[k][i].Stok = {float(k), float(10 * k + i), 0};
  std::snprintf(o->Name, sizeof o->Name, "blobby");
  const int m = add_added(o);
  CObject3D* w = new CObject3D;
  std::snprintf(w->Name, sizeof w->Name, "walker");
  add_world(w);
  const float savedDt = ANIM_DT;
  ANIM_DT = 4;  // half way through steps of frames 0 .. 8
  ASSERT_EQ(call("resetMorphAnim", Args().i(6).t("blobby").f(1)), 0);
  ASSERT_EQ(call("setMorphAnim", Args().i(6).i(0).i(8).i(0).i(2).i(1)), 0);  // keys 0 .. 2: key 1 at t 0.5
  ASSERT_EQ(list_text[6].target, m);
  EXPECT_EQ(call("playAnim", Args().i(6).i(1)), 0);
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(o->Vertices[i].Stok.x, 1.5f, 1e-5f);  // keys 1 and 2 at 0.5
    EXPECT_NEAR(o->Vertices[i].Stok.y, 15.0f + float(i), 1e-5f);
  }
  ASSERT_EQ(call("resetBonesAnim", Args().i(7).t("walker").f(1)), 0);
  ASSERT_EQ(call("setBonesAnim", Args().i(7).i(0).i(8).i(4).i(8).i(1)), 0);
  KEYFRAMER_KEYNUM = -1;
  EXPECT_EQ(call("playAnim", Args().i(7).i(1)), 0);  // a world object without a tree: the key only
  EXPECT_EQ(KEYFRAMER_KEYNUM, 6);
  ANIM_DT = 8.5f;  // past every step: nothing changes
  KEYFRAMER_KEYNUM = -1;
  EXPECT_EQ(call("playAnim", Args().i(7).i(1)), 0);
  EXPECT_EQ(KEYFRAMER_KEYNUM, -1);
  EXPECT_EQ(call("addText", Args().i(6).t("hello")), 0);
  EXPECT_EQ(list_text[6].flags, 0);
  ANIM_DT = savedDt;
  for (KeyRangeEntry& e : list_text) e = KeyRangeEntry();
}
