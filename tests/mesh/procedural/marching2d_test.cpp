// Image outlines: the reference cases, the refusals, saddles, relief and
// smoothing, and outlines checked against skimage's find_contours.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mesh/procedural/marching2d.h"
#include "tests/support/support.h"

namespace {

struct Image {
  int w, h;
  std::vector<char> rgba;
  Image(int width, int height, unsigned char red = 0) : w(width), h(height), rgba((size_t)width * height * 4, (char)red) {}
  void Set(int x, int y, unsigned char red) { rgba[4 * ((size_t)x + (size_t)w * y)] = (char)red; }
  unsigned char Red(int x, int y) const { return (unsigned char)rgba[4 * ((size_t)x + (size_t)w * y)]; }
  void Fill(const std::function<unsigned char(int, int)>& f) {
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) Set(x, y, f(x, y));
  }
};

struct Owned {
  CObject3D* o;
  explicit Owned(CObject3D* p) : o(p) {}
  ~Owned() {
    if (o) {
      o->Free();
      delete o;
    }
  }
  CObject3D* operator->() const { return o; }
};

TEST(Marching2D, WholeGridsAndNulls) {
  Image white(16, 12, 1);
  Owned full(Marching2D(white.rgba.data(), 16, 12, 4, 7, 0));
  ASSERT_TRUE(full.o);
  EXPECT_EQ(full->nVertices, 4 * 3);
  EXPECT_EQ(full->nFaces, 2 * 3 * 2);
  EXPECT_EQ(full->Status, 2);
  EXPECT_EQ(full->Faces[0].nT, 7);
  EXPECT_EQ(W_MARCHING, 16);
  EXPECT_EQ(H_MARCHING, 12);

  Image black(16, 16, 0);
  EXPECT_EQ(Marching2D(black.rgba.data(), 16, 16, 4, 0, 0), nullptr);
  Image grey(16, 16, 254);
  EXPECT_EQ(Marching2DCCC(grey.rgba.data(), 16, 16, 4), nullptr);
  Owned allIn(Marching2DCCC(Image(16, 16, 255).rgba.data(), 16, 16, 4));
  ASSERT_TRUE(allIn.o);
  EXPECT_EQ(allIn->nFaces, 18);

  // Unusable arguments give null, never a division by zero or a wild read.
  struct Case {
    int w, h, cell;
  };
  for (Case c : {Case{16, 16, 0}, Case{16, 16, -3}, Case{16, 16, 9}, Case{1, 16, 1}, Case{0, 0, 1},
                 Case{-4, 16, 1}, Case{1 << 20, 1 << 20, 4}}) {
    EXPECT_EQ(Marching2D(white.rgba.data(), c.w, c.h, c.cell, 0, 0), nullptr) << c.w << " " << c.cell;
    EXPECT_EQ(Marching2DCCC(white.rgba.data(), c.w, c.h, c.cell), nullptr);
  }
  EXPECT_EQ(Marching2D(nullptr, 16, 16, 4, 0, 0), nullptr);
}

TEST(Marching2D, BlackLeftColumnsGiveFifteenFaces) {
  Image img(16, 16);
  img.Fill([](int x, int) { return x < 6 ? 0 : 200; });
  Owned m(Marching2D(img.rgba.data(), 16, 16, 4, 0, 0));
  ASSERT_TRUE(m.o);
  EXPECT_EQ(m->nFaces, 15);
  // Edge crossings lie at column 6; the diagonal walk from NE (column 8)
  // by (-1, +1) first meets black at column 5.
  int atSix = 0, atFive = 0;
  for (int v = 16; v < m->nVertices; v++) {
    atSix += std::fabs(m->Vertices[v].Map.x - 6.0f / 16) < 1e-6f;
    atFive += std::fabs(m->Vertices[v].Map.x - 5.0f / 16) < 1e-6f;
  }
  EXPECT_EQ(atSix + atFive, m->nVertices - 16);
  EXPECT_GT(atSix, 0);
  EXPECT_GT(atFive, 0);
}

