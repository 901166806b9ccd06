// The object table commands that rebuild or remove objects: OPTIMIZE (weld
// and coplanar merge of the current or the selected objects), MERGE and
// MERGEADDED (the chosen objects of one table baked into one new object at
// the end of it) and DELETE (the selected light, a vegetation entry, or the
// current or the selected objects).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mesh/bsp/optimize.h"
#include "mesh/editing/generator.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_command_rebuild.h"
#include "scene/edit/edit_delete.h"
#include "scene/classQOR.h"
#include "scene/release_steps.h"
#include "scene/preview_buffers.h"
#include "scene/splat_sort.h"
#include "scene/vegetation.h"

int32_t CurrentSceneGroup = 0;
int32_t TOGGLE_AMPOULES = 0;
int32_t SelectedLight = 0;

namespace {

constexpr int kSelectionFlags = int(sizeof WorldObjectSelected);

void destroy(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

int table_count(QOR& s, bool added) {
  return std::clamp(added ? s.nbAddedObjects : s.nbWorldObjects, 0, std::min(QOR_MAX_OBJECTS, kSelectionFlags));
}

// ---- OPTIMIZE ----

void optimize_entry(CObject3D*& entry) {
  CObject3D* r = entry ? edit_ops::Optimize(entry) : nullptr;
  // A mesh the weld leaves without faces (or one with broken faces) stays.
  if (!r) return;
  std::memcpy(r->Name, entry->Name, sizeof r->Name);
  destroy(entry);
  resetobjecttags(r);
  r->Modified = 1;
  entry = r;
}

void optimize(QOR& s) {
  int n = 0;
  CObject3D** table = ActiveTable(s, &n);
  if (TOGGLE_SELECTION == 1) {
    // A run asked to end stops between objects, as the other rebuilds of
    // the selection do: thousands of welds hold the window for seconds.
    ForEachSelectedEntry(s, [](CObject3D** entry) { optimize_entry(*entry); });
    return;
  }
  if (s.SelectedObject >= 0 && s.SelectedObject < n) optimize_entry(table[s.SelectedObject]);
}

// ---- MERGE and MERGEADDED ----

// Flags the objects to merge: the selection under multiple selection, else
// the current and the previous object. False when there is nothing to do.
bool choose(QOR& s, int n) {
  if (TOGGLE_SELECTION) {
    for (int i = 0; i < n; i++)
      if (WorldObjectSelected[i]) return true;
    return false;
  }
  const int a = s.SelectedObject, b = s.PreviousSelectedObject;
  if (a == b || a < 0 || a >= n || b < 0 || b >= n) return false;
  std::memset(WorldObjectSelected, 0, size_t(n));
  WorldObjectSelected[a] = WorldObjectSelected[b] = 1;
  return true;
}

// The mesh an added object is drawn with: its instance source's when it
// has one.
CObject3D* drawn_mesh(QOR& s, int j) {
  const int base = s.InstanceSource(j);
  return base >= 0 && s.AddedObjects[base] ? s.AddedObjects[base] : s.AddedObjects[j];
}

void release_buffers(QOR& s, bool added, int n) {
  for (int i = 0; i < n; i++) {
    if (added) {
      s.KillAddedVB(i);
      ForgetGaussianSort(s.AddedPreviewVB[i]);
      ReleaseSceneBuffer(s.AddedPreviewVB[i]);
    } else {
      ReleaseWorldPair(s.WorldVB[i], s.WorldShadowVB[i]);
      ReleaseSceneBuffer(s.WorldPreviewVB[i]);
    }
  }
}

// Removes the flagged objects: the last object and its flag fill each gap.
int remove_flagged(CObject3D** table, int n) {
  for (int i = 0; i < n;) {
    if (!WorldObjectSelected[i]) {
      i++;
      continue;
    }
    destroy(table[i]);
    n--;
    table[i] = table[n];
    WorldObjectSelected[i] = WorldObjectSelected[n];
    table[n] = nullptr;
    WorldObjectSelected[n] = 0;
  }
  return n;
}

// Bakes the flagged objects into one mesh; null when they have no face or
// hold more than a mesh can count.
CObject3D* bake(QOR& s, bool added, int n) {
  CObject3D** table = added ? s.AddedObjects : s.WorldObjects;
  long long nv = 0, nf = 0;
  for (int i = 0; i < n; i++) {
    CObject3D* o = WorldObjectSelected[i] ? (added ? drawn_mesh(s, i) : table[i]) : nullptr;
    if (!o || !MeshFacesSound(o)) continue;
    nv += o->nVertices;
    nf += o->nFaces;
  }
  if (nf == 0 || nv > 0x7fffffff || nf > 0x7fffffff) return nullptr;
  // The pools are sized to what is added, so nothing is dropped.
  CGenerator gen{static_cast<int>(nv), static_cast<int>(nf)};
  for (int i = 0; i < n; i++) {
    if (!WorldObjectSelected[i] || !table[i]) continue;
    if (!added) {
      CObject3D* o = table[i];
      if (!MeshFacesSound(o)) continue;
      o->Set();
      if (o->Status) o->InverseOrientation();
      gen.Add(o);
      if (o->Status) o->InverseOrientation();
      continue;
    }
    CObject3D* mesh = drawn_mesh(s, i);
    if (!MeshFacesSound(mesh)) continue;
    if (mesh == table[i]) {
      mesh->Calculate();
    } else {
      CMatrix m, r;
      m.Id();
      m.RotationDegre(table[i]->Rot);
      r = m;
      m.Translation(table[i]->Coo);
      mesh->Calculate(&m, &r);
    }
    gen.AddCalc(mesh);
  }
  CObject3D* res = gen.pResObjet();
  if (res && res->nFaces == 0) destroy(res);
  return res;
}

void merge(QOR& s, bool added) {
  const int n = table_count(s, added);
  if (n == 0 || !choose(s, n)) return;
  CObject3D* res = bake(s, added, n);
  // Nothing to bake (no chosen object has a face): the table is left.
  if (!res) return;
  // World faces were added reversed where their status asked it; the whole
  // is turned inside out again. Added faces go as they are.
  CObject3D* made = added ? res->Duplicate2() : res->Inverse2();
  destroy(res);
  release_buffers(s, added, n);
  CObject3D** table = added ? s.AddedObjects : s.WorldObjects;
  int& count = added ? s.nbAddedObjects : s.nbWorldObjects;
  count = remove_flagged(table, n);
  naming(made->Name, "MERGED");
  resetobjecttags(made);
  made->Status = 2;
  made->nGroup = CurrentSceneGroup;
  if (added) {
    // The merged added object is current, so the added table is the active
    // one, as a new world object makes the world table active.
    table[count] = made;
    s.SelectedObject = count++;
    TOGGLE_ADDED = 1;
  } else {
    AppendCurrentWorldObject(s, made);  // the flagged ones went: there is room
  }
  made->Coo = made->Centered();
  made->Rot = CVector{0, 0, 0};
  made->Modified = 1;
  if (count < QOR_MAX_OBJECTS) table[count] = nullptr;
  if (!added) {
    if (s.SelectedObject >= count) s.SelectedObject = count - 1;
    if (s.PreviousSelectedObject >= count) s.PreviousSelectedObject = count - 1;
  } else {
    std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
  }
  for (int k = 0; k < table_count(s, false); k++)
    if (s.WorldObjects[k]) s.WorldObjects[k]->Modified = 1;
  for (int k = 0; k < table_count(s, true); k++)
    if (s.AddedObjects[k]) s.AddedObjects[k]->Modified = 1;
  TOGGLE_SELECTION = 0;
}

// ---- DELETE ----

// Closes the table up over the removed entries, keeping the order; every
// object that moves is marked modified.
int close_up(CObject3D** table, int n, const uint8_t* removed) {
  int kept = 0;
  for (int i = 0; i < n; i++) {
    if (removed[i]) continue;
    if (kept != i) {
      table[kept] = table[i];
      if (table[kept]) table[kept]->Modified = 1;
    }
    kept++;
  }
  for (int i = kept; i < n; i++) table[i] = nullptr;
  return kept;
}

void delete_objects(QOR& s) {
  const bool added = TOGGLE_ADDED != 0;
  const int n = table_count(s, added);
  CObject3D** table = added ? s.AddedObjects : s.WorldObjects;
  int& count = added ? s.nbAddedObjects : s.nbWorldObjects;
  std::vector<uint8_t> removed(size_t(n), 0);
  if (TOGGLE_SELECTION) {
    for (int i = 0; i < n; i++)
      if (WorldObjectSelected[i]) removed[i] = 1, destroy(table[i]);
    count = close_up(table, n, removed.data());
    // The flags went with their objects: none is left.
    std::memset(WorldObjectSelected, 0, size_t(n));
  } else {
    const int i = s.SelectedObject;
    if (i < 0 || i >= n || !table[i]) return;
    destroy(table[i]);
    removed[i] = 1;
    if (added && n < 2) TOGGLE_ADDED = 0;
    count = n < 2 ? n - 1 : close_up(table, n, removed.data());
  }
  // The preview buffers past the new end belong to no object any more.
  for (int i = count; i < n; i++) {
    CVertexBuffer*& vb = added ? s.AddedPreviewVB[i] : s.WorldPreviewVB[i];
    if (added) ForgetGaussianSort(vb);
    ReleaseSceneBuffer(vb);
  }
  if (s.SelectedObject >= count) s.SelectedObject = count - 1;
  if (s.PreviousSelectedObject >= count) s.PreviousSelectedObject = count - 1;
}

}  // namespace

void OptimizeCommand(QOR& s) { optimize(s); }
void MergeCommand(QOR& s, bool added) { merge(s, added); }

void DeleteCommand(QOR& s) {
  if (TOGGLE_AMPOULES) return DeleteAmpoules(s);
  if (TOGGLE_GREEN) return DeleteVegetal(s);
  delete_objects(s);
}
