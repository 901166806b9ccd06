// Key-range animation rows: an entry of the text-animation list becomes a
// bone animation of a world object or a morph animation of an added
// object, and steps are appended to it. Entry numbers outside 0 .. 127, a
// step past the 64th, a missing name and a NaN speed answer -1 and change
// nothing.
#include <cmath>
#include <cstring>

#include "mesh/object3d.h"
#include "scene/builtins/anim_rows.h"
#include "scene/builtins/bone_rows.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "scene/key_range_anims.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using builtins::FAILED;

namespace {

KeyRangeEntry* Entry(int n) { return qor::slot(list_text, n); }

// The last object of the table whose name contains the text; -1 none.
int LastNamed(bool world, const char* text) {
  QOR* s = builtins::ActingScene();
  if (!s) return -1;
  const int count = world ? s->nbWorldObjects : s->nbAddedObjects;
  int found = -1;
  for (int i = 0; i < count && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = world ? s->WorldObjects[i] : s->AddedObjects[i];
    if (o && std::strstr(o->Name, text)) found = i;
  }
  return found;
}

int32_t reset(Variable* v, int32_t flags) {
  KeyRangeEntry* e = Entry(v[0].value_int);
  const char* name = v[1].text;
  if (!e || !name || std::isnan(v[2].value_float)) return FAILED;
  *e = KeyRangeEntry();
  e->target = LastNamed(flags == KEY_RANGE_BONES, name);
  e->flags = flags;
  e->speed = v[2].value_float;
  return DONE;
}

int32_t append(Variable* v, int32_t flags) {
  KeyRangeEntry* e = Entry(v[0].value_int);
  if (!e || e->slotCount < 0 || e->slotCount >= KEY_RANGE_STEPS) return FAILED;
  KeyRangeStep& s = e->steps[e->slotCount++];
  s.frameStart = v[1].value_int;
  s.frameEnd = v[2].value_int;
  s.keyFirst = v[3].value_int;
  s.keyLast = v[4].value_int;
  e->flags = flags;
  return DONE;
}

int32_t reset_bones(Variable* v) { return reset(v, KEY_RANGE_BONES); }
int32_t set_bones(Variable* v) { return append(v, KEY_RANGE_BONES); }
int32_t reset_morph(Variable* v) { return reset(v, KEY_RANGE_MORPH); }
int32_t set_morph(Variable* v) { return append(v, KEY_RANGE_MORPH); }

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"resetBonesAnim", as_int<reset_bones>},
    {"setBonesAnim", as_int<set_bones>},
    {"resetMorphAnim", as_int<reset_morph>},
    {"setMorphAnim", as_int<set_morph>},
};

}  // namespace

void KeyRangeRowsInstall() { qor::registry::bind_builtins(kRows); }
