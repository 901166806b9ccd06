// Fills the scene core's lighting hooks. A program that links the lighting
// library always links this unit (its CMakeLists.txt asks the linker for
// the anchor below), so the hooks are set before main runs.
#include <algorithm>

#include "scene/classQOR.h"
#include "scene/lighting/lighting.h"
#include "scene/scene_hooks.h"

extern "C" {
int qor_lighting_hooks_anchor = 0;
}

namespace {

void build_trees(QOR& s, bool plain) {
  if (plain) qor_lighting::CalculeBSPDayLight(s);
  for (int l = 0; l < s.nbLights; l++) qor_lighting::CalculeBSPLight(s, l, 1.0f, 0.5f);
}

// The steps: one per light, two per world object (its lightmap, then its
// vertex buffer). The load's progress hears of every fiftieth of them, so
// a scene of many objects is not slowed by the drawing of its progress.
void compute_all(QOR& s) {
  qor_lighting::Init_CalculateLighting(s);
  const int steps = std::clamp(s.nbLights, 0, QOR_MAX_LIGHTS) + 2 * std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  constexpr int kReports = 50;
  int reported = 0;
  while (!qor_lighting::Do_CalculateLighting(s)) {
    const int now = steps > 0 ? std::min(kReports, s.LightingStep * kReports / steps) : kReports;
    if (now > reported && s.ProgressCallback) s.ProgressCallback("lighting...", float(now) / kReports);
    reported = std::max(reported, now);
  }
  if (s.ProgressCallback) s.ProgressCallback("lighting...", 1.0f);
}

void start_scene(QOR& s) {
  qor_lighting::ShadowMapsVegetalsInit(s);
  qor_lighting::LightMapsInit(s);
}

const bool installed = [] {
  QORLighting.release = qor_lighting::ReleaseLightTrees;
  QORLighting.cleanGenerators = qor_lighting::CleanGenerators;
  QORLighting.atLoad = qor_lighting::CalculateLightingAtLoad;
  QORLighting.initLightmaps = qor_lighting::InitLightmaps;
  QORLighting.buildTrees = build_trees;
  QORLighting.computeAll = compute_all;
  QORLighting.startScene = start_scene;
  QORLighting.reloadTextures = qor_lighting::ShadowMapsVegetalsReload;
  return true;
}();

}  // namespace
