// Thick strokes, bands and discs: their triangles (counts, caps, corners,
// the stroke of no length), their union area against shapely's round
// buffer of the segment, and the rows drawn on llvmpipe through the shared
// batch, one draw a call and full batches for a stroke that needs more.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "formats/image.h"
#include "mesh/stroke_shapes.h"
#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/recognition/modelling_rows.h"
#include "script/compiler/fault.h"
#include "script/compiler/program.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/own_scene.h"
#include "tests/scene/gl_scene.h"
#include "tests/support/support.h"

using builtin_test::Args;
using builtin_test::call;
namespace st = qor::stroke;

namespace {

float area(const st::Tri& t) {
  return 0.5f * std::fabs((t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.x[2] - t.x[0]) * (t.y[1] - t.y[0]));
}

float far_from(const std::vector<st::Tri>& tris, size_t first, size_t step, float x, float y) {
  float d = 0;
  for (size_t i = first; i < tris.size(); i += step)
    for (int c = 0; c < 3; c++) d = std::fmax(d, std::hypot(tris[i].x[c] - x, tris[i].y[c] - y));
  return d;
}

TEST(StrokeShapes, TriangleCountsAndCaps) {
  struct Case {
    float R, R2;
    size_t triangles;
  } cases[] = {{20, 20, 14}, {0, 0, 10}, {4, 12, 12}, {8, 8, 12}, {7.9f, 7.9f, 10}};
  for (const Case& c : cases) {
    std::vector<st::Tri> t;
    ASSERT_TRUE(st::RoundStroke(10, 10, 60, 30, c.R, c.R2, t));
    EXPECT_EQ(t.size(), c.triangles) << c.R << " " << c.R2;
  }
  // R = R2 = 0: every triangle has no area.
  std::vector<st::Tri> thin;
  st::RoundStroke(10, 10, 60, 30, 0, 0, thin);
  for (const st::Tri& t : thin) EXPECT_EQ(area(t), 0.0f);
  // R 4 at the start, 12 at the end: after the body, end and start cap
  // triangles alternate, each cap a half disc of its own radius.
  std::vector<st::Tri> t;
  st::RoundStroke(0, 0, 100, 0, 4, 12, t);
  EXPECT_NEAR(far_from(t, 2, 2, 100, 0), 12.0f, 1e-4f);
  EXPECT_NEAR(far_from(t, 3, 2, 0, 0), 4.0f, 1e-4f);
  for (size_t i = 2; i < t.size(); i += 2) EXPECT_GE(std::fmin(t[i].x[1], t[i].x[2]), 100.0f - 1e-4f) << "beyond P2";
  for (size_t i = 3; i < t.size(); i += 2) EXPECT_LE(std::fmax(t[i].x[1], t[i].x[2]), 1e-4f) << "before P1";
}

TEST(StrokeShapes, BandsDiscsAndRefusals) {
  std::vector<st::Tri> band, wide, across;
  ASSERT_TRUE(st::Band(0, 0, 100, 0, 10, 10, false, false, band));
  ASSERT_EQ(band.size(), 2u);
  // (P1 + R p, P2 - R2 p, P2 + R2 p): p is (0, 1) along +x.
  EXPECT_FLOAT_EQ(band[0].x[0], 0);
  EXPECT_FLOAT_EQ(band[0].y[0], 10);
  EXPECT_FLOAT_EQ(band[0].x[1], 100);
  EXPECT_FLOAT_EQ(band[0].y[1], -10);
  EXPECT_FLOAT_EQ(band[1].y[1], -10);  // P1 - R p
  EXPECT_EQ(band[0].u[1], 1.0f);        // P2 - R2 p: (1, 1)
  EXPECT_EQ(band[0].v[1], 1.0f);
  EXPECT_EQ(band[1].u[1], 0.0f);  // P1 - R p: (0, 1) along, (1, 0) across
  EXPECT_EQ(band[1].v[1], 1.0f);
  ASSERT_TRUE(st::Band(0, 0, 100, 0, 10, 10, true, false, across));
  EXPECT_EQ(across[1].u[1], 1.0f);
  EXPECT_EQ(across[1].v[1], 0.0f);
  ASSERT_TRUE(st::Band(0, 0, 100, 0, 10, 10, false, true, wide));
  float lo = 1e9f, hi = -1e9f;
  for (const st::Tri& t : wide)
    for (float x : t.x) lo = std::fmin(lo, x), hi = std::fmax(hi, x);
  EXPECT_FLOAT_EQ(lo, -10);
  EXPECT_FLOAT_EQ(hi, 110);

  std::vector<st::Tri> disc;
  ASSERT_TRUE(st::Disc(5, 7, 3, disc));
  ASSERT_EQ(disc.size(), 64u);
  EXPECT_FLOAT_EQ(disc[0].x[0], 8);
  EXPECT_FLOAT_EQ(disc[0].y[0], 7);
  EXPECT_FLOAT_EQ(disc[0].x[1], 5 + 3 * std::cos(float(M_PI) / 32));
  EXPECT_FLOAT_EQ(disc[0].y[1], 7 + 3 * std::sin(float(M_PI) / 32));
  EXPECT_FLOAT_EQ(disc[0].x[2], 5);

  // A stroke of no length is the disc of its larger half-width.
  std::vector<st::Tri> dot;
  ASSERT_TRUE(st::RoundStroke(3, 4, 3, 4, 2, 6, dot));
  float sum = 0;
  for (const st::Tri& t : dot) {
    sum += area(t);
    for (int c = 0; c < 3; c++) EXPECT_LE(std::hypot(t.x[c] - 3, t.y[c] - 4), 6.0f + 1e-4f);
  }
  const int n = st::CapTriangles(6, 6);
  EXPECT_NEAR(sum, n * 36 * std::sin(float(M_PI) / n), 1e-3f) << "a regular 2n-gon of radius 6";
  std::vector<st::Tri> none;
  EXPECT_TRUE(st::Band(1, 1, 1, 1, 5, 5, false, false, none));
  EXPECT_TRUE(none.empty()) << "a band of no length has no direction";

  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(st::RoundStroke(0, 0, nan, 0, 1, 1, none));
  EXPECT_FALSE(st::RoundStroke(0, 0, 1, 0, inf, 1, none));
  EXPECT_FALSE(st::Band(0, 0, 1, 0, 1, nan, false, true, none));
  EXPECT_FALSE(st::Disc(0, 0, inf, none));
  std::vector<float> xy;
  EXPECT_FALSE(st::CirclePoints(nan, 0, 1, xy));
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(xy.empty());
  // Radii past the cap's bound keep a bounded count.
  EXPECT_EQ(st::CapTriangles(1e30f, 0), st::kMaxCapTriangles);
}

// Seeded strokes (half-widths 16 to 64, lengths of 6 radii and more):
// the union of their triangles is within 1 % of shapely's round buffer of
// the segment. The caps are polygons of n steps a half (4 under a
// half-width of 8, 5 under 16), so short strokes of small half-widths fall
// further short of a round cap (1.1 % for 5 steps at 6 radii).
TEST(StrokeShapes, UnionAreaAsShapelysBuffer) {
  std::mt19937 rng(117);
  auto uniform = [&](float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(rng() % 100000) / 100000.0f;
  };
  struct Stroke {
    float x1, y1, x2, y2, R;
    std::vector<st::Tri> tris;
  };
  std::vector<Stroke> strokes;
  for (int k = 0; k < 200; k++) {
    Stroke s;
    s.R = uniform(16, 64);
    const float len = uniform(6 * s.R, 6 * s.R + 300), a = uniform(0, 6.2831f);
    s.x1 = uniform(-500, 500);
    s.y1 = uniform(-500, 500);
    s.x2 = s.x1 + len * std::cos(a);
    s.y2 = s.y1 + len * std::sin(a);
    ASSERT_TRUE(st::RoundStroke(s.x1, s.y1, s.x2, s.y2, s.R, s.R, s.tris));
    strokes.push_back(std::move(s));
  }
  const std::string path = testing::TempDir() + "strokes.bin";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const int32_t count = static_cast<int32_t>(strokes.size());
  std::fwrite(&count, 4, 1, f);
  for (const Stroke& s : strokes) {
    const float head[5] = {s.x1, s.y1, s.x2, s.y2, s.R};
    std::fwrite(head, 4, 5, f);
    const int32_t n = static_cast<int32_t>(s.tris.size());
    std::fwrite(&n, 4, 1, f);
    for (const st::Tri& t : s.tris) {
      const float c[6] = {t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2]};
      std::fwrite(c, 4, 6, f);
    }
  }
  std::fclose(f);
  const std::string out = qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR
                                               "/tests/scene/builtins/recognition/stroke_area_reference.py '" + path +
                                               "' 2>/dev/null");
  std::remove(path.c_str());
  if (out.empty()) QOR_SKIP_OR_FAIL("python3-shapely missing");
  std::istringstream in(out);
  double worst = 0;
  for (size_t k = 0; k < strokes.size(); k++) {
    double ours, theirs;
    ASSERT_TRUE(in >> ours >> theirs) << k;
    ASSERT_GT(theirs, 0) << k;
    worst = std::fmax(worst, std::fabs(ours - theirs) / theirs);
  }
  EXPECT_LT(worst, 0.01);
  std::printf("stroke areas against shapely's buffer: %.3f %% at most\n", 100 * worst);
}

