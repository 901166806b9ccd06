// Relaxation and the sculpt stroke, checked against numpy's iterations
// (modelling_reference.py) and CGAL's measures.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "mesh/editing/modelling.h"
#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"
#include "tests/support/cgal/cgal_peer.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace {

struct Mesh {
  CObject3D* o;
  explicit Mesh(CObject3D* m) : o(m) {}
  ~Mesh() { fx::Release(o); }
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;
};

// A closed sphere-like mesh of shared vertices: a latitude-longitude grid
// with one vertex at each pole, radius 1 + jitter, seeded.
CObject3D* Ball(int rings, int sectors, float jitter, uint32_t seed) {
  std::vector<CVector> p;
  std::vector<int> idx;
  uint32_t s = seed;
  auto rnd = [&s]() {
    s = s * 1664525u + 1013904223u;
    return float(s >> 8) / float(1 << 24);
  };
  p.push_back(fx::V(0, 1, 0));
  for (int r = 1; r < rings; r++)
    for (int k = 0; k < sectors; k++) {
      const float th = PI * r / rings, ph = TWO_PI * k / sectors, l = 1 + jitter * (rnd() - 0.5f);
      p.push_back(fx::V(l * std::sin(th) * std::cos(ph), l * std::cos(th), l * std::sin(th) * std::sin(ph)));
    }
  p.push_back(fx::V(0, -1, 0));
  const int last = int(p.size()) - 1;
  auto at = [&](int r, int k) { return 1 + (r - 1) * sectors + (k % sectors); };
  for (int k = 0; k < sectors; k++) {
    idx.insert(idx.end(), {0, at(1, k + 1), at(1, k)});
    idx.insert(idx.end(), {last, at(rings - 1, k), at(rings - 1, k + 1)});
  }
  for (int r = 1; r < rings - 1; r++)
    for (int k = 0; k < sectors; k++) {
      idx.insert(idx.end(), {at(r, k), at(r, k + 1), at(r + 1, k + 1)});
      idx.insert(idx.end(), {at(r, k), at(r + 1, k + 1), at(r + 1, k)});
    }
  CObject3D* o = fx::Make(p, idx);
  o->CalculateNormals(-1);
  return o;
}

std::string Dump(const CObject3D* o, const std::vector<float>& extra) {
  std::ostringstream s;
  s.precision(9);
  s << o->nVertices << ' ' << o->nFaces << '\n';
  for (int i = 0; i < o->nVertices; i++)
    s << o->Vertices[i].Stok.x << ' ' << o->Vertices[i].Stok.y << ' ' << o->Vertices[i].Stok.z << '\n';
  for (int i = 0; i < o->nFaces; i++) s << o->Faces[i].n0 << ' ' << o->Faces[i].n1 << ' ' << o->Faces[i].n2 << '\n';
  for (float x : extra) s << x << ' ';
  return s.str();
}

// numpy's numbers for the mode over the mesh and the extra values.
std::vector<double> Reference(const char* mode, const CObject3D* o, const std::vector<float>& extra) {
  const std::string path = testing::TempDir() + "modelling_reference_" + mode + ".txt";
  std::ofstream(path) << Dump(o, extra);
  const std::string out = qor_peer::Output("/usr/bin/python3 " QOR_SOURCE_DIR
                                               "/tests/mesh/editing/modelling_reference.py " +
                                               std::string(mode) + " " + path);
  std::istringstream in(out);
  std::vector<double> r;
  for (double x; in >> x;) r.push_back(x);
  return r;
}

std::vector<float> Positions(const CObject3D* o) {
  std::vector<float> r;
  for (int i = 0; i < o->nVertices; i++) r.insert(r.end(), {o->Vertices[i].Stok.x, o->Vertices[i].Stok.y, o->Vertices[i].Stok.z});
  return r;
}

TEST(ModellingRelaxation, PassesMatchNumpyIterations) {
  Mesh m(Ball(8, 12, 0.6f, 7));
  const std::vector<double> want = Reference("relax", m.o, {3, 0.2f});
  RelaxEdges(*m.o, 3, 0.2f);
  const std::vector<float> got = Positions(m.o);
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
}

TEST(ModellingRelaxation, MeltTowardRestLengthsMatchesNumpy) {
  Mesh m(Ball(6, 10, 0.2f, 11));
  RecordRestLengths(*m.o);
  // Stretched positions: every vertex pushed out by a seeded amount.
  uint32_t s = 3;
  for (int i = 0; i < m.o->nVertices; i++) {
    s = s * 1664525u + 1013904223u;
    m.o->Vertices[i].Stok = m.o->Vertices[i].Stok * (1.2f + float(s >> 8) / float(1 << 25));
  }
  Mesh rest(Ball(6, 10, 0.2f, 11));
  const std::vector<float> stretched = Positions(m.o);
  std::vector<float> extra = {4};
  extra.insert(extra.end(), stretched.begin(), stretched.end());
  const std::vector<double> want = Reference("melt", rest.o, extra);
  RelaxToRest(*m.o, 4, true);
  const std::vector<float> got = Positions(m.o);
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
}

