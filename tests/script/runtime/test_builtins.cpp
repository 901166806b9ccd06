// Platform queries, maths, switches, the benchmark score, input queries,
// the stop request and structure copies, each called through its row.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime_test_util.h"
#include "script/compiler/fault.h"
#include "script/runtime/hooks.h"
#include "render/shader/vertexprogram.h"
#include "script/runtime/runtime.h"

namespace {

using rt_test::call_float;
using rt_test::call_int;
using rt_test::floats;
using rt_test::ints;

TEST(PlatformBuiltins, TruthsOfThisPlatform) {
  struct Case {
    const char* name;
    int value;
  };
  const Case cases[] = {{"isMacOSX", 0},   {"isWindows", 0},        {"isLinux", 1},
                        {"isiOSorAndroid", 0}, {"isWebASM", 0},     {"isGLES30", 1},
                        {"isRecentPlatform", 1}, {"isTarnwickEditor", 0},
                        {"setGLES30HighPrecision", 0}};
  for (const Case& c : cases) EXPECT_EQ(call_int(c.name, ints({1})), c.value) << c.name;
}

TEST(MathBuiltins, ModFollowsCRemainderExceptItsZeroRules) {
  const int pairs[][2] = {{-7, 3}, {7, -3}, {7, 3}, {-7, -3}, {0, 5}, {123456789, 1000},
                          {INT_MAX, 2}, {INT_MIN, 2}, {INT_MIN, INT_MAX}, {5, INT_MIN}};
  for (auto& p : pairs) EXPECT_EQ(call_int("mod", ints({p[0], p[1]})), p[0] % p[1]) << p[0] << " " << p[1];
  EXPECT_EQ(call_int("mod", ints({-7, 3})), -1);
  EXPECT_EQ(call_int("mod", ints({5, 0})), 0);
  EXPECT_EQ(call_int("mod", ints({INT_MIN, -1})), 0);  // traps in C
}

TEST(MathBuiltins, Atan2TakesTheOrdinateFirst) {
  const float pairs[][2] = {{1, 0}, {0, -1}, {-1, -1}, {0.5f, 2}, {-3, 0.25f}, {0, 0}, {-0.0f, -1}};
  for (auto& p : pairs)
    EXPECT_EQ(call_float("atan2", floats({p[0], p[1]})), atan2f(p[0], p[1])) << p[0] << " " << p[1];
  EXPECT_FLOAT_EQ(call_float("atan2", floats({1, 0})), 1.5707964f);
  EXPECT_FLOAT_EQ(call_float("atan2", floats({0, -1})), 3.1415927f);
  EXPECT_EQ(call_float("acos", floats({0.25f})), acosf(0.25f));
  EXPECT_EQ(call_float("asin", floats({0.25f})), asinf(0.25f));
  EXPECT_EQ(call_float("atan", floats({4.0f})), atanf(4.0f));
}

TEST(MathBuiltins, FrcCases) {
  const float cases[][2] = {{2.25f, 0.25f}, {-0.25f, 0.75f}, {0.0f, 1.0f}, {-2.0f, 1.0f}, {1.5f, 0.5f}};
  for (auto& c : cases) EXPECT_FLOAT_EQ(call_float("frc", floats({c[0]})), c[1]) << c[0];
}

TEST(EngineFunctions, SecondarySurfaceNumbers) {
  const int cases[][2] = {{50038, -1}, {50058, -21}, {50040, -3}, {50037, 50037}, {50059, 50059}, {5, 5}, {-1, -1}};
  for (auto& c : cases) EXPECT_EQ(GetTextureNT(c[0]), c[1]) << c[0];
  static int bound = 0;
  engine_hooks.set_texture = [](int n) { bound = n; };
  SetTextureQuad(50039);
  EXPECT_EQ(bound, -2);
  engine_hooks.set_texture = nullptr;
  SetTextureQuad(7);  // no hook: nothing happens
  EXPECT_EQ(fsize("/nonexistent/file"), -1);
  EXPECT_EQ(fsize(QOR_SOURCE_DIR "/tools/gen_registry.py") > 0, true);
}

TEST(EngineSwitches, AnimationClockAndRestart) {
  EXPECT_EQ(RESTART_ENABLE, 1);
  EXPECT_EQ(call_int("setDT", floats({0.5f})), 0);
  EXPECT_EQ(ANIM_DT, 0.5f);
  EXPECT_EQ(call_float("getDT"), 0.5f);
  EXPECT_EQ(call_int("restartEnable", ints({0})), 0);
  EXPECT_EQ(RESTART_ENABLE, 0);
  call_int("restartEnable", ints({1}));
  ANIM_DT = 0.0f;
  for (const char* clip : {"setClipBoard", "setStringClipBoard", "addStringClipBoard",
                           "addStringClipBoardln", "toggleClipBoardln"})
    EXPECT_EQ(call_int(clip), 0) << clip;
}

TEST(Benchmark, ScoreIsTheBestRunAndClamped) {
  EXPECT_EQ(gflops_score(8091.0f), 1);
  EXPECT_EQ(gflops_score(10.0f), 809);
  EXPECT_EQ(gflops_score(0.0f), INT32_MAX);
  EXPECT_EQ(gflops_score(1e-30f), INT32_MAX);     // 8091 / t overflows the int
  EXPECT_EQ(gflops_score(INFINITY), 0);
  EXPECT_EQ(gflops_score(NAN), 0);
  EXPECT_EQ(gflops_score(-1.0f), 0);

  engine_hooks.benchmark_runs = nullptr;
  EXPECT_EQ(call_int("getGFLOPS"), -1);
  engine_hooks.benchmark_runs = [](float* ms, int runs) {
    const float t[] = {40.0f, 9.0f, 20.0f, 30.0f};
    for (int i = 0; i < runs; i++) ms[i] = t[i];
    return runs == 4;
  };
  EXPECT_EQ(call_int("getGFLOPS"), 899);  // 8091 / 9
  engine_hooks.benchmark_runs = [](float*, int) { return false; };
  EXPECT_EQ(call_int("getGFLOPS"), -1);
  engine_hooks.benchmark_runs = nullptr;
}

TEST(Benchmark, EffectTextsTranslate) {
  constexpr unsigned int kMetalFlags = 0x1043800;
  for (int which : {0, 1}) {
    auto vp = std::make_unique<CVertexProgram>();
    vp->reset(-1);
    EXPECT_TRUE(vp->read_shader(gflops_effect_text(which), kMetalFlags)) << which;
    EXPECT_EQ(vp->get_pass_count(), 1);
    vp->Free();
  }
  EXPECT_NE(std::string(gflops_effect_text(0)), gflops_effect_text(1));
}

// ---- input ----

struct InputFixture : ::testing::Test {
  int32_t x = 0, y = 0, pad = 0, center = 0, render_x = 801, render_y = 600;
  float vx = 0, vy = 0;
  static InputFixture* self;
  void SetUp() override {
    self = this;
    engine_hooks.x_mouse = &x;
    engine_hooks.y_mouse = &y;
    engine_hooks.gamepad = &pad;
    engine_hooks.virtual_x_mouse = &vx;
    engine_hooks.virtual_y_mouse = &vy;
    engine_hooks.virtual_mouse_center = &center;
    engine_hooks.render_x = &render_x;
    engine_hooks.render_y = &render_y;
    engine_hooks.warp_mouse = [](int wx, int wy) {
      self->x = wx;
      self->y = wy;
    };
  }
  void TearDown() override { engine_hooks = EngineHooks(); }
};
InputFixture* InputFixture::self = nullptr;

TEST_F(InputFixture, SnapshotQueries) {
  x = 12, y = 34, pad = 1, vx = -2.5f, vy = 3.9f;
  EXPECT_EQ(call_int("xMouse"), 12);
  EXPECT_EQ(call_int("yMouse"), 34);
  EXPECT_EQ(call_int("hasGamePad"), 1);
  EXPECT_EQ(call_int("xVirtual"), -2);
  EXPECT_EQ(call_int("yVirtual"), 3);
  EXPECT_EQ(call_int("fixMouse", ints({5, 5})), 0);
  EXPECT_EQ(x, 12);
  EngineHooks none;
  engine_hooks = none;
  EXPECT_EQ(call_int("xMouse"), 0);
  EXPECT_EQ(call_int("xVirtual"), 0);
  EXPECT_EQ(call_int("xRender"), -1);
  EXPECT_EQ(call_int("yRender"), -1);
  EXPECT_EQ(call_int("mouseCenter"), -1);
}

TEST_F(InputFixture, SurfaceSizeAndCentring) {
  engine_hooks.surface_width = [] { return 640; };
  engine_hooks.surface_height = [] { return 360; };
  EXPECT_EQ(call_int("xRender"), 640);
  EXPECT_EQ(call_int("yRender"), 360);
  EXPECT_EQ(call_int("mouseCenter"), 0);
  EXPECT_EQ(x, 400);  // 801 / 2
  EXPECT_EQ(y, 300);
  EXPECT_EQ(center, 1);
}

TEST_F(InputFixture, TestMouseTruncatesTheDistance) {
  struct Case {
    int mx, my, px, py, r, hit;
  };
  const Case cases[] = {
      {7, 7, 0, 0, 10, 1},     // 9.899 truncates to 9
      {6, 8, 0, 0, 10, 0},     // exactly 10
      {0, 0, 0, 0, 0, 0},      // R 0 never hits
      {100, 100, 100, 100, 1, 1},
      {-5, 0, 4, 0, 10, 1},
      {INT_MIN, 0, INT_MAX, 0, INT_MAX, 0},  // far apart without overflow
  };
  for (const Case& c : cases) {
    x = c.mx, y = c.my;
    EXPECT_EQ(call_int("testMouse", ints({c.px, c.py, c.r})), c.hit) << c.mx << "," << c.my;
  }
}

TEST(StopRequest, StopAnimAsksTheMainLoopToEnd) {
  load_another_qor = 0;
  EXPECT_EQ(call_int("stopAnim"), 0);
  EXPECT_EQ(load_another_qor, 666);
  load_another_qor = 0;
  EXPECT_EQ(call_int("StopAnim"), 0);
  EXPECT_EQ(load_another_qor, 666);
  load_another_qor = 0;
}

// ---- structure copies ----

struct StructFixture : ::testing::Test {
  std::unique_ptr<Program> program = std::make_unique<Program>();
  std::unique_ptr<Fonction> caller = std::make_unique<Fonction>();
  int32_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8}, c[4] = {9, 10, 11, 12};
  char text[32] = {}, small[4] = {};
  std::vector<Variable> args = std::vector<Variable>(SCRIPT_MAX_PARAMS);

