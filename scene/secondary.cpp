// Secondary scenes drawn inside a scene: the registration list, and the
// swap of placement and clones between the slots that share one scene.
#include "scene/secondary.h"

#include <cstdlib>

namespace {

// A clone record whose object number is negative is a free slot.
bool in_use(const QORClone& c) { return c.object >= 0; }

QORClone** new_table() { return (QORClone**)calloc(QOR_MAX_CLONES, sizeof(QORClone*)); }

}  // namespace

SecondaryScene::~SecondaryScene() {
  FreeSavedClones();
  delete[] placedStore;
  std::free(scriptText);
}

void SecondaryScene::FreeSavedClones() {
  if (!savedClones) return;
  for (int i = 0; i < QOR_MAX_CLONES; i++) delete savedClones[i];
  free(savedClones);
  savedClones = nullptr;
  savedCloneCount = 0;
}

void QOR::registerSecondaryScene(SecondaryScene* s) { RegisteredScenes.Add(s); }

void QOR::deleteSecondaryScene(SecondaryScene* s) {
  CList<SecondaryScene*>& l = RegisteredScenes;
  l.cached_index = -1;
  for (l.cursor = l.first; l.cursor; l.cursor = l.cursor->next)
    if (l.cursor->data == s) {
      l.DeleteAndGetNext();
      return;
    }
}

namespace {

// The clone halves of the swap, out of line: most slots keep no clones of
// their own, and their calls then pay only for the placement copy.
[[gnu::noinline]] void secondary_push_clones(SecondaryScene* slot, QOR& s) {
  const int count = s.nbClones < QOR_MAX_CLONES ? s.nbClones : QOR_MAX_CLONES;
  slot->savedCloneCount = count;
  if (count < 1) return;
  // A push may come before the slot's first pop: the table is made here.
  if (!slot->savedClones) slot->savedClones = new_table();
  if (!slot->savedClones) return;
  for (int i = 0; i < count; i++) {
    delete slot->savedClones[i];
    slot->savedClones[i] = in_use(s.Clones[i]) ? new QORClone(s.Clones[i]) : nullptr;
  }
}

[[gnu::noinline]] void secondary_pop_clones(SecondaryScene* slot, QOR& s) {
  if (!slot->savedClones) {
    slot->savedClones = new_table();
    return;
  }
  const int count = slot->savedCloneCount < QOR_MAX_CLONES ? slot->savedCloneCount : QOR_MAX_CLONES;
  s.nbClones = count;
  for (int i = 0; i < count; i++) {
    const QORClone* c = slot->savedClones[i];
    if (!c) s.Clones[i].object = -1;
    else if (in_use(*c)) s.Clones[i] = *c;
  }
}

}  // namespace

void pushDataClones(SecondaryScene* slot) {
  if (!slot || !slot->scene) return;
  QOR& s = *slot->scene;
  slot->baseTranslation = s.PlacementPosition;
  slot->baseRotation = s.PlacementVector;
  slot->baseMatrix = s.PlacementMatrix;
  if (slot->duplicateClones) secondary_push_clones(slot, s);
}

void popDataClones(SecondaryScene* slot) {
  if (!slot || !slot->scene) return;
  QOR& s = *slot->scene;
  s.PlacementPosition = slot->baseTranslation;
  s.PlacementVector = slot->baseRotation;
  s.PlacementMatrix = slot->baseMatrix;
  if (slot->duplicateClones) secondary_pop_clones(slot, s);
}