TEST(ModellingRelaxation, Cases) {
  // Edges of length 1 or less with the target 2 x 0.5: nothing moves.
  Mesh flat(fx::Make({fx::V(0, 0, 0), fx::V(1, 0, 0), fx::V(0.5f, 0.8f, 0)}, {0, 1, 2}));
  const std::vector<float> before = Positions(flat.o);
  RelaxEdges(*flat.o, 1, 0.5f);
  EXPECT_EQ(Positions(flat.o), before);
  // Rest lengths recorded and melted at once: no edge is too long; the
  // corner u now hold the edge lengths.
  RecordRestLengths(*flat.o);
  RelaxToRest(*flat.o, 10, true);
  EXPECT_EQ(Positions(flat.o), before);
  EXPECT_FLOAT_EQ(flat.o->Faces[0].mp0.x, 1.0f);
  EXPECT_FLOAT_EQ(flat.o->Faces[0].mp1.x, std::sqrt(0.25f + 0.64f));
  // An edge of length 3 with the rest length 1 melts about its midpoint.
  Mesh edge(fx::Make({fx::V(0, 0, 0), fx::V(3, 0, 0), fx::V(1.5f, 0, 0)}, {0, 1, 2}));
  edge.o->Faces[0].mp0.x = 1;
  edge.o->Faces[0].mp1.x = edge.o->Faces[0].mp2.x = 0;  // zero rest lengths: skipped
  RelaxToRest(*edge.o, 1, true);
  EXPECT_FLOAT_EQ(edge.o->Vertices[0].Stok.x, 1.0f);
  EXPECT_FLOAT_EQ(edge.o->Vertices[1].Stok.x, 2.0f);
  EXPECT_FLOAT_EQ(edge.o->Vertices[2].Stok.x, 1.5f);
  for (int i = 0; i < 3; i++) EXPECT_TRUE(std::isfinite(edge.o->Vertices[i].Stok.y));
}

// CGAL's measures of the calculated positions, corners at one place made
// one vertex.
cgal_peer::Surface Measured(const CObject3D* o) { return cgal_peer::Measure(cgal_peer::FromObject(*o)); }

double Area(CObject3D* o) {
  o->Calculate();
  const cgal_peer::Surface m = Measured(o);
  EXPECT_TRUE(m.built);
  return m.area;
}

TEST(ModellingSubdivision, TesselateKeepsAreaAndVolumeAgainstCgal) {
  Mesh m(Ball(10, 16, 0.3f, 5));
  m.o->Calculate();
  const cgal_peer::Surface before = Measured(m.o);
  ASSERT_TRUE(before.built && before.closed);
  Mesh t(m.o->Tesselate2());
  ASSERT_NE(t.o, nullptr);
  EXPECT_EQ(t.o->nFaces, 4 * m.o->nFaces);
  t.o->Calculate();
  const cgal_peer::Surface after = Measured(t.o);
  EXPECT_TRUE(after.built);
  EXPECT_TRUE(after.valid);
  EXPECT_TRUE(after.closed);
  EXPECT_NEAR(after.area, before.area, 1e-5);
  EXPECT_NEAR(after.volume, before.volume, 1e-5);
  // The curved patches: four faces each and a closed surface; flat ones
  // (factor 0) keep the area, curved ones (factor -1 on this winding)
  // bulge past the volume.
  Mesh flat(m.o->RTPatch2(0));
  Mesh curved(m.o->RTPatch2(-1));
  ASSERT_NE(flat.o, nullptr);
  ASSERT_NE(curved.o, nullptr);
  EXPECT_EQ(curved.o->nFaces, 4 * m.o->nFaces);
  EXPECT_NEAR(Area(flat.o), before.area, 1e-5);
  curved.o->Calculate();
  const cgal_peer::Surface bulged = Measured(curved.o);
  EXPECT_TRUE(bulged.built && bulged.valid && bulged.closed);
  EXPECT_GT(std::fabs(bulged.volume), std::fabs(before.volume));
}

TEST(ModellingSubdivision, SplitEdgesOfMarkedVertices) {
  Mesh m(fx::Make({fx::V(0, 0, 0), fx::V(2, 0, 0), fx::V(0, 2, 0), fx::V(2, 2, 0)}, {0, 1, 2, 1, 3, 2}));
  // Only the shared edge 1-2 has both ends marked: one midpoint, two faces
  // become four.
  m.o->Vertices[1].mark = m.o->Vertices[2].mark = 1;
  Mesh s(m.o->SplitEdges2());
  ASSERT_NE(s.o, nullptr);
  EXPECT_EQ(s.o->nVertices, 5);
  EXPECT_EQ(s.o->nFaces, 4);
  EXPECT_FLOAT_EQ(s.o->Vertices[4].Stok.x, 1.0f);
  EXPECT_FLOAT_EQ(s.o->Vertices[4].Stok.y, 1.0f);
  EXPECT_NEAR(Area(s.o), Area(m.o), 1e-6);
  m.o->Vertices[0].mark = m.o->Vertices[3].mark = 1;  // every edge: 4 faces each
  Mesh all(m.o->SplitEdges2());
  EXPECT_EQ(all.o->nFaces, 8);
  // A face naming a vertex the mesh lacks: its vertices and no faces.
  m.o->Faces[1].n2 = 9;
  Mesh bad(m.o->SplitEdges2());
  ASSERT_NE(bad.o, nullptr);
  EXPECT_EQ(bad.o->nFaces, 0);
}

