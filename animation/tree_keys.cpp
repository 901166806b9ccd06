// Key slots: storing and reading poses, interpolating between two slots,
// blending two interpolations, and the periodic alteration swing.
#include <cmath>

#include "animation/tree.h"
#include "animation/tree_walk.h"

float mod1(float x) {
  const float base = x > 0 ? x : 1 + x;
  return base - std::trunc(x);
}

namespace {

CVector lerp(const CVector& p, const CVector& q, float t) {
  return {(q.x - p.x) * t + p.x, (q.y - p.y) * t + p.y, (q.z - p.z) * t + p.z};
}

// The swing of a node at key a + t: sin(mod1(u) pi) times its amplitude,
// u = (a + t) / modulo. A modulo below 1 counts as 1.
void alteration_term(CNode* n, int a, float t) {
  const int m = n->modulo < 1 ? 1 : n->modulo;
  const float u = ((float)a + t) / (float)m;
  const float w = std::sin(mod1(u) * PI);
  n->alterationEuler = n->alteration * w;
}

}  // namespace

bool CTree::StoreKey(int k) {
  if (!ValidKey(k)) return false;
  ForEachNode([k](CNode* n) { n->StoreKey(k); });
  return true;
}

bool CTree::ReadKey(int k) {
  if (!ValidKey(k)) return false;
  ForEachNode([k](CNode* n) { n->ReadKey(k); });
  return true;
}

bool CTree::CleanKey(int k) {
  if (!ValidKey(k)) return false;
  ForEachNode([k](CNode* n) {
    n->keyEuler[k].Init(0, 0, 0);
    n->keyTranslate[k].Init(0, 0, 0);
    n->keyScale[k].Init(1, 1, 1);
    n->keyQuaternion[k].Id();
    n->euler.Init(0, 0, 0);
    n->translate.Init(0, 0, 0);
    n->quaternion.Id();
  });
  return true;
}

void CTree::BackupKey() {
  ForEachNode([](CNode* n) {
    n->backupEuler = n->euler;
    n->backupQuaternion = n->quaternion;
    n->backupScale = n->scale;
    n->backupTranslate = n->translate;
  });
}

void CTree::RestoreKey() {
  ForEachNode([](CNode* n) {
    n->euler = n->backupEuler;
    n->quaternion = n->backupQuaternion;
    n->scale = n->backupScale;
    n->translate = n->backupTranslate;
  });
}

void CTree::ResetAlteration() {
  ForEachNode([](CNode* n) {
    n->alterationEuler.Init(0, 0, 0);
    n->alteration.Init(0, 0, 0);
    n->modulo = 1;
  });
}

void CTree::InterpolateKeys(CNode* node, int a, int b, float t) {
  if (!ValidKey(a) || !ValidKey(b) || std::isnan(t)) return;
  Walk(node, [&](CNode* n, CNode*) {
    if (a == b) {
      n->ReadKey(a);
    } else {
      n->euler = lerp(n->keyEuler[a], n->keyEuler[b], t);
      n->translate = lerp(n->keyTranslate[a], n->keyTranslate[b], t);
      n->scale = lerp(n->keyScale[a], n->keyScale[b], t);
      n->quaternion.Slerp(n->keyQuaternion[a], n->keyQuaternion[b], t);
    }
    alteration_term(n, a, t);
    return true;
  });
}

// From slot a toward the next one (the last slot stays on itself).
void CTree::InterpolateKeys(CNode* node, int a, float t) { InterpolateKeys(node, a, a + 1 < TREE_KEYS ? a + 1 : a, t); }

bool CTree::InterpolateKeys(int a, int b, float t) {
  if (!root || !ValidKey(a) || !ValidKey(b) || std::isnan(t)) return false;
  InterpolateKeys(root, a, b, t);
  lastKeyA = a;
  lastKeyB = b;
  lastT = t;
  lastWasTwoAnim = 0;
  return true;
}

void CTree::InterpolateKeysTwoAnim(CNode* node, int a1, int b1, float t1, int a2, int b2, float t2, float w) {
  for (int k : {a1, b1, a2, b2})
    if (!ValidKey(k)) return;
  if (std::isnan(t1) || std::isnan(t2) || std::isnan(w)) return;
  Walk(node, [&](CNode* n, CNode*) {
    const CVector E1 = lerp(n->keyEuler[a1], n->keyEuler[b1], t1);
    const CVector T1 = lerp(n->keyTranslate[a1], n->keyTranslate[b1], t1);
    const CVector S1 = lerp(n->keyScale[a1], n->keyScale[b1], t1);
    CQuaternion Q1, Q2;
    Q1.Slerp(n->keyQuaternion[a1], n->keyQuaternion[b1], t1);
    const CVector E2 = lerp(n->keyEuler[a2], n->keyEuler[b2], t2);
    const CVector T2 = lerp(n->keyTranslate[a2], n->keyTranslate[b2], t2);
    const CVector S2 = lerp(n->keyScale[a2], n->keyScale[b2], t2);
    Q2.Slerp(n->keyQuaternion[a2], n->keyQuaternion[b2], t2);
    n->euler = lerp(E1, E2, w);
    n->translate = lerp(T1, T2, w);
    n->scale = lerp(S1, S2, w);
    n->quaternion.Slerp(Q1, Q2, w);
    alteration_term(n, a1, t1);
    return true;
  });
}

bool CTree::InterpolateKeysTwoAnim(int a1, int b1, float t1, int a2, int b2, float t2, float w) {
  if (!root) return false;
  for (int k : {a1, b1, a2, b2})
    if (!ValidKey(k)) return false;
  if (std::isnan(t1) || std::isnan(t2) || std::isnan(w)) return false;
  InterpolateKeysTwoAnim(root, a1, b1, t1, a2, b2, t2, w);
  lastKeyA = a1;
  lastKeyB = b1;
  lastT = t1;
  lastKeyA2 = a2;
  lastKeyB2 = b2;
  lastT2 = t2;
  lastWeight = w;
  lastWasTwoAnim = 1;
  return true;
}
