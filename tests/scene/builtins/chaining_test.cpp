// Scene chaining and the small built-ins through their registry rows:
// executeQOR's request and its refusals, the scene names cut at the text's
// capacity, the secondary-surface numbers, and Compress / Uncompress
// against python3's zlib both ways, with the refusals that keep the
// destination whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "tests/scene/builtins/builtin_args.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/compiler/fault.h"
#include "script/compiler/program.h"
#include "script/runtime/registry.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_paths.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

using builtin_test::Args;
using builtin_test::call;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Chaining : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("qor_chaining_" + std::to_string(getpid()));
    fs::create_directories(dir);
    ASSERT_TRUE(ScriptSetSceneRoot(dir.c_str()));
    ActualScene = &Scene;
    load_another_qor = 0;
    executeqorfunc = nullptr;
  }
  void TearDown() override { fs::remove_all(dir); }
};

// "activateAnimation(0)" sets the running scene's animation switch, any
// other toggle clears it, and a script start clears it too.
TEST_F(Chaining, ActivateAnimationSetsTheRunningScenesSwitch) {
  EXPECT_EQ(call("activateAnimation", Args().i(0)), 0);
  EXPECT_EQ(Scene.AnimationStopped, 1);
  EXPECT_EQ(call("activateAnimation", Args().i(-3)), 0);
  EXPECT_EQ(Scene.AnimationStopped, 0);
  call("activateAnimation", Args().i(0));
  StartScriptAnim();
  EXPECT_EQ(Scene.AnimationStopped, 0);
  StopScriptAnim(1);
}

TEST_F(Chaining, ExecuteQorAsksForASceneOfTheSceneFolderOnly) {
  char name[64] = "next.qor";
  base_qor_variable = 1;
  EXPECT_EQ(call("isBaseQOR", Args()), 1);
  EXPECT_EQ(call("executeQOR", Args().t(name, sizeof name)), 0);
  EXPECT_EQ(load_another_qor, 1);
  EXPECT_EQ(std::string(qor_file_to_load), (fs::canonical(dir) / "next.qor").string());
  EXPECT_EQ(call("isBaseQOR", Args()), 0);
  // Names that leave the folder ask for nothing.
  for (const char* bad : {"../x.qor", "/etc/passwd", "a/../../x.qor", ""}) {
    load_another_qor = 0;
    std::snprintf(name, sizeof name, "%s", bad);
    testing::internal::CaptureStderr();
    EXPECT_EQ(call("executeQOR", Args().t(name, sizeof name)), -1) << bad;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("executeQOR"), std::string::npos);
    EXPECT_EQ(load_another_qor, 0) << bad;
  }
  for (const char* stop : {"stopQOR", "debugQOR", "stopModule"}) {
    load_another_qor = 0;
    call(stop, Args().t(name, sizeof name));
    EXPECT_EQ(load_another_qor, STOP_PLAYER_REQUEST) << stop;
  }
  std::snprintf(loadanotherqor, QOR_PATH_SIZE, "menu.qor");
  char same[] = "menu.qor", other[] = "menu.qo";
  EXPECT_EQ(call("cmpExecuteQOR", Args().t(same, sizeof same)), 1);
  EXPECT_EQ(call("cmpExecuteQOR", Args().t(other, sizeof other)), 0);
}

// The names are cut at the text's capacity, end included: a 47-character
// name fits 48 bytes whole, a 48-character one loses its last character.
TEST_F(Chaining, SceneNamesAreCutAtTheTextsCapacity) {
  struct Case {
    int length;
    int cap;
    int kept;
  } cases[] = {{47, 48, 47}, {48, 48, 47}, {48, 49, 48}, {0, 48, 0}};
  for (const Case& c : cases) {
    std::snprintf(NameOfQOR, QOR_PATH_SIZE, "%s", std::string(size_t(c.length), 'n').c_str());
    std::snprintf(PreviousNameOfQOR, QOR_PATH_SIZE, "%s", std::string(size_t(c.length), 'p').c_str());
    for (const char* fn : {"getNameQOR", "getNamePreviousQOR"}) {
      std::vector<char> text(size_t(c.cap) + 8, '#');
      call(fn, Args().t(text.data(), c.cap));
      EXPECT_EQ(std::strlen(text.data()), size_t(c.kept)) << fn << " " << c.length << "/" << c.cap;
      EXPECT_EQ(text[size_t(c.cap)], '#') << "written past the capacity";
    }
  }
}

TEST_F(Chaining, SurfaceNumbersOutsideTheSecondarySurfacesAnswerMinusOne) {
  Render.SecondaryWidth[0] = 320;
  Render.SecondaryHeight[23] = 200;
  EXPECT_EQ(call("getSecondarySurfaceWidth", Args().i(50038)), 320);
  EXPECT_EQ(call("getSecondarySurfaceHeight", Args().i(50061)), 200);
  for (int nt : {50037, 50062, 0, 23, -1, 2147483647, -2147483647 - 1}) {
    EXPECT_EQ(call("getSecondarySurfaceWidth", Args().i(nt)), -1) << nt;
    EXPECT_EQ(call("getSecondarySurfaceHeight", Args().i(nt)), -1) << nt;
    EXPECT_EQ(call("setupSecondarySurface", Args().i(nt).i(64).i(64)), -1) << nt;
  }
  EXPECT_EQ(call("setupSecondarySurface", Args().i(50040).i(0).i(64)), -1);
  EXPECT_EQ(call("setupSecondarySurface", Args().i(50040).i(64).i(-3)), -1);
}

