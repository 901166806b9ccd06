// Drawing histograms, scores and crossings: the empty drawing, invariance
// under whole-unit moves and power-of-two scales, the crossing margins,
// the busy drawing whose samples pass seven crossings, the refusals, and
// self-crossing points against shapely's segment intersections.
#include "mesh/stroke_patterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

namespace st = qor::strokes;

struct Drawing {
  std::vector<CVector> s, e;
  void polyline(const std::vector<CVector>& p) {
    for (size_t i = 0; i + 1 < p.size(); i++) {
      s.push_back(p[i]);
      e.push_back(p[i + 1]);
    }
  }
  int n() const { return int(s.size()); }
};

std::vector<int32_t> hist(const Drawing& d, int nrand = 300, bool prop = false) {
  std::vector<int32_t> b(8, -7);
  st::Segment lines[st::kMaxSegments];
  EXPECT_TRUE(st::Histogram(d.s.data(), d.e.data(), d.n(), nrand, prop, b.data(), lines));
  return b;
}

Drawing digit_four() {
  Drawing d;
  d.polyline({{3, 9, 0}, {0, 3, 0}, {5, 3, 0}});
  d.polyline({{4, 9, 0}, {4, 0, 0}});
  return d;
}

TEST(StrokePatterns, EmptyAndInvariantHistograms) {
  EXPECT_EQ(hist(Drawing{}, 2000), (std::vector<int32_t>{22000, 0, 0, 0, 0, 0, 0, 0}));
  const Drawing d = digit_four();
  for (bool prop : {false, true}) {
    const std::vector<int32_t> base = hist(d, 300, prop);
    int total = 0;
    for (int v : base) total += v;
    EXPECT_EQ(total, 3300);
    EXPECT_GT(base[1] + base[2], 0);
    Drawing moved = d, scaled = d;
    for (auto* v : {&moved.s, &moved.e})
      for (CVector& p : *v) p = p + CVector{7, -3, 0};
    for (auto* v : {&scaled.s, &scaled.e})
      for (CVector& p : *v) p = {p.x * 4, p.y * (prop ? 4.0f : 0.5f), 0};
    EXPECT_EQ(hist(moved, 300, prop), base) << prop;
    EXPECT_EQ(hist(scaled, 300, prop), base) << prop;
  }
}

TEST(StrokePatterns, BusyDrawingLosesSamples) {
  Drawing d;
  for (int i = 0; i < 40; i++) {
    d.s.push_back({float(i), 0, 0});
    d.e.push_back({float(i), 40, 0});
  }
  d.s.push_back({0, 0, 0});
  d.e.push_back({39, 0.5f, 0});
  const std::vector<int32_t> b = hist(d, 200);
  int total = 0;
  for (int v : b) total += v;
  EXPECT_LT(total, 2200);
}

