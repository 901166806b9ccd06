// Stencil shadow volumes of one light (technique 0): the casters' edge
// buffers extruded from the light and counted into the stencil buffer, so
// that the light's lit pass leaves the shadowed pixels (count not zero)
// unlit. A caster throws a volume only for the lights its slots give it;
// an outdoor caster throws the daylight's from a temporary light far up the
// sun's direction, held in the render API's spare light record.
#include <cmath>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/builtin_effects.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "scene/draw/clone_pose.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_contexts.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/secondary.h"
#include "scene/skeletons.h"

bool Conic(CVector& apex, CVector& axis, CVector& point, float factor) {
  const float len2 = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
  if (!(len2 > 0.0f)) return false;
  const CVector to = point - apex;
  const float t = (to.x * axis.x + to.y * axis.y + to.z * axis.z) / len2;
  if (t < 0.0f) return false;
  axis = axis * t;
  const CVector off = to - axis;
  const float d = off.Norme();
  if (d >= t * factor) return t > 1.0f;
  return t + factor / std::sqrt(len2) >= 1.0f;
}

bool qor_draw::OcclusionShadows(QOR& s, CVector& point, CMatrix& view) {
  // Depth along the view: the point through the view matrix's third column.
  const float z = point.x * view.m[2] + point.y * view.m[6] + point.z * view.m[10] + view.m[14];
  return z <= DrawFrameOf(s).shadowFar;
}

void qor_draw::DrawObjShadowVolume(QOR& s, CVertexBuffer* edges, CObject3D* object, CVector position, CVector lightPosition,
                              float length) {
  if (!edges || !s.RenderApi) return;
  (void)position;
  C3DAPIBASE& api = *s.RenderApi;
  if (CVertexBuffer* ctx = ObjectContext(object, DRAW_CONTEXT_EDGES)) {
    // The object's edges context extrudes the buffer in place of the
    // built-in route, with the object's vectors.
    ShadowVolumePass(&api, ctx, lightPosition, length);
    ctx->setVector4("VSParams", object->VSParams);
    ctx->setVector4("PSParams", object->PSParams);
    api.SetEffect(ctx);
    api.SetEffectContext(nullptr);
    api.SetVertexBuffer(edges);
    api.DrawVertexBuffer();
    api.SetEffect(nullptr);
    return;
  }
  if ((edges->Type & VB_EFFECT) && edges->Program) {
    // The buffer's own extrusion effect (a skinned object's edges, posed by
    // the palette its pose gave them), counted as the render API counts
    // the built-in ones.
    ShadowVolumePass(&api, edges, lightPosition, length);
  } else {
    // The render API's extrusion route reads the buffer's own length.
    edges->ShadowExtrusion = (object ? object->Radius : 0.0f) * 1.4f + s.ShadowVolumeLength;
  }
  api.SetEffect(nullptr);
  api.SetEffectContext(nullptr);
  api.SetVertexBuffer(edges);
  api.DrawVertexBuffer();
}

void qor_draw::DrawObjMorphShadowVolume(QOR& s, CVertexBuffer* edges, CObject3D* object, CVector position,
                                   CVector lightPosition, float length) {
  if (!edges) return;
  MorphKeysOf(object, edges, nullptr);
  DrawObjShadowVolume(s, edges, object, position, lightPosition, length);
}

