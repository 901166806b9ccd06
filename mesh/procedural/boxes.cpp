// Boxes and flat shapes.
#include <cmath>

#include "mesh/procedural/primitive.h"

using prim::Vec;

// ---- eight-vertex boxes -----------------------------------------------------

// Texture coordinates of the four corners of a quad, in corner order.
static const float QUAD_UV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// The six sides of the shared-vertex box (+z, -y, -x, +y, +x, -z), each
// wound outward over vertices 0..3 at +z and 4..7 at -z.
static void BoxFaces(CObject3D* o) {
  static const int SIDES[6][4] = {{0, 1, 2, 3}, {3, 2, 6, 7}, {0, 3, 7, 4},
                                  {1, 0, 4, 5}, {2, 1, 5, 6}, {4, 7, 6, 5}};
  for (int s = 0; s < 6; s++) o->Carre(2 * s, SIDES[s][0], SIDES[s][1], SIDES[s][2], SIDES[s][3]);
}

// Vertex k of a ring of four around the z axis: k = 0..3 is (lo.x, hi.y),
// (hi.x, hi.y), (hi.x, lo.y), (lo.x, lo.y) at height z.
static CVector RingCorner(int k, const CVector& lo, const CVector& hi, float z) {
  float x = (k == 1 || k == 2) ? hi.x : lo.x;
  float y = k < 2 ? hi.y : lo.y;
  return Vec(x, y, z);
}

// The eight-vertex box between the corners lo and hi.
static void BoxBetween(CObject3D* o, const CVector& lo, const CVector& hi) {
  prim::Begin(o, 8, 12, "OBJ");
  for (int k = 0; k < 4; k++) {
    prim::Place(o, k, RingCorner(k, lo, hi, hi.z), QUAD_UV[k][0], QUAD_UV[k][1]);
    prim::Place(o, k + 4, RingCorner(k, lo, hi, lo.z), QUAD_UV[k][0], QUAD_UV[k][1]);
  }
  BoxFaces(o);
  prim::Finish(o);
}

void CObject3D::Cube(float x, float y, float z) {
  BoxBetween(this, Vec(x * -0.5f, y * -0.5f, z * -0.5f), Vec(x * 0.5f, y * 0.5f, z * 0.5f));
}

void CObject3D::CubeWorld(float x1, float y1, float z1, float x2, float y2, float z2) {
  BoxBetween(this, Vec(x1, y1, z1), Vec(x2, y2, z2));
}

void CObject3D::Pyramid(float x, float y, float h) {
  prim::Begin(this, 8, 12, "OBJ");
  CVector lo = Vec(x * -0.5f, y * -0.5f, h * -0.5f), hi = Vec(x * 0.5f, y * 0.5f, h * 0.5f);
  for (int k = 0; k < 4; k++) {
    // The top ring collapses to the apex, so the box's faces still close it.
    prim::Place(this, k, Vec(0, 0, hi.z), QUAD_UV[k][0], QUAD_UV[k][1]);
    prim::Place(this, k + 4, RingCorner(k, lo, hi, lo.z), QUAD_UV[k][0], QUAD_UV[k][1]);
  }
  BoxFaces(this);
  prim::Finish(this);
}

// ---- boxes with a vertex set per side ---------------------------------------

// Corner signs of the 24 vertices 4s + k: side s, corner k, axes x, y, z.
static const signed char SIDE_SIGNS[6][4][3] = {
    {{+1, -1, -1}, {-1, -1, -1}, {-1, -1, +1}, {+1, -1, +1}},  // y = -y/2
    {{-1, +1, -1}, {+1, +1, -1}, {+1, +1, +1}, {-1, +1, +1}},  // y = +y/2
    {{+1, -1, -1}, {+1, -1, +1}, {+1, +1, +1}, {+1, +1, -1}},  // x = +x/2
    {{+1, -1, +1}, {-1, -1, +1}, {-1, +1, +1}, {+1, +1, +1}},  // z = +z/2
    {{-1, -1, +1}, {-1, -1, -1}, {-1, +1, -1}, {-1, +1, +1}},  // x = -x/2
    {{-1, -1, -1}, {+1, -1, -1}, {+1, +1, -1}, {-1, +1, -1}},  // z = -z/2
};

static float Half(float size, int sign) { return size * (sign > 0 ? 0.5f : -0.5f); }

static void PlaceSides(CObject3D* o, float x, float y, float z) {
  for (int s = 0; s < 6; s++)
    for (int k = 0; k < 4; k++) {
      const signed char* g = SIDE_SIGNS[s][k];
      prim::Place(o, 4 * s + k, Vec(Half(x, g[0]), Half(y, g[1]), Half(z, g[2])), QUAD_UV[k][0],
                  QUAD_UV[k][1]);
    }
}

