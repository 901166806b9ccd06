// Secondary scenes through their built-ins: packages written by the
// engine's writer loaded into slots (and read back by the independent
// decoder), the slot checks, OPEN / LOOP / CLOSE with the caller's world
// put back, calls with arguments from a compiled caller, clones and
// placement, classes, and background loads on the job pool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "scene/draw/draw_frame.h"
#include "scene/object_methods.h"
#include "scene/secondary_scenes.h"
#include "scene/virtual_objects.h"
#include "script/compiler/program.h"
#include "script/runtime/registry.h"
#include "script/runtime/script_paths.h"
#include "script/runtime/script_session.h"
#include "tests/player/test_package.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/sanitizers.h"

namespace fs = std::filesystem;

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

// The script of the slots: a counter the three entry points change, and
// functions called as methods.
constexpr char kSubScript[] =
    "int counter;\n"
    "int OPEN()\n{\n  counter = 10;\n  return 0;\n}\n"
    "int LOOP()\n{\n  counter = counter + 1;\n  return 0;\n}\n"
    "int CLOSE()\n{\n  counter = 0;\n  return 0;\n}\n"
    "int get()\n{\n  return counter;\n}\n"
    "int add(int a,int b)\n{\n  return a + b;\n}\n"
    "float scale(float x,float k)\n{\n  return x * k;\n}\n"
    "int bump(vector v)\n{\n  v.x = v.x + 1;\n  return 7;\n}\n"
    "int where()\n{\n  return secondaryGetSceneIndex();\n}\n"
    "int depth()\n{\n  return nbStackSecondaryScene();\n}\n"
    "int objects()\n{\n  return NBWOADDED;\n}\n";

class SecondaryScenes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("qor_secondary_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    ASSERT_TRUE(ScriptSetSceneRoot(dir.c_str()));
    std::snprintf(str_directory_qor, sizeof str_directory_qor, "%s", dir.c_str());
    ActualScene = &Scene;
    SecondaryScenesInit();
  }
  void TearDown() override {
    secondarySceneLoadTerminate();
    CleanSecondariesFromMain();
    MultiThreadCompileScript = 0;
    ActualScene = &Scene;
    fs::remove_all(dir);
  }
  std::string package(const char* name, const char* script = kSubScript, int added = 1) {
    TestPackageOptions o;
    o.script = script;
    o.added_count = added;
    const std::string path = (dir / name).string();
    EXPECT_TRUE(WriteTestPackage(path, o));
    return path;
  }
  void primaryContainersAreCurrent() {
    EXPECT_EQ(Render.Textures, RenderDefaultTextureContainer);
    EXPECT_EQ(Render.Lightmaps, RenderDefaultLightmapContainer);
    EXPECT_EQ(SelectedSecondaryPages(), nullptr);
    EXPECT_EQ(ActualScene, &Scene);
  }
  int counter(int scn) { return call("secondarySceneExecuteMethod", Args().i(scn).t("get")); }
};

// The caller's program: its OPEN runs the text and answers.
struct Caller {
  ScriptProgram p;
  explicit Caller(const std::string& open_body) {
    const std::string text = "int OPEN()\n{\n" + open_body + "\n}\nint LOOP()\n{\n  return 0;\n}\n"
                             "int CLOSE()\n{\n  return 0;\n}\n";
    EXPECT_TRUE(ScriptCompile(text, &p));
    ScriptStart(&p);
  }
  ~Caller() { ScriptRelease(&p); }
  int run() { return ScriptRunOpen(&p); }
};

TEST_F(SecondaryScenes, ALoadedSlotHoldsWhatTheDecoderReadsFromThePackage) {
  const std::string path = package("sub.qor", kSubScript, 3);
  char name[] = "sub.qor";
  ASSERT_EQ(call("secondarySceneLoad", Args().i(3).t(name)), 0);
  primaryContainersAreCurrent();
  const scenetest::Dump d = scenetest::DumpPackage(path);
  ASSERT_EQ(d.status, 0) << d.error;
  QOR* q = SecondarySlotScene(3);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->nbWorldObjects, d.num("world.count"));
  EXPECT_EQ(q->nbAddedObjects, d.num("added.count"));
  EXPECT_EQ(q->nbLights, d.num("misc.lights.count"));
  for (int i = 0; i < q->nbAddedObjects; i++) EXPECT_EQ(d.str("added." + std::to_string(i) + ".name"), q->AddedObjects[i]->Name);
  EXPECT_EQ(d.str("world.0.name"), q->WorldObjects[0]->Name);
  EXPECT_NE(SCENES[3]->program, nullptr);
  EXPECT_EQ(SCENES[3]->textures == RenderDefaultTextureContainer, false) << "own containers";
  // The same file again only recompiles (unchanged: the globals reset).
  EXPECT_EQ(call("secondarySceneLoad", Args().i(3).t(name)), -1);
  EXPECT_EQ(SecondarySlotScene(3), q);
}

TEST_F(SecondaryScenes, BadInputIsRefusedWithAMessageAndLeavesTheSlotEmpty) {
  package("sub.qor");
  {
    std::ofstream bad(dir / "bad.qor", std::ios::binary);
    bad << std::string(500, 'Q');
  }
  struct Case {
    const char* builtin;
    int scn;
    const char* name;
    const char* says;
  } cases[] = {
      {"secondarySceneLoad", 4, "missing.qor", "cannot load"},
      {"secondarySceneLoad", 4, "bad.qor", "cannot load"},
      {"secondarySceneLoad", 4, "../sub.qor", "not a scene file"},
      {"secondarySceneLoad", 8192, "sub.qor", ""},
      {"secondarySceneLoad", -1, "sub.qor", ""},
      {"secondarySceneLoadSharedTextures", 4, "bad.qor", "cannot load"},
      {"secondarySceneLoadOnTheFly", 4, "missing.qor", "no such file"},
      {"secondarySceneLoadAsClass", 4, "missing.qor", "cannot load"},
  };
  for (const Case& c : cases) {
    char name[64];
    std::snprintf(name, sizeof name, "%s", c.name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(c.builtin, Args().i(c.scn).t(name)), -1) << c.builtin << " " << c.name;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.says), std::string::npos) << c.builtin << " " << c.name << ": " << err;
    if (c.scn >= 0 && c.scn < QOR_SECONDARY_SLOTS) {
      EXPECT_EQ(SCENES[c.scn], nullptr);
    }
    primaryContainersAreCurrent();
  }
}

