// One render-API light added at once over what the frame drew: a point
// light, a spot light, or a spot projecting a texture (a script's extra
// light, or a secondary scene drawn under a light by its script's caller).
// Every visible world and added object in the light's reach is drawn again
// through the light's per-pixel effect, adding its colour where the depth
// test finds the object's surface: plain, morphing and skinned meshes each
// through their form of the effect, the clones where they stand, and the
// objects of the registered secondary scenes placed this frame where the
// frame placed them. With shadows, the shadow volumes of every shadowed
// object in reach are counted into the stencil buffer first, and the light
// reaches only the pixels outside them.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/effect_slots.h"
#include "scene/scene_run.h"
#include "scene/secondary.h"
#include "scene/skeletons.h"

using namespace qor_draw;

namespace {

enum class Kind { Point, Spot, SpotMap };

// globalActualLight while each kind is drawn.
int actual_light(Kind k) { return k == Kind::Point ? -1 : k == Kind::Spot ? -2 : -3; }

// The pass's effects: plain meshes, morphing meshes, skinned meshes.
struct PassEffects {
  CVertexBuffer *plain = nullptr, *morph = nullptr, *skinned = nullptr;
  template <typename F>
  void each(F f) const {
    for (CVertexBuffer* e : {plain, morph, skinned})
      if (e) f(e);
  }
};

PassEffects effects_of(QOR& s, Kind k) {
  const int slots[3][3] = {
      {EFFECT_SCRIPT_DYNAMIC_POINT, EFFECT_SCRIPT_DYNAMIC_POINT_MORPH, EFFECT_SCRIPT_DYNAMIC_POINT_SKINNED},
      {EFFECT_SCRIPT_DYNAMIC_SPOT, EFFECT_SCRIPT_DYNAMIC_SPOT_MORPH, EFFECT_SCRIPT_DYNAMIC_SPOT_SKINNED},
      {EFFECT_SCRIPT_DYNAMIC_SPOT_MAP, EFFECT_SCRIPT_DYNAMIC_SPOT_MAP_MORPH, EFFECT_SCRIPT_DYNAMIC_SPOT_MAP_SKINNED}};
  const int* n = slots[k == Kind::Point ? 0 : k == Kind::Spot ? 1 : 2];
  return {SceneEffect(&s, n[0]), SceneEffect(&s, n[1]), SceneEffect(&s, n[2])};
}

int world_count(const QOR& s) { return s.nbWorldObjects < QOR_MAX_OBJECTS ? s.nbWorldObjects : QOR_MAX_OBJECTS; }
int added_count(const QOR& s) { return s.nbAddedObjects < QOR_MAX_OBJECTS ? s.nbAddedObjects : QOR_MAX_OBJECTS; }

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
  PassEffects fx;
  // The spot's axis and frame, reach and projected texture, as the pass's
  // effects have them, for the objects' contexts.
  CVector4 spotDir{0, 0, 0, 0}, spotU{0, 0, 0, 0}, spotV{0, 0, 0, 0};
  float spotReach = 0.0f;
  int projected = -1;
  bool shadows = false;

  const LightRecord& light() const { return api.Lights[n]; }

  // The object's shader context of this pass: a spot projecting a texture
  // takes its spot-mapping context (its spotlight one with shadows), a
  // shadowed spot its spot one; null for the pass's own effect.
  CVertexBuffer* context_of(const CObject3D* o) const {
    if (!o) return nullptr;
    if (kind == Kind::SpotMap) return shadows ? o->ShadowSpotlightContext : o->SpotMappingContext;
    if (kind == Kind::Spot && shadows) return o->ShadowSpotContext;
    return nullptr;
  }

  // What the pass's effects were given, on a context.
  void prime(CVertexBuffer* e, const CObject3D* o) const {
    LightParams(api, e, n);
    if (kind != Kind::Point) e->setVector4("SpotDir", spotDir);
    if (kind == Kind::SpotMap) {
      e->setVector4("SpotU", spotU);
      e->setVector4("SpotV", spotV);
      if (spotReach > 0.0f) e->setVector4("Radius", CVector4{1.0f / spotReach, -1.0f / spotReach, 0, 0});
      e->setTexture("Projected", projected);
    }
    e->setVector4("VSParams", o->VSParams);
    e->setVector4("PSParams", o->PSParams);
  }

