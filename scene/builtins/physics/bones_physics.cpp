// Bone-tree rows without a physics environment: one physics step of a
// world object's tree into its key slots, and props that take over another
// world object's tree, their vertices bound to its bones by the nearest
// source vertex or to one bone.
//
// Every row answers 0. A world object without a tree, a tree over 256 node
// ids or with an id that has no node, a key slot outside 0 .. 1,023, or a
// solve that comes out singular or not finite leaves the tree as it was.
// A prop that has no mesh, no vertex or no one-node tree of its own, or a
// source without mesh or tree, is left as it was.
#include <cmath>
#include <vector>

#include "animation/key_slots.h"
#include "animation/skinning.h"
#include "animation/tree.h"
#include "foundation/matrix.h"
#include "mesh/object3d.h"
#include "scene/bone_tree_physics.h"
#include "scene/builtins/bone_rows.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using namespace bone_rows;

namespace {

// ---- physics of bone trees ----

bool vector_of(Variable& v, CVector* out) {
  const float* p = builtins::VectorArg(v);
  if (!p) return false;
  *out = Get(p);
  return true;
}

int32_t step(int wo, BoneTreeStepArgs& a) {
  QOR* s = builtins::ActingScene();
  if (!s || !qor::in_range(wo, s->nbWorldObjects) || !qor::in_range(wo, QOR_MAX_OBJECTS)) return DONE;
  CTree* t = s->WorldTrees[wo];
  if (!t) return DONE;
  StepBoneTree(*t, a, AttenuationBonesTrees[0], (CalculatePhysicBonesTreeRoot & 0xff) != 0);
  return DONE;
}

// (wo, key, vit, move, dt) with base `base`, unit weights and a small
// upward gravity.
template <int Base>
int32_t anim_physic_tree(Variable* v) {
  BoneTreeStepArgs a;
  a.key = v[1].value_int;
  a.vit = v[2].value_int;
  if (!vector_of(v[3], &a.move)) return DONE;
  a.dt = v[4].value_float;
  a.base = Base;
  return step(v[0].value_int, a);
}

int32_t anim_physic_tree_full(Variable* v) {
  BoneTreeStepArgs a;
  a.key = v[1].value_int;
  a.vit = v[2].value_int;
  if (!vector_of(v[3], &a.move) || !vector_of(v[8], &a.gravity)) return DONE;
  a.dt = v[4].value_float;
  a.base = v[5].value_int;
  a.momentum = v[6].value_float;
  a.velocity = v[7].value_float;
  return step(v[0].value_int, a);
}

// The move argument (v[3]) is not read: rootmove takes its place.
int32_t anim_physic_tree_root(Variable* v) {
  BoneTreeStepArgs a;
  a.key = v[1].value_int;
  a.vit = v[2].value_int;
  if (!vector_of(v[4], &a.move) || !vector_of(v[9], &a.gravity)) return DONE;
  a.dt = v[5].value_float;
  a.base = v[6].value_int;
  a.momentum = v[7].value_float;
  a.velocity = v[8].value_float;
  a.ymax = v[10].value_float;
  a.root = true;
  return step(v[0].value_int, a);
}

// ---- props from bone trees ----

struct PropJob {
  int prop = -1, wo = -1;
  bool placed = false;
  CVector coo{0, 0, 0}, rot{0, 0, 0};
  bool full = false, noNorm = false;
  bool node = false;
  int affect = -1;
};

// The prop takes over the source's tree. Its own one-node tree is kept as
// the slot's start tree (restored when the scene's tree props are reset,
// released with the slot); the shared tree stays the source's.
void share_tree(QOR& s, int prop, int wo) {
  if (prop == wo) return;
  CTree* own = s.WorldTrees[prop];
  if (!s.Physics.WorldTreeBorrowed[prop] && !s.WorldTreesAlt[prop]) s.WorldTreesAlt[prop] = own;
  s.WorldTrees[prop] = s.WorldTrees[wo];
  s.Physics.WorldTreeBorrowed[prop] = 1;
}

void bind_all(CObject3D* P, uint16_t bone) {
  const uint16_t bones[4] = {bone, bone, 0, 0};
  for (int i = 0; i < P->nVertices; i++) {
    PackBones(P->Vertices[i].Map2, bones);
    P->Vertices[i].Diffuse = {1, 0, 0, 0};
  }
}

// For each prop vertex, the bones and weights of the nearest marked source
// vertex on the side its normal faces (any side with noNorm), closer than
// about 316.2; bone 0 alone when none.
void nearest_vertex(CObject3D* P, const CObject3D* S, const std::vector<uint8_t>& mark, bool calc, bool noNorm) {
  const uint16_t none[4] = {0, 0, 0, 0};
  for (int i = 0; i < P->nVertices; i++) {
    CVertex& pv = P->Vertices[i];
    const CVector p = calc ? pv.Calc : pv.Stok;
    const CVector nrm = calc ? pv.NormCalc : pv.Norm;
    float best = 100000.0f;
    int found = -1;
    for (int k = 0; k < S->nVertices; k++) {
      if (!mark[k]) continue;
      const CVector d = p - (calc ? S->Vertices[k].Calc : S->Vertices[k].Stok);
      // An ordinary mesh takes vertices behind its surface's normal.
      const float side = d.x * nrm.x + d.y * nrm.y + d.z * nrm.z;
      if (!noNorm && !(side > 0)) continue;
      const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
      if (d2 < best) {
        best = d2;
        found = k;
      }
    }
    if (found < 0) {
      PackBones(pv.Map2, none);
      pv.Diffuse = {1, 0, 0, 0};
    } else {
      pv.Map2 = S->Vertices[found].Map2;
      pv.Diffuse = S->Vertices[found].Diffuse;
    }
  }
}

// Source vertices strictly inside the box of the prop's points.
std::vector<uint8_t> marks(const CObject3D* P, const CObject3D* S, bool full, bool calc) {
  std::vector<uint8_t> m(S->nVertices, 1);
  if (full) return m;
  CVector lo{100000, 100000, 100000}, hi{-100000, -100000, -100000};
  for (int i = 0; i < P->nVertices; i++) {
    const CVector p = calc ? P->Vertices[i].Calc : P->Vertices[i].Stok;
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  for (int k = 0; k < S->nVertices; k++) {
    const CVector& q = S->Vertices[k].Stok;  // the untransformed position, also for placed props
    m[k] = lo.x < q.x && q.x < hi.x && lo.y < q.y && q.y < hi.y && lo.z < q.z && q.z < hi.z;
  }
  return m;
}

// The bone whose pivot (through W when given) lies nearest to g, closer
// than about 316.2; -1 when none.
int nearest_bone(CTree* t, const CVector& g, const CMatrix* W) {
  std::vector<CNode*> table;
  t->NodeTable(table);
  float best = 100000.0f;
  int found = -1;
  for (size_t j = 0; j < table.size(); j++) {
    if (!table[j]) continue;
    const CVector p = W ? table[j]->pivot * *W : table[j]->pivot;
    const CVector d = p - g;
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    if (d2 < best) {
      best = d2;
      found = static_cast<int>(j);
    }
  }
  return found;
}

void bind_node(CObject3D* P, CTree* t, const CVector& g, const CMatrix* W, int affect) {
  const int b = affect >= 0 ? affect : nearest_bone(t, g, W);
  // Bone numbers are stored times 4, as the vertex rows store them.
  if (b < 0 || b > 0xffff / 4) bind_all(P, 0);
  else bind_all(P, static_cast<uint16_t>(b * 4));
}

// The skinned buffer of the placed prop from a copy of its mesh in its
// placement; the mesh itself goes back to the origin.
void rebuild_placed(QOR& s, int prop, const CMatrix& M, const CMatrix& R) {
  CObject3D* P = s.WorldObjects[prop];
  CObject3D* D = P->Duplicate2();
  if (D) {
    for (int i = 0; i < D->nVertices; i++) {
      D->Vertices[i].Stok = D->Vertices[i].Stok * M;
      D->Vertices[i].Norm = D->Vertices[i].Norm * R;
    }
    for (int f = 0; f < D->nFaces; f++) D->Faces[f].Norm = D->Faces[f].Norm * R;
    s.WorldObjects[prop] = D;
    s.BuildSkinnedWorldObject(prop);
    s.WorldObjects[prop] = P;
    D->Free();
    delete D;
  }
  P->Coo = {0, 0, 0};
  P->Rot = {0, 0, 0};
  s.WorldPlaced[prop] = 1;
}

int32_t prop_tree(const PropJob& j) {
  QOR* sp = builtins::ActingScene();
  CObject3D* P = WorldObject(j.prop);
  CObject3D* S = WorldObject(j.wo);
  if (!sp || !P || !S) return DONE;
  QOR& s = *sp;
  CTree* own = s.WorldTrees[j.prop];
  CTree* source = Tree(j.wo);
  if (!own || !own->root || own->NbEntries() != 1 || !source) return DONE;
  // A prop without vertices has no centre nor box: nothing to bind.
  if (P->nVertices <= 0 || !P->Vertices || S->nVertices < 0 || (S->nVertices > 0 && !S->Vertices)) return DONE;
  CMatrix M, R;
  R.Id();
  R.RotationDegre(j.rot);
  M = R;
  M.Translation(j.coo);
  share_tree(s, j.prop, j.wo);
  if (j.placed)
    for (int i = 0; i < P->nVertices; i++) {
      P->Vertices[i].Calc = P->Vertices[i].Stok * M;
      P->Vertices[i].NormCalc = P->Vertices[i].Norm * R;
    }
  if (j.node) {
    CVector g{0, 0, 0};
    for (int i = 0; i < P->nVertices; i++) g = g + (j.placed ? P->Vertices[i].Calc : P->Vertices[i].Stok);
    g = g * (1.0f / P->nVertices);
    CMatrix W;
    W.Id();
    W.RotationDegre(S->Rot);
    W.Translation(S->Coo);
    bind_node(P, s.WorldTrees[j.prop], g, j.placed ? &W : nullptr, j.affect);
  } else {
    if (j.placed) S->Calculate();
    nearest_vertex(P, S, marks(P, S, j.full, j.placed), j.placed, j.noNorm);
  }
  if (j.placed) rebuild_placed(s, j.prop, M, R);
  else s.BuildSkinnedWorldObject(j.prop);
  return DONE;
}

template <bool Full, bool NoNorm>
int32_t create_tree_prop(Variable* v) {
  PropJob j;
  j.prop = v[0].value_int;
  j.wo = v[1].value_int;
  j.full = Full;
  j.noNorm = NoNorm;
  return prop_tree(j);
}

template <bool Full, bool NoNorm>
int32_t create_tree_prop_placed(Variable* v) {
  PropJob j;
  j.prop = v[0].value_int;
  j.wo = v[1].value_int;
  if (!vector_of(v[2], &j.coo) || !vector_of(v[3], &j.rot)) return DONE;
  j.placed = true;
  j.full = Full;
  j.noNorm = NoNorm;
  return prop_tree(j);
}

int32_t create_tree_prop_node(Variable* v) {
  PropJob j;
  j.prop = v[0].value_int;
  j.wo = v[1].value_int;
  j.node = true;
  j.affect = v[2].value_int;
  return prop_tree(j);
}

int32_t create_tree_prop_node_placed(Variable* v) {
  PropJob j;
  j.prop = v[0].value_int;
  j.wo = v[1].value_int;
  if (!vector_of(v[2], &j.coo) || !vector_of(v[3], &j.rot)) return DONE;
  j.placed = true;
  j.node = true;
  j.affect = v[4].value_int;
  return prop_tree(j);
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kBonesPhysicsRows[] = {
    {"calcPhysicBonesTree", as_int<anim_physic_tree<1>>},
    {"calcPhysicBaseBonesTree", as_int<anim_physic_tree<0>>},
    {"calcPhysicFullBonesTree", as_int<anim_physic_tree_full>},
    {"calcPhysicRootFullBonesTree", as_int<anim_physic_tree_root>},
    {"createPropBonesTree", as_int<create_tree_prop<false, false>>},
    {"createPropFullBonesTree", as_int<create_tree_prop<true, false>>},
    {"createPropBonesTreeNoNorm", as_int<create_tree_prop<false, true>>},
    {"createPropFullBonesTreeNoNorm", as_int<create_tree_prop<true, true>>},
    {"createPropPlacedBonesTree", as_int<create_tree_prop_placed<false, false>>},
    {"createPropPlacedFullBonesTree", as_int<create_tree_prop_placed<true, false>>},
    {"createPropPlacedBonesTreeNoNorm", as_int<create_tree_prop_placed<false, true>>},
    {"createPropPlacedFullBonesTreeNoNorm", as_int<create_tree_prop_placed<true, true>>},
    {"createPropNodeBonesTree", as_int<create_tree_prop_node>},
    {"createPropPlacedNodeBonesTree", as_int<create_tree_prop_node_placed>},
};

}  // namespace

void BonesPhysicsBuiltinsInstall() { qor::registry::bind_builtins(kBonesPhysicsRows); }
