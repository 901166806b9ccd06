// Clone animation rows: a clone's key pair (or two blended pairs) and its
// interpolation, the bones of a clone's own pose (pivots), and the world
// matrices that scripts drawing parts of the clone being drawn compute.
//
// Clone numbers outside 0 .. 16,383, key slots outside 0 .. 1,023 and NaN
// fractions answer -1 and change nothing. The pivot rows act on the tree
// of the clone's world object; without one, or for an id that names no
// node, they change nothing and answer 0. The alteration rows answer 0 and
// leave their result alone outside a clone draw pass.
#include <cmath>
#include <cstring>

#include "foundation/quaternion.h"
#include "scene/builtins/anim_rows.h"
#include "scene/builtins/bone_rows.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "scene/draw/draw_frame.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using builtins::FAILED;
using namespace bone_rows;

namespace {

float Clamp01(float t) { return t > 1 ? 1 : (t < 0 ? 0 : t); }

bool KeysOk(std::initializer_list<int> keys) {
  for (int k : keys)
    if (!ValidKey(k)) return false;
  return true;
}

// The clone's keys and fraction, the tree posed when the clone shows a
// world object with one. Null for numbers that name nothing.
QORClone* set_anim(Variable* v) {
  QORClone* c = Clone(v[0].value_int);
  const int k1 = v[1].value_int, k2 = v[2].value_int;
  if (!c || !KeysOk({k1, k2}) || std::isnan(v[3].value_float)) return nullptr;
  c->key1 = (int16_t)k1;
  c->key2 = (int16_t)k2;
  c->interpolation = Clamp01(v[3].value_float);
  c->animMode = 0;
  if (CTree* t = CloneTree(*c)) t->InterpolateKeys(k1, k2, c->interpolation);
  return c;
}

int32_t anim(Variable* v) { return set_anim(v) ? DONE : FAILED; }

int32_t anim_plus(Variable* v) {
  const float* e = builtins::VectorArg(v[5]);
  if (!e) return FAILED;
  QORClone* c = set_anim(v);
  if (!c) return FAILED;
  if (CNode* n = NodeOf(CloneTree(*c), v[4].value_int)) n->euler = n->euler + Get(e);
  return DONE;
}

int32_t anim_two(Variable* v) {
  QORClone* c = Clone(v[0].value_int);
  const int k1 = v[1].value_int, k2 = v[2].value_int, k3 = v[4].value_int, k4 = v[5].value_int;
  const float t1 = v[3].value_float, t2 = v[6].value_float, t = v[7].value_float;
  if (!c || !KeysOk({k1, k2, k3, k4}) || std::isnan(t1) || std::isnan(t2) || std::isnan(t)) return FAILED;
  c->key1 = (int16_t)k1;
  c->key2 = (int16_t)k2;
  c->key3 = (int16_t)k3;
  c->key4 = (int16_t)k4;
  c->interpolation1 = Clamp01(t1);
  c->interpolation2 = Clamp01(t2);
  c->interpolation = Clamp01(t);
  c->animMode = 1;
  if (CTree* tr = CloneTree(*c))
    tr->InterpolateKeysTwoAnim(k1, k2, c->interpolation1, k3, k4, c->interpolation2, c->interpolation);
  return DONE;
}

int32_t key1(Variable* v) {
  const QORClone* c = Clone(v[0].value_int);
  return c ? c->key1 : FAILED;
}

int32_t key2(Variable* v) {
  const QORClone* c = Clone(v[0].value_int);
  return c ? c->key2 : FAILED;
}

float interpolation(Variable* v) {
  const QORClone* c = Clone(v[0].value_int);
  return c ? c->interpolation : -1.0f;
}

// ---- pivots ----

int32_t nb_pivots(Variable* v) {
  const QORClone* c = Clone(v[0].value_int);
  CTree* t = c ? CloneTree(*c) : nullptr;
  return t ? t->NbEntries() : 0;
}

// The clone keeps the tree's whole palette as its own pose.
void PoseUpdate(QORClone& c, CTree& t) {
  c.pivotsInUse = 2;
  t.MatrixPalette();
  const int n = t.NbEntries();
  if (!c.pivots.m || c.pivots.count < n) {
    if (!c.pivots.Reset(n)) return;
  }
  const int copied = n < t.nbMatrices ? n : t.nbMatrices;
  for (int i = 0; i < copied; i++) c.pivots.m[i] = t.matrices[i];
}

enum class Edit { Set, Add, Get };

int32_t pivot_vector(Variable* v, CVector CNode::*field, Edit e) {
  QORClone* c = Clone(v[0].value_int);
  float* p = builtins::VectorArg(v[2]);
  if (!c || !p) return FAILED;
  CTree* t = CloneTree(*c);
  CNode* n = NodeOf(t, v[1].value_int);
  if (!n) return DONE;
  CVector& f = n->*field;
  switch (e) {
    case Edit::Set: f = Get(p); break;
    case Edit::Add: f = f + Get(p); break;
    case Edit::Get: Put(p, f); return DONE;
  }
  PoseUpdate(*c, *t);
  return DONE;
}

int32_t pivot_scale(Variable* v) { return pivot_vector(v, &CNode::scale, Edit::Set); }
int32_t pivot_eulers(Variable* v) { return pivot_vector(v, &CNode::euler, Edit::Set); }
int32_t add_pivot_eulers(Variable* v) { return pivot_vector(v, &CNode::euler, Edit::Add); }
int32_t pivot_trans(Variable* v) { return pivot_vector(v, &CNode::translate, Edit::Set); }
int32_t add_pivot_trans(Variable* v) { return pivot_vector(v, &CNode::translate, Edit::Add); }
int32_t get_pivot_eulers(Variable* v) { return pivot_vector(v, &CNode::euler, Edit::Get); }
int32_t get_pivot_trans(Variable* v) { return pivot_vector(v, &CNode::translate, Edit::Get); }

// ---- world-matrix alteration of the clone being drawn ----

// The clone a draw pass runs a function for, null outside the passes.
const QORClone* Drawn() {
  QOR* s = builtins::ActingScene();
  if (!s) return nullptr;
  const int i = DrawFrameOf(*s).actualClone;
  return qor::in_range(i, QOR_MAX_CLONES) && i < s->nbClones ? &s->Clones[i] : nullptr;
}

// The scene's placement after the clone's position: P without the clone's
// scale and rotation.
CMatrix PlacementOf(const QOR& s, const QORClone& c) {
  CMatrix P;
  P.Id();
  P.Translation(c.position);
  P.RotationDegre(s.PlacementVector);
  P.Translation(s.PlacementPosition);
  P.Mul(s.PlacementMatrix);
  return P;
}

template <class F>
int32_t alter(Variable* v, F&& f) {
  const QORClone* c = Drawn();
  const float* mul = builtins::MatrixArg(v[0]);
  float* res = builtins::MatrixArg(v[1]);
  if (!mul || !res) return FAILED;
  if (!c) return DONE;
  const CMatrix T = builtins::FromScript(mul);
  builtins::ToScript(f(*c, T), res);
  return DONE;
}

int32_t alter_world(Variable* v) {
  return alter(v, [](const QORClone& c, const CMatrix& T) {
    const QOR& s = *builtins::ActingScene();
    CMatrix A;
    A.Id();
    A.Scaling(c.scale);
    A.RotationDegre(c.rotation);
    A = A * T;
    A.Translation(c.position);
    A.RotationDegre(s.PlacementVector);
    A.Translation(s.PlacementPosition);
    return A * s.PlacementMatrix;
  });
}

int32_t alter_palette(Variable* v) {
  return alter(v, [](const QORClone& c, const CMatrix& T) {
    const CMatrix P = PlacementOf(*builtins::ActingScene(), c);
    return P.Inverse4x4() * T * P;
  });
}

int32_t alter_palette_interpole(Variable* v) {
  const float t = v[2].value_float;
  if (std::isnan(t)) return FAILED;
  return alter(v, [t](const QORClone& c, const CMatrix& T) {
    CQuaternion id, to, q;
    id.Id();
    to.From(T);
    q.Slerp(id, to, t);
    const CMatrix P = PlacementOf(*builtins::ActingScene(), c);
    return P.Inverse4x4() * q.Transform() * P;
  });
}

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kCloneAnimIntRows[] = {
    {"setCloneAnim", as_int<anim>},
    {"setCloneAnimPlus", as_int<anim_plus>},
    {"setCloneAnimTwo", as_int<anim_two>},
    {"getCloneKey1", as_int<key1>},
    {"getCloneKey2", as_int<key2>},
    {"getCloneNbPivots", as_int<nb_pivots>},
    {"setClonePivotScale", as_int<pivot_scale>},
    {"setClonePivotEulers", as_int<pivot_eulers>},
    {"addClonePivotEulers", as_int<add_pivot_eulers>},
    {"setClonePivotTranslate", as_int<pivot_trans>},
    {"addClonePivotTranslate", as_int<add_pivot_trans>},
    {"getClonePivotEulers", as_int<get_pivot_eulers>},
    {"getClonePivotTranslate", as_int<get_pivot_trans>},
    {"alterCloneWorldMatrix", as_int<alter_world>},
    {"alterCloneWorldPaletteMatrix", as_int<alter_palette>},
    {"alterCloneWorldPaletteMatrixInterpole", as_int<alter_palette_interpole>},
};

constexpr FloatRow kCloneAnimFloatRows[] = {
    {"getCloneInterpolate", as_float<interpolation>},
};

}  // namespace

void CloneAnimRowsInstall() {
  qor::registry::bind_builtins(kCloneAnimIntRows);
  qor::registry::bind_builtins(kCloneAnimFloatRows);
}
