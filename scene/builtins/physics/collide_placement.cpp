// Placement of an added object on a surface (the vertical through its
// highest vertex at a trial placement), the height of the surfaces under a
// point, the nearest tagged surface along a line with a tangent frame, and
// the frame of a normal.
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/classQOR.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"
#include "script/runtime/script_globals.h"

using namespace builtins;
using namespace collide_rows;
using collide::Choice;
using collide::Pick;

namespace {

// The running start of the placement's highest vertex and of its
// smallest-y search.
constexpr float LOWEST = -1000000.0f;
constexpr float HIGHEST = 1000000.0f;
constexpr float HEIGHT_START = 10000.0f;
constexpr float IMPACT_LENGTH = 1000.0f;

// The vertex of o placed by M whose y is highest; false when none is
// above the running start (no vertex, or every y at -1,000,000 or less).
bool highest_vertex(const CObject3D& o, const CMatrix& M, CVector& P) {
  float best = LOWEST;
  bool found = false;
  for (int i = 0; i < o.nVertices; i++) {
    const CVector p = o.Vertices[i].Stok * M;
    if (p.y > best) {
      best = p.y;
      P = p;
      found = true;
    }
  }
  return found && collide::Finite(P);
}

struct Support {
  CObject3D* mesh = nullptr;
  collide::Placement at = collide::Placement::Calculated();
  bool world = false;
  int number = -1;
};

// Steps shared by the three placements: the reference point of the placed
// object, the vertical segment through it, the ground faces near it, the
// smallest-y crossing.
int32_t place(CObject3D* placed, const Support& sup, const CVector& coo, const CVector& rot) {
  if (!placed || !sup.mesh) return 0;
  CVector P;
  if (!highest_vertex(*placed, collide::RotateMove(rot, coo), P)) return 0;
  const float r = RadiusOf(sup.mesh);
  if (!collide::Finite(r)) return 0;
  const CVector A{P.x, P.y - r, P.z}, B{P.x, P.y + r, P.z};
  LastCollision.point.y = HIGHEST;
  collide::FaceRule rule;
  rule.facing = sup.world ? collide::Facing::GroundStateAware : collide::Facing::Ground;
  rule.close = collide::Close::Ground;
  rule.point = P;
  rule.r = RadiusOf(placed);
  Choice c;
  c.pick = Pick::SmallestY;
  c.best = HIGHEST;
  MeshHit h;
  if (!collide::CollideMesh(*builtins::ActingScene(), *sup.mesh, sup.at, A, B, rule, c, h)) return 0;
  collide::Record(h, sup.number, -1, h.point - P);
  return 1;
}

Support placed_support(int n, const CVector& pos, const CVector& rot) {
  Support s;
  s.mesh = Added(n);
  s.number = n;
  s.at = collide::Placement::By(collide::RotateMove(rot, pos), collide::Rotation(rot));
  return s;
}

int32_t script_added_on_world_place(Variable* v) {
  CVector coo, rot;
  if (!VectorIn(v, 2, coo) || !VectorIn(v, 3, rot)) return 0;
  Support s;
  s.mesh = World(v[1].value_int);
  s.world = true;
  s.number = v[1].value_int;
  return place(Added(v[0].value_int), s, coo, rot);
}

int32_t script_added_on_added_place(Variable* v) {
  CVector coo, rot, cooto, rotto;
  if (!VectorIn(v, 2, coo) || !VectorIn(v, 3, rot) || !VectorIn(v, 4, cooto) || !VectorIn(v, 5, rotto)) return 0;
  return place(Added(v[0].value_int), placed_support(v[1].value_int, cooto, rotto), coo, rot);
}

int32_t script_added_on_clone_place(Variable* v) {
  QOR* s = builtins::ActingScene();
  const int c = v[1].value_int;
  CVector coo, rot;
  if (!s || c < 0 || c >= s->nbClones || c >= QOR_MAX_CLONES || !VectorIn(v, 2, coo) || !VectorIn(v, 3, rot))
    return 0;
  const QORClone& k = s->Clones[c];
  if (k.type != CLONE_ADDED || !collide::Finite(k.position) || !collide::Finite(k.rotation)) return 0;
  return place(Added(v[0].value_int), placed_support(k.object, k.position, k.rotation), coo, rot);
}

// heightWorlds: the smallest-y crossing of the vertical through v among
// the world objects whose box holds v; the object's number or -1.
int32_t script_height_world(Variable* v) {
  CVector p;
  if (!builtins::ActingScene() || !VectorIn(v, 0, p)) return -1;
  const CVector A{p.x, p.y - INTERSECT_UP, p.z}, B{p.x, p.y + INTERSECT_DOWN, p.z};
  Choice c;
  c.pick = Pick::SmallestY;
  c.best = HEIGHT_START;
  collide::FaceRule rule;
  rule.facing = collide::Facing::StateAware;
  rule.texture = true;
  rule.close = collide::Close::Margin;
  rule.point = p;
  int32_t found = -1;
  for (int i = 0; i < builtins::ActingScene()->nbWorldObjects; i++) {
    CObject3D* o = World(i);
    if (!o || o->nFaces <= 0) continue;
    if (!(o->XMin < p.x && p.x < o->XMax && o->ZMin < p.z && p.z < o->ZMax && p.y < o->YMax)) continue;
    MeshHit h;
    if (!collide::CollideMesh(*builtins::ActingScene(), *o, collide::Placement::Calculated(), A, B, rule, c, h))
      continue;
    collide::Record(h, i, -1);
    found = i;
  }
  return found;
}

// calcImpact: the nearest crossing of p -> p + 1000 dir among the tagged
// world and added objects; 1 with the point and its frame, 0 (record and
// outputs unchanged) when nothing is crossed.
int32_t script_quad_impact(Variable* v) {
  QOR* s = builtins::ActingScene();
  CVector p, d;
  if (!s || !VectorIn(v, 0, p) || !VectorIn(v, 1, d) || !VectorArg(v[2]) || !VectorArg(v[3]) || !VectorArg(v[4]))
    return 0;
  const CVector A = p, B = p + d * IMPACT_LENGTH;
  Choice c;
  c.pick = Pick::Distance;
  c.start = p;
  bool any = false;
  collide::FaceRule rule;
  rule.texture = true;
  rule.facing = collide::Facing::StateAware;
  for (int i = 0; i < s->nbWorldObjects; i++) {
    CObject3D* o = World(i);
    MeshHit h;
    if (!o || s->WorldTags[i] == 0) continue;
    if (!collide::CollideMesh(*s, *o, collide::Placement::Calculated(), A, B, rule, c, h)) continue;
    collide::Record(h, i, -1);
    any = true;
  }
  rule.facing = collide::Facing::Front;
  for (int i = 0; i < s->nbAddedObjects; i++) {
    CObject3D* o = Added(i);
    if (!o || s->AddedTags[i] == 0) continue;
    CObject3D* mesh = o;
    collide::Placement at = collide::Placement::Calculated();
    if (o->Impostor >= 0) {
      mesh = Added(o->Impostor);
      if (!mesh) continue;
      const CMatrix M = MatrixOf(o);
      at = collide::Placement::By(M, M);
    }
    MeshHit h;
    if (!collide::CollideMesh(*s, *mesh, at, A, B, rule, c, h)) continue;
    collide::Record(h, -1, i);
    any = true;
  }
  if (!any) return 0;
  CVector T, Bn;
  T.Base(LastCollision.normal, 0);
  Bn.Base(LastCollision.normal, 1);
  VectorOut(v, 2, LastCollision.point);
  VectorOut(v, 3, T);
  VectorOut(v, 4, Bn);
  return 1;
}

int32_t script_base_normale(Variable* v) {
  CVector N;
  if (!VectorIn(v, 0, N) || !VectorArg(v[1]) || !VectorArg(v[2])) return 0;
  CVector T, B;
  T.Base(N, 0);
  B.Base(N, 1);
  VectorOut(v, 1, T);
  VectorOut(v, 2, B);
  return 0;
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kCollidePlacementRows[] = {
    {"addedOnWorldPlacementGround", as_int<script_added_on_world_place>},
    {"addedOnAddedPlacementGround", as_int<script_added_on_added_place>},
    {"addedOnClonePlacementGround", as_int<script_added_on_clone_place>},
    {"heightWorlds", as_int<script_height_world>},
    {"calcImpact", as_int<script_quad_impact>},
    {"calcIntersection", as_int<script_quad_impact>},
    {"baseFromNormal", as_int<script_base_normale>},
};

}  // namespace

void CollidePlacementInstall() { qor::registry::bind_builtins(kCollidePlacementRows); }