TEST(StrokePatterns, CrossingMargins) {
  CVector at{0, 0, 9};
  // Diagonals of a square cross at their middle.
  EXPECT_TRUE(st::Crossing({0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}, &at));
  EXPECT_FLOAT_EQ(at.x, 5);
  EXPECT_FLOAT_EQ(at.y, 5);
  EXPECT_EQ(at.z, 9);
  // Through an end point, within the margin, touching: no crossing.
  EXPECT_FALSE(st::Crossing({0, -1, 0}, {0, 1, 0}, {0, 0, 0}, {5, 0, 0}, nullptr));
  EXPECT_FALSE(st::Crossing({0.0004f, -1, 0}, {0.0004f, 1, 0}, {0, 0, 0}, {1, 0, 0}, nullptr));
  EXPECT_TRUE(st::Crossing({0.01f, -1, 0}, {0.01f, 1, 0}, {0, 0, 0}, {1, 0, 0}, nullptr));
  EXPECT_FALSE(st::Crossing({0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {2, 2, 0}, nullptr));  // zero length
  Drawing bow;
  bow.polyline({{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 0}});
  EXPECT_EQ(st::SelfCrossings(bow.s.data(), bow.e.data(), bow.n()), 1);
}

TEST(StrokePatterns, ScoresAndRefusals) {
  const Drawing d = digit_four();
  const std::vector<int32_t> h = hist(d, 300);
  int16_t same[8];
  for (int k = 0; k < 8; k++) same[k] = int16_t(h[k]);
  float score = -1;
  ASSERT_TRUE(st::Score(h.data(), same, score));
  EXPECT_EQ(score, 0.0f);
  const int32_t zero[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(st::Score(zero, same, score));
  // score of (N, 0, ...) against (0, N, 0...): 1000 x (3 + 2)
  const int32_t a[8] = {10, 0, 0, 0, 0, 0, 0, 0};
  const int16_t b[8] = {0, 10, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(st::Score(a, b, score));
  EXPECT_FLOAT_EQ(score, 5000);

  int32_t bins[8] = {5, 5, 5, 5, 5, 5, 5, 5};
  st::Segment lines[st::kMaxSegments];
  Drawing flat;
  flat.s.push_back({0, 1, 0});
  flat.e.push_back({5, 1, 0});
  EXPECT_FALSE(st::Histogram(flat.s.data(), flat.e.data(), 1, 100, false, bins, lines));
  EXPECT_TRUE(st::Histogram(flat.s.data(), flat.e.data(), 1, 100, true, bins, lines));
  Drawing dot;
  dot.s.push_back({1, 1, 0});
  dot.e.push_back({1, 1, 0});
  EXPECT_FALSE(st::Histogram(dot.s.data(), dot.e.data(), 1, 100, true, bins, lines));
  std::vector<CVector> many(257, CVector{0, 0, 0});
  EXPECT_FALSE(st::Histogram(many.data(), many.data(), 257, 100, false, bins, lines));
  EXPECT_FALSE(st::Histogram(d.s.data(), d.e.data(), d.n(), st::kMaxTestLines + 1, false, bins, lines));
  EXPECT_FALSE(st::Histogram(d.s.data(), d.e.data(), d.n(), -1, false, bins, lines));
}

TEST(StrokePatterns, SelfCrossingsMatchShapely) {
  std::mt19937 rng(1103);
  std::uniform_real_distribution<float> pos(0, 100);
  const int lines = 200;
  std::vector<Drawing> all;
  const std::string path = testing::TempDir() + "stroke_polylines.txt";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (int t = 0; t < lines; t++) {
    std::vector<CVector> p;
    const int n = 3 + int(rng() % 20);
    for (int i = 0; i < n; i++) p.push_back({pos(rng), pos(rng), 0});
    Drawing d;
    d.polyline(p);
    all.push_back(d);
    for (const CVector& q : p) fprintf(f, "%.9g %.9g ", q.x, q.y);
    fprintf(f, "\n");
  }
  fclose(f);
  const std::string script =
      "import sys\n"
      "from shapely.geometry import LineString\n"
      "for line in open(sys.argv[1]):\n"
      "    v = [float(x) for x in line.split()]\n"
      "    p = list(zip(v[0::2], v[1::2]))\n"
      "    segs = [LineString([p[i], p[i + 1]]) for i in range(len(p) - 1)]\n"
      "    out = []\n"
      "    for i in range(len(segs)):\n"
      "        for j in range(i + 2, len(segs)):\n"
      "            x = segs[i].intersection(segs[j])\n"
      "            if x.geom_type == 'Point':\n"
      "                t = min(segs[k].project(x, normalized=True) for k in (i, j))\n"
      "                t = min(t, 1 - max(segs[k].project(x, normalized=True) for k in (i, j)))\n"
      "                out.append('%d %d %.9g %.9g %.9g' % (i, j, x.x, x.y, t))\n"
      "    print(len(out), ' '.join(out))\n";
  const std::string py = testing::TempDir() + "stroke_crossings.py";
  FILE* s = fopen(py.c_str(), "w");
  ASSERT_NE(s, nullptr);
  fputs(script.c_str(), s);
  fclose(s);
  const std::string out = qor_test::run_output("/usr/bin/python3 '" + py + "' '" + path + "' 2>/dev/null");
  std::remove(path.c_str());
  std::remove(py.c_str());
  if (out.empty()) QOR_SKIP_OR_FAIL("python3-shapely missing");
  std::istringstream in(out);
  int compared = 0;
  for (int t = 0; t < lines; t++) {
    int n;
    ASSERT_TRUE(in >> n) << t;
    const Drawing& d = all[t];
    int ours = 0, margin = 0;
    for (int k = 0; k < n; k++) {
      int i, j;
      float x, y, tmin;
      ASSERT_TRUE(in >> i >> j >> x >> y >> tmin);
      CVector at{0, 0, 0};
      const bool got = st::Crossing(d.s[i], d.e[i], d.s[j], d.e[j], &at);
      // Crossings within the parameter margin of an end do not count here.
      if (tmin < 0.0009f || tmin > 0.0011f) {
        EXPECT_EQ(got, tmin > 0.001f) << t << " " << i << " " << j << " " << tmin;
      } else {
        margin++;
      }
      if (got && tmin > 0.0011f) {
        EXPECT_NEAR(at.x, x, 1e-5 * 100) << t;
        EXPECT_NEAR(at.y, y, 1e-5 * 100) << t;
        compared++;
      }
      ours += got;
    }
    // Every crossing found is one of shapely's.
    EXPECT_EQ(st::SelfCrossings(d.s.data(), d.e.data(), d.n()), ours) << t << " margin " << margin;
  }
  EXPECT_GT(compared, 1000);
}

Drawing polygon(int sides, float r) {
  Drawing d;
  std::vector<CVector> p;
  for (int i = 0; i <= sides; i++) {
    const double a = 2 * M_PI * (i % sides) / sides;
    p.push_back({float(r + r * std::cos(a)), float(r + r * std::sin(a)), 0});
  }
  d.polyline(p);
  return d;
}

TEST(StrokePatterns, ShapeCodes) {
  Drawing flat, plus, tall, wide, shallow, loop;
  // A stem down, then a small closed square at its foot.
  loop.polyline({{0, 10, 0}, {0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}});
  flat.polyline({{0, 0, 0}, {10, 0, 0}});
  plus.polyline({{0, 5, 0}, {10, 5, 0}});
  plus.polyline({{5, 0, 0}, {5, 10, 0}});
  tall.polyline({{0, 0, 0}, {10, 20, 0}});
  wide.polyline({{0, 0, 0}, {20, 10, 0}});
  // Two segments crossing at a shallow angle: no self-crossing.
  shallow.polyline({{0, 0, 0}, {10, 1, 0}});
  shallow.polyline({{0, 1, 0}, {10, 0, 0}});
  struct Case {
    const char* what;
    Drawing d;
    st::ShapeCodes want;
  } cases[] = {
      {"horizontal segment", flat, {0, 0, 0, 0}},
      {"plus sign", plus, {1, 33, 0, 1}},
      {"12-gon", polygon(12, 5), {0, 66, 16, 0}},
      {"tall", tall, {0, 33, 32 + 2 + 8, 0}},
      {"wide", wide, {0, 33, 2 + 8, 0}},
      {"shallow crossing", shallow, {1, 66, 1 + 2 + 4, 0}},
      {"low loop", loop, {256, 32, 1 + 32, 16}},
  };
  st::Segment lines[st::kMaxSegments];
  for (const Case& c : cases) {
    st::ShapeCodes got;
    ASSERT_TRUE(st::SymbolCodes(c.d.s.data(), c.d.e.data(), c.d.n(), got, lines)) << c.what;
    EXPECT_EQ(got.grossomodo, c.want.grossomodo) << c.what;
    EXPECT_EQ(got.inter, c.want.inter) << c.what;
    EXPECT_EQ(got.inter2, c.want.inter2) << c.what;
    EXPECT_EQ(got.inter3, c.want.inter3) << c.what;
    // Whole-unit moves and power-of-two scales keep the codes.
    Drawing moved = c.d;
    for (auto* v : {&moved.s, &moved.e})
      for (CVector& p : *v) p = {p.x * 2 + 3, p.y * 2 - 5, 0};
    st::ShapeCodes again;
    ASSERT_TRUE(st::SymbolCodes(moved.s.data(), moved.e.data(), moved.n(), again, lines)) << c.what;
    EXPECT_EQ(again.grossomodo * 1000000 + again.inter * 1000 + again.inter2, got.grossomodo * 1000000 + got.inter * 1000 + got.inter2) << c.what;
    EXPECT_EQ(again.inter3, got.inter3) << c.what;
  }
  // Refused: no segments, too many, no extent.
  st::ShapeCodes none{7, 7, 7, 7};
  EXPECT_FALSE(st::SymbolCodes(nullptr, nullptr, 0, none, lines));
  std::vector<CVector> many(257, CVector{1, 1, 0});
  EXPECT_FALSE(st::SymbolCodes(many.data(), many.data(), 257, none, lines));
  EXPECT_FALSE(st::SymbolCodes(many.data(), many.data(), 3, none, lines));
  EXPECT_EQ(none.inter, 7);
}

TEST(StrokePatterns, PrincipalAxes) {
  CVector a1, a2;
  st::Orientation2D(nullptr, nullptr, 0, a1, a2);
  EXPECT_EQ(a1.x, 1);
  EXPECT_EQ(a2.y, 1);
  Drawing slant;
  slant.polyline({{0, 0, 0}, {10, 1, 0}});
  st::Orientation2D(slant.s.data(), slant.e.data(), slant.n(), a1, a2);
  EXPECT_NEAR(a1.x, 10 / std::sqrt(101.0f), 1e-5);
  EXPECT_NEAR(a1.y, 1 / std::sqrt(101.0f), 1e-5);
  EXPECT_NEAR(dot(a1, a2), 0, 1e-6);
  EXPECT_GT(a2.y, 0.9f);
  Drawing square = polygon(4, 1);
  st::Orientation2D(square.s.data(), square.e.data(), square.n(), a1, a2);
  EXPECT_NEAR(a1.x, 1, 1e-6);
  EXPECT_NEAR(a2.y, 1, 1e-6);
}

}  // namespace

namespace {

TEST(StrokePatterns, HistogramsMatchNumpy) {
  std::mt19937 rng(1031);
  std::uniform_real_distribution<float> pos(0, 50);
  const int count = 12, nrand = 150;
  std::vector<Drawing> all;
  const std::string path = testing::TempDir() + "stroke_drawings.bin";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(&count, 4, 1, f);
  fwrite(&nrand, 4, 1, f);
  for (int t = 0; t < count; t++) {
    Drawing d = t == 0 ? digit_four() : Drawing{};
    if (t > 0) {
      std::vector<CVector> p;
      const int n = 2 + int(rng() % 12);
      for (int i = 0; i < n; i++) p.push_back({pos(rng), pos(rng), 0});
      d.polyline(p);
    }
    const int32_t head[2] = {d.n(), t % 2};
    fwrite(head, 4, 2, f);
    for (int i = 0; i < d.n(); i++) {
      fwrite(&d.s[i], 4, 3, f);
      fwrite(&d.e[i], 4, 3, f);
    }
    all.push_back(d);
  }
  fclose(f);
  const std::string out =
      qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/mesh/stroke_reference.py '" + path + "' 2>/dev/null");
  std::remove(path.c_str());
  if (out.empty()) QOR_SKIP_OR_FAIL("python3-numpy missing");
  std::istringstream in(out);
  for (int t = 0; t < count; t++) {
    std::vector<int32_t> want(8);
    for (int32_t& w : want) ASSERT_TRUE(in >> w) << t;
    EXPECT_EQ(hist(all[t], nrand, t % 2), want) << "drawing " << t;
  }
}

}  // namespace