constexpr int kSize = 32;  // the test context's surface

std::vector<uint8_t> frame_of(const std::function<void()>& draw, float clear = 0) {
  Render.BEGIN();
  Render.SetViewport(0, 0, kSize, kSize);
  Render.SetProjection(kSize, kSize);
  Render.ClearVideoAndZBuffer(clear, clear, clear, 1);
  draw();
  Render.Flush();
  Render.END();
  Render.FlipDoubleBuffer();
  IMAGE_DATAS img;
  Render.GetScreenRAW(&img);
  std::vector<uint8_t> px(img.data, img.data + size_t(img.width) * img.height * 4);
  std::free(img.data);
  return px;
}

int lit(const std::vector<uint8_t>& px) {
  int n = 0;
  for (size_t i = 0; i < px.size(); i += 4) n += px[i] > 128;
  return n;
}

bool lit_at(const std::vector<uint8_t>& px, int x, int y) { return px[(size_t(y) * kSize + x) * 4] > 128; }

// The rows drawn on llvmpipe: a stroke covers about its area, where it
// lies (y down the surface), in one draw of the batch; a stroke needing
// 10,010 triangles is drawn in three full batches.
TEST(StrokeRowsGL, StrokesAndDiscsDrawWhereTheyLie) {
  if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  ScriptBuiltinsInstall();
  Render.SetParams(PARAM_CULL, 5);
  int draws = StrokeBuiltinsBatchDraws();
  const std::vector<uint8_t> stroke = frame_of([&] {
    EXPECT_EQ(call("drawLineStrength", Args().f(6).f(8).f(26).f(8).f(3).f(1).f(1).f(1).f(1)), 0);
  });
  EXPECT_EQ(StrokeBuiltinsBatchDraws(), draws + 1);
  const float want = 20 * 6 + 3.14159f * 9;
  EXPECT_NEAR(lit(stroke), want, 0.15f * want);
  EXPECT_TRUE(lit_at(stroke, 16, 8));
  EXPECT_TRUE(lit_at(stroke, 4, 8)) << "the start cap";
  EXPECT_FALSE(lit_at(stroke, 16, 23)) << "y runs down the surface";
  EXPECT_FALSE(lit_at(stroke, 16, 13));

  const std::vector<uint8_t> disc = frame_of([&] {
    EXPECT_EQ(call("drawCircleSolid", Args().f(16).f(22).f(6).f(1).f(1).f(1).f(1)), 0);
  });
  EXPECT_NEAR(lit(disc), 3.14159f * 36, 0.15f * 3.14159f * 36);
  EXPECT_TRUE(lit_at(disc, 16, 22));
  EXPECT_FALSE(lit_at(disc, 16, 10));

  const std::vector<uint8_t> ring = frame_of([&] {
    EXPECT_EQ(call("drawCircle", Args().f(16).f(16).f(12).f(1).f(1).f(1)), 0);
  });
  EXPECT_FALSE(lit_at(ring, 16, 16)) << "an outline only";
  EXPECT_GT(lit(ring), 40);

  // Textured bands take the chosen texture: the white one here.
  Render.SetTexture(1023);
  const std::vector<uint8_t> band = frame_of([&] {
    EXPECT_EQ(call("drawLineStrengthTexture", Args().f(6).f(16).f(26).f(16).f(2).f(1).f(1).f(1).f(1)), 0);
  });
  EXPECT_NEAR(lit(band), 20 * 4, 0.2f * 20 * 4);
  Render.SetTexture(1023);
  const std::vector<uint8_t> longer = frame_of([&] {
    EXPECT_EQ(call("drawLineStrengthTextureR", Args().f(6).f(16).f(26).f(16).f(2).f(1).f(1).f(1).f(1)), 0);
  });
  EXPECT_NEAR(lit(longer), 24 * 4, 0.2f * 24 * 4);
  EXPECT_TRUE(lit_at(longer, 4, 16)) << "lengthened by R";
  EXPECT_FALSE(lit_at(band, 4, 16));

  // R 40,000: 5,004 triangles a cap, 10,010 in all, three batches.
  draws = StrokeBuiltinsBatchDraws();
  const std::vector<uint8_t> huge = frame_of([&] {
    EXPECT_EQ(call("drawLineStrength", Args().f(16).f(16).f(17).f(16).f(40000).f(1).f(1).f(1).f(1)), 0);
  });
  EXPECT_EQ(StrokeBuiltinsBatchDraws(), draws + 3);
  EXPECT_EQ(lit(huge), kSize * kSize) << "the whole surface";
  // Arguments that are not numbers draw nothing.
  draws = StrokeBuiltinsBatchDraws();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<uint8_t> none = frame_of([&] {
    EXPECT_EQ(call("drawLineStrength", Args().f(nan).f(16).f(17).f(16).f(4).f(1).f(1).f(1).f(1)), 0);
    EXPECT_EQ(call("drawCircleSolid", Args().f(16).f(16).f(nan).f(1).f(1).f(1).f(1)), 0);
  });
  EXPECT_EQ(StrokeBuiltinsBatchDraws(), draws);
  EXPECT_EQ(lit(none), 0);
}

