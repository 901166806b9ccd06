// Posing the bone tree of the world object a script draws (drawTreeSetWO):
// key-frame interpolation, Euler angles and translations of bones, a palette
// computed per bone by a script function, bone queries; the matrix palette
// written into the chosen effect slot before drawTreeDraw. Also the CPU
// morph of an added object between two keys.
#include <cmath>

#include "animation/tree.h"
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "scene/script_draw.h"
#include "scene/secondary_scenes.h"
#include "script/compiler/program.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using builtins::FAILED;
using builtins::VectorArg;
using qor::registry_rows::as_int;

namespace {

constexpr float kDegrees = 57.295776f;

// The tree of the selection; null unless a tree is selected and the world
// object has one.
CTree* tree() {
  if (!DA_TreeWO || !builtins::ActingScene() || DA_wo < 0 || DA_wo >= builtins::ActingScene()->nbWorldObjects ||
      DA_wo >= QOR_MAX_OBJECTS)
    return nullptr;
  CTree* t = builtins::ActingScene()->WorldTrees[DA_wo];
  return t && t->root ? t : nullptr;
}

CVertexBuffer* effect() {
  return builtins::ActingScene() && DA_ns >= 0 && DA_ns < QOR_LIGHT_EFFECTS
             ? builtins::ActingScene()->LightEffects[DA_ns]
             : nullptr;
}

int node_count(CTree* t) {
  int n = 0;
  t->GetNbEntries(t->root, &n);
  return n < t->nbMatrices ? n : t->nbMatrices;
}

CNode* node(CTree* t, int id) {
  CNode* n = nullptr;
  t->GetNodeById(t->root, &n, id);
  return n;
}

// The palette into the chosen slot: palette matrix i x DA_mat.
void write_palette(CTree* t, const char* name = "PALETTE") {
  CVertexBuffer* e = effect();
  if (!e) return;
  t->MatrixPalette();
  const int n = node_count(t);
  for (int i = 0; i < n; i++) e->setMatrixArrayElement(name, i, t->matrices[i] * DA_mat);
}

// After a key pose: the tree's matrices from DA_mat, as they are.
void write_matrices(CTree* t) {
  CVertexBuffer* e = effect();
  if (!e) return;
  t->CalcMatrix(DA_mat, t->root);
  const int n = node_count(t);
  for (int i = 0; i < n; i++) e->setMatrixArrayElement("PALETTE", i, t->matrices[i]);
}

int32_t interpolate_keys(Variable* v) {
  CTree* t = tree();
  if (!t) return FAILED;
  const int k1 = v[0].value_int, k2 = v[1].value_int;
  // Keys outside the table pose key 0 at 0.
  if (ValidKey(k1) && ValidKey(k2) && std::isfinite(v[2].value_float)) t->InterpolateKeys(k1, k2, v[2].value_float);
  else t->InterpolateKeys(0, 0, 0.0f);
  write_matrices(t);
  return DONE;
}

int32_t interpolate_two_keys(Variable* v) {
  CTree* t = tree();
  if (!t) return FAILED;
  for (int k : {0, 1, 3, 4})
    if (!ValidKey(v[k].value_int)) return FAILED;
  t->InterpolateKeysTwoAnim(v[0].value_int, v[1].value_int, v[2].value_float, v[3].value_int, v[4].value_int,
                            v[5].value_float, v[6].value_float);
  write_matrices(t);
  return DONE;
}

int32_t interpolate_keys_name(Variable* v) {
  CTree* t = tree();
  if (!t || !v[0].text || !ValidKey(v[1].value_int) || !ValidKey(v[2].value_int)) return FAILED;
  t->InterpolateKeys(v[1].value_int, v[2].value_int, v[3].value_float);
  write_palette(t, v[0].text);
  return DONE;
}

enum Channel { EULER, TRANSLATE };
enum Op { SET, ADD, GET };

template <Channel C, Op O>
int32_t node_value(Variable* v) {
  CTree* t = tree();
  float* p = VectorArg(v[1]);
  if (!t || !p) return FAILED;
  CNode* n = node(t, v[0].value_int);
  if (!n) return FAILED;
  CVector& x = C == EULER ? n->euler : n->translate;
  if (O == GET) {
    p[0] = x.x, p[1] = x.y, p[2] = x.z;
    return DONE;
  }
  const CVector in{p[0], p[1], p[2]};
  x = O == SET ? in : x + in;
  write_palette(t);
  return DONE;
}

int32_t rotation_pivot_bone(Variable* v) {
  CTree* t = tree();
  float* p = VectorArg(v[1]);
  const int pivot = v[0].value_int;
  if (!t || !p || pivot < 0 || pivot >= t->nbMatrices) return FAILED;
  const CMatrix m = t->matrices[pivot] * DA_mat;
  float x, y, z;
  m.Eulers(&x, &y, &z);
  p[0] = x * kDegrees, p[1] = y * kDegrees, p[2] = z * kDegrees;
  return DONE;
}

// The bone's pivot where the tree's current matrices put it, placed by
// DA_mat.
int32_t position_pivot_bone(Variable* v) {
  CTree* t = tree();
  float* p = VectorArg(v[1]);
  if (!t || !p) return FAILED;
  CNode* n = node(t, v[0].value_int);
  if (!n || n->id < 0 || n->id >= t->nbMatrices) return FAILED;
  t->MatrixPalette();
  const CVector w = (n->pivot * t->matrices[n->id]) * DA_mat;
  p[0] = w.x, p[1] = w.y, p[2] = w.z;
  return DONE;
}

// ---- bones posed by a script function
struct OwnerCall {
  Fonction* fn;
  int iter, num, mat;
  CTree* tree;
};

void bone_matrix(OwnerCall& c, int depth, const CMatrix& parent, CNode* n) {
  CMatrix a;
  a.Id();
  a.Translation(-n->pivot.x, -n->pivot.y, -n->pivot.z);
  CMatrix r;
  r.Id();
  c.fn->params[c.iter].value_int = depth;
  c.fn->params[c.num].value_int = n->id;
  float* m = c.fn->params[c.mat].data_float;
  for (int k = 0; k < 16; k++) m[k] = r.m[k];
  c.fn->floatExecute(nullptr, nullptr);
  for (int k = 0; k < 16; k++) r.m[k] = m[k];
  a = a * r;
  a.Translation(n->pivot);
  a.Translation(n->translate);
  a = a * parent;
  if (n->id >= 0 && n->id < c.tree->nbMatrices) c.tree->matrices[n->id] = a;
  for (int i = 0; i < n->nbChildren && i < TREE_CHILD_SLOTS; i++)
    if (n->children[i] && n->children[i] != c.tree->root) bone_matrix(c, depth + 1, a, n->children[i]);
}

int32_t owner_matrix(Variable* v) {
  CTree* t = tree();
  Fonction* self = function_in_execution;
  Fonction* f = self ? ProgramUserFunction(self->program, v[0].text) : nullptr;
  if (!t || !f || !t->matrices) return FAILED;
  OwnerCall c{f, f->QuelParametre("Iter"), f->QuelParametre("Num"), f->QuelParametre("Mat"), t};
  if (c.iter < 0 || c.num < 0 || c.mat < 0 || !f->params[c.mat].data_float || f->params[c.mat].length < 64)
    return FAILED;
  bone_matrix(c, 0, DA_mat, t->root);
  function_in_execution = self;
  if (CVertexBuffer* e = effect()) {
    const int n = node_count(t);
    for (int i = 0; i < n; i++) e->setMatrixArrayElement("PALETTE", i, t->matrices[i] * DA_mat);
  }
  return DONE;
}

// ---- CPU morph of the selected added object
int32_t morph_added(Variable* v) {
  QOR* s = builtins::ActingScene();
  const int n = DA_wo, k1 = v[0].value_int, k2 = v[1].value_int;
  const float t = v[2].value_float;
  if (!s || n < 0 || n >= s->nbAddedObjects || n >= QOR_MAX_OBJECTS || !s->AddedObjects[n]) return FAILED;
  CObject3D* o = s->AddedObjects[n];
  if (k1 < 0 || k2 < 0 || k1 >= o->nKeys || k2 >= o->nKeys || k1 >= MESH_MAX_KEYS || k2 >= MESH_MAX_KEYS ||
      !o->Keys[k1] || !o->Keys[k2] || !std::isfinite(t))
    return FAILED;
  if (s->SuperRendu) {
    for (CVertexBuffer* b : {s->AddedVB[n], s->AddedEdgeVB[n]})
      if (b) b->MorphKeys[0] = k1, b->MorphKeys[1] = k2, b->MorphFactor = t;
    return DONE;
  }
  for (int i = 0; i < o->nVertices; i++) {
    const CShortVertex &a = o->Keys[k1][i], &b = o->Keys[k2][i];
    o->Vertices[i].Stok = a.Stok + (b.Stok - a.Stok) * t;
    CVector nn = a.Norm + (b.Norm - a.Norm) * t;
    nn.Normalise();
    o->Vertices[i].Norm = nn;
  }
  CVertexBuffer* vb = s->AddedMorphVB[n];
  if (!vb) return DONE;
  vb->LockVertices();
  for (int i = 0; i < o->nVertices && i < vb->nVertices; i++) {
    const CVector& nc = o->Vertices[i].NormCalc;
    float shade = nc.x + 0.3f * nc.y + 0.5f * nc.z;
    shade = shade < 0.3f ? 0.3f : shade > 1.0f ? 1.0f : shade;
    vb->SetColor(i, shade, shade, shade, 1.0f);
    vb->SetVertex(i, o->Vertices[i].Stok);
  }
  vb->UnlockVertices();
  return DONE;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"drawTreeInterpolateKeys", as_int<interpolate_keys>},
    {"drawTreeInterpolateTwoKeys", as_int<interpolate_two_keys>},
    {"drawTreeInterpolateKeysName", as_int<interpolate_keys_name>},
    {"drawTreeSetEulers", as_int<node_value<EULER, SET>>},
    {"drawTreeAddEulers", as_int<node_value<EULER, ADD>>},
    {"drawTreeGetEulers", as_int<node_value<EULER, GET>>},
    {"drawTreeSetTranslate", as_int<node_value<TRANSLATE, SET>>},
    {"drawTreeAddTranslate", as_int<node_value<TRANSLATE, ADD>>},
    {"drawTreeGetTranslate", as_int<node_value<TRANSLATE, GET>>},
    {"drawTreeGetRotationPivotBone", as_int<rotation_pivot_bone>},
    {"drawTreeGetPositionPivotBone", as_int<position_pivot_bone>},
    {"drawTreeOwnerMatrix", as_int<owner_matrix>},
    {"drawAddedInterpolateKeys", as_int<morph_added>},
};

}  // namespace

void DrawTreeBuiltinsInstall() { qor::registry::bind_builtins(kRows); }
