// Conversions between the Euler and quaternion halves of a rotation, baking
// a pose into the rest skeleton, and the per-key centres.
#include <cmath>

#include "animation/tree.h"
#include "animation/tree_walk.h"

CQuaternion QuatMul(const CQuaternion& a, const CQuaternion& b) {
  CQuaternion r;
  r.s = a.s * b.s - a.n.x * b.n.x - a.n.y * b.n.y - a.n.z * b.n.z;
  r.n.x = a.s * b.n.x + a.n.x * b.s + a.n.y * b.n.z - a.n.z * b.n.y;
  r.n.y = a.s * b.n.y - a.n.x * b.n.z + a.n.y * b.s + a.n.z * b.n.x;
  r.n.z = a.s * b.n.z + a.n.x * b.n.y - a.n.y * b.n.x + a.n.z * b.s;
  return r;
}

namespace {

// R(euler) x Q(q): the Euler rotation first, then the quaternion.
CMatrix euler_then_quat(const CVector& euler, const CQuaternion& q) {
  CMatrix M;
  M.Id();
  M.RotationDegre(euler.x, euler.y, euler.z);
  M.Mq(q);
  return M;
}

CVector degrees_of(const CMatrix& M) {
  float x, y, z;
  M.Eulers(&x, &y, &z);
  return {x * RAD_TO_DEG, y * RAD_TO_DEG, z * RAD_TO_DEG};
}

// q ⊗ E(euler), normalised: the same rotation as R(euler) x Q(q).
CQuaternion quat_of(const CVector& euler, const CQuaternion& q) {
  CQuaternion e;
  e.SetEuler(euler.x, euler.y, euler.z);
  CQuaternion r = QuatMul(q, e);
  r.Normalise();
  return r;
}

}  // namespace

void CNVEulers(const CVector& euler, const CQuaternion& q, CVector* out) { *out = degrees_of(euler_then_quat(euler, q)); }

void CNVEulers2(const CMatrix& a, const CMatrix& b, CVector* out) {
  CMatrix inv;
  inv.Inverse4x4(b);
  *out = degrees_of(inv * a);
}

void CTree::Fix2Eulers() {
  ForEachNode([](CNode* n) {
    CNVEulers(n->euler, n->quaternion, &n->euler);
    n->quaternion.Id();
    for (int k = 0; k < TREE_KEYS; k++) {
      CNVEulers(n->keyEuler[k], n->keyQuaternion[k], &n->keyEuler[k]);
      n->keyQuaternion[k].Id();
    }
  });
}

void CTree::Fix2Quats() {
  ForEachNode([](CNode* n) {
    n->quaternion = quat_of(n->euler, n->quaternion);
    n->euler.Init(0, 0, 0);
    for (int k = 0; k < TREE_KEYS; k++) {
      n->keyQuaternion[k] = quat_of(n->keyEuler[k], n->keyQuaternion[k]);
      n->keyEuler[k].Init(0, 0, 0);
    }
  });
}

void CTree::Fix(CNode* node) {
  Walk(node, [&](CNode* n, CNode*) {
    if (n->id < nbMatrices) n->pivot = n->pivot * matrices[n->id];
    n->euler.Init(0, 0, 0);
    n->quaternion.Id();
    return true;
  });
}

// The records of the current pose are sized by the tree's id bound.
void CTree::FixThePose() {
  std::vector<CNode*> table;
  NodeTable(table);
  if (table.empty()) return;
  const size_t N = table.size();
  if ((int)N > nbMatrices) GrowMatrices((int)N);
  std::vector<CMatrix> posed(N);
  std::vector<CMatrix> base(N);
  for (size_t i = 0; i < N; i++) {
    if (!table[i]) continue;
    posed[i] = matrices[i];
    base[i].Inverse4x4(euler_then_quat(table[i]->euler, table[i]->quaternion));
  }
  for (int k = 0; k < TREE_KEYS; k++) {
    for (CNode* n : table)
      if (n) n->ReadKey(k);
    MatrixPalette();
    for (size_t i = 0; i < N; i++) {
      CNode* n = table[i];
      if (!n) continue;
      CVector e;
      const CMatrix A = euler_then_quat(n->keyEuler[k], n->keyQuaternion[k]);
      const CMatrix rel = base[i] * A;
      e = degrees_of(rel);
      n->keyEuler[k] = e;
      n->keyQuaternion[k].Id();
    }
  }
  for (size_t i = 0; i < N; i++) {
    CNode* n = table[i];
    if (!n) continue;
    n->pivot = n->pivot * posed[i];
    n->euler.Init(0, 0, 0);
    n->quaternion.Id();
  }
}

void CTree::Centers() {
  std::vector<CNode*> table;
  NodeTable(table);
  for (int k = 0; k < TREE_KEYS; k++) {
    CVector best{0, 0, 0};
    float bestLen = 0;
    for (const CNode* n : table) {
      if (!n) continue;
      const float len = n->keyTranslate[k].Norme();
      if (len > bestLen) {
        bestLen = len;
        best = n->keyTranslate[k];
      }
    }
    keyCentres[k] = best;
  }
}
