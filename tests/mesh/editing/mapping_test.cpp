#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

using fx::V;

// Two faces over five vertices: vertex 4 belongs to face 1 only, vertex 3
// to no face.
static CObject3D* Pair() {
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(5, 5, 5), V(1, 1, 0)}, {0, 1, 2, 1, 4, 2});
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Map.Init(0.25f, 0.5f);
  o->Faces[0].tag = o->Faces[1].tag = 7;
  return o;
}

TEST(InvertXMap, MirrorsUOnTheVerticesOfEveryFace) {
  CObject3D* o = Pair();
  o->InvertXMap();
  for (int f = 0; f < 2; f++) EXPECT_EQ(o->Faces[f].tag, 1);
  for (int i : {0, 1, 2, 4}) {
    EXPECT_FLOAT_EQ(o->Vertices[i].Map.x, 0.75f);
    EXPECT_FLOAT_EQ(o->Vertices[i].Map.y, 0.5f);
    EXPECT_EQ(o->Vertices[i].tag, 1);
  }
  EXPECT_FLOAT_EQ(o->Vertices[3].Map.x, 0.25f);
  EXPECT_EQ(o->Vertices[3].tag, 0);
  fx::Release(o);
}

TEST(InvertXMap, ShortTagWordsChooseTheFaces) {
  CObject3D* o = Pair();
  o->Faces[1].tag2 = 3;
  o->InvertXMap();
  EXPECT_EQ(o->Faces[0].tag, 0);
  EXPECT_EQ(o->Faces[1].tag, 3);
  EXPECT_FLOAT_EQ(o->Vertices[0].Map.x, 0.25f);
  for (int i : {1, 2, 4}) EXPECT_FLOAT_EQ(o->Vertices[i].Map.x, 0.75f);
  fx::Release(o);
}

namespace {

struct MapFree {
  void operator()(CObject3D* o) const { fx::Release(o); }
};
using MapMesh = std::unique_ptr<CObject3D, MapFree>;

const char* MapPython() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 "; }

// The largest difference numpy finds for `mode` over o's arrays.
double NumpyCheck(const CObject3D* o, const std::string& mode) {
  // One file per process: the suites of this binary run side by side.
  const std::string path = testing::TempDir() + "qor_mapping_check_" + std::to_string(getpid()) + ".txt";
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return 1e9;
  for (int i = 0; i < o->nVertices; i++) {
    const CVertex& v = o->Vertices[i];
    fprintf(f, "v %.9g %.9g %.9g %.9g %.9g %d\n", v.Stok.x, v.Stok.y, v.Stok.z, v.Map.x, v.Map.y, (int)v.tag);
  }
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& F = o->Faces[i];
    fprintf(f, "f %d %d %d %.9g %.9g %.9g %.9g %.9g %.9g\n", F.n0, F.n1, F.n2, F.mp0.x, F.mp0.y, F.mp1.x, F.mp1.y,
            F.mp2.x, F.mp2.y);
  }
  fclose(f);
  struct Remove {
    const std::string& p;
    ~Remove() { std::remove(p.c_str()); }
  } remove{path};
  const std::string out =
      qor_peer::OutputLine(std::string(MapPython()) + QOR_SOURCE_DIR "/tests/mesh/editing/mapping_check.py " + path + " " + mode);
  return out.empty() ? 1e9 : std::stod(out);
}

// The eight-corner cube with per-side corner coordinates: each side's two
// faces map the side's square to the unit square.
MapMesh SidedCube() {
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0), V(0, 0, 1), V(1, 0, 1), V(1, 1, 1), V(0, 1, 1)},
                          {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5});
  for (int i = 0; i < o->nFaces; i++) {
    CFace& F = o->Faces[i];
    const int side = i / 2;
    F.mp0 = {float(side), 0};
    F.mp1 = {float(side) + 0.5f, i % 2 ? 1.0f : 0.0f};
    F.mp2 = {float(side) + 1.0f, 1};
  }
  return MapMesh(o);
}

}  // namespace

TEST(SetMappingVerticesFromFaces, CornersThatDisagreeGetVerticesOfTheirOwn) {
  MapMesh o = SidedCube();
  ASSERT_TRUE(o->AllocKeys(1));
  for (int i = 0; i < 8; i++) o->Keys[0][i].Stok = o->Vertices[i].Stok * 2.0f;
  o->SetMappingVerticesFromFaces();
  EXPECT_GT(o->nVertices, 8);
  EXPECT_LE(o->nVertices, 8 + 36);
  EXPECT_EQ(o->nFaces, 12);
  int corners = 0;
  for (int i = 0; i < o->nVertices; i++) corners += o->Vertices[i].tag;
  EXPECT_EQ(corners, 36);  // each vertex counts the corners using it
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& F = o->Faces[i];
    EXPECT_EQ(F.v0, &o->Vertices[F.n0]);
    // Keys grew with the vertices: a split vertex keeps its source's key.
    for (int n : {F.n0, F.n1, F.n2}) EXPECT_FLOAT_EQ((o->Keys[0][n].Stok - o->Vertices[n].Stok * 2.0f).Norme(), 0);
  }
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  EXPECT_LT(NumpyCheck(o.get(), "corners"), 1e-7);
  // Back to the corners and again: the vertex count stays.
  const int n = o->nVertices;
  o->SetMappingFacesFromVertices();
  o->SetMappingVerticesFromFaces();
  EXPECT_EQ(o->nVertices, n);
}

