// 2D forms: the makers, the point operations and the refused counts.
#include <gtest/gtest.h>

#include <memory>

#include "mesh/bsp/form.h"

namespace {

std::unique_ptr<CForm> Form() { return std::make_unique<CForm>(); }

void ExpectPoint(const CForm& f, int i, float x, float y) {
  EXPECT_NEAR(f.coords[i].x, x, 1e-5f) << i;
  EXPECT_NEAR(f.coords[i].y, y, 1e-5f) << i;
}

float SignedArea(const CForm& f) {
  float a = 0;
  for (int i = 0; i < f.nb; i++) {
    const CVector2 &p = f.coords[i], &q = f.coords[(i + 1) % f.nb];
    a += p.x * q.y - q.x * p.y;
  }
  return 0.5f * a;
}

TEST(Form, MakersRunCounterClockwise) {
  auto f = Form();
  ASSERT_TRUE(f->circle(1, 4));
  ExpectPoint(*f, 0, 1, 0);
  ExpectPoint(*f, 1, 0, 1);
  ExpectPoint(*f, 2, -1, 0);
  ExpectPoint(*f, 3, 0, -1);
  EXPECT_GT(SignedArea(*f), 0);
  f->quad(2, 1);
  EXPECT_NEAR(SignedArea(*f), 8, 1e-5f);
  f->tri(1);
  EXPECT_NEAR(SignedArea(*f), 0.4330127f, 1e-5f);  // side 1
  EXPECT_EQ(f->tag, 0);
  ASSERT_TRUE(f->spiral(8, 2, 4));
  EXPECT_EQ(f->tag, 1);
  ExpectPoint(*f, 0, 0.5f, 0);
  ExpectPoint(*f, 7, 4 * std::cos(3.5f * 3.1415927f), 4 * std::sin(3.5f * 3.1415927f));
  for (int i = 0; i < f->nb; i++) EXPECT_EQ(f->arrayLength[i], 1.0f);
  // A count of 0 or less stores no points.
  ASSERT_TRUE(f->circle(1, -3));
  EXPECT_EQ(f->nb, 0);
}

TEST(Form, CountsBeyondTheCapacityAreRefused) {
  auto f = Form(), g = Form();
  f->quad(1, 1);
  EXPECT_FALSE(f->circle(1, FORM_MAX_POINTS + 1));
  EXPECT_FALSE(f->spiral(1 << 30, 3, 1));
  EXPECT_EQ(f->nb, 4);  // unchanged
  ASSERT_TRUE(g->circle(1, 2048));
  EXPECT_TRUE(f->subdivise(g.get()));  // 4096 points: just fits
  EXPECT_EQ(f->nb, FORM_MAX_POINTS);
  ASSERT_TRUE(g->circle(1, 2049));
  EXPECT_FALSE(f->subdivise(g.get()));
  EXPECT_EQ(f->nb, FORM_MAX_POINTS);
  EXPECT_FALSE(f->subdivise(f.get()));  // the source must be another form
}

TEST(Form, SubdiviseReverseAndRotate) {
  auto sq = Form(), out = Form();
  sq->quad(1, 1);
  ASSERT_TRUE(out->subdivise(sq.get()));
  EXPECT_EQ(out->nb, 8);
  ExpectPoint(*out, 0, -1.0f / 3, -1);
  ExpectPoint(*out, 1, 1.0f / 3, -1);
  auto line = Form();
  line->spiral(3, 0, 3);  // open: (1, 0), (2, 0), (3, 0)
  ASSERT_TRUE(out->subdivise(line.get()));
  EXPECT_EQ(out->nb, 4);
  EXPECT_EQ(out->tag, 1);
  ExpectPoint(*out, 0, 4.0f / 3, 0);
  ExpectPoint(*out, 3, 8.0f / 3, 0);
  sq->reverse();
  EXPECT_LT(SignedArea(*sq), 0);
  auto p = Form();
  p->circle(1, 1);  // the single point (1, 0)
  FORM_ROTATE(p.get(), 90);
  ExpectPoint(*p, 0, 0, -1);
  FORM_SCALE(p.get(), 2, 3);
  ExpectPoint(*p, 0, 0, -3);
}

TEST(Form, OptimizeAndDelete) {
  auto f = Form();
  f->quad(1, 1);
  f->coords[0] = {-1, -1};
  // Insert the midpoint of the first side and a repeat of the third point.
  f->nb = 6;
  f->coords[0] = {-1, -1};
  f->coords[1] = {0, -1};
  f->coords[2] = {1, -1};
  f->coords[3] = {1, 1};
  f->coords[4] = {1.005f, 1};
  f->coords[5] = {-1, 1};
  f->optimize();
  EXPECT_EQ(f->nb, 4);
  EXPECT_NEAR(SignedArea(*f), 4, 0.02f);
  // Three collinear points: one goes, and the walk stops with two.
  f->nb = 3;
  f->coords[0] = {0, 0};
  f->coords[1] = {1, 0};
  f->coords[2] = {2, 0};
  f->optimize();
  EXPECT_EQ(f->nb, 2);
  // del ignores an index out of range and keeps a single point.
  f->del(2);
  EXPECT_EQ(f->nb, 2);
  f->del(-1);
  EXPECT_EQ(f->nb, 2);
  f->del(0);
  EXPECT_EQ(f->nb, 1);
  f->del(0);
  EXPECT_EQ(f->nb, 1);
}

}  // namespace

// ---- booleans ----

namespace {

std::unique_ptr<CForm> Square(float x0, float y0, float x1, float y1) {
  auto f = Form();
  f->nb = 4;
  f->coords[0] = {x0, y0};
  f->coords[1] = {x1, y0};
  f->coords[2] = {x1, y1};
  f->coords[3] = {x0, y1};
  return f;
}

TEST(FormBoolean, UnionDifferenceAndAdd) {
  auto a = Square(-1, -1, 1, 1), b = Square(0, 0, 2, 2), r = Form();
  ASSERT_TRUE(Boolean(a.get(), b.get(), r.get(), 1));
  EXPECT_EQ(r->nb, 8);
  EXPECT_NEAR(SignedArea(*r), 7, 1e-4f);
  ASSERT_TRUE(Boolean(a.get(), b.get(), r.get(), 0));
  EXPECT_NEAR(SignedArea(*r), 3, 1e-4f);
  EXPECT_EQ(r->nb, 6);
  // A wholly inside B: the difference has no points.
  auto inner = Square(0.5f, 0.5f, 1.5f, 1.5f);
  ASSERT_TRUE(Boolean(inner.get(), b.get(), r.get(), 0));
  EXPECT_EQ(r->nb, 0);
  // Disjoint forms: only the outline whose piece comes first.
  auto far = Square(5, 5, 6, 6);
  ASSERT_TRUE(Boolean(a.get(), far.get(), r.get(), 1));
  EXPECT_NEAR(SignedArea(*r), 4, 1e-4f);
  // An empty form gives an empty result.
  auto empty = Form();
  ASSERT_TRUE(Boolean(a.get(), empty.get(), r.get(), 1));
  EXPECT_EQ(r->nb, 0);
  // Add joins the points: 4 + 3 before simplification.
  auto t = Form();
  t->tri(1);
  ASSERT_TRUE(Add(a.get(), t.get(), r.get()));
  EXPECT_EQ(r->nb, 7);
  auto big = Form();
  big->circle(1, 4000);
  EXPECT_FALSE(Add(big.get(), big.get(), r.get()));
  EXPECT_EQ(r->nb, 7);  // unchanged
}

}  // namespace