  // Buffer vb through effect e at world matrix M; `box` (null: always) is
  // tested against the light's reach first.
  void draw_through(CVertexBuffer* e, CVertexBuffer* vb, const CMatrix& M, const CObject3D* box) const {
    if (!e || !vb) return;
    if (box && !in_reach(box, M, light())) return;
    api.SetEffect(e);
    api.LoadWorldMatrix(M);
    e->setMatrixWorld("WORLD");
    e->setMatrixViewProj("VIEWPROJ");
    api.SetVertexBuffer(vb);
    api.DrawVertexBuffer();
  }

  // A mesh's buffer: a morphing buffer blends the object's two keys. With
  // `contexts` the object's context of the pass draws it when it has one.
  void mesh(const CObject3D* o, CVertexBuffer* vb, const CMatrix& M, bool contexts = true) const {
    if (!o || !vb) return;
    if (CVertexBuffer* ctx = contexts ? context_of(o) : nullptr) {
      prime(ctx, o);
      if (vb->Type & VB_MORPH) MorphKeysOf(o, vb, ctx);
      draw_through(ctx, vb, M, o);
      return;
    }
    if (vb->Type & VB_MORPH) {
      MorphKeysOf(o, vb, fx.morph);
      draw_through(fx.morph, vb, M, o);
    } else {
      draw_through(fx.plain, vb, M, o);
    }
  }

  // Skinned world object i of S at M in its current pose: on the GPU
  // through the skinned effect and the pose's bones, or its buffer posed
  // on the processor. Its rest box says nothing of where the pose puts
  // it, so the effect's range term alone bounds it.
  void skinned(QOR& S, int i, const CMatrix& M) const {
    CObject3D* o = S.WorldObjects[i];
    o->M = M;
    S.PoseSkinnedWorldObject(i);
    CVertexBuffer* vb = S.WorldVB[i];
    if (!vb) return;
    if (!(vb->Type & VB_SKINNING)) return draw_through(fx.plain, vb, M, nullptr);
    if (!fx.skinned) return;
    SkinPaletteTo(S.WorldTrees[i], fx.skinned);
    draw_through(fx.skinned, vb, M, nullptr);
  }

  void world(QOR& S, int i, const CMatrix& M) const {
    CObject3D* o = S.WorldObjects[i];
    if (S.WorldTrees[i]) return skinned(S, i, M);
    if (o->nFaces == 0) return;  // point clouds take no light
    mesh(o, S.WorldVB[i] ? S.WorldVB[i] : o->VB, M);
  }

  void added(QOR& S, int k, const CMatrix& M) const {
    CObject3D* o = S.AddedObjects[k];
    if (S.AddedDrawFlat[k]) return;
    SetMorph(S, k);
    mesh(o, S.AddedVB[k] ? S.AddedVB[k] : o->VB, M);
  }

  // The clones shown this frame, but those kept for their shadow alone.
  template <typename F>
  static void each_clone(QOR& S, F take) {
    if (!S.DrawClones) return;
    const int nc = S.nbClones < QOR_MAX_CLONES ? S.nbClones : QOR_MAX_CLONES;
    for (int i = 0; i < nc; i++) {
      QORClone& c = S.Clones[i];
      if (c.object < 0 || c.object >= added_count(S) || !c.visible || !c.enabled) continue;
      CObject3D* a = S.AddedObjects[c.object];
      if (a) take(c, a);
    }
  }

  void clones(QOR& S) const {
    each_clone(S, [&](QORClone& c, CObject3D* a) {
      if (c.onlyShadow) return;
      CVertexBuffer* vb = S.CloneVB[c.object] ? S.CloneVB[c.object] : S.AddedVB[c.object];
      SetMorph(S, c.object);
      mesh(a, vb ? vb : a->VB, c.world, false);
    });
  }

