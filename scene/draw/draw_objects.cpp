// The per-object draws of the whole-scene procedures: added objects (flat,
// in the base pass, lit by one light), clones, skinned world objects, point
// clouds, the scene seen in a mirror, and the small tests they share
// (visibility, light order, morph keys, the portal walk).
#include <cmath>
#include <vector>

#include "animation/tree.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "scene/clone_functions.h"
#include "scene/draw/clone_pose.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/effect_slots.h"
#include "scene/scene_run.h"
#include "scene/script_effects.h"
#include "scene/secondary.h"
#include "scene/skeletons.h"
#include "scene/sleep_jobs.h"

void ObjectLights(const CObject3D* o, int out[3]) {
  for (int k = 0; k < 3; k++) out[k] = o ? o->Params[LIGHT_BLOCK_LIGHTS + k] : -1;
}

int ObjectKind(const CObject3D* o) { return o ? o->Status : 0; }

namespace qor_draw {

bool WorldIndexOk(const QOR& s, int i) {
  return i >= 0 && i < s.nbWorldObjects && i < QOR_MAX_OBJECTS && s.WorldObjects[i] != nullptr;
}

int SafeContainer(const QOR& s, int i) { return WorldIndexOk(s, i) ? i : -1; }

bool DrawnWorldObject(const QOR& s, int i) {
  if (!WorldIndexOk(s, i)) return false;
  return s.ComputeLighting == 0 || s.WorldVB[i] || s.WorldTrees[i] || s.WorldObjects[i]->nFaces == 0;
}

bool AnyDrawnWorldObject(const QOR& s) {
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++)
    if (DrawnWorldObject(s, i)) return true;
  return false;
}

CVertexBuffer* Slot(QOR& s, int slot) { return SceneEffect(&s, slot); }

CVertexBuffer* WorldEffect(QOR& s, int i, CVertexBuffer* plain, CVertexBuffer* morph) {
  const CObject3D* o = WorldIndexOk(s, i) ? s.WorldObjects[i] : nullptr;
  CVertexBuffer* vb = o ? s.WorldVB[i] : nullptr;
  if (!vb || o->nKeys <= 0 || !(vb->Type & VB_MORPH)) return plain;
  MorphKeysOf(o, vb, morph);
  return morph;
}

void RunPreShaderHook(QORDrawFrame& f, Fonction* hook, int light, int shadowing, int details, int type) {
  f.preShaderLightIndex = light;
  f.preShaderShadowing = shadowing;
  f.preShaderDetails = details;
  f.preShaderLightType = type;
  RunScriptHook(hook);
}

void MorphKeysOf(const CObject3D* o, CVertexBuffer* vb, CVertexBuffer* e) {
  if (!o) return;
  const float t = o->Interpolant;
  if (e) e->setVector4("Interpolant", CVector4{t, t, t, 0});
  if (!vb || !(vb->Type & VB_MORPH) || vb->nStreams <= 0) return;
  const int streams = vb->nStreams;
  auto stream = [streams](int key) { return key < 0 ? 0 : key % streams; };
  vb->MorphKeys[0] = stream(o->Key1);
  vb->MorphKeys[1] = stream(o->Key2);
  vb->MorphFactor = t;
}

void PassModeOfFrame(Call& c) {
  C3DAPIBASE& api = *c.api;
  api.SetParams(PARAM_TARGET, PASS_RENDER);
  if (c.scene->InverseCulling && !c.scene->Settings.waterEffect[0]) {
    api.SetParams(PARAM_TARGET, PASS_BOTH);
    api.SetParams(PARAM_STENCIL, STENCIL_EQUAL_ONE);
  }
}

void ViewProjTo(C3DAPIBASE& api, CVertexBuffer* const* effects, int n) {
  for (int i = 0; i < n; i++) {
    CVertexBuffer* e = effects[i];
    if (!e) continue;
    e->setMatrixViewProj("VIEWPROJ");
    e->setMatrix("REFLEC", api.ReflectionMatrix);
  }
}

void ObjectParams(const QORDrawFrame& f, const QORObjectDraw& d, CVertexBuffer* e) {
  if (!e) return;
  const bool clone = f.actualClone >= 0;
  e->setVector4("VSParams", clone ? f.cloneVSParams : d.VSParams);
  e->setVector4("PSParams", clone ? f.clonePSParams : d.PSParams);
}

bool HasPartsToDraw(const C3DAPIBASE& api, const CVertexBuffer* vb) {
  if (!vb) return false;
  if (!vb->HasGroups) return true;
  const int layers = api.getState(STATE_GROUP_LAYERS);
  if (layers == 1) return true;  // every group
  return (vb->GroupLayers() & (layers == 2 ? 2 : 1)) != 0;
}

void DrawWith(C3DAPIBASE& api, CVertexBuffer* vb, CVertexBuffer* e, CContextEffectParameters* ctx) {
  if (!HasPartsToDraw(api, vb)) return;
  api.SetEffect(e);
  api.SetEffectContext(ctx);
  if (e) e->setMatrixViewProj("VIEWPROJ");
  api.SetVertexBuffer(vb);
  api.DrawVertexBuffer();
  api.SetEffect(nullptr);
  api.SetEffectContext(nullptr);
}

}  // namespace qor_draw

using namespace qor_draw;

