// One render-API light added at once over what the frame drew: a point
// light, a spot light, or a spot projecting a texture (a secondary scene
// drawn under a light by its script's caller). Every visible
// world and added object in the light's reach is drawn again through the
// light's per-pixel effect, adding its colour where the depth test finds
// the object's surface; with shadows, the shadow volumes of the added
// objects in reach are counted into the stencil buffer first, and the light
// reaches only the pixels outside them.
#include <cmath>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"
#include "scene/draw_frame.h"
#include "scene/draw_phases.h"
#include "scene/effect_slots.h"

using namespace qor_draw;

namespace {

enum class Kind { Point, Spot, SpotMap };

// globalActualLight while each kind is drawn.
int actual_light(Kind k) { return k == Kind::Point ? -1 : k == Kind::Spot ? -2 : -3; }

int effect_slot(Kind k) {
  return k == Kind::Point  ? EFFECT_SCRIPT_DYNAMIC_POINT
         : k == Kind::Spot ? EFFECT_SCRIPT_DYNAMIC_SPOT
                           : EFFECT_SCRIPT_DYNAMIC_SPOT_MAP;
}

const CMatrix& placed(CObject3D* o) {
  if (o->Placed != MATRIX_MODE_STORED) o->M = o->PlacementMatrix();
  return o->M;
}

// Whether the object's box, placed by M, comes within the light's range.
bool in_reach(const CObject3D* o, const CMatrix& M, const LightRecord& l) {
  const CVector lo{o->XMin, o->YMin, o->ZMin}, hi{o->XMax, o->YMax, o->ZMax};
  const CVector centre = ((lo + hi) * 0.5f) * M;
  float radius = 0.0f;
  for (int k = 0; k < 8; k++) {
    const CVector corner{k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z};
    const float d = (corner * M - centre).Norme();
    if (d > radius) radius = d;
  }
  return (l.Position - centre).Norme() - radius < l.Range;
}

// Two unit vectors across the spot's axis: the projected texture's x and y.
void spot_frame(const CVector& w, CVector* u, CVector* v) {
  const CVector up = std::fabs(w.y) > 0.99f ? CVector{1, 0, 0} : CVector{0, 1, 0};
  *u = cross(up, w);
  u->Normalise();
  *v = cross(w, *u);
}

// The pass's effect context: each face group binds its own texture.
bool bind_group_texture(CVertexBuffer* e, int nt, int, int) {
  e->setTexture("Tex", nt);
  return true;
}

CContextEffectParameters* group_textures() {
  static CContextEffectParameters* ctx = [] {
    static CContextEffectParameters c;
    c.reset();
    c.setContextFunction(bind_group_texture);
    return &c;
  }();
  return ctx;
}

struct DynamicPass {
  QOR& s;
  C3DAPIBASE& api;
  int n;
  Kind kind;
  CVertexBuffer* e = nullptr;

  void draw(CObject3D* o, CVertexBuffer* vb) const {
    if (!o || !vb) return;
    const CMatrix& M = placed(o);
    if (!in_reach(o, M, api.Lights[n])) return;
    api.LoadWorldMatrix(M);
    e->setMatrixWorld("WORLD");
    e->setMatrixViewProj("VIEWPROJ");
    api.SetVertexBuffer(vb);
    api.DrawVertexBuffer();
  }

  void objects() const {
    const int nw = s.nbWorldObjects < QOR_MAX_OBJECTS ? s.nbWorldObjects : QOR_MAX_OBJECTS;
    for (int i = 0; i < nw; i++) {
      CObject3D* o = s.WorldObjects[i];
      // Morphing and skinned objects take their poses from effects of
      // their own, which this pass does not carry.
      if (!o || !s.WorldVisible[i] || o->nKeys > 0 || s.WorldTrees[i]) continue;
      draw(o, s.WorldVB[i] ? s.WorldVB[i] : o->VB);
    }
    const int na = s.nbAddedObjects < QOR_MAX_OBJECTS ? s.nbAddedObjects : QOR_MAX_OBJECTS;
    for (int k = 0; k < na; k++) {
      CObject3D* o = s.AddedObjects[k];
      if (!o || !s.AddedVisible[k] || s.AddedDrawFlat[k] || s.HasKeys(k) > 0) continue;
      draw(o, s.AddedVB[k] ? s.AddedVB[k] : o->VB);
    }
  }

