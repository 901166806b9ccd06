// Form booleans against Clipper on random overlapping regular polygons:
// where Clipper's union or difference is one outline, ours has its area
// and covers it (intersection over union above 0.999).
#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <memory>
#include <random>

#include "mesh/bsp/form.h"

namespace {

using namespace ClipperLib;

constexpr double SCALE = 1e6;

Path ToPath(const CForm& f) {
  Path p;
  for (int i = 0; i < f.nb; i++)
    p.push_back(IntPoint((cInt)std::llround((f.coords[i].x + f.position.x) * SCALE),
                         (cInt)std::llround((f.coords[i].y + f.position.y) * SCALE)));
  return p;
}

Paths ClipRun(ClipType op, const Paths& a, const Paths& b) {
  Clipper c;
  c.AddPaths(a, ptSubject, true);
  c.AddPaths(b, ptClip, true);
  Paths out;
  c.Execute(op, out, pftNonZero, pftNonZero);
  return out;
}

double AreaOf(const Paths& p) {
  double a = 0;
  for (const Path& x : p) a += Area(x);
  return a / (SCALE * SCALE);
}

// A regular polygon of n points (every corner turns at least 36 degrees,
// far beyond the straight-corner tolerance with which results are
// simplified), turned and placed at random: counter-clockwise.
void Polygon(CForm& f, std::mt19937& rng, int n, float cx) {
  std::uniform_real_distribution<float> ut(0, 360), ur(3, 5), uy(-1, 1);
  f.circle(ur(rng), n);
  FORM_ROTATE(&f, ut(rng));
  float dy = uy(rng);
  for (int i = 0; i < n; i++) f.coords[i] = {f.coords[i].x + cx, f.coords[i].y + dy};
}

// Whether the outline has a corner the result's simplification removes
// (straight within the SMALLF3 cosine margin): such a case is not compared.
bool HasStraightCorner(const Path& p) {
  size_t n = p.size();
  for (size_t i = 0; i < n; i++) {
    const IntPoint &a = p[(i + n - 1) % n], &b = p[i], &c = p[(i + 1) % n];
    double ex = double(c.X - b.X), ey = double(c.Y - b.Y), fx = double(b.X - a.X), fy = double(b.Y - a.Y);
    double l = std::sqrt((ex * ex + ey * ey) * (fx * fx + fy * fy));
    if (l > 0 && std::fabs(ex * fx + ey * fy) / l > 1 - SMALLF3) return true;
  }
  return false;
}

TEST(FormBooleanAgainstClipper, UnionAndDifferenceOfRandomForms) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> ud(2, 6);
  auto a = std::make_unique<CForm>(), b = std::make_unique<CForm>(), r = std::make_unique<CForm>();
  int compared = 0;
  for (int k = 0; k < 200; k++) {
    Polygon(*a, rng, 3 + k % 8, 0);
    Polygon(*b, rng, 3 + (k / 8) % 8, ud(rng));
    for (int add : {1, 0}) {
      Paths ref = ClipRun(add ? ctUnion : ctDifference, {ToPath(*a)}, {ToPath(*b)});
      if (ref.size() != 1) continue;  // several outlines: ours traces one
      if (HasStraightCorner(ref[0])) continue;
      ASSERT_TRUE(Boolean(a.get(), b.get(), r.get(), add)) << k;
      ASSERT_GE(r->nb, 3) << k;
      Paths ours{ToPath(*r)};
      double inter = AreaOf(ClipRun(ctIntersection, ours, ref)), uni = AreaOf(ClipRun(ctUnion, ours, ref));
      EXPECT_GT(inter / uni, 0.999) << k << (add ? " union" : " difference");
      EXPECT_NEAR(AreaOf(ours), AreaOf(ref), 1e-3 * AreaOf(ref)) << k;
      compared++;
    }
  }
  EXPECT_GT(compared, 250);
}

}  // namespace
