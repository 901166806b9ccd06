#pragma once
// One slot of the secondary-scene table: a scene drawn inside another one.
// Several slots may share one scene object; each keeps its own placement
// and, with duplicateClones set, its own copy of the scene's clones, which
// pushDataClones and popDataClones swap in and out of the shared scene.
#include <cstdint>

#include "foundation/maths.h"
#include "foundation/matrix.h"
#include "scene/classQOR.h"

struct SecondaryScene {
  QOR* scene = nullptr;
  CVector savedPlacementPosition{0, 0, 0};
  CVector savedPlacementVector{0, 0, 0};
  CMatrix savedPlacementMatrix;
  QORClone** savedClones = nullptr;  // QOR_MAX_CLONES owned copies; null until first used
  int32_t savedCloneCount = 0;
  uint8_t duplicateClones = 0;

  SecondaryScene() { savedPlacementMatrix.Id(); }
  ~SecondaryScene() { FreeSavedClones(); }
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
