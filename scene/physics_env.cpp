// The scene's physics environments end with its script: each world is
// emptied (its bodies forget it), its workers stopped and the world deleted.
#include "physics/world.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"

void FreePhysicEnvironments(QOR& s) {
  for (CPhysic*& w : s.PhysicEnvironments) {
    if (!w) continue;
    w->Reset();
    w->Free();
    w->KillTHs();
    delete w;
    w = nullptr;
  }
}
