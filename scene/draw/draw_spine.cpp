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
    if (o && DrawnWorldObject(s, i) && (ObjectKind(o) == 2 || o->nFaces <= 0)) return true;
  }
  for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = s.AddedObjects[i];
    if (o && (ObjectKind(o) == 2 || o->nFaces <= 0)) return true;
  }
  return false;
}

void run(QOR& s, int technique, const DrawRequest& r) {
  if (!s.RenderApi) return;
  Call c;
  c.scene = &s;
  c.api = s.RenderApi;
  c.f = &DrawFrameOf(s);
  c.technique = technique;
  c.eye = r.camera;
  c.target = r.target;
  c.width = float(r.width);
  c.height = float(r.height);
  c.mirrors = r.mirrors;
  c.shadowsAndLights = r.shadowsAndLights;
  c.mirrorPass = r.mirrorPass;
  c.shadowMania = r.shadowMania;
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

void qor_draw::DrawSTENCIL(QOR& s, const DrawRequest& r) { run(s, QOR_TECHNIQUE_STENCIL, r); }
void qor_draw::DrawSHDMAP(QOR& s, const DrawRequest& r) { run(s, QOR_TECHNIQUE_SHDMAP, r); }
void qor_draw::DrawDIRECTSHDMAP(QOR& s, const DrawRequest& r) { run(s, QOR_TECHNIQUE_DIRECT, r); }
void qor_draw::DrawSOFTSHDMAP(QOR& s, const DrawRequest& r) { run(s, QOR_TECHNIQUE_SOFT, r); }

void qor_draw::Draw(QOR& s, const DrawRequest& r) {
  s.SetCamera(r.camera, r.target);
  if (!s.RenderApi) return;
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
  switch (DrawTechnique(s)) {
    case QOR_TECHNIQUE_SOFT: DrawSOFTSHDMAP(s, r); break;
    case QOR_TECHNIQUE_DIRECT: DrawDIRECTSHDMAP(s, r); break;
    case QOR_TECHNIQUE_SHDMAP: DrawSHDMAP(s, r); break;
    default: DrawSTENCIL(s, r); break;
  }
  s.ShadowMethod = technique;
  api.LoadWorldMatrixId();
}
