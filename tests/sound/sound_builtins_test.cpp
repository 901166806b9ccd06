// The sound built-ins called from compiled scripts, with files from the
// scene folder, on the loopback device.
#include <gtest/gtest.h>

#include <string>

#include "scene/scene_run.h"
#include "script/runtime/script_paths.h"
#include "script/runtime/script_session.h"
#include "foundation/textbuf.h"
#include "sound/compose.h"
#include "sound/ogg_stream.h"
#include "sound/sound3d.h"
#include "sound/builtins/sound_builtins.h"
#include "tests/sound/fixtures.h"
#include "tests/sound/loopback.h"

using namespace sound_test;

namespace {

class SoundBuiltins : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SoundBuiltinsInstall(); }
  void SetUp() override {
    sound_device_hooks.open = open_loopback;
    sound_device_hooks.attributes = kLoopbackAttributes;
    const std::string& dir = fixture_dir();
    ScriptSetSceneRoot(dir.c_str());
    qor::str_copy(SCENE_FOLDER_PREFIX, (dir + "/").c_str());
  }
  void TearDown() override {
    ScriptRelease(&s);
    SoundShutdown();
    sound_device_hooks = {};
    ScriptSetSceneRoot("");
    SCENE_FOLDER_PREFIX[0] = 0;
  }
  // Compiles globals + OPEN body, starts it and runs OPEN.
  void run(const std::string& globals, const std::string& open) {
    const bool ok = ScriptCompile(globals + "int OPEN()\n{\n" + open + "}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n", &s);
    for (auto& d : s.diagnostics) ADD_FAILURE() << d;
    ASSERT_TRUE(ok);
    ScriptStart(&s);
    ScriptRunOpen(&s);
  }
  int global(const char* name) {
    const int i = s.program ? s.program->QuelleVariableGlobale(name) : -1;
    EXPECT_GE(i, 0) << name;
    return i >= 0 ? s.program->globals[i].value_int : -999;
  }
  ScriptProgram s;
};

}  // namespace

