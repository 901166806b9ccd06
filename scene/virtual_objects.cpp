// The virtual-object table, the management pass of referent scenes and the
// clones that stand for virtual objects.
#include "scene/virtual_objects.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "script/compiler/program.h"

VirtualObject OnTheFlyObjects[VIRTUAL_OBJECTS];
int nbOnTheFlyObjects = 0;
uint8_t DirtVirtualObjects = 0;
std::vector<int> DelSceneItems;
int MANAGEVO = 0;
int oldnbwoadded = -1;

namespace {

constexpr int REFERENT_OPEN = 1;
constexpr int REFERENT_LOADING = 0;

bool row_ok(int row) { return row >= 0 && row < nbOnTheFlyObjects; }

// The placeholder's row, -1 when it has none.
int row_of(QOR* scene, int added) {
  if (!scene || added < 0 || added >= QOR_MAX_OBJECTS || added >= scene->nbAddedObjects) return -1;
  CObject3D* o = scene->AddedObjects[added];
  if (!o || !row_ok(o->Referent)) return -1;
  const VirtualObject& v = OnTheFlyObjects[o->Referent];
  return v.ownerScene == scene && v.addedIndex == added ? o->Referent : -1;
}

CObject3D* placeholder(const VirtualObject& v) {
  QOR* s = v.ownerScene;
  if (!s || v.addedIndex < 0 || v.addedIndex >= QOR_MAX_OBJECTS || v.addedIndex >= s->nbAddedObjects) return nullptr;
  return s->AddedObjects[v.addedIndex];
}

SecondaryScene* slot_record(int slot) { return slot >= 0 ? SecondarySlot(slot) : nullptr; }

bool slot_open(int slot) {
  SecondaryScene* s = slot_record(slot);
  return s && s->scene && s->referentState == REFERENT_OPEN;
}

bool listed(int slot) { return std::find(DelSceneItems.begin(), DelSceneItems.end(), slot) != DelSceneItems.end(); }

void empty_row(VirtualObject& v) { v = VirtualObject{}; }

bool file_accepted(QOR* scene, const char* name) {
  if (!name || !name[0]) return false;
  if (scene->LoadingInsideFile(name)) return true;
  char path[SECONDARY_PATH_SIZE];
  return SecondaryScenePath(name, path, sizeof path) && access(path, R_OK) == 0;
}

// The highest slot (8,191 down to 1) of a referent scene of that file.
int slot_of_file(const char* file) {
  for (int i = QOR_SECONDARY_SLOTS - 1; i >= 1; i--) {
    SecondaryScene* s = SCENES[i];
    if (s && s->referentState >= 0 && std::strcmp(s->referentName, file) == 0) return i;
  }
  return -1;
}

int next_empty_slot(int from) {
  for (int i = from; i >= 1; i--)
    if (!SCENES[i]) return i;
  return -1;
}

void reset_open_clones() {
  for (int r = 0; r < nbOnTheFlyObjects; r++) {
    const VirtualObject& v = OnTheFlyObjects[r];
    if (v.referentIndex >= 0 && slot_open(v.slot)) SCENES[v.slot]->scene->resetClones();
  }
}

void count_uses() {
  for (SecondaryScene* s : SCENES)
    if (s && s->scene) s->scene->referentUses = 0;
  for (int r = 0; r < nbOnTheFlyObjects; r++)
    if (OnTheFlyObjects[r].referentScene) OnTheFlyObjects[r].referentScene->referentUses++;
}

// Opens a loaded referent scene: OPEN, registration with the primary
// scene and placement at the origin.
void open_referent(int slot) {
  SecondaryScene* s = SCENES[slot];
  secondarySceneOPEN(slot);
  if (s->scene != &Scene) Scene.registerSecondaryScene(s);
  s->baseTranslation = {0, 0, 0};
  s->baseRotation = {0, 0, 0};
}

void free_listed() {
  for (size_t k = 0; k < DelSceneItems.size();) {
    const int slot = DelSceneItems[k];
    DirtVirtualObjects = 1;
    SecondaryScene* s = slot_record(slot);
    // Freed by other means, or the slot now holds a scene that is no
    // referent (a script's own): nothing of ours to free.
    if (!s || !s->scene || s->referentState < 0) {
      DelSceneItems.erase(DelSceneItems.begin() + (long)k);
      continue;
    }
    // A load that failed has finished too: its slot is freed like any other.
    if (s->scene->referentUses == 0 && secondarySceneLoadFinished(slot) != 0) {
      secondarySceneCLOSE(slot);
      Scene.deleteSecondaryScene(s);
      MANAGEVO = 1;
      freeSecondaryScene(slot);
      MANAGEVO = 0;
      DelSceneItems.erase(DelSceneItems.begin() + (long)k);
      continue;
    }
    k++;
  }
}

// Step 9 of the pass for one row; the load slot moves down when used.
void manage_row(VirtualObject& v, int& loadSlot) {
  int slot = v.slot;
  if (slot < 0) slot = slot_of_file(v.sceneFile);
  SecondaryScene* s = slot_record(slot);
  if (s && s->scene) {
    if (s->referentState == REFERENT_LOADING) {
      if (secondarySceneLoadFinished(slot) == 1) {
        open_referent(slot);
        s->referentState = REFERENT_OPEN;
        UploadClonesFromSecondaryScenes();
      } else {
        DirtVirtualObjects = 1;
      }
    }
    if (v.slot != slot) DirtVirtualObjects = 1;
    v.slot = slot;
    v.referentScene = s->scene;
    return;
  }
  // No slot holds the file: load it into the load slot.
  v.slot = -1;
  v.referentScene = nullptr;
  if (loadSlot < 1) return;  // every slot is taken: tried again next pass
  if (secondarySceneLoadOnTheFly(loadSlot, v.sceneFile) != 0 || !SecondarySlotScene(loadSlot)) {
    DirtVirtualObjects = 1;
    return;
  }
  SecondaryScene* fresh = SCENES[loadSlot];
  qor::str_copy(fresh->referentName, v.sceneFile);
  fresh->referentState = REFERENT_LOADING;
  v.slot = loadSlot;
  v.referentScene = fresh->scene;
  DirtVirtualObjects = 1;
  loadSlot = next_empty_slot(loadSlot - 1);
}

uint8_t clone_kind(int referentKind, const CObject3D* src) {
  const bool morph = src->nKeys > 0;
  return (uint8_t)(referentKind == 0 ? (morph ? 1 : 0) : (morph ? 3 : 2));
}

float clamped_blend(float b) {
  if (std::isnan(b) || b > 1.0f) return 1.0f;
  return b < 0.0f ? 0.0f : b;
}

}  // namespace

