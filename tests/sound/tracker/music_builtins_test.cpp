// The music built-ins from compiled scripts on the loopback device, with
// the generated modules as the scene folder: the mixer thread playing,
// switching and rendering offline beside it, the queries and their bounds,
// and the beat following.
#include <gtest/gtest.h>

#include <string>

#include "foundation/textbuf.h"
#include "scene/scene_run.h"
#include "script/runtime/script_globals.h"
#include "script/runtime/script_paths.h"
#include "script/runtime/script_session.h"
#include "sound/ogg_stream.h"
#include "sound/builtins/sound_builtins.h"
#include "sound/builtins/music_builtins.h"
#include "tests/sound/loopback.h"
#include "tests/sound/tracker/render.h"

namespace {

class MusicBuiltins : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SoundBuiltinsInstall();
    MusicBuiltinsInstall();
  }
  void SetUp() override {
    if (tracker_test::module_dir().empty()) QOR_SKIP_OR_FAIL("python3 or the module writer is missing");
    sound_device_hooks.open = sound_test::open_loopback;
    sound_device_hooks.attributes = sound_test::kLoopbackAttributes;
    const std::string& dir = tracker_test::module_dir();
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
  void run(const std::string& globals, const std::string& open, const std::string& loop = "") {
    const bool ok =
        ScriptCompile(globals + "int OPEN()\n{\n" + open + "}\nint LOOP()\n{\n" + loop + "}\nint CLOSE()\n{\n}\n", &s);
    for (auto& d : s.diagnostics) ADD_FAILURE() << d;
    ASSERT_TRUE(ok);
    ScriptStart(&s);
    ScriptRunOpen(&s);
  }
  Variable* var(const char* name) {
    const int i = s.program ? s.program->QuelleVariableGlobale(name) : -1;
    EXPECT_GE(i, 0) << name;
    return i >= 0 ? &s.program->globals[i] : nullptr;
  }
  int global(const char* name) {
    Variable* v = var(name);
    return v ? v->value_int : -999;
  }
  ScriptProgram s;
};

}  // namespace

TEST_F(MusicBuiltins, PlaySwitchRenderAndKill) {
  run("int a;\nint b;\nint c;\nint bad;\nint refused;\nint samples;\nint voices;\nint note;\nint outside;\n",
      "initSound();\n"
      "a = loadMusic(0, \"effects.mod\");\nb = loadMusic(1, \"effects.xm\");\nc = loadMusic(2, \"effects.s3m\");\n"
      "bad = loadMusic(8, \"effects.mod\");\nrefused = loadMusic(3, \"demo.mod.nothing\");\n"
      "initMusicPlayer();\ninitMusicPlayer();\nsetMusicVolume(0.6);\n"
      "samples = getMusicNumberSamples();\nvoices = getMusicVoices();\n"
      "note = getMusicNoteAt(0, 0, 0);\noutside = getMusicNoteAt(40, 0, 0);\n");
  EXPECT_EQ(global("a"), 0);
  EXPECT_EQ(global("bad"), -1);
  EXPECT_EQ(global("refused"), 0);  // not found: nothing happens
  EXPECT_EQ(MUSIC[0], 0);
  EXPECT_EQ(MUSIC[1], 1);
  EXPECT_EQ(MUSIC[2], 2);
  EXPECT_EQ(Liste_mods_nm, 3);
  EXPECT_EQ(global("samples"), 31);
  EXPECT_EQ(global("voices"), 4);
  EXPECT_EQ(global("note"), 49);  // C-2, period 428
  EXPECT_EQ(global("outside"), -1);
  EXPECT_TRUE(ModPlayerStarted());
  // The thread mixes while the device plays; renders and switches beside
  // it. Each block the device takes is mixed again before the next.
  std::vector<int16_t> heard;
  for (int k = 0; k < 30; k++) {
    const int64_t queued = QueuedMusicBlocks();
    std::vector<int16_t> part = sound_test::render(MIXER_BLOCK_FRAMES);
    heard.insert(heard.end(), part.begin(), part.end());
    if (k > 0) {
      EXPECT_TRUE(WaitQueuedMusicBlocks(queued + 1, 5000)) << k;
    }
    if (k == 10) SetMod(MUSIC[1]);
    if (k == 15) {
      std::vector<int16_t> out(size_t(OUTPUT_RATE) * 2);
      const std::vector<uint8_t> xm = tracker_test::module_bytes("effects.xm");
      EXPECT_EQ(GenerateSoundFromBuffer(reinterpret_cast<const char*>(xm.data()), int32_t(xm.size()), 0, out.data(), 1,
                                        true),
                OUTPUT_RATE);
    }
  }
  EXPECT_GT(sound_test::rms(sound_test::channel(heard, 0)), 100.0);
  {
    std::lock_guard<std::mutex> hold(ModPlayerLock);
    EXPECT_EQ(SONG, Liste_mods[1]);
  }
  // A song added while the player runs does not replace the one playing.
  EXPECT_EQ(AddMusic(tracker_test::module_path("demo.mod").c_str()), 3);
  {
    std::lock_guard<std::mutex> hold(ModPlayerLock);
    EXPECT_EQ(SONG, Liste_mods[1]);
  }
  ScriptRelease(&s);
  run("int killed;\n", "killed = killMusicPlayer();\nkillMusicPlayer();\n");
  EXPECT_FALSE(ModPlayerStarted());
  EXPECT_EQ(Liste_mods_nm, 0);
  EXPECT_EQ(TAG_MODPLAYER, 0);
}

