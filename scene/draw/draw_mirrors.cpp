// Mirror planes of the frame and the passes drawn with them: the plain
// world pass, each mirror marked in the stencil and the scene drawn as seen
// in it (in place, or into the reflection target and blended back).
#include <cmath>

#include "foundation/reserved.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/effect_slots.h"

namespace qor_draw {

namespace {

// Index of the record holding plane p (the same plane either way round);
// the last match wins. -1 when none.
int matching_record(const QORDrawFrame& f, const CPlane& p) {
  int found = -1;
  for (int j = 0; j < f.reflectionPlaneCount; j++) {
    const CPlane& r = f.reflectionPlanes[j].plane;
    const float dot = p.a * r.a + p.b * r.b + p.c * r.c;
    if ((dot > 0.999f && std::fabs(p.d - r.d) < 0.001f) || (dot < -0.999f && std::fabs(p.d + r.d) < 0.001f))
      found = j;
  }
  return found;
}

CPlane normalised(CPlane p) {
  const float n = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
  if (n > 0) {
    p.a /= n;
    p.b /= n;
    p.c /= n;
    p.d /= n;
  }
  return p;
}

// The effects that get "VIEWPROJ" after a reflection, by technique.
int view_effects(QOR& s, const QORDrawFrame& f, int technique, CVertexBuffer** out) {
  int n = 0;
  out[n++] = Slot(s, EFFECT_SCRIPT_AMBIENT);
  out[n++] = f.EffectBumpWO;
  out[n++] = f.EffectBumpEnvmap;
  out[n++] = f.EffectBumpEnvmapMorph;
  out[n++] = Slot(s, EFFECT_SCRIPT_BUMP_ENVMAP_AMB);
  out[n++] = Slot(s, EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_AMB);
  out[n++] = f.EffectBumpWOMorph;
  out[n++] = f.EffectBumpWOA;
  out[n++] = f.EffectBumpWOD;
  if (technique >= 2) out[n++] = f.EffectBumpWODMix;
  out[n++] = Slot(s, EFFECT_SCRIPT_BUMPWO_D_AMB);
  out[n++] = Slot(s, EFFECT_SCRIPT_AMBIENT_MORPH);
  out[n++] = f.EffectBumpWOAMorph;
  out[n++] = f.EffectBumpWODMorph;
  if (technique >= 2) out[n++] = f.EffectBumpWODMixMorph;
  out[n++] = Slot(s, EFFECT_SCRIPT_BUMPWO_D_AMB_MORPH);
  return n;
}

// The ten effects a reflection into the target draws with.
int target_effects(QOR& s, const QORDrawFrame& f, CVertexBuffer** out) {
  CVertexBuffer* list[] = {Slot(s, EFFECT_SCRIPT_AMBIENT),
                           f.EffectBumpWO,
                           f.EffectBumpEnvmap,
                           f.EffectBumpEnvmapMorph,
                           Slot(s, EFFECT_SCRIPT_BUMP_ENVMAP_AMB),
                           Slot(s, EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_AMB),
                           f.EffectBumpWOMorph,
                           f.EffectBumpWOA,
                           Slot(s, EFFECT_SCRIPT_AMBIENT_MORPH),
                           f.EffectBumpWOAMorph};
  for (int i = 0; i < 10; i++) out[i] = list[i];
  return 10;
}

// Marks the mirrors of record j in the stencil; answers the mirror object
// (the last object walked).
CObject3D* mark_mirror(Call& c, int j) {
  QOR& s = *c.scene;
  C3DAPIBASE& api = *c.api;
  QORDrawFrame& f = *c.f;
  refl& r = f.reflectionPlanes[j];
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) f.world[i].drawTag = 0;
  api.ClearStencilBuffer();
  CMatrix id;
  id.Id();
  api.LoadReflectionMatrix(id);
  if (s.nbWorldObjects > 0 && r.objects.first) Recurs_pPVS(s, -1, r.objects.first->data, 0, 2);
  CObject3D* mirror = nullptr;
  for (CElement<int>* e = r.objects.first; e; e = e->next) {
    const int i = e->data;
    if (i < 0 || i >= s.nbWorldObjects || i >= QOR_MAX_OBJECTS) continue;
    CObject3D* o = s.WorldObjects[i];
    mirror = o;
    if (!o || !f.world[i].enabled || s.WorldTrees[i]) continue;
    api.LoadWorldMatrix(o->M);
    api.SetParams(PARAM_CULL, CULL_CCW);
    api.SetParams(PARAM_LIGHTING, 0);
    api.SetParams(PARAM_GROUP_LAYERS, PARTS_BLENDED);
    api.SetParams(PARAM_TARGET, PASS_STENCIL);
    api.SetParams(PARAM_STENCIL, STENCIL_SET_ONE);
    api.SetParams(PARAM_DEPTH, DEPTH_ON);
    api.SetParams(PARAM_DEPTH, DEPTH_WRITEOFF);
    if (f.worldSmoothing[i]) {
      CVertexBuffer* e2 = WorldEffect(s, i, Slot(s, EFFECT_SCRIPT_AMBIENT), Slot(s, EFFECT_SCRIPT_AMBIENT_MORPH));
      api.SetParams(PARAM_CULL, CULL_CCW);
      if (e2) {
        e2->setMatrix("REFLEC", id);
        e2->setMatrixWorld("WORLD");
        ObjectParams(f, f.world[i], e2);
        e2->setRGB("Ambient", s.InteriorColor.x, s.InteriorColor.y, s.InteriorColor.z);
      }
      DrawWith(api, s.WorldVB[i], e2, &f.ctxSmoothingAmbient);
    } else {
      DrawWith(api, s.WorldVB[i], nullptr, nullptr);
    }
  }
  return mirror;
}

void frame_pass_mode_back(Call& c) {
  c.api->LoadReflectionMatrix([] {
    CMatrix id;
    id.Id();
    return id;
  }());
  c.api->SetParams(PARAM_DEPTH, DEPTH_ON);
  c.api->SetParams(PARAM_DEPTH_BIAS, 0);
  PassModeOfFrame(c);
}

CMatrix reflection_of(const CPlane& p) {
  CMatrix r;
  r.Reflection(p.a, p.b, p.c, p.d);
  return r;
}

}  // namespace