namespace {

// Far enough along the daylight direction for the point-light term of the
// buffers' own effect to be the directional one.
constexpr float kSunDistance = 100000.0f;

// The lights a buffer's own effect gets: at most one, in LIGHT1 (colour
// zero in the others), and the ambient colour; a morphing buffer also gets
// its object's blend of the two keys.
// A receiver of the shadow maps that the buffer is drawn through takes them
// in its place.
void bind_one_light(CVertexBuffer* vb, bool on, const CVector& position, const CVector& colour,
                    const CVector& ambient, const CObject3D* object = nullptr, CVertexBuffer* receiver = nullptr) {
  if (!vb || !(vb->Type & VB_EFFECT) || !vb->Program) return;
  const bool morph = (vb->Type & VB_MORPH) != 0;
  if (object && morph) MorphKeysOf(object, vb, nullptr);
  if (receiver) vb = receiver;
  if (object && morph) vb->setFloat("Interpolant", object->Interpolant);
  vb->setMatrixWorld("WORLD");
  vb->setMatrixViewProj("VIEWPROJ");
  CVector positions[EFFECT_LIGHTS] = {}, colours[EFFECT_LIGHTS] = {};
  if (on) positions[0] = position, colours[0] = colour;
  SetEffectLightPoints(vb, positions, colours);
  vb->setRGB("AMBIENT", ambient.x, ambient.y, ambient.z);
}

CVector sun_position(const QOR& s, const CVector& at) {
  CVector d = s.SunDirection;
  d.Normalise();
  return {at.x - d.x * kSunDistance, at.y - d.y * kSunDistance, at.z - d.z * kSunDistance};
}

CVector ambient_of(const QOR& s) { return {s.AmbientColor.x, s.AmbientColor.y, s.AmbientColor.z}; }

// The light a lit draw gives a buffer's own effect at `at`: API light n, or
// the daylight (-666) far along the sun's direction; false for none.
bool light_of(const QOR& drawing, const C3DAPIBASE& api, int n, const CVector& at, CVector& where, CVector& colour) {
  if (n == LIGHT_SUN) {
    where = sun_position(drawing, at);
    colour = {drawing.DaylightColor.x, drawing.DaylightColor.y, drawing.DaylightColor.z};
    return true;
  }
  if (n < 0 || n >= api.LightCount || n >= API_LIGHTS) return false;
  where = api.Lights[n].Position;
  colour = {api.Lights[n].Color[0], api.Lights[n].Color[1], api.Lights[n].Color[2]};
  return true;
}

// An added object's matrix: its own scene rebuilds it from position and
// rotation unless it is stored; a secondary scene's objects carry their
// placed matrix already.
const CMatrix& added_matrix(QOR& owner, QOR* drawing, CObject3D* o) {
  if (&owner == drawing && o->Placed != MATRIX_MODE_STORED) o->M = o->PlacementMatrix();
  return o->M;
}

CVertexBuffer* added_vb(QOR& s, int n) {
  if (n < 0 || n >= s.nbAddedObjects || n >= QOR_MAX_OBJECTS || !s.AddedObjects[n]) return nullptr;
  return s.AddedVB[n] ? s.AddedVB[n] : s.AddedObjects[n]->VB;
}

// The receiver a lit skinned buffer is drawn through: the scene's active
// BUMP2 slot once the shadow step has switched it to a shadow-map variant;
// null for the plain lit draw (the buffer's own effect) and for a pose made
// on the processor.
CVertexBuffer* skinned_receiver(QOR& drawing, const CVertexBuffer* vb) {
  CVertexBuffer* e = DrawFrameOf(drawing).EffectBump2;
  if (!e || !(vb->Type & VB_SKINNING)) return nullptr;
  if (e == Slot(drawing, EFFECT_SCRIPT_BUMP2_BASIC) || e == Slot(drawing, EFFECT_SCRIPT_SKINNED)) return nullptr;
  return e;
}

// The receiver a lit environment-mapped buffer of `owner` is drawn
// through: the drawing scene's active BUMP_ENVMAP slot (or its morphing
// one) once the shadow step has switched it to a shadow-map variant; null
// for the plain lit draw and for buffers of other effects.
CVertexBuffer* envmap_receiver(QOR& owner, QOR& drawing, const CVertexBuffer* vb) {
  const bool morph = (vb->Type & VB_MORPH) != 0;
  const int basic = morph ? EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_BASIC : EFFECT_SCRIPT_BUMP_ENVMAP_BASIC;
  const CVertexBuffer* own = Slot(owner, basic);
  if (!own || !vb->Program || vb->Program != own->Program) return nullptr;
  const QORDrawFrame& f = DrawFrameOf(drawing);
  CVertexBuffer* e = morph ? f.EffectBumpEnvmapMorph : f.EffectBumpEnvmap;
  return e && e != Slot(drawing, basic) ? e : nullptr;
}

// The receiver a lit buffer of `owner` drawn through its own lit effect
// (plain and morphing added objects and their clones) goes through: an
// environment-mapped buffer's (above), else the drawing scene's active
// added-object slot while the shadow step has switched it to a shadow-map
// variant; null for the plain lit draw and for buffers of other effects
// (glass, sprites).
CVertexBuffer* added_receiver(QOR& owner, QOR& drawing, const CVertexBuffer* vb) {
  if (CVertexBuffer* e = envmap_receiver(owner, drawing, vb)) return e;
  const CVertexBuffer* own = Slot(owner, (vb->Type & VB_MORPH) ? EFFECT_SCRIPT_BUMP_MORPH : EFFECT_SCRIPT_BUMP);
  if (!own || !vb->Program || vb->Program != own->Program) return nullptr;
  const QORDrawFrame& f = DrawFrameOf(drawing);
  return (vb->Type & VB_MORPH) ? f.EffectAddedMorph : f.EffectAdded;
}

// Whether a lit draw of an environment-mapped object leaves its
// environment out: the draws of its lights are marked (addedLightMode of the
// object's scene) 1 for its first light, which adds (texel + env) x light,
// and 2 for a further light, which adds texel x light alone, the
// environment having been drawn already (the base pass draws it in the
// ambient colour, the first light's draw in its light). 0, no mark, keeps
// the object's own effect as it is.
bool further_light(QOR& owner) { return DrawFrameOf(owner).addedLightMode == 2; }

// The environment switch of effect e (its environment-mapped texts declare
// it; other effects are left alone).
void cut_environment(CVertexBuffer* e, bool cut) {
  if (e && e->Program && VertexProgramDefinedVar(e, "EnvCut")) e->setFloat("EnvCut", cut ? 1.0f : 0.0f);
}

// A lit draw through `receiver` when one reads the light's shadow maps (the
// buffer's groups give it their textures, without an effect context), else
// through the buffer's own effect; `further` leaves an environment-mapped
// effect's environment out for this draw.
void draw_lit(C3DAPIBASE& api, CVertexBuffer* vb, CVertexBuffer* receiver, bool further = false) {
  CVertexBuffer* e = receiver ? receiver : vb;
  if (further) cut_environment(e, true);
  if (receiver) api.SetEffectContext(nullptr);
  api.SetEffect(receiver);
  api.SetVertexBuffer(vb);
  api.DrawVertexBuffer();
  api.SetEffect(nullptr);
  if (further) cut_environment(e, false);
}

// An added object's buffer drawn through its shader context `ctx` in place
// of the buffer's own effect: its morph keys, the world matrix loaded
// already, the object's vectors and what `light` gives of the pass's light.
// Each face group binds its texture as the world objects' groups do.
template <class Light>
void draw_added_context(C3DAPIBASE& api, QORDrawFrame& df, const QORObjectDraw& d, const CObject3D* o,
                        CVertexBuffer* vb, CVertexBuffer* ctx, Light light) {
  if (o && (vb->Type & VB_MORPH)) MorphKeysOf(o, vb, ctx);
  ctx->setMatrixWorld("WORLD");
  ObjectParams(df, d, ctx);
  light(ctx);
  DrawWith(api, vb, ctx, &df.ctxSmoothingAmbient);
}

void daylight_params(const QOR& drawing, CVertexBuffer* e) {
  e->setVector4("LightDir", CVector4{-drawing.SunDirection.x, -drawing.SunDirection.y, -drawing.SunDirection.z, 0.0f});
  e->setRGB("Color", drawing.DaylightColor.x, drawing.DaylightColor.y, drawing.DaylightColor.z);
}

void ambient_params(const QOR& drawing, CVertexBuffer* e) {
  e->setRGB("Ambient", drawing.AmbientColor.x, drawing.AmbientColor.y, drawing.AmbientColor.z);
}

void draw_vb(C3DAPIBASE& api, CVertexBuffer* vb, const CMatrix& m) {
  api.LoadWorldMatrix(m);
  api.SetEffect(nullptr);
  api.SetVertexBuffer(vb);
  api.DrawVertexBuffer();
}

}  // namespace