TEST_F(SoundBuiltins, SoundsLoadPlayAndGoWithKillSound) {
  SOUND_FIXTURES_OR_SKIP();
  run("int before;\nint started;\nint playing;\nint missing;\nint outside;\nvector at;\n",
      "before = isPlayingSound(0);\nstarted = initSound();\n"
      "loadSound(0, \"tone_stereo16_44100.wav\");\nloadSound(3, \"tone_mono_22050.ogg\");\n"
      "loadSound(3, \"tone_mono8_22050.wav\");\nloadSound(4, \"nothing.wav\");\n"
      "loadSound(400, \"tone_mono8_22050.wav\");\nloadSound(5, \"../escape.wav\");\n"
      "playSound(0, 1);\nplaying = isPlayingSound(0);\nmissing = isPlayingSound(4);\n"
      "outside = playSound(-1, 1);\nsetVolumeSound(0, 0.5);\nsetPanSound(0, 0.25);\n"
      "at.x = 0;\nat.y = 0;\nat.z = 10;\nset3DSound(0, at, 0.8);\nset3DSound(9, at, 0.8);\n");
  EXPECT_EQ(global("before"), 0);
  EXPECT_EQ(global("started"), 1);
  EXPECT_EQ(global("playing"), 1);
  EXPECT_EQ(global("missing"), 0);
  EXPECT_EQ(global("outside"), 0);
  ASSERT_NE(Sound[0], nullptr);
  ASSERT_NE(Sound[3], nullptr);
  EXPECT_EQ(Sound[4], nullptr);
  EXPECT_EQ(Sound[5], nullptr);
  EXPECT_EQ(Sound[3]->slot, 2);  // the first sound at 3 keeps slot 1
  EXPECT_EQ(SoundSlotInUse[1], 1);
  float gain = 0;
  alGetSourcef(Sound[0]->source, AL_GAIN, &gain);
  EXPECT_FLOAT_EQ(gain, 0.5f);
  EXPECT_EQ(Sounds3D.count, 1);
  Process3DSounds(Camera, MVIEW);
  alGetSourcef(Sound[0]->source, AL_GAIN, &gain);
  EXPECT_NEAR(gain, 0.8f, 1e-6);

  ScriptRelease(&s);
  run("", "killSound();\n");
  EXPECT_EQ(TAGSOUND, 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(SoundSlotInUse[i], 0) << i;
  EXPECT_EQ(Sound[0], nullptr);
  EXPECT_EQ(device, nullptr);
}

TEST_F(SoundBuiltins, ScriptStartEmptiesTheNumbersAndTheEmitters) {
  SOUND_FIXTURES_OR_SKIP();
  run("vector at;\n", "initSound();\nloadSound(2, \"tone_mono8_22050.wav\");\nplaySound(2, 1);\nset3DSound(2, at, 1.0);\n");
  ASSERT_NE(Sound[2], nullptr);
  ASSERT_EQ(Sounds3D.count, 1);
  script_sound_hooks.start();
  EXPECT_EQ(Sound[2], nullptr);
  EXPECT_EQ(Sounds3D.count, 0);
  EXPECT_EQ(SoundSlotInUse[0], 1);  // not freed: the slot keeps it until killSound
}

TEST_F(SoundBuiltins, NothingHappensBeforeInitSound) {
  SOUND_FIXTURES_OR_SKIP();
  run("int r;\n", "loadSound(0, \"tone_mono8_22050.wav\");\nr = playSound(0, 1);\nloadOGG(\"tone_mono_22050.ogg\", 1);\n");
  EXPECT_EQ(Sound[0], nullptr);
  EXPECT_EQ(global("r"), 0);
  EXPECT_FALSE(OGG_Playing.load());
  EXPECT_EQ(PLAY_OGG, 0);
}

TEST_F(SoundBuiltins, OggMusicStartsOnceAndStops) {
  SOUND_FIXTURES_OR_SKIP();
  run("", "initSound();\nloadOGG(\"tone_mono_22050.ogg\", 1);\nloadOGG(\"tone_stereo_44100.ogg\", 1);\nvolumeOGG(0.5);\n");
  EXPECT_TRUE(OGG_Playing.load());
  EXPECT_EQ(PLAY_OGG, 1);
  EXPECT_FLOAT_EQ(OGG_Volume.load(), 0.5f);
  ScriptRelease(&s);
  run("", "stopOGG();\n");
  EXPECT_FALSE(OGG_Playing.load());
  EXPECT_EQ(PLAY_OGG, 0);
}

TEST_F(SoundBuiltins, RowsCutAndComposeSounds) {
  SOUND_FIXTURES_OR_SKIP();
  run("int n0;\nint read;\nint n1;\nint bad_row;\nint ok;\nint empty;\nint not_array;\nint later;\nint list[4];\nint stop[2];\nint x;\n",
      "initSound();\nn0 = getNumPlages(5);\nread = loadWavMemory(5, \"tone_mono8_22050.wav\", 1);\nn1 = getNumPlages(5);\n"
      "bad_row = loadWavMemory(128, \"tone_mono8_22050.wav\", 1);\n"
      "list[0] = 0;\nlist[1] = 666;\nlist[2] = 0;\nlist[3] = -1;\nok = composeSoundFactor(7, 5, 100, \"list\", 0.5);\n"
      "stop[0] = -1;\nempty = composeSound(8, 5, 0, \"stop\");\nnot_array = composeSound(8, 5, 0, \"x\");\n"
      "setSilencePlagesInterval(5, 3, 10, 20);\nlater = getNumPlages(5);\nfreeWavMemory(5);\n");
  EXPECT_EQ(global("n0"), -1);
  EXPECT_EQ(global("read"), 5512);  // samples in the file, before resampling
  EXPECT_EQ(global("n1"), 0);       // a steady tone: one range
  EXPECT_EQ(global("bad_row"), -1);
  EXPECT_EQ(global("ok"), 0);
  EXPECT_EQ(global("empty"), -1);
  EXPECT_EQ(global("not_array"), -1);
  EXPECT_EQ(global("later"), 3);
  EXPECT_EQ(Compos[5].last, -1);
  ASSERT_NE(Sound[7], nullptr);
  ALint bytes = 0;
  alGetBufferi(Sound[7]->buffer, AL_SIZE, &bytes);
  EXPECT_EQ(bytes, 2 * (2 * (11024 + 100) + 4410));  // the row holds 11,024 samples at 44,100 Hz
  EXPECT_EQ(Sound[8], nullptr);
}