void CObject3D::Cube2(float x, float y, float z) {
  prim::Begin(this, 24, 12, "OBJ");
  PlaceSides(this, x, y, z);
  for (int s = 0; s < 6; s++) Carre(2 * s, 4 * s, 4 * s + 1, 4 * s + 2, 4 * s + 3);
  prim::Finish(this);
}

void CObject3D::Cube2i(float x, float y, float z) {
  prim::Begin(this, 24, 12, "OBJ");
  PlaceSides(this, x, y, z);
  // The y sides are turned around corner 0, the others by Carrei.
  for (int s = 0; s < 2; s++) {
    Triangle(2 * s, 4 * s, 4 * s + 2, 4 * s + 1);
    Triangle(2 * s + 1, 4 * s, 4 * s + 3, 4 * s + 2);
    prim::QuadSplitCorners(Faces[2 * s], Faces[2 * s + 1]);
  }
  for (int s = 2; s < 6; s++) Carrei(2 * s, 4 * s, 4 * s + 1, 4 * s + 2, 4 * s + 3);
  prim::Finish(this);
  // Seen from inside, the texture reads mirrored unless u is turned.
  InvertXMap();
}

// ---- prism ------------------------------------------------------------------

void CObject3D::Prism(float r, float h) {
  prim::Begin(this, 12, 8, "OBJ");
  for (int k = 0; k < 3; k++) {
    float t = (float)k * (TWO_PI / 3.0f);
    float c = r * cosf(t), s = r * sinf(t), u = (float)k / 3.0f;
    CVector bottom = Vec(c, h * -0.5f, s), top = Vec(c, h * 0.5f, s);
    prim::Place(this, k, bottom, u, 0);
    prim::Place(this, 3 + k, bottom, u, 0);
    prim::Place(this, 6 + k, top, u, 1);
    prim::Place(this, 9 + k, top, u, 1);
  }
  Triangle(0, 0, 1, 2);
  Triangle(1, 9, 11, 10);
  Carre(2, 6, 7, 4, 3);
  Carre(4, 7, 8, 5, 4);
  Carre(6, 8, 6, 3, 5);
  prim::Finish(this);
}

// ---- flat shapes ------------------------------------------------------------

void CObject3D::Plane(float s) {
  prim::Begin(this, 4, 2, "OBJ");
  // The texture repeats 20 times across the square.
  prim::Place(this, 0, Vec(-s, 0, -s), -10, -10);
  prim::Place(this, 1, Vec(s, 0, -s), 10, -10);
  prim::Place(this, 2, Vec(s, 0, s), 10, 10);
  prim::Place(this, 3, Vec(-s, 0, s), -10, 10);
  Carrei(0, 0, 1, 2, 3);
  prim::FinishNormals(this);
}

void CObject3D::EquiTriangle(float s) {
  prim::Begin(this, 3, 1, "OBJ");
  for (int k = 0; k < 3; k++) {
    float t = HALF_PI + (float)k * (TWO_PI / 3.0f);
    float c = cosf(t), sn = sinf(t);
    prim::Place(this, k, Vec(s * c, 0, s * sn), 0.5f + 0.5f * c, 0.5f + 0.5f * sn);
  }
  Triangle(0, 0, 1, 2);
  prim::FinishNormals(this);
}

// ---- quads through given points ---------------------------------------------

static void SetWhite(CVertex& v) { v.SetDiffuse(1, 1, 1, 1); }

void CObject3D::Quad(CVector p0, CVector p1, CVector p2, CVector p3) {
  prim::Begin(this, 4, 2, "QUAD");
  const CVector p[4] = {p0, p1, p2, p3};
  CVector m = ((p0 + p1) + (p2 + p3)) * 0.25f;
  for (int k = 0; k < 4; k++) {
    prim::Place(this, k, p[k] - m, QUAD_UV[k][0], QUAD_UV[k][1]);
    Vertices[k].Calc = p[k];
    SetWhite(Vertices[k]);
  }
  Carre(0, 0, 1, 2, 3);
  prim::Finish(this);
  Coo = m;
  Rot = Vec(0, 0, 0);
}

void CObject3D::DoubleQuad(CVector p0, CVector p1, CVector p2, CVector p3) {
  prim::Begin(this, 8, 4, "QUAD");
  const CVector p[4] = {p0, p1, p2, p3};
  // Vertices 4..7 run back over the same points for the other side.
  for (int k = 0; k < 4; k++) {
    prim::Place(this, k, p[k], QUAD_UV[k][0], QUAD_UV[k][1]);
    prim::Place(this, 7 - k, p[k], QUAD_UV[k][0], QUAD_UV[k][1]);
  }
  for (int k = 0; k < 8; k++) SetWhite(Vertices[k]);
  Carre(0, 0, 1, 2, 3);
  Carre(2, 4, 5, 6, 7);
  prim::Finish(this);
  Coo = Vec(0, 0, 0);
  Rot = Vec(0, 0, 0);
}
