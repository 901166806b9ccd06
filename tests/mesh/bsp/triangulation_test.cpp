// Ear clipping, hole bridges and the point-in-contour BSP, with shapely and
// earcut as the reference on random polygons.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "mesh/bsp/bsp2d.h"
#include "mesh/bsp/triangularisation.h"
#include "mesh/bsp/triangulation_tests.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace {

const CVector UP{0, 0, 1};

// Vertices at the given points of the plane z = 0.
struct Points2 {
  std::vector<CVertex> v;
  int Add(float x, float y) {
    CVertex c;
    memset((void*)&c, 0, sizeof c);
    c.Stok = {x, y, 0};
    v.push_back(c);
    return (int)v.size() - 1;
  }
  TriInput In() const { return {v.data(), (int)v.size()}; }
};

// Output arrays of a fixed size.
struct Out {
  std::vector<CVertex> v;
  std::vector<CShortFace> f;
  TriOutput o;
  explicit Out(int nv = 4096, int nf = 4096) : v((size_t)nv), f((size_t)nf) {
    o.vertices = v.data();
    o.vertexCapacity = nv;
    o.faces = f.data();
    o.faceCapacity = nf;
  }
  // The corners of face i as (output) vertex indices.
  std::vector<int> Face(int i) const { return {f[i].vertex0, f[i].vertex1, f[i].vertex2}; }
  float Area(int i) const {
    CVector a = v[f[i].vertex0].Stok, b = v[f[i].vertex1].Stok, c = v[f[i].vertex2].Stok;
    return std::sqrt(cross(b - a, c - a).NormeCarree()) * 0.5f;
  }
};

void SetFigure(CFigure& f, const std::vector<int>& p) { f.SetPoints(p); }

// A clockwise square about +z: (0,0) (0,1) (1,1) (1,0), scaled.
std::vector<int> Square(Points2& p, float s = 1, float x0 = 0, float y0 = 0, bool clockwise = true) {
  std::vector<int> q = {p.Add(x0, y0), p.Add(x0, y0 + s), p.Add(x0 + s, y0 + s), p.Add(x0 + s, y0)};
  if (!clockwise) std::swap(q[1], q[3]);
  return q;
}