TEST_F(SecondaryScenes, EveryBuiltInChecksItsSlotCloneAndStackIndex) {
  package("sub.qor");
  char name[] = "sub.qor";
  ASSERT_EQ(call("secondarySceneLoad", Args().i(2).t(name)), 0);
  float vec[3] = {1, 2, 3};
  float mat[16] = {};
  // Slot states: empty (5), out of range (8192, -2), loaded (2).
  for (int scn : {5, 8192, -2}) {
    SCOPED_TRACE(scn);
    EXPECT_EQ(call("secondarySceneOPEN", Args().i(scn)), -1);
    EXPECT_EQ(call("secondarySceneLOOP", Args().i(scn)), -1);
    EXPECT_EQ(call("secondarySceneCLOSE", Args().i(scn)), -1);
    EXPECT_EQ(call("secondarySceneRegister", Args().i(scn)), -1);
    EXPECT_EQ(call("secondarySceneDraw", Args().i(scn)), -1);
    EXPECT_EQ(call("setSecondaryClonePosition", Args().i(scn).i(0).s(vec, 3)), -1);
    EXPECT_EQ(call("secondarySceneSetTranslation", Args().i(scn).f(1).f(2).f(3)), -1);
    EXPECT_EQ(call("secondarySceneGetMethod", Args().i(scn).t("add")), -1);
    EXPECT_EQ(call("secondarySceneExecuteMethod", Args().i(scn).t("add")), 0);
    EXPECT_EQ(call("secondarySceneLoadFinished", Args().i(scn)), -1);
    EXPECT_EQ(call("sceneSet", Args().i(scn)), -1);
    EXPECT_EQ(call("secondarySceneVirtualize", Args().i(scn).i(1)), -1);
    EXPECT_EQ(call("secondarySceneDrawLight", Args().i(scn).s(vec, 3).s(vec, 3).f(1).i(0)), -1);
    EXPECT_EQ(call("secondarySceneDrawLightRange", Args().i(scn).s(vec, 3).s(vec, 3).f(1).f(5).i(0)), -1);
    EXPECT_EQ(call("secondarySceneDrawSpotLight", Args().i(scn).s(vec, 3).s(vec, 3).s(vec, 3).f(1).i(0)), -1);
    EXPECT_EQ(call("secondarySceneDrawSpotLightRange",
                   Args().i(scn).s(vec, 3).s(vec, 3).s(vec, 3).f(1).f(5).i(0)), -1);
    EXPECT_EQ(call("secondarySceneDrawSpotMap", Args().i(scn).s(vec, 3).s(vec, 3).s(vec, 3).f(1).i(0).i(0)), -1);
    EXPECT_EQ(call("secondarySceneDrawSpotMapRange",
                   Args().i(scn).s(vec, 3).s(vec, 3).s(vec, 3).f(1).f(5).i(0).i(0)), -1);
  }
  for (int clone : {-1, QOR_MAX_CLONES}) {
    EXPECT_EQ(call("setSecondaryClonePosition", Args().i(2).i(clone).s(vec, 3)), -1);
    EXPECT_EQ(call("getSecondaryCloneKey1", Args().i(2).i(clone)), -1);
  }
  for (int n : {-1, SECONDARY_VALUE_STACK}) {
    EXPECT_EQ(call("secondarySceneSetInt", Args().i(n).i(5)), -1);
    EXPECT_EQ(call("secondarySceneGetInt", Args().i(n)), -1);
    EXPECT_EQ(call("secondarySceneSetMatrix", Args().i(n).s(mat, 16)), -1);
  }
  EXPECT_EQ(call("stackSecondaryScene", Args().i(0)), -1) << "nothing runs";
  EXPECT_EQ(call("setSecondaryCloneShader", Args().i(2).i(0).i(64).t("f")), -1);
  EXPECT_EQ(call("secondarySceneSetInt", Args().i(1023).i(5)), 0);
  EXPECT_EQ(call("secondarySceneGetInt", Args().i(1023)), 5);
}

TEST_F(SecondaryScenes, OpenLoopCloseRunTheSlotsScriptAndPutTheCallersWorldBack) {
  package("sub.qor");
  char name[] = "sub.qor";
  ASSERT_EQ(call("secondarySceneLoad", Args().i(1).t(name)), 0);
  Target = {5, 5, 5};
  EXPECT_EQ(call("secondarySceneOPEN", Args().i(1)), 0);
  primaryContainersAreCurrent();
  EXPECT_EQ(Target.x, 0) << "OPEN leaves the target at the origin";
  EXPECT_EQ(counter(1), 10);
  const CVector camera = Camera;
  EXPECT_EQ(call("secondarySceneLOOPNoCameraNoAnim", Args().i(1)), 0);
  EXPECT_EQ(call("secondarySceneLOOPNoCamera", Args().i(1)), 0);
  EXPECT_EQ(counter(1), 12);
  EXPECT_EQ(Camera.x, camera.x);
  primaryContainersAreCurrent();
  EXPECT_EQ(call("secondarySceneCLOSE", Args().i(1)), 0);
  EXPECT_EQ(counter(1), 0);
  primaryContainersAreCurrent();
  EXPECT_EQ(nstackSecondaries, 0);
}

TEST_F(SecondaryScenes, CallsPassIntsFloatsAndVectorsAsTheSameFunctionsRunAsAPrimaryScript) {
  package("sub.qor");
  char name[] = "sub.qor";
  ASSERT_EQ(call("secondarySceneLoad", Args().i(6).t(name)), 0);
  // The same functions run as a primary script.
  // Values go through variables of their own type: an int expression
  // evaluates the arguments of its calls as ints.
  Caller direct("  vector w;\n  float s;\n  int a;\n  w.x = 1;\n  bump(w);\n  a = add(2, 3);\n  s = scale(1.5, 4);\n"
                "  return (a * 1000) + (s * 10) + w.x;\n}\n"
                "int add(int a,int b)\n{\n  return a + b;\n}\nfloat scale(float x,float k)\n{\n  return x * k;\n"
                "}\nint bump(vector v)\n{\n  v.x = v.x + 1;\n  return 7;");
  const int want = direct.run();
  EXPECT_EQ(want, 5000 + 60 + 2);
  Caller through(
      "  vector w;\n  float s;\n  int a;\n  int r;\n  w.x = 1;\n  r = secondarySceneExecuteMethod(6, \"bump\", w);\n"
      "  a = secondarySceneExecuteMethod(6, \"add\", 2, 3);\n  s = secondarySceneExecuteMethodFloat(6, \"scale\", 1.5, 4);\n"
      "  return (a * 1000) + (s * 10) + w.x + (r - 7);");
  EXPECT_EQ(through.run(), want);
  primaryContainersAreCurrent();
  // By index, and a third value beyond the two parameters is ignored.
  Caller indexed("  int m;\n  m = secondarySceneGetMethod(6, \"add\");\n"
                 "  return secondarySceneExecuteMethodPtr(6, m, 4, 5, 100);");
  EXPECT_EQ(indexed.run(), 9);
  // Inside the slot, the slot is the current scene and on the stack.
  EXPECT_EQ(call("secondarySceneExecuteMethod", Args().i(6).t("where")), 6);
  EXPECT_EQ(call("secondarySceneExecuteMethod", Args().i(6).t("depth")), 1);
  EXPECT_EQ(call("secondarySceneExecuteMethod", Args().i(6).t("objects")), 1);
  EXPECT_EQ(call("secondarySceneExecute", Args().i(6).t("add")), 0) << "Execute drops the result";
  EXPECT_EQ(call("secondarySceneGetMethod", Args().i(6).t("nothing")), -1);
  EXPECT_EQ(call("secondarySceneGetMethod", Args().i(6).t("sceneSet")), -1) << "built-ins are no methods";
}

