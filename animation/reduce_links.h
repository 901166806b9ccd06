#pragma once
// Child-list edits shared by the reduction and clean-up tools (not for
// callers outside animation/). A node that changes parent gets its parent
// link set.
#include <cmath>

#include "animation/tree.h"

namespace reduce_links {

inline float Length(const CNode* a, const CNode* b) { return (a->pivot - b->pivot).Norme(); }

// dot(unit(x - p), unit(z - x)); 0 when a bone has no length.
inline float Cosine(const CNode* p, const CNode* x, const CNode* z) {
  CVector a = x->pivot - p->pivot, b = z->pivot - x->pivot;
  const float la = a.Norme(), lb = b.Norme();
  if (!(la > 0) || !(lb > 0)) return 0;
  return a.dot(b) / (la * lb);
}

// z takes x's slot among p's children.
inline void ReplaceChild(CNode* p, CNode* x, CNode* z) {
  const int i = p->IndexNode(x);
  if (i < 0) return;
  p->children[i] = z;
  z->parent = p;
}

inline void Append(CNode* p, CNode* c) {
  if (p->Add(c)) c->parent = p;
}

// Slot i removed, the later children shifted down.
inline void RemoveShift(CNode* p, int i) {
  if (i < 0 || i >= p->nbChildren) return;
  for (int k = i; k + 1 < p->nbChildren; k++) p->children[k] = p->children[k + 1];
  p->children[--p->nbChildren] = nullptr;
}

// Slot i takes the last child.
inline void RemoveLastMoves(CNode* p, int i) {
  if (i < 0 || i >= p->nbChildren) return;
  p->children[i] = p->children[p->nbChildren - 1];
  p->children[--p->nbChildren] = nullptr;
}

}  // namespace reduce_links