  int32_t predefined = 0;

  void SetUp() override {
    program->structures[0].size = 16;
    program->structures[1].size = 6;  // copies its first word only
    // Two known types; the count comes back for the release, which frees
    // the records the count covers.
    predefined = program->nstructures;
    program->nstructures = 2;
    caller->program = program.get();
    function_in_execution = caller.get();
  }
  void TearDown() override {
    function_in_execution = nullptr;
    program->nstructures = predefined;
  }

  static Variable structure(int type, int32_t* data) {
    Variable v;
    v.type = VAR_STRUCT;
    v.structure = type;
    v.data_int = data;
    v.data_float = reinterpret_cast<float*>(data);
    return v;
  }
  static Variable chars(char* t, int length) {
    Variable v;
    v.type = VAR_TEXT;
    v.text = t;
    v.length = length;
    return v;
  }
  int call(const char* name, const Variable& first, const Variable& second) {
    args[0] = first;
    args[1] = second;
    int r = call_int(name, args);
    // The records only borrow the storage of the fixture.
    args[0] = Variable();
    args[1] = Variable();
    return r;
  }
};

TEST_F(StructFixture, MoveStructCopiesBetweenStructuresOfOneType) {
  EXPECT_EQ(call("moveStruct", structure(0, a), structure(0, b)), 0);
  EXPECT_EQ(a[3], 8);
  EXPECT_EQ(call("moveStruct", structure(0, a), structure(1, c)), 0);  // types differ
  EXPECT_EQ(a[0], 5);
  EXPECT_EQ(call("moveStruct", structure(1, a), structure(1, c)), 0);  // 6 bytes: one word
  EXPECT_EQ(a[0], 9);
  EXPECT_EQ(a[1], 6);
  EXPECT_EQ(call("moveStruct", structure(5, a), structure(5, c)), 0);  // unknown type
  EXPECT_EQ(call("moveStruct", structure(-1, a), structure(-1, c)), 0);
  EXPECT_EQ(call("moveStruct", chars(text, 32), structure(0, c)), 0);
  EXPECT_EQ(a[1], 6);
}

