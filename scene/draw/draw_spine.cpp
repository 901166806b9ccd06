// One view of the whole scene: qor_draw::Draw picks the technique's procedure,
// and the four procedures run one spine of phases whose technique
// differences are data of the call.
#include <cmath>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/effect_slots.h"
#include "scene/secondary.h"
#include "scene/secondary_scenes.h"

QORDrawFrame& DrawFrameOf(QOR& s) {
  if (!s.Frame) s.Frame = new QORDrawFrame();
  return *s.Frame;
}

void SetSceneVirtualized(QOR& s, bool on) { DrawFrameOf(s).virtualized = on ? 1 : 0; }

void qor_draw::FreeDrawFrame(QOR& s) {
  if (!s.Frame) return;
  qor_draw::FreeMirrorPlanes(*s.Frame);
  delete s.Frame;
  s.Frame = nullptr;
}

int DrawTechnique(const QOR& s) {
  const int t = s.ShadowMethod;
  return t < 0 || t > 3 ? 0 : t;
}

namespace qor_draw {

bool has_daylight_caster(const QOR& s) {
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = s.WorldObjects[i];
    if (o && (ObjectKind(o) == 2 || o->nFaces <= 0)) return true;
  }
  for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = s.AddedObjects[i];
    if (o && (ObjectKind(o) == 2 || o->nFaces <= 0)) return true;
  }
  return false;
}

void run(QOR& s, int technique, CVector eye, CVector target, float width, float height, bool mirrors,
         bool shadowsAndLights, bool mirrorPass, int shadowMania) {
  if (!s.RenderApi) return;
  Call c;
  c.scene = &s;
  c.api = s.RenderApi;
  c.f = &DrawFrameOf(s);
  c.technique = technique;
  c.eye = eye;
  c.target = target;
  c.width = width;
  c.height = height;
  c.mirrors = mirrors;
  c.shadowsAndLights = shadowsAndLights;
  c.mirrorPass = mirrorPass;
  c.shadowMania = shadowMania;
  DrawWholeScene(c);
}

void DrawWholeScene(Call& c) {
  QOR& s = *c.scene;
  QORDrawFrame& f = *c.f;
  FrameSetup(c);
  PlaceClones(s);  // the shadow and mirror passes read the clones' matrices too
  f.reflectionPlaneCount = 0;
  f.droppedMirrorPlanes = 0;
  if (c.mirrors && s.nbWorldObjects > 0) GatherMirrorPlanes(c);
  AddedOrder(c);
  MirrorPasses(c);
  AmbientPasses(c);
  BasePrepare(c);
  BaseAdded(c);
  const After next = BaseRest(c);
  if (next == After::Return) return;
  if (next == After::Shadows) ShadowPhase(c);
  Sweeps(c, next == After::Shadows);
  LateAdded(c);
  ClosingState(c);
}

void ClosingState(Call& c) {
  QOR& s = *c.scene;
  C3DAPIBASE& api = *c.api;
  QORDrawFrame& f = *c.f;
  if (f.savedTextureContainer) api.SetTextureContainer(f.savedTextureContainer);
  if (f.savedLightmapContainer) api.SetLightmapContainer(f.savedLightmapContainer);
  api.SetParams(PARAM_TARGET, PASS_RENDER);
  api.SetParams(PARAM_DEPTH_BIAS, 0);
  api.SetParams(PARAM_DEPTH, DEPTH_ON);
  api.SetParams(PARAM_GROUP_LAYERS, PARTS_ALL);
  api.SetParams(PARAM_BLEND, BLEND_OFF);
  api.SetTextureTranslate(0);
  f.ambientOnlyWorld = 1;
  CMatrix id;
  id.Id();
  api.LoadReflectionMatrix(id);
  api.LoadViewMatrix(f.frameView);
  (void)s;
}

}  // namespace qor_draw

#define QOR_TECHNIQUE_PROCEDURE(name, technique)                                                      \
  void qor_draw::name(QOR& s, CVector eye, CVector target, float width, float height, int, bool, bool mirrors, \
                      bool shadowsAndLights, bool mirrorPass, int shadowMania) {                           \
    qor_draw::run(s, technique, eye, target, width, height, mirrors, shadowsAndLights, mirrorPass,     \
                  shadowMania);                                                                           \
  }
QOR_TECHNIQUE_PROCEDURE(DrawSTENCIL, QOR_TECHNIQUE_STENCIL)
QOR_TECHNIQUE_PROCEDURE(DrawSHDMAP, QOR_TECHNIQUE_SHDMAP)
QOR_TECHNIQUE_PROCEDURE(DrawDIRECTSHDMAP, QOR_TECHNIQUE_DIRECT)
QOR_TECHNIQUE_PROCEDURE(DrawSOFTSHDMAP, QOR_TECHNIQUE_SOFT)
#undef QOR_TECHNIQUE_PROCEDURE

void qor_draw::Draw(QOR& s, const CVector& camera, const CVector& target, int width, int height, int, bool, bool mirrors,
               bool shadowsAndLights, bool mirrorPass, int shadowMania, bool lowRender) {
  s.SetCamera(camera, target);
  if (!s.RenderApi) return;
  (void)lowRender;  // the scene levels come with level-of-detail drawing
  C3DAPIBASE& api = *s.RenderApi;
  QORDrawFrame& f = DrawFrameOf(s);
  CalcVisibleLights(s);
  PlaceClones(s);
  f.savedTextureContainer = api.Textures;
  f.savedLightmapContainer = api.Lightmaps;
  f.skipDaylightShadow = qor_draw::has_daylight_caster(s) ? 0 : 1;
  const int technique = s.ShadowMethod;
  if (f.forcedShadowTechnique >= 0) {
    s.ShadowMethod = f.forcedShadowTechnique;
    if (!f.unregistered)
      for (CElement<SecondaryScene*>* e = s.RegisteredScenes.first; e; e = e->next)
        if (e->data && e->data->scene && e->data->scene != &s) e->data->scene->ShadowMethod = s.ShadowMethod;
  }
  api.SetParams(PARAM_DEPTH, qor_draw::DEPTH_ON);
  api.SetParams(PARAM_CULL, qor_draw::CULL_CCW);
  const CVector eye = camera, aim = target;
  const float w = float(width), h = float(height);
  switch (DrawTechnique(s)) {
    case 3: DrawSOFTSHDMAP(s, eye, aim, w, h, 0, false, mirrors, shadowsAndLights, mirrorPass, shadowMania); break;
    case 2: DrawDIRECTSHDMAP(s, eye, aim, w, h, 0, false, mirrors, shadowsAndLights, mirrorPass, shadowMania); break;
    case 1: DrawSHDMAP(s, eye, aim, w, h, 0, false, mirrors, shadowsAndLights, mirrorPass, shadowMania); break;
    default: DrawSTENCIL(s, eye, aim, w, h, 0, false, mirrors, shadowsAndLights, mirrorPass, shadowMania); break;
  }
  s.ShadowMethod = technique;
  api.LoadWorldMatrixId();
}
