// One-slot releases with the sharing rule of added-object buffers, the
// wait for buffer sorters before a reset, the bone-tree snapshot taken when
// a script starts, and the precision constants.
#include <sched.h>
#include <unistd.h>

#include <cstdlib>

#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"

namespace {

constexpr useconds_t SORT_POLL_US = 1000;

void release(CVertexBuffer*& vb) {
  if (vb) DELETEVERTEXBUFFER(vb);
  vb = nullptr;
}

// Nulls entry n when another added object below the count holds the same
// buffer, which then lives on for that holder.
void drop_if_shared(CVertexBuffer* (&table)[QOR_MAX_OBJECTS], int n, int count) {
  if (n < 0 || n >= count || !table[n]) return;
  for (int j = 0; j < count && j < QOR_MAX_OBJECTS; j++)
    if (j != n && table[j] == table[n]) {
      table[n] = nullptr;
      return;
    }
}

bool slot(int n) { return n >= 0 && n < QOR_MAX_OBJECTS; }

}  // namespace

void QOR::CleanAdded(int n) { drop_if_shared(AddedVB, n, nbAddedObjects); }

void QOR::CleanAddedEdgesDG(int n) { drop_if_shared(AddedEdgeVB, n, nbAddedObjects); }

void QOR::KillAddedVB(int n) {
  if (!slot(n)) return;
  CleanAdded(n);
  CleanAddedEdgesDG(n);
  release(AddedVB[n]);
  release(AddedEdgeVB[n]);
}

void QOR::KillAdded(int n) {
  if (!slot(n)) return;
  if (CObject3D*& o = AddedObjects[n]) {
    free(o->AnimString);
    o->AnimString = nullptr;
    o->Free();
    delete o;
    o = nullptr;
  }
  KillAddedVB(n);
}

void QOR::SRCleanWO(int wo) {
  if (!slot(wo)) return;
  release(WorldDiffuseVB[wo]);
  // The reflection buffer may be the drawing buffer itself.
  if (WorldShadowVB[wo] == WorldVB[wo]) WorldShadowVB[wo] = nullptr;
  release(WorldShadowVB[wo]);
  release(WorldVB[wo]);
}

void QOR::WaitSorting() {
  for (;;) {
    bool sorting = false;
    for (int i = 0; i < QOR_MAX_OBJECTS && !sorting; i++)
      sorting = AddedVB[i] && AddedVB[i]->SortState.load(std::memory_order_acquire) < 0;
    if (!sorting) return;
    usleep(SORT_POLL_US);
  }
}

void QOR::StartTreePropsDuplicates() {
  for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
    WorldTreesAlt[i] = WorldTrees[i];
    if (!WorldObjects[i]) continue;
    WorldSavedPosition[i] = WorldObjects[i]->Coo;
    WorldSavedRotation[i] = WorldObjects[i]->Rot;
  }
}

void QOR::ResetTreePropsDuplicates() {
  for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
    if (!WorldTreesAlt[i]) continue;
    if (CObject3D* o = WorldObjects[i]) {
      o->Coo = WorldSavedPosition[i];
      o->Rot = WorldSavedRotation[i];
      o->Key1 = 0;
    }
    // A script that swapped the tree gets the one of its start back.
    WorldTrees[i] = WorldTreesAlt[i];
    WorldTreesAlt[i] = nullptr;
  }
}

void QOR::SetLowPrecision() {
  SMALLF = 0.00001f;
  SMALLF2 = 0.001f;
  SMALLF3 = 0.01f;
  HighPrecision = 0;
}

void QOR::SetHighPrecision() {
  SMALLF = 0.000001f;
  SMALLF2 = 0.00001f;
  SMALLF3 = 0.001f;
  HighPrecision = 1;
}
