// Bone-tree key rows and the vertex calculations: whole-tree key-slot
// edits, one node's key values, the physics settings of bone trees, the
// node hierarchy, interpolation with the palette, and the transformed
// vertices of world and added objects posed by their tree, their morph
// keys or their placement.
//
// Object numbers, key slots (0 .. 1,023), morph keys and node ids come
// from scripts: an object without a tree (or no object) and a bad key
// answer -1 and change nothing; a node id that names no node changes
// nothing and answers 0, as the Parts' failure values say per row.
#include <cmath>
#include <cstring>
#include <vector>

#include "animation/key_slots.h"
#include "animation/skinning.h"
#include "mesh/bsp/collisionmesh.h"
#include "mesh/object3d.h"
#include "scene/builtins/anim_rows.h"
#include "scene/builtins/bone_rows.h"
#include "scene/classQOR.h"
#include "script/compiler/fault.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using builtins::FAILED;
using namespace bone_rows;

namespace {

int32_t Answer(bool done) { return done ? DONE : FAILED; }

// ---- whole-tree key slots ----

int32_t reset_key(Variable* v) { return Answer(ResetKey(Tree(v[0].value_int), v[1].value_int)); }
int32_t copy_key(Variable* v) { return Answer(CopyKey(Tree(v[0].value_int), v[1].value_int, v[2].value_int)); }
int32_t add_key(Variable* v) { return Answer(AddKey(Tree(v[0].value_int), v[1].value_int, v[2].value_int)); }
int32_t quats_key(Variable* v) { return Answer(QuatsKey(Tree(v[0].value_int), v[1].value_int)); }
int32_t eulers_key(Variable* v) { return Answer(EulersKey(Tree(v[0].value_int), v[1].value_int)); }

int32_t copy_keys(Variable* v) {
  const int n = CopyKeysLen(Tree(v[0].value_int), v[1].value_int, Tree(v[2].value_int), v[3].value_int, v[4].value_int);
  return n < 0 ? FAILED : DONE;
}

// ---- one node's key ----

// The node and key slot of (wo, key, node); null node when no node has
// the id. False for a missing tree or a bad slot.
bool NodeKey(Variable* v, CNode** n) {
  CTree* t = Tree(v[0].value_int);
  if (!t || !ValidKey(v[1].value_int)) return false;
  *n = CountedNode(t, v[2].value_int);
  return true;
}

int32_t reset_node_key(Variable* v) {
  CNode* n = nullptr;
  if (!NodeKey(v, &n)) return FAILED;
  if (n) {
    const int k = v[1].value_int;
    n->keyEuler[k].Init(0, 0, 0);
    n->keyTranslate[k].Init(0, 0, 0);
    n->keyQuaternion[k].Id();
  }
  return DONE;
}

int32_t node_key_vector(Variable* v, CVector (CNode::*keys)[TREE_KEYS], bool set) {
  CNode* n = nullptr;
  float* p = builtins::VectorArg(v[3]);
  if (!p || !NodeKey(v, &n)) return FAILED;
  if (!n) return DONE;
  CVector& k = (n->*keys)[v[1].value_int];
  if (set) k = Get(p);
  else Put(p, k);
  return DONE;
}

int32_t set_n_key(Variable* v) { return node_key_vector(v, &CNode::keyEuler, true); }
int32_t get_n_key(Variable* v) { return node_key_vector(v, &CNode::keyEuler, false); }
int32_t set_n_pos_key(Variable* v) { return node_key_vector(v, &CNode::keyTranslate, true); }
int32_t get_n_pos_key(Variable* v) { return node_key_vector(v, &CNode::keyTranslate, false); }

int32_t tree_root(Variable* v) {
  // Only the low byte of the setting is written.
  const uint8_t on = v[0].value_int == 1 ? 0 : 1;
  CalculatePhysicBonesTreeRoot = (CalculatePhysicBonesTreeRoot & ~0xff) | on;
  return DONE;
}

int32_t tree_att(Variable* v) {
  if (!std::isfinite(v[0].value_float)) return FAILED;
  AttenuationBonesTrees[0] = v[0].value_float;
  return DONE;
}

// ---- hierarchy ----

int32_t nb_nodes(Variable* v) {
  CTree* t = Tree(v[0].value_int);
  return t ? t->NbEntries() : 0;
}

int32_t depth(Variable* v) {
  CTree* t = Tree(v[0].value_int);
  const CNode* n = NodeOf(t, v[1].value_int);
  if (!n) return FAILED;
  int d = 0;
  // A parent chain that does not reach the root within the ids is broken.
  while (n != t->root) {
    n = n->parent;
    if (!n || ++d >= TREE_MAX_IDS) return FAILED;
  }
  return d;
}

// Writes at most as many ids as the array holds; answers the node's full
// child count.
int32_t childs(Variable* v) {
  const CNode* n = NodeOf(Tree(v[0].value_int), v[1].value_int);
  Variable* a = qor::rt::find_var(function_in_execution, v[2].text);
  if (!n || !a || a->type != VAR_INT_ARRAY || !a->data_int) return FAILED;
  const int count = n->nbChildren < 0 ? 0 : (n->nbChildren > TREE_CHILD_SLOTS ? TREE_CHILD_SLOTS : n->nbChildren);
  const int64_t room = qor::rt::array_elements(*a);
  int written = 0;
  for (int i = 0; i < count; i++) {
    if (!n->children[i]) continue;
    if (written < room) a->data_int[written] = n->children[i]->id;
    written++;
  }
  return written;
}

int32_t tree_interpolate(Variable* v) {
  CTree* t = Tree(v[0].value_int);
  if (!t || !t->InterpolateKeys(v[1].value_int, v[2].value_int, v[3].value_float)) return FAILED;
  t->MatrixPalette();
  return DONE;
}

int32_t tree_two_interpolate(Variable* v) {
  CTree* t = Tree(v[0].value_int);
  if (!t || !t->InterpolateKeysTwoAnim(v[1].value_int, v[2].value_int, v[3].value_float, v[4].value_int,
                                       v[5].value_int, v[6].value_float, v[7].value_float))
    return FAILED;
  t->MatrixPalette();
  return DONE;
}

// ---- vertex calculations ----

// The stored bones and weights of a vertex as the blend may use them: the
// common case (every bone in the palette, finite positive weights) scaled
// to sum 1 here, the rest cleaned as drawing cleans them.
inline SkinWeights Weights(const CVertex& x, int nbBones) {
  SkinWeights s;
  std::memcpy(s.bone, &x.Map2, sizeof s.bone);  // as UnpackBones reads them
  const float w[4] = {x.Diffuse.r, x.Diffuse.g, x.Diffuse.b, x.Diffuse.a};
  const float sum = w[0] + w[1] + w[2] + w[3];
  const bool plain = (s.bone[0] < nbBones) & (s.bone[1] < nbBones) & (s.bone[2] < nbBones) & (s.bone[3] < nbBones) &
                     (w[0] > 0) & (w[1] > 0) & (w[2] > 0) & (w[3] > 0) & (sum < 3.0e38f);
  if (!plain) return CleanSkinWeights(s.bone, w, nbBones);
  const float k = 1.0f / sum;
  for (int i = 0; i < 4; i++) s.weight[i] = w[i] * k;
  return s;
}

bool SameRotation(const CMatrix& a, const CMatrix& b) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      if (a.m[4 * r + c] != b.m[4 * r + c]) return false;
  return true;
}