TEST_F(SecondaryScenes, ArgumentCountsAndTypesAreCheckedBeforeTheCall) {
  package("sub.qor");
  char name[] = "sub.qor";
  ASSERT_EQ(call("secondarySceneLoad", Args().i(6).t(name)), 0);
  float vec[3] = {1, 0, 0};
  // Variadic records as the compiler builds them: numbers as floats with
  // their int value, texts, structures.
  auto num = [](Args a, float x) {
    a.v[a.k].type = VAR_FLOAT;
    a.v[a.k].value_float = x;
    a.v[a.k++].value_int = int(x);
    return a;
  };
  struct Case {
    const char* what;
    Args args;
    int want;
    bool refused;
  } cases[] = {
      {"two of two", num(num(Args().i(6).t("add"), 2), 3), 5, false},
      {"one of two: the other is 0", num(Args().i(6).t("add"), 2), 2, false},
      {"none of two", Args().i(6).t("add"), 0, false},
      {"a text for an int", num(Args().i(6).t("add"), 2).t("x"), 0, true},
      {"a number for a vector", num(Args().i(6).t("bump"), 2), 0, true},
      {"a vector for a vector", Args().i(6).t("bump").s(vec, 3), 7, false},
  };
  for (Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(call("secondarySceneExecuteMethod", c.args), c.want) << c.what;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("does not fit") != std::string::npos, c.refused) << c.what << ": " << err;
    primaryContainersAreCurrent();
  }
  EXPECT_EQ(vec[0], 2) << "the vector is the caller's";
}

TEST_F(SecondaryScenes, NestingStopsAtEightWithAMessage) {
  // Slot k's method calls slot k + 1's: nine slots nest nine deep.
  for (int k = 0; k < 9; k++) {
    const std::string script = std::string(kSubScript) + "int nest()\n{\n  return 1 + secondarySceneExecuteMethod(" +
                               std::to_string(k + 1) + ", \"nest\");\n}\n";
    const std::string file = "n" + std::to_string(k) + ".qor";
    package(file.c_str(), script.c_str());
    char name[16];
    std::snprintf(name, sizeof name, "%s", file.c_str());
    ASSERT_EQ(call("secondarySceneLoad", Args().i(k).t(name)), 0);
  }
  testing::internal::CaptureStderr();
  // Slot 0 runs at depth 1 ... slot 7 at depth 8; slot 8 is refused.
  EXPECT_EQ(call("secondarySceneExecuteMethod", Args().i(0).t("nest")), 8);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("nest at most 8 deep"), std::string::npos) << err;
  EXPECT_EQ(nstackSecondaries, 0);
  primaryContainersAreCurrent();
}

TEST_F(SecondaryScenes, ClonesPlacementAndValueStacksGoThroughTheSlotsCopies) {
  package("sub.qor");
  char name[] = "sub.qor";
  ASSERT_EQ(call("secondarySceneLoad", Args().i(2).t(name)), 0);
  QOR* q = SecondarySlotScene(2);
  EXPECT_EQ(call("setSecondaryCloneWOAsAdditionnal", Args().i(2).i(10).i(0)), 0);
  EXPECT_EQ(q->nbClones, 11);
  EXPECT_EQ(call("setSecondaryCloneWOAsAdditionnal", Args().i(2).i(1).i(0)), 0);
  EXPECT_EQ(q->nbClones, 11);
  EXPECT_EQ(call("setSecondaryCloneWOAsMorph", Args().i(2).i(3).i(0)), -1) << "the world box has no morph keys";
  EXPECT_EQ(call("setSecondaryCloneWOAsAdditionnal", Args().i(2).i(4).i(1)), -1) << "one added object";
  EXPECT_EQ(call("setSecondaryCloneAnim", Args().i(2).i(1).i(3).i(70000).f(0.5f)), 0);
  EXPECT_EQ(call("getSecondaryCloneKey1", Args().i(2).i(1)), 3);
  EXPECT_EQ(call("getSecondaryCloneKey2", Args().i(2).i(1)), 4464);
  EXPECT_EQ(callf("getSecondaryCloneInterpolate", Args().i(2).i(1)), 0.5f);
  float v[3] = {1, 2, 3}, out[3] = {};
  EXPECT_EQ(call("setSecondaryClonePosition", Args().i(2).i(1).s(v, 3)), 0);
  EXPECT_EQ(call("getSecondaryClonePosition", Args().i(2).i(1).s(out, 3)), 0);
  EXPECT_EQ(out[1], 2);
  // Placement lands in the scene object at the next entry.
  EXPECT_EQ(call("secondarySceneSetTranslation", Args().i(2).f(4).f(5).f(6)), 0);
  EXPECT_EQ(call("secondarySceneGetBaseTranslation", Args().i(2).s(out, 3)), 0);
  EXPECT_EQ(out[2], 6);
  EXPECT_EQ(call("secondaryScenePop", Args().i(2)), 0);
  EXPECT_EQ(q->PlacementPosition.y, 5);
  EXPECT_EQ(call("secondarySceneVirtualize", Args().i(2).i(1)), 0);
  ASSERT_NE(q->Frame, nullptr);
  EXPECT_EQ(q->Frame->virtualized, 1);
  EXPECT_EQ(call("secondarySceneVirtualize", Args().i(2).i(0)), 0);
  EXPECT_EQ(q->Frame->virtualized, 0);
  // Duplicates keep their own clones over one scene object.
  EXPECT_EQ(call("secondarySceneDuplicate", Args().i(7).i(2)), 0);
  EXPECT_EQ(SecondarySlotScene(7), q);
  EXPECT_EQ(call("secondaryScenePush", Args().i(2)), 0);  // slot 2 keeps the clones it has
  EXPECT_EQ(call("setSecondaryClonePositionValues", Args().i(7).i(1).f(9).f(9).f(9)), 0);
  EXPECT_EQ(call("getSecondaryClonePosition", Args().i(2).i(1).s(out, 3)), 0);
  EXPECT_EQ(out[0], 1) << "slot 2 keeps its clone";
  float m[16] = {}, back[16] = {};
  for (int i = 0; i < 16; i++) m[i] = float(i);
  EXPECT_EQ(call("secondarySceneSetMatrix", Args().i(1023).s(m, 16)), 0);
  EXPECT_EQ(call("secondarySceneGetMatrix", Args().i(1023).s(back, 16)), 0);
  EXPECT_EQ(std::memcmp(m, back, sizeof m), 0);
  // Freeing the owner hands the scene to the duplicate.
  EXPECT_EQ(call("secondarySceneFree", Args().i(2)), 0);
  EXPECT_EQ(SCENES[2], nullptr);
  ASSERT_NE(SCENES[7], nullptr);
  EXPECT_EQ(SCENES[7]->duplicateOf, -1);
  EXPECT_EQ(SecondarySlotScene(7), q);
  EXPECT_EQ(counter(7), 0);
  primaryContainersAreCurrent();
}

