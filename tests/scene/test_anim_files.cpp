#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/sanitizers.h"
#include "scene/anim_store.h"
#include "scene/classQOR.h"
#include "tests/support/peer_server.h"
#include "tests/scene/scene_peer.h"
#ifdef QOR_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

class AnimFiles : public testing::Test {
 protected:
  std::string dir = speer::scratch("anim_files");
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  int32_t changed = 0;

  void SetUp() override {
    scene->KeyFrames = new anim_class();
    scene->nbWorldObjects = 2;
    scene->nbAddedObjects = 3;
    scene->AnimationChangedFlag = &changed;
  }
  void TearDown() override { delete scene->KeyFrames; }

  // A side file written by the python struct encoder.
  std::string Reference(const char* kind, int w, int a, int n) {
    std::string path = dir + "/ref_" + kind + std::to_string(w) + "_" + std::to_string(a) + "_" + std::to_string(n);
    const std::string args = std::string(kind) + " " + path + " " + std::to_string(w) + " " + std::to_string(a) + " " +
                             std::to_string(n);
    EXPECT_EQ(qor_peer::Run(QOR_SOURCE_DIR "/tests/scene/anim_reference.py", args).status, 0) << args;
    return path;
  }
  // Marks the scene's store so a refused load can be seen to leave it.
  void Mark() {
    scene->KeyFrames->SPEED = 777;
    scene->KeyFrames->TAG[5] = 99;
  }
  void ExpectMarked() {
    EXPECT_EQ(scene->KeyFrames->SPEED, 777);
    EXPECT_EQ(scene->KeyFrames->TAG[5], 99);
  }
};

TEST_F(AnimFiles, BinaryFileOfThePythonEncoderLoadsAndSavesByteForByte) {
  for (int n : {-1, 0, 2}) {
    SCOPED_TRACE("NBFRAMES " + std::to_string(n));
    std::string ref = Reference("anm", 2, 3, n), again = dir + "/again.anm";
    ASSERT_EQ(scene->LoadAnimANM(ref.c_str()), 0) << scene->AnimError;
    const anim_class& a = *scene->KeyFrames;
    EXPECT_EQ(a.NBFRAMES, n);
    EXPECT_EQ(a.SPEED, 12);
    EXPECT_EQ(a.KEY, 3);
    if (n >= 2) {
      EXPECT_EQ(a.TAG[2], 14);
      EXPECT_FLOAT_EQ(a.STARTCAMERA.x, -9.5f);
    }
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(scene->SaveAnimANM(again.c_str()), 0);
    EXPECT_TRUE(speer::load(again) == speer::load(ref));
    // With one key, the camera block is 40 bytes, a world object 52, an
    // added object 68.
    if (n == 0) {
      EXPECT_EQ(speer::load(ref).size(), 8268u + 40 + 2 * 52 + 3 * 68 + 4);
    }
  }
}

TEST_F(AnimFiles, TextFileOfThePythonEncoderLoadsAndSavesLineForLine) {
  std::string ref = Reference("txt", 2, 3, 2), again = dir + "/again.txt";
  ASSERT_EQ(scene->LoadAnim(ref.c_str()), 0) << scene->AnimError;
  EXPECT_EQ(scene->KeyFrames->hasKeys, 1);
  EXPECT_EQ(scene->KeyFrames->TAG[1], 7);
  ASSERT_EQ(scene->SaveAnim(again.c_str()), 0);
  EXPECT_TRUE(speer::load(again) == speer::load(ref));
}