// The vertices blended by up to four bones of the tree's present palette,
// then placed by the object's M (positions) and MR (normals). When MR is
// M's own rotation part the palette is placed once, before the blend.
void SkinCalculate(CObject3D& o, const CTree& t) {
  static std::vector<CMatrix> placed;
  const int n = o.nVertices, bones = t.nbMatrices;
  const bool once = SameRotation(o.M, o.MR);
  if (once) {
    placed.resize(bones);
    for (int b = 0; b < bones; b++) placed[b] = t.matrices[b] * o.M;
  }
  SkinRecords(o.Vertices, n, [bones](const CVertex& x) { return Weights(x, bones); },
              once ? placed.data() : t.matrices, bones, &CVertex::Stok, &CVertex::Norm, &CVertex::Calc,
              &CVertex::NormCalc);
  if (!once)
    for (int i = 0; i < n; i++) {
      o.Vertices[i].Calc = o.Vertices[i].Calc * o.M;
      o.Vertices[i].NormCalc = Rotated(o.Vertices[i].NormCalc, o.MR);
    }
  for (int f = 0; f < o.nFaces; f++) o.Faces[f].NormCalc = Rotated(o.Faces[f].Norm, o.MR);
  o.Modified.Touch();  // the calculated positions moved: face trees of them are stale
}