// A saddle's outside corners stay uncovered: no face may hold the centre of
// the cell when the mean of its corners is outside.
TEST(Marching2D, SaddlesSplitByTheMeanOfTheCorners) {
  for (unsigned char outside : {0, 100}) {
    Image img(9, 9, outside);
    img.Fill([&](int x, int y) { return (x < 2) == (y < 2) ? 255 : outside; });
    Owned m(Marching2DCCC(img.rgba.data(), 9, 9, 4));
    ASSERT_TRUE(m.o);
    // The cell's centre, pixel (2, 2), in mesh units: 8 (2 - 4) / 9.
    const double cx = 8 * (2.0 - 4) / 9, cz = cx;
    int cover = 0;
    for (int f = 0; f < m->nFaces; f++) {
      const CVector &a = m->Faces[f].v0->Stok, &b = m->Faces[f].v1->Stok, &c = m->Faces[f].v2->Stok;
      auto side = [&](const CVector& p, const CVector& q) { return (q.x - p.x) * (cz - p.z) - (q.z - p.z) * (cx - p.x); };
      double s0 = side(a, b), s1 = side(b, c), s2 = side(c, a);
      cover += (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
    }
    if (outside == 0) {
      EXPECT_EQ(m->nFaces, 2);  // the two inside corners alone
      EXPECT_EQ(cover, 0);
    } else {
      EXPECT_EQ(m->nFaces, 4);  // mean 177.5: the centre joins them
      EXPECT_GE(cover, 1);  // on the fan's diagonal through the centre
    }
    // Every face winds the same way.
    for (int f = 0; f < m->nFaces; f++) EXPECT_GT(m->Faces[f].Norm.y * m->Faces[0].Norm.y, 0);
  }
}

TEST(Marching2D, ReliefHeights) {
  Image img(36, 36, 255);
  Owned cone(Marching2D(img.rgba.data(), 36, 36, 4, 0, 1));
  ASSERT_TRUE(cone.o);
  float top = -9, low = 9;
  for (int v = 0; v < cone->nVertices; v++) top = std::max(top, cone->Vertices[v].Stok.y), low = std::min(low, cone->Vertices[v].Stok.y);
  // Heights 0.75 at the box centre (grid point 4, 4) and -0.75 on and
  // outside the inscribed circle, before centring moves them by the mean.
  EXPECT_NEAR(top - low, 1.5f, 1e-5f);
  EXPECT_NEAR(cone->Vertices[4 + 4 * 9].Stok.y, top, 1e-6f);
  EXPECT_NEAR(cone->Vertices[0].Stok.y, low, 1e-6f);
  // Relief 7 with nothing to sample (small and dark but for red 1) is flat.
  Image faint(12, 12, 1);
  Owned flat(Marching2D(faint.rgba.data(), 12, 12, 3, 0, 7));
  ASSERT_TRUE(flat.o);
  for (int v = 0; v < flat->nVertices; v++) EXPECT_NEAR(flat->Vertices[v].Stok.y, 0, 1e-6f);
  for (int type : {2, 3, 4, 5, 6, 7, 8, -1}) {
    Owned m(Marching2D(img.rgba.data(), 36, 36, 4, 0, type));
    ASSERT_TRUE(m.o);
    float hi = -9, lo = 9;
    for (int v = 0; v < m->nVertices; v++) hi = std::max(hi, m->Vertices[v].Stok.y), lo = std::min(lo, m->Vertices[v].Stok.y);
    EXPECT_LE(hi - lo, 1.5f + 1e-5f) << type;
    if (type == 8 || type == -1) {
      EXPECT_NEAR(hi - lo, 0, 1e-6f);
    }
  }
}

TEST(Marching2D, SmoothingWeights) {
  std::vector<char> one(100, 0), out(100, 0);
  std::vector<char> flat(100, (char)77);
  tex_smooth(flat.data(), out.data(), 10, 10);
  for (char c : out) EXPECT_EQ((unsigned char)c, 77);
  // A single 249 at (5, 5): output pixel (x, y) reads it with the weight at
  // (dx, dy) = (5 - x, 5 - y), over 83 away from the borders.
  static const unsigned W[6][6] = {{0, 1, 1, 2, 1, 1}, {2, 1, 1, 0, 1, 2}, {0, 1, 2, 3, 5, 3},
                                   {3, 5, 3, 2, 1, 1}, {2, 1, 1, 3, 5, 6}, {3, 5, 6, 5, 3, 1}};
  one[55] = (char)249;
  tex_smooth(one.data(), out.data(), 10, 10);
  for (int y = 4; y <= 7; y++)
    for (int x = 4; x <= 7; x++) {
      int dx = 5 - x, dy = 5 - y;
      EXPECT_EQ((unsigned char)out[(size_t)x + 10 * y], 249 * W[dy + 3][dx + 3] / 83) << x << " " << y;
    }
  tex_smooth(one.data(), out.data(), 10, 0);  // nothing written
}

TEST(Marching2D, PointWalks) {
  Image img(10, 4);
  img.Fill([](int x, int y) { return x >= 6 || y >= 3 ? 255 : 0; });
  Owned any(Marching2DCCC(img.rgba.data(), 10, 4, 1));  // sets the walks' image size
  EXPECT_EQ(Point(img.rgba.data(), 0, 0, 1, 0), 6);
  EXPECT_EQ(Point(img.rgba.data(), 0, 0, 0, 0), 3);
  EXPECT_EQ(Point(img.rgba.data(), 7, 0, 1, 0), 9);  // no change: stops at the edge
  float x = 0, y = 0;
  PointD(img.rgba.data(), 2, 0, 1, 1, &x, &y);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 3);
  EXPECT_EQ(Point(img.rgba.data(), 50, 0, 1, 0), 50);  // outside the image: nothing read
}