TEST_F(AnimFiles, RefusedFilesLeaveTheStoreAsItWas) {
  // Binary files: counts patched into the python file.
  const std::string good = Reference("anm", 2, 3, 1);
  const Bytes base = speer::load(good);
  int files = 0;
  auto patched = [&](size_t at, int32_t v) {
    Bytes b = base;
    memcpy(&b[at], &v, 4);
    std::string p = dir + "/patched" + std::to_string(files++) + ".anm";
    speer::save(p, b);
    return p;
  };
  const struct { std::string path; const char* message; } binary[] = {
      {patched(8220, 8193), "a count is outside its range"},
      {patched(8224, -1), "a count is outside its range"},
      {patched(16, -2), "a count is outside its range"},
      {patched(16, 100000000), "a count is outside its range"},
      {patched(8224, 8000), "the file is shorter than its counts"},
      {dir + "/missing.anm", "the file cannot be read"},
  };
  for (const auto& c : binary) {
    Mark();
    changed = 0;
    EXPECT_EQ(scene->LoadAnimANM(c.path.c_str()), -1);
    EXPECT_EQ(std::string(scene->AnimError), c.path + ": " + c.message);
    EXPECT_EQ(changed, 0);
    ExpectMarked();
  }
  Bytes cut(base.begin(), base.begin() + 100);
  speer::save(dir + "/cut.anm", cut);
  EXPECT_EQ(scene->LoadAnimANM((dir + "/cut.anm").c_str()), -1);
  ExpectMarked();

  // Text files: lines edited in the python file.
  std::string text;
  for (uint8_t c : speer::load(Reference("txt", 1, 1, 1))) text += (char)c;
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    t.replace(t.find(from), from.size(), to);
    std::string p = dir + "/edited" + std::to_string(files++) + ".txt";
    speer::save(p, Bytes(t.begin(), t.end()));
    return p;
  };
  const struct { std::string path; const char* message; } lines[] = {
      {edited("<NBFRAMES>1<", "<NBFRAMES>9000<"), "NBFRAMES is missing or outside -1 to 8191"},
      {edited("<NBFRAMES>1<", "<NBFRAMES>-5<"), "NBFRAMES is missing or outside -1 to 8191"},
      {edited("<NBWORLD>1<", "<NBWORLD>8193<"), "NBWORLD or NBADDED is outside 0 to 8192"},
      {edited("<ZOOM>0.00000</ZOOM>", "ZOOM 0"), "a line ends the file early or has no '>'"},
      {edited("<ADDEDOBJECT>0</ADDEDOBJECT>\n", ""), "a line ends the file early or has no '>'"},
  };
  for (const auto& c : lines) {
    Mark();
    EXPECT_EQ(scene->LoadAnim(c.path.c_str()), -1);
    EXPECT_EQ(std::string(scene->AnimError), c.path + ": " + c.message);
    ExpectMarked();
  }
}

TEST_F(AnimFiles, MergeLoadKeepsTheScenesAnimation) {
  Mark();
  scene->MergeLoad = 1;
  EXPECT_EQ(scene->LoadAnimANM(Reference("anm", 1, 1, 0).c_str()), 0);
  EXPECT_EQ(scene->LoadAnim(Reference("txt", 1, 1, 0).c_str()), 0);
  ExpectMarked();
  EXPECT_EQ(changed, 1);
}

TEST_F(AnimFiles, SingleObjectFilePastesFromTheCurrentKey) {
  anim_class& a = *scene->KeyFrames;
  a.NBFRAMES = 10;
  ASSERT_TRUE(a.AllocTracks());
  a.KEY = 8;
  scene->SelectedObject = 2;
  scene->AnimSingleObject = 1;
  const std::string file = Reference("single", 0, 6, 4);  // five keys for object 6
  ASSERT_EQ(scene->LoadAnim(file.c_str()), 0) << scene->AnimError;
  // Keys 8, 9 and 10 of object 2 take the file's first three keys.
  EXPECT_FLOAT_EQ(a.addedStartPosition[2].x, -9.5f);
  EXPECT_FLOAT_EQ(a.addedPosition[2][8].x, -6.5f);
  EXPECT_FLOAT_EQ(a.addedPosition[2][10].x, 4.5f);
  EXPECT_FLOAT_EQ(a.addedPosition[2][7].x, 0);
  EXPECT_FLOAT_EQ(a.addedPosition[6][8].x, 0);

  const std::string out = dir + "/single.txt";
  ASSERT_EQ(scene->SaveAnim(out.c_str()), 0);
  EXPECT_EQ(speer::load(out).size() > 0, true);

  a.KEY = -1;
  EXPECT_EQ(scene->LoadAnimSingle(file.c_str()), -1);
  EXPECT_STREQ(scene->AnimError, (file + ": the current KEY is negative").c_str());
  a.KEY = 0;
  for (int bad : {-1, 8192}) {
    scene->SelectedObject = bad;
    EXPECT_EQ(scene->LoadAnimSingle(file.c_str()), -1);
    EXPECT_STREQ(scene->AnimError, (file + ": no added object is selected").c_str());
  }
}

