// Bone-tree built-ins that pose and measure a world object's skeleton:
// the procedural gaits, the joint-chain measures, inverse kinematics and
// the direct node edits. Numbers come from scripts: an object without a
// tree answers -1; a node id below 0 answers 0 and changes nothing; key
// slots outside 0 .. 1,023 answer -1.
#include <cmath>
#include <vector>

#include "animation/gaits.h"
#include "animation/ik.h"
#include "animation/skinning.h"
#include "animation/tree.h"
#include "foundation/random.h"
#include "mesh/object3d.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"

namespace {

using builtins::DONE;
using builtins::FAILED;

CTree* Tree(int wo) {
  QOR* s = builtins::ActingScene();
  if (!s || wo < 0 || wo >= s->nbWorldObjects || wo >= QOR_MAX_OBJECTS) return nullptr;
  CTree* t = s->WorldTrees[wo];
  return t && t->root ? t : nullptr;
}

CObject3D* Object(int wo) { return Tree(wo) ? builtins::ActingScene()->WorldObjects[wo] : nullptr; }

CNode* NodeOf(CTree* t, int id) {
  CNode* n = nullptr;
  if (t && t->root && id >= 0 && id < TREE_MAX_IDS) t->GetNodeById(t->root, &n, id);
  return n;
}

void Put(float* p, const CVector& v) {
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}

int32_t gait(Variable* v, int kind) {
  CTree* t = Tree(v[0].value_int);
  if (!t) return FAILED;
  const int nbposes = v[6].value_int < 3 ? 2 : v[6].value_int;
  return DoFrameWalkRunJump(t, kind, v[1].value_int, nbposes, v[7].value_float, v[8].value_float, v[9].value_float,
                            v[2].value_int, v[3].value_int, v[4].value_int, v[5].value_int);
}

// Poses the tree from keys k1, k2 at t; false for a key slot outside
// 0 .. 1,023 or a NaN t.
bool Pose(CTree* t, Variable* v) { return t->InterpolateKeys(v[0].value_int, v[1].value_int, v[2].value_float); }

// The joint position of node id in object space (the chain computation
// with scale and alteration), false when no node below the node count
// has the id.
bool Joint(CTree* t, int id, CVector* out) {
  if (id < 0 || id >= t->NbEntries()) return false;
  IkChain c;
  if (!c.Build(*t, id)) return false;
  c.CalcMatricesAndLengths();
  *out = c.positions[0];
  return true;
}

int32_t joint_query(Variable* v, bool throughM, bool pose) {
  CTree* t = Tree(v[0].value_int);
  float* p = builtins::VectorArg(v[pose ? 5 : 2]);
  if (!t || !p) return FAILED;
  if (pose && !Pose(t, v + 2)) return FAILED;
  CVector at{0, 0, 0};
  if (!Joint(t, v[1].value_int, &at)) return DONE;
  Put(p, throughM ? at * builtins::ActingScene()->WorldObjects[v[0].value_int]->M : at);
  return DONE;
}

int32_t euler_query(Variable* v, bool pose) {
  CTree* t = Tree(v[0].value_int);
  float* p = builtins::VectorArg(v[pose ? 5 : 2]);
  if (!t || !p) return FAILED;
  if (pose && !Pose(t, v + 2)) return FAILED;
  const int id = v[1].value_int;
  const CNode* n = id < t->NbEntries() ? NodeOf(t, id) : nullptr;
  if (n) Put(p, n->euler);
  return DONE;
}

// The skinned vertices of the posed tree: f(x, y, z) per vertex that names
// a bone of the palette in its first slot.
template <class F>
bool skinned_vertices(Variable* v, F&& f) {
  CTree* t = Tree(v[0].value_int);
  CObject3D* o = Object(v[0].value_int);
  if (!t || !o || !Pose(t, v + 1)) return false;
  t->MatrixPalette();
  for (int i = 0; i < o->nVertices; i++) {
    uint16_t bones[4];
    UnpackBones(o->Vertices[i].Map2, bones);
    if (bones[0] >= t->nbMatrices) continue;
    f(o->Vertices[i].Stok * t->matrices[bones[0]]);
  }
  return true;
}

// ids from node to the highest id, each with a node: f(node).
template <class F>
int32_t from_node(Variable* v, F&& f) {
  CTree* t = Tree(v[0].value_int);
  if (!t) return FAILED;
  const int id = v[1].value_int;
  if (id < 0) return DONE;
  std::vector<CNode*> table;
  t->NodeTable(table);
  if (id >= (int)table.size() || !table[id]) return FAILED;
  for (size_t i = id; i < table.size(); i++)
    if (table[i]) f(table[i]);
  return DONE;
}

}  // namespace

int32_t script_set_anim_biped_walk(Variable* v) { return gait(v, GAIT_BIPED_WALK); }
int32_t script_set_anim_quadriped_walk(Variable* v) { return gait(v, GAIT_QUADRUPED_WALK); }
int32_t script_set_anim_quadriped_run(Variable* v) { return gait(v, GAIT_QUADRUPED_RUN); }
int32_t script_set_anim_biped_run(Variable* v) { return gait(v, GAIT_BIPED_RUN); }
int32_t script_set_anim_biped_jump(Variable* v) { return gait(v, GAIT_BIPED_JUMP); }

