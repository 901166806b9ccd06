// The 3D content of a frame of the primary scene: the scene drawn with the
// script's drawing hooks around it, in the ordinary view or the glow view.
#include <cmath>
#include <cstring>
#include <vector>

#include "editor/pob_display.h"
#include "foundation/reserved.h"
#include "mesh/object3d.h"
#include "platform/linux/events.h"
#include "player/background.h"
#include "player/bone_tree.h"
#include "player/overlays.h"
#include "player/preview.h"
#include "player/render.h"
#include "player/scene_passes.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/anim_play.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_states.h"
#include "scene/draw/particles_pass.h"
#include "scene/lighting/lighting.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "scene/vegetation.h"
#include "script/runtime/script_globals.h"

// The render-state values, as the scene's draw names them.
using qor_draw::ALPHA_DISABLE;
using qor_draw::BLEND_HIGH;
using qor_draw::BLEND_OFF;
using qor_draw::BLEND_ON;
using qor_draw::CULL_CCW;
using qor_draw::CULL_CW;
using qor_draw::CULL_ON;
using qor_draw::DEPTH_OFF;
using qor_draw::DEPTH_ON;
using qor_draw::DEPTH_WRITEOFF;
using qor_draw::PASS_RENDER;

namespace {

int count_tempwo = 0;

void run_hook(Fonction* hook) { RunScriptHook(hook); }

void full_render(bool normalView, float width, float height) {
  SceneTagsBeforeDraw(Scene);
  if (normalView) {
    const bool reflected = qor_draw::IsExteriorReflection(Scene);
    if (reflected) {
      SceneExteriorReflection(Scene, width, height, ExteriorReflectionOf::Frame);
    } else {
      Scene.SetInverseCulling(false);
    }
    Render.SetParams(PARAM_CULL, CULL_CCW);
    run_hook(function_before_draw);
    if (reflected) Render.SetParams(PARAM_DEPTH_BIAS, 0);
    SceneMainDraw(Scene);
    if (ANIM == 0) qor_draw::DrawKeyMorph(Scene);
    SceneMainPassTail(Scene);
    if (reflected) Render.SetParams(PARAM_TARGET, PASS_RENDER);
    Render.SetViewport(0, 0, Render.GetWidth(), Render.GetHeight());
  } else {
    SceneGlowView(Scene, int(width), int(height), SHADOWS_GLOW >= 2);
  }
  Render.SetTexture(TEXTURE_WHITE);
  Render.SetParams(PARAM_DEPTH_BIAS, 4);
  Render.SetParams(PARAM_DEPTH_BIAS, 0);
  SUPERRENDU = Scene.ComputeLighting;
  SceneTagsAfterDraw(Scene, false);
}

}  // namespace

bool PlaneRefl(const CObject3D* object, const CObject3D* mirror) {
  if (!object || !mirror || object == mirror || object->nFaces <= 0 || mirror->nPlanes != 1) return false;
  CPlane p = mirror->Planes[0];
  const float n = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
  if (!(n > 0)) return false;
  if (std::fabs(p.b / n) < 0.9f) return false;
  const float d1 = std::fabs(object->YMin - mirror->YMin);
  const float d2 = 2.0f * std::fabs(object->YMax - mirror->YMin);
  if (d1 > d2 && object->Coo.y < mirror->YMin) return false;
  const float object_area = (object->XMax - object->XMin) * (object->ZMax - object->ZMin);
  const float mirror_area = (mirror->XMax - mirror->XMin) * (mirror->ZMax - mirror->ZMin);
  if (object_area > 0.8f * mirror_area) return false;
  return mirror->YMin + 2.0f < object->YMax;
}