// patternDrawlines draws the last stroke given to a histogram, normalised,
// in black 5 pixels thick over the quarter of the surface at the origin:
// one round stroke per segment; before any stroke, nothing.
class PatternDrawGL : public builtin_test::OwnScene {
 protected:
  void SetUp() override {
    OwnScene::SetUp();
    fn = program->CreateFAnnexes("drawer", 0);
    fn->program = program.get();
    function_in_execution = fn;
  }
  void TearDown() override {
    function_in_execution = nullptr;
    OwnScene::TearDown();
  }
  std::unique_ptr<Program> program = std::make_unique<Program>();
  Fonction* fn = nullptr;
};

TEST_F(PatternDrawGL, TheLastStrokeIsDrawnInTheOriginsQuarter) {
  if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  ScriptBuiltinsInstall();
  Variable* starts = fn->NewVar1("starts", VAR_FLOAT_ARRAY, 3 * 4, 1);
  Variable* ends = fn->NewVar1("ends", VAR_FLOAT_ARRAY, 3 * 4, 1);
  ASSERT_TRUE(starts && ends && starts->data_float && ends->data_float);
  const float bow[4][4] = {{0, 0, 10, 10}, {10, 10, 10, 0}, {10, 0, 0, 10}, {0, 10, 0, 0}};
  for (int i = 0; i < 4; i++) {
    float* a = starts->data_float + 3 * i;
    float* b = ends->data_float + 3 * i;
    a[0] = bow[i][0], a[1] = bow[i][1], a[2] = 0, b[0] = bow[i][2], b[1] = bow[i][3], b[2] = 0;
  }
  char a[] = "starts", b[] = "ends";
  ASSERT_EQ(call("patternRegister", Args().t(a).t(b)), 0);
  Render.SetParams(PARAM_CULL, 5);
  int draws = StrokeBuiltinsBatchDraws();
  ASSERT_EQ(call("patternCalculate", Args().i(1).i(4)), 0);
  EXPECT_EQ(StrokeBuiltinsBatchDraws(), draws);
  const std::vector<uint8_t> px = frame_of([&] { EXPECT_EQ(call("patternDrawlines", Args()), 0); }, 1);
  EXPECT_EQ(StrokeBuiltinsBatchDraws(), draws + 4) << "one stroke a segment";
  int dark = 0, dark_far = 0;
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++) {
      const bool d = px[(size_t(y) * kSize + x) * 4] < 64;
      dark += d;
      dark_far += d && (x > kSize / 2 + 6 || y > kSize / 2 + 6);
    }
  EXPECT_GT(dark, 100) << "the bow, 5 pixels thick, over 16 x 16 pixels";
  EXPECT_EQ(dark_far, 0);
}

}  // namespace
