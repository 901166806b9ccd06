// Whole-tree key-slot edits over the id table of one walk.
#include "animation/key_slots.h"

#include <vector>

#include "animation/tree.h"

int32_t CalculatePhysicBonesTreeRoot = 1;
float AttenuationBonesTrees[3] = {1, 0, 0};

namespace {

// f(node) for every node id below the node count.
template <class F>
bool EachNode(CTree* t, F&& f) {
  if (!t || !t->root) return false;
  std::vector<CNode*> table;
  t->NodeTable(table);
  for (CNode* n : table)
    if (n) f(*n);
  return true;
}

CQuaternion EulerQuat(const CVector& e) {
  CQuaternion q;
  q.SetEuler(e.x, e.y, e.z);
  return q;
}

CQuaternion Normalised(CQuaternion q) {
  q.Normalise();
  return q;
}

}  // namespace

bool ResetKey(CTree* tree, int k) {
  if (!ValidKey(k)) return false;
  return EachNode(tree, [k](CNode& n) {
    n.keyQuaternion[k].Id();
    n.keyEuler[k].Init(0, 0, 0);
    n.keyTranslate[k].Init(0, 0, 0);
    n.keyScale[k].Init(1, 1, 1);
  });
}

bool CopyKey(CTree* tree, int dst, int src) {
  if (!ValidKey(dst) || !ValidKey(src)) return false;
  return EachNode(tree, [dst, src](CNode& n) {
    n.keyQuaternion[dst] = n.keyQuaternion[src];
    n.keyEuler[dst] = n.keyEuler[src];
    n.keyTranslate[dst] = n.keyTranslate[src];
    n.keyScale[dst] = n.keyScale[src];
  });
}

int CopyKeysLen(CTree* tree, int a, CTree* tree2, int b, int c) {
  if (!tree || !tree->root || !tree2 || !tree2->root || !ValidKey(a) || !ValidKey(b)) return -1;
  if (c < 0) c = TREE_KEYS - (a > b ? a : b);
  if (c > TREE_KEYS - a) c = TREE_KEYS - a;
  if (c > TREE_KEYS - b) c = TREE_KEYS - b;
  if (c <= 0) return 0;
  std::vector<CNode*> to, from;
  tree->NodeTable(to);
  tree2->NodeTable(from);
  const size_t ids = to.size() < from.size() ? to.size() : from.size();
  for (size_t id = 0; id < ids; id++) {
    CNode* d = to[id];
    const CNode* s = from[id];
    if (!d || !s || d == s) continue;
    for (int i = 0; i < c; i++) {
      d->keyQuaternion[a + i] = s->keyQuaternion[b + i];
      d->keyEuler[a + i] = s->keyEuler[b + i];
      d->keyTranslate[a + i] = s->keyTranslate[b + i];
      d->keyScale[a + i] = s->keyScale[b + i];
    }
  }
  // Within one tree the ranges may overlap: a node copies onto itself
  // through a scratch copy of the source range.
  if (tree == tree2 && a != b) {
    for (size_t id = 0; id < to.size(); id++) {
      CNode* n = to[id];
      if (!n) continue;
      std::vector<CQuaternion> q(n->keyQuaternion + b, n->keyQuaternion + b + c);
      std::vector<CVector> e(n->keyEuler + b, n->keyEuler + b + c);
      std::vector<CVector> t(n->keyTranslate + b, n->keyTranslate + b + c);
      std::vector<CVector> s(n->keyScale + b, n->keyScale + b + c);
      for (int i = 0; i < c; i++) {
        n->keyQuaternion[a + i] = q[i];
        n->keyEuler[a + i] = e[i];
        n->keyTranslate[a + i] = t[i];
        n->keyScale[a + i] = s[i];
      }
    }
  }
  return c;
}

bool AddKey(CTree* tree, int a, int b) {
  if (!ValidKey(a) || !ValidKey(b)) return false;
  return EachNode(tree, [a, b](CNode& n) {
    n.keyQuaternion[a] = Normalised(QuatMul(n.keyQuaternion[a], n.keyQuaternion[b]));
    n.keyEuler[a] = n.keyEuler[a] + n.keyEuler[b];
    n.keyTranslate[a] = n.keyTranslate[a] + n.keyTranslate[b];
  });
}

bool QuatsKey(CTree* tree, int k) {
  if (!ValidKey(k)) return false;
  return EachNode(tree, [k](CNode& n) {
    n.keyQuaternion[k] = Normalised(QuatMul(n.keyQuaternion[k], EulerQuat(n.keyEuler[k])));
    n.keyEuler[k].Init(0, 0, 0);
  });
}

bool EulersKey(CTree* tree, int k) {
  if (!ValidKey(k)) return false;
  // The angles are read back in the convention the pose turns them with
  // (those of R(Euler) x Q(quaternion)), so the slot poses the node as it
  // did; the quaternion's own roll-pitch-yaw angles turn the other way.
  return EachNode(tree, [k](CNode& n) {
    CVector e;
    CNVEulers(n.keyEuler[k], n.keyQuaternion[k], &e);
    n.keyEuler[k] = e;
    n.keyQuaternion[k].Id();
  });
}