void SceneExteriorReflection(QOR& s, float width, float height, ExteriorReflectionOf caller) {
  const bool frame = caller == ExteriorReflectionOf::Frame;
  s.SetInverseCulling(true);
  const uint8_t lod = Render.LodEnabled;
  if (s.WaterEffectLOD) Render.SetLOD(true);
  Render.SetParams(PARAM_CULL, CULL_CW);
  run_hook(function_before_draw);
  Render.SetParams(PARAM_CULL, CULL_CCW);
  Render.SetParams(PARAM_DEPTH_BIAS, 0);
  // While the scene is stopped the frame's reflection leaves out what
  // stands above the mirror (PlaneRefl); the visibility comes back after.
  const bool exclude = frame && ANIM == 0;
  std::vector<uint8_t> world_visible, added_visible;
  if (exclude) {
    world_visible.assign(s.WorldVisible, s.WorldVisible + QOR_MAX_OBJECTS);
    added_visible.assign(s.AddedVisible, s.AddedVisible + QOR_MAX_OBJECTS);
    const int m = s.ReflectionObject;
    const CObject3D* mirror = (m >= 0 && m < s.nbWorldObjects && m < QOR_MAX_OBJECTS) ? s.WorldObjects[m] : nullptr;
    if (s.ReflectionMode == 0 && mirror) {
      for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++)
        if (PlaneRefl(s.WorldObjects[i], mirror)) s.WorldVisible[i] = 0;
      for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++)
        if (PlaneRefl(s.AddedObjects[i], mirror)) s.AddedVisible[i] = 0;
    }
  }
  qor_draw::Draw(s, {.camera = Camera, .target = Target, .width = Render.GetWidth(), .height = Render.GetHeight()});
  if (exclude) {
    std::memcpy(s.WorldVisible, world_visible.data(), QOR_MAX_OBJECTS);
    std::memcpy(s.AddedVisible, added_visible.data(), QOR_MAX_OBJECTS);
  }
  if (FOG_set != 0 && (ANIM == 1 || (!frame && tagprobe)) && BROUILLARD_NB > 0) {
    Render.SetParams(PARAM_DEPTH, DEPTH_ON);
    Render.SetParams(PARAM_DEPTH, DEPTH_WRITEOFF);
    Render.SetParams(PARAM_BLEND, BLEND_ON);
    Render.SetParams(PARAM_CULL, CULL_CCW);
    for (int k = BROUILLARD_NB; k >= 1; k--) {
      const float w = s.ReflectionMode == 0 ? width : float(Render.GetWidth());
      const float h = s.ReflectionMode == 0 ? height : float(Render.GetHeight());
      DrawBrouillard(w, h, FOG_zfar1 + (FOG_zfar2 - FOG_zfar1) * float(k) / float(BROUILLARD_NB), 0);
    }
    Render.SetParams(PARAM_BLEND, BLEND_OFF);
  }
  Render.SetParams(PARAM_CULL, CULL_CW);
  run_hook(function_after_draw);
  Render.SetParams(PARAM_CULL, CULL_CCW);
  if (s.DrawSun) qor_draw::DrawDayLight(s);
  s.SetInverseCulling(false);
  qor_draw::CloseGrugeReflection(s);
  Render.SetLOD(lod != 0);
}

void SceneTagsBeforeDraw(QOR& s) {
  if (ANIM) s.DrawClones = 1;
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = s.WorldObjects[i];
    s.WorldDrawTag[i] = (o && s.WorldNoding[i] == 0 && o->nKeys == 0) ? 1 : 0;
  }
  Tag2SetDownDrawArtefact(&s);
  s.SetCamera(Camera, Target);
}

void SceneMainDraw(QOR& s, bool mirrors) {
  // The stencil-shadow variant brings the shadow phase and the lit passes.
  qor_draw::Draw(s, {.camera = Camera,
                     .target = Target,
                     .width = Render.GetWidth(),
                     .height = Render.GetHeight(),
                     .mirrors = mirrors,
                     .mirrorPass = mirrors,
                     .shadowsAndLights = STENCILSHADOW_MANIA != 0,
                     .shadowMania = STENCILSHADOW_MANIA});
}

void SceneMainPassTail(QOR& s) {
  DrawVegetauxShadowMapsandLightmaps(&s);
  qor_draw::DrawDynamicLighting(s, STENCILSHADOW_MANIA != 0);
  qor_draw::DrawFlatAtEnd(s);
}

void SceneGlowView(QOR& s, int width, int height, bool dynamicShadows) {
  const float keep_distance = s.ViewDistance[0];
  s.ViewDistance[0] = ZFARGLOW;
  s.SetInverseCulling(false);
  const CVector4 ambient = s.AmbientColor;
  s.AmbientColor.x *= 0.5f;
  s.AmbientColor.y *= 0.5f;
  s.AmbientColor.z *= 0.5f;
  qor_draw::Draw(s, {.camera = Camera,
                     .target = Target,
                     .width = width,
                     .height = height,
                     .mirrors = true,
                     .mirrorPass = true,
                     .shadowsAndLights = SHADOWS_GLOW > 0,
                     .shadowMania = -1});
  DrawVegetauxShadowMapsandLightmaps(&s);
  qor_draw::DrawDynamicLighting(s, dynamicShadows);
  qor_draw::DrawFlatAtEnd(s);
  s.AmbientColor = ambient;
  s.ViewDistance[0] = keep_distance;
}

