// The boolean, fracture and selection transform commands: BOOLEAN ADD and
// SUB, WAZABOOL, the fracture words BROKEN, BROKEPATCH, BROKE and
// BROKEDOWN, and ROT, FLIP and SCALE MUL on the current object or the
// selection.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "foundation/log.h"
#include "mesh/bsp/bspvolumic.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_booleans.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_stop.h"
#include "scene/edit/edit_transforms.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace {

constexpr int kBooleanAdd = edit_key::BOOLEAN_ADD, kBooleanSub = edit_key::BOOLEAN_SUB;
constexpr int kRotX = edit_key::ROT_X, kRotY = edit_key::ROT_Y, kRotZ = edit_key::ROT_Z;
constexpr int kScaleMul = edit_key::SCALE_MUL;

int key_of(const EditWords& w) { return script_getIdstr((std::string(w[1]) + " " + w[2]).c_str()); }

// A line the fracture words refuse ends unknown (no later test takes it)
// and says why.
bool unknown(EditCall& c, const std::string& why) {
  RefuseLine(c.line, why.c_str());
  c.continued = true;
  return false;
}

// The fracture's node tree holds SIMILI_MAX_ITERATIONS + 2 levels (up to
// 2,048 pieces): a larger count is refused, with nothing stored and
// nothing broken, rather than bounded into a fracture the line did not ask
// for. A negative count is kept: the object then comes back whole.
bool count_fits(int n) { return n <= SIMILI_MAX_ITERATIONS; }

const std::string kCountTooLarge = "a fracture count above " + std::to_string(SIMILI_MAX_ITERATIONS) +
                                   " is refused (count n cuts n + 1 levels, up to 2^(n+1) pieces)";
const char* const kAddedActive = "the fracture breaks world objects only, and the added table is active (TOGGLE ADDED)";

int world_count(const QOR& s) {
  return std::clamp(s.nbWorldObjects, 0, std::min(QOR_MAX_OBJECTS, int(sizeof WorldObjectSelected)));
}

// Why world object i cannot be broken; empty when it can.
std::string unbreakable(QOR& s, int i) {
  const std::string name = "world object " + std::to_string(i);
  if (i < 0 || i >= world_count(s) || !s.WorldObjects[i]) return NoSuchObject(i, false, world_count(s));
  if (s.WorldObjects[i]->Status == 0)
    return name + " is of kind EMPTY (0, as ADD makes its shapes) and the fracture breaks solids only: SET PLAIN or SET EXTERIOR first";
  return {};
}

// The pieces (mark 2) join the selection, which becomes active.
void select_pieces(QOR& s) {
  for (int i = 0; i < world_count(s); i++)
    if (WorldObjectSelected[i] == 2) WorldObjectSelected[i] = 1;
  TOGGLE_SELECTION = 1;
}

// One object broken; false, with the reason logged for the line, when the
// fracture left it as it was.
bool break_one(EditCall& c, int i, int down) {
  const FractureResult r = fnSimiliVoronoi(&c.scene, i, down);
  if (r == FractureResult::Broken) return true;
  const std::string why = "world object " + std::to_string(i) + ": " + FractureFailure(r);
  if (r == FractureResult::Stopped) EditGaveUp(c.line, why.c_str());
  else RefuseLine(c.line, why.c_str());
  return false;
}

bool broken(EditCall& c) {
  QOR& s = c.scene;
  int n = 0;
  ReadInt(c.w[2], n);
  if (!count_fits(n)) return unknown(c, kCountTooLarge);
  SimiliVoronoiIterations = n;
  if (TOGGLE_ADDED) return unknown(c, kAddedActive);
  bool any = false;
  if (TOGGLE_SELECTION) {
    // A fracture closes the object's slot with the last object: the same
    // number is looked at again, so the moved object is not skipped. The
    // pieces carry mark 2 and are not broken again in this pass; an object
    // the fracture leaves whole is passed.
    int selected = 0;
    std::string why;
    for (int i = 0; i < world_count(s);) {
      if (WorldObjectSelected[i] != 1) {
        i++;
        continue;
      }
      selected++;
      const std::string reason = unbreakable(s, i);
      if (!reason.empty()) why = reason;
      if (!reason.empty() || !break_one(c, i, 0)) {
        // A run asked to end breaks nothing more.
        if (EditStopRequested()) break;
        i++;
        continue;
      }
      any = true;
    }
    if (!any && selected == 0)
      return unknown(c, NoSelectedObject(false));
    if (!any && !why.empty()) return unknown(c, why);
  } else {
    if (s.SelectedObject < 0 || s.SelectedObject >= world_count(s) || !s.WorldObjects[s.SelectedObject])
      return unknown(c, NoCurrentObject(false));
    if (std::string why = unbreakable(s, s.SelectedObject); !why.empty()) return unknown(c, why);
    any = break_one(c, s.SelectedObject, 0);
  }
  if (!any) {
    c.continued = true;  // the reasons are said
    return false;
  }
  select_pieces(s);
  return true;
}