void qor_draw::SetFrame(QOR& s) {
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) s.WorldDrawTag[i] = s.WorldVisible[i];
  for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) s.AddedDrawTag[i] = s.AddedVisible[i];
  QORDrawFrame& f = DrawFrameOf(s);
  bool anyOutdoorWorld = false;
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    CObject3D* o = s.WorldObjects[i];
    if (o && SPABusy(o)) o = nullptr;  // a sleep or wake job holds its arrays
    f.world[i].enabled = (o && s.WorldVisible[i]) ? 1 : 0;
    s.VisibilityMark[i] = f.world[i].enabled;  // what the lighting's drawing passes read
    if (o && o->Placed != MATRIX_MODE_STORED && !s.WorldTrees[i]) o->M = o->PlacementMatrix();
    if (o && ObjectKind(o) == 2 && DrawnWorldObject(s, i)) anyOutdoorWorld = true;
  }
  bool outdoorAdded = false;
  for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
    CObject3D* o = s.AddedObjects[i];
    if (!o || SPABusy(o)) {
      f.added[i].enabled = 0;
      continue;
    }
    if (o->Placed != MATRIX_MODE_STORED) o->M = o->PlacementMatrix();
    f.added[i].enabled = (s.AddedVisible[i] && OcclusionM(s, o, 1)) ? 1 : 0;
    if (f.added[i].enabled && (o->Attribut & 3) == 2) outdoorAdded = true;
  }
  f.outdoorScene = outdoorAdded ? 1 : 0;
  if (AnyDrawnWorldObject(s) && !anyOutdoorWorld) f.outdoorScene = 0;
  // The lights of the scene and whether each casts shadows.
  if (s.RenderApi) {
    const int n = s.nbLights < API_LIGHTS ? s.nbLights : API_LIGHTS;
    for (int l = 0; l < n && l < QOR_MAX_LIGHTS; l++) s.RenderApi->Lights[l].CastsShadow = s.Lights[l].CastsShadow;
  }
}

void qor_draw::CalcVisibleLights(QOR& s) {
  QORDrawFrame& f = DrawFrameOf(s);
  f.visibleLightCount = 0;
  if (!s.RenderApi) return;
  for (int l = 0; l < s.RenderApi->LightCount && l < API_LIGHTS; l++)
    if (s.RenderApi->LightDefined[l]) f.visibleLights[f.visibleLightCount++] = l;
}

void qor_draw::SetupBaseEffects(QOR& s) {
  const int base[] = {EFFECT_SCRIPT_BUMP, EFFECT_SCRIPT_BUMP_MORPH, EFFECT_SCRIPT_FLAT, EFFECT_SCRIPT_SKINNED};
  auto setup = [&](QOR& s) {
    for (int slot : base)
      if (CVertexBuffer* e = SceneEffect(&s, slot)) e->setMatrixViewProj("VIEWPROJ");
  };
  setup(s);
  if (DrawFrameOf(s).unregistered) return;
  for (CElement<SecondaryScene*>* e = s.RegisteredScenes.first; e; e = e->next)
    if (e->data && e->data->scene && e->data->scene != &s) setup(*e->data->scene);
}

