#pragma once
// Steps that the loads, the background loads, the classes and the runs of
// secondary scenes share.
#include <cstdint>

#include "scene/secondary_scenes.h"

namespace secondary {

// A new record in slot scn with its own containers (or the primary ones),
// selected, with the utility textures made in its own container.
SecondaryScene* NewRecord(int scn, bool sharedTextures);
// The record's scene object and key-frame store, with the current scene's
// effects and the settings of a secondary scene.
QOR* NewSceneFor(SecondaryScene* rec);
// Undoes a failed load; the slot is empty afterwards and the primary
// containers are selected.
void Abandon(SecondaryScene* rec);
// Releases a scene that keeps its textures in the primary containers:
// the render textures whose numbers the primary scene also uses stay.
// Ends with the primary containers selected.
void ReleaseSharedTextureScene(QOR* q);
// Cleans and deletes the record's own containers (the primary ones stay).
void ReleaseContainers(SecondaryScene* rec);
// The scene's object tables point at from's objects (not owned).
void Borrow(QOR* q, const QOR& from);
// QOR::Load's flags for a secondary scene (own: its own containers).
uint32_t LoadFlags(bool own);

// Enters the slot's world (containers, placement and clones, ActualScene)
// and leaves it again: Leave always puts the caller's scene and the primary
// containers back.
struct World {
  SecondaryScene* slot = nullptr;
  QOR* caller = nullptr;
  Fonction* fn = nullptr;
  void Enter(SecondaryScene* s);
  void Leave();
};

}  // namespace secondary
