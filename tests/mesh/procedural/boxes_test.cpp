#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "mesh/object3d.h"

namespace {

struct Mesh : CObject3D {
  ~Mesh() { Free(); }
};

CVector V(float x, float y, float z) {
  CVector v;
  v.Init(x, y, z);
  return v;
}

CVector Sub(const CVector& a, const CVector& b) { return V(a.x - b.x, a.y - b.y, a.z - b.z); }
float Dot(const CVector& a, const CVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
CVector Cross(const CVector& a, const CVector& b) {
  return V(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The face normal convention: (P2 - P0) x (P1 - P0), not normalised.
CVector Winding(const CObject3D& o, const CFace& f) {
  const CVector& p0 = o.Vertices[f.n0].Stok;
  return Cross(Sub(o.Vertices[f.n2].Stok, p0), Sub(o.Vertices[f.n1].Stok, p0));
}

CVector Centroid(const CObject3D& o, const CFace& f) {
  const CVector &a = o.Vertices[f.n0].Stok, &b = o.Vertices[f.n1].Stok, &c = o.Vertices[f.n2].Stok;
  return V((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3);
}

void ExpectNear(const CVector& v, const CVector& want, float tol = 1e-5f) {
  EXPECT_NEAR(v.x, want.x, tol);
  EXPECT_NEAR(v.y, want.y, tol);
  EXPECT_NEAR(v.z, want.z, tol);
}

void ExpectFace(const CFace& f, int a, int b, int c) {
  EXPECT_EQ(f.n0, a);
  EXPECT_EQ(f.n1, b);
  EXPECT_EQ(f.n2, c);
}

void ExpectUV(const CVector2& t, float u, float v) {
  EXPECT_FLOAT_EQ(t.x, u);
  EXPECT_FLOAT_EQ(t.y, v);
}

// Corner texture coordinates of a quad split over faces i and i+1.
void ExpectQuadSplitCorners(const CObject3D& o, int i) {
  ExpectUV(o.Faces[i].mp0, 0, 0);
  ExpectUV(o.Faces[i].mp1, 1, 0);
  ExpectUV(o.Faces[i].mp2, 1, 1);
  ExpectUV(o.Faces[i + 1].mp0, 0, 0);
  ExpectUV(o.Faces[i + 1].mp1, 1, 1);
  ExpectUV(o.Faces[i + 1].mp2, 0, 1);
}

bool SamePosition(const CVector& a, const CVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Closed and consistently wound: every edge lies on exactly two faces that
// run along it in opposite directions, and the surface is a sphere
// (V - E + F = 2). With weld, vertices at the same position count as one.
void ExpectClosed(const CObject3D& o, bool weld) {
  std::vector<int> id(o.nVertices);
  int distinct = 0;
  for (int i = 0; i < o.nVertices; i++) {
    id[i] = i;
    for (int j = 0; weld && j < i; j++)
      if (SamePosition(o.Vertices[i].Stok, o.Vertices[j].Stok)) {
        id[i] = id[j];
        break;
      }
    distinct += id[i] == i;
  }
  EdgeList edges;
  edges.Init(3 * o.nFaces);
  for (int f = 0; f < o.nFaces; f++) {
    const int c[3] = {id[o.Faces[f].n0], id[o.Faces[f].n1], id[o.Faces[f].n2]};
    for (int k = 0; k < 3; k++) {
      int a = c[k], b = c[(k + 1) % 3];
      int e = edges.AddEdge(a, b);
      ASSERT_GE(e, 0);
      EdgeListItem& item = edges.Items[e];
      if (item.face1 < 0) {
        item.face1 = f;
      } else if (item.face2 < 0) {
        item.face2 = f;
        EXPECT_EQ(item.a, b) << "faces " << item.face1 << " and " << f << " run the same way along "
                             << a << "-" << b;
      } else {
        ADD_FAILURE() << "edge " << a << "-" << b << " on a third face " << f;
      }
    }
  }
  for (int e = 0; e < edges.nItems; e++)
    EXPECT_GE(edges.Items[e].face2, 0) << "open edge " << edges.Items[e].a << "-" << edges.Items[e].b;
  EXPECT_EQ(distinct - edges.nItems + o.nFaces, 2);
}

// ---- every shape against the shared contract --------------------------------

enum class Closure { Open, ByIndex, ByPosition };

struct ShapeCase {
  const char* label;
  std::function<void(CObject3D&)> build;
  int nv, nf;
  CVector lo, hi;                   // expected bounds of the model positions
  int facing;                       // closed shapes: +1 outward, -1 inward; 0 flat
  Closure closure;
  std::vector<CVector> faceNormal;  // flat shapes: the normal of each face
  CVector2 uvLo, uvHi;              // span of the vertex texture coordinates
  int zeroArea;                     // faces of zero area
  int endTag;                       // every face tag and vertex marker at the end
  const char* name;
};

const float R3 = std::sqrt(3.0f);
const CVector UP = V(0, 1, 0), DOWN = V(0, -1, 0);
const CVector Q0 = V(1, 2, 3), Q1 = V(5, 2, 3), Q2 = V(5, 2, 9), Q3 = V(1, 2, 9);

std::vector<ShapeCase> Shapes() {
  const CVector2 unit0{0, 0}, unit1{1, 1};
  const Closure open = Closure::Open, index = Closure::ByIndex, weld = Closure::ByPosition;
  return {
      {"Cube", [](CObject3D& o) { o.Cube(2, 4, 6); }, 8, 12, V(-1, -2, -3), V(1, 2, 3), +1, index, {},
       unit0, unit1, 0, 0, "OBJ"},
      {"CubeMirrored", [](CObject3D& o) { o.Cube(-2, 4, 6); }, 8, 12, V(-1, -2, -3), V(1, 2, 3), -1,
       index, {}, unit0, unit1, 0, 0, "OBJ"},
      {"CubeWorld", [](CObject3D& o) { o.CubeWorld(1, 2, 3, 5, 7, 11); }, 8, 12, V(1, 2, 3), V(5, 7, 11),
       +1, index, {}, unit0, unit1, 0, 0, "OBJ"},
      {"Pyramid", [](CObject3D& o) { o.Pyramid(2, 4, 6); }, 8, 12, V(-1, -2, -3), V(1, 2, 3), +1, index,
       {}, unit0, unit1, 6, 0, "OBJ"},
      {"Cube2", [](CObject3D& o) { o.Cube2(2, 4, 6); }, 24, 12, V(-1, -2, -3), V(1, 2, 3), +1, weld, {},
       unit0, unit1, 0, 0, "OBJ"},
      {"Cube2i", [](CObject3D& o) { o.Cube2i(2, 4, 6); }, 24, 12, V(-1, -2, -3), V(1, 2, 3), -1, weld,
       {}, unit0, unit1, 0, 1, "OBJ"},
      {"Prism", [](CObject3D& o) { o.Prism(2, 4); }, 12, 8, V(-1, -2, -R3), V(2, 2, R3), -1, weld, {},
       unit0, CVector2{2.0f / 3, 1}, 0, 0, "OBJ"},
      {"Plane", [](CObject3D& o) { o.Plane(2); }, 4, 2, V(-2, 0, -2), V(2, 0, 2), 0, open, {DOWN, DOWN},
       CVector2{-10, -10}, CVector2{10, 10}, 0, 0, "OBJ"},
      {"EquiTriangle", [](CObject3D& o) { o.EquiTriangle(2); }, 3, 1, V(-R3, 0, -1), V(R3, 0, 2), 0,
       open, {UP}, CVector2{0.5f - R3 / 4, 0.25f}, CVector2{0.5f + R3 / 4, 1}, 0, 0, "OBJ"},
      {"Quad", [](CObject3D& o) { o.Quad(Q0, Q1, Q2, Q3); }, 4, 2, V(-2, 0, -3), V(2, 0, 3), 0, open,
       {UP, UP}, unit0, unit1, 0, 0, "QUAD"},
      {"DoubleQuad", [](CObject3D& o) { o.DoubleQuad(Q0, Q1, Q2, Q3); }, 8, 4, V(1, 2, 3), V(5, 2, 9), 0,
       weld, {UP, UP, DOWN, DOWN}, unit0, unit1, 0, 0, "QUAD"},
  };
}

class Shape : public testing::TestWithParam<ShapeCase> {};

TEST_P(Shape, CountsBoundsNameAndFinishedState) {
  const ShapeCase& s = GetParam();
  Mesh o;
  s.build(o);
  ASSERT_EQ(o.nVertices, s.nv);
  ASSERT_EQ(o.nFaces, s.nf);
  EXPECT_STREQ(o.Name, s.name);
  EXPECT_EQ(o.Status, 0);
  CVector lo, hi;
  Box(&o, lo, hi);
  ExpectNear(lo, s.lo);
  ExpectNear(hi, s.hi);
  for (int i = 0; i < o.nFaces; i++) {
    EXPECT_EQ(o.Faces[i].tag, s.endTag) << "face " << i;
    EXPECT_EQ(o.Faces[i].v0, &o.Vertices[o.Faces[i].n0]);
    EXPECT_EQ(o.Faces[i].v2, &o.Vertices[o.Faces[i].n2]);
  }
  for (int i = 0; i < o.nVertices; i++) EXPECT_EQ(o.Vertices[i].tag, s.endTag) << "vertex " << i;
}

TEST_P(Shape, WindingAgreesWithTheNormals) {
  const ShapeCase& s = GetParam();
  Mesh o;
  s.build(o);
  CVector lo, hi;
  Box(&o, lo, hi);
  CVector centre = V((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
  int zeroArea = 0;
  for (int i = 0; i < o.nFaces; i++) {
    const CFace& f = o.Faces[i];
    CVector w = Winding(o, f);
    float area2 = std::sqrt(Dot(w, w));
    if (area2 < 1e-6f) {
      zeroArea++;
      continue;
    }
    ExpectNear(f.Norm, V(w.x / area2, w.y / area2, w.z / area2));
    if (s.facing != 0)
      EXPECT_GT(s.facing * Dot(w, Sub(Centroid(o, f), centre)), 0) << "face " << i;
    else
      ExpectNear(f.Norm, s.faceNormal[i]);
  }
  EXPECT_EQ(zeroArea, s.zeroArea);
  // Smoothed vertex normals of a convex closed shape lean the faces' way.
  for (int i = 0; s.facing != 0 && i < o.nVertices; i++)
    EXPECT_GT(s.facing * Dot(o.Vertices[i].Norm, Sub(o.Vertices[i].Stok, centre)), 0) << "vertex " << i;
}

TEST_P(Shape, TextureCoordinatesSpanTheirRange) {
  const ShapeCase& s = GetParam();
  Mesh o;
  s.build(o);
  CVector2 lo = o.Vertices[0].Map, hi = lo;
  for (int i = 0; i < o.nVertices; i++) {
    const CVector2& t = o.Vertices[i].Map;
    lo.Init(std::fmin(lo.x, t.x), std::fmin(lo.y, t.y));
    hi.Init(std::fmax(hi.x, t.x), std::fmax(hi.y, t.y));
  }
  EXPECT_NEAR(lo.x, s.uvLo.x, 1e-6f);
  EXPECT_NEAR(lo.y, s.uvLo.y, 1e-6f);
  EXPECT_NEAR(hi.x, s.uvHi.x, 1e-6f);
  EXPECT_NEAR(hi.y, s.uvHi.y, 1e-6f);
  for (int i = 0; i < o.nFaces; i++)
    for (const CVector2* t : {&o.Faces[i].mp0, &o.Faces[i].mp1, &o.Faces[i].mp2}) {
      EXPECT_GE(t->x, 0);
      EXPECT_LE(t->x, 1);
      EXPECT_GE(t->y, 0);
      EXPECT_LE(t->y, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Primitives, Shape, testing::ValuesIn(Shapes()),
                         [](const testing::TestParamInfo<ShapeCase>& i) { return i.param.label; });

// A two-sided quad closes on itself: its back faces meet its front ones.
class ClosedShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(ClosedShape, SharesEveryEdgeBetweenTwoFaces) {
  const ShapeCase& s = GetParam();
  Mesh o;
  s.build(o);
  ExpectClosed(o, s.closure == Closure::ByPosition);
}

std::vector<ShapeCase> ClosedShapes() {
  std::vector<ShapeCase> closed;
  for (const ShapeCase& s : Shapes())
    if (s.closure != Closure::Open) closed.push_back(s);
  return closed;
}

INSTANTIATE_TEST_SUITE_P(Primitives, ClosedShape, testing::ValuesIn(ClosedShapes()),
                         [](const testing::TestParamInfo<ShapeCase>& i) { return i.param.label; });

// ---- face writers -----------------------------------------------------------

TEST(FaceWriters, WriteOnlyTheirFacesAndTextureSlots) {
  Mesh o;
  o.Init(14, 4);
  const auto reset = [&] {
    for (int i = 0; i < 14; i++) o.Vertices[i].Map.Init(7, 7);
    for (int i = 0; i < 4; i++) {
      o.Faces[i].Init(-1, -1, -1);
      o.Faces[i].tag = 5;
      o.Faces[i].mp0.Init(7, 7);
      o.Faces[i].mp1.Init(7, 7);
      o.Faces[i].mp2.Init(7, 7);
    }
  };
  const auto untouched = [&](int face) {
    ExpectFace(o.Faces[face], -1, -1, -1);
    EXPECT_EQ(o.Faces[face].tag, 5);
  };

  reset();
  o.Carre(1, 10, 11, 12, 13);
  ExpectFace(o.Faces[1], 10, 11, 12);
  ExpectFace(o.Faces[2], 10, 12, 13);
  EXPECT_EQ(o.Faces[1].tag + o.Faces[2].tag, 0);
  ExpectQuadSplitCorners(o, 1);
  ExpectUV(o.Vertices[10].Map, 7, 7);
  untouched(0);
  untouched(3);

  reset();
  o.Carrei(1, 10, 11, 12, 13);
  ExpectFace(o.Faces[1], 13, 12, 11);
  ExpectFace(o.Faces[2], 13, 11, 10);
  EXPECT_EQ(o.Faces[1].tag + o.Faces[2].tag, 0);
  ExpectQuadSplitCorners(o, 1);
  untouched(0);
  untouched(3);

  reset();
  o.Carre2(1, 10, 11, 12, 13);
  ExpectFace(o.Faces[1], 10, 11, 12);
  ExpectFace(o.Faces[2], 10, 12, 13);
  EXPECT_EQ(o.Faces[1].tag + o.Faces[2].tag, 0);
  ExpectUV(o.Vertices[10].Map, 0, 0);
  ExpectUV(o.Vertices[11].Map, 1, 0);
  ExpectUV(o.Vertices[12].Map, 1, 1);
  ExpectUV(o.Vertices[13].Map, 0, 1);
  ExpectUV(o.Faces[1].mp0, 7, 7);
  ExpectUV(o.Vertices[9].Map, 7, 7);

  reset();
  o.Triangle(2, 4, 5, 6);
  ExpectFace(o.Faces[2], 4, 5, 6);
  EXPECT_EQ(o.Faces[2].tag, 0);
  ExpectUV(o.Faces[2].mp0, 7, 7);
  untouched(1);
  untouched(3);
}

// ---- shape details ----------------------------------------------------------

TEST(Boxes, CornerPlacement) {
  Mesh cube, world, pyramid;
  cube.Cube(2, 4, 6);
  ExpectNear(cube.Vertices[0].Stok, V(-1, 2, 3));
  ExpectNear(cube.Vertices[6].Stok, V(1, -2, -3));
  ExpectFace(cube.Faces[2], 3, 2, 6);
  ExpectNear(cube.Faces[2].Norm, V(0, -1, 0));
  ExpectQuadSplitCorners(cube, 10);

  world.CubeWorld(1, 2, 3, 5, 7, 11);
  ExpectNear(world.Vertices[0].Stok, V(1, 7, 11));
  ExpectNear(world.Vertices[6].Stok, V(5, 2, 3));

  pyramid.Pyramid(2, 4, 6);
  for (int k = 0; k < 4; k++) ExpectNear(pyramid.Vertices[k].Stok, V(0, 0, 3));
  ExpectNear(pyramid.Vertices[4].Stok, V(-1, 2, -3));
  ExpectNear(pyramid.Faces[10].Norm, V(0, 0, -1));
}

TEST(Boxes, InwardBoxMirrorsTheTextureOfTheOutwardOne) {
  Mesh out, in;
  out.Cube2(2, 4, 6);
  in.Cube2i(2, 4, 6);
  for (int i = 0; i < 24; i++) {
    ExpectNear(in.Vertices[i].Stok, out.Vertices[i].Stok, 0);
    EXPECT_FLOAT_EQ(in.Vertices[i].Map.x, 1 - out.Vertices[i].Map.x);
    EXPECT_FLOAT_EQ(in.Vertices[i].Map.y, out.Vertices[i].Map.y);
    ExpectNear(in.Vertices[i].Norm, V(-out.Vertices[i].Norm.x, -out.Vertices[i].Norm.y,
                                      -out.Vertices[i].Norm.z));
  }
  ExpectUV(out.Vertices[0].Map, 0, 0);
  ExpectUV(in.Vertices[0].Map, 1, 0);
  ExpectFace(in.Faces[0], 0, 2, 1);
  ExpectFace(in.Faces[1], 0, 3, 2);
  ExpectFace(in.Faces[4], 11, 10, 9);
  ExpectFace(in.Faces[5], 11, 9, 8);
  for (int i = 0; i < 12; i += 2) {
    ExpectQuadSplitCorners(out, i);
    ExpectQuadSplitCorners(in, i);
  }
}

TEST(Boxes, PrismPointsEveryFaceInward) {
  Mesh o;
  o.Prism(1, 2);
  ExpectNear(o.Faces[0].Norm, V(0, 1, 0));
  ExpectNear(o.Faces[1].Norm, V(0, -1, 0));
  // The side between the corners at 0 and 120 degrees faces the axis.
  ExpectNear(o.Faces[2].Norm, V(-0.5f, 0, -std::sqrt(3.0f) / 2));
  for (int k = 0; k < 3; k++) {
    ExpectNear(o.Vertices[3 + k].Stok, o.Vertices[k].Stok, 0);
    ExpectNear(o.Vertices[6 + k].Stok, o.Vertices[9 + k].Stok, 0);
    EXPECT_FLOAT_EQ(o.Vertices[6 + k].Stok.y, 1);
    EXPECT_FLOAT_EQ(o.Vertices[6 + k].Map.y, 1);
  }
}

TEST(Quads, CentredQuadKeepsItsPlacement) {
  Mesh o;
  o.Quad(Q0, Q1, Q2, Q3);
  ExpectNear(o.Coo, V(3, 2, 6), 0);
  ExpectNear(o.Rot, V(0, 0, 0), 0);
  const CVector want[4] = {V(-2, 0, -3), V(2, 0, -3), V(2, 0, 3), V(-2, 0, 3)};
  const CVector given[4] = {Q0, Q1, Q2, Q3};
  for (int k = 0; k < 4; k++) {
    ExpectNear(o.Vertices[k].Stok, want[k], 0);
    ExpectNear(o.Vertices[k].Calc, given[k], 0);
    EXPECT_EQ(o.Vertices[k].Diffuse.r + o.Vertices[k].Diffuse.g + o.Vertices[k].Diffuse.b +
                  o.Vertices[k].Diffuse.a, 4);
  }
}

TEST(Quads, DoubleQuadBacksOntoItself) {
  Mesh o;
  o.Coo = V(9, 9, 9);
  o.DoubleQuad(Q0, Q1, Q2, Q3);
  ExpectNear(o.Coo, V(0, 0, 0), 0);
  for (int k = 0; k < 4; k++) {
    ExpectNear(o.Vertices[7 - k].Stok, o.Vertices[k].Stok, 0);
    ExpectUV(o.Vertices[7 - k].Map, o.Vertices[k].Map.x, o.Vertices[k].Map.y);
    EXPECT_EQ(o.Vertices[4 + k].Diffuse.a, 1);
  }
  ExpectUV(o.Vertices[4].Map, 0, 1);
  // The back faces take the split's corner coordinates, not their vertices'.
  ExpectQuadSplitCorners(o, 2);
}

// ---- degenerate sizes -------------------------------------------------------

TEST(Degenerate, ZeroSizesGiveFiniteNormals) {
  const std::function<void(CObject3D&)> builds[] = {
      [](CObject3D& o) { o.Cube(0, 0, 0); },         [](CObject3D& o) { o.Cube(0, 1, 1); },
      [](CObject3D& o) { o.Cube2(1, 0, 1); },        [](CObject3D& o) { o.Pyramid(1, 1, 0); },
      [](CObject3D& o) { o.Prism(0, 1); },           [](CObject3D& o) { o.Plane(0); },
      [](CObject3D& o) { o.EquiTriangle(0); },       [](CObject3D& o) { o.Quad(Q0, Q0, Q0, Q0); },
  };
  for (const auto& build : builds) {
    Mesh o;
    build(o);
    for (int i = 0; i < o.nVertices; i++) {
      const CVector& n = o.Vertices[i].Norm;
      EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
    }
    for (int i = 0; i < o.nFaces; i++) {
      const CVector& n = o.Faces[i].Norm;
      EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
    }
  }
}

}  // namespace