TEST(EarClipping, SmallCasesAndTheFan) {
  {
    Points2 p;
    CFigure f;
    SetFigure(f, {p.Add(0, 0), p.Add(0, 1), p.Add(1, 0)});
    Out out;
    TriAttributes attr{3, 4, 5, 6, 7};
    EXPECT_TRUE(TriangularisationSimple(p.In(), &f, UP, out.o, attr));
    ASSERT_EQ(out.o.faceCount, 1);
    EXPECT_EQ(out.f[0].nT, 3);
    EXPECT_EQ(out.f[0].nT2, 4);
    EXPECT_EQ(out.f[0].nL, 5);
    EXPECT_EQ(out.f[0].flags, 6);
    EXPECT_EQ(out.f[0].tag, 7);
    EXPECT_EQ(f.List.count, 0);  // consumed
  }
  {
    // A square splits along p0-p2.
    Points2 p;
    CFigure f;
    SetFigure(f, Square(p));
    Out out;
    EXPECT_TRUE(TriangularisationSimple(p.In(), &f, UP, out.o, {}));
    ASSERT_EQ(out.o.faceCount, 2);
    EXPECT_EQ(out.Face(0), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(out.Face(1), (std::vector<int>{0, 2, 3}));
  }
  {
    // A dart: p3 lies inside (p0, p1, p2), so the diagonal is p1-p3.
    Points2 p;
    CFigure f;
    SetFigure(f, {p.Add(0, 0), p.Add(0, 4), p.Add(4, 4), p.Add(1, 3)});
    Out out;
    TriangularisationSimple(p.In(), &f, UP, out.o, {});
    ASSERT_EQ(out.o.faceCount, 2);
    EXPECT_EQ(out.Face(0), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(out.Face(1), (std::vector<int>{1, 2, 3}));
  }
  {
    // A convex pentagon: three fan faces from its first point.
    Points2 p;
    CFigure f;
    std::vector<int> q;
    for (int i = 0; i < 5; i++) q.push_back(p.Add(std::cos(-1.2566f * i), std::sin(-1.2566f * i)));
    SetFigure(f, q);
    Out out;
    EXPECT_TRUE(TriangularisationSimple(p.In(), &f, UP, out.o, {}));
    ASSERT_EQ(out.o.faceCount, 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(out.Face(i), (std::vector<int>{0, i + 1, i + 2}));
  }
  {
    // The same pentagon counter-clockwise: reversed fan triangles, false.
    Points2 p;
    CFigure f;
    std::vector<int> q;
    for (int i = 0; i < 5; i++) q.push_back(p.Add(std::cos(1.2566f * i), std::sin(1.2566f * i)));
    SetFigure(f, q);
    Out out;
    EXPECT_FALSE(TriangularisationSimple(p.In(), &f, UP, out.o, {}));
    EXPECT_EQ(out.o.faceCount, 3);
  }
}

// The ear walk of a long contour with every test a full scan of the points
// and edges still in it: the ears it cuts, in order, and the points left.
struct ScanWalk {
  std::vector<std::vector<int>> faces;
  size_t left = 0;
  int crossingRejects = 0;  // ears refused by the crossing test alone
};
ScanWalk WalkByScans(const std::vector<CVertex>& v, std::vector<int> pts, const CVector& normal,
                     const TriParams& prm) {
  ScanWalk r;
  tri::Contour c{v.data(), pts, normal, prm};
  size_t cur = 0, h = pts.size(), m = pts.size(), j = 0;
  bool failed = false;
  while (pts.size() >= 3 && h > 1 && j < 2 * m) {
    const size_t n = pts.size(), succ = (cur + 1) % n;
    if (!failed && tri::HullEdge(c, pts[cur], pts[succ])) {
      h--;
      cur = succ;
      j++;
      continue;
    }
    const size_t prev = (cur + n - 1) % n;
    const int a = pts[prev], b = pts[cur], d = pts[succ];
    const bool open = !(c.Side(c.EdgePlane(b, d), b, a) > 0) && !tri::PointsInsideTriangle(c, a, b, d);
    const bool crossed = open && tri::SegmentCrosses(c, a, d, false);
    r.crossingRejects += crossed;
    const bool ear = open && !crossed;
    if (ear) {
      r.faces.push_back({a, b, d});
      pts.erase(pts.begin() + (long)cur);
      failed = false;
      j = 0;
      h = m = pts.size();
      cur = prev > cur ? prev - 1 : prev;
    } else {
      failed = true;
      h = m = pts.size();
      cur = succ;
    }
    j++;
  }
  r.left = pts.size();
  return r;
}

// Long contours are clipped with a grid of their points and edges, which
// must give the answers of the full scans: spiky stars, a comb whose
// points lie on cell bounds, a tilted plane with points off it, a contour
// far from the origin, a keyhole, and a contour that crosses itself (whose
// ears the crossing test refuses where the point test lets them pass).
TEST(EarClippingGrid, CutsTheEarsOfTheFullScans) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> ur(5, 10), ua(0.2f, 0.8f), un(-1, 1);
  for (int shape = 0; shape < 7; shape++) {
    std::vector<std::pair<float, float>> xy;
    const int n = shape == 1 ? 300 : 400;
    if (shape == 6) {
      // A star with every tenth pair of points swapped: small bow ties
      // whose edges cross.
      for (int i = 0; i < n; i++) {
        const float a = -6.2831853f * ((float)i + ua(rng)) / (float)n, r = ur(rng);
        xy.push_back({r * std::cos(a), r * std::sin(a)});
      }
      for (int i = 3; i + 1 < n; i += 10) std::swap(xy[(size_t)i], xy[(size_t)i + 1]);
    } else if (shape == 1) {
      for (int t = 0; t < n / 4; t++) {
        const float x = (float)(2 * t);
        xy.insert(xy.end(), {{x, 0}, {x, 10}, {x + 1, 10}, {x + 1, 1}});
      }
      xy.insert(xy.end(), {{(float)(n / 2), 1}, {(float)(n / 2), -1}, {0, -1}});
      std::reverse(xy.begin(), xy.end());
    } else {
      for (int i = 0; i < n; i++) {
        const float a = -6.2831853f * ((float)i + ua(rng)) / (float)n, r = ur(rng);
        xy.push_back({r * std::cos(a), r * std::sin(a)});
      }
    }
    std::vector<CVertex> v;
    for (auto [x, y] : xy) {
      CVertex c;
      memset((void*)&c, 0, sizeof c);
      c.Stok = {x, y, 0};
      if (shape == 2 || shape == 3) {  // the plane x + 2y + 3z = 0, shape 3 up to 1e-4 off it
        const float X = x * 0.8f + y * 0.1f, Y = -x * 0.4f + y * 0.5f;
        c.Stok = {X, Y, -(X + 2 * Y) / 3.0f + (shape == 3 ? 1e-4f * un(rng) : 0.0f)};
      }
      if (shape == 4) c.Stok = {x + 3000, y + 3000, 0};
      v.push_back(c);
    }
    const CVector normal = (shape == 2 || shape == 3) ? CVector{1, 2, 3} : UP;
    std::vector<int> pts(v.size());
    for (size_t i = 0; i < pts.size(); i++) pts[i] = (int)i;
    if (shape == 5) {
      // A hole of radius 2 joined to the star's first point by a keyhole:
      // the bridge's two ends come twice in the contour.
      const int first = (int)v.size(), holePts = 40;
      for (int i = 0; i < holePts; i++) {
        const float a = 6.2831853f * (float)i / (float)holePts;
        CVertex c;
        memset((void*)&c, 0, sizeof c);
        c.Stok = {2 * std::cos(a), 2 * std::sin(a), 0};
        v.push_back(c);
      }
      std::vector<int> joined = {0};
      for (int i = 0; i <= holePts; i++) joined.push_back(first + i % holePts);
      joined.insert(joined.end(), pts.begin(), pts.end());
      pts = joined;
    }
    for (const TriParams& prm : {TriParams::Current(), TriParams{1e-3f, 1e-2f, false}}) {
      SCOPED_TRACE(testing::Message() << "shape " << shape << ", small " << prm.small);
      const ScanWalk want = WalkByScans(v, pts, normal, prm);
      ASSERT_GT(want.faces.size(), shape == 6 ? pts.size() / 4 : pts.size() / 2);
      if (shape == 6) {
        EXPECT_GT(want.crossingRejects, 10);
      }
      // The crossing contour also with its query stamps starting just
      // short of their end, so they start again within the walk.
      std::vector<uint32_t> firstStamps = {0};
      if (shape == 6) firstStamps.insert(firstStamps.end(), {0xffffffffu - 40, 0xffffffffu - 150, 0xffffffffu - 300});
      for (uint32_t first : firstStamps) {
        SCOPED_TRACE(testing::Message() << "first stamp " << first);
        tri::SetFirstCrossingStamp(first);
        Out out((int)v.size(), (int)v.size());
        CFigure f;
        f.SetPoints(pts);
        TriangularisationSimple({v.data(), (int)v.size()}, &f, normal, out.o, {}, prm);
        tri::SetFirstCrossingStamp(0);
        // Vertices are copied in the order they first come in the contour.
        std::vector<int> copied(v.size(), -1);
        int next = 0;
        for (int x : pts)
          if (copied[(size_t)x] < 0) copied[(size_t)x] = next++;
        ASSERT_EQ(out.o.faceCount, (int)(want.faces.size() + (want.left >= 3 ? want.left - 2 : 0)));
        for (size_t k = 0; k < want.faces.size(); k++) {
          std::vector<int> face = want.faces[k];
          for (int& x : face) x = copied[(size_t)x];
          ASSERT_EQ(out.Face((int)k), face) << "ear " << k;
        }
      }
    }
  }
}

TEST(EarClipping, KeyholeVertexCopiedOnce) {
  // A contour visiting vertex 1 twice (a hole bridge of zero width).
  Points2 p;
  std::vector<int> sq = Square(p, 4);
  std::vector<int> hole = Square(p, 1, 1.5f, 1.5f, false);
  CFigure f;
  // outline 0, bridge to hole point 4 ... back, outline 0 again
  SetFigure(f, {sq[0], hole[0], hole[1], hole[2], hole[3], hole[0], sq[0], sq[1], sq[2], sq[3]});
  Out out;
  TriangularisationSimple(p.In(), &f, UP, out.o, {});
  EXPECT_EQ(out.o.vertexCount, 8);
  EXPECT_EQ(out.o.faceCount, 8);
}

TEST(EarClipping, DegenerateFanRootIsAPerCallChoice) {
  // A convex contour whose second point lies on the segment between its
  // first and third points.
  Points2 p;
  std::vector<int> q = {p.Add(0, 0), p.Add(0, 1), p.Add(0, 2), p.Add(2, 2), p.Add(2, 0)};
  auto zeroArea = [](const Out& out) {
    int n = 0;
    for (int i = 0; i < out.o.faceCount; i++) n += out.Area(i) < 1e-6f;
    return n;
  };
  CFigure f;
  SetFigure(f, q);
  Out plain;
  EXPECT_TRUE(TriangularisationSimple(p.In(), &f, UP, plain.o, {}));
  EXPECT_EQ(zeroArea(plain), 1);
  SetFigure(f, q);
  Out fan;
  TriParams prm = TriParams::Current();
  prm.forDegen = true;
  EXPECT_TRUE(TriangularisationSimple(p.In(), &f, UP, fan.o, {}, prm));
  EXPECT_EQ(zeroArea(fan), 0);
  EXPECT_EQ(fan.o.faceCount, 3);
  EXPECT_EQ(OPTIMIZE_FORDEGEN, 0);  // the global is not touched
}

TEST(EarClipping, RefusesWhatDoesNotFitOrNamesNoVertex) {
  Points2 p;
  std::vector<int> q;
  for (int i = 0; i < 6; i++) q.push_back(p.Add(std::cos(-1.0472f * i), std::sin(-1.0472f * i)));
  struct Case {
    const char* what;
    int nv, nf;
    std::vector<int> pts;
  } cases[] = {
      {"faces do not fit", 16, 3, q},
      {"vertices do not fit", 5, 16, q},
      {"index outside the input", 16, 16, {0, 1, 99, 2}},
      {"negative index", 16, 16, {0, -1, 2}},
  };
  for (const Case& c : cases) {
    CFigure f;
    SetFigure(f, c.pts);
    Out out(c.nv, c.nf);
    EXPECT_FALSE(TriangularisationSimple(p.In(), &f, UP, out.o, {})) << c.what;
    EXPECT_TRUE(out.o.refused) << c.what;
    EXPECT_EQ(out.o.faceCount, 0) << c.what;
    EXPECT_EQ(out.o.vertexCount, 0) << c.what;
  }
  // Exactly enough room succeeds.
  CFigure f;
  SetFigure(f, q);
  Out out(6, 4);
  EXPECT_TRUE(TriangularisationSimple(p.In(), &f, UP, out.o, {}));
  EXPECT_FALSE(out.o.refused);
}

TEST(EarClipping, TagAndPreserveVariants) {
  Points2 p;
  std::vector<int> q = Square(p, 2);
  // Preserve writes the input numbering.
  CFigure f;
  SetFigure(f, q);
  Out out;
  EXPECT_TRUE(TriangularisationSimplePreserve(p.In(), &f, UP, out.o));
  ASSERT_EQ(out.o.faceCount, 2);
  EXPECT_EQ(out.o.vertexCount, 0);
  // A hexagon with alternating marks: only mixed ears are cut, and the area
  // is covered whatever the order.
  Points2 h;
  std::vector<int> hex;
  for (int i = 0; i < 6; i++) {
    hex.push_back(h.Add(std::cos(-1.0472f * i), std::sin(-1.0472f * i)));
    h.v.back().tag = i < 3 ? 0 : 1;
  }
  SetFigure(f, hex);
  Out tagged;
  EXPECT_TRUE(TriangularisationSimpleTag(h.In(), &f, UP, tagged.o, {}));
  EXPECT_EQ(tagged.o.faceCount, 4);
  float area = 0;
  for (int i = 0; i < tagged.o.faceCount; i++) area += tagged.Area(i);
  EXPECT_NEAR(area, 2.598076f, 1e-4f);
}

// ---- holes ----

TEST(Holes, SquareWithACentredHole) {
  Points2 p;
  CList<CFigure> figs;
  figs.InsertLast()->SetPoints(Square(p, 4));
  figs.InsertLast()->SetPoints(Square(p, 2, 1, 1, false));
  Out out;
  EXPECT_TRUE(Triangularisation(p.In(), &figs, UP, out.o, {}));
  EXPECT_EQ(figs.count, 0);
  EXPECT_EQ(out.o.faceCount, 8);
  EXPECT_EQ(out.o.vertexCount, 8);
  EXPECT_EQ(out.o.droppedHoles, 0);
  float area = 0;
  for (int i = 0; i < out.o.faceCount; i++) area += out.Area(i);
  EXPECT_NEAR(area, 12.0f, 1e-4f);
}

TEST(Holes, DroppedTiedAndUnreachableHoles) {
  {
    // A hole of edges under 0.01 disappears: the square alone.
    Points2 p;
    CList<CFigure> figs;
    figs.InsertLast()->SetPoints(Square(p, 4));
    figs.InsertLast()->SetPoints(Square(p, 0.005f, 2, 2, false));
    Out out;
    EXPECT_TRUE(Triangularisation(p.In(), &figs, UP, out.o, {}));
    EXPECT_EQ(out.o.faceCount, 2);
    EXPECT_EQ(out.o.droppedHoles, 0);
  }
  {
    // Equal longest edges: the earlier figure is the outline.
    Points2 p;
    CList<CFigure> figs;
    figs.InsertLast()->SetPoints(Square(p, 2, 0, 0));
    figs.InsertLast()->SetPoints(Square(p, 2, 10, 0));
    Out out;
    Triangularisation(p.In(), &figs, UP, out.o, {});
    // The vertices are copied in the joined contour's order, which starts
    // at the outline's first point; the other figure is bridged to it.
    EXPECT_EQ(out.v[0].Stok.x, 0.0f);
    EXPECT_EQ(out.o.faceCount, 8);
  }
  {
    // A hole farther than the longest bridge is not joined, and counted.
    Points2 p;
    CList<CFigure> figs;
    figs.InsertLast()->SetPoints(Square(p, 10000));
    figs.InsertLast()->SetPoints(Square(p, 2, 5000, 5000, false));
    Out out;
    Triangularisation(p.In(), &figs, UP, out.o, {});
    EXPECT_EQ(out.o.faceCount, 2);
    EXPECT_EQ(out.o.droppedHoles, 1);
  }
  {
    // No edge of positive length: nothing written, success.
    Points2 p;
    int a = p.Add(1, 1);
    CList<CFigure> figs;
    figs.InsertLast()->SetPoints({a, a, a});
    figs.InsertLast()->SetPoints({a, a, a});
    Out out;
    EXPECT_TRUE(Triangularisation(p.In(), &figs, UP, out.o, {}));
    EXPECT_EQ(out.o.faceCount, 0);
  }
}

TEST(Holes, TwoHolesBothJoined) {
  Points2 p;
  CList<CFigure> figs;
  figs.InsertLast()->SetPoints(Square(p, 10));
  figs.InsertLast()->SetPoints(Square(p, 2, 2, 4, false));
  figs.InsertLast()->SetPoints(Square(p, 2, 6, 4, false));
  Out out;
  EXPECT_TRUE(Triangularisation(p.In(), &figs, UP, out.o, {}));
  EXPECT_EQ(out.o.faceCount, 12 - 2 + 4);
  EXPECT_EQ(out.o.droppedHoles, 0);
}

// ---- against shapely and earcut ----

std::string PeerCheck(const std::string& mode, const std::string& json) {
  std::string path = "/tmp/qor_bsp_" + mode + "_" + std::to_string(getpid()) + ".json";
  std::ofstream(path) << json;
  std::string r = qor_peer::OutputLine("/usr/bin/python3 " QOR_SOURCE_DIR
                                            "/tests/mesh/bsp/polygon_check.py " + mode + " " + path);
  unlink(path.c_str());
  return r;
}

bool HavePeers() {
  return qor_test::have_python_modules("shapely mapbox_earcut");
}

// A star-shaped simple polygon: n points at increasing (or decreasing)
// angles with radii in [r0, r1] about (cx, cy).
std::vector<int> Star(Points2& p, std::mt19937& rng, int n, float cx, float cy, float r0, float r1,
                      bool clockwise) {
  std::uniform_real_distribution<float> ur(r0, r1), ua(0.2f, 0.8f);
  std::vector<int> q;
  for (int i = 0; i < n; i++) {
    float a = 6.2831853f * ((float)i + ua(rng)) / (float)n * (clockwise ? -1.0f : 1.0f);
    float r = ur(rng);
    q.push_back(p.Add(cx + r * std::cos(a), cy + r * std::sin(a)));
  }
  return q;
}

std::string Ring(const Points2& p, const std::vector<int>& q) {
  std::ostringstream s;
  s.precision(9);
  s << "[";
  for (size_t i = 0; i < q.size(); i++)
    s << (i ? "," : "") << "[" << p.v[q[i]].Stok.x << "," << p.v[q[i]].Stok.y << "]";
  s << "]";
  return s.str();
}

TEST(TriangulationAgainstShapely, RandomPolygonsWithHoles) {
  if (!HavePeers()) QOR_SKIP_OR_FAIL("python3 with shapely and mapbox_earcut is not installed");
  std::mt19937 rng(11);
  std::ostringstream json;
  json << "{\"cases\":[";
  for (int k = 0; k < 60; k++) {
    Points2 p;
    int holes = k % 4;
    // Every third outline is long enough for the ear clipper's grid.
    std::vector<int> outer = Star(p, rng, (8 + k % 40) * (k % 3 == 0 ? 8 : 1), 0, 0, 5, 10, true);
    std::vector<std::vector<int>> hs;
    for (int h = 0; h < holes; h++) {
      float a = 2.0944f * (float)h;
      hs.push_back(Star(p, rng, 3 + (k + h) % 9, 2.5f * std::cos(a), 2.5f * std::sin(a), 0.3f, 0.8f, false));
    }
    CList<CFigure> figs;
    figs.InsertLast()->SetPoints(outer);
    for (auto& h : hs) figs.InsertLast()->SetPoints(h);
    Out out;
    EXPECT_TRUE(Triangularisation(p.In(), &figs, UP, out.o, {})) << k;
    EXPECT_EQ(out.o.droppedHoles, 0) << k;
    json << (k ? "," : "") << "{\"outer\":" << Ring(p, outer) << ",\"holes\":[";
    for (size_t h = 0; h < hs.size(); h++) json << (h ? "," : "") << Ring(p, hs[h]);
    json << "],\"triangles\":[";
    Points2 tp;
    for (int i = 0; i < out.o.faceCount; i++) {
      std::vector<int> t;
      for (int c : out.Face(i)) t.push_back(tp.Add(out.v[c].Stok.x, out.v[c].Stok.y));
      json << (i ? "," : "") << Ring(tp, t);
    }
    json << "]}";
  }
  json << "]}";
  EXPECT_EQ(PeerCheck("tri", json.str()), "ok");
}

// ---- the point-in-contour BSP ----

TEST(BSP2D, EdgeCases) {
  Points2 p;
  CFigure f;
  SetFigure(f, Square(p, 2));
  CBSP2D bsp;
  ASSERT_TRUE(bsp.Build(&f, p.v.data(), (int)p.v.size(), UP));
  EXPECT_TRUE(bsp.Inside(CVector{1, 1, 0}));
  EXPECT_FALSE(bsp.Inside(CVector{3, 1, 0}));
  EXPECT_FALSE(bsp.Inside(CVector{1, -0.5f, 0}));
  EXPECT_TRUE(bsp.Inside(CVector{0, 1, 0}));  // on a boundary plane: behind it
  // One segment: a split with an outside leaf in front, an inside leaf behind.
  CList<CSegment> one;
  one.Add({{0, 0, 0}, {0, 1, 0}});
  CBSP2DNode* n = bsp.BuildNode(&one);
  EXPECT_EQ(n->type, BSP2D_SPLIT);
  EXPECT_EQ(n->front->type, BSP2D_OUTSIDE);
  EXPECT_EQ(n->back->type, BSP2D_INSIDE);
  CBSP2D::FreeNode(n);
  // A segment with one end within 0.01 of the plane is not cut.
  CList<CSegment> near;
  near.Add({{0, 0, 0}, {0, 1, 0}});
  near.Add({{0.005f, 0.5f, 0}, {-1, 0.5f, 0}});
  n = bsp.BuildNode(&near);
  EXPECT_EQ(n->front->type, BSP2D_SPLIT);
  EXPECT_EQ(n->back->type, BSP2D_INSIDE);
  CBSP2D::FreeNode(n);
  // An empty figure gives no tree, and no inside.
  CFigure none;
  CBSP2D empty;
  EXPECT_TRUE(empty.Build(&none, p.v.data(), (int)p.v.size(), UP));
  EXPECT_FALSE(empty.Inside(CVector{1, 1, 0}));
  // An index outside the vertices is refused.
  SetFigure(f, {0, 1, 42});
  EXPECT_FALSE(empty.Build(&f, p.v.data(), (int)p.v.size(), UP));
}

TEST(BSP2D, ApplySortsAndCutsSegments) {
  Points2 p;
  CFigure f;
  SetFigure(f, Square(p, 2));
  CBSP2D bsp;
  bsp.Build(&f, p.v.data(), (int)p.v.size(), UP);
  bsp.points = {{-1, 1, 0}, {3, 1, 0}, {0.5f, 0.5f, 0}, {1.5f, 1.5f, 0}};
  CList<CSegmenti> segs;
  segs.Add({0, 1, 7});  // crosses the square
  segs.Add({2, 3, 8});  // wholly inside
  segs.Add({0, 9, 9});  // names no point: passed over
  bsp.Apply(bsp.root, &segs);
  float inLen = 0, outLen = 0;
  for (CElement<CSegmenti>* e = bsp.inside.first; e; e = e->next)
    inLen += std::sqrt((bsp.points[e->data.end] - bsp.points[e->data.start]).NormeCarree());
  for (CElement<CSegmenti>* e = bsp.outside.first; e; e = e->next)
    outLen += std::sqrt((bsp.points[e->data.end] - bsp.points[e->data.start]).NormeCarree());
  EXPECT_NEAR(inLen, 2.0f + std::sqrt(2.0f), 1e-4f);
  EXPECT_NEAR(outLen, 2.0f, 1e-4f);
}

TEST(BSP2DAgainstShapely, InsideEqualsContains) {
  if (!HavePeers()) QOR_SKIP_OR_FAIL("python3 with shapely is not installed");
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-11, 11);
  std::ostringstream json;
  json << "{\"cases\":[";
  for (int k = 0; k < 20; k++) {
    Points2 p;
    std::vector<int> outer = Star(p, rng, 5 + 3 * k, 0, 0, 3, 10, true);
    CFigure f;
    f.SetPoints(outer);
    CBSP2D bsp;
    bsp.Build(&f, p.v.data(), (int)p.v.size(), UP);
    Points2 pts;
    std::ostringstream answers;
    for (int i = 0; i < 300; i++) {
      pts.Add(u(rng), u(rng));
      answers << (i ? "," : "") << (bsp.Inside(pts.v.back().Stok) ? 1 : 0);
    }
    std::vector<int> all((size_t)pts.v.size());
    for (size_t i = 0; i < all.size(); i++) all[i] = (int)i;
    json << (k ? "," : "") << "{\"outer\":" << Ring(p, outer) << ",\"points\":" << Ring(pts, all)
         << ",\"inside\":[" << answers.str() << "]}";
  }
  json << "]}";
  EXPECT_EQ(PeerCheck("inside", json.str()), "ok");
}

}  // namespace
