// A segment against one clone (the mesh it shows, placed by the clone's
// matrix, blended between two morph keys for the morph kinds), and against
// every tagged object, keeping the crossing of smallest y.
#include <vector>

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

constexpr float TAGGED_BEST = 100000.0f;

// The clone's mesh at the clone's place; false for a kind without a mesh,
// a source that is not in the scene or morph keys it does not have.
bool clone_positions(const QORClone& c, CObject3D*& mesh, std::vector<CVector>& at) {
  const bool world = c.type == CLONE_WORLD_MORPH;
  if (c.type != CLONE_WORLD_MORPH && c.type != CLONE_ADDED && c.type != CLONE_ADDED_MORPH) return false;
  mesh = world ? World(c.object) : Added(c.object);
  if (!mesh || !mesh->Vertices) return false;
  at.resize((size_t)mesh->nVertices);
  if (c.type == CLONE_ADDED) {
    for (int i = 0; i < mesh->nVertices; i++) at[(size_t)i] = mesh->Vertices[i].Stok * c.world;
    return true;
  }
  if (c.key1 < 0 || c.key2 < 0 || c.key1 >= mesh->nKeys || c.key2 >= mesh->nKeys || c.key1 >= MESH_MAX_KEYS ||
      c.key2 >= MESH_MAX_KEYS || !mesh->Keys[c.key1] || !mesh->Keys[c.key2] || !collide::Finite(c.interpolation))
    return false;
  const CShortVertex *k1 = mesh->Keys[c.key1], *k2 = mesh->Keys[c.key2];
  for (int i = 0; i < mesh->nVertices; i++)
    at[(size_t)i] = (k1[i].Stok + (k2[i].Stok - k1[i].Stok) * c.interpolation) * c.world;
  return true;
}

int32_t script_collide_clone(Variable* v) {
  QOR* s = builtins::ActingScene();
  const int n = v[0].value_int;
  CVector p, d;
  collide::Query q;
  if (!s || n < 0 || n >= s->nbClones || n >= QOR_MAX_CLONES || !VectorIn(v, 1, p) || !VectorIn(v, 2, d) ||
      !collide::MakeQuery(p, d, q))
    return 0;
  const QORClone& c = s->Clones[n];
  CObject3D* mesh = nullptr;
  std::vector<CVector> at;
  if (!collide::Finite(c.world.getTranslation()) || !clone_positions(c, mesh, at)) return 0;
  // The origin within the mesh's radius of the clone's place in x and z.
  const CVector g = c.world.getTranslation();
  const float r = RadiusOf(mesh);
  if (p.x < g.x - r || p.z < g.z - r || p.x > g.x + r || p.z > g.z + r) return 0;
  MeshHit h;
  if (!collide::CollideDeformed(*s, *mesh, at, q, h)) return 0;
  // A world object's morph clone names the world object.
  if (c.type == CLONE_WORLD_MORPH) collide::Record(h, c.object, -1);
  else collide::Record(h, -1, c.object);
  return 1;
}

// One tagged added object: its navigation object (no texture switch, no
// closeness), its impostor source placed by the object's matrix (through
// the source's navigation object when it has one), or its own faces.
bool tagged_added(int i, CObject3D& o, const collide::Query& q, Choice& c, MeshHit& h) {
  QOR& s = *builtins::ActingScene();
  collide::FaceRule rule;
  rule.facing = collide::Facing::Front;
  rule.point = q.v;
  if (CObject3D* nav = collide::NavMesh(s, false, i))
    return collide::CollideMesh(s, *nav, collide::Placement::Calculated(), q.A, q.B, rule, c, h);
  rule.close = collide::Close::Margin;
  if (o.Impostor >= 0) {
    CObject3D* src = Added(o.Impostor);
    if (!src) return false;
    const CMatrix M = MatrixOf(&o);
    const collide::Placement at = collide::Placement::By(M, M);
    if (CObject3D* nav = collide::NavMesh(s, false, o.Impostor)) return collide::CollideMesh(s, *nav, at, q.A, q.B, rule, c, h);
    if (!src->InsideBounds(q.A, q.B, q.v, M)) return false;
    rule.texture = true;
    return collide::CollideMesh(s, *src, at, q.A, q.B, rule, c, h);
  }
  if (!o.InsideBounds(q.A, q.B, q.v)) return false;
  rule.texture = true;
  return collide::CollideMesh(s, o, collide::Placement::Calculated(), q.A, q.B, rule, c, h);
}

int32_t script_collide_tagged(Variable* v) {
  QOR* s = builtins::ActingScene();
  CVector p, d;
  collide::Query q;
  if (!s || !VectorIn(v, 0, p) || !VectorIn(v, 1, d) || !collide::MakeQuery(p, d, q)) return 0;
  Choice c;
  c.pick = Pick::SmallestY;
  c.best = TAGGED_BEST;
  int32_t any = 0;
  collide::FaceRule rule;
  rule.facing = collide::Facing::StateAware;
  rule.texture = true;
  rule.close = collide::Close::Margin;
  rule.point = q.v;
  for (int i = 0; i < s->nbWorldObjects; i++) {
    CObject3D* o = World(i);
    MeshHit h;
    if (!o || s->WorldTags[i] == 0) continue;
    if (!collide::CollideMesh(*s, *o, collide::Placement::Calculated(), q.A, q.B, rule, c, h)) continue;
    collide::Record(h, i, -1);
    any = 1;
  }
  for (int i = 0; i < s->nbAddedObjects; i++) {
    CObject3D* o = Added(i);
    MeshHit h;
    if (!o || s->AddedTags[i] == 0 || o->NoCollide != 0 || !tagged_added(i, *o, q, c, h)) continue;
    collide::Record(h, -1, i);
    any = 1;
  }
  return any;
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kCollideCloneRows[] = {
    {"collideClone", as_int<script_collide_clone>},
    {"collideTagged", as_int<script_collide_tagged>},
};

}  // namespace

void CollideCloneInstall() { qor::registry::bind_builtins(kCollideCloneRows); }
