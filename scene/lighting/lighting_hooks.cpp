// Fills the scene core's lighting hooks. A program that links the lighting
// library always links this unit (its CMakeLists.txt asks the linker for
// the anchor below), so the hooks are set before main runs.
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

void compute_all(QOR& s) {
  qor_lighting::Init_CalculateLighting(s);
  while (!qor_lighting::Do_CalculateLighting(s)) {
  }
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