TEST_F(MusicBuiltins, RenderedSoundsAndRawSamples) {
  run("int done;\nint off;\nint whole;\nint negative;\nint huge;\nint raw;\nint noname;\nchar pcm[64];\n",
      "off = createSampleMusic(0, \"effects.mod\", 0, 1);\ninitSound();\n"
      "done = createSampleMusic(1, \"effects.mod\", 0, 1);\n"
      "whole = createSampleMusicInterval(2, \"effects.xm\", 1, 2);\n"
      "negative = createSampleMusic(3, \"effects.mod\", 0, -1);\nhuge = createSampleMusic(3, \"effects.mod\", 0, 99999);\n"
      "raw = createSound(4, \"pcm\", 5000);\nnoname = createSound(5, \"nothing\", 10);\n");
  EXPECT_EQ(global("off"), -1);
  EXPECT_EQ(global("done"), 0);
  EXPECT_EQ(global("whole"), 0);
  EXPECT_EQ(global("negative"), -1);
  EXPECT_EQ(global("huge"), -1);
  EXPECT_EQ(global("raw"), 0);
  EXPECT_EQ(global("noname"), -1);
  // One second (the first pattern ends later), two whole seconds, and the
  // text's 64 bytes rather than 5,000; all mono 16-bit.
  const std::pair<int, int> sizes[] = {{1, OUTPUT_RATE * 2}, {2, 2 * OUTPUT_RATE * 2}, {4, 64}};
  for (const auto& [n, expected] : sizes) {
    ASSERT_NE(Sound[n], nullptr) << n;
    ALint bytes = 0;
    alGetBufferi(Sound[n]->buffer, AL_SIZE, &bytes);
    EXPECT_EQ(bytes, expected) << n;
  }
}

TEST_F(MusicBuiltins, SampleNamesAreCutAtTheirTexts) {
  run("char longer[40];\nchar shorter[8];\nint bad;\nint count;\n",
      "initSound();\nloadMusic(0, \"effects.xm\");\nplayMusic(0);\ninitMusicPlayer();\n"
      "getMusicSampleString(2, longer);\ngetMusicSampleString(2, shorter);\nbad = getMusicSampleString(500, longer);\n"
      "count = getMusicNumberSamples();\n");
  EXPECT_STREQ(var("longer")->text, "two");
  EXPECT_STREQ(var("shorter")->text, "two");
  EXPECT_EQ(global("bad"), -1);
  EXPECT_EQ(global("count"), 4);
}

TEST(GoldSynchro, FirstCallOnSilenceAndTheBeatCounter) {
  MusicBuiltinsInstall();
  ResetGoldSynchro();
  ValueLeft = 0;
  ValueRight = 0;
  nstats = 0;
  stats_sat = 0;
  LEVELEDIT_TIME_DT = 1.0f;
  GoldSynchro();
  EXPECT_EQ(gold.left, 100);
  EXPECT_EQ(gold.right, 100);
  EXPECT_EQ(gold.value, 100);
  EXPECT_EQ(gold.avalue, 0);
  EXPECT_EQ(gold.avalue2, 0);
  EXPECT_EQ(gold.average, 55);
  EXPECT_EQ(gold.beat, 1);
  EXPECT_EQ(gold.pos, 1);
  GoldSynchro();  // the same level: no beat
  EXPECT_EQ(gold.beat, 0);
  for (int k = 0; k < 9; k++) {  // eight changes of level: eight beats
    ValueLeft = (k % 2) * 30000;
    ValueRight = ValueLeft.load();
    GoldSynchro();
  }
  EXPECT_EQ(gold.pos, 0);  // nine beats in all: 0 to 8 and round
  ValueLeft = 0;
  ValueRight = 0;
}
