// The object table commands of the editing language: copies of objects
// appended to their table, the exchange of two entries, the object status
// and the two option switches.
#include <algorithm>
#include <string>

#include "mesh/object3d.h"
#include "render/api/api.h"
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

const char* table_full(bool added) {
  return added ? "the added table is full (8,192 added objects)" : WORLD_TABLE_FULL;
}

// Why DELETE removes nothing: the selected light or vegetation entry that
// light or vegetation editing removes is not there, or there is no target.
// Empty when it removes something.
std::string delete_refusal(QOR& s) {
  if (TOGGLE_AMPOULES) {
    const int n = s.RenderApi ? std::clamp(s.RenderApi->LightCount, 0, int(API_LIGHTS)) : 0;
    if (SelectedLight >= 0 && SelectedLight < n) return {};
    return "there is no selected light " + std::to_string(SelectedLight) + " (the light table holds " +
           std::to_string(n) + "; SELECTLIGHT n selects light n)";
  }
  if (TOGGLE_GREEN) {
    const int n = std::clamp(s.nbVegetals, 0, QOR_MAX_OBJECTS);
    if (s.SelectedObject >= 0 && s.SelectedObject < n) return {};
    return "there is no vegetation entry " + std::to_string(s.SelectedObject) + " (the scene holds " +
           std::to_string(n) + ")";
  }
  return MissingTarget(s);
}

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

// The objects DUPLICATE copies under multiple selection: the selected
// ones of the active table present when it starts.
int selected_to_copy(QOR& s, int& n) {
  CObject3D** table = ActiveTable(s, &n);
  int copies = 0;
  for (int i = 0; i < std::min(n, int(sizeof WorldObjectSelected)); i++)
    if (WorldObjectSelected[i] && table[i]) copies++;
  return copies;
}

// Why DUPLICATE copies nothing: the world table is empty (whichever table
// is active), there is no target, or the table has no room for every
// selected object's copy (a line that stopped half-way would leave some
// copied). Empty when it copies.
std::string duplicate_refusal(QOR& s) {
  if (s.nbWorldObjects <= 0) return "DUPLICATE copies nothing while the world table is empty (from either table)";
  if (std::string why = MissingTarget(s); !why.empty() || TOGGLE_SELECTION != 1) return why;
  int n = 0;
  const int copies = selected_to_copy(s, n), room = QOR_MAX_OBJECTS - std::clamp(n, 0, QOR_MAX_OBJECTS);
  if (copies <= room) return {};
  const char* table = TOGGLE_ADDED != 0 ? "added" : "world";
  return std::string("the ") + table + " table has room for " + std::to_string(room) + " more (8,192 " + table +
         " objects at most), not the copies of the " + std::to_string(copies) + " selected; nothing is copied";
}

void duplicate(EditCall& c) {
  QOR& s = c.scene;
  if (Refused(c, duplicate_refusal(s))) return;
  const bool added = TOGGLE_ADDED != 0;
  if (TOGGLE_SELECTION == 1) {
    // Only the objects present at the start: a copy is never copied again.
    int n = 0;
    CObject3D** table = ActiveTable(s, &n);
    n = std::min(n, int(sizeof WorldObjectSelected));
    for (int i = 0; i < n; i++)
      if (WorldObjectSelected[i] && table[i] && !append_copy(s, added, table[i], nullptr))
        return RefuseLine(c.line, table_full(added));
    return;
  }
  CObject3D* o = CurrentObject(s);
  CObject3D* copy = nullptr;
  if (!append_copy(s, added, o, &copy)) return RefuseLine(c.line, table_full(added));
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
      if (!Refused(c, MissingTarget(c.scene))) OptimizeCommand(c.scene);
      return true;
    case kMerge:
    case kMergeAdded:
      MergeCommand(c.scene, number == kMergeAdded);
      return true;
    case kDelete:
      if (!Refused(c, delete_refusal(c.scene))) DeleteCommand(c.scene);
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
