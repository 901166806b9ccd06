// Walks of oriented-box trees: bounds tested without contacts prune the
// descent, leaf boxes take contacts. A walk stops 64 levels deep, and a
// node the walks cannot read (a chain that does not end in a leaf, a tree
// node missing a child) answers 0.
#include "physics/world.h"

namespace {

constexpr int kMaxDepth = 64;

bool TreeNodeWhole(const CPOB* p) { return p->left && p->right; }

}  // namespace

int CPhysic::IsPob1CollidingPob2(int i1, int i2, CPOB* P1, CPOB* P2, int append, int slot, int depth) {
  if (!P1 || !P2) return 0;
  const int k1 = P1->kind, k2 = P2->kind;
  if (k1 == POB_CLOSING_LIST || k2 == POB_CLOSING_LIST) return 0;
  if (k1 == POB_MULTI && k2 == POB_MULTI) return IsPobMulti1CollidingPobMulti2(i1, i2, P1, P2, append, slot, depth);
  if (k1 == POB_MULTI && (k2 == POB_TREE || k2 == POB_CLOSING))
    return IsPobMulti1CollidingPobTree2(i1, i2, P1, P2, append, slot, depth);
  if (k2 == POB_MULTI && (k1 == POB_TREE || k1 == POB_CLOSING))
    return IsPobTree1CollidingPobMulti2(i1, i2, P1, P2, append, slot, depth);
  if (k1 == POB_CLOSING && k2 == POB_CLOSING) return IsPobClosing1CollidingPobClosing2(i1, i2, P1, P2, append, slot);
  if ((k1 == POB_TREE || k1 == POB_CLOSING) && (k2 == POB_TREE || k2 == POB_CLOSING))
    return IsPobTree1CollidingPobTree2(i1, i2, P1, P2, append, slot, depth);
  return 0;
}

int CPhysic::IsPobTree1CollidingPobTree2(int i1, int i2, CPOB* P1, CPOB* P2, int append, int slot, int depth) {
  if (!P1 || !P2 || depth >= kMaxDepth) return 0;
  if (P1->kind == POB_CLOSING && P2->kind == POB_CLOSING)
    return IsPobClosing1CollidingPobClosing2(i1, i2, P1, P2, append, slot);
  if (IsPobClosing1CollidingPobClosing2(i1, i2, P1, P2, 0, slot) != 1) return 0;
  const bool splitFirst = (depth % 2 == 0) ? P1->kind != POB_CLOSING : P2->kind == POB_CLOSING;
  CPOB* split = splitFirst ? P1 : P2;
  if (!TreeNodeWhole(split)) return 0;
  int r;
  if (splitFirst) {
    r = IsPob1CollidingPob2(i1, i2, split->left, P2, append, slot, depth + 1);
    r |= IsPob1CollidingPob2(i1, i2, split->right, P2, append, slot, depth + 1);
  } else {
    r = IsPob1CollidingPob2(i1, i2, P1, split->left, append, slot, depth + 1);
    r |= IsPob1CollidingPob2(i1, i2, P1, split->right, append, slot, depth + 1);
  }
  return r;
}

namespace {

// Members of a chain in order, up to and including its first leaf; false
// when the chain ends before a leaf or runs past the walks' depth.
template <class Fn>
bool WalkChain(CPOB* head, Fn&& fn) {
  CPOB* m = head->left;
  for (int k = 0; m && k < kMaxDepth; k++, m = m->left) {
    if (fn(m)) return true;
    if (m->kind == POB_CLOSING) return true;
  }
  return false;
}

}  // namespace

int CPhysic::IsPobMulti1CollidingPobTree2(int i1, int i2, CPOB* M, CPOB* T, int append, int slot, int depth) {
  if (!M || !T || M->kind != POB_MULTI || depth >= kMaxDepth) return 0;
  int r = 0;
  if (T->kind == POB_TREE && IsPobClosing1CollidingPobClosing2(i1, i2, M, T, 0, slot) == 1) {
    if (!TreeNodeWhole(T)) return 0;
    r = IsPobMulti1CollidingPobTree2(i1, i2, M, T->left, append, slot, depth + 1);
    r |= IsPobMulti1CollidingPobTree2(i1, i2, M, T->right, append, slot, depth + 1);
  }
  if (T->kind == POB_CLOSING && r == 0) {
    int last = 0;
    if (!WalkChain(M, [&](CPOB* m) { return (last = IsPobClosing1CollidingPobClosing2(i1, i2, m, T, append, slot)) != 0; }))
      return 0;
    r = last;
  }
  return r;
}

