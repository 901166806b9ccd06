#pragma once
// One slot of the secondary-scene table: a scene drawn inside another one.
// Several slots may share one scene object; each keeps its own placement
// and, with duplicateClones set, its own copy of the scene's clones, which
// pushDataClones and popDataClones swap in and out of the shared scene.
#include <cstdint>

#include "foundation/maths.h"
#include "foundation/matrix.h"
#include "render/api/lightmap_atlas.h"
#include "scene/classQOR.h"

class CTextureAPIContainer;

struct Program;
struct dataonthefly;

// The lighting set a scene's OPEN saves and its CLOSE puts back.
struct SceneLightingSet {
  CVector4 ambient{0, 0, 0, 0}, interior{0, 0, 0, 0}, daylight{0, 0, 0, 0};
  CVector sun{0, 0, 0};
};

// A referent scene keeps the whole file name it was loaded from, so that
// every virtual object naming that file finds it.
constexpr int SECONDARY_REFERENT_NAME = 1024;

struct SecondaryScene {
  int32_t index = -1;  // slot in SCENES
  CVector position{0, 0, 0};
  CVector rotation{0, 0, 0};
  CMatrix matrix;
  QOR* scene = nullptr;       // owned, or shared with the slot duplicateOf names
  Program* program = nullptr;  // owned
  anim_class* anim = nullptr;  // the scene's key-frame store (its KeyFrames)
  // The slot's lightmap pages: while the slot's containers are selected
  // the render API's atlas points here.
  LightmapAtlas lightmapPages;
  CVector baseTranslation{0, 0, 0};
  CVector baseRotation{0, 0, 0};  // degrees
  CMatrix baseMatrix;
  QORClone** savedClones = nullptr;  // QOR_MAX_CLONES owned copies; null until first used
  int32_t savedCloneCount = 0;
  int32_t duplicateOf = -1;
  uint8_t sharedTextures = 0;  // the containers are the primary ones, not owned
  uint8_t lightsOn = 0, fixedLights = 0, forceDynamicLights = 0;
  uint8_t scriptFromText = 0;
  uint8_t duplicateClones = 0;
  char* scriptText = nullptr;  // malloc'd copy of the script last compiled
  uint8_t scriptBytecode = 0;
  int32_t scriptSource = -1;
  SceneLightingSet savedLighting;
  uint8_t sharedObjects = 0;  // the scene's object tables borrow the current scene's objects
  uint8_t loaded = 1;         // 0 while a background load fills the slot
  uint8_t loadFailed = 0;     // a background load that QOR::Load refused
  char referentName[SECONDARY_REFERENT_NAME] = {};
  int32_t referentState = -1;
  // The background load filling the slot (null when none): a free waits for it.
  dataonthefly* job = nullptr;

  // Containers of the scene's textures and lightmaps in the render API
  // (null: the drawing scene's).
  CTextureAPIContainer* textures = nullptr;
  CTextureAPIContainer* lightmaps = nullptr;
  uint8_t drawAfter = 0;  // lit passes: clones and skinned objects after the added objects
  // This frame's placement of the scene's objects, made by the whole-scene
  // draw: a placed matrix (null for an object not placed this frame, else
  // a matrix of the slot's own storage), the containing world object of the
  // drawing scene, the visibility and the daylight marks.
  CMatrix* worldPlaced[QOR_MAX_OBJECTS] = {};
  CMatrix* addedPlaced[QOR_MAX_OBJECTS] = {};
  int16_t worldContainer[QOR_MAX_OBJECTS] = {};
  int16_t addedContainer[QOR_MAX_OBJECTS] = {};
  uint8_t worldEnabled[QOR_MAX_OBJECTS] = {};
  uint8_t addedEnabled[QOR_MAX_OBJECTS] = {};
  uint8_t addedLightSlotDone[QOR_MAX_OBJECTS][3] = {};
  uint8_t placed = 0;  // placed in the current frame
  CMatrix* placedStore = nullptr;  // 2 x QOR_MAX_OBJECTS, made on first use
  // The last methods called by name: the table position the program's
  // name index gave, kept while the program's index_stamp is the one
  // recorded (a program compiled, replaced, released or re-indexed has
  // another stamp, so its entries no longer match).
  struct MethodByName {
    uint64_t stamp = 0;
    int32_t position = -1;
    char name[28] = {};
  };
  MethodByName methodsByName[4];
  uint8_t nextMethodByName = 0;

  SecondaryScene() {
    matrix.Id();
    baseMatrix.Id();
  }
  ~SecondaryScene();
  SecondaryScene(const SecondaryScene&) = delete;
  SecondaryScene& operator=(const SecondaryScene&) = delete;
  void FreeSavedClones();
};

// Saves the shared scene's placement (and clones, with duplicateClones)
// into the slot, after the scene was changed for it.
void pushDataClones(SecondaryScene* slot);
// Puts the slot's placement (and clones) back into the shared scene before
// it is drawn or changed for this slot.
void popDataClones(SecondaryScene* slot);