  // The shadow volumes of the added objects in reach counted into the
  // stencil buffer (the render API's two-sided count of an edge buffer):
  // the lit pass then draws where the count is zero.
  void shadow_volumes() const {
    api.ClearStencilBuffer();
    api.SetParams(PARAM_DEPTH_BIAS, 0);
    api.SetParams(PARAM_DEPTH, DEPTH_ON);
    api.SetParams(PARAM_DEPTH, DEPTH_LESSEQUAL);
    api.SetParams(PARAM_DEPTH, DEPTH_WRITEOFF);
    const LightRecord& l = api.Lights[n];
    const int na = s.nbAddedObjects < QOR_MAX_OBJECTS ? s.nbAddedObjects : QOR_MAX_OBJECTS;
    for (int k = 0; k < na; k++) {
      CObject3D* o = s.AddedObjects[k];
      CVertexBuffer* edges = s.AddedEdgeVB[k];
      if (!o || !edges || !s.AddedVisible[k] || !o->Shadowed || s.HasKeys(k) > 0) continue;
      const CMatrix& M = placed(o);
      if (!in_reach(o, M, l)) continue;
      const float length = o->Radius * 1.4f + s.ShadowVolumeLength;
      edges->ShadowLight = n;
      edges->ShadowExtrusion = length;
      api.LoadWorldMatrix(M);
      s.DrawObjShadowVolume(edges, o, M.getTranslation(), l.Position, length);
    }
  }

  void run(bool shadows) {
    globalActualLight = actual_light(kind);
    api.SetParams(PARAM_TARGET, PASS_RENDER);
    if (shadows) shadow_volumes();
    api.SetParams(PARAM_CULL, s.InverseCulling ? CULL_CW : CULL_CCW);
    // Depth tested (equal passes: the surfaces are drawn already), not written.
    api.SetParams(PARAM_DEPTH, DEPTH_ON);
    api.SetParams(PARAM_DEPTH, DEPTH_LESSEQUAL);
    api.SetParams(PARAM_DEPTH, DEPTH_WRITEOFF);
    api.SetParams(PARAM_GROUP_LAYERS, PARTS_ALL);
    if (shadows) {
      api.SetParams(PARAM_TARGET, PASS_BOTH);
      api.SetParams(PARAM_STENCIL, STENCIL_EQUAL_ZERO);
    }
    api.SetParams(PARAM_BLEND, BLEND_ADD);
    api.SetEffectContext(group_textures());
    api.SetEffect(e);
    objects();
    api.SetEffect(nullptr);
    api.SetEffectContext(nullptr);
    api.SetParams(PARAM_BLEND, BLEND_OFF);
    api.SetParams(PARAM_DEPTH, DEPTH_ON);
    if (shadows) api.SetParams(PARAM_TARGET, PASS_RENDER);
    api.LoadWorldMatrixId();
    globalActualLight = 0;
  }
};

// The effect of the pass with light n's parameters; null when there is no
// such light or the scene has no effect for the kind.
CVertexBuffer* light_effect(QOR& s, int n, Kind kind) {
  if (!s.RenderApi || n < 0 || n >= API_LIGHTS || !s.RenderApi->LightDefined[n]) return nullptr;
  if (s.RenderApi->Lights[n].Directional) return nullptr;
  CVertexBuffer* e = SceneEffect(&s, effect_slot(kind));
  if (e) LightParams(*s.RenderApi, e, n);
  return e;
}

// The spot's axis on its effect; false for an axis of no length.
bool spot_axis(CVertexBuffer* e, CVector dir, bool frame) {
  if (!(dir.Norme() > 1e-6f)) return false;
  dir.Normalise();
  e->setVector4("SpotDir", CVector4{dir.x, dir.y, dir.z, 0});
  if (frame) {
    CVector u, v;
    spot_frame(dir, &u, &v);
    e->setVector4("SpotU", CVector4{u.x, u.y, u.z, 0});
    e->setVector4("SpotV", CVector4{v.x, v.y, v.z, 0});
  }
  return true;
}

}  // namespace

bool QOR::DrawDynamicLight(int light, int shadows) {
  CVertexBuffer* e = light_effect(*this, light, Kind::Point);
  if (!e) return false;
  DynamicPass{*this, *RenderApi, light, Kind::Point, e}.run(shadows != 0);
  return true;
}

bool QOR::DrawSpotLight(int light, CVector direction, int shadows) {
  CVertexBuffer* e = light_effect(*this, light, Kind::Spot);
  if (!e || !spot_axis(e, direction, false)) return false;
  DynamicPass{*this, *RenderApi, light, Kind::Spot, e}.run(shadows != 0);
  return true;
}

bool QOR::DrawSpotLightMap(int light, CVector direction, int shadows, int texture) {
  CVertexBuffer* e = light_effect(*this, light, Kind::SpotMap);
  if (!e || texture < 0 || texture >= API_TEXTURE_SLOTS || !RenderApi->IsActiveTexture(texture) || !spot_axis(e, direction, true)) return false;
  e->setTexture("Projected", texture);
  DynamicPass{*this, *RenderApi, light, Kind::SpotMap, e}.run(shadows != 0);
  return true;
}

bool UpdateShaderSpot(QOR* scene, float r) {
  if (!scene || !(r > 0.0f)) return false;
  CVertexBuffer* e = SceneEffect(scene, EFFECT_SCRIPT_DYNAMIC_SPOT_MAP);
  if (!e) return false;
  e->setVector4("Radius", CVector4{1.0f / r, -1.0f / r, 0, 0});
  return true;
}