TEST_F(SecondaryScenes, FreeingUnregistersAndResetsWhatPointsAtTheSlot) {
  package("sub.qor");
  char name[] = "sub.qor";
  ASSERT_EQ(call("secondarySceneLoad", Args().i(4).t(name)), 0);
  EXPECT_EQ(call("secondarySceneRegister", Args().i(4)), 0);
  EXPECT_EQ(Scene.RegisteredScenes.count, 1);
  EXPECT_EQ(call("sceneSet", Args().i(4)), 0);
  EXPECT_EQ(call("sceneGet", Args()), 4);
  EXPECT_EQ(call("secondarySceneSwitchParent", Args()), 0);
  EXPECT_EQ(call("sceneGet", Args()), -1);
  EXPECT_EQ(call("sceneSet", Args().i(4)), 0);
  EXPECT_EQ(call("secondarySceneFree", Args().i(4)), 0);
  EXPECT_EQ(Scene.RegisteredScenes.count, 0);
  EXPECT_EQ(ActualScene, &Scene);
  EXPECT_EQ(BackSwitch, nullptr);
  EXPECT_EQ(call("secondarySceneSwitchBack", Args()), 0);
  EXPECT_EQ(ActualScene, &Scene);
  primaryContainersAreCurrent();
}

TEST_F(SecondaryScenes, ASharedTextureSlotFreesOnlyItsOwnTextures) {
  package("sub.qor");
  // The primary scene uses texture 3; the slot uses 3 and 5.
  static uint8_t px[4 * 4 * 4];
  Scene.InitTexture(3, px, 4, 4, sizeof px);
  SelectPrimaryContainers();
  Render.CreateTexture(3, 4, 4, px, 4, 4, 0);
  char name[] = "sub.qor";
  ASSERT_EQ(call("secondarySceneLoadSharedTextures", Args().i(1).t(name)), 0);
  QOR* q = SecondarySlotScene(1);
  q->InitTexture(3, px, 4, 4, sizeof px);
  q->InitTexture(5, px, 4, 4, sizeof px);
  Render.CreateTexture(5, 4, 4, px, 4, 4, 0);
  ASSERT_TRUE(Render.Textures->is(3));
  ASSERT_TRUE(Render.Textures->is(5));
  EXPECT_EQ(call("secondarySceneFree", Args().i(1)), 0);
  EXPECT_TRUE(Render.Textures->is(3)) << "the primary scene's texture stays";
  EXPECT_FALSE(Render.Textures->is(5));
  Scene.EraseTexture(3);
}

TEST_F(SecondaryScenes, AClassOpensRegistersAndUnloadsWithClose) {
  package("sub.qor");
  char name[] = "sub.qor";
  ASSERT_EQ(call("secondarySceneLoadAsClass", Args().i(9).t(name)), 0);
  EXPECT_EQ(counter(9), 10) << "OPEN ran";
  EXPECT_EQ(Scene.RegisteredScenes.count, 1);
  EXPECT_EQ(call("secondarySceneLoadAsClass", Args().i(9).t("other.qor")), 0) << "reopened, no file read";
  EXPECT_EQ(counter(9), 10);
  EXPECT_EQ(call("secondarySceneUnloadClass", Args().i(9)), 0);
  EXPECT_NE(SCENES[9], nullptr);
  EXPECT_EQ(counter(9), 0) << "CLOSE ran";
  EXPECT_EQ(Scene.RegisteredScenes.count, 1) << "registered twice, unregistered once";
  char text[] = "int OPEN()\n{\n  return 0;\n}\nint LOOP()\n{\n  return 0;\n}\nint CLOSE()\n{\n  return 0;\n}\n"
                "int five()\n{\n  return 5;\n}\n";
  EXPECT_EQ(call("secondarySceneClassFromString", Args().i(10).t(text)), 0);
  EXPECT_EQ(SecondarySlotScene(10)->nbAddedObjects, 0);
  EXPECT_EQ(SCENES[10]->textures, RenderDefaultTextureContainer);
  EXPECT_EQ(call("secondarySceneExecuteMethod", Args().i(10).t("five")), 5);
  primaryContainersAreCurrent();
}

TEST_F(SecondaryScenes, ABackgroundLoadFinishesAFewAddedObjectsPerPass) {
  package("many.qor", kSubScript, 25);
  package("none.qor", kSubScript, 0);
  char many[] = "many.qor", none[] = "none.qor";
  ASSERT_EQ(call("secondarySceneLoadOnTheFly", Args().i(5).t(many)), 0);
  ASSERT_EQ(call("secondarySceneLoadOnTheFly", Args().i(6).t(none)), 0);
  primaryContainersAreCurrent();
  dataonthefly* a = SCENES[5]->job;
  dataonthefly* b = SCENES[6]->job;
  ASSERT_NE(a, nullptr);
  SecondaryWork().wait_until([&] { return a->state.load() >= 0 && b->state.load() >= 0; });
  const int after[9] = {3, 6, 9, 12, 15, 18, 21, 24, 25};
  for (int pass = 0; pass < 9; pass++) {
    EXPECT_EQ(call("secondarySceneLoadFinished", Args().i(5)), 0) << pass;
    EXPECT_TRUE(ProcessLoadingOnTheFly());
    if (pass < 8) {
      EXPECT_EQ(a->state.load(), after[pass]) << pass;
    }
    // The scene without added objects is complete after its first pass.
    EXPECT_EQ(call("secondarySceneLoadFinished", Args().i(6)), 1);
  }
  EXPECT_EQ(call("secondarySceneLoadFinished", Args().i(5)), 1);
  EXPECT_EQ(SCENES[5]->job, nullptr);
  EXPECT_FALSE(ProcessLoadingOnTheFly());
  EXPECT_EQ(SecondarySlotScene(5)->nbAddedObjects, 25);
  EXPECT_NE(SCENES[5]->program, nullptr);
  EXPECT_EQ(call("secondarySceneLoadOnTheFly", Args().i(5).t(many)), -1) << "same file: recompiled only";
  EXPECT_EQ(SCENES[5]->job, nullptr);
  primaryContainersAreCurrent();
}

