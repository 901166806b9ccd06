// A segment against the scene's voxel object, and a segment against a box
// given by two corners.
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "script/runtime/registry.h"

using namespace collide_rows;

namespace {

// The added-object number a voxel hit leaves in the record.
constexpr int VOXEL_HIT = -666;

// collideVoxel: faces facing the segment, centre near v, the last crossing
// in face order; no texture switch.
int32_t script_collide_voxel(Variable* v) {
  QOR* s = builtins::ActingScene();
  CVector p, d;
  collide::Query q;
  if (!s || !s->VoxelObject || !VectorIn(v, 0, p) || !VectorIn(v, 1, d) || !collide::MakeQuery(p, d, q)) return 0;
  collide::FaceRule rule;
  rule.facing = collide::Facing::Front;
  rule.close = collide::Close::Margin;
  rule.point = q.v;
  collide::Choice c;
  MeshHit h;
  if (!collide::CollideMesh(*s, *s->VoxelObject, collide::Placement::Calculated(), q.A, q.B, rule, c, h, VoxelFaceTree(*s)))
    return 0;
  collide::Record(h, -1, VOXEL_HIT);
  return 1;
}

float axis_of(const CVector& v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }

bool strictly_inside(const CVector& lo, const CVector& hi, const CVector& p) {
  return lo.x < p.x && p.x < hi.x && lo.y < p.y && p.y < hi.y && lo.z < p.z && p.z < hi.z;
}

}  // namespace

namespace collide_rows {

// Either end strictly inside, else the first of six planes the segment
// crosses strictly (z max, y min, x min, y max, x max, z min): true when
// the crossing lies on that face of the box, limits included. Only that
// first plane is examined.
bool InsideCube(const CVector& lo, const CVector& hi, const CVector& A, const CVector& B) {
  if (strictly_inside(lo, hi, A) || strictly_inside(lo, hi, B)) return true;
  struct Plane {
    int axis;
    float k;
  } const planes[6] = {{2, hi.z}, {1, lo.y}, {0, lo.x}, {1, hi.y}, {0, hi.x}, {2, lo.z}};
  for (const Plane& pl : planes) {
    const float a = axis_of(A, pl.axis) - pl.k, b = axis_of(B, pl.axis) - pl.k;
    if (!(a * b < 0.0f)) continue;
    const float t = a / (axis_of(A, pl.axis) - axis_of(B, pl.axis));
    const CVector P = A + (B - A) * t;
    auto within = [&](int ax) { return axis_of(lo, ax) <= axis_of(P, ax) && axis_of(P, ax) <= axis_of(hi, ax); };
    return within((pl.axis + 1) % 3) && within((pl.axis + 2) % 3);
  }
  return false;
}

}  // namespace collide_rows

namespace {

int32_t script_collide_bounds(Variable* v) {
  CVector p, d, lo, hi;
  collide::Query q;
  if (!VectorIn(v, 0, p) || !VectorIn(v, 1, d) || !VectorIn(v, 2, lo) || !VectorIn(v, 3, hi) ||
      !collide::MakeQuery(p, d, q))
    return 0;
  return InsideCube(lo, hi, q.A, q.B) ? 1 : 0;
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kCollideVoxelRows[] = {
    {"collideVoxel", as_int<script_collide_voxel>},
    {"collideBounds", as_int<script_collide_bounds>},
};

}  // namespace

void CollideVoxelInstall() { qor::registry::bind_builtins(kCollideVoxelRows); }
