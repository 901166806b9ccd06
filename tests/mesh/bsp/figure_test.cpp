// Figures: copies, hole splicing, the hull pass, orientation and
// disjointness (checked against shapely on random polygons) and the
// simplification variants.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/bsp/figure.h"
#include "mesh/object3d.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace {

std::vector<CVertex> Verts(const std::vector<CVector>& p) {
  std::vector<CVertex> v(p.size());
  for (size_t i = 0; i < p.size(); i++) {
    memset(static_cast<void*>(&v[i]), 0, sizeof(CVertex));
    v[i].Stok = p[i];
  }
  return v;
}

std::vector<int> Range(int n) {
  std::vector<int> r;
  for (int i = 0; i < n; i++) r.push_back(i);
  return r;
}

const CVector Z{0, 0, 1};

TEST(Figure, CopiesAndSplice) {
  CFigure a, b, c;
  b.Copy(&a);
  EXPECT_EQ(b.List.count, 0);
  a.SetPoints({1, 2, 3});
  c.InvCopy(&a);
  EXPECT_EQ(c.Points(), (std::vector<int>{3, 2, 1}));
  CFigure o, hole;
  o.SetPoints({0, 1, 2, 3});
  hole.SetPoints({7, 8, 9});
  EXPECT_TRUE(o.Add(1, &hole, 1));
  EXPECT_EQ(o.Points(), (std::vector<int>{0, 1, 8, 9, 7, 8, 1, 2, 3}));
  // Positions outside either figure change nothing.
  for (auto [at, from] : {std::pair{-1, 0}, {9, 0}, {0, 3}, {0, -1}}) {
    EXPECT_FALSE(o.Add(at, &hole, from)) << at << " " << from;
    EXPECT_EQ(o.List.count, 9);
  }
}

TEST(Figure, HullAndSens) {
  std::vector<CVertex> v = Verts({{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {2, 2, 0}, {0, 2, 0}});
  CFigure f;
  f.SetPoints(Range(5));
  EXPECT_TRUE(f.ConvexHull(v.data(), Z));
  EXPECT_EQ(f.Points(), (std::vector<int>{0, 2, 3, 4}));
  CFigure empty;
  EXPECT_FALSE(empty.ConvexHull(v.data(), Z));
  EXPECT_FALSE(empty.Sens(1, v.data(), Z));
  std::vector<CVertex> sq = Verts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  CFigure s, r;
  s.SetPoints({0, 1, 2, 3});
  r.SetPoints({3, 2, 1, 0});
  EXPECT_TRUE(s.Sens(1, sq.data(), Z));
  EXPECT_FALSE(r.Sens(1, sq.data(), Z));
  EXPECT_FALSE(s.Sens(-1, sq.data(), Z));
  EXPECT_EQ(s.List.count, 4);  // unchanged
}

TEST(Figure, Simplifications) {
  // A square with a side midpoint (4) between 0 and 1.
  std::vector<CVertex> v = Verts({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 0, 0}});
  struct Case {
    int marks[3];  // Fixed of 0, 4, 1
    int count;
  };
  for (const Case& k : {Case{{0, 0, 0}, 4}, Case{{1, 1, 1}, 4}, Case{{0, 1, 0}, 5}, Case{{1, 1, 0}, 5}}) {
    v[0].Fixed = k.marks[0];
    v[4].Fixed = k.marks[1];
    v[1].Fixed = k.marks[2];
    v[2].Fixed = v[3].Fixed = k.marks[0];
    CFigure f;
    f.SetPoints({0, 4, 1, 2, 3});
    f.OptimizeFromPreserve(v.data());
    EXPECT_EQ(f.List.count, k.count) << k.marks[0] << k.marks[1] << k.marks[2];
  }
  for (CVertex& x : v) x.Fixed = 0;
  // Coincident points end empty; two points stay.
  std::vector<CVertex> same = Verts({{1, 1, 0}, {1, 1, 0}, {1, 1, 0}});
  CFigure c, two;
  c.SetPoints({0, 1, 2});
  c.OptimizeFromPreserve(same.data());
  EXPECT_EQ(c.List.count, 0);
  two.SetPoints({0, 1});
  two.OptimizeFromPreserve(v.data());
  EXPECT_EQ(two.List.count, 2);
  // A tiny triangle vanishes in the huge pass; the square keeps its corners.
  const float t = SMALLF3 / 5;
  std::vector<CVertex> tiny = Verts({{0, 0, 0}, {t, 0, 0}, {0, t, 0}});
  CFigure tf, sq;
  tf.SetPoints({0, 1, 2});
  tf.OptimizeHugeFrom(tiny.data());
  EXPECT_EQ(tf.List.count, 0);
  sq.SetPoints({0, 4, 1, 2, 3});
  sq.preOptimizeFrom(v.data());
  EXPECT_EQ(sq.Points(), (std::vector<int>{0, 1, 2, 3}));
  // The huge pass keeps a point in line between long edges.
  sq.SetPoints({0, 4, 1, 2, 3});
  sq.OptimizeHugeFrom(v.data());
  EXPECT_EQ(sq.List.count, 5);
}

