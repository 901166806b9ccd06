// Names and tags of world and added objects: copies of names into script
// texts, searches by name with a cursor, name checks, and the two tag
// tables with their bulk setters.
//
// Object numbers are checked: outside the table, or an empty slot, the row
// answers -1 and changes nothing. A name that does not fit the script's
// text answers -1 and leaves the text as it was.
#include <cmath>
#include <cstring>

#include "foundation/checked.h"
#include "mesh/object3d.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/object_rows.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

// The index found by the last by-name search of each kind: one cursor for
// every name, process-wide.
int32_t TAGWOBYNAME = -1;
int32_t TAGADDBYNAME = -1;

enum class Kind { World, Added };

CObject3D* object(Kind k, int n) { return k == Kind::World ? World(n) : Added(n); }
int count(Kind k) {
  QOR* s = builtins::ActingScene();
  if (!s) return 0;
  const int n = k == Kind::World ? s->nbWorldObjects : s->nbAddedObjects;
  return n < QOR_MAX_OBJECTS ? n : QOR_MAX_OBJECTS;
}
int32_t* tags(Kind k) {
  return k == Kind::World ? builtins::ActingScene()->WorldTags : builtins::ActingScene()->AddedTags;
}
uint8_t* visible(Kind k) {
  return k == Kind::World ? builtins::ActingScene()->WorldVisible : builtins::ActingScene()->AddedVisible;
}

bool named(const CObject3D* o, const char* name) { return o && name && strcmp(o->Name, name) == 0; }

// ---- names ----

int32_t name_into(Kind k, Variable* v) {
  const CObject3D* o = object(k, v[0].value_int);
  return o && PutText(TextOf(v[1]), o->Name) ? DONE : FAILED;
}

int32_t name_world(Variable* v) { return name_into(Kind::World, v); }
int32_t name_added(Variable* v) { return name_into(Kind::Added, v); }

// The first object at or after `from` named `name`, or -1; kept in the cursor.
int32_t search(Kind k, const char* name, int from) {
  int32_t& cursor = k == Kind::World ? TAGWOBYNAME : TAGADDBYNAME;
  cursor = -1;
  const int n = count(k);
  for (int i = from < 0 ? 0 : from; i < n && name; i++)
    if (named(object(k, i), name)) return cursor = i;
  return cursor;
}

int32_t by_name(Variable* v) { return search(Kind::World, v[0].text, 0); }
int32_t by_name_next(Variable* v) { return search(Kind::World, v[0].text, TAGWOBYNAME + 1); }
int32_t added_by_name(Variable* v) { return search(Kind::Added, v[0].text, 0); }
int32_t added_by_name_next(Variable* v) { return search(Kind::Added, v[0].text, TAGADDBYNAME + 1); }

int32_t check(Kind k, Variable* v, bool substring) {
  const CObject3D* o = object(k, v[0].value_int);
  const char* name = v[1].text;
  if (!o || !name) return FAILED;
  if (!substring) return strcmp(o->Name, name) == 0;
  return o->Name[0] != '\0' && strstr(o->Name, name) != nullptr;
}

int32_t check_world(Variable* v) { return check(Kind::World, v, false); }
int32_t check_added(Variable* v) { return check(Kind::Added, v, false); }
int32_t match_world(Variable* v) { return check(Kind::World, v, true); }
int32_t match_added(Variable* v) { return check(Kind::Added, v, true); }

// ---- tags ----

int32_t set_tag(Kind k, Variable* v) {
  const int n = v[0].value_int;
  if (!object(k, n)) return FAILED;
  tags(k)[n] = v[1].value_int;
  return DONE;
}

int32_t get_tag(Kind k, Variable* v) {
  const int n = v[0].value_int;
  return object(k, n) ? tags(k)[n] : FAILED;
}

int32_t reset_tags(Kind k) {
  if (!builtins::ActingScene()) return FAILED;
  memset(tags(k), 0, sizeof builtins::ActingScene()->WorldTags);
  return DONE;
}

int32_t tag_name(Kind k, Variable* v) {
  if (!builtins::ActingScene() || !v[0].text) return FAILED;
  for (int i = 0, n = count(k); i < n; i++)
    if (named(object(k, i), v[0].text)) tags(k)[i] = v[1].value_int;
  return DONE;
}

