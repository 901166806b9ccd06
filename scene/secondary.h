#pragma once
// One slot of the secondary-scene table: a scene drawn inside another one.
// Several slots may share one scene object; each keeps its own placement
// and, with duplicateClones set, its own copy of the scene's clones, which
// pushDataClones and popDataClones swap in and out of the shared scene.
#include <cstdint>

#include "foundation/maths.h"
#include "foundation/matrix.h"
#include "scene/classQOR.h"

class CTextureAPIContainer;

struct SecondaryScene {
  QOR* scene = nullptr;
  CVector savedPlacementPosition{0, 0, 0};
  CVector savedPlacementVector{0, 0, 0};
  CMatrix savedPlacementMatrix;
  QORClone** savedClones = nullptr;  // QOR_MAX_CLONES owned copies; null until first used
  int32_t savedCloneCount = 0;
  uint8_t duplicateClones = 0;
  // The saved placement is the scene's baseTranslation (position), its
  // baseRotation (vector, degrees) and its baseMatrix.

  // Containers of the scene's textures and lightmaps in the render API
  // (null: the drawing scene's).
  CTextureAPIContainer* textureContainer = nullptr;
  CTextureAPIContainer* lightmapContainer = nullptr;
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

  SecondaryScene() { savedPlacementMatrix.Id(); }
  ~SecondaryScene() {
    FreeSavedClones();
    delete[] placedStore;
  }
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