void GatherMirrorPlanes(Call& c) {
  QOR& s = *c.scene;
  QORDrawFrame& f = *c.f;
  CVector d = c.target - c.eye;
  d.Normalise();
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = s.WorldObjects[i];
    if (!o || ObjectKind(o) != 0 || o->nPlanes < 1 || !f.world[i].enabled) continue;
    const int planes = o->nPlanes < MESH_MAX_PLANES ? o->nPlanes : MESH_MAX_PLANES;
    for (int k = 0; k < planes; k++) {
      const CPlane& p = o->Planes[k];
      const int j = matching_record(f, p);
      if (j >= 0) {
        f.reflectionPlanes[j].objects.Add(i);
        continue;
      }
      CVector n{p.a, p.b, p.c};
      n.Normalise();
      if (n.x * d.x + n.y * d.y + n.z * d.z >= 0.7f) continue;
      // A full table drops the new plane for this frame; planes already
      // recorded still take their objects.
      if (f.reflectionPlaneCount >= QOR_MIRROR_PLANES) {
        f.droppedMirrorPlanes++;
        continue;
      }
      refl& r = f.reflectionPlanes[f.reflectionPlaneCount++];
      r.plane = normalised(p);
      // The plane's blur as the script set it (setReflectionParameter).
      r.samples = o->PlaneBlurCount[k];
      r.step = o->PlaneBlurStep[k];
      r.objects.Add(i);
    }
  }
}

void FreeMirrorPlanes(QORDrawFrame& f) {
  const int n = f.reflectionPlaneCount < QOR_MIRROR_PLANES ? f.reflectionPlaneCount : QOR_MIRROR_PLANES;
  for (int j = 0; j < n; j++) f.reflectionPlanes[j].objects.Free();
}

