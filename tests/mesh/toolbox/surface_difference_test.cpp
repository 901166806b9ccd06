// The surface difference: the point probes, the vertical difference and the
// relief bake. Relief distances are checked against Embree's first hits,
// the written image with pngcheck and Pillow.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "mesh/toolbox/surface_difference.h"
#include "tests/mesh/fixtures.h"
#include "tests/mesh/toolbox/peers.h"
#include "tests/support/embree_scene.h"
#include "tests/support/support.h"

namespace {

struct Mesh {
  CObject3D* o;
  explicit Mesh(CObject3D* m = nullptr) : o(m) {}
  ~Mesh() { fx::Release(o); }
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;
};

// A square [x0, x0 + size] x [z0, z0 + size] at height y as two triangles,
// texture coordinates (u0 + (x - x0) / size * span, v0 + ...), wound so that
// its NormCalc points up.
CObject3D* Square(float x0, float z0, float size, float y, float u0 = 0, float v0 = 0, float span = 0.5f) {
  CObject3D* o = fx::Make({fx::V(x0, y, z0), fx::V(x0 + size, y, z0), fx::V(x0 + size, y, z0 + size), fx::V(x0, y, z0 + size)},
                          {0, 2, 1, 0, 3, 2});
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int v = 0; v < 4; v++) o->Vertices[v].Map = {u0 + uv[v][0] * span, v0 + uv[v][1] * span};
  o->CalculateNormals(-1);
  o->Calculate();
  if (o->Faces[0].NormCalc.y < 0)
    for (int f = 0; f < 2; f++) std::swap(o->Faces[f].n1, o->Faces[f].n2);
  o->SetFaces();
  o->CalculateNormals(-1);
  o->Calculate();
  return o;
}

// A grid over [0, 1]^2 in xz lifted by h(x, z), n cells a side.
CObject3D* Terrain(int n, float base) {
  CObject3D* g = fx::Grid(n);
  for (int v = 0; v < g->nVertices; v++) {
    CVector& p = g->Vertices[v].Stok;
    p.y = base + 0.3f * p.x + 0.2f * std::sin(5 * p.z);
  }
  g->CalculateNormals(-1);
  g->Calculate();
  return g;
}

TEST(SurfaceProbes, CalcIntersectionEndsAtRadiusTimesD) {
  Mesh m(Square(-10, -10, 20, 0));
  m.o->Radius = 10;
  // From (3, 5, 3) to (0, -10, 0): the plane is crossed at (2, 0, 2), not
  // under the start point.
  ASSERT_TRUE(CalcIntersection(m.o, fx::V(3, 5, 3), fx::V(0, -1, 0)));
  EXPECT_NEAR(m.o->hitPoint.x, 2.0f, 1e-4f);
  EXPECT_NEAR(m.o->hitPoint.z, 2.0f, 1e-4f);
  EXPECT_NEAR(m.o->hitRatio, 1.0f / 3.0f, 1e-4f);
  EXPECT_FALSE(CalcIntersection(m.o, fx::V(3, 5, 3), fx::V(0, 1, 0)));
}

TEST(SurfaceProbes, NearestVertices) {
  Mesh m(Square(0, 0, 1, 0));
  m.o->hitPoint = fx::V(9, 9, 9);
  EXPECT_TRUE(CalcCloser(m.o, fx::V(0.9f, 0.5f, 0.8f)));
  EXPECT_EQ(m.o->hitPoint.x, 1.0f);
  EXPECT_EQ(m.o->hitPoint.z, 1.0f);
  EXPECT_NEAR(std::fabs(m.o->hitNormal.y), 1.0f, 1e-5f);
  EXPECT_EQ(CalcCloser2(m.o, fx::V(0.9f, 0, 0.8f)), 2);
  m.o->Vertices[2].tag = 1;
  EXPECT_EQ(CalcCloser2(m.o, fx::V(0.9f, 0, 0.8f)), 1);
  for (int v = 0; v < 4; v++) m.o->Vertices[v].tag = 3;
  EXPECT_EQ(CalcCloser2(m.o, fx::V(0.9f, 0, 0.8f)), -1);
  Mesh empty(new CObject3D());
  empty.o->hitPoint = fx::V(1, 2, 3);
  EXPECT_TRUE(CalcCloser(empty.o, fx::V(0, 0, 0)));
  EXPECT_EQ(empty.o->hitPoint.y, 2.0f);
}