const char* Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 "; }

// Random star-shaped polygons: Sens against LinearRing.is_ccw, Disjoint
// against "no point of the other inside" by Polygon.contains.
TEST(Figure, SensAndDisjointAgreeWithShapely) {
  if (!qor_test::have_python_modules("shapely"))
    QOR_SKIP_OR_FAIL("python3-shapely is not installed");
  srand(5);
  const int n = 40;
  std::vector<std::vector<CVector>> polys;
  for (int k = 0; k < n; k++) {
    std::vector<CVector> p;
    const int m = 5 + rand() % 8;
    const float cx = (float)(rand() % 7), cy = (float)(rand() % 7), r = 1 + (float)(rand() % 4);
    for (int i = 0; i < m; i++) {
      const float a = TWO_PI * (i + 0.2f * ((float)rand() / (float)RAND_MAX)) / m * (k % 2 ? 1 : -1);
      const float rr = r * (0.5f + 0.5f * (float)rand() / (float)RAND_MAX);
      p.push_back(CVector{cx + rr * std::cos(a), cy + rr * std::sin(a), 0});
    }
    polys.push_back(p);
  }
  const std::string path = testing::TempDir() + "qor_figures.txt";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  for (auto& p : polys) {
    for (auto& q : p) fprintf(f, "%.9g %.9g ", q.x, q.y);
    fprintf(f, "\n");
  }
  fclose(f);
  const std::string script =
      "import sys\nfrom shapely.geometry import LinearRing, Polygon, Point\n"
      "P=[list(map(float,l.split())) for l in open(sys.argv[1]) if l.strip()]\n"
      "R=[[(p[2*i],p[2*i+1]) for i in range(len(p)//2)] for p in P]\n"
      "for r in R: print(int(LinearRing(r).is_ccw))\n"
      "for a in R:\n  print(' '.join(str(int(not any(Polygon(a).contains(Point(q)) for q in b))) for b in R))\n";
  const std::string sp = testing::TempDir() + "qor_figures.py";
  FILE* s = fopen(sp.c_str(), "w");
  fputs(script.c_str(), s);
  fclose(s);
  std::istringstream out(qor_peer::Output(std::string(Python()) + sp + " " + path));
  for (int k = 0; k < n; k++) {
    std::vector<CVertex> v = Verts(polys[k]);
    CFigure fig;
    fig.SetPoints(Range((int)v.size()));
    int ccw;
    ASSERT_TRUE(out >> ccw);
    EXPECT_EQ(fig.Sens(1, v.data(), Z), ccw == 1) << k;
  }
  int disagree = 0;
  for (int a = 0; a < n; a++)
    for (int b = 0; b < n; b++) {
      int want;
      ASSERT_TRUE(out >> want);
      std::vector<CVector> both = polys[a];
      both.insert(both.end(), polys[b].begin(), polys[b].end());
      std::vector<CVertex> v = Verts(both);
      CFigure fa, fb;
      std::vector<int> ia = Range((int)polys[a].size()), ib;
      for (size_t i = 0; i < polys[b].size(); i++) ib.push_back((int)(polys[a].size() + i));
      fa.SetPoints(ia);
      fb.SetPoints(ib);
      // An outline against itself: its points lie on its border, which
      // the BSP may count either way.
      if (a == b) continue;
      // The tree's inside is that of outlines wound clockwise about the
      // normal, as the faces are (the even ones here): test those.
      if (a % 2 == 1) continue;
      disagree += fa.Disjoint(v.data(), (int)v.size(), Z, &fb) != (want == 1);
    }
  EXPECT_EQ(disagree, 0);
}