TEST_F(SecondaryScenes, ABackgroundLoadThatFailsAnswersMinusOne) {
  {
    std::ofstream bad(dir / "bad.qor", std::ios::binary);
    bad << std::string(500, 'Q');
  }
  char name[] = "bad.qor";
  ASSERT_EQ(call("secondarySceneLoadOnTheFly", Args().i(2).t(name)), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(call("secondarySceneLoadTerminate", Args()), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot load"), std::string::npos) << err;
  EXPECT_EQ(call("secondarySceneLoadFinished", Args().i(2)), -1);
  EXPECT_EQ(call("secondarySceneOPEN", Args().i(2)), -1);
  primaryContainersAreCurrent();
}

// The read runs on a worker while the primary scene's pages are in the
// render API: its lightmaps go into the slot's own pages when the main
// thread completes it, and the primary scene's tiles stay as they were.
TEST_F(SecondaryScenes, ABackgroundLoadLeavesThePrimaryScenesLightmapsAlone) {
  package("lit.qor");
  char name[] = "lit.qor";
  Render.BeginLightmapsCache(0.5f, 0.5f, 0.5f);
  for (int k = 0; k < 3; k++) ASSERT_GE(Render.CreateNewLightmap(), 0);
  const int tiles = Render.Atlas->LightmapTiles.count;
  ASSERT_EQ(tiles, 4);
  ASSERT_EQ(call("secondarySceneLoadOnTheFly", Args().i(4).t(name)), 0);
  EXPECT_EQ(call("secondarySceneLoadTerminate", Args()), 0);
  ASSERT_EQ(call("secondarySceneLoadFinished", Args().i(4)), 1);
  primaryContainersAreCurrent();
  EXPECT_EQ(Render.Atlas->LightmapTiles.count, tiles);
  EXPECT_GT(SCENES[4]->lightmapPages.LightmapTiles.count, 0);
  EXPECT_EQ(SecondarySlotScene(4)->nbLightmaps, 1);
  Render.ReleaseLightmaps();
}

TEST_F(SecondaryScenes, UsedTextureListsCoverEveryOneOfTheSlots) {
  auto scene = std::make_unique<QOR>();
  QOR& q = *scene;
  CObject3D* o = new CObject3D();
  o->Init(3, 4);
  const int used[4] = {5, 5, 2, 300};
  for (int f = 0; f < 4; f++) o->Faces[f].nT = used[f];
  for (int n : {2, 5, 300}) q.Textures[n].used = 1;
  q.AddedObjects[0] = o;
  q.nbAddedObjects = 1;
  ResetNbTexsScene(&q);
  ASSERT_EQ(q.AddedUsedTextureCount[0], 3);
  EXPECT_EQ(q.AddedUsedTextures[0][0], 2);
  EXPECT_EQ(q.AddedUsedTextures[0][1], 5);
  EXPECT_EQ(q.AddedUsedTextures[0][2], 300) << "slots past 255 are listed too";
  q.AddedObjects[0] = nullptr;
  q.nbAddedObjects = 0;
  o->Free();
  delete o;
}

TEST_F(SecondaryScenes, FreesAndCompilesDuringBackgroundLoadsWaitForTheirJobs) {
  package("a.qor", kSubScript, 12);
  char a[] = "a.qor";
  MultiThreadCompileScript = 1;
  // The rounds vary when the frees and loads meet the reads; the thread
  // checker reports an unordered access whatever the timing: one round.
  for (int round = 0; round < (qor_test::kThreadChecker ? 1 : 3); round++) {
    for (int scn = 0; scn < 4; scn++) ASSERT_EQ(call("secondarySceneLoadOnTheFly", Args().i(scn).t(a)), 0);
    // Freed while its read may still run: the free waits for the job.
    EXPECT_EQ(call("secondarySceneFree", Args().i(1)), 0);
    EXPECT_EQ(SCENES[1], nullptr);
    ProcessLoadingOnTheFly();
    // A load into a slot whose read runs completes it first.
    ASSERT_EQ(call("secondarySceneLoadFromString", Args().i(2).t(a).t(kSubScript)), -1);
    EXPECT_EQ(call("secondarySceneLoadTerminate", Args()), 0);
    EXPECT_EQ(LoadingOnTheFLy.count, 0);
    for (int scn : {0, 2, 3}) EXPECT_EQ(call("secondarySceneLoadFinished", Args().i(scn)), 1);
    EXPECT_EQ(counter(3), 0);
    for (int scn = 0; scn < 4; scn++) freeSecondaryScene(scn);
  }
  primaryContainersAreCurrent();
}

TEST_F(SecondaryScenes, ABackgroundCompileIsWaitedForBeforeOpen) {
  package("sub.qor");
  char name[] = "sub.qor";
  MultiThreadCompileScript = 1;
  ASSERT_EQ(call("secondarySceneLoadFromString", Args().i(3).t(name).t(kSubScript)), 0);
  ASSERT_NE(SCENES[3]->program, nullptr);
  EXPECT_EQ(call("secondarySceneOPEN", Args().i(3)), 0);
  EXPECT_EQ(SCENES[3]->program->bg_compile.load(), -1);
  EXPECT_EQ(counter(3), 10);
  // A script that does not compile leaves no program, and says why.
  testing::internal::CaptureStderr();
  ASSERT_EQ(call("secondarySceneLoadFromString", Args().i(3).t(name).t("int OPEN(\n")), -1);
  EXPECT_EQ(call("secondarySceneOPEN", Args().i(3)), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("does not compile"), std::string::npos) << err;
  EXPECT_EQ(SCENES[3]->program, nullptr);
}

}  // namespace

// Methods of the slot's objects and clones, run after its LOOP.
constexpr char kMethodScript[] =
    "int calls;\nint wcalls;\nint lastn;\nfloat lastx;\nint kind;\n"
    "int OPEN()\n{\n  registerMethod(0,\"m\");\n  registerMethod(2,\"m\");\n  registerWorldMethod(0,\"w\");\n"
    "  toggleMethods(1,0);\n  return 0;\n}\n"
    "int LOOP()\n{\n  return 0;\n}\n"
    "int CLOSE()\n{\n  return 0;\n}\n"
    "int m(int n,vector p,vector r)\n{\n  calls = calls + 1;\n  lastn = n;\n  lastx = p.x;\n"
    "  kind = objectTypeMethod();\n  p.x = 100;\n  return 0;\n}\n"
    "int w(int n,vector p,vector r)\n{\n  wcalls = wcalls + 1;\n  kind = objectTypeMethod();\n  return 0;\n}\n"
    "int getcalls()\n{\n  return calls;\n}\n"
    "int getwcalls()\n{\n  return wcalls;\n}\n"
    "int getn()\n{\n  return lastn;\n}\n"
    "int getx()\n{\n  int x;\n  x = lastx;\n  return x;\n}\n"
    "int getkind()\n{\n  return kind;\n}\n"
    "int mode(int a,int c)\n{\n  toggleMethods(a,c);\n  return 0;\n}\n"
    "int wmode(int a,int c)\n{\n  toggleWorldMethods(a,c);\n  return 0;\n}\n"
    "int drop(int n)\n{\n  return registerMethod(n,\"null\");\n}\n"
    "int keep(int n)\n{\n  return registerMethod(n,\"nosuch\");\n}\n"
    "int far()\n{\n  return registerMethod(8192,\"m\") + registerCloneMethod(16384,\"m\") + registerWorldMethod(-1,\"m\");\n}\n"
    "int clonem(int c)\n{\n  toggleCloneMethods(1);\n  return registerCloneMethod(c,\"m\");\n}\n"
    "int reset()\n{\n  return resetMethods();\n}\n"
    // 16 parameters, the most a method's argument block holds.
    "int edge(int a0,int a1,int a2,int a3,int a4,int a5,int a6,int a7,int a8,"
    "int a9,int a10,int a11,int a12,int a13,int a14,int a15)\n{\n  return 0;\n}\n"
    "int sizes(int n)\n{\n  return registerWorldMethod(n,\"edge\");\n}\n"
    "int dropw(int n)\n{\n  return registerWorldMethod(n,\"null\");\n}\n";

TEST_F(SecondaryScenes, MethodsRunAfterLoopForShownObjectsAndClones) {
  package("methods.qor", kMethodScript, 3);
  char name[] = "methods.qor";
  ASSERT_EQ(call("secondarySceneLoadAsClass", Args().i(12).t(name)), 0);
  QOR* q = SecondarySlotScene(12);
  ASSERT_NE(q, nullptr);
  auto get = [](const char* fn) { return call("secondarySceneExecuteMethod", Args().i(12).t(fn)); };
  auto run = [](const char* fn, int a, int b) { return call("secondarySceneExecuteMethod", Args().i(12).t(fn).i(a).i(b)); };
  ASSERT_EQ(call("secondarySceneLOOP", Args().i(12)), 0);
  EXPECT_EQ(get("getcalls"), 2) << "added objects 0 and 2";
  EXPECT_EQ(get("getn"), 2);
  EXPECT_EQ(get("getx"), 2);
  EXPECT_EQ(get("getkind"), 1);
  EXPECT_FLOAT_EQ(q->AddedObjects[2]->Coo.x, 2.0f) << "the method sees a copy";
  // A hidden object's method runs only with the switch at 258.
  q->AddedVisible[2] = 0;
  call("secondarySceneLOOP", Args().i(12));
  EXPECT_EQ(get("getcalls"), 3);
  EXPECT_EQ(get("getn"), 0);
  run("mode", 258, 0);
  call("secondarySceneLOOP", Args().i(12));
  EXPECT_EQ(get("getcalls"), 5);
  // "null" drops a method, an unknown name keeps it, far numbers are refused.
  EXPECT_EQ(run("drop", 0, 0), 0);
  EXPECT_EQ(run("keep", 2, 0), 0);
  EXPECT_EQ(get("far"), -3);
  EXPECT_EQ(call("secondarySceneExecuteMethod", Args().i(12).t("sizes").i(1)), 0);
  EXPECT_NE(q->AddedMethods[1][1], nullptr) << "a 16-parameter method is taken";
  // The compiler makes no function of 17 parameters; one built by hand is
  // refused all the same, before its call could overrun the block.
  Fonction wide;
  wide.nparams = 17;
  EXPECT_FALSE(MethodFits(&wide));
  wide.nparams = 16;
  EXPECT_TRUE(MethodFits(&wide));
  EXPECT_EQ(call("secondarySceneExecuteMethod", Args().i(12).t("dropw").i(1)), 0);
  call("secondarySceneLOOP", Args().i(12));
  EXPECT_EQ(get("getcalls"), 6);
  // A clone of added object 2 borrows its method with the clone's number
  // and position.
  q->Clones[4].object = 2;
  q->Clones[4].type = 2;
  q->Clones[4].position = {7, 0, 0};
  q->nbClones = 5;
  run("mode", 0, 1);
  call("secondarySceneLOOP", Args().i(12));
  EXPECT_EQ(get("getcalls"), 7);
  EXPECT_EQ(get("getn"), 4);
  EXPECT_EQ(get("getx"), 7);
  EXPECT_EQ(get("getkind"), 2);
  // A world method, and a clone's own method.
  run("mode", 0, 0);
  run("wmode", 1, 0);
  call("secondarySceneLOOP", Args().i(12));
  EXPECT_EQ(get("getwcalls"), 1);
  EXPECT_EQ(get("getkind"), -1);
  run("wmode", 0, 0);
  EXPECT_EQ(call("secondarySceneExecuteMethod", Args().i(12).t("clonem").i(4)), 0);
  call("secondarySceneLOOP", Args().i(12));
  EXPECT_EQ(get("getcalls"), 8);
  EXPECT_EQ(get("getkind"), 666);
  EXPECT_EQ(get("reset"), 0);
  call("secondarySceneLOOP", Args().i(12));
  EXPECT_EQ(get("getcalls"), 8);
  EXPECT_EQ(q->AddedMethods[0][2], nullptr);
}

// Two virtual objects of one package: one background load into the top
// slot, clones 0 and 1 at the placeholders, and the slot freed once no
// virtual object uses it.
TEST_F(SecondaryScenes, VirtualObjectsShareOneReferentSceneAndFreeIt) {
  package("ref.qor", kSubScript, 2);
  CObject3D* holders[2];
  for (int i = 0; i < 2; i++) {
    holders[i] = new CObject3D;
    holders[i]->Cube(0.5f, 0.5f, 0.5f);
    holders[i]->Coo = {3.0f + i, 1, -2};
    holders[i]->Rot = {0, 45.0f * i, 0};
    Scene.AddedObjects[i] = holders[i];
  }
  Scene.nbAddedObjects = 2;
  ResetVirtualObjects();
  oldnbwoadded = 2;
  EXPECT_EQ(AddVirtualObject(&Scene, 0, "ref.qor", "crate", ""), 0);
  EXPECT_EQ(AddVirtualObject(&Scene, 1, "ref.qor", "ground", ""), 1);
  EXPECT_EQ(AddVirtualObject(&Scene, 1, "ref.qor", "ground", ""), 1) << "the same again changes nothing";
  EXPECT_EQ(AddVirtualObject(&Scene, 1, "../ref.qor", "ground", ""), -1);
  EXPECT_EQ(Scene.AddedObjects[1]->Referent, -1) << "a refused file drops the old row too";
  EXPECT_EQ(AddVirtualObject(&Scene, 1, "ref.qor", "ground", ""), 1);
  const int top = QOR_SECONDARY_SLOTS - 1;
  EXPECT_EQ(IndiceScenesReferences(0), -1) << "no slot yet";
  EXPECT_EQ(ManageReferentScenes(), 1) << "the load started";
  secondarySceneLoadTerminate();
  ASSERT_NE(SCENES[top], nullptr);
  EXPECT_EQ(SCENES[top]->referentState, 1) << "the completion pass opens the finished referent scene";
  for (int pass = 0; pass < 8 && ManageReferentScenes(); pass++) {
  }
  ASSERT_NE(SCENES[top], nullptr);
  EXPECT_EQ(SCENES[top - 1], nullptr) << "one load for both";
  EXPECT_EQ(SCENES[top]->referentState, 1);
  EXPECT_EQ(IndexSceneVirtualObjects(&Scene, 0), top);
  EXPECT_EQ(IndiceScenesReferences(1), top);
  UploadClonesFromSecondaryScenes();
  QOR* ref = SCENES[top]->scene;
  ASSERT_EQ(ref->nbClones, 2);
  EXPECT_EQ(OnTheFlyObjects[0].referentKind, 1);
  EXPECT_EQ(OnTheFlyObjects[1].referentKind, 0) << "the world object";
  for (int i = 0; i < 2; i++) {
    EXPECT_FLOAT_EQ(ref->Clones[i].position.x, 3.0f + i);
    EXPECT_FLOAT_EQ(ref->Clones[i].rotation.y, 45.0f * i);
  }
  EXPECT_EQ(ref->AddedVisible[0], 0) << "the referent scene shows only its clones";
  // Blends of world referents are clamped, those of added ones kept.
  const struct {
    float given, world;
  } blends[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {NAN, 1.0f}, {0.25f, 0.25f}};
  for (const auto& b : blends) {
    PoseVirtualObjects(&Scene, 0, 1, 2, b.given);
    PoseVirtualObjects(&Scene, 1, 1, 2, b.given);
    UploadClonesFromSecondaryScenes();
    EXPECT_FLOAT_EQ(ref->Clones[1].interpolation, b.world) << b.given;
    if (!std::isnan(b.given)) {
      EXPECT_FLOAT_EQ(ref->Clones[0].interpolation, b.given);
    }
  }
  ScaleVirtualObjects(&Scene, 0, 2.5f);
  EXPECT_FLOAT_EQ(ref->Clones[0].scale.y, 2.5f) << "at once, without a pass";
  ScaleVirtualObject(&Scene, 1, 3.0f);
  EXPECT_FLOAT_EQ(ref->Clones[1].scale.y, 1.0f) << "not before the next upload";
  EXPECT_EQ(DirtVirtualObjects, 1);
  UploadClonesFromSecondaryScenes();
  EXPECT_FLOAT_EQ(ref->Clones[1].scale.y, 3.0f);
  // The referent copy is scaled; a box and a cylinder of its size replace
  // the placeholders, which keep their texts, rows and places.
  CObject3D* copy = VirtualObjectReferent(0);
  ASSERT_NE(copy, nullptr);
  CVector lo, hi;
  Box(copy, lo, hi);
  copy->Free();
  delete copy;
  const CVector d = hi - lo;
  CObject3D* ground = VirtualObjectReferent(1);
  ASSERT_NE(ground, nullptr);
  CVector glo, ghi;
  Box(ground, glo, ghi);
  ground->Free();
  delete ground;
  const CVector gd = ghi - glo;
  ActualScene = &Scene;
  Scene.AddedObjects[1]->AnimString = strdup("QOR \"ref.qor\"");
  EXPECT_EQ(call("replaceReferentbyBox", Args().i(0)), 0);
  EXPECT_EQ(call("replaceReferentbyCylinder", Args().i(1)), 0);
  CObject3D* box = Scene.AddedObjects[0];
  CObject3D* cyl = Scene.AddedObjects[1];
  EXPECT_NE(box, holders[0]);
  EXPECT_EQ(box->Referent, 0);
  EXPECT_FLOAT_EQ(box->Coo.x, 3.0f);
  CVector blo, bhi;
  Box(box, blo, bhi);
  EXPECT_NEAR(bhi.x - blo.x, 0.9f * d.x, 1e-4f);
  EXPECT_NEAR(bhi.y - blo.y, 0.9f * d.y, 1e-4f);
  EXPECT_NEAR((bhi.z + blo.z) * 0.5f, (hi.z + lo.z) * 0.5f, 1e-4f) << "centred on the referent's box";
  EXPECT_STREQ(cyl->AnimString, "QOR \"ref.qor\"");
  CVector clo, chi;
  Box(cyl, clo, chi);
  EXPECT_NEAR(chi.y - clo.y, gd.y, 1e-4f);
  const CVector c = (ghi + glo) * 0.5f;
  float r = 0;
  for (int i = 0; i < cyl->nVertices; i++) {
    const CVector p = cyl->Vertices[i].Stok - c;
    r = std::max(r, std::sqrt(p.x * p.x + p.z * p.z));
  }
  EXPECT_NEAR(r, 0.3f * std::sqrt(gd.x * gd.x + gd.z * gd.z), 1e-3f);
  holders[0] = box;
  holders[1] = cyl;
  DeleteReferentOntheFly(&Scene, 0);
  DeleteReferentOntheFly(&Scene, 1);
  EXPECT_EQ(nbOnTheFlyObjects, 0);
  ASSERT_EQ(DelSceneItems.size(), 1u);
  EXPECT_TRUE(isDelSceneItem(top));
  ManageReferentScenes();
  EXPECT_EQ(SCENES[top], nullptr);
  EXPECT_TRUE(DelSceneItems.empty());
  ResetVirtualObjects();
  for (CObject3D*& o : Scene.AddedObjects) o = nullptr;
  Scene.nbAddedObjects = 0;
  for (CObject3D* o : holders) {
    o->Free();
    delete o;
  }
  oldnbwoadded = -1;
}

// A listed slot that a script's own scene took over is not freed, and a
// file outside the scene folder makes no virtual object.
TEST_F(SecondaryScenes, AStaleFreeListEntryLeavesAScriptSceneAlone) {
  package("own.qor");
  char name[] = "own.qor";
  ASSERT_EQ(call("secondarySceneLoadAsClass", Args().i(40).t(name)), 0);
  ResetVirtualObjects();
  DelSceneItems.push_back(40);
  DirtVirtualObjects = 1;
  oldnbwoadded = Scene.nbAddedObjects;
  ManageReferentScenes();
  EXPECT_NE(SCENES[40], nullptr);
  EXPECT_TRUE(DelSceneItems.empty());
  CObject3D* o = new CObject3D;
  o->Cube(1, 1, 1);
  o->AnimString = strdup("QOR \"/etc/passwd\"");
  Scene.AddedObjects[0] = o;
  Scene.nbAddedObjects = 1;
  EXPECT_EQ(AddVirtualObject(&Scene, 0, "/etc/passwd", "x", ""), -1);
  EXPECT_EQ(AddVirtualObject(&Scene, 0, "missing.qor", "x", ""), -1);
  EXPECT_EQ(o->AnimString, nullptr) << "the attribute text is released";
  EXPECT_EQ(nbOnTheFlyObjects, 0);
  Scene.AddedObjects[0] = nullptr;
  Scene.nbAddedObjects = 0;
  o->Free();
  delete o;
  oldnbwoadded = -1;
}

// Methods called by name keep their found positions per slot: a slot whose
// script is recompiled (its new program often at the old one's address,
// the name now at another position and another function at the old one),
// reloaded or freed answers with what it holds now, and more names than
// the slot keeps are each found again.
TEST_F(SecondaryScenes, MethodsCalledByNameFollowRecompilesAndFrees) {
  const std::string head = "int OPEN()\n{\n  return 0;\n}\nint LOOP()\n{\n  return 0;\n}\nint CLOSE()\n{\n  return 0;\n}\n";
  const std::string first = head + "int pick()\n{\n  return 1;\n}\n";
  const std::string second = head + "int pad()\n{\n  return 0;\n}\nint pick()\n{\n  return 2;\n}\n";
  const std::string decoy = head + "int decoy()\n{\n  return 99;\n}\nint pick()\n{\n  return 3;\n}\n";
  auto pick = [] { return call("secondarySceneExecuteMethod", Args().i(11).t("pick")); };
  ASSERT_EQ(secondarySceneClassFromText(11, first.c_str()), 0);
  EXPECT_EQ(pick(), 1);
  EXPECT_EQ(pick(), 1);
  for (int round = 0; round < 3; round++) {
    CompileScriptScene(SCENES[11], (round % 2 ? decoy : second).c_str(), true);
    EXPECT_EQ(pick(), round % 2 ? 3 : 2) << round;
    CompileScriptScene(SCENES[11], first.c_str(), true);
    EXPECT_EQ(pick(), 1) << round;
    EXPECT_EQ(call("secondarySceneExecuteMethod", Args().i(11).t("decoy")), 0) << "no such method now";
  }
  // The same text again only resets the program: the method stays.
  CompileScriptScene(SCENES[11], first.c_str(), true);
  EXPECT_EQ(pick(), 1);
  // A background compile that fails leaves no program: nothing runs.
  MultiThreadCompileScript = 1;
  testing::internal::CaptureStderr();
  CompileScriptScene(SCENES[11], "int OPEN(\n", false);
  EXPECT_EQ(pick(), 0);
  testing::internal::GetCapturedStderr();
  MultiThreadCompileScript = 0;
  CompileScriptScene(SCENES[11], second.c_str(), true);
  EXPECT_EQ(pick(), 2);
  // More names than the slot keeps, in turns.
  std::string many = head;
  for (int k = 0; k < 7; k++)
    many += "int m" + std::to_string(k) + "()\n{\n  return " + std::to_string(10 + k) + ";\n}\n";
  ASSERT_EQ(secondarySceneClassFromText(11, many.c_str()), 0);
  for (int round = 0; round < 3; round++)
    for (int k = 0; k < 7; k++) {
      std::string n = "m" + std::to_string(k);
      EXPECT_EQ(call("secondarySceneExecuteMethod", Args().i(11).t(n.data())), 10 + k) << n;
    }
  EXPECT_EQ(call("secondarySceneExecuteMethod", Args().i(11).t("pick")), 0);
  // A long name is found every time.
  std::string long_name(40, 'x');
  ASSERT_EQ(secondarySceneClassFromText(11, (head + "int " + long_name + "()\n{\n  return 4;\n}\n").c_str()), 0);
  EXPECT_EQ(call("secondarySceneExecuteMethod", Args().i(11).t(long_name.data())), 4);
  EXPECT_EQ(call("secondarySceneExecuteMethod", Args().i(11).t(long_name.data())), 4);
  freeSecondaryScene(11);
  EXPECT_EQ(SCENES[11], nullptr);
  EXPECT_EQ(call("secondarySceneExecuteMethod", Args().i(11).t(long_name.data())), 0);
  primaryContainersAreCurrent();
}

// Number arguments take the parameter's type: a float for an int parameter
// truncates toward zero (past the int range or NaN: the lowest int, as x86
// gives), an int for a float parameter converts; a missing argument leaves
// 0 and a text argument for a number parameter is refused.
TEST(SecondaryCallArguments, NumbersTakeTheParametersType) {
  Fonction f;
  f.nparams = 2;
  f.params[0].type = VAR_INT;
  f.params[1].type = VAR_FLOAT;
  struct Case {
    int type0;
    float f0;
    int i0;
    int type1;
    float f1;
    int i1;
    int given;
    int32_t want_int;
    float want_float;
  } cases[] = {
      {VAR_FLOAT, 2.75f, 9, VAR_INT, 0.5f, 5, 2, 2, 5.0f},
      {VAR_FLOAT, -2.75f, 9, VAR_FLOAT, 1.5f, 5, 2, -2, 1.5f},
      {VAR_FLOAT, 3e9f, 9, VAR_INT, 0, -16777217, 2, INT32_MIN, -16777216.0f},
      {VAR_FLOAT, -3e9f, 9, VAR_FLOAT, -0.0f, 5, 2, INT32_MIN, -0.0f},
      {VAR_FLOAT, std::nanf(""), 9, VAR_FLOAT, 2.5f, 5, 2, INT32_MIN, 2.5f},
      {VAR_INT, 0.25f, 7, VAR_INT, 0, 2147483647, 2, 7, 2147483648.0f},
      {VAR_INT, 0.25f, 7, VAR_INT, 3.5f, 4, 1, 7, 0.0f},  // the second missing: 0
  };
  for (const Case& c : cases) {
    Variable args[2];
    args[0].type = c.type0, args[0].value_float = c.f0, args[0].value_int = c.i0;
    args[1].type = c.type1, args[1].value_float = c.f1, args[1].value_int = c.i1;
    f.params[1].value_int = 99;
    ASSERT_TRUE(CopyCallArguments(&f, args, c.given));
    EXPECT_EQ(f.params[0].value_int, c.want_int) << c.f0;
    EXPECT_EQ(std::memcmp(&f.params[0].value_float, &c.f0, 4), 0) << "the float word as given";
    const float got = f.params[1].value_float;
    EXPECT_EQ(std::memcmp(&got, &c.want_float, 4), 0) << got << " for " << c.want_float;
    EXPECT_EQ(f.params[1].value_int, c.given > 1 ? c.i1 : 0);
  }
  Variable text[2];
  text[0].type = VAR_TEXT;
  text[1].type = VAR_INT;
  f.params[0].value_int = 11;
  EXPECT_FALSE(CopyCallArguments(&f, text, 2));
  EXPECT_EQ(f.params[0].value_int, 11) << "nothing is copied from a refused call";
}
