#pragma once
// A small bone tree for skinning tests: bone 0 at (-0.8, 0, 0.5), bone 1 at
// (0, 0, 0.5) turned 35 degrees about z and stretched 1.3 along y; with
// `extra`, a chain of further bones below bone 1 (new; the caller deletes it).
#include "animation/tree.h"

inline CTree* TwoBoneTree(int extra = 0) {
  CTree* t = new CTree();
  CNode* root = new CNode(nullptr, 0);
  CNode* mid = new CNode(root, 1);
  root->SetPivot(-0.8f, 0, 0.5f);
  mid->SetPivot(0, 0, 0.5f);
  mid->SetEuler(0, 0, 35);
  mid->SetScale(1, 1.3f, 1);
  root->Add(mid);
  CNode* last = mid;
  for (int i = 0; i < extra; i++) {
    CNode* n = new CNode(last, 2 + i);
    last->Add(n);
    last = n;
  }
  t->root = root;
  t->AllocMatrices(2 + extra);
  return t;
}
