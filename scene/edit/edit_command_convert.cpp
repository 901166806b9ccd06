// The table conversion and object setting commands: CONVERT moves objects
// between the world and the added table (turning them inside out as the
// tables' conventions ask), SMOOTHING, ENVMAPPING and the physics shape
// words set per-object values, SETNAMES renames, SELECTED, MOVETO and
// EULERS choose and place the current object, SELECTLIGHT and ADDLIGHT
// work on the render API's point lights.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/textbuf.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/buffers.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_words.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace {

using edit_words::Float;
using edit_words::IsMarker;
using edit_words::Release;

constexpr int kFlags = int(sizeof WorldObjectSelected);
constexpr float kDefaultPenumbra = 0.042f;

// The physics shapes the SET words give an added object.
enum PhysicShape : uint8_t { kShapeBox = 0, kShapeSphere = 4, kShapeMesh = 5, kShapeFullMesh = 6 };

int count_of(const QOR& s, bool added) {
  return std::clamp(added ? s.nbAddedObjects : s.nbWorldObjects, 0, std::min(QOR_MAX_OBJECTS, kFlags));
}

// Takes entry i out of a table: a copy comes back, the entry is released
// and the last entry moves into its number.
CObject3D* take_out(QOR& s, bool added, int i) {
  CObject3D** table = added ? s.AddedObjects : s.WorldObjects;
  int& count = added ? s.nbAddedObjects : s.nbWorldObjects;
  const int t = count_of(s, added);
  if (i < 0 || i >= t || !table[i]) return nullptr;
  CObject3D* copy = table[i]->Duplicate2();
  if (!copy) return nullptr;
  const int last = t - 1;
  // Both numbers get new drawing data: release what was built for them.
  for (int k : {i, last}) added ? s.SRCleanWOAdded(k) : s.SRCleanWO(k);
  Release(table[i]);
  count = t - 1;
  if (t >= 2 && last != i) {
    table[i] = table[last];
    table[last] = nullptr;
    if (table[i]) table[i]->Modified = 1;
  }
  return copy;
}

void append_world(QOR& s, CObject3D* copy) {
  const int n = s.nbWorldObjects;
  CObject3D* o = copy->Inverse2();
  Release(copy);
  if (!o || n < 0 || n >= QOR_MAX_OBJECTS) return Release(o);
  o->FreeKeys();  // no morph keys: the count goes to 0 with the keys released
  ResetWO(o);
  o->Status = 2;
  o->Modified = 1;
  s.WorldObjects[n] = o;
  s.PreviousSelectedObject = s.SelectedObject = n;
  s.nbWorldObjects = n + 1;
}

// The added form of a copy: turned inside out unless its status is 0.
CObject3D* added_form(CObject3D* copy) {
  CObject3D* o = copy->Status != 0 ? copy->Inverse2() : copy->Duplicate2();
  Release(copy);
  if (!o) return nullptr;
  o->FreeKeys();  // no morph keys: the count goes to 0 with the keys released
  ResetWO(o);
  o->Status = 0;
  o->Modified = 1;
  return o;
}

void append_added(QOR& s, CObject3D* copy, bool first) {
  const int m = s.nbAddedObjects;
  if (m < 0 || m >= QOR_MAX_OBJECTS) return Release(copy);
  CObject3D* o = added_form(copy);
  if (!o) return;
  if (first) {
    for (int k = m; k > 0; k--) {
      s.AddedObjects[k] = s.AddedObjects[k - 1];
      s.Physics.AddedPropShape[k] = s.Physics.AddedPropShape[k - 1];
    }
    s.AddedObjects[0] = o;
    s.SelectedObject = s.PreviousSelectedObject = 0;
  } else {
    s.AddedObjects[m] = o;
    s.PreviousSelectedObject = s.SelectedObject = m;
  }
  TOGGLE_ADDED = 1;
  s.nbAddedObjects = m + 1;
}

// The selected numbers of a table, ascending; each is then taken from
// wherever it stands when its turn comes.
std::vector<CObject3D*> selected(const QOR& s, bool added) {
  std::vector<CObject3D*> out;
  const int n = count_of(s, added);
  CObject3D* const* table = added ? s.AddedObjects : s.WorldObjects;
  for (int i = 0; i < n; i++)
    if (WorldObjectSelected[i] && table[i]) out.push_back(table[i]);
  return out;
}

