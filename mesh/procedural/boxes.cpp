// Boxes and flat shapes.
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