TEST(SetMappingVerticesFromFaces, ADifferenceOfExactlyTheToleranceDoesNotSplit) {
  MapMesh o(fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0)}, {0, 1, 2, 2, 1, 3}));
  o->Faces[0].mp1 = {0.5f, 0.5f};
  o->Faces[1].mp1 = {0.5f, 0.5f};  // vertex 1 again, the same coordinates
  o->Faces[0].mp2 = {0, 0.25f};
  o->Faces[1].mp0 = {SMALLF, 0.25f};  // vertex 2, just at the tolerance
  o->SetMappingVerticesFromFaces();
  EXPECT_EQ(o->nVertices, 4);
  o->Faces[1].mp0 = {2 * SMALLF, 0.25f};
  o->SetMappingVerticesFromFaces();
  EXPECT_EQ(o->nVertices, 5);
}

TEST(MapTransforms, FixedAndBoxFormulas) {
  struct Case {
    const char* what;
    void (*op)(CObject3D*);
    CVector2 from, to;
  } cases[] = {
      {"rotate left", [](CObject3D* o) { o->RotateLeftMap(); }, {0.25f, 0.5f}, {0.5f, 0.75f}},
      {"rotate right", [](CObject3D* o) { o->RotateRightMap(); }, {0.25f, 0.5f}, {0.5f, 0.25f}},
      {"scale", [](CObject3D* o) { o->MappingScale(2, 3); }, {0.25f, 0.5f}, {0.5f, 1.5f}},
      {"invert y", [](CObject3D* o) { o->InvertYMap(); }, {0.25f, 0.5f}, {0.25f, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapMesh o(Pair());
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Map = c.from;
    c.op(o.get());
    EXPECT_FLOAT_EQ(o->Vertices[4].Map.x, c.to.x);
    EXPECT_FLOAT_EQ(o->Vertices[4].Map.y, c.to.y);
    EXPECT_FLOAT_EQ(o->Vertices[3].Map.x, c.from.x);  // no face uses it
  }
  {
    MapMesh o(Pair());
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Map = {2.0f + 0.2f * float(i), 0.5f};
    for (int k = 0; k < 4; k++) o->RotateLeftMap();
    EXPECT_NEAR(o->Vertices[4].Map.x, 2.8f, 1e-5);
    o->InvertXMapL();  // u from 2 .. 2.8 to 0 .. 0.8
    EXPECT_NEAR(o->Vertices[0].Map.x, 0.8f, 1e-6);
    EXPECT_NEAR(o->Vertices[4].Map.x, 0.0f, 1e-6);
    o->ScaleMappingCoordinate(2, 1);
    EXPECT_NEAR(o->Vertices[3].Map.x, 2 * 2.6f, 1e-5);  // unused vertices too
  }
  {
    // Spans 0..2 in u and 0..1 in v: (2, 0.5) turns 90 degrees to
    // (1, 0.5 - 0.70710677 * 0.5).
    MapMesh o(Pair());
    o->Vertices[0].Map = {0, 0};
    o->Vertices[1].Map = {2, 0.5f};
    o->Vertices[2].Map = {0, 1};
    o->Vertices[4].Map = {1, 1};
    o->RotateMapL(90);
    EXPECT_NEAR(o->Vertices[1].Map.x, 1, 1e-6);
    EXPECT_NEAR(o->Vertices[1].Map.y, 0.5f - 0.70710677f * 0.5f, 1e-6);
    // Quarter turns inside the rectangle map it onto itself.
    o->Vertices[0].Map = {0, 0};
    o->Vertices[1].Map = {2, 0};
    o->Vertices[2].Map = {0, 1};
    o->Vertices[4].Map = {1, 1};
    o->RotateLeftMapL();
    EXPECT_NEAR(o->Vertices[1].Map.x, 0, 1e-6);
    EXPECT_NEAR(o->Vertices[1].Map.y, 0, 1e-6);
    o->RotateRightMapL();
    EXPECT_NEAR(o->Vertices[1].Map.x, 2, 1e-6);
    EXPECT_NEAR(o->Vertices[1].Map.y, 0, 1e-6);
  }
  {
    // Zero extents: the rectangle rotations give numbers, not NaN.
    MapMesh o(Pair());
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Map = {0.5f, 0.5f};
    o->RotateLeftMapL();
    o->RotateRightMapL();
    o->RotateMapL(30);
    for (int i = 0; i < o->nVertices; i++) EXPECT_FALSE(std::isnan(o->Vertices[i].Map.x) || std::isnan(o->Vertices[i].Map.y));
  }
}

TEST(MappingBoundsFixed, MatchesTheNumpyBoxFormula) {
  {
    MapMesh sq(fx::Make({V(0, 0, 0), V(4, 0, 0), V(4, 2, 0), V(0, 2, 0)}, {0, 2, 1, 0, 3, 2}));
    sq->MappingBoundsFixed(2);
    const CVector2 want[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; i++) {
      EXPECT_FLOAT_EQ(sq->Vertices[i].Map.x, want[i].x);
      EXPECT_FLOAT_EQ(sq->Vertices[i].Map.y, want[i].y);
    }
    sq->MappingBoundsFixed(0);  // z has no extent: v is 0, not NaN
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(sq->Vertices[i].Map.y, 0);
    sq->Vertices[0].Map = {9, 9};
    sq->MappingBoundsFixed(7);
    EXPECT_FLOAT_EQ(sq->Vertices[0].Map.x, 9);
  }
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  for (int type : {0, 1, 2}) {
    SCOPED_TRACE(type);
    MapMesh o(fx::Soup(40, 3.0f));
    for (int i = 0; i < o->nFaces; i += 3) o->Faces[i].tag2 = 1;  // a working set
    o->MappingBoundsFixed(type);
    EXPECT_LT(NumpyCheck(o.get(), "box " + std::to_string(type)), 1e-6);
  }
}