int32_t script_get_xyz_bones(Variable* v) { return joint_query(v, true, false); }
int32_t script_get_local_xyz_bones(Variable* v) { return joint_query(v, false, false); }
int32_t script_get_rxyz_bones(Variable* v) { return euler_query(v, false); }
int32_t script_get_local_rxyz_bones(Variable* v) { return euler_query(v, false); }
int32_t script_get_local_apply_xyz_bones(Variable* v) { return joint_query(v, false, true); }
int32_t script_get_local_apply_rxyz_bones(Variable* v) { return euler_query(v, true); }
int32_t script_get_xyz_bones_tree(Variable* v) { return joint_query(v, true, true); }

int32_t script_get_local_orientation_eulers_bones(Variable* v) {
  CTree* t = Tree(v[0].value_int);
  float* p = builtins::VectorArg(v[5]);
  if (!t || !p || !Pose(t, v + 2)) return FAILED;
  t->MatrixPalette();
  const int id = v[1].value_int;
  if (id < 0 || id >= t->NbEntries() || id >= t->nbMatrices) return DONE;
  const CMatrix m = t->matrices[id] * builtins::ActingScene()->WorldObjects[v[0].value_int]->M;
  float x, y, z;
  m.Eulers(&x, &y, &z);
  Put(p, {x * RAD_TO_DEG, y * RAD_TO_DEG, z * RAD_TO_DEG});
  return DONE;
}

float script_get_local_distance_to_ground_bones(Variable* v) {
  float best = -10000.0f;
  if (!skinned_vertices(v, [&](const CVector& p) { best = p.y > best ? p.y : best; })) return -1.0f;
  return best;
}

float script_get_local_radius_bones(Variable* v) {
  float best = 0;
  if (!skinned_vertices(v, [&](const CVector& p) {
        const float r = p.x * p.x + p.z * p.z;
        best = r > best ? r : best;
      }))
    return -1.0f;
  return best;
}

int32_t script_wo_tree_random(Variable* v) {
  const int ang = v[2].value_int;
  // No range without a positive angle (and 2 ang must not overflow).
  if (ang <= 0 || ang > (1 << 29)) return FAILED;
  return from_node(v, [&](CNode* n) {
    const int r1 = DudedIzov::alea(), r2 = DudedIzov::alea(), r3 = DudedIzov::alea();
    n->euler.Init((float)(r1 % (2 * ang) - ang), (float)(r2 % (2 * ang) - ang), (float)(r3 % (2 * ang) - ang));
  });
}

int32_t script_wo_tree_zero(Variable* v) {
  return from_node(v, [](CNode* n) {
    n->euler.Init(0, 0, 0);
    n->quaternion.Id();
  });
}

int32_t script_wo_tree_zero_eulers(Variable* v) {
  return from_node(v, [](CNode* n) { n->euler.Init(0, 0, 0); });
}

int32_t script_wo_tree_getpos(Variable* v) {
  CTree* t = Tree(v[0].value_int);
  float* p = builtins::VectorArg(v[2]);
  if (!t || !p) return FAILED;
  t->MatrixPalette();
  const CNode* n = v[1].value_int >= 0 ? NodeOf(t, v[1].value_int) : nullptr;
  if (n && n->id < t->nbMatrices) Put(p, n->pivot * t->matrices[n->id]);
  return DONE;
}

int32_t script_wo_tree_invcine(Variable* v) {
  CTree* t = Tree(v[0].value_int);
  if (!t) return FAILED;
  if (v[1].value_int < 0) return DONE;
  return DoInverseCinematic(t, v[1].value_int, v[2].value_float, v[3].value_float, v[4].value_float);
}

int32_t script_wo_tree_cnv(Variable* v) {
  CTree* t = Tree(v[0].value_int);
  if (!t) return DONE;
  std::vector<CNode*> table;
  t->NodeTable(table);
  for (CNode* n : table) {
    if (!n) continue;
    CNVEulers(n->euler, n->quaternion, &n->euler);
    n->quaternion.Id();
  }
  return DONE;
}

int32_t script_wo_tree_node(Variable* v) {
  CTree* t = Tree(v[0].value_int);
  if (!t) return FAILED;
  if (v[1].value_int < 0) return DONE;
  CNode* n = NodeOf(t, v[1].value_int);
  if (!n) return FAILED;
  n->euler.Init(v[2].value_float, v[3].value_float, v[4].value_float);
  return DONE;
}

int32_t script_wo_tree_node_set(Variable* v) {
  CTree* t = Tree(v[0].value_int);
  float* p = builtins::VectorArg(v[2]);
  if (!t || !p) return FAILED;
  if (v[1].value_int < 0) return DONE;
  CNode* n = NodeOf(t, v[1].value_int);
  if (!n) return FAILED;
  n->euler.Init(p[0], p[1], p[2]);
  return DONE;
}

int32_t script_wo_tree_node_get(Variable* v) {
  CTree* t = Tree(v[0].value_int);
  float* p = builtins::VectorArg(v[2]);
  if (!t || !p) return FAILED;
  if (v[1].value_int < 0) return DONE;
  const CNode* n = NodeOf(t, v[1].value_int);
  if (!n) return FAILED;
  Put(p, n->euler);
  return DONE;
}

int32_t script_wo_tree_store(Variable* v) {
  CTree* t = Tree(v[0].value_int);
  return t && t->StoreKey(v[1].value_int) ? DONE : FAILED;
}

int32_t script_wo_tree_read(Variable* v) {
  CTree* t = Tree(v[0].value_int);
  return t && t->ReadKey(v[1].value_int) ? DONE : FAILED;
}
