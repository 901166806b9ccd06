// The flood-fill, route and triangulation rows: the 3 x 3 grids, fills
// against scipy.ndimage.label, the refusals that leave the text and the
// arrays unchanged, the route rows on the square graph and the
// triangulation of named script arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "scene/builtins/builtins.h"
#include "scene/scene_run.h"
#include "script/compiler/fault.h"
#include "script/runtime/script_paths.h"
#include "scene/builtins/recognition/digit_samples.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/own_scene.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

class RecognitionRows : public builtin_test::OwnScene {
 protected:
  void SetUp() override {
    OwnScene::SetUp();
    fn = program->CreateFAnnexes("caller", 0);
    fn->program = program.get();
    function_in_execution = fn;
  }
  void TearDown() override {
    function_in_execution = nullptr;
    OwnScene::TearDown();
  }
  int fill(const char* row, std::string& grid, int x, int y, int w, int h, char c) {
    std::vector<char> buf(grid.begin(), grid.end());
    buf.push_back(0);
    const int r = call(row, Args().t(buf.data(), int(buf.size())).i(x).i(y).i(w).i(h).i(c));
    grid = buf.data();
    return r;
  }
  std::unique_ptr<Program> program = std::make_unique<Program>();
  Fonction* fn = nullptr;
};

TEST_F(RecognitionRows, FillsThreeByThreeGrids) {
  std::string g = "ab.ab.ab.";
  EXPECT_EQ(fill("strFill", g, 0, 0, 3, 3, 'x'), 3);
  EXPECT_EQ(g, "xb.xb.xb.");
  const std::string corners = "a.a.a.a.a";
  struct Case {
    const char* row;
    int x, y;
    char c;
    int size;
    const char* after;
  } cases[] = {
      {"strFill", 0, 0, 'x', 1, "x.a.a.a.a"},
      {"strFillDiag", 0, 0, 'x', 5, "x.x.x.x.x"},
      {"strMask", 1, 0, 'x', 1, " x       "},
      {"strMaskDiag", 1, 0, '#', 4, " # # # # "},
      {"strFill", 1, 1, 'a', 1, "a.a.a.a.a"},      // same character: unchanged
      {"strFillDiag", 0, 0, 'a', 5, "a.a.a.a.a"},
      {"strFill", 1, 0, ' ', 9, "a a.a.a.a"},      // a space: w x h
      {"strMaskDiag", 1, 1, ' ', 9, "         "},
  };
  for (const Case& c : cases) {
    std::string grid = corners;
    EXPECT_EQ(fill(c.row, grid, c.x, c.y, 3, 3, c.c), c.size) << c.row << " " << c.x << "," << c.y;
    EXPECT_EQ(grid, c.after) << c.row << " " << c.x << "," << c.y;
  }
}

TEST_F(RecognitionRows, FillRefusalsLeaveTheText) {
  struct Case {
    int x, y, w, h;
  } cases[] = {{3, 0, 3, 3}, {0, 3, 3, 3}, {-1, 0, 3, 3}, {0, 0, 4, 3}, {0, 0, 0, 3}, {0, 0, 3, -1}, {0, 0, 65536, 65536}};
  for (const char* row : {"strFill", "strMask", "strFillDiag", "strMaskDiag"})
    for (const Case& c : cases) {
      std::string grid = "a.a.a.a.a";
      EXPECT_EQ(fill(row, grid, c.x, c.y, c.w, c.h, 'x'), -1) << row;
      EXPECT_EQ(grid, "a.a.a.a.a") << row;
    }
  // A literal of the program is not written.
  Args a;
  a.t("a.a.a.a.a").i(0).i(0).i(3).i(3).i('x');
  a.v[0].shared_text = SCRIPT_TEXT_LITERAL;
  EXPECT_EQ(call("strFill", a), -1);
}