namespace {

// The daylight's temporary light for a caster at P: far up the sun's
// direction, in the render API's spare record.
int daylight_light(QOR& s, const CVector& P) {
  C3DAPIBASE& api = *s.RenderApi;
  api.SetSpareLight(P - s.SunDirection * 100.0f, s.DaylightColor.x, s.DaylightColor.y, s.DaylightColor.z, 0.0f,
                    100.0f);
  return API_SPARE_LIGHT;
}

// Position of the light an edge buffer is extruded from; false when n names
// none (hooks may have changed the light count since the tables were built).
bool volume_light(const C3DAPIBASE& api, int n, CVector* at) {
  if (n == API_SPARE_LIGHT) {
    *at = api.SpareLight.Position;
    return true;
  }
  if (n < 0 || n >= api.LightCount || n >= API_LIGHTS) return false;
  *at = api.Lights[n].Position;
  return true;
}

// Edge buffer vb at world matrix M extruded from light n.
bool draw_volume(QOR& q, CVertexBuffer* vb, CObject3D* o, const CMatrix& M, int n, float length, bool morph) {
  CVector lp;
  if (!vb || !q.RenderApi || !volume_light(*q.RenderApi, n, &lp)) return false;
  vb->ShadowLight = n;
  vb->ShadowExtrusion = length;
  q.RenderApi->LoadWorldMatrix(M);
  const CVector P = M.getTranslation();
  if (morph) qor_draw::DrawObjMorphShadowVolume(q, vb, o, P, lp, length);
  else qor_draw::DrawObjShadowVolume(q, vb, o, P, lp, length);
  return true;
}

// Tree clone c of scene s (a clone of a world object with a bone tree):
// its volume from light `light`, its edges extruded in the pose its own
// keys or its own pose give the shared tree, at its matrix. It casts as
// its world object does (that object's light choice, no container: the
// daylight alone).
bool tree_clone_volume(QOR& s, QOR& drawing, const QORClone& c, int light, ClonePoseKeeper& keeper) {
  const int i = c.object;
  CObject3D* o = s.WorldObjects[i];
  CVertexBuffer* vb = s.WorldShadowVB[i];
  if (light != LIGHT_SUN || !o || !o->Shadowed || !vb || !(vb->Type & VB_EDGES)) return false;
  if (!PoseClone(s, c, keeper)) return false;
  SkinPosedWorldObject(s, i);
  const CMatrix M = CloneTreeWorld(c);
  const int from = daylight_light(drawing, M.getTranslation());
  return draw_volume(s, vb, o, M, from, o->Radius + drawing.ShadowVolumeLength, false);
}

}  // namespace

bool qor_draw::ClonesStencilBufferShadowing(QOR& s, int light, QOR* primary) {
  if (!s.RenderApi || !s.DrawClones) return false;
  QOR& drawing = primary ? *primary : s;
  bool drawn = false;
  const int n = s.nbClones < QOR_MAX_CLONES ? s.nbClones : QOR_MAX_CLONES;
  ClonePoseKeeper keeper;
  for (int i = 0; i < n; i++) {
    QORClone& c = s.Clones[i];
    if (!c.visible || !c.enabled || !c.shadow) continue;
    if (c.type == CLONE_WORLD && WorldIndexOk(s, c.object) && s.WorldTrees[c.object]) {
      if (tree_clone_volume(s, drawing, c, light, keeper)) drawn = true;
      continue;
    }
    // A clone of a world object names a world object, not an added one.
    if (c.type != CLONE_ADDED && c.type != CLONE_ADDED_MORPH) continue;
    if (c.object < 0 || c.object >= s.nbAddedObjects) continue;
    CObject3D* o = s.AddedObjects[c.object];
    CVertexBuffer* vb = s.AddedEdgeVB[c.object];
    if (!o || !vb || !o->Shadowed) continue;
    const CVector P = c.world.getTranslation();
    const int container = drawing.WO_w_added(P);
    int s0, s1, s2;
    LightSort(s, o, P, container, &s0, &s1, &s2, &drawing);
    if (s0 != light) continue;
    int from = light;
    if (light == LIGHT_SUN) {
      if (container >= 0) continue;  // indoors: no daylight
      from = daylight_light(drawing, P);
    } else if (light < 0) {
      continue;
    }
    if (draw_volume(s, vb, o, c.world, from, o->Radius + drawing.ShadowVolumeLength, HasKeys(s, c.object) > 0))
      drawn = true;
  }
  s.RenderApi->SetParams(PARAM_DEPTH_BIAS, 0);
  return drawn;
}