TEST(SurfaceProbes, CalcTagCloserTakesTheNearestHitOfNearFaces) {
  // Two squares at heights 1 and 3 over the point; face centres current.
  Mesh lo(Square(0, 0, 1, 1)), hi(Square(0, 0, 1, 3));
  lo.o->Add(hi.o);
  lo.o->Calculate();
  for (int f = 0; f < lo.o->nFaces; f++) {
    CFace& F = lo.o->Faces[f];
    F.adjCenter = (F.v0->Calc + F.v1->Calc + F.v2->Calc) * (1.0f / 3.0f);
  }
  CalcTagCloser(lo.o, fx::V(0.4f, 0, 0.3f), fx::V(0, 1, 0), 1.0f);
  EXPECT_NEAR(lo.o->hitPoint.y, 1.0f, 1e-5f);
  EXPECT_NEAR(lo.o->hitPoint.x, 0.4f, 1e-5f);
  // No centre within 5 r: (0, 0, 0).
  lo.o->hitPoint = fx::V(7, 7, 7);
  CalcTagCloser(lo.o, fx::V(0.4f, 0, 0.3f), fx::V(0, 1, 0), 0.1f);
  EXPECT_EQ(lo.o->hitPoint.x, 0.0f);
  EXPECT_EQ(lo.o->hitPoint.y, 0.0f);
  EXPECT_EQ(lo.o->hitPoint.z, 0.0f);
}

TEST(SurfaceDifference, VerticalGapAboveCountsWholeBelowAQuarter) {
  struct Case {
    float yB, expect;  // B's height; A's new world height (A's top is 0)
  };
  for (const Case c : {Case{2.0f, 2.0f}, Case{-2.0f, -0.5f}}) {
    Mesh a(fx::Make({fx::V(0, 0, 0), fx::V(1, 0, 0), fx::V(0, 0, 1)}, {0, 1, 2}));
    a.o->Coo = fx::V(5, 1, -2);
    a.o->Rot = fx::V(0, 90, 0);
    // B's vertices sit over A's placed ones.
    a.o->Calculate();
    std::vector<CVector> p;
    for (int v = 0; v < 3; v++) p.push_back(a.o->Vertices[v].Calc + fx::V(0, c.yB, 0));
    Mesh b(fx::Make(p, {0, 1, 2}));
    a.o->Modified = 0;
    SubstractDiffy(a.o, b.o);
    EXPECT_TRUE(a.o->Modified);
    a.o->Calculate();
    for (int v = 0; v < 3; v++) {
      EXPECT_NEAR(a.o->Vertices[v].Calc.y, 1.0f + c.expect, 1e-4f) << c.yB << " vertex " << v;
      EXPECT_NEAR(a.o->Vertices[v].Calc.x, p[size_t(v)].x, 1e-4f);
      EXPECT_NEAR(a.o->Vertices[v].Calc.z, p[size_t(v)].z, 1e-4f);
    }
  }
}

// The texel of the relief reached by the sample nearest texture point (u, v).
size_t Texel(float u, float v) { return size_t(int(v * 1024)) * 1024 + size_t(int(u * 1024)); }