// A blob outlined at cell 2 and 4: borders within one cell of skimage's
// contours at level 127.5, area within a one-cell band of the covered pixels.
TEST(Marching2D, OutlinesAgreeWithSkimageFindContours) {
  if (!qor_test::have_python_modules("skimage scipy"))
    QOR_SKIP_OR_FAIL("python3-skimage or python3-scipy not available");
  const int w = 61, h = 61;
  Image img(w, h);
  img.Fill([](int x, int y) {
    float a = std::hypot(x - 24.3f, y - 27.1f), b = std::hypot(x - 38.2f, y - 33.4f);
    return (a < 13 || b < 9) && !(std::hypot(x - 22.0f, y - 25.0f) < 4) ? 255 : 0;
  });
  // The four meshes compared in one peer run, a line of figures each.
  struct Run {
    int cell, ccc;
    std::string path;
  };
  std::vector<Run> runs;
  std::string cmd = "/usr/bin/python3 " QOR_SOURCE_DIR "/tests/mesh/procedural/outline_reference.py";
  for (int cell : {2, 4}) {
    for (int ccc : {0, 1}) {
      SCOPED_TRACE("cell " + std::to_string(cell) + " ccc " + std::to_string(ccc));
      Owned m(ccc ? Marching2DCCC(img.rgba.data(), w, h, cell) : Marching2D(img.rgba.data(), w, h, cell, 0, 0));
      ASSERT_TRUE(m.o);
      // Back to pixels: vertex 0 is grid point (0, 0), at pixel (0, 0).
      CVector o = m->Vertices[0].Stok;
      std::string path = testing::TempDir() + "qor_outline_" + std::to_string(getpid()) + "_" + std::to_string(cell) +
                         std::to_string(ccc) + ".txt";
      FILE* f = fopen(path.c_str(), "w");
      ASSERT_TRUE(f);
      fprintf(f, "%d %d\n", w, h);
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) fprintf(f, "%d\n", img.Red(x, y));
      fprintf(f, "%d %d\n", m->nVertices, m->nFaces);
      for (int v = 0; v < m->nVertices; v++)
        fprintf(f, "%.6g %.6g\n", (m->Vertices[v].Stok.x - o.x) * w / 8, (m->Vertices[v].Stok.z - o.z) * h / 8);
      for (int t = 0; t < m->nFaces; t++) fprintf(f, "%d %d %d\n", m->Faces[t].n0, m->Faces[t].n1, m->Faces[t].n2);
      fclose(f);
      cmd += " " + path;
      runs.push_back({cell, ccc, path});
    }
  }
  const std::string out = qor_test::run_output(cmd);
  for (const Run& r : runs) remove(r.path.c_str());
  const char* at = out.c_str();
  for (const Run& r : runs) {
    SCOPED_TRACE("cell " + std::to_string(r.cell) + " ccc " + std::to_string(r.ccc));
    double d1, d2, area, pixels, length;
    int used = 0;
    ASSERT_EQ(sscanf(at, "%lf %lf %lf %lf %lf%n", &d1, &d2, &area, &pixels, &length, &used), 5) << out;
    const char* end = std::strchr(at + used, '\n');
    const std::string line(at, end ? size_t(end - at) : std::strlen(at));
    at = end ? end + 1 : at + std::strlen(at);
    RecordProperty("outline" + std::to_string(r.cell) + std::to_string(r.ccc), line);
    EXPECT_LT(d1, r.cell);
    EXPECT_LT(d2, r.cell);
    EXPECT_LT(std::fabs(area - pixels), length * r.cell) << line;
  }
}

}  // namespace