// A flat grid of 1-unit cells over [-5, 5]^2 at y = 0 facing +y, with one
// vertex 10 below that no face uses: the object's radius is 10.
CObject3D* SculptGrid() {
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int z = -5; z <= 5; z++)
    for (int x = -5; x <= 5; x++) p.push_back(fx::V(float(x), 0, float(z)));
  auto at = [](int x, int z) { return (z + 5) * 11 + (x + 5); };
  for (int z = -5; z < 5; z++)
    for (int x = -5; x < 5; x++) {
      idx.insert(idx.end(), {at(x, z), at(x + 1, z + 1), at(x, z + 1)});
      idx.insert(idx.end(), {at(x, z), at(x + 1, z), at(x + 1, z + 1)});
    }
  p.push_back(fx::V(0, -10, 0));
  CObject3D* o = fx::Make(p, idx);
  o->CalculateNormals(-1);
  return o;
}

int FaceAt(const CObject3D* o, int v) {
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].n0 == v || o->Faces[f].n1 == v || o->Faces[f].n2 == v) return f;
  return -1;
}

TEST(ModellingSculpt, ConeFalloffAndScale) {
  Mesh m(SculptGrid());
  ASSERT_GT(m.o->Vertices[0].Norm.y, 0.99f);
  BrushState st;
  st.splitFactor = 1000;  // no refinement here
  BrushPrepare(*m.o);
  EXPECT_FLOAT_EQ(m.o->Radius, 10.0f);
  const int centre = 5 * 11 + 5, two = 5 * 11 + 7, far = 5 * 11 + 10;
  bool stroked = false;
  CObject3D* refined = BrushStroke(*m.o, FaceAt(m.o, centre), fx::V(0, 0, 0), st, stroked);
  EXPECT_EQ(refined, nullptr);
  EXPECT_TRUE(stroked);
  // The brush radius is 0.4 x 10: full force on the axis, half at 2 units,
  // nothing at 5.
  EXPECT_NEAR(m.o->Vertices[centre].Stok.y, 0.02f, 1e-6);
  EXPECT_NEAR(m.o->Vertices[two].Stok.y, 0.01f, 1e-6);
  EXPECT_EQ(m.o->Vertices[far].Stok.y, 0.0f);
  // The radius did not change (the far vertex holds it): the scale stays.
  EXPECT_FLOAT_EQ(st.scale, 0.4f);
  EXPECT_EQ(m.o->Modified, 1);
  // A brush whose sphere holds no vertex changes nothing.
  const std::vector<float> before = Positions(m.o);
  st.scale = 0.01f;
  BrushStroke(*m.o, 0, fx::V(0.5f, 3, 0.5f), st, stroked);
  EXPECT_FALSE(stroked);
  EXPECT_EQ(Positions(m.o), before);
  EXPECT_FLOAT_EQ(st.scale, 0.01f);
}

TEST(ModellingSculpt, RefinementTestsAndScaleFollowsRadius) {
  // Method 0: a face grown past 1.73 x the average rest perimeter splits.
  Mesh m(SculptGrid());
  BrushState st;
  st.force = 10;
  BrushPrepare(*m.o);
  bool stroked = false;
  const int centre = 5 * 11 + 5;
  CObject3D* refined = BrushStroke(*m.o, FaceAt(m.o, centre), fx::V(0, 0, 0), st, stroked);
  ASSERT_NE(refined, nullptr);
  Mesh r(refined);
  EXPECT_GT(r.o->nFaces, m.o->nFaces);
  // Method 1 against each face's own rest perimeter; a tiny push splits
  // nothing.
  Mesh n(SculptGrid());
  BrushState own;
  own.method = 1;
  own.force = 0.001f;
  BrushPrepare(*n.o);
  EXPECT_EQ(BrushStroke(*n.o, FaceAt(n.o, centre), fx::V(0, 0, 0), own, stroked), nullptr);
  // The scale keeps the brush's size in object units as the radius grows:
  // from 10 to 12.5 it becomes 0.4 x 10 / 12.5 = 0.32.
  Mesh g(SculptGrid());
  g.o->Vertices[g.o->nVertices - 1].Stok = fx::V(0, -10, 0);
  BrushState grow;
  grow.splitFactor = 1000;
  grow.force = 12.5f;
  BrushPrepare(*g.o);
  BrushStroke(*g.o, FaceAt(g.o, centre), fx::V(0, 0, 0), grow, stroked);
  EXPECT_NEAR(g.o->Radius, 12.5f, 1e-5);
  EXPECT_NEAR(grow.scale, 0.32f, 1e-6);
}

}  // namespace
