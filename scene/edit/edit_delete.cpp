// Object deletion: the world and added cores release what the scene holds
// for the removed objects, then close the gaps of every per-object table
// in one stable pass over a map from old to new numbers, so that removing
// k objects of n costs one walk of each table whatever k is.
#include "scene/edit/edit_delete.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/anim_store.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/edit/edit_command_tools.h"
#include "scene/preview_buffers.h"
#include "scene/release_steps.h"
#include "scene/skeletons.h"
#include "scene/splat_sort.h"
#include "scene/vegetation.h"
#include "scene/virtual_objects.h"

namespace edit_ops {
void (*WorldObjectRemoved)(QOR&, int) = nullptr;
void (*AddedObjectRemoved)(QOR&, int) = nullptr;
}  // namespace edit_ops

namespace {

constexpr float kFar = 10000000.0f;
constexpr int kFlags = int(sizeof WorldObjectSelected);

int world_count(const QOR& s) { return std::clamp(s.nbWorldObjects, 0, std::min(QOR_MAX_OBJECTS, kFlags)); }
int added_count(const QOR& s) { return std::clamp(s.nbAddedObjects, 0, std::min(QOR_MAX_OBJECTS, kFlags)); }

// Old number -> new number (-1: removed) over the first `count` entries.
struct Remap {
  std::vector<int> to;
  int kept = 0;
  Remap(const std::vector<uint8_t>& removed) : to(removed.size(), -1) {
    for (size_t i = 0; i < removed.size(); i++)
      if (!removed[i]) to[i] = kept++;
  }
  int count() const { return int(to.size()); }
  int operator()(int i) const { return i >= 0 && i < count() ? to[size_t(i)] : i; }
};

// Moves the kept entries of a table down to their new numbers and fills
// the freed end with `empty`.
template <class T, size_t N>
void compact(T (&table)[N], const Remap& m, const T& empty) {
  for (int i = 0; i < m.count(); i++)
    if (m.to[size_t(i)] >= 0 && m.to[size_t(i)] != i) table[m.to[size_t(i)]] = table[i];
  for (int i = m.kept; i < m.count(); i++) table[i] = empty;
}

template <class T, size_t N, size_t K>
void compact_rows(T (&table)[N][K], const Remap& m) {
  for (int i = 0; i < m.count(); i++)
    if (m.to[size_t(i)] >= 0 && m.to[size_t(i)] != i) std::memcpy(table[m.to[size_t(i)]], table[i], sizeof table[i]);
  for (int i = m.kept; i < m.count(); i++) std::memset(table[i], 0, sizeof table[i]);
}

template <class T>
void compact_track(const AnimTrackTable<T>& track, int keys, const Remap& m) {
  for (int i = 0; i < m.count(); i++) {
    const int j = m.to[size_t(i)];
    if (j < 0 || j == i) continue;
    const T* from = track[i];
    T* into = track[j];
    if (from && into) std::copy(from, from + keys, into);
  }
}

bool keys_in_use(const anim_class& a) {
  return a.tracks.block && a.hasKeys && a.NBFRAMES > 0 && a.Keys() <= a.allocatedFrames + 1;
}

// The links of one kind (world or added) in one pass: a record whose
// owner goes is dropped, children that go are dropped, the rest renumbered;
// records and children keep their order.
void remap_links(QOR& s, const Remap& m, bool world) {
  int out = 0;
  const int n = std::clamp(s.nbLinks, 0, QOR_MAX_LINKS);
  for (int r = 0; r < n; r++) {
    QORLink l = s.Links[r];
    if ((l.value != 0) == world) {
      const int owner = m(l.owner);
      if (owner < 0) continue;
      l.owner = int16_t(owner);
      const int children = std::clamp<int>(l.count, 0, QOR_LINKS_PER_RECORD);
      int c2 = 0;
      for (int c = 0; c < children; c++) {
        const int to = m(l.linked[c]);
        if (to < 0) continue;
        l.linked[c2] = int16_t(to);
        l.offsets[c2] = l.offsets[c];
        c2++;
      }
      for (int c = c2; c < children; c++) l.linked[c] = 0, l.offsets[c] = CVector{0, 0, 0};
      l.count = int16_t(c2);
    }
    s.Links[out++] = l;
  }
  for (int r = out; r < n; r++) s.Links[r] = QORLink();
  s.nbLinks = out;
}

// The node rows with their counts. A row is read up to its count only, so
// a move copies the used entries and clears what the old count of the
// target row covered: the cost follows the nodes, not the row size.
void compact_node_rows(QOR& s, const Remap& m) {
  const auto used = [&s](int i) { return std::clamp<int>(s.WorldNoding[i], 0, QOR_NODES_PER_OBJECT); };
  const auto move_row = [&](int from, int into) {
    const int have = used(into), take = from >= 0 ? used(from) : 0;
    if (s.WorldNodes) {
      if (take) std::memcpy(s.WorldNodes[into], s.WorldNodes[from], sizeof(CNode*) * size_t(take));
      if (have > take) std::memset(s.WorldNodes[into] + take, 0, sizeof(CNode*) * size_t(have - take));
    }
    s.WorldNoding[into] = int16_t(take);
  };
  for (int i = 0; i < m.count(); i++)
    if (m.to[size_t(i)] >= 0 && m.to[size_t(i)] != i) move_row(i, m.to[size_t(i)]);
  // WorldNoding has a spare entry past the table; the compaction keeps to
  // the objects.
  for (int i = m.kept; i < m.count(); i++) move_row(-1, i);
}

// What the scene holds for world object i, released; the slot is left
// empty for the compaction.
void release_world(QOR& s, int i) {
  s.SRCleanWO(i);
  ReleaseSceneBuffer(s.WorldPreviewVB[i]);
  ReleaseSceneBuffer(s.WorldPointCloudVB[i]);
  ReleaseSceneBuffer(s.WorldLitVB[i]);
  ReleaseWorldPair(s.WorldVB[i], s.WorldShadowVB[i]);
  s.WorldReflectBuffer[i] = 0;
  // A lit copy may be the object itself, or the two copies one mesh.
  if (s.WorldPrecalcObjects[i] == s.WorldObjects[i]) s.WorldPrecalcObjects[i] = nullptr;
  if (s.WorldSecondObjects[i] == s.WorldObjects[i] || s.WorldSecondObjects[i] == s.WorldPrecalcObjects[i])
    s.WorldSecondObjects[i] = nullptr;
  ReleaseSceneMesh(s.WorldPrecalcObjects[i]);
  ReleaseSceneMesh(s.WorldSecondObjects[i]);
  ReleaseSceneMesh(s.WorldObjects[i]);
  ReleaseWorldNodes(s, i);
  if (s.WorldNodes) std::memset(s.WorldNodes[i], 0, sizeof s.WorldNodes[i]);
  s.WorldNoding[i] = 0;
  // A tree another world object borrowed from this one goes with its
  // owner: the borrower loses its view of it.
  for (int j = 0; s.WorldTrees[i] && j < world_count(s); j++)
    if (j != i && s.Physics.WorldTreeBorrowed[j] && s.WorldTrees[j] == s.WorldTrees[i]) {
      s.WorldTrees[j] = nullptr;
      s.Physics.WorldTreeBorrowed[j] = 0;
    }
  ReleaseWorldTree(s, i);
}

// Removes the flagged world objects and closes every world table over
// them. Objects that move are marked modified.
void remove_world(QOR& s, const std::vector<uint8_t>& removed) {
  const int n = int(removed.size());
  for (int i = 0; i < n; i++)
    if (removed[i]) {
      if (edit_ops::WorldObjectRemoved) edit_ops::WorldObjectRemoved(s, i);
    }
  const Remap m(removed);
  remap_links(s, m, true);
  for (int i = 0; i < n; i++)
    if (removed[i]) release_world(s, i);
  compact(s.WorldObjects, m, static_cast<CObject3D*>(nullptr));
  compact(s.WorldTrees, m, static_cast<CTree*>(nullptr));
  compact(s.WorldTreesAlt, m, static_cast<CTree*>(nullptr));
  compact(s.Physics.WorldTreeBorrowed, m, uint8_t(0));
  compact_rows(s.WorldBoneSettings, m);
  compact(s.WorldNodesOwned, m, uint8_t(0));
  compact_node_rows(s, m);
  CVertexBuffer* const none = nullptr;
  for (auto* t : {&s.WorldVB, &s.WorldLitVB, &s.WorldShadowVB, &s.WorldPreviewVB, &s.WorldPointCloudVB,
                  &s.WorldDiffuseVB, &s.WorldMorphVB})
    compact(*t, m, none);
  compact(s.WorldReflectBuffer, m, uint8_t(0));
  compact(s.WorldPrecalcObjects, m, static_cast<CObject3D*>(nullptr));
  compact(s.WorldSecondObjects, m, static_cast<CObject3D*>(nullptr));
  compact(s.WorldVisible, m, uint8_t(1));
  compact(s.WorldShadowOnly, m, uint8_t(0));
  compact(s.WorldAnimated, m, uint8_t(0));
  compact(s.WorldDynamic, m, uint8_t(0));
  compact(s.WorldPlaced, m, uint8_t(0));
  compact(s.WorldSavedPosition, m, CVector{0, 0, 0});
  compact(s.WorldSavedRotation, m, CVector{0, 0, 0});
  compact(s.WorldTags, m, int32_t(0));
  compact(s.Physics.WorldDeformables, m, int32_t(0));
  compact(s.WorldRadiusCalc, m, 0.0f);
  compact_rows(s.WorldBufferWords, m);
  compact(s.WorldDrawTag, m, uint8_t(0));
  compact_rows(s.WorldLinks, m);
  compact(s.WorldLinkCounts, m, uint8_t(0));
  compact(WorldObjectSelected, m, uint8_t(0));
  anim_class& a = Anim;
  if (keys_in_use(a) && n <= ANIM_OBJECTS) {
    compact(a.worldStartPosition, m, CVector{0, 0, 0});
    compact(a.worldStartRotation, m, CVector{0, 0, 0});
    compact_track(a.worldPosition, a.Keys(), m);
    compact_track(a.worldRotation, a.Keys(), m);
    compact_track(a.worldMorph, a.Keys(), m);
  }
  for (int i = 0; i < n; i++)
    if (m.to[size_t(i)] >= 0 && m.to[size_t(i)] != i && s.WorldObjects[m.to[size_t(i)]])
      s.WorldObjects[m.to[size_t(i)]]->Modified = 1;
  s.nbWorldObjects = m.kept;
}

// Kept objects drawn with the buffers of a removed one build their own
// from now on.
void detach_instances(QOR& s, const std::vector<uint8_t>& removed) {
  const int n = int(removed.size());
  for (int j = 0; j < n; j++) {
    const int src = s.InstanceSource(j);
    if (removed[j] || src < 0 || src >= n || !removed[src]) continue;
    s.AddedVB[j] = s.AddedEdgeVB[j] = nullptr;
    s.AddedInstanceOf[j] = -1;
    if (s.AddedObjects[j]) s.AddedObjects[j]->Modified = 1;
  }
}

void release_added(QOR& s, int i, bool borrowed) {
  if (borrowed) {
    s.AddedVB[i] = s.AddedEdgeVB[i] = nullptr;  // borrowed
  } else {
    s.SRCleanWOAdded(i);
    if (s.AddedEdgeVB[i] == s.AddedVB[i]) s.AddedEdgeVB[i] = nullptr;
    ReleaseSceneBuffer(s.AddedVB[i]);
    ReleaseSceneBuffer(s.AddedEdgeVB[i]);
  }
  ReleaseSceneBuffer(s.AddedMorphVB[i]);
  ReleaseSceneBuffer(s.AddedDiffuseVB[i]);
  ForgetGaussianSort(s.AddedPreviewVB[i]);
  ReleaseSceneBuffer(s.AddedPreviewVB[i]);
  for (QORPointLight*& k : s.AddedPointLights[i]) {
    delete k;
    k = nullptr;
  }
  ReleaseSceneMesh(s.AddedObjects[i]);
}

void remove_added(QOR& s, const std::vector<uint8_t>& removed) {
  const int n = int(removed.size());
  // Scenes loaded as referents of virtual objects name added objects by
  // number: they are reset and load again.
  DeleteAllReferentsOntheFly();
  for (int i = 0; i < n; i++)
    if (removed[i] && edit_ops::AddedObjectRemoved) edit_ops::AddedObjectRemoved(s, i);
  const Remap m(removed);
  remap_links(s, m, false);
  // Whether a removed object draws with another's buffers is decided
  // before any goes: its source may be removed too.
  std::vector<uint8_t> borrowed(size_t(n), 0);
  for (int i = 0; i < n; i++) borrowed[size_t(i)] = removed[size_t(i)] && s.InstanceSource(i) >= 0;
  detach_instances(s, removed);
  for (int i = 0; i < n; i++)
    if (removed[i]) release_added(s, i, borrowed[size_t(i)]);
  compact(s.AddedObjects, m, static_cast<CObject3D*>(nullptr));
  compact(s.AddedTagBytes, m, uint8_t(0));
  compact_rows(s.AddedPointLights, m);
  CVertexBuffer* const none = nullptr;
  for (auto* t : {&s.AddedVB, &s.AddedEdgeVB, &s.AddedPreviewVB, &s.AddedMorphVB, &s.AddedDiffuseVB})
    compact(*t, m, none);
  // Instance sources are added numbers: they follow the renumbering.
  for (int i = 0; i < n; i++) {
    const int src = s.AddedInstanceOf[i];
    s.AddedInstanceOf[i] = src >= 0 && src < n ? m(src) : -1;
  }
  for (int i = 0; i < n; i++)
    if (m.to[size_t(i)] >= 0 && m.to[size_t(i)] != i) s.AddedInstanceOf[m.to[size_t(i)]] = int32_t(s.AddedInstanceOf[i]);
  for (int i = m.kept; i < n; i++) s.AddedInstanceOf[i] = -1;
  compact(s.AddedVisible, m, uint8_t(1));
  compact(s.AddedShadowOnly, m, uint8_t(0));
  compact(s.AddedAnimated, m, uint8_t(0));
  compact(s.AddedStatus2, m, int32_t(0));
  compact(s.AddedEnvMapping, m, uint8_t(0));
  compact(s.AddedHasTexture2, m, uint8_t(0));
  compact(s.Physics.AddedPropShape, m, uint8_t(0));
  compact(s.AddedOwner, m, int32_t(-1));
  compact(s.AddedSmoothed, m, uint8_t(0));
  compact(s.AddedVoidOwnerFactor, m, 0.0f);
  compact(s.AddedTags, m, int32_t(0));
  compact(s.AddedRadiusCalc, m, 0.0f);
  compact(s.AddedDrawTag, m, uint8_t(0));
  compact(s.AddedDrawFlat, m, uint8_t(0));
  compact(s.AddedDrawClass, m, int16_t(0));
  compact(s.AddedUsedTextureCount, m, int32_t(0));
  compact_rows(s.AddedRecords, m);
  compact(WorldObjectSelected, m, uint8_t(0));
  anim_class& a = Anim;
  if (keys_in_use(a) && n <= ANIM_OBJECTS) {
    compact(a.addedStartPosition, m, CVector{0, 0, 0});
    compact(a.addedStartRotation, m, CVector{0, 0, 0});
    compact_track(a.addedPosition, a.Keys(), m);
    compact_track(a.addedRotation, a.Keys(), m);
    compact_track(a.addedQuaternion, a.Keys(), m);
    compact_track(a.addedMorph, a.Keys(), m);
  }
  for (int i = 0; i < n; i++)
    if (m.to[size_t(i)] >= 0 && m.to[size_t(i)] != i && s.AddedObjects[m.to[size_t(i)]])
      s.AddedObjects[m.to[size_t(i)]]->Modified = 1;
  s.nbAddedObjects = m.kept;
}

std::vector<uint8_t> one(int n, int i) {
  std::vector<uint8_t> r(size_t(n), 0);
  r[size_t(i)] = 1;
  return r;
}

// The object nearest to p (strictly nearer replaces, so ties keep the
// lower number), skipping number `skip`; -1 for none within the bound.
int nearest(CObject3D* const* table, int count, const CVector& p, int skip) {
  int best = -1;
  float d = kFar;
  for (int j = 0; j < count; j++) {
    if (j == skip || !table[j]) continue;
    const float e = (table[j]->Coo - p).Norme();
    if (e < d) d = e, best = j;
  }
  return best;
}

void mark(CObject3D* const* table, int count, int i) {
  if (i >= 0 && i < count && table[i]) table[i]->Modified = 1;
}

void clamp_selection(QOR& s, int count) {
  if (s.SelectedObject >= count) s.SelectedObject = count - 1;
  if (s.PreviousSelectedObject >= count) s.PreviousSelectedObject = count - 1;
}

}  // namespace