// A large object (a floor or a ceiling) counts one level deeper in its own
// tag, but the walk goes on past it as past any other object: what stands
// on the floor across the room from a mirror is two links away, mirror to
// floor to wall, and shows in the mirror.
void qor_draw::Recurs_pPVS(QOR& s, int from, int index, int depth, int maxDepth) {
  if (!WorldIndexOk(s, index) || depth > maxDepth) return;
  QORDrawFrame& f = DrawFrameOf(s);
  const CObject3D* o = s.WorldObjects[index];
  const float area = (o->XMax - o->XMin) * (o->ZMax - o->ZMin);
  if (f.world[index].drawTag == 0) f.world[index].drawTag = depth + (area >= 18.0f ? 2 : 1);
  const int next = depth + 1;
  const int links = s.WorldLinkCounts[index] < QOR_WORLD_LINKS ? s.WorldLinkCounts[index] : QOR_WORLD_LINKS;
  for (int k = 0; k < links; k++) {
    const int to = s.WorldLinks[index][k];
    if (to == from || to == index) continue;
    Recurs_pPVS(s, index, to, next, maxDepth);
  }
}

int qor_draw::OcclusionM(QOR& s, CObject3D* o, int) {
  if (!o) return 0;
  const QORDrawFrame& f = DrawFrameOf(s);
  const CVector c = o->M.getTranslation();
  const CVector half{(o->XMax - o->XMin) * 0.5f, (o->YMax - o->YMin) * 0.5f, (o->ZMax - o->ZMin) * 0.5f};
  const CVector centre{c.x + (o->XMax + o->XMin) * 0.5f, c.y + (o->YMax + o->YMin) * 0.5f,
                       c.z + (o->ZMax + o->ZMin) * 0.5f};
  auto inside = [&](const CVector& p) {
    return std::fabs(p.x - centre.x) <= half.x && std::fabs(p.y - centre.y) <= half.y &&
           std::fabs(p.z - centre.z) <= half.z;
  };
  if (inside(f.eyePosition) || inside(f.targetPosition)) return 1;
  // In front of the camera, within the box's reach, which the script's
  // clipping factor scales (setClipping: above 1 keeps more of what stands
  // beside and behind the camera, below 1 drops more).
  CVector d = f.targetPosition - f.eyePosition;
  d.Normalise();
  const CVector to = centre - f.eyePosition;
  const float reach = f.clipping * (half.Norme() + (o->Radius > 0 ? o->Radius : 0.0f));
  if (d.Norme() == 0.0f) return 1;
  return (to.x * d.x + to.y * d.y + to.z * d.z) >= -reach ? 1 : 0;
}

void qor_draw::LightSort(QOR& s, CObject3D* object, CVector position, int container, int* l0, int* l1, int* l2, QOR* scene) {
  int l[3] = {LIGHT_SUN, -1, -1};
  QOR* world = scene ? scene : &s;
  // A container that names no world object counts as none.
  container = SafeContainer(*world, container);
  if (container < 0) {
    if (object) ObjectLights(object, l);
    *l0 = l[0], *l1 = l[1], *l2 = l[2];
    return;
  }
  ObjectLights(world->WorldObjects[container], l);
  C3DAPIBASE* api = world->RenderApi;
  auto dist = [&](int n) {
    if (n < 0 || !api || n >= api->LightCount || n >= API_LIGHTS) return INFINITY;
    const CVector d = api->Lights[n].Position - position;
    return d.x * d.x + d.y * d.y + d.z * d.z;
  };
  const int first = l[0] == LIGHT_SUN ? 1 : 0;
  for (int a = first; a < 3; a++)
    for (int b = a + 1; b < 3; b++)
      if (dist(l[b]) < dist(l[a])) std::swap(l[a], l[b]);
  *l0 = l[0], *l1 = l[1], *l2 = l[2];
}

int qor_draw::HasKeys(QOR& s, int n) {
  if (n < 0 || n >= s.nbAddedObjects || n >= QOR_MAX_OBJECTS || !s.AddedObjects[n]) return 0;
  const int src = s.InstanceSource(n);
  return src >= 0 ? s.AddedObjects[src]->nKeys : s.AddedObjects[n]->nKeys;
}

void qor_draw::SetMorph(QOR& s, int n) {
  if (HasKeys(s, n) <= 0) return;
  const int src = s.InstanceSource(n) >= 0 ? s.InstanceSource(n) : n;
  CObject3D* o = s.AddedObjects[src];
  const int keys = o->nKeys;
  CObject3D* a = s.AddedObjects[n];
  o->Key1 = a->Key1 < 0 ? 0 : a->Key1 % keys;
  o->Key2 = a->Key2 < 0 ? 0 : a->Key2 % keys;
  o->Interpolant = a->Interpolant;
}

void qor_draw::DrawAddedFlat(QOR& s, int n, bool last, QOR* scene) {
  CVertexBuffer* vb = added_vb(s, n);
  if (!vb || !s.RenderApi || s.AddedVisible[n] != 1) return;
  if ((s.AddedDrawClass[n] == 1) != last) return;
  CObject3D* o = s.AddedObjects[n];
  const CMatrix& m = added_matrix(s, scene, o);
  s.RenderApi->LoadWorldMatrix(m);
  bind_one_light(vb, false, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, o);
  draw_vb(*s.RenderApi, vb, m);
}

