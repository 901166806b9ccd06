// The scene module: one frame of it and its stop.
#include "player/scene_module.h"

#include <cmath>

#include "mesh/object3d.h"
#include "platform/linux/events.h"
#include "player/overlays.h"
#include "player/render.h"
#include "render/api/api.h"
#include "render/api/effect_attach.h"
#include "scene/builtins/images.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "script/compiler/fault.h"
#include "script/compiler/program.h"
#include "script/runtime/runtime.h"
#include "ui/gui_windowing.h"

CRGBA color_window{1, 1, 1, 1};
int32_t scenerendering = 0;
int32_t RELOAD_TEXTUREWINDOW = 0;

namespace {

constexpr float kModuleOrbitUnit = TWO_PI / 4096.0f;  // 4,096 steps per turn
constexpr float kModuleNearestOrbit = 0.5f;

// The module's view: its orbit about the origin, the frame's camera and
// matrices from it, and the mouse ray of that view.
void module_view(QOR& q) {
  if (q.OrbitDistance < kModuleNearestOrbit) q.OrbitDistance = kModuleNearestOrbit;
  const float d = q.OrbitDistance;
  const float a = float(q.OrbitAngleX) * kModuleOrbitUnit, b = float(q.OrbitAngleY) * kModuleOrbitUnit;
  q.ViewPoint = {d * std::cos(b) * std::sin(a), d * std::sin(b), d * std::cos(b) * std::cos(a)};
  q.ViewTarget = {0, 0, 0};
  Camera = q.ViewPoint;
  Target = q.ViewTarget;
  MVIEW.Id();
  MVIEW.View(Camera, Target - Camera, ROLL);
  Render.SetViewport(0, 0, RENDERX, RENDERY);
  Render.SetProjection(RENDERX, RENDERY);
  Render.LoadViewMatrix(MVIEW);
  mousevector = Render.PickVecteur(float(xMouse), float(yMouse), RENDERX, RENDERY) - Camera;
}

void run_module_function(Fonction* f) {
  if (!f) return;
  Fonction* was = function_in_execution;
  function_in_execution = f;
  f->intExecute(nullptr, nullptr);
  function_in_execution = was;
}

}  // namespace

void LoadQORModule(const char*, const char*, int) { SELECTED_TEXTURE_MODULE = -1; }

CRGBA getColorWindow() {
  color_window = {1, 1, 1, 1};
  return color_window;
}

void PlayQORModule() {
  SecondaryScene* m = SCENEMODULE;
  if (!m || !m->scene) return;
  WaitSecondaryCompile(m);
  QOR& q = *m->scene;
  const int32_t lights = Render.LightCount;
  Render.LightCount = 0;
  ActualScene = &q;
  if (!m->sharedTextures) SelectSecondaryContainers(m);
  module_view(q);
  if (TAG_ANIM_SHOWGRID) DrawGrid();
  for (int i = 0; i < q.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) q.WorldDrawTag[i] = 1;
  for (int i = 0; i < q.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) q.AddedDrawTag[i] = 1;
  popDataClones(m);
  q.TextureShift = 0;
  if (m->program) run_module_function(m->program->fn_loop);
  ActualScene = &Scene;
  pushDataClones(m);
  if (!m->sharedTextures) SelectPrimaryContainers();
  Render.LightCount = lights;
}

void StopQORModule() {
  SecondaryScene* m = SCENEMODULE;
  if (!m) return;
  WaitSecondaryCompile(m);
  if (LOGING) LIB3DLog("StopQORMODULE");
  Scene.ShadowLevel = Scene.ShadowLevelCopies[0] = Scene.ShadowLevelCopies[1] = scenerendering;
  ActualScene = &Scene;
  SelectSecondaryContainers(m);
  popDataClones(m);
  QOR* remembered = ActualScene;
  if (m->scene) {
    ActualScene = m->scene;
    if (m->program) run_module_function(m->program->fn_close);
  }
  FREE_IMAGES();
  FREE_WINDOWING();
  SelectSecondaryContainers(m);
  pushDataClones(m);
  // The scene, its script and key frames, its own containers and lightmap
  // pages go with the record; the primary containers are current after.
  FreeSecondaryRecord(m);
  ActualScene = remembered;
  SCENEMODULE = nullptr;
  if (RELOAD_TEXTUREWINDOW < 0) RELOAD_TEXTUREWINDOW = 1;
  if (LOGING) LIB3DLog("StopQORMODULE ok");
}
