// Table and one-slot releases of objects and their buffers with the sharing
// rule (a buffer two added objects hold is released once, by its last
// holder; a buffer a duplicate borrows is never released through it), the
// wait for buffer sorters, the bone-tree snapshot taken when a script
// starts, and the precision constants.
#include <cstring>

#include "scene/release_steps.h"
#include "scene/scene_hooks.h"
#include "scene/splat_sort.h"
#include "scene/skeletons.h"

namespace {

bool slot(int n) { return n >= 0 && n < QOR_MAX_OBJECTS; }

void release_key_records(QOR& s, int i) {
  for (QORPointLight*& k : s.AddedPointLights[i]) {
    delete k;
    k = nullptr;
  }
}

// An impostor clone: its body's collision data, the substitute mesh and
// the record itself.
void release_impostor(QORImpostorClone*& c) {
  if (!c) return;
  delete c->body;
  ReleaseSceneMesh(c->substitute);
  ReleaseSceneMesh(c->propMesh);
  delete c;
  c = nullptr;
}

// The buffers of added object i, its preview buffer among them; below the
// count a buffer another holder keeps is only dropped from this slot.
void release_added_buffers(QOR& s, int i) {
  DropIfShared(s.AddedVB, i, s.nbAddedObjects);
  DropIfShared(s.AddedEdgeVB, i, s.nbAddedObjects);
  if (s.AddedEdgeVB[i] == s.AddedVB[i]) s.AddedEdgeVB[i] = nullptr;
  ReleaseSceneBuffer(s.AddedVB[i]);
  ReleaseSceneBuffer(s.AddedEdgeVB[i]);
  ReleaseSceneBuffer(s.AddedMorphVB[i]);
  ReleaseSceneBuffer(s.AddedDiffuseVB[i]);
  // The preview buffer is the slot's own; a splat cloud's may wait on a sort.
  ForgetGaussianSort(s.AddedPreviewVB[i]);
  ReleaseSceneBuffer(s.AddedPreviewVB[i]);
}

// The drawing buffers of world object i, its preview buffer among them.
void release_world_buffers(QOR& s, int i) {
  ReleaseSceneBuffer(s.WorldPreviewVB[i]);
  ReleaseSceneBuffer(s.WorldDiffuseVB[i]);
  ReleaseSceneBuffer(s.WorldPointCloudVB[i]);
  ReleaseWorldPair(s.WorldVB[i], s.WorldShadowVB[i]);
  s.WorldReflectBuffer[i] = 0;
  ReleaseSceneBuffer(s.WorldMorphVB[i]);
}

// What the renderer derived from world object i: its buffers, lit copies
// and physics meshes.
void release_world_derived(QOR& s, int i) {
  release_world_buffers(s, i);
  // A lit copy may be the world object itself, or the two copies one mesh.
  if (s.WorldPrecalcObjects[i] == s.WorldObjects[i]) s.WorldPrecalcObjects[i] = nullptr;
  if (s.WorldSecondObjects[i] == s.WorldObjects[i] || s.WorldSecondObjects[i] == s.WorldPrecalcObjects[i])
    s.WorldSecondObjects[i] = nullptr;
  ReleaseSceneMesh(s.WorldPrecalcObjects[i]);
  ReleaseSceneMesh(s.WorldSecondObjects[i]);
  ReleaseSceneMesh(s.WorldEnvPhysicsObjects[i]);
  ReleaseSceneMesh(s.WorldVoidPhysicsObjects[i]);
  ReleaseSceneMesh(s.AddedVoidPhysicsObjects[i]);
}

// The skeleton state of world object i: its trees and the graph nodes the
// scene made are deleted.
void release_world_skeleton(QOR& s, int i) {
  ReleaseWorldTree(s, i);
  ReleaseWorldNodes(s, i);
  if (s.WorldNodes && s.WorldNoding[i]) memset(s.WorldNodes[i], 0, sizeof s.WorldNodes[i]);
  s.WorldNoding[i] = 0;
}

void release_slot_shadows(QOR& s, int i, bool vegetals) {
  ReleaseSceneBuffer(s.WorldLitVB[i]);
  if (!vegetals) return;
  ReleaseSceneBuffer(s.WorldTreeShadowVB[i]);
  free(s.VegetationShadowMapsTable[i]);
  s.VegetationShadowMapsTable[i] = nullptr;
}

void release_light_trees(QOR& s) { LightingRelease(s); }

}  // namespace