int32_t world_calculate(Variable* v) {
  CObject3D* o = WorldObject(v[0].value_int);
  if (!o) return FAILED;
  const CTree* t = Tree(v[0].value_int);
  if (t && t->matrices && t->nbMatrices > 0 && o->Vertices) SkinCalculate(*o, *t);
  else o->Calculate(&o->M, &o->MR);
  CalculateFaceCenterCalc(o);
  return DONE;
}

int32_t added_calculate(Variable* v) {
  CObject3D* o = AddedObject(v[0].value_int);
  if (!o) return FAILED;
  if (o->Impostor < 0) {
    o->Calculate(&o->M, &o->MR);
    CalculateFaceCenterCalc(o);
    return DONE;
  }
  CObject3D* mesh = AddedObject(o->Impostor);
  if (!mesh) return FAILED;
  const CMatrix P = Placement(o->Rot, o->Coo);
  mesh->Calculate(&P, &P);
  CalculateFaceCenterCalc(mesh);
  return DONE;
}

// The object's transformed vertices posed by its tree (world objects),
// else blended between morph keys key1 and key2, else plainly, and placed
// by P. False for bad keys or a NaN t; nothing is then changed.
bool CalculatePosed(CObject3D& o, CTree* t, const CMatrix& P, int key1, int key2, float t_) {
  if (std::isnan(t_)) return false;
  if (t) {
    if (!t->InterpolateKeys(key1, key2, t_)) return false;
    t->MatrixPalette();
    for (int i = 0; i < o.nVertices; i++) {
      CVertex& x = o.Vertices[i];
      uint16_t bones[4];
      UnpackBones(x.Map2, bones);
      CMatrix B;
      if (bones[0] < t->nbMatrices) B = t->matrices[bones[0]];
      else B.Id();
      x.Calc = (x.Stok * B) * P;
      x.NormCalc = Rotated(Rotated(x.Norm, B), P);
    }
    o.Modified.Touch();
    return true;
  }
  if (o.nKeys > 0) {
    if (!qor::in_range(key1, o.nKeys) || !qor::in_range(key2, o.nKeys) || !o.Keys[key1] || !o.Keys[key2])
      return false;
    const CShortVertex* a = o.Keys[key1];
    const CShortVertex* b = o.Keys[key2];
    for (int i = 0; i < o.nVertices; i++) {
      const CVector p = a[i].Stok + (b[i].Stok - a[i].Stok) * t_;
      const CVector n = a[i].Norm + (b[i].Norm - a[i].Norm) * t_;
      o.Vertices[i].Calc = p * P;
      o.Vertices[i].NormCalc = Rotated(n, P);
    }
    o.Modified.Touch();
    return true;
  }
  o.Calculate(&P, &P);
  return true;
}

