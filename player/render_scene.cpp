// The current scene (ActualScene) drawn for the current camera into the
// surface the caller selected: the twin of UpdateFrame that the rendering
// built-ins, the probes and the captures use. It begins, ends and presents
// nothing, and draws no preview and no editing overlay.
#include <cstring>

#include "animation/mapping.h"
#include "foundation/reserved.h"
#include "mesh/object3d.h"
#include "player/builtin_meshes.h"
#include "player/background.h"
#include "player/overlays.h"
#include "player/render.h"
#include "player/scene_passes.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/object_lookup.h"
#include "scene/draw/draw.h"
#include "scene/draw/particles_pass.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "scene/skeletons.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_globals.h"

uint8_t tagprobe = 0;
uint8_t force_reflection = 0;

namespace {

constexpr int kSecondaryMarkerSize = 384;

// Fog, the environment sphere and the light markers are drawn while the
// scene plays, and for a capture although it does not.
bool playing_or_capture() { return ANIM == 1 || tagprobe; }

void fog_states() {
  Render.SetParams(PARAM_DEPTH, 1);
  if (FOG_set >= 2) Render.SetParams(PARAM_DEPTH, 17);
  Render.SetParams(PARAM_BLEND, 1);
  Render.SetParams(PARAM_CULL, 5);
}

// The fog layers from the far one to the near one; none without layers.
void fog_slices(float width, float height) {
  if (BROUILLARD_NB <= 0) return;
  for (int k = BROUILLARD_NB; k >= 1; k--)
    DrawBrouillard(width, height, FOG_zfar1 + (FOG_zfar2 - FOG_zfar1) * float(k) / float(BROUILLARD_NB), 0);
}

void fog_pre_slice(float width, float height) {
  if (FOG_set == 0 || !playing_or_capture()) return;
  fog_states();
  if (FOG_set <= 2) DrawBrouillard(width, height, FOG_zfar2 * 1.9f, 0);
  Render.SetParams(PARAM_BLEND, 0);
}

void fog_after(bool normalView, float width, float height) {
  if (!normalView || FOG_set == 0 || !playing_or_capture()) return;
  fog_states();
  if (FOG_set <= 2) fog_slices(width, height);
  Render.SetParams(PARAM_BLEND, 1);
}

// The environment sphere in the environment image (its glow copy for the
// glow view), with depth off: the background of what follows.
void draw_environment_sphere(bool normalView) {
  if (TAG_ANIM_DRAWENV == 0 || !vbEnv.Program) return;
  CMatrix world;
  world.Id();
  world.RotationDegre(0, 0, 180);
  Render.LoadWorldMatrix(world);
  Render.SetParams(PARAM_DEPTH, 0);
  vbEnv.setTexture("Tex", normalView ? TEXTURE_ENVIRONMENT : TEXTURE_ENVIRONMENT_GLOW);
  vbEnv.setMatrixWorldViewProj("MODEL");
  Render.SetVertexBuffer(&vbEnv);
  Render.DrawVertexBuffer();
}

void environment_sphere(bool normalView) {
  if (ANIM != 0 || tagprobe) draw_environment_sphere(normalView);
}

// The converted trees follow their ragdoll bodies.
void map_ragdoll_trees(QOR& s) {
  if (!ragdoll_bodies_hook) return;
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    CTree* t = s.WorldTrees[i];
    if (!t || !t->root || t->root->id < 0 || t->mappingState < 0) continue;
    RagdollBodies bodies;
    if (ragdoll_bodies_hook(s, i, &bodies)) MappingWOTree(*t, bodies);
  }
}

bool scene_present(const QOR& s) {
  return s.nbWorldObjects > 0 || s.nbAddedObjects > 0 || s.RegisteredScenes.count > 0;
}

void ordinary_view(QOR& s) {
  if (force_reflection) {
    // The view drawn mirrored through the reflection matrix the script
    // loaded, without the reflection pass and without the mirrors.
    s.SetInverseCulling(true);
    Render.SetParams(PARAM_CULL, 5);
    RunScriptHook(function_before_draw);
    SceneMainDraw(s, false);
    SceneMainPassTail(s);
    return;
  }
  if (qor_draw::IsExteriorReflection(s)) {
    SceneExteriorReflection(s, float(Render.GetWidth()), float(Render.GetHeight()), ExteriorReflectionOf::Render);
    Render.SetParams(PARAM_CULL, 5);
    RunScriptHook(function_before_draw);
    SceneMainDraw(s);
    SceneMainPassTail(s);
    Render.SetParams(PARAM_TARGET, 20);
    return;
  }
  s.SetInverseCulling(false);
  Render.SetParams(PARAM_CULL, 5);
  RunScriptHook(function_before_draw);
  SceneMainDraw(s);
  SceneMainPassTail(s);
}

void light_markers() {
  if (!(ANIM == 0 || TAG_ANIM_LIGHTS == 1 || tagprobe) || Render.LightCount <= 0) return;
  DrawLightMarkers(Render.IsPrimarySurface() ? Render.FocalDistance * 0.5f : float(kSecondaryMarkerSize));
}

}  // namespace

void RenderScene(bool normalView) {
  QOR& s = builtins::ActiveScene();
  const float width = float(Render.GetWidth()), height = float(Render.GetHeight());
  if (s.TextureShift > 0 && s.GlowTextures == 0) {
    s.TextureShift = 0;
    Render.TextureTranslate = 0;
  }
  s.DrawClones = 0;
  if (ANIM == 0) s.ViewDistance[0] = s.ViewDistance[1] = 10000.0f;
  Render.SetParams(PARAM_DEPTH_BIAS, 0);
  Render.SetParams(PARAM_CULL, 5);
  fog_pre_slice(width, height);
  if (!INITCERCLE) {
    INITCERCLE = 1;
    GenereCercles();
  }
  Render.SetParams(PARAM_CULL, 5);
  Render.LoadViewMatrix(MVIEW);
  Render.SetAmbient(0.1f, 0.1f, 0.3f);
  environment_sphere(normalView);
  Render.LoadWorldMatrixId();
  Render.SetParams(PARAM_LIGHTING, 0);
  map_ragdoll_trees(s);
  if (scene_present(s) && s.ComputeLighting == 1) {
    SceneTagsBeforeDraw(s);
    if (normalView) {
      ordinary_view(s);
    } else {
      SceneGlowView(s, Render.GetWidth(), Render.GetHeight(), false);
    }
    SceneTagsAfterDraw(s, true);
  }
  Render.SetParams(PARAM_LIGHTING, 0);
  Render.SetParams(PARAM_CULL, 0);
  Render.SetParams(PARAM_BLEND, 18);
  Render.SetParams(PARAM_DEPTH, 17);
  light_markers();
  fog_after(normalView, width, height);
  Render.LoadWorldMatrixId();
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_DEPTH_BIAS, 0);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_CULL, 5);
  if (s.ComputeLighting != 0) RunScriptHook(function_after_draw);
  SceneViewForParticles(width, height);
  qor_draw::DrawParticlePasses(width, height);
  Render.Flush();
  Render.SetParams(PARAM_CULL, 5);
}

void DrawEnvironmentSphere() { draw_environment_sphere(true); }