int AddVirtualObject(QOR* scene, int added, const char* sceneFile, const char* referentObject,
                     const char* shaderFunction) {
  if (!scene || added < 0 || added >= QOR_MAX_OBJECTS || added >= scene->nbAddedObjects || !scene->AddedObjects[added])
    return -1;
  CObject3D* o = scene->AddedObjects[added];
  const int old = row_of(scene, added);
  if (old >= 0) {
    const VirtualObject& v = OnTheFlyObjects[old];
    if (std::strcmp(v.sceneFile, sceneFile) == 0 && std::strcmp(v.referentObject, referentObject) == 0) return old;
    reset_open_clones();
    DeleteVirtualObject(old);
    o->Referent = -1;
  }
  const bool fits = std::strlen(sceneFile) < VIRTUAL_FILE_SIZE && std::strlen(referentObject) < VIRTUAL_NAME_SIZE &&
                    std::strlen(shaderFunction ? shaderFunction : "") < VIRTUAL_NAME_SIZE;
  if (!fits || nbOnTheFlyObjects >= VIRTUAL_OBJECTS || !file_accepted(scene, sceneFile)) {
    free(o->AnimString);
    o->AnimString = nullptr;
    return -1;
  }
  DirtVirtualObjects = 1;
  const int row = nbOnTheFlyObjects++;
  VirtualObject& v = OnTheFlyObjects[row];
  empty_row(v);
  qor::str_copy(v.sceneFile, sceneFile);
  qor::str_copy(v.referentObject, referentObject);
  qor::str_copy(v.shaderFunction, shaderFunction ? shaderFunction : "");
  v.addedIndex = added;
  v.ownerScene = scene;
  o->Referent = row;
  return row;
}