TEST_F(RecognitionRows, FillSizesMatchScipyLabel) {
  std::mt19937 rng(1011);
  const int count = 1000;
  struct Grid {
    int w, h, x, y;
    std::string cells;
  };
  std::vector<Grid> grids;
  const std::string path = testing::TempDir() + "fill_grids.bin";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(&count, 4, 1, f);
  for (int t = 0; t < count; t++) {
    Grid g;
    g.w = 1 + int(rng() % 40);
    g.h = 1 + int(rng() % 40);
    g.x = int(rng() % unsigned(g.w));
    g.y = int(rng() % unsigned(g.h));
    const int kinds = 2 + int(rng() % 3);
    for (int i = 0; i < g.w * g.h; i++) g.cells.push_back(char('a' + rng() % unsigned(kinds)));
    const int32_t head[4] = {g.w, g.h, g.x, g.y};
    fwrite(head, 4, 4, f);
    fwrite(g.cells.data(), 1, g.cells.size(), f);
    grids.push_back(g);
  }
  fclose(f);
  const std::string out = qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR
                                               "/tests/scene/builtins/recognition/grid_fill_reference.py '" + path + "' 2>/dev/null");
  std::remove(path.c_str());
  if (out.empty()) QOR_SKIP_OR_FAIL("python3-scipy missing");
  std::istringstream in(out);
  for (int t = 0; t < count; t++) {
    int s4, s8;
    ASSERT_TRUE(in >> s4 >> s8);
    const Grid& g = grids[t];
    std::string a = g.cells, b = g.cells, m = g.cells;
    ASSERT_EQ(fill("strFill", a, g.x, g.y, g.w, g.h, '#'), s4) << t;
    ASSERT_EQ(fill("strFillDiag", b, g.x, g.y, g.w, g.h, '#'), s8) << t;
    ASSERT_EQ(fill("strMaskDiag", m, g.x, g.y, g.w, g.h, '#'), s8) << t;
    int marked = 0;
    for (size_t i = 0; i < a.size(); i++) {
      marked += a[i] == '#';
      ASSERT_TRUE(a[i] == '#' || a[i] == g.cells[i]) << t;
      ASSERT_TRUE(m[i] == (b[i] == '#' ? '#' : ' ')) << t;
    }
    ASSERT_EQ(marked, s4) << t;
  }
}

