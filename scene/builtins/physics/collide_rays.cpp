// Rays against one world or added object: in its calculated state, placed
// where the caller says (the segment is brought into the mesh's model
// space; the mesh's calculated copies are left alone), or against the mesh
// standing in for an added object. Each row answers 1 when it recorded a
// hit, else 0 with the last collision record unchanged.
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/classQOR.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using namespace builtins;
using namespace collide_rows;
using collide::Choice;
using collide::Pick;

namespace {

// collideWorld: faces facing the ray under the mesh's state, texture on,
// centre near the start; the last hit in face order.
int32_t script_collide_world(Variable* v) {
  const int n = v[0].value_int;
  CObject3D* o = World(n);
  CVector p, d;
  collide::Query q;
  if (!o || !VectorIn(v, 1, p) || !VectorIn(v, 2, d) || !collide::MakeQuery(p, d, q)) return 0;
  collide::FaceRule rule;
  rule.facing = collide::Facing::StateAware;
  rule.texture = true;
  rule.close = collide::Close::Margin;
  rule.point = q.v;
  Choice c;
  MeshHit h;
  if (!collide::CollideMesh(*builtins::ActingScene(), *o, collide::Placement::Calculated(), q.A, q.B, rule, c, h))
    return 0;
  collide::Record(h, n, -1);
  return 1;
}

enum class Table { World, Added, AddedLOD };
enum class Scale { None, Uniform, PerAxis };

struct PlacedForm {
  Table table;
  Scale scale;
  Pick pick;
};

// The placed rows: arguments (wo, p, r, [s,] base, dir [, scale]).
int32_t placed(Variable* v, PlacedForm form) {
  const int wo = v[0].value_int;
  CObject3D* o = form.table == Table::World ? World(wo) : Added(wo);
  CVector p, r, s{1, 1, 1}, base, d;
  float k = 1;
  if (!o || !VectorIn(v, 1, p) || !VectorIn(v, 2, r)) return 0;
  int next = 3;
  if (form.scale == Scale::PerAxis && !VectorIn(v, next++, s)) return 0;
  if (!VectorIn(v, next, base) || !VectorIn(v, next + 1, d)) return 0;
  if (form.scale == Scale::Uniform && !FloatIn(v, next + 2, k)) return 0;
  collide::Query q;
  if (!collide::MakeQuery(base, d, q)) return 0;
  o->awake();
  CObject3D* mesh = form.table == Table::AddedLOD && o->ObjSecond ? o->ObjSecond : o;
  CMatrix M;
  switch (form.scale) {
    case Scale::None: M = collide::RotateMove(r, p); break;
    case Scale::Uniform: M = collide::RotateScaleMove(r, k, p); break;
    case Scale::PerAxis: M = collide::ScaleRotateMove(s, r, p); break;
  }
  Choice c;
  c.pick = form.pick;
  c.start = q.v;
  c.dir = q.dir;
  MeshHit h;
  if (!collide::CollidePlaced(*mesh, M, collide::Rotation(r), q, form.table == Table::World, c, h)) return 0;
  collide::Record(h, wo, -1);
  return 1;
}

template <Table T, Scale S, Pick P>
int32_t placed_row(Variable* v) {
  return placed(v, {T, S, P});
}

// collideAdded and collideAddedUp: the stand-in mesh of added object n.
int32_t collide_added(Variable* v, Pick pick) {
  const int n = v[0].value_int;
  CObject3D* o = Added(n);
  const Stand st = StandIn(n);
  CVector p, d;
  collide::Query q;
  if (!o || !st.mesh || !VectorIn(v, 1, p) || !VectorIn(v, 2, d) || !collide::MakeQuery(p, d, q)) return 0;
  o->awake();
  Choice c;
  c.pick = pick;
  if (pick == Pick::SmallestY) {
    // The record's y is the running best, as the smallest-y queries keep it.
    LastCollision.point.y = 10000.0f;
    c.best = 10000.0f;
  }
  collide::FaceRule rule;
  rule.facing = collide::Facing::Front;
  rule.point = q.v;
  collide::Placement at = collide::Placement::Calculated();
  switch (st.kind) {
    case Stand::Nav: break;
    case Stand::Source:
    case Stand::SourceNav: {
      const CMatrix M = MatrixOf(o);
      if (st.kind == Stand::Source && !st.mesh->InsideBounds(q.A, q.B, q.v, M)) return 0;
      at = collide::Placement::By(M, M);
      rule.texture = st.kind == Stand::Source;
      rule.close = collide::Close::Margin;
      break;
    }
    case Stand::Own:
      if (!o->InsideBounds(q.A, q.B, q.v)) return 0;
      rule.texture = true;
      rule.close = collide::Close::Margin;
      break;
  }
  MeshHit h;
  if (!collide::CollideMesh(*builtins::ActingScene(), *st.mesh, at, q.A, q.B, rule, c, h)) return 0;
  collide::Record(h, -1, n);
  return 1;
}

int32_t script_collide_added(Variable* v) { return collide_added(v, Pick::Last); }
int32_t script_collide_added_up(Variable* v) { return collide_added(v, Pick::SmallestY); }

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kCollideRaysRows[] = {
    {"collideWorld", as_int<script_collide_world>},
    {"collideWorldPlaced", as_int<placed_row<Table::World, Scale::None, Pick::Last>>},
    {"collideWorldPlacedScale", as_int<placed_row<Table::World, Scale::Uniform, Pick::Last>>},
    {"collideWorldPlacedClosest", as_int<placed_row<Table::World, Scale::None, Pick::AlongDir>>},
    {"collideWorldPlacedScaleClosest", as_int<placed_row<Table::World, Scale::Uniform, Pick::AlongDir>>},
    {"collideAddedPlaced", as_int<placed_row<Table::Added, Scale::None, Pick::Last>>},
    {"collideAddedPlacedClosest", as_int<placed_row<Table::Added, Scale::None, Pick::AlongDir>>},
    {"collideAddedPlacedScale", as_int<placed_row<Table::Added, Scale::PerAxis, Pick::Last>>},
    {"collideAddedLODPlaced", as_int<placed_row<Table::AddedLOD, Scale::None, Pick::Last>>},
    {"collideAddedLODPlacedScale", as_int<placed_row<Table::AddedLOD, Scale::PerAxis, Pick::Last>>},
    {"collideAdded", as_int<script_collide_added>},
    {"collideAddedUp", as_int<script_collide_added_up>},
};

}  // namespace

void CollideRaysInstall() { qor::registry::bind_builtins(kCollideRaysRows); }