  // Every object of the scene, then those of its registered secondary
  // scenes placed this frame, each with its scene's textures current.
  template <typename World, typename Added, typename Clones>
  void walk(World world_fn, Added added_fn, Clones clones_fn) const {
    for (int i = 0; i < world_count(s); i++)
      if (s.WorldObjects[i] && s.WorldVisible[i])
        world_fn(s, i, s.WorldTrees[i] ? s.WorldObjects[i]->M : placed(s.WorldObjects[i]));
    for (int k = 0; k < added_count(s); k++)
      if (s.AddedObjects[k] && s.AddedVisible[k]) added_fn(s, k, placed(s.AddedObjects[k]));
    clones_fn(s);
    CTextureAPIContainer* textures = api.Textures;
    CTextureAPIContainer* lightmaps = api.Lightmaps;
    for (CElement<SecondaryScene*>* e = s.RegisteredScenes.first; e; e = e->next) {
      SecondaryScene* r = e->data;
      // A scene registered since the frame was placed has no placement.
      if (!r || !r->scene || r->scene == &s || !r->placed) continue;
      QOR& S = *r->scene;
      if (r->textures) api.SetTextureContainer(r->textures);
      if (r->lightmaps) api.SetLightmapContainer(r->lightmaps);
      popDataClones(r);
      for (int j = 0; j < world_count(S); j++)
        if (S.WorldObjects[j] && S.WorldVisible[j] && r->worldEnabled[j] == 1 && r->worldPlaced[j])
          world_fn(S, j, *r->worldPlaced[j]);
      for (int k = 0; k < added_count(S); k++) {
        CObject3D* A = InstanceAdded(*r, k);
        if (A) added_fn(S, k, *r->addedPlaced[k]);
      }
      clones_fn(S);
      if (textures) api.SetTextureContainer(textures);
      if (lightmaps) api.SetLightmapContainer(lightmaps);
    }
  }

  void objects() const {
    walk([&](QOR& S, int i, const CMatrix& M) { world(S, i, M); },
         [&](QOR& S, int k, const CMatrix& M) { added(S, k, M); }, [&](QOR& S) { clones(S); });
  }

  // Edge buffer `edges` of o at M extruded from the light.
  void volume(CVertexBuffer* edges, CObject3D* o, const CMatrix& M, bool morph, bool reach) const {
    if (!edges || !o || !o->Shadowed) return;
    if (reach && !in_reach(o, M, light())) return;
    const float length = o->Radius * 1.4f + s.ShadowVolumeLength;
    edges->ShadowLight = n;
    edges->ShadowExtrusion = length;
    api.LoadWorldMatrix(M);
    if (morph) DrawObjMorphShadowVolume(s, edges, o, M.getTranslation(), light().Position, length);
    else DrawObjShadowVolume(s, edges, o, M.getTranslation(), light().Position, length);
  }

  // The shadow volumes of every shadowed object in reach (world objects,
  // skinned ones in their pose, added objects, clones, and those of the
  // placed secondary scenes) counted into the stencil buffer (the render
  // API's two-sided count of an edge buffer): the lit pass then draws
  // where the count is zero.
  void shadow_volumes() const {
    api.ClearStencilBuffer();
    api.SetParams(PARAM_DEPTH_BIAS, 0);
    api.SetParams(PARAM_DEPTH, DEPTH_ON);
    api.SetParams(PARAM_DEPTH, DEPTH_LESSEQUAL);
    api.SetParams(PARAM_DEPTH, DEPTH_WRITEOFF);
    walk(
        [&](QOR& S, int i, const CMatrix& M) {
          CObject3D* o = S.WorldObjects[i];
          CVertexBuffer* edges = S.WorldShadowVB[i];
          // The second buffer of a world object is its edges only under
          // stencil shadows; else it may be its reflection buffer.
          if (!edges || !(edges->Type & VB_EDGES) || S.WorldReflectBuffer[i]) return;
          if (S.WorldTrees[i]) {
            o->M = M;
            S.PoseSkinnedWorldObject(i);
          }
          volume(edges, o, M, (edges->Type & VB_MORPH) != 0, !S.WorldTrees[i]);
        },
        [&](QOR& S, int k, const CMatrix& M) {
          SetMorph(S, k);
          volume(S.AddedEdgeVB[k], S.AddedObjects[k], M, HasKeys(S, k) > 0, true);
        },
        [&](QOR& S) {
          each_clone(S, [&](QORClone& c, CObject3D* a) {
            SetMorph(S, c.object);
            volume(S.AddedEdgeVB[c.object], a, c.world, HasKeys(S, c.object) > 0, true);
          });
        });
  }