void DeleteVirtualObject(int row) {
  if (!row_ok(row)) return;
  VirtualObject& v = OnTheFlyObjects[row];
  SecondaryScene* s = slot_record(v.slot);
  if (s && s->scene && s->referentState >= 0 && !listed(v.slot)) DelSceneItems.push_back(v.slot);
  if (CObject3D* o = placeholder(v); o && o->Referent == row) o->Referent = -1;
  const int last = --nbOnTheFlyObjects;
  if (row != last) {
    v = OnTheFlyObjects[last];
    if (CObject3D* o = placeholder(v)) o->Referent = row;
  }
  empty_row(OnTheFlyObjects[last]);
}

void DeleteSceneVirtualObjects(QOR* scene) {
  if (MANAGEVO == 1) return;
  for (int r = nbOnTheFlyObjects - 1; r >= 0; r--)
    if (OnTheFlyObjects[r].referentScene == scene) DeleteVirtualObject(r);
  DirtVirtualObjects = 1;
}

void DeleteReferentOntheFly(QOR* scene, int added) {
  const int row = row_of(scene, added);
  if (row < 0) return;
  DeleteVirtualObject(row);
  scene->AddedObjects[added]->Referent = -1;
  DirtVirtualObjects = 1;
}

// The rows past nbOnTheFlyObjects are empty: a row is emptied when it is
// taken and when it is given back, so the 13 MB table is never swept whole.
void ResetVirtualObjects() {
  while (nbOnTheFlyObjects > 0) DeleteVirtualObject(0);
  nbOnTheFlyObjects = 0;
  DirtVirtualObjects = 0;
  DelSceneItems.clear();
}

void ResetReferentsOntheFly() {
  count_uses();
  for (int i = 0; i < QOR_SECONDARY_SLOTS; i++) {
    SecondaryScene* s = SCENES[i];
    if (s && s->scene && s->scene->referentUses > 0 && !listed(i)) DelSceneItems.push_back(i);
  }
}

void DeleteAllReferentsOntheFly() {
  reset_open_clones();
  if (Scene.nbAddedObjects > 0 && ANIM == 0) ResetReferentsOntheFly();
  for (int r = 0; r < nbOnTheFlyObjects && r < VIRTUAL_OBJECTS; r++) {
    VirtualObject& v = OnTheFlyObjects[r];
    if (CObject3D* o = placeholder(v); o && o->Referent == r) o->Referent = -1;
    empty_row(v);
  }
  nbOnTheFlyObjects = 0;
  DirtVirtualObjects = 1;
}

void AffectReferent(QOR* referentScene, int row) {
  if (!referentScene || !row_ok(row)) return;
  VirtualObject& v = OnTheFlyObjects[row];
  for (int kind = 0; kind < 2; kind++) {
    const int n = kind == 0 ? referentScene->nbWorldObjects : referentScene->nbAddedObjects;
    CObject3D** table = kind == 0 ? referentScene->WorldObjects : referentScene->AddedObjects;
    for (int i = 0; i < n && i < QOR_MAX_OBJECTS; i++) {
      if (table[i] && std::strcmp(table[i]->Name, v.referentObject) == 0) {
        v.referentKind = kind;
        v.referentIndex = i;
        return;
      }
    }
  }
}