int32_t calculate_tree(Variable* v, bool world, bool ownPlacement) {
  const int n = v[0].value_int;
  CObject3D* o = world ? WorldObject(n) : AddedObject(n);
  if (!o) return FAILED;
  const int k = ownPlacement ? 1 : 3;
  CMatrix P;
  if (ownPlacement) {
    P = Placement(o->Rot, o->Coo);
  } else {
    const float* p = builtins::VectorArg(v[1]);
    const float* r = builtins::VectorArg(v[2]);
    if (!p || !r) return FAILED;
    P = Placement(Get(r), Get(p));
  }
  return Answer(
      CalculatePosed(*o, world ? Tree(n) : nullptr, P, v[k].value_int, v[k + 1].value_int, v[k + 2].value_float));
}

int32_t world_calculate_tree(Variable* v) { return calculate_tree(v, true, true); }
int32_t added_calculate_tree(Variable* v) { return calculate_tree(v, false, true); }
int32_t world_calculate_tree_m(Variable* v) { return calculate_tree(v, true, false); }
int32_t added_calculate_tree_m(Variable* v) { return calculate_tree(v, false, false); }

int32_t added_matrix(Variable* v, bool withPosition) {
  const CObject3D* o = AddedObject(v[0].value_int);
  float* m = builtins::MatrixArg(v[1]);
  if (!o || !m) return FAILED;
  builtins::ToScript(Placement(o->Rot, withPosition ? o->Coo : CVector{0, 0, 0}), m);
  return DONE;
}

int32_t getmatrix_added(Variable* v) { return added_matrix(v, true); }
int32_t getmatrixorientation_added(Variable* v) { return added_matrix(v, false); }

int32_t impostor(Variable* v) {
  const CObject3D* o = AddedObject(v[0].value_int);
  if (!o) return FAILED;
  return o->Impostor >= 0 ? o->Impostor : v[0].value_int;
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kBoneKeysRows[] = {
    {"resetKeyBonesTree", as_int<reset_key>},
    {"copyKeyBonesTree", as_int<copy_key>},
    {"copyKeysBonesTree", as_int<copy_keys>},
    {"addKeyBonesTree", as_int<add_key>},
    {"quatsKeyBonesTree", as_int<quats_key>},
    {"eulersKeyBonesTree", as_int<eulers_key>},
    {"resetNodeKeyBonesTree", as_int<reset_node_key>},
    {"setEulersKeyBonesTree", as_int<set_n_key>},
    {"getEulersKeyBonesTree", as_int<get_n_key>},
    {"setPivotsKeyBonesTree", as_int<set_n_pos_key>},
    {"getPivotsKeyBonesTree", as_int<get_n_pos_key>},
    {"setBonesTreeRootFixed", as_int<tree_root>},
    {"setPhysicBonesTreeAttenuation", as_int<tree_att>},
    {"getNbNodesBonesTree", as_int<nb_nodes>},
    {"getDepthNodeBonesTree", as_int<depth>},
    {"getChildsNodeBonesTree", as_int<childs>},
    {"setWOTreeInterpolate", as_int<tree_interpolate>},
    {"setWOTreeTwoInterpolate", as_int<tree_two_interpolate>},
    {"worldCalculate", as_int<world_calculate>},
    {"addedCalculate", as_int<added_calculate>},
    {"worldCalculateTreeMorph", as_int<world_calculate_tree>},
    {"addedCalculateTreeMorph", as_int<added_calculate_tree>},
    {"worldCalculateTreeMorphMatrix", as_int<world_calculate_tree_m>},
    {"addedCalculateTreeMorphMatrix", as_int<added_calculate_tree_m>},
    {"addedMatrix", as_int<getmatrix_added>},
    {"addedOrientationMatrix", as_int<getmatrixorientation_added>},
    {"addedImpostor", as_int<impostor>},
};

}  // namespace

void BoneKeyRowsInstall() { qor::registry::bind_builtins(kBoneKeysRows); }
