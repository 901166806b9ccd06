#pragma once
// Slot handling shared by every accumulator append: a new slot is cleared
// before use, and what does not fit is counted instead of written.
#include <cstring>

#include "mesh/editing/generator.h"

// The next vertex slot, cleared, with its index in slot; null (and one more
// dropped vertex) when the pool is full.
inline CVertex* PoolVertex(CGenerator* g, int& slot) {
  if (g->nVertices >= g->maxVertices) {
    slot = -1;
    g->droppedVertices++;
    return nullptr;
  }
  slot = g->nVertices++;
  CVertex* v = &g->Vertices[slot];
  memset(v, 0, sizeof *v);
  return v;
}

// The next face slot, cleared, with corners (a, b, c), not yet counted:
// PoolKeep counts it. Null (and one more dropped face) when a corner names
// no pooled vertex or the pool is full.
inline CFace* PoolFace(CGenerator* g, int a, int b, int c) {
  const int n = g->nVertices;
  if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n || g->nFaces >= g->maxFaces) {
    g->droppedFaces++;
    return nullptr;
  }
  CFace* f = &g->Faces[g->nFaces];
  memset(f, 0, sizeof *f);
  f->Init(a, b, c);
  return f;
}

inline void PoolKeep(CGenerator* g) { g->nFaces++; }