void MirrorPasses(Call& c) {
  QOR& s = *c.scene;
  C3DAPIBASE& api = *c.api;
  QORDrawFrame& f = *c.f;
  // Plain world pass.
  if (!s.Settings.stencilPassEnabled && !s.InverseCulling) {
    for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
      CObject3D* o = s.WorldObjects[i];
      if (!o || !f.world[i].enabled || f.worldSmoothing[i] || s.WorldTrees[i]) continue;
      api.LoadWorldMatrix(o->M);
      if (ObjectKind(o) != 0) continue;
      api.SetParams(PARAM_CULL, CULL_ON);
      api.SetParams(PARAM_CULL, CULL_CCW);
      api.SetParams(PARAM_LIGHTING, 0);
      api.SetParams(PARAM_DEPTH, DEPTH_ON);
      api.SetParams(PARAM_DEPTH, DEPTH_LESSEQUAL);
      if (c.technique == 0) api.SetParams(PARAM_GROUP_LAYERS, PARTS_OPAQUE);
      DrawWith(api, s.WorldVB[i], nullptr, nullptr);
    }
  }
  const int mode = s.ReflectionMode;
  if (c.mirrors && c.mirrorPass && !s.InverseCulling && api.StencilAvailable) {
    CMatrix id;
    id.Id();
    if (mode == 0 && f.reflectionPlaneCount > 0) {
      // Darkening: the last record's mirrors are left marked and blacked out.
      api.ClearStencilBuffer();
      api.LoadReflectionMatrix(id);
      for (int j = 0; j < f.reflectionPlaneCount; j++) mark_mirror(c, j);
      api.SetParams(PARAM_BLEND, BLEND_OFF);
      api.SetParams(PARAM_CULL, CULL_CCW);
      api.SetParams(PARAM_TARGET, PASS_BOTH);
      api.SetParams(PARAM_STENCIL, STENCIL_EQUAL_ONE);
      api.SetParams(PARAM_DEPTH, DEPTH_OFF);
      api.SetTexture(TEXTURE_WHITE);
      api.Quad(0, 0, c.width, c.height, 0, 0, 1, 1, 0, 0, 0);
      api.Flush();
      api.SetParams(PARAM_TARGET, PASS_RENDER);
    }
    for (int j = 0; j < f.reflectionPlaneCount; j++) {
      refl& r = f.reflectionPlanes[j];
      CObject3D* mirror = mark_mirror(c, j);
      api.Flush();
      const CMatrix R = reflection_of(r.plane);
      if (mode == 0) {
        api.SetParams(PARAM_BLEND, BLEND_OFF);
        api.SetParams(PARAM_CULL, CULL_CCW);
        api.SetParams(PARAM_DEPTH, DEPTH_ON);
        api.SetParams(PARAM_TARGET, PASS_BOTH_WRITE_Z);
        api.SetParams(PARAM_STENCIL, STENCIL_EQUAL_ONE);
        api.SetParams(PARAM_DEPTH, DEPTH_GREATER);
        api.SetTexture(TEXTURE_WHITE);
        // Pushes the mirror's depth to the far plane inside its stencil mark.
        api.Quad(0, 0, c.width, c.height, 0, 0, 1, 1, 0, 0, 0);
        api.SetParams(PARAM_TARGET, PASS_BOTH);
        api.SetParams(PARAM_STENCIL, STENCIL_EQUAL_ONE);
        api.SetParams(PARAM_CULL, CULL_CCW);
        api.SetParams(PARAM_GROUP_LAYERS, PARTS_ALL);
        api.SetParams(PARAM_LIGHTING, 0);
        api.SetParams(PARAM_DEPTH, DEPTH_OFF);
        api.SetParams(PARAM_DEPTH, DEPTH_ON);
        api.SetParams(PARAM_DEPTH, DEPTH_LESSEQUAL);
        api.SetParams(PARAM_DEPTH_BIAS, 0);
        api.LoadReflectionMatrix(R);
        DrawSecondReality(s, &r, mirror, R, c.width, c.height);
      } else if (mode >= 1) {
        const int T = api.getState(STATE_RENDER_TARGET);
        api.SetParams(PARAM_TARGET, f.reflectionTarget);
        api.SetParams(PARAM_DEPTH, DEPTH_ON);
        api.SetParams(PARAM_STENCIL, STENCIL_ALWAYS);
        float qw = c.width, qh = c.height;
        if (s.WaterEffectScaling == 0 && T == API_SCREEN_TARGET) {
          qw = float(api.ScreenProjWidth > 0 ? api.ScreenProjWidth : api.RenderWidth);
          qh = float(api.ScreenProjHeight > 0 ? api.ScreenProjHeight : api.RenderHeight);
        }
        api.SetParams(PARAM_SECONDARY, 36);
        api.SetParams(PARAM_ALPHA_TEST, ALPHA_DISABLE);
        api.SetViewport(0, 0, api.GetWidth(), api.GetHeight());
        const int pw = api.ScreenProjWidth > 0 ? api.ScreenProjWidth : api.RenderWidth;
        const int ph = api.ScreenProjHeight > 0 ? api.ScreenProjHeight : api.RenderHeight;
        api.SetProjection(pw, ph);
        api.LoadViewMatrix(f.viewMatrix);
        CVertexBuffer* list[16];
        const int n = target_effects(s, f, list);
        for (int k = 0; k < n; k++)
          if (list[k]) list[k]->setMatrixViewProj("VIEWPROJ");
        api.SetParams(PARAM_TARGET, PASS_RENDER);
        if (j == 0) api.ClearVideoAndZBuffer();
        api.SetParams(PARAM_CULL, CULL_CCW);
        api.SetParams(PARAM_GROUP_LAYERS, PARTS_ALL);
        api.SetParams(PARAM_LIGHTING, 0);
        api.SetParams(PARAM_DEPTH, DEPTH_ON);
        api.SetParams(PARAM_DEPTH, DEPTH_LESSEQUAL);
        api.SetParams(PARAM_DEPTH_BIAS, 0);
        api.LoadReflectionMatrix(R);
        DrawSecondReality(s, &r, mirror, R, c.width, c.height);
        BackToDrawingSurface(s, T);
        if (T == API_SCREEN_TARGET) api.SetViewport(0, 0, pw, ph);
        else api.SetViewport(0, 0, api.GetWidth(), api.GetHeight());
        api.SetProjection(pw, ph);
        api.LoadViewMatrix(f.viewMatrix);
        for (int k = 0; k < n; k++)
          if (list[k]) list[k]->setMatrixViewProj("VIEWPROJ");
        if (mode == 1) {
          api.SetParams(PARAM_DEPTH_BIAS, 0);
          api.SetParams(PARAM_BLEND, BLEND_ON);
          api.SetParams(PARAM_CULL, CULL_CCW);
          api.SetParams(PARAM_DEPTH, c.technique == 3 ? DEPTH_OFF : DEPTH_ON);
          api.SetParams(PARAM_TARGET, PASS_BOTH);
          api.SetParams(PARAM_STENCIL, STENCIL_EQUAL_ONE);
          api.SetTexture(f.reflectionTexture);
          CVertexBuffer* dof = r.samples >= 1 ? Slot(s, EFFECT_SCRIPT_SHADER_DOF) : nullptr;
          if (dof) {
            dof->setVector4("PARAMS", CVector4{0.0f, r.step, 1.0f, 1.0f / float(r.samples)});
            api.SetOverClassQuadEffect(dof);
          }
          api.Quad(0, 0, c.width, c.height, 0, 0, c.width / qw, c.height / qh, 1, 1, 1, 1);
          api.Flush();
          if (dof) api.SetOverClassQuadEffect(nullptr);
          api.SetParams(PARAM_TARGET, PASS_RENDER);
          api.SetParams(PARAM_CULL, CULL_CCW);
          api.SetParams(PARAM_GROUP_LAYERS, PARTS_ALL);
          api.SetParams(PARAM_LIGHTING, 0);
          api.SetParams(PARAM_DEPTH, DEPTH_OFF);
          api.SetParams(PARAM_DEPTH, DEPTH_ON);
          api.SetParams(PARAM_DEPTH, DEPTH_LESSEQUAL);
          api.SetParams(PARAM_BLEND, BLEND_OFF);
        }
      }
      frame_pass_mode_back(c);
    }
    api.LoadReflectionMatrix(id);
    api.SetParams(PARAM_TARGET, PASS_RENDER);
  }
  FreeMirrorPlanes(f);
  CVertexBuffer* list[20];
  const int n = view_effects(s, f, c.technique, list);
  ViewProjTo(api, list, n);
}

}  // namespace qor_draw