namespace qor_draw {

int TreeShadowVolume(QOR& q, int light, int index, const CVector& position, QOR* scene) {
  QOR& drawing = scene ? *scene : q;
  CVertexBuffer* vb = q.WorldShadowVB[index];
  CObject3D* o = q.WorldObjects[index];
  if (!vb || !o || !(vb->Type & VB_EDGES)) return 0;
  const int from = light == LIGHT_SUN ? daylight_light(drawing, position) : light;
  if (q.WorldTrees[index]) q.PoseSkinnedWorldObject(index);
  return draw_volume(q, vb, o, o->M, from, o->Radius + drawing.ShadowVolumeLength, false) ? 1 : 0;
}

namespace {

constexpr int kNoVolume = 8;  // outdoorMode bit: the object throws no volume

int slot_of(const CObject3D* o, int base, int t) { return o ? o->Params[base + t] : -1; }

// One light's volume pass over the casters of a scene (the drawing scene
// or a secondary one drawn in it).
struct Volumes {
  Call& c;
  QOR& s;           // the scene being drawn
  C3DAPIBASE& api;
  QORDrawFrame& f;
  int m, L;
  bool drawn = false;

  // The slots an added object of scene q casts by; false when it does not
  // cast for L in the table being drawn.
  bool casts_for(QOR& q, int k, CObject3D* a, int container, const CVector& P) const {
    if (!f.pointShadows) {
      int s0, s1, s2;
      LightSort(q, a, P, container, &s0, &s1, &s2, &s);
      return s0 == L;
    }
    int slots[3];
    const CObject3D* w = container >= 0 ? s.WorldObjects[container] : nullptr;
    for (int t = 0; t < 3; t++)
      slots[t] = w ? slot_of(w, LIGHT_BLOCK_LIGHTS, t) : slot_of(a, LIGHT_BLOCK_NEAR, t);
    if ((a->Attribut & 3) == 2 && DrawFrameOf(q).added[k].passTag) slots[0] = LIGHT_SUN;
    return slots[m] == L;
  }

  // Draws the volume of an edge buffer from light n; with the eye outside
  // the object's shadow cone only the edge quads (no caps).
  void volume(QOR& q, int k, CObject3D* a, CVertexBuffer* vb, int n, float length, bool coneTest) {
    CVector lp;
    if (!volume_light(api, n, &lp)) return;
    const int all = vb->nIndices;
    if (coneTest) {
      CVector T = a->M.getTranslation() + DrawFrameOf(q).added[k].centreOffset;
      CVector D = T - lp;
      CVector eye = c.eye;
      if (!Conic(lp, D, eye, DrawFrameOf(q).added[k].shadowConeRadius)) vb->nIndices = 3 * vb->EdgeTriangles;
    }
    if (draw_volume(q, vb, a, a->M, n, length, HasKeys(q, k) > 0)) drawn = true;
    vb->nIndices = all;
  }

  // Added object k of scene q, contained by world object `container` of
  // the drawing scene (-1 none). A secondary scene's objects throw the
  // daylight's volume only while the frame does not skip its shadows.
  void added(QOR& q, int k, int container, bool secondary) {
    CObject3D* a = q.AddedObjects[k];
    if (!a || !q.AddedVisible[k] || !a->Shadowed || (a->Attribut & kNoVolume)) return;
    if (!DrawFrameOf(q).added[k].enabled) return;
    if (container >= 0 && !f.world[container].enabled) return;
    SetMorph(q, k);
    const CVector P = a->M.getTranslation();
    if (!casts_for(q, k, a, container, P)) return;
    CVertexBuffer* vb = q.AddedEdgeVB[k];
    if (!vb) return;
    const bool cone = s.IsSecondary && f.addedUnlit[k] >= 0;
    CVector at = P;
    CMatrix view = f.frameView;
    if (L == LIGHT_SUN && (a->Attribut & 3) == 2) {
      if (secondary && f.skipDaylightShadow) return;
      if (OcclusionShadows(q, at, view))
        volume(q, k, a, vb, daylight_light(s, P), a->Radius * 1.4f + s.ShadowVolumeLength, cone);
      return;
    }
    // A negative light that is not the daylight of an outdoor caster has no
    // record to extrude from: no volume.
    if (L < 0) return;
    const bool outdoorMode = (a->Attribut & 3) != 0;
    if (outdoorMode && !OcclusionShadows(q, at, view)) return;
    volume(q, k, a, vb, L, a->Radius + s.ShadowVolumeLength, cone && outdoorMode);
  }