TEST_F(StructFixture, MoveStructCharPtrKeepsAStructureInAText) {
  EXPECT_EQ(call("moveStructCharPtr", chars(text, 32), structure(0, b)), 0);
  EXPECT_EQ(memcmp(text, b, 16), 0);
  EXPECT_EQ(call("moveStructCharPtr", structure(0, a), chars(text, 32)), 0);
  EXPECT_EQ(memcmp(a, b, 16), 0);
  // A text shorter than the structure is refused both ways.
  EXPECT_EQ(call("moveStructCharPtr", chars(small, 4), structure(0, c)), -1);
  EXPECT_EQ(call("moveStructCharPtr", structure(0, c), chars(small, 4)), -1);
  EXPECT_EQ(c[0], 9);
  strcpy(small, "ab");
  EXPECT_EQ(call("moveStructCharPtr", structure(0, c), chars(small, -1)), -1);
  // Neither is a text.
  EXPECT_EQ(call("moveStructCharPtr", structure(0, a), structure(0, c)), -1);
  // With no calling program no structure size is known: nothing is copied.
  function_in_execution = nullptr;
  EXPECT_EQ(call("moveStructCharPtr", chars(text, 32), structure(0, c)), 0);
  EXPECT_EQ(memcmp(text, b, 16), 0);
}

}  // namespace