void qor_draw::DrawAddedNormal(QOR& s, int n, QOR* scene) {
  CVertexBuffer* vb = added_vb(s, n);
  // The opaque and the blended sweeps each draw only their own groups.
  if (!vb || !s.RenderApi || !HasPartsToDraw(*s.RenderApi, vb)) return;
  QOR& drawing = scene ? *scene : s;
  QORDrawFrame& df = DrawFrameOf(drawing);
  QORObjectDraw& d = DrawFrameOf(s).added[n];
  CObject3D* o = s.AddedObjects[n];
  const CMatrix& m = added_matrix(s, &drawing, o);
  // Lit by the daylight when the object stands in it and the base pass is
  // not ambient only; with ambientOnlyWorld it is only marked, and the lit
  // passes give it the daylight.
  const bool sun = df.drawAddedLight >= 0 && df.outdoorPresent && d.passTag == 1 && !df.ambientOnlyWorld;
  const CVector at = m.getTranslation();
  s.RenderApi->LoadWorldMatrix(m);
  // The object's shader context of the pass: light and ambient in one draw
  // in the daylight, else the ambient one (which may keep it out).
  if (!sun && d.skipAmbient) return;
  if (CVertexBuffer* ctx = sun ? d.effectLit : d.effect) {
    draw_added_context(*s.RenderApi, df, d, o, vb, ctx, [&](CVertexBuffer* e) {
      if (sun) daylight_params(drawing, e);
      ambient_params(drawing, e);
    });
    return;
  }
  bind_one_light(vb, sun, sun_position(drawing, at),
                 {drawing.DaylightColor.x, drawing.DaylightColor.y, drawing.DaylightColor.z}, ambient_of(drawing), o);
  draw_vb(*s.RenderApi, vb, m);
}

void qor_draw::DrawAdded(QOR& s, int n, CVector position, CMatrix world, CMatrix reflection, int, int, int, int, QOR* primary) {
  CVertexBuffer* vb = added_vb(s, n);
  if (!vb || !s.RenderApi) return;
  QOR& drawing = primary ? *primary : s;
  const QORDrawFrame& df = DrawFrameOf(drawing);
  // The slot names one of the three lights the lit pass sorted for the
  // object; without a slot the object is drawn in the ambient colour.
  const int slot = df.drawAddedLight;
  const bool lit = slot >= 1 && slot <= 3;
  C3DAPIBASE& api = *s.RenderApi;
  CVector colour{0, 0, 0}, where{0, 0, 0};
  const bool on = lit && light_of(drawing, api, df.drawAddedLights[slot - 1], position, where, colour);
  if (lit && !on) return;
  api.LoadReflectionMatrix(reflection);
  api.LoadWorldMatrix(world);
  CVertexBuffer* e = on ? added_receiver(s, drawing, vb) : nullptr;
  // The object's context of the pass: its light context, or its four-map
  // one while the light's maps are bound; the ambient one without a light.
  const QORObjectDraw& d = DrawFrameOf(s).added[n];
  if (CVertexBuffer* ctx = on ? (e ? d.effectShadowFourty : d.effectLight) : d.effect) {
    const int L = on ? df.drawAddedLights[slot - 1] : -1;
    draw_added_context(api, DrawFrameOf(drawing), d, s.AddedObjects[n], vb, ctx, [&](CVertexBuffer* x) {
      if (!on) ambient_params(drawing, x);
      else if (L == LIGHT_SUN) daylight_params(drawing, x);
      else LightParams(api, x, L);
    });
    return;
  }
  bind_one_light(vb, on, where, colour, on ? CVector{0, 0, 0} : ambient_of(drawing), s.AddedObjects[n], e);
  draw_lit(api, vb, e, on && further_light(s));
}

void qor_draw::DrawAddedExt(QOR& s, int n, int lightCount, CVector position, CMatrix world, CMatrix reflection, int, int, int,
                       QOR* primary) {
  CVertexBuffer* vb = added_vb(s, n);
  if (!vb || !s.RenderApi) return;
  QOR& drawing = primary ? *primary : s;
  (void)lightCount;
  C3DAPIBASE& api = *s.RenderApi;
  api.LoadReflectionMatrix(reflection);
  api.LoadWorldMatrix(world);
  CVertexBuffer* e = added_receiver(s, drawing, vb);
  // The object's daylight context, or its one-map one while the map is bound.
  const QORObjectDraw& d = DrawFrameOf(s).added[n];
  if (CVertexBuffer* ctx = e ? d.effectShadowOne : d.effectDayLight) {
    draw_added_context(api, DrawFrameOf(drawing), d, s.AddedObjects[n], vb, ctx,
                       [&](CVertexBuffer* x) { daylight_params(drawing, x); });
    return;
  }
  bind_one_light(vb, true, sun_position(drawing, position),
                 {drawing.DaylightColor.x, drawing.DaylightColor.y, drawing.DaylightColor.z}, {0, 0, 0},
                 s.AddedObjects[n], e);
  draw_lit(api, vb, e, further_light(s));
}

// Whether a clone's draw mode lets it be drawn at all: -1 and the
// positive values past 10 other than 666 and 888 never draw.
static bool drawable_mode(int32_t mode) {
  if (mode == -1) return false;
  return mode <= 10 || mode == 666 || mode == 888;
}

static bool world_clone(const QORClone& c) { return c.type == CLONE_WORLD || c.type == CLONE_WORLD_MORPH; }

// The buffer a shown clone draws with: its own, else the buffer of the
// object it shows, a world object for the world types and an added object
// for the others; null for a clone that is hidden, shadow-only or names an
// object past the tables.
static CVertexBuffer* shown_clone_buffer(QOR& s, const QORClone& c) {
  if (c.object < 0 || c.object >= QOR_MAX_OBJECTS || !c.visible || !c.enabled || c.onlyShadow) return nullptr;
  if (s.CloneVB[c.object]) return s.CloneVB[c.object];
  if (world_clone(c)) return WorldIndexOk(s, c.object) ? s.WorldVB[c.object] : nullptr;
  return added_vb(s, c.object);
}

