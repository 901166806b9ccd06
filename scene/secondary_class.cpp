// Secondary scenes used as classes: a load, its OPEN and its registration
// with the current scene in one call; the unload runs CLOSE and
// unregisters it.
#include <cstring>

#include "scene/secondary_internal.h"
#include "scene/secondary_scenes.h"
#include "script/compiler/program.h"

namespace {

int open_and_register(int scn) {
  if (secondarySceneOPEN(scn) != 0) return -1;
  SecondaryScene* s = SecondarySlot(scn);
  QOR* current = ActualScene ? ActualScene : &Scene;
  if (s->scene != current) current->registerSecondaryScene(s);
  s->baseTranslation = {0, 0, 0};
  s->baseRotation = {0, 0, 0};
  return 0;
}

}  // namespace

int secondarySceneLoadAsClass(int scn, const char* fname) {
  if (!SecondarySlotInRange(scn)) return -1;
  if (SecondaryScene* s = SCENES[scn]) {
    if (!s->loaded) secondarySceneLoadTerminate();
    s->scriptSource = -1;
    if (s->scene && s->scene->TextBuffers[0]) CompileScriptScene(s, s->scene->TextBuffers[0], true);
  } else {
    SecondaryLoadRequest r;
    r.scn = scn;
    r.name = fname;
    r.forceInline = true;
    if (SecondarySceneLoad(r) != 0) return -1;
  }
  return open_and_register(scn);
}

int secondarySceneClassFromText(int scn, const char* text) {
  if (!SecondarySlotInRange(scn)) return -1;
  // A slot filled again is made anew: the class gets an empty scene object.
  if (SCENES[scn]) freeSecondaryScene(scn);
  if (SCENES[scn]) return -1;  // its own script is running
  SecondaryScene* s = secondary::NewRecord(scn, true);
  s->sharedObjects = 1;
  QOR* q = secondary::NewSceneFor(s);
  s->scriptFromText = 1;
  s->scriptSource = -1;
  if (text) CompileScriptScene(s, text, true);
  q->DrawClones = 1;
  LoadInitScene(q);
  q->KeyFramesPlaying = 0;
  SelectPrimaryContainers();
  return open_and_register(scn);
}

int secondarySceneUnloadClass(int scn) {
  SecondaryScene* s = SecondarySlot(scn);
  if (!s || !s->scene) return 0;
  secondarySceneCLOSE(scn);
  QOR* current = ActualScene ? ActualScene : &Scene;
  current->deleteSecondaryScene(s);
  return 0;
}