void DeleteWorldSelected(QOR& s) {
  const int n = world_count(s), i = s.SelectedObject;
  if (i >= 0 && i < n) {
    const CVector p = s.WorldObjects[i] ? s.WorldObjects[i]->Coo : CVector{0, 0, 0};
    const int r = TOGGLE_ADDED ? nearest(s.AddedObjects, added_count(s), p, i) : nearest(s.WorldObjects, n, p, -1);
    // The selection flags stay with their numbers here.
    uint8_t flags[QOR_MAX_OBJECTS];
    std::memcpy(flags, WorldObjectSelected, size_t(n));
    remove_world(s, one(n, i));
    std::memcpy(WorldObjectSelected, flags, size_t(n));
    s.SelectedObject = r;
    mark(s.WorldObjects, s.nbWorldObjects, r);
  }
  clamp_selection(s, s.nbWorldObjects);
}

void DeleteWorldbyNum(QOR& s, int n) {
  const int count = world_count(s);
  if (n < 0 || n >= count) return;
  const auto renumber = [n, count](int v) { return v <= n ? v : v == count - 1 ? n : v - 1; };
  s.SelectedObject = renumber(s.SelectedObject);
  s.PreviousSelectedObject = renumber(s.PreviousSelectedObject);
  uint8_t flags[QOR_MAX_OBJECTS];
  std::memcpy(flags, WorldObjectSelected, size_t(count));
  remove_world(s, one(count, n));
  std::memcpy(WorldObjectSelected, flags, size_t(count));
  mark(s.WorldObjects, s.nbWorldObjects, n);
  clamp_selection(s, s.nbWorldObjects);
}

