// The object table commands of the editing language: copies of objects
// appended to their table, the exchange of two entries, the object status
// and the two option switches.
#include <algorithm>

#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

int32_t GHOST_MANIA = 0;
int32_t FULLBOOL_MANIA = 0;

namespace {

constexpr int kOptimize = edit_key::OPTIMIZE, kMerge = edit_key::MERGE, kMergeAdded = edit_key::MERGEADDED;
constexpr int kDuplicate = edit_key::DUPLICATE, kDelete = edit_key::DELETE;
constexpr int kGhost = edit_key::GHOST, kFullBool = edit_key::FULLBOOL, kAttr = edit_key::ATTR;

// Appends a copy of `o` to the table; false, with nothing added, when the
// table is full.
bool append_copy(QOR& s, bool added, CObject3D* o, CObject3D** made) {
  int& count = added ? s.nbAddedObjects : s.nbWorldObjects;
  if (count < 0 || count >= QOR_MAX_OBJECTS) return false;
  CObject3D* copy = o->Duplicate2();
  if (!copy) return false;
  copy->Modified = 1;
  (added ? s.AddedObjects : s.WorldObjects)[count++] = copy;
  if (made) *made = copy;
  return true;
}

void duplicate(EditCall& c) {
  QOR& s = c.scene;
  if (s.nbWorldObjects <= 0) return;
  const bool added = TOGGLE_ADDED != 0;
  if (TOGGLE_SELECTION == 1) {
    // Only the objects present at the start: a copy is never copied again.
    int n = 0;
    CObject3D** table = ActiveTable(s, &n);
    n = std::min(n, int(sizeof WorldObjectSelected));
    for (int i = 0; i < n; i++)
      if (WorldObjectSelected[i] && table[i] && !append_copy(s, added, table[i], nullptr)) break;
    return;
  }
  CObject3D* o = CurrentObject(s);
  CObject3D* copy = nullptr;
  if (!o || !append_copy(s, added, o, &copy)) return;
  copy->Coo = o->Coo;
  if (!c.w.is(2, "STAY")) copy->Coo.y += 1.0f;
  s.PreviousSelectedObject = s.SelectedObject;
  s.SelectedObject = (added ? s.nbAddedObjects : s.nbWorldObjects) - 1;
}

void exchange(QOR& s) {
  if (TOGGLE_SELECTION) return;
  int n = 0;
  CObject3D** table = ActiveTable(s, &n);
  const int a = s.SelectedObject, b = s.PreviousSelectedObject;
  if (a < 0 || a >= n || b < 0 || b >= n) return;
  std::swap(table[a], table[b]);
  for (CObject3D* o : {table[a], table[b]})
    if (o) o->Modified = 1;
}

}  // namespace

bool TableCommands(EditCall& c, int number) {
  switch (number) {
    case kDuplicate:
      duplicate(c);
      return true;
    case kGhost:
      GHOST_MANIA = (GHOST_MANIA & 1) == 0 ? 1 : 0;
      return true;
    case kFullBool:
      FULLBOOL_MANIA = (FULLBOOL_MANIA & 1) == 0 ? 1 : 0;
      return true;
    case kAttr: {
      int status = 0;
      CObject3D* o = CurrentObject(c.scene);
      // No number or no current object: nothing to set.
      if (Refused(c, MissingNumber(c.w, "ATTR", 2, 2, "the kind (0 EMPTY, 1 PLAIN, 2 EXTERIOR)", true))) return true;
      if (o && ReadInt(c.w[2], status)) o->Status = status;
      return true;
    }
    case kOptimize:
      OptimizeCommand(c.scene);
      return true;
    case kMerge:
    case kMergeAdded:
      MergeCommand(c.scene, number == kMergeAdded);
      return true;
    case kDelete:
      DeleteCommand(c.scene);
      return true;
    default:
      return false;
  }
}

bool ExchangeCommand(EditCall& c) {
  if (!c.w.is(1, "XCHG")) return false;
  exchange(c.scene);
  c.continued = true;  // no later test takes the line: it ends unknown
  return false;
}