// Compress writes a zlib stream python3 inflates; Uncompress inflates
// python3's stream; both refuse what does not fit and leave the text alone.
TEST_F(Chaining, CompressAndUncompressSpeakZlibWithPython) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 is needed");
  std::vector<char> src(5000);
  for (size_t i = 0; i < src.size(); i++) src[i] = char("scene text, "[i % 12] + (i / 700));
  std::vector<char> packed(8000, 0);
  const int n = call("Compress", Args().t(src.data(), int(src.size())).i(int(src.size())).t(packed.data(), 8000));
  ASSERT_GT(n, 0);
  ASSERT_LT(n, int(src.size()));
  std::ofstream(dir / "ours.z", std::ios::binary).write(packed.data(), n);
  ASSERT_TRUE(qor_test::run("python3 -c \"import zlib,sys; d=open(sys.argv[1],'rb').read(); "
                            "open(sys.argv[2],'wb').write(zlib.decompress(d))\" " +
                            (dir / "ours.z").string() + " " + (dir / "ours.raw").string()));
  EXPECT_EQ(slurp(dir / "ours.raw"), std::string(src.data(), src.size()));

  ASSERT_TRUE(qor_test::run("python3 -c \"import zlib,sys; open(sys.argv[1],'wb').write(zlib.compress(b'frame ' * 500, 9))\" " +
                            (dir / "theirs.z").string()));
  std::string theirs = slurp(dir / "theirs.z");
  std::vector<char> out(4000, '#');
  EXPECT_EQ(call("Uncompress", Args().t(theirs.data(), int(theirs.size())).i(int(theirs.size())).i(3000).t(out.data(), 4000)), 1);
  std::string want;
  for (int i = 0; i < 500; i++) want += "frame ";
  EXPECT_EQ(std::string(out.data(), 3000), want);
  // A size past the stream leaves zeros after it.
  EXPECT_EQ(call("Uncompress", Args().t(theirs.data(), int(theirs.size())).i(int(theirs.size())).i(3500).t(out.data(), 4000)), 1);
  EXPECT_EQ(out[3000], 0);
  EXPECT_EQ(out[3499], 0);

  // Refusals: nothing written.
  std::vector<char> keep(out);
  std::string damaged = theirs;
  damaged[damaged.size() / 2] ^= 0x55;
  struct Case {
    const char* what;
    int result;
  };
  const Case cases[] = {
      {"damaged stream", call("Uncompress", Args().t(damaged.data(), int(damaged.size())).i(int(damaged.size())).i(3000).t(out.data(), 4000))},
      {"stream longer than size", call("Uncompress", Args().t(theirs.data(), int(theirs.size())).i(int(theirs.size())).i(100).t(out.data(), 4000))},
      {"size past the destination", call("Uncompress", Args().t(theirs.data(), int(theirs.size())).i(int(theirs.size())).i(5000).t(out.data(), 4000))},
      {"source shorter than its count", call("Uncompress", Args().t(theirs.data(), int(theirs.size())).i(int(theirs.size()) + 50).i(3000).t(out.data(), 4000))},
      {"compressed past the destination", call("Compress", Args().t(src.data(), int(src.size())).i(int(src.size())).t(out.data(), 8))},
      {"source shorter than its size", call("Compress", Args().t(src.data(), int(src.size())).i(int(src.size()) + 1).t(out.data(), 4000))},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, -1) << c.what;
  EXPECT_EQ(out, keep);
  EXPECT_EQ(call("Compress", Args().t(src.data(), 10).i(0).t(out.data(), 4000)), 0);
  EXPECT_EQ(call("Uncompress", Args().t(theirs.data(), 10).i(0).i(10).t(out.data(), 4000)), 0);
  EXPECT_EQ(out, keep);
}

}  // namespace

namespace {

// setExecuteQOR installs the running script's function of that name as the
// handler, which executeQOR then runs instead of asking for a load; a name
// the script does not define leaves the handler as it was.
TEST_F(Chaining, SetExecuteQorInstallsTheScriptsHandler) {
  auto program = std::make_unique<Program>();
  Fonction* loop = program->CreateFAnnexes("LOOP", 0);
  Fonction* handler = program->CreateFAnnexes("onScene", 0);
  for (Fonction* f : {loop, handler}) f->program = program.get();
  char name[] = "onScene", other[] = "nothing";
  EXPECT_EQ(call("setExecuteQOR", Args().t(name, sizeof name)), -1) << "no script runs";
  function_in_execution = loop;
  EXPECT_EQ(call("setExecuteQOR", Args().t(name, sizeof name)), 0);
  EXPECT_EQ(executeqorfunc, handler);
  EXPECT_EQ(call("setExecuteQOR", Args().t(other, sizeof other)), -1);
  EXPECT_EQ(executeqorfunc, handler);
  function_in_execution = nullptr;
  executeqorfunc = nullptr;
}

// Surfaces a script resized go back to the sizes recorded at start.
TEST_F(Chaining, RestoreSecondarySurfacesPutsBackTheStartSizes) {
  const int count = Render.SecondaryCount;
  Render.SecondaryCount = 3;
  for (int i = 0; i < 3; i++) Render.SecondaryWidth[i] = Render.SecondaryHeight[i] = 128;
  RecordSecondarySurfaceDefaults();
  EXPECT_EQ(call("setupSecondarySurface", Args().i(50039).i(64).i(32)), 0);
  Render.SecondaryWidth[2] = 100;  // a size nobody asked for through the built-in
  EXPECT_EQ(call("restoreSecondarySurfaces", Args()), 0);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(Render.SecondaryWidth[i], 128) << i;
    EXPECT_EQ(Render.SecondaryHeight[i], 128) << i;
  }
  Render.SecondaryCount = count;
}

}  // namespace