int number_of(const QOR& s, bool added, const CObject3D* o) {
  const int n = count_of(s, added);
  CObject3D* const* table = added ? s.AddedObjects : s.WorldObjects;
  for (int i = 0; i < n; i++)
    if (table[i] == o) return i;
  return -1;
}

// Why a conversion from the added table (or the world table) cannot move
// its objects: the table is empty, no object of it is current or selected,
// or the other table has no room for all of them (an object taken out
// with nowhere to go would be lost). Empty when it can.
std::string nothing_to_convert(const QOR& s, bool fromAdded) {
  const char* table = fromAdded ? "added" : "world";
  const int n = count_of(s, fromAdded);
  if (n == 0) return std::string("there is no ") + table + " object to convert (the " + table + " table is empty)";
  int moving = 1;
  if (TOGGLE_SELECTION) {
    moving = int(selected(s, fromAdded).size());
    if (moving == 0) return NoSelectedObject(fromAdded);
  } else {
    const int i = s.SelectedObject;
    CObject3D* const* entries = fromAdded ? s.AddedObjects : s.WorldObjects;
    if (i < 0 || i >= n || !entries[i]) return NoCurrentObject(fromAdded);
  }
  const char* to = fromAdded ? "world" : "added";
  const int room = QOR_MAX_OBJECTS - std::clamp(fromAdded ? s.nbWorldObjects : s.nbAddedObjects, 0, QOR_MAX_OBJECTS);
  if (moving <= room) return {};
  return std::string("the ") + to + " table has room for " + std::to_string(room) + " more (8,192 " + to +
         " objects at most), not the " + std::to_string(moving) + " to convert; nothing is moved";
}

void convert_to_world(QOR& s) {
  if (!TOGGLE_SELECTION) {
    if (CObject3D* copy = take_out(s, true, s.SelectedObject)) append_world(s, copy);
  } else {
    for (CObject3D* o : selected(s, true))
      if (CObject3D* copy = take_out(s, true, number_of(s, true, o))) append_world(s, copy);
  }
  TOGGLE_ADDED = 0;
}

void convert_to_added(QOR& s, bool first) {
  if (!TOGGLE_SELECTION) {
    const int i = s.SelectedObject;
    if (i < 0 || i >= count_of(s, false) || !s.WorldObjects[i]) return;
    CObject3D* w = s.WorldObjects[i];
    CObject3D* copy = w->Duplicate2();
    if (!copy) return;
    if (w->Status != 0) copy->InverseOrientation();
    CObject3D* taken = take_out(s, false, i);  // the copy above is the one kept
    Release(taken);
    append_added(s, copy, first);
    return;
  }
  const int m0 = s.nbAddedObjects;
  int converted = 0;
  for (CObject3D* o : selected(s, false))
    if (CObject3D* copy = take_out(s, false, number_of(s, false, o))) append_added(s, copy, first), converted++;
  const int n = count_of(s, true);
  for (int k = 0; k < n; k++) WorldObjectSelected[k] = first ? (k < converted) : (k >= m0);
}

// The targets of the added-only settings: the selected or the current
// added object, markers skipped; nothing outside the added table.
void each_added(QOR& s, void (*f)(QOR&, int, int), int v) {
  if (!TOGGLE_ADDED) return;
  const int n = count_of(s, true);
  const auto one = [&](int i) {
    if (i >= 0 && i < n && s.AddedObjects[i] && !IsMarker(s.AddedObjects[i])) f(s, i, v);
  };
  if (TOGGLE_SELECTION) {
    for (int i = 0; i < n; i++)
      if (WorldObjectSelected[i]) one(i);
  } else {
    one(s.SelectedObject);
  }
}

// The smoothing value of a world object is the smoothing-groups switch the
// drawing data is built with.
void set_smoothing(CObject3D* o, int v) {
  if (uint8_t(v)) o->Attribut |= OBJECT_FLAG_SMOOTHING_GROUPS;
  else o->Attribut &= ~OBJECT_FLAG_SMOOTHING_GROUPS;
  o->Modified = 1;
}