void UploadClonesFromSecondaryScenes() {
  if (nbOnTheFlyObjects == 0) return;
  QOR* remembered = ActualScene;
  std::vector<int> placed(QOR_SECONDARY_SLOTS, 0);
  for (int r = 0; r < nbOnTheFlyObjects; r++) {
    VirtualObject& v = OnTheFlyObjects[r];
    if (!slot_open(v.slot)) continue;
    QOR* q = SCENES[v.slot]->scene;
    if (v.referentIndex < 0 || v.referentKind < 0) {
      AffectReferent(q, r);
      continue;
    }
    CObject3D* src = v.referentKind == 0 ? q->WorldObjects[v.referentIndex] : q->AddedObjects[v.referentIndex];
    CObject3D* holder = placeholder(v);
    int& n = placed[(size_t)v.slot];
    if (!src || !holder || n >= QOR_MAX_CLONES) continue;
    ActualScene = q;
    if (n == 0) q->nbClones = 0;
    q->resetClone(n);
    QORClone& c = q->Clones[n];
    c.object = (int16_t)v.referentIndex;
    c.type = clone_kind(v.referentKind, src);
    c.drawFlag = 1;
    c.visible = 1;
    if (q->nbClones <= n) q->nbClones = n + 1;
    c.position = holder->Coo;
    c.rotation = holder->Rot;
    c.scale = {v.scale, v.scale, v.scale};
    c.key1 = (int16_t)v.key1;
    c.key2 = (int16_t)v.key2;
    c.interpolation = v.referentKind == 0 ? clamped_blend(v.blend) : v.blend;
    if (v.shaderFunction[0] && SCENES[v.slot]->program)
      if (Fonction* f = ProgramUserFunction(SCENES[v.slot]->program, v.shaderFunction)) c.functions[0] = f;
    v.cloneIndex = n++;
  }
  for (int slot = 0; slot < QOR_SECONDARY_SLOTS; slot++) {
    if (placed[(size_t)slot] < 1 || !slot_open(slot)) continue;
    QOR* q = SCENES[slot]->scene;
    std::memset(q->WorldVisible, 0, sizeof q->WorldVisible);
    std::memset(q->WorldAnimated, 0, sizeof q->WorldAnimated);
    std::memset(q->AddedVisible, 0, sizeof q->AddedVisible);
    std::memset(q->AddedAnimated, 0, sizeof q->AddedAnimated);
  }
  ActualScene = remembered;
}

int ManageReferentScenes() {
  if (Scene.nbAddedObjects != oldnbwoadded) {
    oldnbwoadded = Scene.nbAddedObjects;
    DeleteAllReferentsOntheFly();
    for (int i = 0; i < Scene.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) FSM_Execute(&Scene, i, 0);
  }
  if (!DirtVirtualObjects) return 0;
  DirtVirtualObjects = 0;
  QOR* remembered = ActualScene;
  ActualScene = &Scene;
  if (Scene.ComputeLighting) UploadClonesFromSecondaryScenes();
  count_uses();
  free_listed();
  int loadSlot = next_empty_slot(QOR_SECONDARY_SLOTS - 1);
  if (nbOnTheFlyObjects == 0) {
    ActualScene = remembered;
    return DirtVirtualObjects;
  }
  for (int r = 0; r < nbOnTheFlyObjects; r++) manage_row(OnTheFlyObjects[r], loadSlot);
  ActualScene = remembered;
  for (int r = 0; r < nbOnTheFlyObjects; r++) {
    VirtualObject& v = OnTheFlyObjects[r];
    if (v.referentIndex >= 0) continue;
    DirtVirtualObjects = 1;
    if (slot_open(v.slot)) AffectReferent(SCENES[v.slot]->scene, r);
  }
  return DirtVirtualObjects;
}

int ManageReferentScenesX() {
  int r = 0;
  for (int k = 0; k < 4; k++) r = ManageReferentScenes();
  return r;
}

void ReInitializeClonesForSecondaryScenes() {
  for (int r = 0; r < nbOnTheFlyObjects; r++) {
    const int slot = OnTheFlyObjects[r].slot;
    SecondaryScene* s = slot_record(slot);
    if (!s || !s->scene || s->referentState != REFERENT_LOADING) continue;
    if (secondarySceneLoadFinished(slot) != 1) {
      DirtVirtualObjects = 1;
      continue;
    }
    open_referent(slot);
    UploadClonesFromSecondaryScenes();
    s->referentState = REFERENT_OPEN;
  }
}

