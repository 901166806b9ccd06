// Built-ins over the whole scene: a one-slot backup and restore of the
// world and added objects with the render API's lights, the boxes
// recomputed with a secondary scene's own lights, a shuffled grid of
// positions, the animation's loop count, the frame clock and the wait for
// the program's parallel functions.
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/random.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_store.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/scene_effect_rows.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/compiler/fault.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/hooks.h"

using qor::registry_rows::as_int;
using namespace qor::rt;

namespace {

// The backup: copies of the objects and lights, and the scene they were
// taken from (its record and package name), so that a restore into
// another scene is refused.
struct SceneBackup {
  bool held = false;
  std::vector<CObject3D*> world, added;
  std::vector<LightRecord> lights;
  const QOR* scene = nullptr;
  char name[QOR_PATH_SIZE] = {};
};
SceneBackup savedscene;

void destroy(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

void clean_backup() {
  for (CObject3D*& o : savedscene.world) destroy(o);
  for (CObject3D*& o : savedscene.added) destroy(o);
  savedscene.world.clear();
  savedscene.added.clear();
  savedscene.lights.clear();
  savedscene.held = false;
  savedscene.scene = nullptr;
}

CObject3D* copy_of(CObject3D* o) { return o ? o->Duplicate2() : nullptr; }

int32_t backup(Variable*) {
  QOR* s = builtins::ActingScene();
  if (!s) return -1;
  clean_backup();
  for (int i = 0; i < s->nbWorldObjects; i++) savedscene.world.push_back(copy_of(s->WorldObjects[i]));
  for (int i = 0; i < s->nbAddedObjects; i++) savedscene.added.push_back(copy_of(s->AddedObjects[i]));
  const int n = std::clamp<int>(Render.LightCount, 0, API_LIGHTS);
  savedscene.lights.assign(Render.Lights, Render.Lights + n);
  savedscene.scene = s;
  std::memcpy(savedscene.name, NameOfQOR, sizeof savedscene.name);
  savedscene.held = true;
  return 0;
}

// Without a backup, or with one taken from another scene (another record,
// or another package loaded since), nothing changes: -1.
int32_t restore(Variable*) {
  QOR* s = builtins::ActingScene();
  if (!s || !savedscene.held || savedscene.scene != s ||
      std::strncmp(savedscene.name, NameOfQOR, sizeof savedscene.name) != 0)
    return -1;
  for (int i = 0; i < s->nbWorldObjects; i++) destroy(s->WorldObjects[i]);
  for (int i = 0; i < s->nbAddedObjects; i++) destroy(s->AddedObjects[i]);
  s->nbWorldObjects = int32_t(savedscene.world.size());
  s->nbAddedObjects = int32_t(savedscene.added.size());
  for (size_t i = 0; i < savedscene.world.size(); i++) s->WorldObjects[i] = copy_of(savedscene.world[i]);
  for (size_t i = 0; i < savedscene.added.size(); i++) s->AddedObjects[i] = copy_of(savedscene.added[i]);
  Render.LightCount = int32_t(savedscene.lights.size());
  std::copy(savedscene.lights.begin(), savedscene.lights.end(), Render.Lights);
  return 0;
}

int32_t clean(Variable*) {
  clean_backup();
  return 0;
}

void install_lights(const LightRecord* L, int n) {
  for (int i = 0; i < n; i++) {
    const LightRecord& l = L[i];
    Render.SetLightPoint(i, l.Position, l.Color[0], l.Color[1], l.Color[2], l.Attenuation, l.Range);
    Render.DisableLight(i);
  }
  Render.LightCount = n;
}

// A secondary scene's boxes are computed with its own lights installed;
// the render API's lights come back after.
int32_t calculate_all(Variable*) {
  QOR* s = builtins::ActingScene();
  if (!s) return -1;
  if (s == &Scene) {
    s->Boxes();
    return 0;
  }
  const int n = std::clamp<int>(Render.LightCount, 0, API_LIGHTS);
  std::vector<LightRecord> kept(Render.Lights, Render.Lights + n);
  install_lights(s->Lights, std::clamp<int>(s->nbLights, 0, std::min(API_LIGHTS, QOR_MAX_LIGHTS)));
  s->Boxes();
  std::copy(kept.begin(), kept.end(), Render.Lights);
  install_lights(kept.data(), n);
  return 0;
}

// The shuffle draws count^2 values: grids past this many points are
// refused rather than run for minutes.
constexpr int64_t kMaxShuffledPoints = 8192;

// tab, nb, dimx, dimy, dimz: nb shuffled grid points written as floats
// centred on the grid. -1 (nothing drawn or written) for a missing
// variable, nb past the grid's points or the variable's floats / 3, or a
// grid over 8,192 points.
int32_t hasard_positions(Variable* v) {
  Variable* tab = find_var(function_in_execution, v[0].text);
  if (!tab || !tab->data_float) return -1;
  const int nb = v[1].value_int, dx = v[2].value_int, dy = v[3].value_int, dz = v[4].value_int;
  const bool empty = dx < 0 || dy < 0 || dz < 0;
  const int64_t count = empty ? 0 : int64_t(dx + 1) * (dy + 1) * (dz + 1);
  if (count > kMaxShuffledPoints || nb < 0 || nb > count || 3 * int64_t(nb) > array_elements(*tab)) return -1;
  std::vector<CVector> pts;
  pts.reserve(size_t(count));
  for (int i = 0; i <= dx && !empty; i++)
    for (int j = 0; j <= dy; j++)
      for (int k = 0; k <= dz; k++) pts.push_back({float(i), float(j), float(k)});
  for (int64_t s = 0; s < count; s++)
    for (int64_t t = 0; t < count; t++)
      if (DudedIzov::alea() % 100 > 50) std::swap(pts[size_t(s)], pts[size_t(t)]);
  float* out = tab->data_float;
  const CVector half{float(dx) / 2.0f, float(dy) / 2.0f, float(dz) / 2.0f};
  for (int m = 0; m < nb; m++) {
    out[3 * m] = pts[size_t(m)].x - half.x;
    out[3 * m + 1] = pts[size_t(m)].y - half.y;
    out[3 * m + 2] = pts[size_t(m)].z - half.z;
  }
  return 0;
}

int32_t get_loop(Variable*) { return Anim.loopCount; }

int32_t reset_timer(Variable*) {
  runtime_restart_frame();
  return 0;
}

int32_t wait_parallels(Variable*) {
  if (AnimProg) AnimProg->WaitParallels();
  return 0;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kSceneLevelIntRows[] = {
    {"backupSceneData", as_int<backup>},
    {"restoreSceneData", as_int<restore>},
    {"cleanSceneData", as_int<clean>},
    {"calculateAll", as_int<calculate_all>},
    {"hasardPositions", as_int<hasard_positions>},
    {"getLoop", as_int<get_loop>},
    {"resetTIMEDT", as_int<reset_timer>},
    {"waitParallels", as_int<wait_parallels>},
};

}  // namespace

void SceneLevelBuiltinsInstall() { qor::registry::bind_builtins(kSceneLevelIntRows); }

// The held backup is destroyed (the player's end, tests).
void SceneBackupClean() { clean_backup(); }