// A world object's clone in the ambient base pass: drawn as the world
// object is, through its ambient effect (its tree's pose for an object with
// a bone tree), at the clone's matrix.
static int draw_posed_tree(QOR& s, int light, int index, CVector position, QOR& drawing);

// A clone of a world object with a bone tree, posed from the clone and
// drawn in light `light` (-1: the ambient base pass) at its matrix. False
// when the clone shows no such object.
static bool draw_tree_clone(QOR& s, QOR& drawing, const QORClone& c, int light, ClonePoseKeeper& keeper) {
  if (!PoseClone(s, c, keeper)) return false;
  const CMatrix world = CloneTreeWorld(c);
  s.RenderApi->LoadWorldMatrix(world);
  SkinPosedWorldObject(s, c.object);
  draw_posed_tree(s, light, c.object, world.getTranslation(), drawing);
  return true;
}

static void draw_world_clone(QOR& s, QOR& drawing, const QORClone& c, CVertexBuffer* vb, ClonePoseKeeper& keeper) {
  C3DAPIBASE& api = *s.RenderApi;
  const int i = c.object;
  if (s.WorldTrees[i]) {
    draw_tree_clone(s, drawing, c, -1, keeper);
    return;
  }
  api.LoadWorldMatrix(c.world);
  api.SetParams(PARAM_CULL, ObjectKind(s.WorldObjects[i]) == 0 ? CULL_CW : CULL_CCW);
  CVertexBuffer* e = WorldEffect(s, i, Slot(s, EFFECT_SCRIPT_AMBIENT), Slot(s, EFFECT_SCRIPT_AMBIENT_MORPH));
  if (e) {
    e->setMatrixWorld("WORLD");
    e->setRGB("Ambient", drawing.InteriorColor.x, drawing.InteriorColor.y, drawing.InteriorColor.z);
  }
  DrawWith(api, vb, e, e ? &DrawFrameOf(drawing).ctxSmoothingAmbient : nullptr);
  api.SetParams(PARAM_CULL, CULL_CW);
}

void qor_draw::PlaceClones(QOR& s) {
  const int n = s.nbClones < QOR_MAX_CLONES ? s.nbClones : QOR_MAX_CLONES;
  for (int i = 0; i < n; i++) {
    QORClone& c = s.Clones[i];
    if (c.object < 0) continue;
    CMatrix m;
    m.Id();
    m.Scaling(c.scale);
    m.RotationDegre(c.rotation);
    m.Translation(c.position);
    m.Mul(s.PlacementMatrix);
    c.world = m;
    c.visible = drawable_mode(c.forceDraw) ? 1 : 0;
    if (!c.visible) {
      c.tag = -1;
      continue;
    }
    const CVector d = c.position - c.drawPosition;
    if (c.drawFlag == 1 || d.x * d.x + d.y * d.y + d.z * d.z > 0.001f) {
      c.tag = (int16_t)s.WO_w_added(c.position);
      c.drawPosition = c.position;
      c.drawFlag = 0;
    }
  }
}

// The culling the script chose for clones (CloneCullMode 1 and 2 the two
// windings, 3 none); 0 keeps the pass's own. Answers whether it changed.
static bool clone_culling(C3DAPIBASE& api, int mode) {
  if (mode < 1 || mode > 3) return false;
  api.SetParams(PARAM_CULL, mode == 3 ? 0 : CULL_ON);
  if (mode != 3) api.SetParams(PARAM_CULL, mode == 1 ? CULL_CW : CULL_CCW);
  return true;
}

// The clone being drawn as its script functions see it: its number, its
// effect parameters, the draw flag its pre-shader may clear and the object
// it may draw in its place. False when the pre-shader kept it from being
// drawn.
static bool clone_pre_shader(QOR& drawing, int i, const QORClone& c) {
  QORDrawFrame& f = DrawFrameOf(drawing);
  f.actualClone = i;
  f.cloneVSParams = {c.vsParam[0], c.vsParam[1], c.vsParam[2], c.vsParam[3]};
  f.clonePSParams = {c.psParam[0], c.psParam[1], c.psParam[2], c.psParam[3]};
  f.actualCloneDraw = 1;
  f.temporaryCloneWO = c.object;
  RunScriptHook(static_cast<Fonction*>(c.functions[CLONE_FN_PRESHADER]));
  // The parameters the pre-shader gave its clone reach this draw.
  f.cloneVSParams = {c.vsParam[0], c.vsParam[1], c.vsParam[2], c.vsParam[3]};
  f.clonePSParams = {c.psParam[0], c.psParam[1], c.psParam[2], c.psParam[3]};
  return f.actualCloneDraw != 0;
}

// The script effect a clone draws through in the base pass: the slot its
// shader names (setCloneShader gives both the function and the slot); null
// for none, the polling mark or an empty slot.
static CVertexBuffer* clone_effect(const QOR& s, const QORClone& c) {
  if (!c.functions[CLONE_FN_SHADER] || c.effect < 0) return nullptr;
  return ScriptEffectSlot(&s, c.effect);
}