TEST(SurfaceDifference, ReliefDistancesAreEmbreesFirstHits) {
  // B a flat square under a terrain A whose faces lie within the candidate
  // radius: every reached texel's distance is the first hit of the same
  // segment in Embree.
  Mesh a(Terrain(6, 0.1f)), b(Square(0.1f, 0.1f, 0.8f, 0, 0, 0, 0.75f));
  const ReliefField r = MeasureRelief(a.o, b.o);
  a.o->Calculate();
  EmbreeScene scene(a.o);
  std::vector<size_t> reached;
  for (size_t i = 0; i < r.done.size(); i++)
    if (r.done[i]) reached.push_back(i);
  ASSERT_GT(reached.size(), 20000u);
  const CVector up = fx::V(0, 1, 0);
  for (int k = 0; k < 1000; k++) {
    const size_t i = reached[size_t(k) * reached.size() / 1000];
    const CVector from = r.at[i] - up * 0.01f, to = r.at[i] + up * 10.0f;
    int face = -1;
    float t = 0;
    const float expect = scene.Nearest(from, to, face, t) ? ((from + (to - from) * t) - r.at[i]).Norme() : 0.0f;
    EXPECT_NEAR(r.dist[i], expect, 1e-4f) << "texel " << i;
  }
  // Texels no face of B covers hold 0 and were never reached.
  EXPECT_EQ(r.done[Texel(0.9f, 0.9f)], 0);
  EXPECT_EQ(r.dist[Texel(0.9f, 0.9f)], 0.0f);
}

TEST(SurfaceDifference, TextureCoordinatesWrapAndNaNIsSkipped) {
  // u from 1.5 lands where u from 0.5 does; -0.25 where 0.75 does.
  struct Case {
    float u0, v0;
    float at;  // the wrapped u of the square's first corner
  };
  Mesh a(Square(-1, -1, 3, 2));
  for (const Case c : {Case{1.5f, 0.0f, 0.5f}, Case{-0.25f, 0.0f, 0.75f}}) {
    Mesh b(Square(0, 0, 1, 0, c.u0, c.v0, 0.125f));
    const ReliefField r = MeasureRelief(a.o, b.o);
    EXPECT_EQ(r.done[Texel(c.at + 0.01f, 0.01f)], 1) << c.u0;
    EXPECT_NEAR(r.dist[Texel(c.at + 0.01f, 0.01f)], 2.0f, 1e-5f) << c.u0;
    EXPECT_EQ(r.done[Texel(c.u0 > 1 ? 0.01f : 0.25f, 0.01f)], 0) << c.u0;
  }
  // A face with a NaN coordinate reaches nothing; the other face still does.
  Mesh b(Square(0, 0, 1, 0));
  b.o->Vertices[1].Map.x = std::nanf("");
  const ReliefField r = MeasureRelief(a.o, b.o);
  size_t reached = 0;
  for (uint8_t d : r.done) reached += d;
  EXPECT_GT(reached, 0u);
  EXPECT_LT(reached, size_t(512 * 512));
}

// The relief measured the plain way: every face of A in index order is a
// candidate when its centre lies closer to the sample than 5 longest
// edges, and a strictly smaller hit ratio replaces the kept hit.
CVector Blend(const CVector& a, const CVector& b, const CVector& c, float o, float w) {
  const CVector ab = (b - a) * o;
  return a + ab + ((c - a) * o - ab) * w;
}
float Blend1(float a, float b, float c, float o, float w) {
  const float ab = (b - a) * o;
  return a + ab + ((c - a) * o - ab) * w;
}

// trunc(1024 u) on its low ten bits, for any size of u.
int Wrap(float u) {
  const double t = std::trunc(double(u * RELIEF_SIDE));
  return int(t - RELIEF_SIDE * std::floor(t / RELIEF_SIDE));
}

