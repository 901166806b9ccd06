// Box tests of added objects: whether a point, a query segment or a sphere
// meets the box of the mesh that stands in for the object in collisions,
// where the object is or where the caller places it. No face is read and
// nothing is recorded.
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/classQOR.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using namespace builtins;
using namespace collide_rows;

namespace {

enum class Shape { Point, Segment, Ball, BallV };

// The argument layout of each shape: where its point starts, then what
// follows it (direction or radius), then the placement (coo, rot, sc).
struct ShapeArgs {
  CVector p{0, 0, 0}, dir{0, 0, 0};
  float r = 0;
  int next = 0;  // the first argument after the shape
};

bool read_shape(Variable* v, Shape shape, ShapeArgs& a) {
  switch (shape) {
    case Shape::Point: a.next = 2; return VectorIn(v, 1, a.p);
    case Shape::Segment: a.next = 3; return VectorIn(v, 1, a.p) && VectorIn(v, 2, a.dir);
    case Shape::Ball:
      a.p = {v[1].value_float, v[2].value_float, v[3].value_float};
      a.next = 5;
      return collide::Finite(a.p) && FloatIn(v, 4, a.r);
    case Shape::BallV: a.next = 3; return VectorIn(v, 1, a.p) && FloatIn(v, 2, a.r);
  }
  return false;
}

bool box_test(CObject3D* mesh, Shape shape, const ShapeArgs& a, const CMatrix* M) {
  if (shape == Shape::Segment) {
    collide::Query q;
    if (!collide::MakeQuery(a.p, a.dir, q)) return false;
    return M ? mesh->InsideBounds(q.A, q.B, q.v, *M) : mesh->InsideBounds(q.A, q.B, q.v);
  }
  const float r = shape == Shape::Point ? 0.0f : a.r;
  return M ? mesh->InsideBounds(a.p, r, *M) : mesh->InsideBounds(a.p, r);
}

int32_t test(Variable* v, Shape shape, bool placed) {
  const int n = v[0].value_int;
  CObject3D* o = Added(n);
  const Stand st = StandIn(n);
  ShapeArgs a;
  if (!o || !st.mesh || !read_shape(v, shape, a)) return 0;
  if (placed) {
    CVector coo, rot;
    float sc;
    if (!VectorIn(v, a.next, coo) || !VectorIn(v, a.next + 1, rot) || !FloatIn(v, a.next + 2, sc)) return 0;
    const CMatrix M = collide::ScaleRotateMove({sc, sc, sc}, rot, coo);
    return box_test(st.mesh, shape, a, &M) ? 1 : 0;
  }
  if (st.kind == Stand::Own) return box_test(o, shape, a, nullptr) ? 1 : 0;
  const CMatrix M = MatrixOf(o);
  return box_test(st.mesh, shape, a, &M) ? 1 : 0;
}

template <Shape S, bool Placed>
int32_t row(Variable* v) {
  return test(v, S, Placed);
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kCollideBoxesRows[] = {
    {"testCollideAddedPoint", as_int<row<Shape::Point, false>>},
    {"testCollideAddedPointDir", as_int<row<Shape::Segment, false>>},
    {"testCollideAddedBall", as_int<row<Shape::Ball, false>>},
    {"testCollideAddedBallV", as_int<row<Shape::BallV, false>>},
    {"testCollideAddedPointPlaced", as_int<row<Shape::Point, true>>},
    {"testCollideAddedPointDirPlaced", as_int<row<Shape::Segment, true>>},
    {"testCollideAddedBallPlaced", as_int<row<Shape::Ball, true>>},
    {"testCollideAddedBallPlacedV", as_int<row<Shape::BallV, true>>},
};

}  // namespace

void CollideBoxesInstall() { qor::registry::bind_builtins(kCollideBoxesRows); }