void QOR::CleanImpostors() {
  for (int i = 0; i < nbAddedObjects && i < QOR_MAX_OBJECTS; i++)
    if (AddedInstanceOf[i] >= 0) {
      AddedVB[i] = nullptr;
      AddedEdgeVB[i] = nullptr;
      AddedInstanceOf[i] = -1;
    }
}

void QOR::CleanImpostorsClones() {
  for (QORImpostorClone*& c : Impostors) release_impostor(c);
}

int QOR::ObjectSlotsInUse() const {
  int n = ObjectSlotsHighWater;
  for (int count : {nbWorldObjects, nbAddedObjects, nbVegetals})
    if (count > n) n = count;
  return n < QOR_MAX_OBJECTS ? n : QOR_MAX_OBJECTS;
}

int QOR::CleanAll_Obj_Vb() {
  const bool world = CleanFlags[QOR_CLEAN_WORLD] == 1;
  const bool added = CleanFlags[QOR_CLEAN_ADDED] == 1;
  const bool vegetals = CleanFlags[QOR_CLEAN_VEGETALS] == 1;
  const int used = ObjectSlotsInUse();
  ReleaseSceneMesh(VoxelObject);
  ReleaseSceneBuffer(VoxelVB);
  ReleaseSceneMesh(VoxelPhysicsObject);
  CleanImpostors();
  CleanerObjects.Free();
  for (int i = 0; i < used; i++) {
    if (added) {
      release_added_buffers(*this, i);
      ReleaseSceneMesh(AddedObjects[i]);
      release_key_records(*this, i);
      AddedTagBytes[i] = 0;
      AddedObjectKinds[i] = 0;
      AddedHasTexture2[i] = 0;
    }
    if (world) {
      release_world_derived(*this, i);
      ReleaseSceneMesh(WorldObjects[i]);
      release_world_skeleton(*this, i);
      for (QORLightPair& p : WorldLightPairs[i]) p = QORLightPair();
    }
    release_slot_shadows(*this, i, vegetals);
  }
  release_light_trees(*this);
  if (world) nbWorldObjects = 0;
  if (added) nbAddedObjects = 0;
  // What a partial clean kept stays within the mark.
  ObjectSlotsHighWater = world && added && vegetals ? 0 : used;
  SelectedObject = LastSelectedObject = -1;
  return 0;
}

// What a scene that ends without a reset still holds of the renderer: its
// buffers, released with the sharing rule. The meshes are the resets' to
// free.
void QOR::ReleaseObjectBuffers() {
  CleanImpostors();  // instances borrow their sources' buffers
  for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
    release_added_buffers(*this, i);
    release_world_buffers(*this, i);
  }
}

void QOR::CleanRRD() {
  JoinWorkers();
  CleanImpostors();
  for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
    release_world_derived(*this, i);
    release_added_buffers(*this, i);
    release_slot_shadows(*this, i, true);
  }
  release_light_trees(*this);
  memset(LightGenerator, 0, sizeof LightGenerator);
}

void QOR::CleanAllExceptObjects() {
  JoinWorkers();
  CleanImpostors();
  for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
    release_world_derived(*this, i);
    release_added_buffers(*this, i);
    release_slot_shadows(*this, i, true);
    release_world_skeleton(*this, i);
    release_key_records(*this, i);
    AddedTagBytes[i] = 0;
  }
  release_light_trees(*this);
}

void QOR::CleanAdded(int n) { DropIfShared(AddedVB, n, nbAddedObjects); }

void QOR::CleanAddedEdgesDG(int n) { DropIfShared(AddedEdgeVB, n, nbAddedObjects); }