// BROKEPATCH o patch n, BROKE o n and BROKEDOWN o n. An absent or unusable
// number refuses the line before anything is stored; the patch settings
// last for their line only.
bool broke(EditCall& c, bool patch, int down) {
  if (TOGGLE_ADDED) return unknown(c, kAddedActive);
  QOR& s = c.scene;
  int o = 0, value = 0, n = 0;
  const int countWord = patch ? 4 : 3;
  if (!ReadInt(c.w[2], o)) return unknown(c, "word 2 must be the number of the world object to break");
  if (patch && !ReadInt(c.w[3], value)) return unknown(c, "word 3 must be the number of the patch object");
  if (!ReadInt(c.w[countWord], n))
    return unknown(c, "word " + std::to_string(countWord) + " must be the fracture count (0 to " +
                          std::to_string(SIMILI_MAX_ITERATIONS) + ")");
  if (!count_fits(n)) return unknown(c, kCountTooLarge);
  if (std::string why = unbreakable(s, o); !why.empty()) return unknown(c, why);
  if (patch) {
    SimiliVoronoiPatchBroke = o;
    SimiliVoronoiPatch = value;
  }
  SimiliVoronoiIterations = n;
  const bool done = break_one(c, o, down);
  SimiliVoronoiPatch = SimiliVoronoiPatchBroke = -1;
  if (!done) {
    c.continued = true;
    return false;
  }
  select_pieces(s);
  return true;
}

// Why BOOLEAN ADD or SUB leaves both objects as they are before it runs;
// empty when it runs.
std::string boolean_refusal(EditCall& c) {
  QOR& s = c.scene;
  const std::string command = std::string("BOOLEAN ") + c.w[2];
  if (TOGGLE_SELECTION)
    return command + " works on the current and the previous world object only: multiple selection is on (TOGGLE "
                     "SELECTION turns it off)";
  if (TOGGLE_ADDED) return command + " works on world objects only, and the added table is active (TOGGLE ADDED)";
  const int a = s.SelectedObject, b = s.PreviousSelectedObject, n = world_count(s);
  const auto world = [&](int i) { return i >= 0 && i < n && s.WorldObjects[i]; };
  if (a != b && world(a) && world(b)) return {};
  return command + " needs two world objects, the current one and the previous one (the last two that ADD made): "
                   "here world objects " + std::to_string(a) + " and " + std::to_string(b) + " of the " +
         std::to_string(n) + " the world table holds";
}

// A boolean whose cut ran out of room is not made: the line is still
// taken, and says why nothing changed.
void said_of(EditCall& c, BooleanResult r) {
  if (r != BooleanResult::OutOfRoom) return;
  // A cut abandoned when the run was asked to end reads as one out of room.
  if (EditStopRequested()) return EditGaveUp(c.line, "the boolean was not made; both objects are left as they were");
  const std::string why = "the boolean of world object " + std::to_string(c.scene.SelectedObject) +
                          " with world object " + std::to_string(c.scene.PreviousSelectedObject) +
                          " needs more than " + std::to_string(std::min<int64_t>(BooleanMostMaps, BSPV_MAX_MAPS)) +
                          " corners or faces for its cut, the most one half makes; both objects are left as they were";
  RefuseLine(c.line, why.c_str());
}

void rotate(EditCall& c, int key) {
  int a = 0;
  if (Refused(c, MissingNumber(c.w, std::string("ROT ") + c.w[2], 3, 3, "its angle in whole degrees", true))) return;
  ReadInt(c.w[3], a);
  script_RotSelectedWO(&c.scene, key == kRotX ? a : 0, key == kRotY ? a : 0, key == kRotZ ? a : 0);
}

void flip(EditCall& c) {
  switch (c.w[2][0]) {
    case 'X': return script_ScaleSelectedWOraw(&c.scene, -1, 1, 1);
    case 'Y': return script_ScaleSelectedWOraw(&c.scene, 1, -1, 1);
    case 'Z': return script_ScaleSelectedWOraw(&c.scene, 1, 1, -1);
    default: Refused(c, "FLIP needs X, Y or Z as word 2 (its first letter names the axis)");
  }
}

void scale(EditCall& c) {
  float f = 0.0f;
  // A factor that is not a number would ruin every vertex it scales.
  if (Refused(c, MissingNumber(c.w, "SCALE MUL", 3, 3, "its factor", false))) return;
  ReadFloat(c.w[3], f);
  script_ScaleSelectedWOa(&c.scene, f, f, f);
}

}  // namespace

bool BooleanFractureCommands(EditCall& c) {
  const EditWords& w = c.w;
  if (w.is(1, "BOOLEAN")) {
    const int key = key_of(w);
    if (key != kBooleanAdd && key != kBooleanSub) return Refused(c, UnknownForm(w)), true;
    if (Refused(c, boolean_refusal(c))) return true;
    said_of(c, key == kBooleanAdd ? BooleanAdd(&c.scene) : BooleanSub(&c.scene));
    return true;
  }
  if (w.is(1, "WAZABOOL")) {
    if (!TOGGLE_SELECTION) said_of(c, WazaBool(&c.scene));
    return true;
  }
  if (w.is(1, "BROKEN")) return broken(c);
  if (w.is(1, "BROKEPATCH")) return broke(c, true, 0);
  if (w.is(1, "BROKE")) return broke(c, false, 0);
  if (w.is(1, "BROKEDOWN")) return broke(c, false, 1);
  if (w.is(1, "ROT")) {
    const int key = key_of(w);
    if (key >= kRotX && key <= kRotZ) rotate(c, key);
    else Refused(c, UnknownForm(w));
    return true;
  }
  if (w.is(1, "FLIP")) {
    flip(c);
    return true;
  }
  if (w.is(1, "SCALE")) {
    if (key_of(w) == kScaleMul) scale(c);
    else Refused(c, UnknownForm(w));
    return true;
  }
  return false;
}