void smoothing(EditCall& c) {
  QOR& s = c.scene;
  const EditWords& w = c.w;
  if (TOGGLE_ADDED)
    return RefuseLine(c.line, "SMOOTHING works on world objects only: the added table is active (TOGGLE ADDED "
                              "switches back)");
  // An absent word is the preset 0; a word that holds no number is refused.
  if (w[2][0] && Refused(c, MissingNumber(w, "SMOOTHING", 2, 2, "the smoothing value", true))) return;
  int v = 0;
  ReadInt(w[2], v);
  const int n = count_of(s, false);
  if (TOGGLE_SELECTION) {
    for (int i = 0; i < n; i++)
      if (WorldObjectSelected[i] && s.WorldObjects[i]) set_smoothing(s.WorldObjects[i], v);
    return;
  }
  const int i = s.SelectedObject;
  if (i < 0 || i >= n || !s.WorldObjects[i]) return RefuseLine(c.line, NoCurrentObject(false).c_str());
  if (!IsMarker(s.WorldObjects[i])) set_smoothing(s.WorldObjects[i], v);
}

void set_names(QOR& s, const EditWords& w) {
  std::string name;
  for (int k = 2; k <= w.count(); k++) name += std::string(" ") + w[k];
  const auto rename = [&name](CObject3D* o) { qor::str_copy(o->Name, name.c_str()); };
  if (TOGGLE_SELECTION) {
    int n = 0;
    CObject3D** table = ActiveTable(s, &n);
    for (int i = 0; i < std::min(n, kFlags); i++)
      if (WorldObjectSelected[i] && table[i]) rename(table[i]);
    return;
  }
  for (int i = 0; i < count_of(s, false); i++)
    if (s.WorldObjects[i]) rename(s.WorldObjects[i]);
}

bool read_vector(const EditWords& w, int first, CVector& v) {
  return Float(w[first], v.x) && Float(w[first + 1], v.y) && Float(w[first + 2], v.z);
}

// Why MOVETO or EULERS cannot place the current object; empty when it can.
std::string place_refusal(QOR& s, const EditWords& w) {
  if (TOGGLE_SELECTION) return std::string(w[1]) + " works on the current object only: multiple selection is on";
  if (!CurrentObject(s)) return NoCurrentObject(TOGGLE_ADDED != 0);
  return MissingNumber(w, w[1], 2, 4, "x y z", false);
}

// SELECTED n: object n of the active table becomes current, or none for
// -1 (the next ADD then stands at the origin). A number that is in neither
// table is refused (and then, as every refused choice, leaves no object
// current); one of the other table is taken, for a TOGGLE ADDED that
// follows.
void select_object(EditCall& c) {
  QOR& s = c.scene;
  if (Refused(c, MissingNumber(c.w, "SELECTED", 2, 2, "the object's number", true))) return;
  int n = 0;
  ReadInt(c.w[2], n);
  const int world = count_of(s, false), added = count_of(s, true);
  if (n != -1 && (n < 0 || n >= std::max(world, added)))
    return RefuseLine(c.line, ("there is no object " + std::to_string(n) + " (the world table holds " +
                               std::to_string(world) + ", the added table " + std::to_string(added) + ")")
                                  .c_str());
  s.PreviousSelectedObject = s.SelectedObject;
  s.SelectedObject = n;
}

void place(EditCall& c, bool rotation) {
  if (const std::string why = place_refusal(c.scene, c.w); !why.empty()) return RefuseLine(c.line, why.c_str());
  CObject3D* o = CurrentObject(c.scene);
  read_vector(c.w, 2, rotation ? o->Rot : o->Coo);
}

// The lights of the render API's table in use; -1 without a render API.
int light_count(const QOR& s) {
  return s.RenderApi ? std::clamp(s.RenderApi->LightCount, 0, std::min(int(API_LIGHTS), QOR_MAX_LIGHTS)) : -1;
}

// Why light n cannot be named: it is outside the table in use.
std::string no_light(int n, int lights) {
  return "there is no light " + std::to_string(n) + " (the light table holds " + std::to_string(lights) + ")";
}