void QOR::KillAddedVB(int n) {
  if (!slot(n)) return;
  CleanAdded(n);
  CleanAddedEdgesDG(n);
  ReleaseSceneBuffer(AddedVB[n]);
  ReleaseSceneBuffer(AddedEdgeVB[n]);
}

void QOR::KillAdded(int n) {
  if (!slot(n)) return;
  ReleaseSceneMesh(AddedObjects[n]);
  KillAddedVB(n);
}

void QOR::SRCleanWO(int wo) {
  if (!slot(wo)) return;
  ReleaseSceneBuffer(WorldDiffuseVB[wo]);
  ReleaseWorldPair(WorldVB[wo], WorldShadowVB[wo]);
  ReleaseSceneBuffer(WorldMorphVB[wo]);
}

void QOR::SetWordObjectDynamicDataRenderStuffs(int wo, int) {
  if (slot(wo) && DynamicRenderStuffs) BuildDynamicBuffer(wo);
}

void QOR::FreeWordObjectDynamicDataRenderStuffs(int wo) {
  if (slot(wo)) ReleaseSceneBuffer(WorldDiffuseVB[wo]);
}

// Blocks until no sorter holds a buffer of an added object (each sorter
// wakes the waiters when it hands its buffer back).
void QOR::WaitSorting() {
  // The primary scene's splat clouds are sorted as pool jobs.
  if (this == &Scene) WaitGaussianSorts();
  const int used = ObjectSlotsInUse();
  for (int i = 0; i < used; i++)
    for (const CVertexBuffer* vb : {AddedVB[i], AddedMorphVB[i]})
      if (vb) vb->WaitSort(-1);
}

void QOR::StartTreePropsDuplicates() {
  for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
    WorldTreesAlt[i] = WorldTrees[i];
    if (!WorldObjects[i]) continue;
    WorldSavedPosition[i] = WorldObjects[i]->Coo;
    WorldSavedRotation[i] = WorldObjects[i]->Rot;
  }
}

namespace {

// A skinned mesh keeps its skin weights in the vertex colours: all on the
// first bone, in the mesh and in its drawing buffer.
void identity_weights(CObject3D* o, CVertexBuffer* vb) {
  if (o)
    for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Diffuse = {1, 0, 0, 0};
  if (!vb || !vb->Weights || !vb->Bones || !vb->Skin) return;
  vb->LockVertices();
  for (int v = 0; v < vb->nVertices; v++)
    for (int j = 0; j < 4; j++) {
      vb->InitMatrixIndex(v, j);
      vb->SetWeights(v, j, j == 0 ? 1.0f : 0.0f);
    }
  vb->UnlockVertices();
}

}  // namespace

void QOR::ResetTreePropsDuplicates() {
  for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
    if (!WorldTreesAlt[i]) continue;
    CObject3D* o = WorldObjects[i];
    if (o) {
      o->Coo = WorldSavedPosition[i];
      o->Rot = WorldSavedRotation[i];
      o->Key1 = 0;
    }
    // A script that swapped the tree gets the one of its start back, with
    // every vertex on the first bone until the skeleton poses it again.
    if (WorldTreesAlt[i] != WorldTrees[i]) {
      WorldTrees[i] = WorldTreesAlt[i];
      Physics.WorldTreeBorrowed[i] = 0;
      identity_weights(o, WorldVB[i]);
    }
    WorldTreesAlt[i] = nullptr;
  }
}

namespace {

// The tolerances are process-wide and read by the loads running on jobs:
// a scene made meanwhile (each sets the low precision) must not write them
// when they hold that value already.
void set_tolerances(float f, float f2, float f3) {
  if (SMALLF != f) SMALLF = f;
  if (SMALLF2 != f2) SMALLF2 = f2;
  if (SMALLF3 != f3) SMALLF3 = f3;
}

}  // namespace

void QOR::SetLowPrecision() {
  set_tolerances(0.00001f, 0.001f, 0.01f);
  HighPrecision = 0;
}

void QOR::SetHighPrecision() {
  set_tolerances(0.000001f, 0.00001f, 0.001f);
  HighPrecision = 1;
}