ReliefField ReliefByScan(CObject3D* a, CObject3D* b) {
  const size_t texels = size_t(RELIEF_SIDE) * RELIEF_SIDE;
  ReliefField r{std::vector<float>(texels, 0.0f), std::vector<uint8_t>(texels, 0),
                std::vector<CVector>(texels, fx::V(0, 0, 0))};
  Mesh w(a->Status != 0 ? a->Inverse2() : a->Duplicate2());
  w.o->Calculate();
  b->Calculate();
  std::vector<CVector> centre(size_t(w.o->nFaces));
  float longest = 0;
  for (int f = 0; f < w.o->nFaces; f++) {
    const CFace& F = w.o->Faces[f];
    const CVector* c[3] = {&F.v0->Calc, &F.v1->Calc, &F.v2->Calc};
    centre[size_t(f)] = (*c[0] + *c[1] + *c[2]) * (1.0f / 3.0f);
    for (int e = 0; e < 3; e++) longest = std::max(longest, (*c[e] - *c[(e + 1) % 3]).Norme());
  }
  const float reach = RELIEF_REACH * longest, sign = b->Status != 0 ? -1.0f : 1.0f;
  for (int f = 0; f < b->nFaces; f++) {
    const CFace& F = b->Faces[f];
    const CVector n = F.NormCalc * sign;
    for (int i = 0; i < RELIEF_SAMPLES; i++)
      for (int j = 0; j < RELIEF_SAMPLES; j++) {
        const float o = float(i) / RELIEF_SAMPLES, s = float(j) / RELIEF_SAMPLES;
        const float tu = Blend1(F.v0->Map.x, F.v1->Map.x, F.v2->Map.x, o, s);
        const float tv = Blend1(F.v0->Map.y, F.v1->Map.y, F.v2->Map.y, o, s);
        if (!std::isfinite(tu) || !std::isfinite(tv)) continue;
        const size_t at = size_t(Wrap(tv)) * RELIEF_SIDE + size_t(Wrap(tu));
        if (r.done[at]) continue;
        const CVector x = Blend(F.v0->Calc, F.v1->Calc, F.v2->Calc, o, s);
        if (!std::isfinite(x.x) || !std::isfinite(x.y) || !std::isfinite(x.z)) continue;
        const CVector from = x - n * RELIEF_BEHIND, to = x + n * RELIEF_AHEAD;
        float best = 10000.0f;
        CVector kept = x;
        for (int g = 0; g < w.o->nFaces; g++) {
          MeshHit h;
          if ((centre[size_t(g)] - x).Norme() < reach && w.o->IntersectFaceApprox(from, to, &w.o->Faces[g], h) &&
              h.ratio < best)
            best = h.ratio, kept = h.point;
        }
        r.dist[at] = (kept - x).Norme();
        r.done[at] = 1;
        r.at[at] = x;
      }
  }
  return r;
}

// n random triangles in the unit cube with edges up to `size`, then
// `copies` copies of the first ones (equal hits on two faces).
CObject3D* RandomSoup(fx::Rng& rng, int n, float size, int copies) {
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int f = 0; f < n; f++) {
    const CVector c = fx::V(rng.next(), rng.next(), rng.next());
    for (int k = 0; k < 3; k++) {
      idx.push_back(int(p.size()));
      p.push_back(c + fx::V(rng.next() - 0.5f, rng.next() - 0.5f, rng.next() - 0.5f) * size);
    }
  }
  for (int f = 0; f < copies; f++)
    for (int k = 0; k < 3; k++) idx.push_back(idx[size_t(3 * f + k)]);
  CObject3D* o = fx::Make(p, idx);
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Map = {2 * rng.next() - 0.5f, 2 * rng.next() - 0.5f};
  o->CalculateNormals(-1);
  o->Calculate();
  return o;
}