void DeleteWorld(QOR& s) {
  if (!TOGGLE_SELECTION) {
    DeleteWorldSelected(s);
    CALC_METABALLS = 1;
    return;
  }
  const int n = world_count(s);
  std::vector<uint8_t> removed(size_t(n), 0);
  for (int i = 0; i < n; i++) removed[size_t(i)] = WorldObjectSelected[i] ? 1 : 0;
  remove_world(s, removed);
  TOGGLE_SELECTION = 0;
  if (s.nbWorldObjects == 0) {
    TOGGLE_ADDED = 0;
    s.SelectedObject = s.PreviousSelectedObject = 0;
  } else {
    std::memset(WorldObjectSelected, 0, size_t(s.nbWorldObjects));
    clamp_selection(s, s.nbWorldObjects);
  }
  CALC_METABALLS = 1;
}

void DeleteAddedSelected(QOR& s) {
  const int n = added_count(s), i = s.SelectedObject;
  if (i < 0 || i >= n) return;
  const CVector p = s.AddedObjects[i] ? s.AddedObjects[i]->Coo : CVector{0, 0, 0};
  const bool added = TOGGLE_ADDED != 0;
  const int r = added ? nearest(s.AddedObjects, n, p, i) : nearest(s.WorldObjects, world_count(s), p, -1);
  uint8_t flags[QOR_MAX_OBJECTS];
  std::memcpy(flags, WorldObjectSelected, size_t(n));
  remove_added(s, one(n, i));
  std::memcpy(WorldObjectSelected, flags, size_t(n));
  if (s.nbAddedObjects == 0) TOGGLE_ADDED = 0;
  if (added) s.SelectedObject = r < 0 ? -1 : r > i ? r - 1 : r;
  else s.SelectedObject = r < s.nbAddedObjects ? r : 0;  // -1 (none found) selects nothing
  mark(s.AddedObjects, s.nbAddedObjects, s.SelectedObject);
}

