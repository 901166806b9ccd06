// Bone queries of clones: each poses the tree the clone's world object
// shares from the clone's own keys (the queries ending in N measure the
// tree as it stands), measures a bone and places it with the clone's
// transform.
//
// Clone numbers outside 0 .. 16,383 answer -1. A clone whose object has no
// tree, and a pivot at or past the node count, answer 0 with the outputs
// unchanged (the posing queries have posed the tree already).
#include <cstring>
#include <vector>

#include "animation/ik.h"
#include "animation/skinning.h"
#include "mesh/object3d.h"
#include "scene/builtins/anim_rows.h"
#include "scene/builtins/bone_rows.h"
#include "scene/classQOR.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using builtins::FAILED;
using namespace bone_rows;

namespace {

// The tree posed from the clone's keys (one pair, or two pairs blended).
void PoseFromClone(const QORClone& c, CTree& t) {
  if (c.animMode == 1)
    t.InterpolateKeysTwoAnim(c.key1, c.key2, c.interpolation1, c.key3, c.key4, c.interpolation2, c.interpolation);
  else
    t.InterpolateKeys(c.key1, c.key2, c.interpolation);
}

CMatrix CloneTransform(const QORClone& c, bool scaled) {
  CMatrix m;
  m.Id();
  if (scaled) m.Scaling(c.scale);
  m.RotationDegre(c.rotation);
  m.Translation(c.position);
  return m;
}

// The clone and its tree, for a query: the clone number checked, the tree
// posed when asked. `code` is what the row answers when either is missing.
struct Query {
  QORClone* c = nullptr;
  CTree* t = nullptr;
  int32_t code = DONE;
  Query(Variable* v, bool pose) {
    c = Clone(v[0].value_int);
    if (!c) {
      code = FAILED;
      return;
    }
    t = CloneTree(*c);
    if (t && pose) PoseFromClone(*c, *t);
  }
  bool ok() const { return c && t; }
  // Node id when it lies below the node count.
  bool counted(int id) const { return id >= 0 && id < t->NbEntries(); }
};

// The joint chain of node id: the joint (entry 0), its parent joint and
// the chain matrix. For the root the parent joint is the object's origin,
// so its orientation is the direction of the root joint itself.
struct Joint {
  CVector at{0, 0, 0}, parent{0, 0, 0};
  CMatrix m;
  bool Of(CTree& t, int id) {
    IkChain chain;
    if (!chain.Build(t, id)) return false;
    chain.CalcMatricesAndLengths();
    at = chain.positions[0];
    if (chain.nodes.size() > 1) parent = chain.positions[1];
    m = chain.Ms[0];
    return true;
  }
};

// Joint queries: f(joint, clone) into the vector or matrix argument at out.
template <class F>
int32_t joint_query(Variable* v, bool pose, int out, bool matrix, F&& f) {
  Query q(v, pose);
  float* p = matrix ? builtins::MatrixArg(v[out]) : builtins::VectorArg(v[out]);
  if (!q.c || !p) return FAILED;
  Joint j;
  if (!q.ok() || !q.counted(v[1].value_int) || !j.Of(*q.t, v[1].value_int)) return q.code;
  f(j, *q.c, p);
  return DONE;
}

void PutMatrix(float* p, const CMatrix& m) { builtins::ToScript(m, p); }

int32_t xyz(Variable* v) {
  return joint_query(v, true, 2, false, [](const Joint& j, const QORClone& c, float* p) {
    Put(p, j.at * CloneTransform(c, true));
  });
}

int32_t local_xyz(Variable* v) {
  return joint_query(v, true, 2, false, [](const Joint& j, const QORClone&, float* p) { Put(p, j.at); });
}

int32_t rxyz(Variable* v) {
  Query q(v, true);
  float* p = builtins::VectorArg(v[2]);
  if (!q.c || !p) return FAILED;
  if (!q.ok() || !q.counted(v[1].value_int)) return q.code;
  if (const CNode* n = NodeOf(q.t, v[1].value_int)) Put(p, n->euler);
  return DONE;
}

void Orientation(const Joint& j, const QORClone& c, float* p) { Put(p, Rotated(j.at - j.parent, c.world)); }
void LocalOrientation(const Joint& j, const QORClone&, float* p) { Put(p, j.at - j.parent); }
void ChainTimesWorld(const Joint& j, const QORClone& c, float* p) { PutMatrix(p, j.m * c.world); }
void Chain(const Joint& j, const QORClone&, float* p) { PutMatrix(p, j.m); }

int32_t orientation(Variable* v) { return joint_query(v, true, 2, false, Orientation); }
int32_t local_orientation(Variable* v) { return joint_query(v, true, 2, false, LocalOrientation); }
int32_t matrix(Variable* v) { return joint_query(v, true, 2, true, ChainTimesWorld); }
int32_t local_matrix(Variable* v) { return joint_query(v, true, 2, true, Chain); }

int32_t orientation_eulers(Variable* v) {
  Query q(v, true);
  float* p = builtins::VectorArg(v[2]);
  if (!q.c || !p) return FAILED;
  const int id = v[1].value_int;
  if (!q.ok() || !q.counted(id)) return q.code;
  CMatrix id4;
  id4.Id();
  q.t->CalcMatrix(id4, q.t->root);
  if (id < q.t->nbMatrices) Put(p, Degrees(q.t->matrices[id]));
  return DONE;
}

// Posed by the given keys rather than the clone's: then as the clone query.
template <void (*F)(const Joint&, const QORClone&, float*)>
int32_t keyed(Variable* v, bool matrixOut) {
  QORClone* c = Clone(v[0].value_int);
  float* p = matrixOut ? builtins::MatrixArg(v[5]) : builtins::VectorArg(v[5]);
  if (!c || !p) return FAILED;
  CTree* t = CloneTree(*c);
  if (!t) return DONE;
  if (!t->InterpolateKeys(v[2].value_int, v[3].value_int, v[4].value_float)) return FAILED;
  Joint j;
  const int id = v[1].value_int;
  if (id < 0 || id >= t->NbEntries() || !j.Of(*t, id)) return DONE;
  F(j, *c, p);
  return DONE;
}

int32_t keyed_orientation(Variable* v) { return keyed<Orientation>(v, false); }
int32_t keyed_matrix(Variable* v) { return keyed<ChainTimesWorld>(v, true); }

// ---- placed pivots ----

// Node id's pivot through palette[id] x the clone transform and the
// degrees of palette[id] x the clone rotation; false when no node below
// the node count has the id.
bool PlacedPivot(const QORClone& c, CTree& t, int id, CVector* at, CVector* rot) {
  t.MatrixPalette();
  const CNode* n = CountedNode(&t, id);
  if (!n || id >= t.nbMatrices) return false;
  const CMatrix& b = t.matrices[id];
  if (at) *at = n->pivot * (b * CloneTransform(c, true));
  if (rot) *rot = Degrees(b * CloneTransform(c, false));
  return true;
}

int32_t placed(Variable* v, bool pose, bool position, bool rotation) {
  Query q(v, pose);
  float* p = position ? builtins::VectorArg(v[2]) : nullptr;
  float* r = rotation ? builtins::VectorArg(v[position ? 3 : 2]) : nullptr;
  if (!q.c || (position && !p) || (rotation && !r)) return FAILED;
  CVector at, rot;
  if (!q.ok() || !PlacedPivot(*q.c, *q.t, v[1].value_int, &at, &rot)) return q.code;
  if (p) Put(p, at);
  if (r) Put(r, rot);
  return DONE;
}

int32_t pose(Variable* v) {
  Query q(v, true);
  return q.code;
}

int32_t position_pivot(Variable* v) { return placed(v, true, true, false); }
int32_t position_pivot_n(Variable* v) { return placed(v, false, true, false); }
int32_t rotation_pivot(Variable* v) { return placed(v, true, false, true); }
int32_t rotation_pivot_n(Variable* v) { return placed(v, false, false, true); }
int32_t transformation_pivot(Variable* v) { return placed(v, true, true, true); }
int32_t transformation_pivot_n(Variable* v) { return placed(v, false, true, true); }

int32_t node_eulers(Variable* v) {
  Query q(v, false);
  const float* e = builtins::VectorArg(v[2]);
  float* p = builtins::VectorArg(v[3]);
  float* r = builtins::VectorArg(v[4]);
  if (!q.c || !e || !p || !r) return FAILED;
  if (!q.ok()) return q.code;
  CNode* n = CountedNode(q.t, v[1].value_int);
  if (!n) return DONE;
  n->euler = Get(e);
  CVector at, rot;
  if (!PlacedPivot(*q.c, *q.t, n->id, &at, &rot)) return DONE;
  Put(p, at);
  Put(r, rot);
  return DONE;
}

int32_t bone_by_name(Variable* v) {
  Query q(v, false);
  const char* name = v[1].text;
  if (!q.ok() || !name) return FAILED;
  std::vector<CNode*> table;
  q.t->NodeTable(table);
  for (const CNode* n : table)
    if (n && std::strncmp(n->name, name, TREE_NAME_SIZE) == 0) return n->id;
  return FAILED;
}

int32_t nb_vertices(Variable* v) {
  const QORClone* c = Clone(v[0].value_int);
  if (!c) return FAILED;
  const CObject3D* o = WorldObject(c->object);
  return o ? o->nVertices : 0;
}

// p = (0, 0, 0), then vertex nv posed by the palette matrix of its bone.
int32_t vertex(Variable* v, bool placedByClone) {
  QORClone* c = Clone(v[0].value_int);
  float* p = builtins::VectorArg(v[2]);
  if (!c || !p) return FAILED;
  Put(p, {0, 0, 0});
  CObject3D* o = WorldObject(c->object);
  CTree* t = o ? CloneTree(*c) : nullptr;
  if (!t) return DONE;
  const int nv = v[1].value_int;
  if (!qor::in_range(nv, o->nVertices)) return FAILED;
  PoseFromClone(*c, *t);
  t->MatrixPalette();
  uint16_t bones[4];
  UnpackBones(o->Vertices[nv].Map2, bones);
  if (bones[0] >= t->nbMatrices) return FAILED;
  CVector at = o->Vertices[nv].Stok * t->matrices[bones[0]];
  if (placedByClone) at = at * CloneTransform(*c, true);
  Put(p, at);
  return DONE;
}

int32_t vertex_base(Variable* v) { return vertex(v, false); }
int32_t vertex_placed(Variable* v) { return vertex(v, true); }

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kCloneBonesRows[] = {
    {"setCloneBonesPose", as_int<pose>},
    {"getXYZPivotBonesTreeClone", as_int<xyz>},
    {"getLocalXYZPivotBonesTreeClone", as_int<local_xyz>},
    {"getEulersPivotBonesTreeClone", as_int<rxyz>},
    {"getOrientationPivotBonesTreeClone", as_int<orientation>},
    {"getLocalOrientationPivotBonesTreeClone", as_int<local_orientation>},
    {"getOrientationEulersPivotBonesTreeClone", as_int<orientation_eulers>},
    {"getMatrixPivotBonesTreeClone", as_int<matrix>},
    {"getLocalMatrixPivotBonesTreeClone", as_int<local_matrix>},
    {"getLocalOrientationPivotBonesTree", as_int<keyed_orientation>},
    {"getLocalMatrixPivotBonesTree", as_int<keyed_matrix>},
    {"getClonePositionPivotBone", as_int<position_pivot>},
    {"getClonePositionPivotBoneN", as_int<position_pivot_n>},
    {"getCloneRotationPivotBone", as_int<rotation_pivot>},
    {"getCloneRotationPivotBoneN", as_int<rotation_pivot_n>},
    {"getCloneTransformationPivotBone", as_int<transformation_pivot>},
    {"getCloneTransformationPivotBoneN", as_int<transformation_pivot_n>},
    {"setCloneBonesNodeEulers", as_int<node_eulers>},
    {"getCloneIndexBoneByName", as_int<bone_by_name>},
    {"getCloneNbVerticesBone", as_int<nb_vertices>},
    {"getClonePositionVertexBoneBase", as_int<vertex_base>},
    {"getClonePositionVertexBone", as_int<vertex_placed>},
};

}  // namespace

void CloneBoneRowsInstall() { qor::registry::bind_builtins(kCloneBonesRows); }