void qor_draw::ClonesDrawing(QOR& s, QOR* scene) {
  if (!s.RenderApi || !s.DrawClones) return;
  QOR& drawing = scene ? *scene : s;
  PlaceClones(s);  // a secondary scene's placement is set just before its clones are drawn
  const int n = s.nbClones < QOR_MAX_CLONES ? s.nbClones : QOR_MAX_CLONES;
  const bool culled = clone_culling(*s.RenderApi, s.CloneCullMode);
  ClonePoseKeeper keeper;
  for (int i = 0; i < n; i++) {
    QORClone& c = s.Clones[i];
    CVertexBuffer* vb = shown_clone_buffer(s, c);
    if (!vb || !clone_pre_shader(drawing, i, c)) continue;
    // The pre-shader may name another object to draw in the clone's place.
    const int16_t own = c.object;
    const int stand_in = DrawFrameOf(drawing).temporaryCloneWO;
    if (stand_in >= 0 && stand_in != own && stand_in < QOR_MAX_OBJECTS) {
      c.object = int16_t(stand_in);
      vb = shown_clone_buffer(s, c);
    }
    if (vb && world_clone(c)) {
      draw_world_clone(s, drawing, c, vb, keeper);
    } else if (vb) {
      // The buffer's WORLD is taken from the loaded matrix: the clone's first.
      s.RenderApi->LoadWorldMatrix(c.world);
      if (CVertexBuffer* e = clone_effect(s, c)) {
        // Its script effect, with the clone's parameters and the ambient.
        const QORDrawFrame& f = DrawFrameOf(drawing);
        e->setMatrixWorld("WORLD");
        e->setVector4("VSParams", f.cloneVSParams);
        e->setVector4("PSParams", f.clonePSParams);
        const CVector a = ambient_of(drawing);
        e->setRGB("Ambient", a.x, a.y, a.z);
        DrawWith(*s.RenderApi, vb, e, nullptr);
      } else {
        bind_one_light(vb, false, {0, 0, 0}, {0, 0, 0}, ambient_of(drawing));
        draw_vb(*s.RenderApi, vb, c.world);
      }
    }
    c.object = own;
  }
  if (culled) s.RenderApi->SetParams(PARAM_CULL, CULL_CCW);
  DrawFrameOf(drawing).actualClone = -1;
}

void qor_draw::ClonesDrawingSelfShadows(QOR& s, int light, bool, QOR* scene) {
  if (!s.RenderApi || !s.DrawClones) return;
  QOR& drawing = scene ? *scene : s;
  const int n = s.nbClones < QOR_MAX_CLONES ? s.nbClones : QOR_MAX_CLONES;
  ClonePoseKeeper keeper;
  for (int i = 0; i < n; i++) {
    QORClone& c = s.Clones[i];
    CVertexBuffer* vb = shown_clone_buffer(s, c);
    CVector where{0, 0, 0}, colour{0, 0, 0};
    if (!vb || !light_of(drawing, *s.RenderApi, light, c.world.getTranslation(), where, colour)) continue;
    if (!clone_pre_shader(drawing, i, c)) continue;
    // A clone of a world object with a tree takes its own pose in the light too.
    if (s.WorldTrees[c.object] && draw_tree_clone(s, drawing, c, light, keeper)) continue;
    s.RenderApi->LoadWorldMatrix(c.world);
    // While the light's maps are bound the clone reads them as its source
    // would, through the receiver of its buffer's effect.
    CVertexBuffer* e = world_clone(c) ? nullptr : added_receiver(s, drawing, vb);
    bind_one_light(vb, true, where, colour, {0, 0, 0}, e ? s.AddedObjects[c.object] : nullptr, e);
    if (e) draw_lit(*s.RenderApi, vb, e);
    else draw_vb(*s.RenderApi, vb, c.world);
  }
  DrawFrameOf(drawing).actualClone = -1;
}

int qor_draw::WorldObjectTreeDrawing(QOR& s, int light, int index, int container, CVector position, int volume, int,
                                QOR* scene) {
  if (!WorldIndexOk(s, index) || !s.RenderApi) return 0;
  if (volume == 1) return TreeShadowVolume(s, light, index, position, scene);
  (void)container;
  if (s.WorldTrees[index]) s.PoseSkinnedWorldObject(index);
  return draw_posed_tree(s, light, index, position, scene ? *scene : s);
}

// World object index drawn with its buffers as posed, at the loaded world
// matrix, in light `light` of the drawing scene (-1: its ambient).
static int draw_posed_tree(QOR& s, int light, int index, CVector position, QOR& drawing) {
  CVertexBuffer* vb = s.WorldVB[index];
  if (!vb) return 0;
  C3DAPIBASE& api = *s.RenderApi;
  // Light -1 is the base pass's ambient draw; a lit draw adds only its light.
  CVector where{0, 0, 0}, colour{0, 0, 0};
  const bool on = light_of(drawing, api, light, position, where, colour);
  if (light != -1 && !on) return 0;
  // While a light's shadow maps are bound (techniques 2 and 3) the lit
  // draw goes through the drawing scene's active BUMP2 receiver, which
  // reads them, with this pose's bones.
  CVertexBuffer* e = on ? skinned_receiver(drawing, vb) : nullptr;
  if (e) SkinPaletteTo(s.WorldTrees[index], e);
  bind_one_light(vb, on, where, colour, on ? CVector{0, 0, 0} : ambient_of(drawing), nullptr, e);
  draw_lit(api, vb, e);
  return 1;
}

void qor_draw::DrawPointClouds(QOR& s, int index, int light, int lit) {
  if (!WorldIndexOk(s, index) || !s.RenderApi) return;
  (void)light;
  (void)lit;
  CObject3D* o = s.WorldObjects[index];
  if (o->nFaces != 0) return;
  if (!s.WorldPointCloudVB[index]) s.WorldPointCloudVB[index] = s.RenderApi->CreatePointCloudVertexBuffer(o, 0);
  if (!s.WorldPointCloudVB[index]) return;
  C3DAPIBASE& api = *s.RenderApi;
  api.SetParams(PARAM_DEPTH, DEPTH_ON);
  api.SetParams(PARAM_CULL, 0);
  // Each point a square sprite of the cloud's texture in its colour,
  // QOR_POINT_CLOUD_SIZE high at unit depth and as wide in the world (the
  // projection's aspect), as the shadow maps' casters spread it.
  api.LoadWorldMatrix(o->M);
  const float xs = std::fabs(api.EffectProj.m[0]), ys = std::fabs(api.EffectProj.m[5]);
  const float side = QOR_POINT_CLOUD_SIZE;
  api.SetPointCloud(s.PointCloudTexture, {ys > 0 ? side * xs / ys : side, side, 0});
  api.SetVertexBuffer(s.WorldPointCloudVB[index]);
  api.DrawVertexBuffer();
  api.SetEffect(nullptr);
}

