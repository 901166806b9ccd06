#include "editor/camera_focus.h"

#include <algorithm>
#include <cmath>

#include "editor/editor_input.h"
#include "mesh/object3d.h"
#include "mesh/procedural/vegetal.h"
#include "scene/anim_paths.h"
#include "scene/anim_play.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_globals.h"

float velZoom = 0.0f;

namespace {

constexpr float kDampingExponent = -0.23446521f;  // 2^(k dt) = 0.85^dt
constexpr float kUndampedStep = 0.5f;            // dt at or below: no damping in SetFocus
constexpr float kWheelPush = 0.04f;

float damping(float dt) { return std::exp2(kDampingExponent * dt); }

void zoom_step(QOR& s, bool as) {
  const float dt = LEVELEDIT_TIME_DT;
  const float wheel = float(*EditorInput.wheel);
  if (as) {
    const float v = velZoom + kWheelPush * dt * wheel;
    s.OrbitDistance += v;
    velZoom = v * damping(dt);
  } else {
    float v = velZoom;
    if (dt > kUndampedStep) v *= damping(dt);
    v += kWheelPush * dt * wheel;
    velZoom = v;
    s.OrbitDistance += v * dt;
  }
  *EditorInput.wheel = 0;
}

int table_count(int n) { return std::clamp(n, 0, QOR_MAX_OBJECTS); }

// Target on the selection; a selection the tables do not hold is reset or
// ignored, and a null entry leaves Target as it was.
void aim(QOR& s) {
  int& sel = s.SelectedObject;
  const int worlds = table_count(s.nbWorldObjects), addeds = table_count(s.nbAddedObjects);
  if (TOGGLE_GREEN) {
    const int n = table_count(s.nbVegetals);
    if (sel >= 0 && sel < n && s.Vegetals[sel][0]) Target = s.Vegetals[sel][0]->position;
    return;
  }
  if (TOGGLE_ADDED == 0 && worlds > 0) {
    if (sel < 0 || sel >= worlds) sel = 0;
    if (s.WorldObjects[sel]) Target = s.WorldObjects[sel]->Coo;
    return;
  }
  if (addeds <= 0) return;
  if (sel < 0 || sel > addeds) {
    sel = 0;
    if (worlds <= 0) Target = {0, 0, 0};
    else if (s.WorldObjects[0]) Target = s.WorldObjects[0]->Coo;
  } else if (sel == addeds) {
    Target = {0, 0, 0};
  } else if (s.AddedObjects[sel]) {
    Target = s.AddedObjects[sel]->Coo;
  }
}

}  // namespace

void FocusScene(QOR& s, bool as) {
  zoom_step(s, as);
  if (ANIM && TAG_ANIM_CAMERA) return;
  aim(s);
  Target = Target + Decalage;
  Camera = Camera + Target;
}

void SetFocus(QOR& scene) { FocusScene(scene, false); }

void SetFocusAS(QOR& scene) { FocusScene(scene, true); }
