// Fills the scene core's drawing hooks. A program that links the drawing
// library always links this unit (its CMakeLists.txt asks the linker for
// the anchor below), so the hooks are set before main runs.
#include <algorithm>

#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/effect_slots.h"
#include "scene/scene_hooks.h"

extern "C" {
int qor_draw_hooks_anchor = 0;
}

namespace {

// World objects lit through the effects rather than by a lightmap are the
// ones the lit passes and the light sweeps draw with the scene's effects.
// A scene without such objects makes no draw frame here: a new frame marks
// none, and making one (megabytes of tables) was most of a small load.
void mark_smoothing(QOR& s) {
  const int n = std::min(s.nbWorldObjects, QOR_MAX_OBJECTS);
  auto smooth = [&s](int i) {
    return s.WorldObjects[i] && s.WorldDynamic[i] == 1 && !s.WorldTrees[i] && s.WorldObjects[i]->nFaces > 0;
  };
  if (!s.Frame) {
    int i = 0;
    while (i < n && !smooth(i)) i++;
    if (i == n) return;
  }
  QORDrawFrame& frame = DrawFrameOf(s);
  for (int i = 0; i < n; i++) frame.worldSmoothing[i] = smooth(i);
}

// The lights' own depth offsets, the dynamic lights' reach and the
// visibility settings are set by the script that runs; the hooks of the script that ran are its functions,
// gone with it.
void script_start(QOR& s) {
  QORDrawFrame& f = DrawFrameOf(s);
  f.varsLightsOn = 0;
  f.fullDrawDynamicLight = 0;
  f.dynamicLightDepth = 2;
  // The visibility and detail settings of the script that ran.
  f.clipping = 1.0f;
  f.lodDistance = -1.0f;
  f.shadowLOD[0] = f.shadowLOD[1] = 0;
  f.lightDrawThreshold = 4.9f;
  f.preShaderExterior = f.preShaderLighting = f.preShaderDynamic = nullptr;
  f.preShaderAfterTime = f.preShaderAfterClones = nullptr;
  f.afterShaderExterior = f.afterShaderLighting = f.afterShaderDynamic = nullptr;
  f.interiorReflection = nullptr;
}

const bool installed = [] {
  QORDraw.release = qor_draw::FreeDrawFrame;
  QORDraw.prepare = qor_draw::SetFrame;
  QORDraw.loaded = mark_smoothing;
  QORDraw.scriptStart = script_start;
  QORDraw.makeEffects = MakeDrawEffects;
  QORDraw.makeOwnEffects = MakeOwnDrawEffects;
  QORDraw.makeEffect = MakeDrawEffect;
  return true;
}();

}  // namespace