TEST_F(RecognitionRows, RouteRows) {
  call("AstarClearPoints", Args());
  call("AstarClearLinks", Args());
  float p[4][3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  for (auto& q : p) EXPECT_EQ(call("AstarRegisterPointV", Args().s(q, 3)), 0);
  EXPECT_EQ(call("AstarRegisterPoint", Args().f(50).f(50).f(0)), 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(call("AstarRegisterLink", Args().i(i).i((i + 1) % 4)), 0);
  EXPECT_EQ(call("AstarNbPoints", Args()), 5);
  EXPECT_EQ(call("AstarNbLinks", Args()), 4);
  float s[3] = {1, 1, 0}, d[3] = {9, 9, 0};
  EXPECT_EQ(call("AstarSolve", Args().s(s, 3).s(d, 3)), 1);
  EXPECT_EQ(call("AstarClosest", Args().s(d, 3)), 2);
  EXPECT_EQ(call("AstarLinkA", Args().i(3)), 3);
  EXPECT_EQ(call("AstarLinkB", Args().i(3)), 0);
  float got[3] = {7, 7, 7};
  EXPECT_EQ(call("AstarGetPoint", Args().i(4).s(got, 3)), 0);
  EXPECT_EQ(got[0], 50.0f);
  EXPECT_EQ(call("AstarPushBank", Args().i(63)), 0);
  // Refusals: nothing changes.
  EXPECT_EQ(call("AstarRegisterLink", Args().i(0).i(5)), -1);
  EXPECT_EQ(call("AstarRegisterLink", Args().i(-1).i(0)), -1);
  EXPECT_EQ(call("AstarGetPoint", Args().i(5).s(got, 3)), -1);
  EXPECT_EQ(call("AstarLinkA", Args().i(4)), -1);
  EXPECT_EQ(call("AstarLinkB", Args().i(-1)), -1);
  EXPECT_EQ(call("AstarPushBank", Args().i(64)), -1);
  EXPECT_EQ(call("AstarPopBank", Args().i(-1)), -1);
  EXPECT_EQ(call("AstarNbLinks", Args()), 4);
  EXPECT_EQ(call("AstarNormalize", Args()), 0);
  EXPECT_EQ(call("AstarNbLinks", Args()), 8);
  EXPECT_EQ(call("AstarPopBank", Args().i(63)), 0);
  EXPECT_EQ(call("AstarNbLinks", Args()), 4);
  EXPECT_EQ(call("AstarNbPoints", Args()), 5);
  call("AstarClearPoints", Args());
  call("AstarClearLinks", Args());
  EXPECT_EQ(call("AstarSolve", Args().s(s, 3).s(d, 3)), -1);
  EXPECT_EQ(call("AstarClosest", Args().s(d, 3)), -1);
}

TEST_F(RecognitionRows, TriangulationRows) {
  Variable* pts = fn->NewVar1("pts", VAR_FLOAT_ARRAY, 12, 1);
  Variable* tri = fn->NewVar1("tri", VAR_INT_ARRAY, 6, 1);
  Variable* small = fn->NewVar1("small", VAR_INT_ARRAY, 5, 1);
  ASSERT_TRUE(pts && tri && small && pts->data_float && tri->data_int);
  const float square[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  memcpy(pts->data_float, square, sizeof square);
  char pn[] = "pts", tn[] = "tri", sn[] = "small", un[] = "unknown";
  EXPECT_EQ(call("delaunayTrianglesFromPoints", Args().i(4).t(pn).t(tn)), 2);
  const int want[6] = {0, 1, 2, 0, 2, 1};
  for (int i = 0; i < 6; i++) EXPECT_EQ(tri->data_int[i], want[i]) << i;
  EXPECT_EQ(call("delaunayTrianglesFromPoints", Args().i(0).t(pn).t(tn)), 0);
  EXPECT_EQ(call("delaunayTrianglesFromPoints", Args().i(4).t(un).t(tn)), -1);
  EXPECT_EQ(call("delaunayTrianglesFromPoints", Args().i(4).t(pn).t(un)), -1);
  // Too short: nothing written.
  for (int i = 0; i < 5; i++) small->data_int[i] = 77;
  EXPECT_EQ(call("delaunayTrianglesFromPoints", Args().i(4).t(pn).t(sn)), -1);
  for (int i = 0; i < 5; i++) EXPECT_EQ(small->data_int[i], 77);
  EXPECT_EQ(call("delaunayTrianglesFromPoints", Args().i(5).t(pn).t(tn)), -1);
  // A point array named as triangles (wrong type) is refused.
  EXPECT_EQ(call("delaunayTrianglesFromPoints", Args().i(4).t(pn).t(pn)), -1);

  float a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {0, 2, 0}, cr[3] = {9, 9, 9};
  EXPECT_FLOAT_EQ(callf("areaTriangle", Args().s(a, 3).s(b, 3).s(c, 3)), 2.0f);
  EXPECT_FLOAT_EQ(callf("circumCenter", Args().s(a, 3).s(b, 3).s(c, 3).s(cr, 3)), std::sqrt(2.0f));
  EXPECT_FLOAT_EQ(cr[0], 1.0f);
  EXPECT_FLOAT_EQ(cr[1], 1.0f);
  float l1[3] = {1, 1, 1}, l2[3] = {2, 2, 2}, out[3] = {5, 5, 5};
  EXPECT_EQ(callf("circumCenter", Args().s(a, 3).s(l1, 3).s(l2, 3).s(out, 3)), -1.0f);
  EXPECT_EQ(out[0], 5.0f);
}

}  // namespace

namespace {

using builtin_test::Args;
using builtin_test::call;

class PatternRows : public builtin_test::OwnScene {
 protected:
  void SetUp() override {
    OwnScene::SetUp();
    fn = program->CreateFAnnexes("drawer", 0);
    fn->program = program.get();
    function_in_execution = fn;
    starts = fn->NewVar1("starts", VAR_FLOAT_ARRAY, 3 * 8, 1);
    ends = fn->NewVar1("ends", VAR_FLOAT_ARRAY, 3 * 8, 1);
    ASSERT_TRUE(starts && ends && starts->data_float && ends->data_float);
    call("patternSetting", Args().i(2000));
  }
  void TearDown() override {
    function_in_execution = nullptr;
    OwnScene::TearDown();
  }
  void segment(int i, float x0, float y0, float x1, float y1) {
    float* s = starts->data_float + 3 * i;
    float* e = ends->data_float + 3 * i;
    s[0] = x0, s[1] = y0, s[2] = 0;
    e[0] = x1, e[1] = y1, e[2] = 0;
  }
  int reg() {
    char a[] = "starts", b[] = "ends";
    return call("patternRegister", Args().t(a).t(b));
  }
  std::unique_ptr<Program> program = std::make_unique<Program>();
  Fonction* fn = nullptr;
  Variable* starts = nullptr;
  Variable* ends = nullptr;
};

TEST_F(PatternRows, StoreCompareAndRead) {
  // The closed bow: (0,0) (10,10) (10,0) (0,10) (0,0).
  segment(0, 0, 0, 10, 10);
  segment(1, 10, 10, 10, 0);
  segment(2, 10, 0, 0, 10);
  segment(3, 0, 10, 0, 0);
  ASSERT_EQ(reg(), 0);
  EXPECT_EQ(call("patternCalculate", Args().i(7).i(4)), 0);
  EXPECT_EQ(call("patternCompare", Args().i(7).i(4)), 0);
  EXPECT_GT(call("patternCompare", Args().i(7).i(3)), 0);
  EXPECT_EQ(call("patternHasIntersections", Args().i(4)), 1);
  EXPECT_EQ(call("patternHasIntersections", Args().i(0)), 0);
  char text[64] = "";
  EXPECT_EQ(call("patternGet", Args().i(7).t(text, sizeof text)), 0);
  int b[5];
  ASSERT_EQ(sscanf(text, "%d %d %d %d %d", &b[0], &b[1], &b[2], &b[3], &b[4]), 5) << text;
  EXPECT_GT(b[2], 0);
  // The empty drawing.
  EXPECT_EQ(call("patternCalculate", Args().i(8).i(0)), 0);
  char small[8] = "";
  EXPECT_EQ(call("patternGet", Args().i(8).t(text, sizeof text)), 0);
  EXPECT_STREQ(text, "22000 0 0 0 0");
  EXPECT_EQ(call("patternGet", Args().i(8).t(small, sizeof small)), 0);
  EXPECT_STREQ(small, "22000 0");  // bounded by the text's storage
  EXPECT_EQ(call("patternSetAffect", Args().i(3).i(70000)), 0);
  EXPECT_EQ(call("patternGetAffect", Args().i(3)), 4464);
  EXPECT_EQ(call("patternSetAffect", Args().i(3).i(-1)), 0);
  EXPECT_EQ(call("patternGetAffect", Args().i(3)), -1);
}

TEST_F(PatternRows, Refusals) {
  segment(0, 0, 0, 10, 10);
  segment(1, 10, 10, 10, 0);
  // Nothing registered yet in this process state: a fresh name pair that
  // does not exist leaves the registration; unknown arrays answer -1.
  char x[] = "nothing", y[] = "none";
  call("patternRegister", Args().t(x).t(y));
  ASSERT_EQ(reg(), 0);
  EXPECT_EQ(call("patternCalculate", Args().i(5).i(2)), 0);
  char before[64] = "", after[64] = "";
  call("patternGet", Args().i(5).t(before, sizeof before));
  struct Case {
    const char* row;
    int a, b;
  } cases[] = {
      {"patternCalculate", 2048, 2}, {"patternCalculate", -1, 2}, {"patternCalculate", 5, 257},
      {"patternCalculate", 5, 9},    // more points than the arrays hold
      {"patternCompare", 2048, 2},   {"patternCompare", 5, 257},   {"patternCompare", 5, 9},
      {"patternSetAffect", 2048, 1}, {"patternGetAffect", -1, 0},  {"patternHasIntersections", 9, 0},
      {"patternHasIntersections", 257, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.row, Args().i(c.a).i(c.b)), -1) << c.row << " " << c.a << " " << c.b;
  // A flat drawing has no height to stretch by.
  segment(0, 0, 3, 9, 3);
  EXPECT_EQ(call("patternCompare", Args().i(5).i(1)), -1);
  EXPECT_EQ(call("patternCalculate", Args().i(5).i(1)), -1);
  call("patternGet", Args().i(5).t(after, sizeof after));
  EXPECT_STREQ(before, after);
  char t[16];
  EXPECT_EQ(call("patternGet", Args().i(2048).t(t, sizeof t)), -1);
  // No samples: the score is refused.
  EXPECT_EQ(call("patternSetting", Args().i(2979)), -1);
  EXPECT_EQ(call("patternSetting", Args().i(-1)), -1);
  EXPECT_EQ(call("patternSetting", Args().i(0)), 0);
  segment(0, 0, 0, 10, 10);
  EXPECT_EQ(call("patternCompare", Args().i(5).i(2)), -1);
  call("patternSetting", Args().i(2000));
  // Arrays of a program that is no longer running are not read.
  function_in_execution = program->CreateFAnnexes("other", 0);
  EXPECT_EQ(call("patternCompare", Args().i(5).i(2)), -1);
  EXPECT_EQ(call("patternHasIntersections", Args().i(2)), -1);
  EXPECT_EQ(call("patternCalculate", Args().i(5).i(2)), 0);  // nothing done
}

}  // namespace

namespace {

TEST_F(PatternRows, SaveShapeWritesTables) {
  const std::string dir = testing::TempDir() + "pattern_export";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  char saved_dir[sizeof str_directory_qor];
  memcpy(saved_dir, str_directory_qor, sizeof saved_dir);
  const std::string saved_root = ScriptSceneRoot();
  ASSERT_TRUE(ScriptSetSceneRoot(dir.c_str()));
  snprintf(str_directory_qor, sizeof str_directory_qor, "%s", dir.c_str());
  // Twice as high as wide: y from 0 to 1, x from 0 to 0.5.
  segment(0, 2, 2, 4, 6);
  segment(1, 4, 6, 3, 4);
  ASSERT_EQ(reg(), 0);
  EXPECT_EQ(call("patternSaveShape", Args().i(2).i(12).i(7)), 0);
  EXPECT_EQ(call("patternSaveShape", Args().i(2).i(12).i(7)), 0);
  EXPECT_EQ(qor_test::read_text(dir + "/file_12.h"),
            "int basedata_12[2]={ 7, 2 };\nfloat vects_12[2][4]={\n"
            "{0.000,0.000,0.500,1.000},\n{0.500,1.000,0.250,0.500}\n};\n");
  EXPECT_EQ(qor_test::read_text(dir + "/fileheader.h"),
            "\t\t#include \"numbs/file_12.h\"\n\t\t#include \"numbs/file_12.h\"\n");
  EXPECT_EQ(qor_test::read_text(dir + "/fileheaderproc.h"),
            "\t\tregisterkey(12,basedata_12,vects_12);\n\t\tregisterkey(12,basedata_12,vects_12);\n");
  EXPECT_EQ(call("patternSaveShape", Args().i(0).i(3).i(1)), 0);
  EXPECT_EQ(qor_test::read_text(dir + "/file_3.h"), "int basedata_3[2]={ 1, 0 };\nfloat vects_3[0][4]={\n};\n");
  // Refused, nothing written: bad numbers, a folder that cannot be written.
  EXPECT_EQ(call("patternSaveShape", Args().i(9).i(4).i(1)), -1);
  EXPECT_EQ(call("patternSaveShape", Args().i(2).i(2048).i(1)), -1);
  EXPECT_FALSE(std::filesystem::exists(dir + "/file_4.h"));
  std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (access(dir.c_str(), W_OK) != 0) {
    EXPECT_EQ(call("patternSaveShape", Args().i(2).i(5).i(1)), -1);
    EXPECT_FALSE(std::filesystem::exists(dir + "/file_5.h"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/file_5.h.tmp"));
  }
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  ScriptSetSceneRoot(saved_root.c_str());
  memcpy(str_directory_qor, saved_dir, sizeof saved_dir);
  std::filesystem::remove_all(dir);
}

}  // namespace

// The built-in digit drawings load as patterns 0 to 71 with their digits,
// load the same bins every time, and serve as a reference set: a drawing of
// the set matched against the other 71 mostly finds its own digit.
TEST_F(PatternRows, TheDigitSetLoadsAndRecognisesItsDigits) {
  call("patternSetting", Args().i(400));  // fewer test lines: 72 x 71 comparisons below
  EXPECT_EQ(call("patternSetNumbers", Args()), 72);
  EXPECT_EQ(call("patternGetAffect", Args().i(37)), 0);
  EXPECT_EQ(call("patternGetAffect", Args().i(71)), 7);
  EXPECT_EQ(call("patternGetAffect", Args().i(5)), 6);
  auto bins = [](int n) {
    char text[64] = "";
    call("patternGet", Args().i(n).t(text, sizeof text));
    return std::string(text);
  };
  std::vector<std::string> first;
  for (int n = 0; n < kDigitSampleCount; n++) first.push_back(bins(n));
  EXPECT_EQ(call("patternSetNumbers", Args()), 72);
  for (int n = 0; n < kDigitSampleCount; n++) EXPECT_EQ(bins(n), first[size_t(n)]) << n;

  Variable* s = fn->NewVar1("digit_starts", VAR_FLOAT_ARRAY, 3 * 17, 1);
  Variable* e = fn->NewVar1("digit_ends", VAR_FLOAT_ARRAY, 3 * 17, 1);
  ASSERT_TRUE(s && e && s->data_float && e->data_float);
  char a[] = "digit_starts", b[] = "digit_ends";
  ASSERT_EQ(call("patternRegister", Args().t(a).t(b)), 0);
  int right = 0;
  for (int n = 0; n < kDigitSampleCount; n++) {
    const DigitSample& d = kDigitSamples[n];
    ASSERT_LE(d.count, 17);
    // Drawn larger, elsewhere, and wider than high as a hand might.
    for (int i = 0; i < d.count; i++) {
      float* p = s->data_float + 3 * i;
      float* q = e->data_float + 3 * i;
      p[0] = 40 + 120 * d.vects[i][0], p[1] = 10 + 90 * d.vects[i][1], p[2] = 0;
      q[0] = 40 + 120 * d.vects[i][2], q[1] = 10 + 90 * d.vects[i][3], q[2] = 0;
    }
    int best = -1, best_score = 0;
    for (int m = 0; m < kDigitSampleCount; m++) {
      if (m == n) continue;
      const int score = call("patternCompare", Args().i(m).i(d.count));
      ASSERT_GE(score, 0) << n << " against " << m;
      if (best < 0 || score < best_score) best = m, best_score = score;
    }
    right += kDigitSamples[best].value == d.value ? 1 : 0;
  }
  EXPECT_GE(right, 54) << "of 72 drawings found their own digit";  // 69 at 400 test lines
}
