// Copies of meshes between the scene being run and the primary scene:
// uploads into the primary scene (optionally placed), replacements of its
// objects, downloads into the running scene, and the attribute texts of
// added objects. A source number that names no mesh, a full target table
// or a text argument without storage answers -1 with nothing changed.
#include <cstdlib>
#include <cstring>

#include "mesh/object3d.h"
#include "scene/anim_store.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/object_modelling.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "script/runtime/builtin_kit.h"

using builtins::DONE;
using builtins::FAILED;
using builtins::VectorArg;
using qor::registry_rows::as_int;

namespace {

constexpr ObjectTable W = ObjectTable::World;
constexpr ObjectTable A = ObjectTable::Added;
// The flag words a copy gets: a world object's and an added object's.
constexpr int kWorldAttribute = 0, kAddedAttribute = 2;

// A copy of slot n of table `from` of scene src, ready for table `to`.
CObject3D* CopyOf(QOR* src, ObjectTable from, int n, ObjectTable to) {
  CObject3D* o = SceneSlot(src, from, n);
  if (!o) return nullptr;
  CObject3D* c = o->Duplicate2();
  c->Status = 0;
  c->Env = 0;
  c->Attribut = to == W ? kWorldAttribute : kAddedAttribute;
  c->Modified = 1;
  return c;
}

template <ObjectTable From, ObjectTable To, bool Upload>
int32_t copy(Variable* v) {
  QOR* dst = Upload ? &Scene : builtins::ActingScene();
  QOR* src = Upload ? builtins::ActingScene() : &Scene;
  return modelling::Append(dst, To, CopyOf(src, From, v[0].value_int, To));
}

template <ObjectTable To>
int32_t upload_placed(Variable* v) {
  const float* p = VectorArg(v[1]);
  const float* r = VectorArg(v[2]);
  if (!p || !r || !modelling::Finite(p, 3) || !modelling::Finite(r, 3)) return FAILED;
  CObject3D* c = CopyOf(builtins::ActingScene(), A, v[0].value_int, To);
  if (!c) return FAILED;
  c->Coo = {p[0], p[1], p[2]};
  c->Rot = {r[0], r[1], r[2]};
  const int n = modelling::Append(&Scene, To, c);
  if (n < 0 || n >= ANIM_OBJECTS) return n;
  (To == W ? Anim.worldStartPosition : Anim.addedStartPosition)[n] = c->Coo;
  (To == W ? Anim.worldStartRotation : Anim.addedStartRotation)[n] = c->Rot;
  return n;
}

template <ObjectTable To>
int32_t replace(Variable* v) {
  const int dest = v[1].value_int;
  const int count = To == W ? Scene.nbWorldObjects : Scene.nbAddedObjects;
  if (dest < 0 || dest >= count || dest >= QOR_MAX_OBJECTS) return 0;
  CObject3D* c = CopyOf(builtins::ActingScene(), A, v[0].value_int, To);
  if (!c) return 0;
  modelling::Replace(&Scene, To, dest, c);
  return 1;
}

int32_t SetText(QOR* s, int add, const Variable& text) {
  CObject3D* o = SceneSlot(s, A, add);
  if (!o || !text.text) return FAILED;
  const size_t n = std::strlen(text.text);
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (!copy) return FAILED;
  std::memcpy(copy, text.text, n + 1);
  std::free(o->AnimString);
  o->AnimString = copy;
  return DONE;
}

int32_t scene_anim_script(Variable* v) { return SetText(&Scene, v[0].value_int, v[1]); }
int32_t anim_script(Variable* v) { return SetText(builtins::ActingScene(), v[0].value_int, v[1]); }

int32_t texture_index(Variable*) { return 0; }

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kSceneCopiesRows[] = {
    {"uploadAddedToScene", as_int<copy<A, W, true>>},
    {"uploadAddedToSceneAdditionnals", as_int<copy<A, A, true>>},
    {"uploadAddedToScenePlaced", as_int<upload_placed<W>>},
    {"uploadAddedToSceneAdditionnalsPlaced", as_int<upload_placed<A>>},
    {"replaceAddedToScene", as_int<replace<W>>},
    {"replaceAddedToSceneAdditionnals", as_int<replace<A>>},
    {"downloadAddedToScene", as_int<copy<A, W, false>>},
    {"downloadAddedToSceneAdditionnals", as_int<copy<A, A, false>>},
    {"downloadWorldToScene", as_int<copy<W, W, false>>},
    {"downloadWorldToSceneAdditionnals", as_int<copy<W, A, false>>},
    {"setSceneAnimScript", as_int<scene_anim_script>},
    {"setAnimScript", as_int<anim_script>},
    {"getTextureSelectedIndex", as_int<texture_index>},
};

}  // namespace

void SceneCopyRowsInstall() { qor::registry::bind_builtins(kSceneCopiesRows); }