TEST(SurfaceDifference, ReliefIsThePlainScansOverRandomMeshes) {
  // Large faces of A (every face a candidate), small ones (the candidate
  // radius decides), and both meshes turned inside out by their Status.
  for (uint32_t seed = 1; seed <= 8; seed++) {
    fx::Rng rng(seed * 7919u);
    // Faces of B small beside the candidate radius (under a sheet A), and
    // large ones.
    const bool small = seed % 2 == 0, sheet = seed % 4 == 2;
    Mesh a(sheet ? fx::Grid(8) : RandomSoup(rng, small ? 90 : 40, small ? 0.08f : 0.6f, 3));
    Mesh b(RandomSoup(rng, sheet ? 5 : 3, sheet ? 0.3f : 0.5f, 0));
    if (sheet) {
      // Near the sheet, each face over a few texels (negative ones too).
      for (int v = 0; v < b.o->nVertices; v++) {
        CVertex& V = b.o->Vertices[v];
        V.Stok.y = 0.3f * V.Stok.y - 0.15f;
        if (v % 3 == 0) V.Map = {1.6f * rng.next() - 0.3f, 1.6f * rng.next() - 0.3f};
        else V.Map = {b.o->Vertices[v - v % 3].Map.x + 0.02f * rng.next(), b.o->Vertices[v - v % 3].Map.y + 0.01f * rng.next()};
      }
      b.o->CalculateNormals(-1);
    }
    // A corner of A that is not a number; texture coordinates too large
    // for an int once scaled.
    if (seed == 3) a.o->Vertices[4].Stok.x = std::nanf("");
    if (seed == 5) b.o->Vertices[1].Map.x = 3e6f;
    a.o->Status = seed % 3 == 0;
    b.o->Status = seed % 4 == 1;
    const ReliefField want = ReliefByScan(a.o, b.o);
    const ReliefField got = MeasureRelief(a.o, b.o);
    size_t reached = 0, hits = 0, differ = 0;
    for (size_t i = 0; i < want.done.size(); i++) {
      reached += want.done[i];
      hits += want.dist[i] > 0;
      differ += got.done[i] != want.done[i] || got.dist[i] != want.dist[i] || got.at[i].x != want.at[i].x ||
                got.at[i].y != want.at[i].y || got.at[i].z != want.at[i].z;
    }
    EXPECT_EQ(differ, 0u) << "seed " << seed << ": " << reached << " texels reached, " << hits << " hits";
    EXPECT_GT(hits, 10u) << "seed " << seed;
  }
}

std::string ReadPngWithPillow(const std::string& path) {
  return qor_test::run_output(toolbox_test::python() +
      " -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
      "print(im.mode, im.size[0], im.size[1]); sys.stdout.flush(); "
      "open(sys.argv[2], \"wb\").write(im.tobytes())' " + path + " " + path + ".raw");
}

TEST(SurfaceDifference, ReliefPngIsTheGridsBytes) {
  const std::string dir = testing::TempDir() + "relief_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
  Mesh a(Terrain(16, 0.5f)), b(Square(0, 0, 1, 0, 0, 0, 0.5f));
  const std::vector<unsigned char> expect = ReliefPixels(MeasureRelief(a.o, b.o));
  ASSERT_TRUE(SubstractDiff(a.o, b.o, dir.c_str()));
  const std::string png = dir + "/relief.png";
  // Uncovered texels are the least value: black; the farthest is white.
  EXPECT_EQ(expect[Texel(0.9f, 0.9f)], 0);
  EXPECT_EQ(*std::max_element(expect.begin(), expect.end()), 255);
  if (!qor_test::run("pngcheck -q '" + png + "' > /dev/null")) {
    if (qor_test::run("command -v pngcheck > /dev/null")) ADD_FAILURE() << "pngcheck refuses " << png;
  }
  if (!toolbox_test::have_module("PIL")) QOR_SKIP_OR_FAIL("python3-pil is not installed");
  EXPECT_EQ(ReadPngWithPillow(png), "L 1024 1024\n");
  std::ifstream raw(png + ".raw", std::ios::binary);
  const std::vector<unsigned char> got((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(got == expect);
  // A flat difference (every texel the same) gives a black image.
  std::vector<unsigned char> flat = ReliefPixels({std::vector<float>(1024 * 1024, 0.7f), {}, {}});
  EXPECT_EQ(*std::max_element(flat.begin(), flat.end()), 0);
  // A folder that does not exist: nothing written, false.
  EXPECT_FALSE(SubstractDiff(a.o, b.o, (dir + "/missing").c_str()));
}

}  // namespace