void SceneViewForParticles(float width, float height) {
  if (Render.IsPrimarySurface()) {
    Render.SetViewport(0, 0, Render.GetWidth(), Render.GetHeight());
  } else {
    Render.SetViewport(0, 0, int(width), int(height));
  }
  Render.SetProjection(Render.GetWidth(), Render.GetHeight());
  Render.LoadViewMatrix(MVIEW);
  Render.LoadWorldMatrixId();
  Render.SetParams(PARAM_BLEND, BLEND_ON);
  Render.SetParams(PARAM_DEPTH, DEPTH_ON);
  Render.SetParams(PARAM_DEPTH, DEPTH_WRITEOFF);
  Render.SetParams(PARAM_CULL, CULL_CCW);
}

void SceneTagsAfterDraw(QOR& s, bool addedByWorldObject) {
  if (!ANIM) {
    std::memset(s.WorldDrawTag, 1, sizeof s.WorldDrawTag);
    std::memset(s.AddedDrawTag, 1, sizeof s.AddedDrawTag);
    return;
  }
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = s.WorldObjects[i];
    s.WorldDrawTag[i] = (o && s.WorldNoding[i] == 0 && !s.WorldTrees[i] && o->nKeys == 0 && s.WorldVisible[i]) ? 1 : 0;
  }
  for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = s.AddedObjects[i];
    if (!addedByWorldObject || !o) {
      s.AddedDrawTag[i] = 1;
      continue;
    }
    // An added object is drawn with the world object it stands in.
    const int wo = s.WO_w_added(o->Coo);
    s.AddedDrawTag[i] = (wo >= 0 && wo < s.nbWorldObjects && wo < QOR_MAX_OBJECTS) ? s.WorldDrawTag[wo] : 1;
  }
}

// The vegetation pass: the trees' shadow receivers under stencil shadows
// and the light-projected geometry of the emitters, over the drawn scene.
// Each tree near or far by the camera's distance, then the shadow and
// light maps.
void DrawVegetauxShadowMapsandLightmaps(QOR* scene) {
  if (!scene) return;
  DrawVegetals(*scene, Camera);
  if (STENCILSHADOW_MANIA != 0 && scene->ComputeLighting != 0) qor_lighting::DrawShadowMaps(*scene);
  if (scene->ComputeLighting != 0) qor_lighting::DrawLightMaps(*scene);
}

void DrawVegetauxShadowMapsandLightmaps() { DrawVegetauxShadowMapsandLightmaps(&Scene); }

void drawParticles(int n, const CMatrix& world) { qor_draw::DrawParticleSlot(n, world); }