void DeleteAddedbyNum(QOR& s, int n) {
  const int count = added_count(s);
  if (n < 0 || n >= count) return;
  uint8_t flags[QOR_MAX_OBJECTS];
  std::memcpy(flags, WorldObjectSelected, size_t(count));
  remove_added(s, one(count, n));
  std::memcpy(WorldObjectSelected, flags, size_t(count));
  if (s.nbAddedObjects == 0) {
    TOGGLE_ADDED = 0;
    if (s.SelectedObject >= 0) s.SelectedObject = 0;
    return;
  }
  mark(s.AddedObjects, s.nbAddedObjects, s.SelectedObject);
  if (s.SelectedObject >= s.nbAddedObjects) s.SelectedObject = 0;
}

void DeleteAdded(QOR& s) {
  if (!TOGGLE_SELECTION) return DeleteAddedSelected(s);
  const int n = added_count(s);
  std::vector<uint8_t> removed(size_t(n), 0);
  for (int i = 0; i < n; i++) removed[size_t(i)] = WorldObjectSelected[i] ? 1 : 0;
  remove_added(s, removed);
  TOGGLE_SELECTION = 0;
  if (s.nbAddedObjects == 0) {
    TOGGLE_ADDED = 0;
    s.SelectedObject = s.PreviousSelectedObject = 0;
    return;
  }
  mark(s.AddedObjects, s.nbAddedObjects, s.SelectedObject);
  std::memset(WorldObjectSelected, 0, size_t(s.nbAddedObjects));
  clamp_selection(s, s.nbAddedObjects);
}