// Tags the objects in the camera's view whose visibility flag is `flag`.
int32_t tag_in_view(Kind k, int tag, uint8_t flag) {
  QOR* s = builtins::ActingScene();
  if (!s) return FAILED;
  const ViewFrustum f = CurrentFrustum(*s);
  for (int i = 0, n = count(k); i < n; i++) {
    if (visible(k)[i] != flag) continue;
    if (k == Kind::World ? WorldBoxIn(*s, f, i) : AddedBoxIn(*s, f, i)) tags(k)[i] = tag;
  }
  return DONE;
}

// Tag 1 for the objects whose matrix position lies nearer to p than their
// culling radius (the added ones only when shown).
int32_t tag_closer(Kind k, Variable* v) {
  QOR* s = builtins::ActingScene();
  const float* p = VectorArg(v[0]);
  if (!s || !p) return FAILED;
  const float* radius = k == Kind::World ? s->WorldRadiusCalc : s->AddedRadiusCalc;
  for (int i = 0, n = count(k); i < n; i++) {
    const CObject3D* o = object(k, i);
    if (!o || (k == Kind::Added && visible(k)[i] != 1)) continue;
    const CVector d = o->M.getTranslation() - CVector{p[0], p[1], p[2]};
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < radius[i]) tags(k)[i] = 1;
  }
  return DONE;
}

int32_t set_tag_world(Variable* v) { return set_tag(Kind::World, v); }
int32_t set_tag_added(Variable* v) { return set_tag(Kind::Added, v); }
int32_t get_tag_world(Variable* v) { return get_tag(Kind::World, v); }
int32_t get_tag_added(Variable* v) { return get_tag(Kind::Added, v); }
int32_t reset_world(Variable*) { return reset_tags(Kind::World); }
int32_t reset_added(Variable*) { return reset_tags(Kind::Added); }
int32_t tag_world_name(Variable* v) { return tag_name(Kind::World, v); }
int32_t tag_added_name(Variable* v) { return tag_name(Kind::Added, v); }
int32_t tag_world_visible(Variable* v) { return tag_in_view(Kind::World, v[0].value_int, 1); }
int32_t tag_added_visible(Variable* v) { return tag_in_view(Kind::Added, v[0].value_int, 1); }
int32_t tag_world_hidden(Variable* v) { return tag_in_view(Kind::World, v[0].value_int, 0); }
int32_t tag_added_hidden(Variable* v) { return tag_in_view(Kind::Added, v[0].value_int, 0); }
int32_t tag_world_closer(Variable* v) { return tag_closer(Kind::World, v); }
int32_t tag_added_closer(Variable* v) { return tag_closer(Kind::Added, v); }

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kObjectNamesRows[] = {
    {"nameWorld", as_int<name_world>},
    {"nameAdded", as_int<name_added>},
    {"getWOName", as_int<name_world>},
    {"getWOAddedName", as_int<name_added>},
    {"getWOByName", as_int<by_name>},
    {"getWOByNameNext", as_int<by_name_next>},
    {"getWOAddedByName", as_int<added_by_name>},
    {"getWOAddedByNameNext", as_int<added_by_name_next>},
    {"checkWOName", as_int<check_world>},
    {"checkWOAddedName", as_int<check_added>},
    {"checkMatchWOName", as_int<match_world>},
    {"checkMatchWOAddedName", as_int<match_added>},
    {"setTagWorld", as_int<set_tag_world>},
    {"setTagAdded", as_int<set_tag_added>},
    {"getTagWorld", as_int<get_tag_world>},
    {"getTagAdded", as_int<get_tag_added>},
    {"resetTagWorld", as_int<reset_world>},
    {"resetTagAdded", as_int<reset_added>},
    {"tagWorldName", as_int<tag_world_name>},
    {"tagAddedName", as_int<tag_added_name>},
    {"setTagWorldVisible", as_int<tag_world_visible>},
    {"setTagAddedVisible", as_int<tag_added_visible>},
    {"setTagWorldOcclusionNonVisible", as_int<tag_world_hidden>},
    {"setTagAddedOcclusionNonVisible", as_int<tag_added_hidden>},
    {"tagWorldCloser", as_int<tag_world_closer>},
    {"tagAddedCloser", as_int<tag_added_closer>},
};

}  // namespace

void ObjectNamesInstall() {
  qor::registry::bind_builtins(kObjectNamesRows);
  ObjectFieldsInstall();
}