void DelVirtualObject(QOR* scene, int n) {
  for (int r = nbOnTheFlyObjects - 1; r >= 0; r--)
    if (OnTheFlyObjects[r].referentScene == scene && OnTheFlyObjects[r].addedIndex == n) {
      DeleteVirtualObject(r);
      break;
    }
  DirtVirtualObjects = 1;
}

int IndexVirtualObjects(QOR* scene, int added) { return row_of(scene, added); }

int IndiceScenesReferences(int row) {
  if (!row_ok(row)) return -1;
  const VirtualObject& v = OnTheFlyObjects[row];
  return v.slot >= 0 ? v.slot : slot_of_file(v.sceneFile);
}

void ScaleVirtualObject(QOR* scene, int added, float s) {
  DirtVirtualObjects = 1;
  const int row = row_of(scene, added);
  if (row >= 0) OnTheFlyObjects[row].scale = s;
}

bool isDelSceneItem(int slot) { return listed(slot); }

void UpdateReferent(QOR* scene, int n) {
  const int row = row_of(scene, n);
  if (row >= 0) {
    OnTheFlyObjects[row].referentIndex = -1;
    OnTheFlyObjects[row].referentKind = -1;
  }
  QOR* current = ActualScene ? ActualScene : &Scene;
  if (n >= 0 && n < current->nbAddedObjects && n < QOR_MAX_OBJECTS && current->AddedObjects[n])
    FSM_Execute(current, n, 0);
}

int IndexSceneVirtualObjects(QOR* scene, int added) {
  const int row = row_of(scene, added);
  return row >= 0 ? OnTheFlyObjects[row].slot : -1;
}

void ScaleVirtualObjects(QOR* scene, int added, float s) {
  const int row = row_of(scene, added);
  if (row < 0) return;
  VirtualObject& v = OnTheFlyObjects[row];
  v.scale = s;
  if (v.cloneIndex >= 0 && v.cloneIndex < QOR_MAX_CLONES && slot_open(v.slot))
    SCENES[v.slot]->scene->Clones[v.cloneIndex].scale = {s, s, s};
}

void PoseVirtualObjects(QOR* scene, int added, int k1, int k2, float t) {
  const int row = row_of(scene, added);
  if (row < 0) return;
  VirtualObject& v = OnTheFlyObjects[row];
  v.key1 = k1;
  v.key2 = k2;
  v.blend = t;
  if (v.cloneIndex >= 0 && v.cloneIndex < QOR_MAX_CLONES && slot_open(v.slot)) {
    QORClone& c = SCENES[v.slot]->scene->Clones[v.cloneIndex];
    c.key1 = (int16_t)k1;
    c.key2 = (int16_t)k2;
    c.interpolation = t;
  }
}

namespace {

CObject3D* referent_copy(QOR* owner, int added) {
  const int row = row_of(owner, added);
  if (row < 0) return nullptr;
  VirtualObject& v = OnTheFlyObjects[row];
  if (!slot_open(v.slot)) return nullptr;
  QOR* q = SCENES[v.slot]->scene;
  if (v.referentIndex < 0 || v.referentKind < 0) AffectReferent(q, row);
  if (v.referentIndex < 0 || v.referentIndex >= QOR_MAX_OBJECTS) return nullptr;
  CObject3D* src = v.referentKind == 0 ? q->WorldObjects[v.referentIndex] : q->AddedObjects[v.referentIndex];
  if (!src || (v.referentKind == 0 && src->nKeys > 0)) return nullptr;
  CObject3D* copy = src->Duplicate2();
  if (!copy) return nullptr;
  for (int i = 0; i < copy->nVertices; i++) copy->Vertices[i].Stok = copy->Vertices[i].Stok * v.scale;
  return copy;
}

}  // namespace

CObject3D* SceneVirtualObjectReferent(int n) { return referent_copy(ActualScene ? ActualScene : &Scene, n); }
CObject3D* VirtualObjectReferent(int n) { return referent_copy(&Scene, n); }
