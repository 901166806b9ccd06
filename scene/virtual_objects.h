#pragma once
// Virtual objects: an added object of a scene (the placeholder) standing
// for an object of another scene file (the referent). The referent scene
// is loaded in the background into a slot of SCENES taken from the top,
// opened, registered and placed at the origin; each virtual object naming
// it then gets a clone of its referent there, at the placeholder's place.
// A referent scene no virtual object uses any more is closed and freed.
//
// Everything here runs on the main thread.
#include <cstdint>
#include <vector>

class QOR;

constexpr int VIRTUAL_OBJECTS = 8192;
constexpr int VIRTUAL_FILE_SIZE = 1024;
constexpr int VIRTUAL_NAME_SIZE = 256;

struct VirtualObject {
  char sceneFile[VIRTUAL_FILE_SIZE] = {};       // relative to str_directory_qor
  char referentObject[VIRTUAL_NAME_SIZE] = {};  // object name in that scene
  char shaderFunction[VIRTUAL_NAME_SIZE] = {};  // draw function of the clone, empty none
  int referentIndex = -1;  // -1 unresolved
  int referentKind = -1;   // 0 world object, 1 added object
  QOR* referentScene = nullptr;
  QOR* ownerScene = nullptr;
  int addedIndex = -1;
  int slot = -1;
  float scale = 1.0f;
  int key1 = 0, key2 = 0;
  float blend = 0.0f;
  int cloneIndex = -1;
};

extern VirtualObject OnTheFlyObjects[VIRTUAL_OBJECTS];
extern int nbOnTheFlyObjects;
extern uint8_t DirtVirtualObjects;
// Slots waiting to be closed and freed, each listed once.
extern std::vector<int> DelSceneItems;
extern int MANAGEVO;
extern int oldnbwoadded;

// Makes added object `added` of the scene a placeholder; -1 (and the
// object's attribute text released) when the file is neither embedded in
// the scene nor found in str_directory_qor, or the table is full.
int AddVirtualObject(QOR* scene, int added, const char* sceneFile, const char* referentObject,
                     const char* shaderFunction);
void DeleteVirtualObject(int row);
void DeleteSceneVirtualObjects(QOR* scene);
void DeleteReferentOntheFly(QOR* scene, int added);
void ResetVirtualObjects();
void DeleteAllReferentsOntheFly();
void ResetReferentsOntheFly();
// One management pass: 1 when work remains.
int ManageReferentScenes();
// Four passes; the last one's answer.
int ManageReferentScenesX();
// Opens every referent scene of a row that finished loading (and uploads
// the clones); one still loading leaves the table dirty.
void ReInitializeClonesForSecondaryScenes();
// Deletes the last row of that referent scene and placeholder number.
void DelVirtualObject(QOR* scene, int n);
// The placeholder's row, -1 when it has none.
int IndexVirtualObjects(QOR* scene, int added);
// The row's slot, else the highest slot (8,191 down to 1) of a referent
// scene of its file, else -1.
int IndiceScenesReferences(int row);
// The row's scale, taken at the next clone upload (the table is dirty).
void ScaleVirtualObject(QOR* scene, int added, float s);
bool isDelSceneItem(int slot);
void UploadClonesFromSecondaryScenes();
// Resolves the row's referent by name in the referent scene (world objects
// first, then added objects).
void AffectReferent(QOR* referentScene, int row);
// The referent of added object n's virtual object unresolved again, and
// the current scene's added object n reread from its attribute text.
void UpdateReferent(QOR* scene, int n);
int IndexSceneVirtualObjects(QOR* scene, int added);
// A new copy, owned by the caller, of the referent of added object n of
// the current scene (Scene for VirtualObjectReferent), every vertex scaled
// by the virtual object's scale; null without an open referent scene, an
// unresolved referent or a world referent with morph keys.
class CObject3D;
CObject3D* SceneVirtualObjectReferent(int n);
CObject3D* VirtualObjectReferent(int n);
void ScaleVirtualObjects(QOR* scene, int added, float s);
void PoseVirtualObjects(QOR* scene, int added, int k1, int k2, float t);