// Random polygons with points in line inserted on their edges and points
// repeated: every simplification keeps the area shapely measures.
TEST(Figure, SimplificationsKeepTheAreaOfShapely) {
  if (!qor_test::have_python_modules("shapely"))
    QOR_SKIP_OR_FAIL("python3-shapely is not installed");
  srand(11);
  using Simplify = void (CFigure::*)(const CVertex*);
  const Simplify forms[] = {&CFigure::OptimizeFrom, &CFigure::OptimizeFromPreserve, &CFigure::preOptimizeFrom,
                            &CFigure::OptimizeHugeFrom};
  const std::string path = testing::TempDir() + "qor_simplified_" + std::to_string(getpid()) + ".txt";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  const int n = 30;
  size_t removed = 0;  // by OptimizeFrom: the checks are not vacuous
  for (int k = 0; k < n; k++) {
    std::vector<CVector> p;
    // Stars of alternating radii: no corner of their own lies nearly in
    // line (those the simplifications may drop within their tolerance).
    const int m = 2 * (3 + rand() % 3);
    const float r = 2 + (float)(rand() % 3);
    for (int i = 0; i < m; i++) {
      const float a = -TWO_PI * (i + 0.3f * ((float)rand() / (float)RAND_MAX)) / m;
      const float rr = r * (i % 2 ? 0.5f : 1.0f) * (0.9f + 0.1f * (float)rand() / (float)RAND_MAX);
      const CVector q{rr * std::cos(a), rr * std::sin(a), 0};
      if (!p.empty() && rand() % 2) {
        // A point in line halfway along the edge, and a repeated one.
        p.push_back((p.back() + q) * 0.5f);
        if (rand() % 2) p.push_back(p.back());
      }
      p.push_back(q);
    }
    std::vector<CVertex> v = Verts(p);
    for (Simplify s : forms) {
      CFigure fig;
      fig.SetPoints(Range((int)v.size()));
      (fig.*s)(v.data());
      if (s == forms[0]) removed += v.size() - fig.Points().size();
      for (int i : Range((int)v.size())) fprintf(f, "%.9g %.9g ", p[(size_t)i].x, p[(size_t)i].y);
      fprintf(f, "|");
      for (int i : fig.Points()) fprintf(f, " %.9g %.9g", p[(size_t)i].x, p[(size_t)i].y);
      fprintf(f, "\n");
    }
  }
  fclose(f);
  EXPECT_GT(removed, (size_t)n);
  const std::string script =
      "import sys\nfrom shapely.geometry import Polygon\n"
      "for l in open(sys.argv[1]):\n"
      "  a,b=l.split('|'); P=[list(map(float,t.split())) for t in (a,b)]\n"
      "  R=[[(q[2*i],q[2*i+1]) for i in range(len(q)//2)] for q in P]\n"
      "  A=Polygon(R[0]).area; B=Polygon(R[1]).area if len(R[1])>=3 else 0.0\n"
      "  print(abs(A-B)/A)\n";
  const std::string sp = testing::TempDir() + "qor_simplified_" + std::to_string(getpid()) + ".py";
  FILE* sf = fopen(sp.c_str(), "w");
  ASSERT_TRUE(sf);
  fputs(script.c_str(), sf);
  fclose(sf);
  std::istringstream out(qor_peer::Output(std::string(Python()) + sp + " " + path));
  for (int k = 0; k < n * 4; k++) {
    double rel;
    ASSERT_TRUE(out >> rel) << k;
    EXPECT_LT(rel, 1e-6) << "polygon " << k / 4 << " form " << k % 4;
  }
  std::remove(path.c_str());
  std::remove(sp.c_str());
}

}  // namespace