// Why ADDLIGHT cannot set its light; empty when it can.
std::string light_refusal(const QOR& s, const EditWords& w) {
  const int lights = light_count(s);
  if (lights < 0) return "the scene has no light table (no render API)";
  std::string why = MissingNumber(w, "ADDLIGHT", 2, 2, "the light slot", true);
  if (why.empty()) why = MissingNumber(w, "ADDLIGHT", 4, 6, "the position x y z", false);
  if (why.empty()) why = MissingNumber(w, "ADDLIGHT", 8, 10, "the colour r g b", false);
  if (why.empty() && w.is(14, "FO")) why = MissingNumber(w, "ADDLIGHT", 15, 15, "the penumbra after FO", false);
  int n = -1;
  if (why.empty() && ReadInt(w[2], n) && (n < 0 || n >= lights)) why = no_light(n, lights);
  return why;
}

void add_light(EditCall& c) {
  QOR& s = c.scene;
  const EditWords& w = c.w;
  if (Refused(c, light_refusal(s, w))) return;
  C3DAPIBASE* api = s.RenderApi;
  int n = -1;
  CVector p, rgb;
  float attenuation = 0.4f, range = 12.0f, penumbra = kDefaultPenumbra;
  ReadInt(w[2], n);
  read_vector(w, 4, p);
  read_vector(w, 8, rgb);
  Float(w[12], attenuation);
  Float(w[13], range);
  if (w.is(14, "FO")) Float(w[15], penumbra);
  s.LightSoftShadow[n] = penumbra;
  api->SetLightPoint(n, p, rgb.x, rgb.y, rgb.z, attenuation, range);
}

// SELECTLIGHT n: light n of the table in use becomes the one DELETE
// removes while light editing is on.
void select_light(EditCall& c) {
  if (Refused(c, MissingNumber(c.w, "SELECTLIGHT", 2, 2, "the light's number", true))) return;
  int n = 0;
  ReadInt(c.w[2], n);
  const int lights = light_count(c.scene);
  if (lights >= 0 && (n < 0 || n >= lights)) return RefuseLine(c.line, no_light(n, lights).c_str());
  SelectedLight = n;
}

}  // namespace

bool ConversionCommands(EditCall& c) {
  const EditWords& w = c.w;
  QOR& s = c.scene;
  const bool spaced = w.is(1, "CONVERT") && w.is(2, "TO");
  const bool to_world = w.is(1, "CONVERT_TO_WORLD") || (spaced && w.is(3, "WORLD"));
  const bool to_added_first = w.is(1, "CONVERT_TO_ADDED_FIRST") || (spaced && w.is(3, "ADDED") && w.is(4, "FIRST"));
  const bool to_added = to_added_first || w.is(1, "CONVERT_TO_ADDED") || (spaced && w.is(3, "ADDED"));
  if ((to_world || to_added) && Refused(c, nothing_to_convert(s, to_world))) return true;
  if (to_world) return convert_to_world(s), true;
  if (to_added) return convert_to_added(s, to_added_first), true;
  if (w.is(1, "SMOOTHING")) return smoothing(c), true;
  if (w.is(1, "ENVMAPPING")) {
    int v = 0;
    ReadInt(w[2], v);
    each_added(s, [](QOR& q, int i, int on) { q.AddedObjects[i]->Env = on ? 1 : 0; }, v);
    return true;
  }
  static const struct {
    const char* word;
    uint8_t shape;
  } shapes[] = {{"SETMESH", kShapeMesh}, {"SETBOX", kShapeBox}, {"SETFULLMESH", kShapeFullMesh}, {"SETSPHERE", kShapeSphere}};
  for (const auto& sh : shapes)
    if (w.is(1, sh.word)) {
      each_added(s, [](QOR& q, int i, int v) { q.Physics.AddedPropShape[i] = uint8_t(v); }, sh.shape);
      return true;
    }
  if (w.is(1, "SETNAMES")) return set_names(s, w), true;
  if (w.is(1, "SELECTED")) return select_object(c), true;
  if (w.is(1, "MOVETO")) return place(c, false), true;
  if (w.is(1, "EULERS")) return place(c, true), true;
  if (w.is(1, "SELECTLIGHT")) return select_light(c), true;
  if (w.is(1, "ADDLIGHT")) return add_light(c), true;
  return false;
}
