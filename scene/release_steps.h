#pragma once
// Release steps the scene's resets and loads share: a vertex buffer, a
// mesh, the sharing rule of added-object buffers and the occlusion marks.
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"

// Releases the buffer and nulls the entry.
inline void ReleaseSceneBuffer(CVertexBuffer*& vb) {
  if (vb) DELETEVERTEXBUFFER(vb);
  vb = nullptr;
}

// Frees a mesh (with its attached copies and attribute text), deletes it
// and nulls the entry.
inline void ReleaseSceneMesh(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

// Nulls entry n when another added object below the count holds the same
// buffer, which then lives on for that holder; nothing is freed.
inline void DropIfShared(CVertexBuffer* (&table)[QOR_MAX_OBJECTS], int n, int count) {
  if (n < 0 || n >= count || n >= QOR_MAX_OBJECTS || !table[n]) return;
  for (int j = 0; j < count && j < QOR_MAX_OBJECTS; j++)
    if (j != n && table[j] == table[n]) {
      table[n] = nullptr;
      return;
    }
}

// Releases a world object's drawing buffer and its second buffer, which
// may be the drawing buffer itself: a shared buffer goes once.
inline void ReleaseWorldPair(CVertexBuffer*& draw, CVertexBuffer*& second) {
  if (second == draw) second = nullptr;
  ReleaseSceneBuffer(second);
  ReleaseSceneBuffer(draw);
}

// Clears the marks of both occlusion clone tables. Records never reached
// still hold their defaults, used 0 among them, so only built ones are
// visited.
inline void ClearOcclusionMarks(QOR& s) {
  for (auto* table : {&s.OcclusionCloneRecordsA, &s.OcclusionCloneRecordsB})
    table->each_built([](QOROcclusionRecord& r) {
      for (QOROcclusionEntry& e : r.entries) e.used = 0;
    });
}