int CPhysic::IsPobTree1CollidingPobMulti2(int i1, int i2, CPOB* T, CPOB* M, int append, int slot, int depth) {
  if (!M || !T || M->kind != POB_MULTI || depth >= kMaxDepth) return 0;
  int r = 0;
  if (T->kind == POB_TREE && IsPobClosing1CollidingPobClosing2(i1, i2, T, M, 0, slot) == 1) {
    if (!TreeNodeWhole(T)) return 0;
    r = IsPobTree1CollidingPobMulti2(i1, i2, T->left, M, append, slot, depth + 1);
    r |= IsPobTree1CollidingPobMulti2(i1, i2, T->right, M, append, slot, depth + 1);
  }
  if (T->kind == POB_CLOSING && r == 0) {
    int last = 0;
    if (!WalkChain(M, [&](CPOB* m) { return (last = IsPobClosing1CollidingPobClosing2(i1, i2, T, m, append, slot)) != 0; }))
      return 0;
    r = last;
  }
  return r;
}

int CPhysic::IsPobMulti1CollidingPobMulti2(int i1, int i2, CPOB* M1, CPOB* M2, int append, int slot, int) {
  if (!M1 || !M2 || M1->kind != POB_MULTI || M2->kind != POB_MULTI) return 0;
  if (IsPobClosing1CollidingPobClosing2(i1, i2, M1, M2, 0, slot) != 1) return 0;
  int r = 0;
  WalkChain(M1, [&](CPOB* a) {
    return WalkChain(M2, [&](CPOB* b) { return (r = IsPobClosing1CollidingPobClosing2(i1, i2, a, b, append, slot)) != 0; }) &&
           r != 0;
  });
  return r;
}

// The walk of a tree against a cube or a sphere; `leaf` runs the single-box
// test of one node with an append value.
template <class Leaf>
static int WalkAgainst(CPOB* P, int append, Leaf&& leaf, int depth) {
  while (P && P->kind == POB_MULTI && depth < kMaxDepth) {
    if (leaf(P, 0) == 0) return 0;
    P = P->left;
    depth++;
  }
  if (!P || depth >= kMaxDepth) return 0;
  switch (P->kind) {
    case POB_CLOSING:
      return leaf(P, append);
    case POB_CLOSING_LIST: {
      const int a = leaf(P, append);
      const int b = P->left ? WalkAgainst(P->left, append, leaf, depth + 1) : 0;
      return a | b;
    }
    default: {
      if (leaf(P, 0) == 0) return 0;
      if (!TreeNodeWhole(P)) return 0;
      const int a = WalkAgainst(P->left, append, leaf, depth + 1);
      const int b = WalkAgainst(P->right, append, leaf, depth + 1);
      return a | b;
    }
  }
}

// Runs a box-first leaf test for a walk from the other shape's side, and
// turns what it appended toward that shape and onto the tree's owner.
int CPhysic::Reversed(int owner, int append, int slot, int result, size_t before) {
  if (append == 1) {
    std::vector<ContactStruct>& list = contacts[slot];
    for (size_t e = before; e < list.size(); e++) {
      list[e].normal = list[e].normal * -1.0f;
      list[e].tag = owner;
    }
  }
  return result;
}

int CPhysic::IsPob1CollidingCube2(int i1, int i2, CPOB* P, int append, int slot) {
  return WalkAgainst(P, append, [&](CPOB* n, int a) { return IsPobClosing1CollidingCube2(i1, i2, n, a, slot); }, 0);
}

int CPhysic::IsPob1CollidingSphere2(int i1, int i2, CPOB* P, int append, int slot) {
  return WalkAgainst(P, append, [&](CPOB* n, int a) { return IsPobClosing1CollidingSphere2(i1, i2, n, a, slot); }, 0);
}

int CPhysic::IsCube1CollidingPob2(int i1, int i2, CPOB* P, int append, int slot) {
  return WalkAgainst(P, append, [&](CPOB* n, int a) {
    const size_t before = contacts[slot].size();
    return Reversed(i2, a, slot, IsPobClosing1CollidingCube2(i2, i1, n, a, slot), before);
  }, 0);
}

int CPhysic::IsSphere1CollidingPob2(int i1, int i2, CPOB* P, int append, int slot) {
  return WalkAgainst(P, append, [&](CPOB* n, int a) {
    const size_t before = contacts[slot].size();
    return Reversed(i2, a, slot, IsPobClosing1CollidingSphere2(i2, i1, n, a, slot), before);
  }, 0);
}