namespace {

// Whether the box of world object o placed by M lies wholly on the far
// side of the mirror's plane (seen from the eye), or in the plane, as the
// wall a mirror hangs on: nothing there shows in the mirror, and mirrored
// it would stand in front of the mirror and hide what the mirror shows.
bool behind_mirror(const CObject3D* o, const CMatrix& M, const CPlane& p, float side) {
  constexpr float IN_PLANE = 0.05f;
  for (int k = 0; k < 8; k++) {
    const CVector corner = CVector{k & 1 ? o->XMax : o->XMin, k & 2 ? o->YMax : o->YMin, k & 4 ? o->ZMax : o->ZMin} * M;
    if (side * (p.a * corner.x + p.b * corner.y + p.c * corner.z + p.d) > IN_PLANE) return false;
  }
  return true;
}

}  // namespace

void qor_draw::DrawWorldObjectBase(QOR& s, int i, bool mirrored) {
  CObject3D* o = s.WorldObjects[i];
  if (!s.RenderApi || !o) return;
  C3DAPIBASE& api = *s.RenderApi;
  QORDrawFrame& f = DrawFrameOf(s);
  api.LoadWorldMatrix(o->M);
  if (s.WorldTrees[i]) {
    WorldObjectTreeDrawing(s, -1, i, -1, o->M.getTranslation(), 0, 0, &s);
    return;
  }
  if (!s.WorldVB[i]) return;
  // A mirror turns the faces' winding round.
  const bool plainFront = (ObjectKind(o) == 0) != mirrored;
  api.SetParams(PARAM_CULL, plainFront ? CULL_CCW : CULL_CW);
  CVertexBuffer* e = nullptr;
  if (f.worldSmoothing[i])
    e = f.world[i].effect ? f.world[i].effect
                          : WorldEffect(s, i, Slot(s, EFFECT_SCRIPT_AMBIENT), Slot(s, EFFECT_SCRIPT_AMBIENT_MORPH));
  if (e) {
    e->setMatrixWorld("WORLD");
    ObjectParams(f, f.world[i], e);
    e->setRGB("Ambient", s.InteriorColor.x, s.InteriorColor.y, s.InteriorColor.z);
  }
  DrawWith(api, s.WorldVB[i], e, e ? &f.ctxSmoothingAmbient : nullptr);
}

void qor_draw::DrawSecondReality(QOR& s, refl* plane, CObject3D* mirror, CMatrix reflection, float width, float height) {
  if (!s.RenderApi || !plane) return;
  (void)mirror;
  (void)width;
  (void)height;
  C3DAPIBASE& api = *s.RenderApi;
  QORDrawFrame& f = DrawFrameOf(s);
  api.LoadReflectionMatrix(reflection);
  const uint8_t keep = s.InverseCulling;
  s.InverseCulling = 1;
  auto in_plane = [&](int i) {
    for (CElement<int>* e = plane->objects.first; e; e = e->next)
      if (e->data == i) return true;
    return false;
  };
  const CPlane& P = plane->plane;
  const CVector& eye = f.eyePosition;
  const float side = P.a * eye.x + P.b * eye.y + P.c * eye.z + P.d < 0 ? -1.0f : 1.0f;
  std::vector<int> world, added;
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    CObject3D* o = s.WorldObjects[i];
    if (!o || !f.world[i].enabled || !f.world[i].drawTag || in_plane(i) || !s.WorldVB[i]) continue;
    if (!s.WorldTrees[i] && behind_mirror(o, o->M, P, side)) continue;
    world.push_back(i);
    DrawWorldObjectBase(s, i, true);
  }
  api.SetParams(PARAM_CULL, CULL_CW);
  const int keepLight = f.drawAddedLight;
  f.drawAddedLight = -1;
  for (int n = 0; n < s.nbAddedObjects && n < QOR_MAX_OBJECTS; n++) {
    CObject3D* o = s.AddedObjects[n];
    if (!o || s.AddedVisible[n] != 1 || !f.added[n].enabled || s.AddedDrawFlat[n]) continue;
    added.push_back(n);
    DrawAddedNormal(s, n, &s);
  }
  f.drawAddedLight = keepLight;
  // The base draw above gives the ambient alone; the lights follow.
  ReflectedLights(s, reflection, world, added);
  // The script's own part of the mirrored picture, drawn while the scene
  // still counts as drawn as a reflection. A function that renders a mirror
  // itself gets that mirror's scene without running again inside it.
  static bool interiorRunning = false;
  if (f.interiorReflection && !interiorRunning) {
    interiorRunning = true;
    RunScriptHook(f.interiorReflection);
    interiorRunning = false;
  }
  s.InverseCulling = keep;
}

void qor_draw::BackToDrawingSurface(QOR& s, int target) {
  if (!s.RenderApi) return;
  C3DAPIBASE& api = *s.RenderApi;
  api.SetParams(PARAM_TARGET, target);
  const int pw = api.ScreenProjWidth > 0 ? api.ScreenProjWidth : api.RenderWidth;
  const int ph = api.ScreenProjHeight > 0 ? api.ScreenProjHeight : api.RenderHeight;
  if (target == API_SCREEN_TARGET) {
    api.SetViewport(0, 0, pw, ph);
    api.SetProjection(pw, ph);
  } else {
    api.SetParams(PARAM_SECONDARY, 36);
    api.SetProjection(pw, ph);
  }
}