void DeleteAmpoules(QOR& s) {
  C3DAPIBASE* api = s.RenderApi;
  if (!api) return;
  const int n = std::clamp(api->LightCount, 0, int(API_LIGHTS));
  if (SelectedLight < 0 || SelectedLight >= n) return;
  api->Lights[SelectedLight] = api->Lights[n - 1];
  api->LightCount = n - 1;
  s.nbLights = api->LightCount;
}

void DeleteVegetal(QOR& s) {
  const int n = std::clamp(s.nbVegetals, 0, QOR_MAX_OBJECTS);
  const int i = s.SelectedObject;
  if (i < 0 || i >= n) return;
  const CVector at = s.VegetalPositions[i];
  // Clones share their source's meshes, so freeing the trees of either
  // first leaves the other its geometry.
  FreeVegetalTrees(s, i);
  free(s.VegetalData[i]);
  s.VegetalData[i] = nullptr;
  s.nbVegetals = n - 1;
  if (n < 2) {
    TOGGLE_GREEN = 0;
  } else if (i != n - 1) {
    for (int k = 0; k < 2; k++) s.Vegetals[i][k] = s.Vegetals[n - 1][k], s.Vegetals[n - 1][k] = nullptr;
    s.VegetalData[i] = s.VegetalData[n - 1];
    s.VegetalData[n - 1] = nullptr;
    // The record's position and blend go with it, so a rebuild of the
    // entry grows its trees where they stood.
    s.VegetalPositions[i] = s.VegetalPositions[n - 1];
    s.VegetalBlend[i] = s.VegetalBlend[n - 1];
  }
  int best = 0;
  float d = kFar;
  for (int k = 0; k < s.nbVegetals; k++) {
    const float e = (s.VegetalPositions[k] - at).Norme();
    if (e < d) d = e, best = k;
  }
  s.SelectedObject = best;
}

bool confou(const CObject3D* obj, int f1, int f2) {
  if (!obj || f1 < 0 || f2 < 0 || f1 >= obj->nFaces || f2 >= obj->nFaces) return false;
  const CFace& a = obj->Faces[f1];
  const CFace& b = obj->Faces[f2];
  const int va[3] = {a.n0, a.n1, a.n2}, vb[3] = {b.n0, b.n1, b.n2};
  int same = 0;
  for (int x : va)
    for (int y : vb) same += x == y;
  return same == 3;
}