  void run(bool with_shadows) {
    shadows = with_shadows;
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

// The effects of the pass with light n's parameters; none (plain null)
// when there is no such light or the scene has no effect for the kind.
PassEffects light_effects(QOR& s, int n, Kind kind) {
  if (!s.RenderApi || n < 0 || n >= API_LIGHTS || !s.RenderApi->LightDefined[n]) return {};
  if (s.RenderApi->Lights[n].Directional) return {};
  PassEffects fx = effects_of(s, kind);
  if (!fx.plain) return {};
  fx.each([&](CVertexBuffer* e) { LightParams(*s.RenderApi, e, n); });
  return fx;
}

// The spot's axis on the effects (and kept in the pass for the objects'
// contexts); false for an axis of no length.
bool spot_axis(DynamicPass& pass, CVector dir, bool frame) {
  if (!(dir.Norme() > 1e-6f)) return false;
  dir.Normalise();
  CVector u, v;
  spot_frame(dir, &u, &v);
  pass.spotDir = CVector4{dir.x, dir.y, dir.z, 0};
  pass.spotU = CVector4{u.x, u.y, u.z, 0};
  pass.spotV = CVector4{v.x, v.y, v.z, 0};
  pass.fx.each([&](CVertexBuffer* e) {
    e->setVector4("SpotDir", pass.spotDir);
    if (frame) {
      e->setVector4("SpotU", pass.spotU);
      e->setVector4("SpotV", pass.spotV);
    }
  });
  return true;
}

CVector4 spot_radius(float r) { return CVector4{1.0f / r, -1.0f / r, 0, 0}; }

}  // namespace

bool qor_draw::DrawDynamicLight(QOR& s, int light, int shadows) {
  const PassEffects fx = light_effects(s, light, Kind::Point);
  if (!fx.plain) return false;
  DynamicPass{s, *s.RenderApi, light, Kind::Point, fx}.run(shadows != 0);
  return true;
}

bool qor_draw::DrawSpotLight(QOR& s, int light, CVector direction, int shadows) {
  const PassEffects fx = light_effects(s, light, Kind::Spot);
  if (!fx.plain) return false;
  DynamicPass pass{s, *s.RenderApi, light, Kind::Spot, fx};
  if (!spot_axis(pass, direction, false)) return false;
  pass.run(shadows != 0);
  return true;
}

bool qor_draw::DrawSpotLightMap(QOR& s, int light, CVector direction, int shadows, int texture) {
  const PassEffects fx = light_effects(s, light, Kind::SpotMap);
  if (!fx.plain || texture < 0 || texture >= API_TEXTURE_SLOTS || !s.RenderApi->IsActiveTexture(texture)) return false;
  DynamicPass pass{s, *s.RenderApi, light, Kind::SpotMap, fx};
  if (!spot_axis(pass, direction, true)) return false;
  // The scene's own spot-map holder keeps the reach UpdateShaderSpot gave;
  // the shared morphing and skinned forms take it now.
  const float r = DrawFrameOf(s).spotRadius;
  for (CVertexBuffer* e : {fx.morph, fx.skinned})
    if (e && r > 0.0f) e->setVector4("Radius", spot_radius(r));
  fx.each([&](CVertexBuffer* e) { e->setTexture("Projected", texture); });
  pass.spotReach = r;
  pass.projected = texture;
  pass.run(shadows != 0);
  return true;
}

bool qor_draw::DrawOneLight(QOR& s, const OneLight& l) {
  if (!s.RenderApi || !(l.range > 0.0f)) return false;
  C3DAPIBASE& api = *s.RenderApi;
  const int n = api.LightCount;
  if (n < 0 || n >= API_LIGHTS) return false;
  api.SetLightPoint(n, l.position, l.colour.x, l.colour.y, l.colour.z, l.attenuation, l.range);
  SetupVarsShadowMapping(s, n);
  SetupBaseEffects(s);
  bool drawn = false;
  if (l.kind == OneLightKind::Point) drawn = DrawDynamicLight(s, n, l.shadows);
  else if (l.kind == OneLightKind::Spot) drawn = DrawSpotLight(s, n, l.axis, l.shadows);
  else drawn = UpdateShaderSpot(&s, l.range) && DrawSpotLightMap(s, n, l.axis, l.shadows, l.texture);
  api.LightCount = n;
  return drawn;
}

bool UpdateShaderSpot(QOR* scene, float r) {
  if (!scene || !(r > 0.0f)) return false;
  CVertexBuffer* e = SceneEffect(scene, EFFECT_SCRIPT_DYNAMIC_SPOT_MAP);
  if (!e) return false;
  e->setVector4("Radius", spot_radius(r));
  DrawFrameOf(*scene).spotRadius = r;
  return true;
}

namespace {

// Whether light j of an added object is defined: the first while its
// attenuation is above 0 or below -2, the second while above 0.
bool attached_present(const QORAttachedLight& l, int j) {
  return l.attenuation > 0.0f || (j == 0 && l.attenuation < -2.0f);
}

// The pre-shader record's light type after a light: 2 point, 3 spot,
// 4 spot projecting its texture.
int after_type(const QORAttachedLight& l) {
  if (l.direction == 666 || l.direction == -666) return 4;
  return l.direction != 0 ? 3 : 2;
}

// What the object sees along its own y axis, turned by M (the spots' axis).
CVector axis_of(const CMatrix& M, int direction) {
  const float sign = direction < 0 ? -1.0f : 1.0f;
  return CVector{0, sign, 0} * M - CVector{0, 0, 0} * M;
}

// The scene's visibility tables kept while a light narrows them.
struct KeptVisibility {
  QOR& s;
  uint8_t world[QOR_MAX_OBJECTS], added[QOR_MAX_OBJECTS];
  explicit KeptVisibility(QOR& q) : s(q) {
    memcpy(world, s.WorldVisible, sizeof world);
    memcpy(added, s.AddedVisible, sizeof added);
  }
  void restore() const {
    memcpy(s.WorldVisible, world, sizeof world);
    memcpy(s.AddedVisible, added, sizeof added);
  }
};

}  // namespace

void qor_draw::DrawDynamicLighting(QOR& s, bool shadows) {
  if (!s.RenderApi) return;
  C3DAPIBASE& api = *s.RenderApi;
  QORDrawFrame& f = DrawFrameOf(s);
  // Each light takes the first free record of the render API for its pass
  // and leaves the light count as it was.
  const int n = api.LightCount;
  if (n < 0 || n >= API_LIGHTS) return;
  // The tables are kept only once a light is found: most frames carry none.
  std::unique_ptr<KeptVisibility> kept;
  // Light j of added object k of `owner` (this scene or a secondary one)
  // standing at M; `own`: of this scene, whose objects it may narrow to.
  auto draw = [&](QOR& owner, int k, int j, const CMatrix& M, bool own) {
    const QORAttachedLight& l = owner.AttachedLights[(size_t)k][j];
    if (!attached_present(l, j)) return;
    if (!kept) kept = std::make_unique<KeptVisibility>(s);
    const CVector at = l.position * M;
    api.SetLightPoint(n, at, l.colour.r, l.colour.g, l.colour.b, l.attenuation, l.range);
    const int shadowing = shadows && l.castsShadows ? 1 : 0;
    if (own) {
      // A SELF light reaches its own object alone; a NOT THIS first light
      // all but its own object.
      if (l.scope == 0) {
        memset(s.WorldVisible, 0, sizeof s.WorldVisible);
        memset(s.AddedVisible, 0, sizeof s.AddedVisible);
        s.AddedVisible[k] = kept->added[k];
      } else if (j == 0 && s.AttachedNotThis[k]) {
        s.AddedVisible[k] = 0;
      }
    }
    // Unless every object in range is to be lit, the world objects lit are
    // those within the walk's depth of the one holding the light.
    if (!f.fullDrawDynamicLight && l.scope != 0) {
      const int holder = s.WO_w_added(at);
      if (holder >= 0) {
        qor_lighting::Recurs_CheckVisibility(s, -1, holder, 0, f.dynamicLightDepth);
        for (int i = 0; i < world_count(s); i++)
          if (!s.VisibilityMark[i]) s.WorldVisible[i] = 0;
      }
    }
    RunPreShaderHook(f, f.preShaderDynamic, n, shadowing, l.detail, 3);
    // A hook may have taken the light's record or the count.
    api.LightCount = n;
    if (l.direction == 666 || l.direction == -666) {
      UpdateShaderSpot(&s, l.range);
      DrawSpotLightMap(s, n, axis_of(M, l.direction), shadowing, l.shadowTexture);
    } else if (l.direction != 0) {
      DrawSpotLight(s, n, axis_of(M, l.direction), shadowing);
    } else {
      DrawDynamicLight(s, n, shadowing);
    }
    RunPreShaderHook(f, f.afterShaderDynamic, n, shadowing, l.detail, after_type(l));
    api.LightCount = n;
    kept->restore();
  };
  for (int k = 0; k < added_count(s); k++) {
    CObject3D* o = s.AddedObjects[k];
    // Each light restores the tables it narrowed, so they read as kept.
    if (!o || !s.AddedVisible[k]) continue;
    const CMatrix M = placed(o);
    for (int j = 0; j < 2; j++) draw(s, k, j, M, true);
  }
  for (CElement<SecondaryScene*>* e = s.RegisteredScenes.first; e; e = e->next) {
    SecondaryScene* r = e->data;
    if (!r || !r->scene || r->scene == &s || !r->placed || !(r->lightsOn || r->forceDynamicLights)) continue;
    QOR& S = *r->scene;
    for (int k = 0; k < added_count(S); k++)
      if (InstanceAdded(*r, k) && r->addedPlaced[k])
        for (int j = 0; j < 2; j++) draw(S, k, j, *r->addedPlaced[k], false);
  }
}
namespace qor_draw {

void ReflectedLights(QOR& s, const CMatrix& reflection, const std::vector<int>& world, const std::vector<int>& added) {
  // renderDrawLights(0) leaves the image unlit, as the rest of the frame.
  if (!s.RenderApi || !DrawFrameOf(s).drawLights) return;
  C3DAPIBASE& api = *s.RenderApi;
  const PassEffects fx = effects_of(s, Kind::Point);
  if (!fx.plain) return;
  // The pass mode stays the reflection's: in place, the stencil keeps the
  // light inside the mirror.
  globalActualLight = actual_light(Kind::Point);
  api.SetParams(PARAM_CULL, CULL_CW);
  api.SetParams(PARAM_DEPTH, DEPTH_ON);
  api.SetParams(PARAM_DEPTH, DEPTH_LESSEQUAL);
  api.SetParams(PARAM_DEPTH, DEPTH_WRITEOFF);
  api.SetParams(PARAM_GROUP_LAYERS, PARTS_ALL);
  // The base draw went through other effects: the biased test lets the
  // light land on the surfaces it drew, as in the light sweeps.
  api.SetParams(PARAM_DEPTH_BIAS, 4);
  api.SetParams(PARAM_BLEND, BLEND_ADD);
  api.SetEffectContext(group_textures());
  const int lights = api.LightCount < API_LIGHTS ? api.LightCount : API_LIGHTS;
  for (int n = 0; n < lights; n++) {
    if (!api.LightDefined[n] || api.Lights[n].Directional) continue;
    // The mirrored scene is lit by the light's mirror image; the reach is
    // tested unmirrored, where both the light and the objects stand.
    const CVector at = api.Lights[n].Position * reflection;
    fx.each([&](CVertexBuffer* e) {
      LightParams(api, e, n);
      e->setVector4("Light", CVector4{at.x, at.y, at.z, 1.0f});
    });
    const DynamicPass pass{s, api, n, Kind::Point, fx};
    for (int i : world)
      if (WorldIndexOk(s, i) && s.WorldObjects[i])
        pass.world(s, i, s.WorldTrees[i] ? s.WorldObjects[i]->M : placed(s.WorldObjects[i]));
    for (int k : added)
      if (k >= 0 && k < added_count(s) && s.AddedObjects[k]) pass.added(s, k, placed(s.AddedObjects[k]));
  }
  api.SetEffect(nullptr);
  api.SetEffectContext(nullptr);
  api.SetParams(PARAM_BLEND, BLEND_OFF);
  api.SetParams(PARAM_DEPTH_BIAS, 0);
  api.SetParams(PARAM_DEPTH, DEPTH_ON);
  api.SetParams(PARAM_DEPTH, DEPTH_LESSEQUAL);
  globalActualLight = 0;
}

}  // namespace qor_draw