void UpdateFrame(bool normalView) {
  count_tempwo = (count_tempwo + 1) & 3;
  if (count_tempwo == 0) TMPSELWO = -1;
  KT += 0.05f * LEVELEDIT_TIME_DT;
  while (KT > 2) KT -= 2;
  if (Scene.TextureShift > 0 && Scene.GlowTextures == 0) {
    Scene.TextureShift = 0;
    Render.TextureTranslate = 0;
  }
  Render.SetParams(PARAM_CULL, CULL_ON);
  Scene.DrawClones = 0;
  const float width = float(Render.GetWidth()), height = float(Render.GetHeight());
  if (ANIM == 0) Scene.ViewDistance[0] = Scene.ViewDistance[1] = 10000.0f;
  Render.SetParams(PARAM_DEPTH_BIAS, 0);
  Render.SetParams(PARAM_CULL, CULL_CCW);
  Render.SetParams(PARAM_CULL, CULL_ON);
  Render.SetParams(PARAM_CULL, CULL_CCW);
  Render.SetParams(PARAM_DEPTH, DEPTH_ON);
  if (!INITCERCLE) {
    INITCERCLE = 1;
    GenereCercles();
  }
  angle += 0.2f;  // the turn of the replicated preview
  Render.SetParams(PARAM_CULL, CULL_CCW);
  Render.LoadViewMatrix(MVIEW);
  Render.SetAmbient(0.1f, 0.1f, 0.3f);
  Render.LoadWorldMatrixId();
  Render.SetParams(PARAM_LIGHTING, 0);

  const bool scene_present = Scene.nbWorldObjects > 0 || Scene.nbAddedObjects > 0;
  // A scene without computed lighting is shown as a preview.
  if (scene_present && !SKIP_RENDERSCENE) {
    if (Scene.ComputeLighting == 1) {
      full_render(normalView, width, height);
    } else {
      DrawPreview();
    }
    // The oriented-box overlay, over the added objects and the selected faces.
    DrawVertexBuffersPOB(Render);
    if (SHOW_DETAILS) show_details();
  }
  if (scene_present && !SKIP_RENDERSCENE && Scene.ComputeLighting == 0) DrawVirtualObjects();
  Render.SetParams(PARAM_CULL, CULL_ON);
  Render.SetParams(PARAM_CULL, CULL_CCW);
  DrawMoveGizmo(normalView);
  Render.SetParams(PARAM_LIGHTING, 0);
  Render.SetParams(PARAM_CULL, CULL_CCW);
  if (Scene.ComputeLighting == 0) DrawPreviewClones();
  if (ANIM == 0) DrawPaths();
  if (!SKIP_RENDERSCENE) {
    Render.SetParams(PARAM_LIGHTING, 0);
    Render.SetParams(PARAM_CULL, CULL_ON);
    Render.SetParams(PARAM_CULL, CULL_CCW);
    Render.SetParams(PARAM_BLEND, BLEND_HIGH);
    Render.SetParams(PARAM_DEPTH, DEPTH_WRITEOFF);
    DrawLightSprites(normalView);
    Render.LoadWorldMatrixId();
    Render.SetParams(PARAM_DEPTH, DEPTH_ON);
    Render.SetParams(PARAM_DEPTH_BIAS, 0);
    Render.SetParams(PARAM_BLEND, BLEND_OFF);
    if (Scene.ComputeLighting != 0) run_hook(function_after_draw);
    SceneViewForParticles(width, height);
    qor_draw::DrawParticlePasses(width, height);
  }
  Render.SetParams(PARAM_BLEND, BLEND_OFF);
  Render.SetParams(PARAM_CULL, CULL_ON);
  Render.SetParams(PARAM_CULL, CULL_CCW);
  Render.SetParams(PARAM_DEPTH, DEPTH_ON);
  DrawMetaballPreview();
  Render.SetParams(PARAM_DEPTH, DEPTH_OFF);
  Render.SetParams(PARAM_ALPHA_TEST, ALPHA_DISABLE);
  Render.SetParams(PARAM_CULL, CULL_ON);
  Render.SetParams(PARAM_CULL, CULL_CCW);
  Render.SetParams(PARAM_DEPTH, DEPTH_ON);
}

void DoACTPaths(int code, int) {
  MovePathKeys(Scene, Anim, code, TabKeys[KEY_SPACE] != 0);
  // The click that gave the command does not act again.
  Bouton[0] = Bouton[1] = 0;
}

void SelectVerticesPaths(int x1, int y1, int x2, int y2) {
  if (ANIM_LastKey(Anim) < 0) return;
  Render.SetParams(PARAM_DEPTH, DEPTH_OFF);
  Render.SetTexture(TEXTURE_WHITE);
  Render.SetParams(PARAM_BLEND, BLEND_ON);
  Render.Quad(float(x1), float(y1), float(x2 - x1), float(y2 - y1), 0, 0, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f);
  Render.SetParams(PARAM_BLEND, BLEND_OFF);
  const float ax = float(x1), ay = float(y1), bx = float(x2), by = float(y2);
  Render.Line(ax, ay, 0, 1, bx, ay, 0, 1, 1, 1, 1);
  Render.Line(bx, ay, 0, 1, bx, by, 0, 1, 1, 1, 1);
  Render.Line(ax, by, 0, 1, bx, by, 0, 1, 1, 1, 1);
  Render.Line(ax, ay, 0, 1, ax, by, 0, 1, 1, 1, 1);
  SelectPathKeys(Scene, Anim, Render.ViewMatrix, Render.ProjMatrix, Render.ViewportMatrix, x1, y1, x2, y2);
}