  void clones(QOR& q) {
    api.SetParams(PARAM_DEPTH_BIAS, 1);
    if (ClonesStencilBufferShadowing(q, L, &s)) drawn = true;
    api.SetParams(PARAM_DEPTH_BIAS, 0);
  }

  // Skinned world object i of scene q at matrix M, in world object
  // `container` of the drawing scene (the scene's own stand in none).
  void skinned(QOR& q, int i, const CMatrix& M, int container) {
    CObject3D* w = q.WorldObjects[i];
    if (!w) return;
    const CVector P = M.getTranslation();
    container = SafeContainer(s, container);
    int s0, s1, s2;
    LightSort(s, nullptr, P, container, &s0, &s1, &s2, &s);
    api.LoadWorldMatrix(M);
    int light;
    if (container < 0) {
      if (L != LIGHT_SUN) return;
      light = LIGHT_SUN;
    } else {
      if (s0 != L) return;
      light = L;
    }
    if (WorldObjectTreeDrawing(q, light, i, container, P, 1, 0, &s)) drawn = true;
  }

  void own_scene() {
    const int na = s.nbAddedObjects < QOR_MAX_OBJECTS ? s.nbAddedObjects : QOR_MAX_OBJECTS;
    for (int k = 0; k < na; k++) added(s, k, SafeContainer(s, s.AddedOwner[k]), false);
    clones(s);
    const int nw = s.nbWorldObjects < QOR_MAX_OBJECTS ? s.nbWorldObjects : QOR_MAX_OBJECTS;
    for (int i = 0; i < nw; i++)
      if (s.WorldObjects[i] && f.world[i].passTag == 1) skinned(s, i, s.WorldObjects[i]->M, -1);
  }

  void secondary(SecondaryScene& S) {
    QOR& q = *S.scene;
    popDataClones(&S);  // the slot's placement and clones into its scene
    api.SetEffect(nullptr);
    api.SetEffectContext(nullptr);
    clones(q);
    const int nw = q.nbWorldObjects < QOR_MAX_OBJECTS ? q.nbWorldObjects : QOR_MAX_OBJECTS;
    for (int j = 0; j < nw; j++) {
      CObject3D* w = q.WorldObjects[j];
      if (!w || S.worldEnabled[j] != 1 || !S.worldPlaced[j]) continue;
      w->M = *S.worldPlaced[j];
      skinned(q, j, w->M, S.worldContainer[j]);
    }
    const int na = q.nbAddedObjects < QOR_MAX_OBJECTS ? q.nbAddedObjects : QOR_MAX_OBJECTS;
    for (int k = 0; k < na; k++) {
      CObject3D* a = q.AddedObjects[k];
      if (!a || !S.addedPlaced[k]) continue;
      // The container names a world object of the drawing scene.
      const int container = S.addedContainer[k];
      if (container >= 0 && !WorldIndexOk(s, container)) continue;
      DrawFrameOf(q).added[k].enabled = S.addedEnabled[k];
      a->M = *S.addedPlaced[k];
      added(q, k, container, true);
    }
  }
};

}  // namespace

bool StencilShadowVolumes(Call& c, int m, int L) {
  QOR& s = *c.scene;
  C3DAPIBASE& api = *c.api;
  QORDrawFrame& f = *c.f;
  Volumes v{c, s, api, f, m, L};
  v.own_scene();
  if (!f.unregistered)
    for (CElement<SecondaryScene*>* e = s.RegisteredScenes.first; e; e = e->next) {
      SecondaryScene* S = e->data;
      if (!S || !S->scene || S->scene == &s || !S->placed) continue;
      v.secondary(*S);
    }
  api.SetParams(PARAM_TARGET, PASS_BOTH);
  api.SetParams(PARAM_STENCIL, STENCIL_NOT_ZERO);
  api.SetParams(PARAM_DEPTH_BIAS, 0);
  api.SetParams(PARAM_SPARE_FLAG, 0);
  api.SetParams(PARAM_ALPHA_TEST, ALPHA_DISABLE);
  api.SetParams(PARAM_CULL, CULL_ON);
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) f.world[i].drawTag = 0;
  return v.drawn;
}

}  // namespace qor_draw