TEST_F(AnimFiles, ALoadReplacesTheWholeStoreNotOnlyTheObjectsOfTheFile) {
  anim_class& a = *scene->KeyFrames;
  for (const char* kind : {"anm", "txt"}) {
    SCOPED_TRACE(kind);
    a.NBFRAMES = 3;
    ASSERT_TRUE(a.AllocTracks());
    a.worldStartPosition[5] = {1, 2, 3};
    a.addedStartRotation[ANIM_OBJECTS - 1] = {4, 5, 6};
    a.addedMorph[7][2] = 9;
    a.loopCount = 4;
    const std::string file = Reference(kind, 2, 3, 1);
    ASSERT_EQ(std::string(kind) == "anm" ? scene->LoadAnimANM(file.c_str()) : scene->LoadAnim(file.c_str()), 0)
        << scene->AnimError;
    EXPECT_EQ(a.NBFRAMES, 1);
    EXPECT_EQ(a.allocatedFrames, 1);
    EXPECT_EQ(a.loopCount, 0);
    EXPECT_FLOAT_EQ(a.worldStartPosition[5].x, 0);
    EXPECT_FLOAT_EQ(a.addedStartRotation[ANIM_OBJECTS - 1].z, 0);
    EXPECT_FLOAT_EQ(a.addedMorph[7][1], 0);
  }
}

TEST_F(AnimFiles, SingleObjectFileKeepsToTheKeysItsTracksHold) {
  anim_class& a = *scene->KeyFrames;
  a.NBFRAMES = 2;
  ASSERT_TRUE(a.AllocTracks());
  a.NBFRAMES = 10;  // as a script may write it, past the tracks
  a.KEY = 1;
  scene->SelectedObject = 2;
  scene->AnimSingleObject = 1;
  ASSERT_EQ(scene->LoadAnim(Reference("single", 0, 6, 4).c_str()), 0) << scene->AnimError;
  EXPECT_FLOAT_EQ(a.addedPosition[2][1].x, -6.5f);
  // The file's later keys went nowhere: the next track is untouched.
  const CVector r = a.addedRotation[2][0];
  EXPECT_EQ(r.x == 0 && r.y == 0 && r.z == 0, true);
}

TEST(AnimTracks, EveryTrackIsItsOwnAndNumbersOutsideTheTablesHaveNone) {
  anim_class a;
  EXPECT_EQ(a.worldPosition[0], nullptr);
  a.NBFRAMES = 2;
  ASSERT_TRUE(a.AllocTracks());
  const int keys = a.Keys();
  for (int i : {-1, ANIM_OBJECTS}) {
    EXPECT_EQ(a.worldPosition[i], nullptr);
    EXPECT_EQ(a.addedQuaternion[i], nullptr);
  }
  // Every key of every track of some objects gets its own value; reading
  // them all back finds no two tracks sharing a place.
  const int objects[] = {0, 1, 4095, ANIM_OBJECTS - 1};
  float v = 1;
  auto fill = [&](bool check) {
    v = 1;
    int bad = 0;
    auto put = [&](float& at) {
      if (check) bad += at != v;
      else at = v;
      v += 1;
    };
    for (int k = 0; k < keys; k++) {
      put(a.CAMERA[k].x);
      put(a.TARGET[k].y);
      put(a.DECAL[k].z);
      put(a.ZOOM[k]);
    }
    for (int i : objects)
      for (int k = 0; k < keys; k++) {
        put(a.worldPosition[i][k].z);
        put(a.worldRotation[i][k].x);
        put(a.worldMorph[i][k]);
        put(a.addedPosition[i][k].y);
        put(a.addedRotation[i][k].z);
        put(a.addedQuaternion[i][k].n.z);
        put(a.addedMorph[i][k]);
      }
    return bad;
  };
  fill(false);
  EXPECT_EQ(fill(true), 0);
  EXPECT_FLOAT_EQ(a.addedPosition[2][0].y, 0);
#ifdef QOR_ADDRESS_SANITIZER
  // Past the last key of each track lies a poisoned gap, before it none.
  for (int i : objects) {
    for (const void* end : {(const void*)(a.worldPosition[i] + keys), (const void*)(a.worldMorph[i] + keys),
                            (const void*)(a.addedQuaternion[i] + keys), (const void*)(a.addedMorph[i] + keys)})
      EXPECT_EQ(__asan_address_is_poisoned(end), 1);
    EXPECT_EQ(__asan_address_is_poisoned(a.addedMorph[i] + keys - 1), 0);
  }
  EXPECT_EQ(__asan_address_is_poisoned(a.ZOOM + keys), 1);
#endif
}

TEST(TextValue, ValueBetweenTheTagsWhateverTheirNames) {
  FILE* f = tmpfile();
  fputs("<SPEED>12</SPEED>\n<SPDEE>12</SEPED>\nno tag here\n", f);
  rewind(f);
  EXPECT_STREQ(gettextvalue(f), "12");
  EXPECT_STREQ(gettextvalue(f), "12");
  EXPECT_EQ(gettextvalue(f), nullptr);
  EXPECT_EQ(gettextvalue(f), nullptr);
  fclose(f);
}

}  // namespace
