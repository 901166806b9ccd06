// The shadow step of each light of the shadow phase: stencil volumes under
// technique 0, shadow maps under the others. The daylight gets one map,
// seen along the sun over the box of what it lights; any other light four
// maps whose directions point from the centre of a tetrahedron to its four
// faces, turned by MATRIXROTATIONLIGHTFOURTY, each a perspective of
// ANGLE_FOURTY degrees from the light. Techniques 2 and 3 switch the active
// receivers to variants that read the maps in the lit pass; technique 1
// marks the shadowed pixels of the light's receivers in the stencil buffer,
// which its lit pass leaves unlit.
#include <cmath>
#include <cstring>
#include <vector>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "scene/clone_functions.h"
#include "scene/draw/clone_pose.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_contexts.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/effect_contexts.h"
#include "scene/effect_slots.h"
#include "scene/scene_run.h"
#include "scene/secondary.h"
#include "scene/skeletons.h"

// Field of view in degrees of each of the four maps: a face of the
// tetrahedron reaches 70.53 degrees from its centre, so 144 degrees (72 on
// each side) lets the four frusta cover every direction.
float ANGLE_FOURTY = 144.0f;
// Field of view and aspect of the four maps when they are folded into a
// polar map.
float PROBE_VALUE_FOV = 144.0f;
float PROBE_VALUE_ASPECT = 1.0f;

namespace {

// The secondary surface that a texture number -1 .. -24 reads.
int surface_of(int texture) { return API_FIRST_SECONDARY - 1 - texture; }

// The map's surface exists (the player makes its surfaces at start).
bool surface_ready(const C3DAPIBASE& api, int texture) {
  const int k = surface_of(texture) - API_FIRST_SECONDARY;
  return k >= 0 && k < API_SECONDARY && api.SecondaryViewport[k].w > 0;
}

// The size of the map drawn on texture's surface.
int map_size(const C3DAPIBASE& api, int texture) {
  return api.SecondaryViewport[surface_of(texture) - API_FIRST_SECONDARY].w;
}

// A world box: the object's bounding box through M (its eight corners),
// widened into lo, hi.
struct Box {
  CVector lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
  void Take(const CObject3D* o, const CMatrix& M) {
    for (int k = 0; k < 8; k++) {
      const CVector c{k & 1 ? o->XMax : o->XMin, k & 2 ? o->YMax : o->YMin, k & 4 ? o->ZMax : o->ZMin};
      const CVector p = c * M;
      lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
      hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
  }
  // A point cloud's box: its vertices through M (it has no bounds of its
  // own).
  void TakePoints(const CObject3D* o, const CMatrix& M) {
    for (int v = 0; v < o->nVertices; v++) {
      const CVector p = o->Vertices[v].Stok * M;
      lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
      hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
  }
  void Merge(const Box& b) {
    lo = {std::fmin(lo.x, b.lo.x), std::fmin(lo.y, b.lo.y), std::fmin(lo.z, b.lo.z)};
    hi = {std::fmax(hi.x, b.hi.x), std::fmax(hi.y, b.hi.y), std::fmax(hi.z, b.hi.z)};
  }
  bool Valid() const { return lo.x <= hi.x && std::isfinite(lo.x + hi.x + lo.y + hi.y + lo.z + hi.z); }
};

// The world box of point cloud i (a world object without faces), made once
// a frame: it walks every point, and the daylight's bounds and each map of
// each light ask for it, twice a map (once to see whether the map is
// empty). An entry holds while the frame, the cloud's points and its
// placement are the ones it was made for.
struct PointBoxEntry {
  const CObject3D* object = nullptr;
  const void* points = nullptr;
  int count = -1;
  uint32_t mark = 0;
  CMatrix M;
  Box box;
};
struct PointBoxCache {
  const QORDrawFrame* frame = nullptr;
  std::vector<PointBoxEntry> entries;
};
PointBoxCache sm_point_boxes;

const Box& point_box(QOR& s, int i) {
  const QORDrawFrame& f = DrawFrameOf(s);
  const CObject3D* o = s.WorldObjects[i];
  if (sm_point_boxes.frame != &f) {
    sm_point_boxes.frame = &f;
    sm_point_boxes.entries.clear();
  }
  if (sm_point_boxes.entries.size() <= size_t(i)) sm_point_boxes.entries.resize(size_t(i) + 1);
  PointBoxEntry& e = sm_point_boxes.entries[size_t(i)];
  if (e.object != o || e.points != o->Vertices || e.count != o->nVertices || e.mark != f.frameMark ||
      std::memcmp(e.M.m, o->M.m, sizeof e.M.m) != 0) {
    e.object = o;
    e.points = o->Vertices;
    e.count = o->nVertices;
    e.mark = f.frameMark;
    e.M = o->M;
    e.box = Box{};
    e.box.TakePoints(o, o->M);
  }
  return e.box;
}

// A skinned object's box: a vertex blends its positions under its bones, so
// it lies inside the union of the rest box through each bone, then placed.
Box skinned_box(QOR& s, int i) {
  const CObject3D* o = s.WorldObjects[i];
  const CTree* t = s.WorldTrees[i];
  Box b;
  if (!t || !t->matrices || t->nbMatrices <= 0) {
    b.Take(o, o->M);
    return b;
  }
  for (int k = 0; k < t->nbMatrices && k < SKIN_PALETTE_MAX; k++) b.Take(o, t->matrices[k] * o->M);
  return b;
}

// The box of a clone of skinned world object i, its tree posed for the
// clone: the rest box through each bone of that pose, at the clone's matrix.
Box tree_clone_box(QOR& s, int i, const CTree& t, const CMatrix& M) {
  Box b;
  for (int k = 0; k < t.nbMatrices && k < SKIN_PALETTE_MAX; k++) b.Take(s.WorldObjects[i], t.matrices[k] * M);
  return b;
}

bool added_clone(const QORClone& c) { return c.type == CLONE_ADDED || c.type == CLONE_ADDED_MORPH; }

// The scene's shown and enabled clones of an added object (a clone of a
// world object names a world object by its number, not an added one).
template <typename F>
void each_shown_clone(QOR& s, F take) {
  if (!s.DrawClones) return;
  const int n = s.nbClones < QOR_MAX_CLONES ? s.nbClones : QOR_MAX_CLONES;
  for (int i = 0; i < n; i++) {
    const QORClone& c = s.Clones[i];
    if (!added_clone(c) || c.object < 0 || c.object >= s.nbAddedObjects || c.object >= QOR_MAX_OBJECTS ||
        !c.visible || !c.enabled)
      continue;
    if (const CObject3D* a = s.AddedObjects[c.object]) take(c, a);
  }
}

// The shown clones that cast of a shadowed world object with a bone tree,
// with the object's number.
template <typename F>
void each_casting_tree_clone(QOR& s, F take) {
  if (!s.DrawClones) return;
  const int n = s.nbClones < QOR_MAX_CLONES ? s.nbClones : QOR_MAX_CLONES;
  for (int i = 0; i < n; i++) {
    const QORClone& c = s.Clones[i];
    if (c.type != CLONE_WORLD || !c.visible || !c.enabled || !c.shadow || !qor_draw::WorldIndexOk(s, c.object))
      continue;
    const CObject3D* o = s.WorldObjects[c.object];
    if (s.WorldTrees[c.object] && o->Shadowed && o->nFaces > 0) take(c, int(c.object));
  }
}

// The shown clones that cast: those that cast shadows (CastShadow) of a
// shadowed added object (a clone kept for its shadow alone casts too).
template <typename F>
void each_casting_clone(QOR& s, F take) {
  each_shown_clone(s, [&](const QORClone& c, const CObject3D* a) {
    if (a->Shadowed && c.shadow) take(c, a);
  });
}

// The skinned world objects that cast: shown, enabled and in the light
// passes.
template <typename F>
void each_casting_skinned(QOR& s, const QORDrawFrame& f, F take) {
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = s.WorldObjects[i];
    if (o && s.WorldTrees[i] && f.world[i].enabled && o->Shadowed && o->nFaces > 0) take(i);
  }
}

// Centre and radius of what the map covers: the light's world objects, the
// shown added objects, the casting clones and skinned objects, by their
// bounding boxes where they are placed.
bool map_bounds(QOR& s, const wolight* node, CVector* centre, float* radius) {
  const QORDrawFrame& f = DrawFrameOf(s);
  Box b;
  if (node)
    for (const CElement<int>* e = node->objects.first; e; e = e->next)
      if (qor_draw::WorldIndexOk(s, e->data)) {
        const CObject3D* o = s.WorldObjects[e->data];
        if (o->nFaces == 0) b.Merge(point_box(s, e->data));
        else b.Take(o, o->M);
      }
  for (int k = 0; k < s.nbAddedObjects && k < QOR_MAX_OBJECTS; k++)
    if (s.AddedObjects[k] && s.AddedVisible[k]) b.Take(s.AddedObjects[k], s.AddedObjects[k]->M);
  each_casting_clone(s, [&](const QORClone& c, const CObject3D* a) { b.Take(a, c.world); });
  each_casting_skinned(s, f, [&](int i) { b.Merge(skinned_box(s, i)); });
  {
    ClonePoseKeeper keeper;
    each_casting_tree_clone(s, [&](const QORClone& c, int i) {
      if (const CTree* t = PoseClone(s, c, keeper)) b.Merge(tree_clone_box(s, i, *t, CloneTreeWorld(c)));
    });
  }
  if (!b.Valid()) return false;
  *centre = (b.lo + b.hi) * 0.5f;
  *radius = std::fmax((b.hi - b.lo).Norme() * 0.5f, 1e-3f);
  return true;
}

// The sun's view and projection over a sphere: x, y in -1 .. 1 across it,
// depth 0 .. 1 through it.
CMatrix sun_view_projection(const CVector& centre, float radius, const CVector& direction) {
  CMatrix view, ortho;
  view.View(centre - direction * radius, direction, 0);
  ortho.Id();
  ortho.m[0] = ortho.m[5] = 1.0f / radius;
  ortho.m[10] = 0.5f / radius;
  return view * ortho;
}

// A perspective from the light along `direction`: fov degrees, depth 0 at
// `near` to 1 at `far`.
CMatrix light_view_projection(const CVector& light, const CVector& direction, float fov, float aspect, float near,
                              float far) {
  CMatrix view, proj;
  view.View(light, direction, 0);
  const float ys = 1.0f / std::tan(fov * PI / 360.0f);
  proj.Id();
  proj.m[0] = ys / (aspect > 0 ? aspect : 1.0f);
  proj.m[5] = ys;
  proj.m[10] = far / (far - near);
  proj.m[11] = 1.0f;
  proj.m[14] = -near * far / (far - near);
  proj.m[15] = 0.0f;
  return view * proj;
}

// From clip space to map coordinates: x from -1 .. 1 to 0 .. 1, y from
// 1 .. -1 (surfaces are read top row first), depth and w as they are.
CMatrix to_map(const CMatrix& vp) {
  CMatrix m;
  m.Id();
  m.m[0] = 0.5f;
  m.m[5] = -0.5f;
  m.m[12] = m.m[13] = 0.5f;
  return vp * m;
}

CVector4 multi() { return CVector4{VECTOR_MULTI.x, VECTOR_MULTI.y, VECTOR_MULTI.z, 0}; }

// The four maps' own frame from world space: the transpose of the turn of
// MATRIXROTATIONLIGHTFOURTY (its rows are the frame's axes).
CMatrix local_frame(const CMatrix& R) {
  CMatrix m;
  m.Id();
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) m.m[r * 4 + c] = R.m[c * 4 + r];
  return m;
}

// From the four maps' own frame to world space about the light.
CMatrix world_about(const CMatrix& R, const CVector& light) {
  CMatrix m;
  m.Id();
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) m.m[r * 4 + c] = R.m[r * 4 + c];
  m.m[12] = light.x;
  m.m[13] = light.y;
  m.m[14] = light.z;
  return m;
}

// The casters' states.
void map_states(C3DAPIBASE& api) {
  api.SetParams(PARAM_DEPTH, qor_draw::DEPTH_ON);
  api.SetParams(PARAM_CULL, 0);
  api.SetParams(PARAM_BLEND, qor_draw::BLEND_OFF);
  api.SetParams(PARAM_GROUP_LAYERS, qor_draw::PARTS_ALL);
  api.SetEffectContext(nullptr);
}

// The map's target cleared to the farthest depth, with the casters' states.
void begin_map(C3DAPIBASE& api, int texture) {
  api.SetParams(PARAM_TARGET, surface_of(texture));
  api.ClearVideoAndZBuffer(1, 1, 1, 1);
  api.SetParams(PARAM_DEPTH, qor_draw::DEPTH_ON);
  api.SetParams(PARAM_CULL, 0);
  api.SetParams(PARAM_BLEND, qor_draw::BLEND_OFF);
  api.SetParams(PARAM_GROUP_LAYERS, qor_draw::PARTS_ALL);
  api.SetEffectContext(nullptr);
}

// The cone a map of a light sees: its apex, axis, the cosine and sine of
// its half angle, and its reach; a caster wholly outside is left out (a
// point it would shadow is seen along the same ray, so outside too, and
// another map answers for it). Without a cone every caster is drawn.
struct MapCone {
  CVector apex, axis;
  float cosHalf = -1, sinHalf = 0, reach = 0;
  bool Misses(const Box& b) const {
    if (cosHalf <= -1 || !b.Valid()) return false;
    const CVector v = (b.lo + b.hi) * 0.5f - apex;
    const float r = (b.hi - b.lo).Norme() * 0.5f, d = v.Norme();
    if (!std::isfinite(d + r) || d <= r) return false;
    if (d - r > reach) return true;
    // Outside when the angle to the axis exceeds the half angle plus the
    // angle the object's sphere spans.
    const float sinSpan = r / d, cosSpan = std::sqrt(1 - sinSpan * sinSpan);
    const float cosLimit = cosHalf * cosSpan - sinHalf * sinSpan;
    return v.dot(axis) < cosLimit * d;
  }
  bool Misses(const CObject3D* o, const CMatrix& M) const {
    Box b;
    b.Take(o, M);
    return Misses(b);
  }
};

// A clone's shadow pre-shader, run before the clone is drawn into a
// shadow map with the clone set as the one being drawn; false when it
// asked for the clone not to be drawn.
bool clone_pre_shadow(QOR& s, const QORClone& c) {
  Fonction* fn = static_cast<Fonction*>(c.functions[CLONE_FN_PRESHADER_SHADOW]);
  if (!fn) return true;
  QORDrawFrame& f = DrawFrameOf(s);
  f.actualClone = int(&c - &s.Clones[0]);
  f.actualCloneDraw = 1;
  f.temporaryCloneWO = c.object;
  RunScriptHook(fn);
  return f.actualCloneDraw != 0;
}

// The scene's casters into the current map through vp: shown, enabled
// world and added objects that take part in the light passes, the clones
// of such added objects, and the skinned world objects (through the tree
// caster and their pose's bone palette, or through the plain caster when
// the pose is made on the processor). Answers whether one was drawn. With
// `dry` nothing is drawn: it answers whether a caster stands in the cone
// (a caster that might not be drawn counts, so a map it answers no for
// would stay empty).
int draw_casters(QOR& s, C3DAPIBASE& api, const QORDrawFrame& f, const CMatrix& vp, const CVector4& lightPos,
                 const MapCone& cone = MapCone{}, bool dry = false) {
  CVertexBuffer* plain = f.EffectShadowMapping;
  CVertexBuffer* morph = f.EffectShadowMappingMorph;
  CVertexBuffer* tree = f.EffectShadowMappingTree;
  CVertexBuffer* points = f.EffectShadowMappingPoints;
  if (!dry)
  for (CVertexBuffer* e : {plain, morph, tree, points})
    if (e) {
      e->setMatrix("VIEWPROJ", vp);
      e->setVector4("MULTI", multi());
      e->setVector4("LIGHTPOS", lightPos);
    }
  int drawn = 0;
  auto draw = [&](CVertexBuffer* e, CVertexBuffer* vb, const CMatrix& M) {
    api.SetEffect(e);
    api.LoadWorldMatrix(M);
    e->setMatrixWorld("WORLD");
    api.SetVertexBuffer(vb);
    api.DrawVertexBuffer();
    drawn = 1;
  };
  // An object's depth context draws it into the map in place of the
  // casters: its mapping form (each face group's texture bound, for cut-outs)
  // first, else its plain form.
  auto own_depth = [&](const CObject3D* o, CVertexBuffer* vb, const CMatrix& M) {
    CVertexBuffer* mapping = ObjectContext(o, DRAW_CONTEXT_DEPTH_MAPPING);
    CVertexBuffer* e = mapping ? mapping : ObjectContext(o, DRAW_CONTEXT_DEPTH);
    if (!e) return false;
    e->setMatrix("VIEWPROJ", vp);
    e->setVector4("MULTI", multi());
    e->setVector4("LIGHTPOS", lightPos);
    e->setVector4("VSParams", o->VSParams);
    e->setVector4("PSParams", o->PSParams);
    if (o->nKeys > 0) qor_draw::MorphKeysOf(o, vb, e);
    api.SetEffectContext(mapping ? &DrawFrameOf(s).ctxSmoothingTex : nullptr);
    draw(e, vb, M);
    api.SetEffectContext(nullptr);
    return true;
  };
  // The casters' draw in which the face groups of a material with a depth
  // context draw through that context, given what the casters have; every
  // effect keeps the map's view and projection (the API's are the frame's).
  auto material_depth = [&](const CObject3D* o, CVertexBuffer* vb, const CMatrix& M, CVertexBuffer* e) {
    api.LoadWorldMatrix(M);
    e->setMatrixWorld("WORLD");
    auto params = [&](CVertexBuffer* x) {
      x->setMatrixWorld("WORLD");
      x->setVector4("MULTI", multi());
      x->setVector4("LIGHTPOS", lightPos);
      x->setVector4("VSParams", o->VSParams);
      x->setVector4("PSParams", o->PSParams);
      if (o->nKeys > 0) qor_draw::MorphKeysOf(o, vb, x);
    };
    DrawWithMaterials(s, api, f.materialContextPasses, DRAW_CONTEXT_DEPTH, vb, e, nullptr, params, &vp);
    drawn = 1;
  };
  auto cast = [&](const CObject3D* o, CVertexBuffer* vb, const CMatrix& M, bool contexts = true) {
    if (dry) {
      drawn = 1;
      return;
    }
    if (contexts && vb && own_depth(o, vb, M)) return;
    CVertexBuffer* e = o->nKeys > 0 ? morph : plain;
    if (!e || !vb) return;
    if (o->nKeys > 0) qor_draw::MorphKeysOf(o, vb, e);
    if (contexts && (f.materialContextPasses & ((1u << DRAW_CONTEXT_DEPTH) | (1u << DRAW_CONTEXT_DEPTH_MAPPING)))) {
      material_depth(o, vb, M, e);
      return;
    }
    draw(e, vb, M);
  };
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS && !(dry && drawn); i++) {
    const CObject3D* o = s.WorldObjects[i];
    if (!o || !f.world[i].enabled || !o->Shadowed || s.WorldTrees[i] || o->nFaces == 0 || cone.Misses(o, o->M))
      continue;
    cast(o, s.WorldVB[i], o->M);
  }
  // Point clouds: each point a square sprite as wide in the world as the
  // view draws it (framePointSide), spread across the map by the map's own
  // scale (the length of its x and y columns: the view is a turn).
  if (points && f.framePointSide > 0 && !dry) {
    const float sx = f.framePointSide * std::sqrt(vp.m[0] * vp.m[0] + vp.m[4] * vp.m[4] + vp.m[8] * vp.m[8]);
    const float sy = f.framePointSide * std::sqrt(vp.m[1] * vp.m[1] + vp.m[5] * vp.m[5] + vp.m[9] * vp.m[9]);
    points->setVector4("SPREAD", CVector4{sx, sy, 0, 0});
  }
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS && !(dry && drawn); i++) {
    CObject3D* o = s.WorldObjects[i];
    if (!o || o->nFaces != 0 || o->nVertices <= 0 || !f.world[i].enabled || !o->Shadowed) continue;
    if (cone.Misses(point_box(s, i))) continue;
    if (dry) {
      drawn = 1;
      continue;
    }
    if (!points || !(f.framePointSide > 0)) continue;
    if (!s.WorldPointCloudVB[i]) s.WorldPointCloudVB[i] = api.CreatePointCloudVertexBuffer(o, 0);
    // A draw turns culling back on, and a sprite faces either way.
    api.SetParams(PARAM_CULL, 0);
    if (s.WorldPointCloudVB[i]) draw(points, s.WorldPointCloudVB[i], o->M);
  }
  for (int k = 0; k < s.nbAddedObjects && k < QOR_MAX_OBJECTS; k++) {
    const CObject3D* a = s.AddedObjects[k];
    if (!a || !s.AddedVisible[k] || !a->Shadowed || !f.added[k].enabled || cone.Misses(a, a->M)) continue;
    cast(a, s.AddedVB[k] ? s.AddedVB[k] : a->VB, a->M);
  }
  each_casting_clone(s, [&](const QORClone& c, const CObject3D* a) {
    if (cone.Misses(a, c.world)) return;
    if (!dry && !clone_pre_shadow(s, c)) return;
    CVertexBuffer* vb = s.CloneVB[c.object] ? s.CloneVB[c.object] : s.AddedVB[c.object];
    cast(a, vb ? vb : a->VB, c.world, false);
  });
  DrawFrameOf(s).actualClone = -1;
  each_casting_skinned(s, f, [&](int i) {
    if ((dry && drawn) || cone.Misses(skinned_box(s, i))) return;
    if (dry) {
      drawn = 1;
      return;
    }
    s.PoseSkinnedWorldObject(i);
    CVertexBuffer* vb = s.WorldVB[i];
    const CObject3D* o = s.WorldObjects[i];
    if (!vb) return;
    if (!(vb->Type & VB_SKINNING)) return cast(o, vb, o->M);
    if (!tree) return;
    SkinPaletteTo(s.WorldTrees[i], tree);
    draw(tree, vb, o->M);
  });
  // Clones of the skinned world objects, each in the pose its own keys or
  // its own pose give the tree they share; the tree gets its own back.
  ClonePoseKeeper keeper;
  each_casting_tree_clone(s, [&](const QORClone& c, int i) {
    CTree* t = dry && drawn ? nullptr : PoseClone(s, c, keeper);
    const CMatrix M = CloneTreeWorld(c);
    if (!t || cone.Misses(tree_clone_box(s, i, *t, M))) return;
    if (dry) {
      drawn = 1;
      return;
    }
    // The shadow pre-shader may give the clone other keys.
    if (!clone_pre_shadow(s, c) || !(t = PoseClone(s, c, keeper))) return;
    SkinPosedWorldObject(s, i);
    CVertexBuffer* vb = s.WorldVB[i];
    if (!vb) return;
    if (!(vb->Type & VB_SKINNING)) return cast(s.WorldObjects[i], vb, M);
    if (!tree) return;
    SkinPaletteTo(t, tree);
    draw(tree, vb, M);
  });
  DrawFrameOf(s).actualClone = -1;
  if (!dry) api.SetEffect(nullptr);
  return drawn;
}

// The receivers that read the one map and those that read the four.
constexpr int kOneReceivers[] = {
    EFFECT_SCRIPT_BUMP2_ONE, EFFECT_SCRIPT_BUMPWO_ONE, EFFECT_SCRIPT_BUMPWO_MORPH_ONE,
    EFFECT_SCRIPT_BUMPWO_A_ONE, EFFECT_SCRIPT_BUMPWO_A_MORPH_ONE, EFFECT_SCRIPT_BUMPWO_D_ONE,
    EFFECT_SCRIPT_BUMPWO_D_MORPH_ONE, EFFECT_SCRIPT_BUMPWO_D_MIX_ONE, EFFECT_SCRIPT_BUMPWO_D_MIX_MORPH_ONE,
    EFFECT_SCRIPT_BUMP_ENVMAP_ONE, EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_ONE, EFFECT_SCRIPT_MORPH_EMPTY_ONE,
    EFFECT_SCRIPT_MORPH_PLAIN_ONE, EFFECT_SCRIPT_BUMP2_ONE_SOFT, EFFECT_SCRIPT_BUMPWO_ONE_SOFT,
    EFFECT_SCRIPT_BUMPWO_MORPH_ONE_SOFT, EFFECT_SCRIPT_BUMPWO_A_ONE_SOFT, EFFECT_SCRIPT_BUMPWO_A_MORPH_ONE_SOFT,
    EFFECT_SCRIPT_BUMPWO_D_ONE_SOFT, EFFECT_SCRIPT_BUMPWO_D_MORPH_ONE_SOFT, EFFECT_SCRIPT_BUMPWO_D_MIX_ONE_SOFT,
    EFFECT_SCRIPT_BUMPWO_D_MIX_MORPH_ONE_SOFT, EFFECT_SCRIPT_BUMP_ENVMAP_ONE_SOFT,
    EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_ONE_SOFT, EFFECT_SCRIPT_MORPH_EMPTY_ONE_SOFT, EFFECT_SCRIPT_MORPH_PLAIN_ONE_SOFT,
    EFFECT_SCRIPT_SHADOW_MARK_ONE, EFFECT_SCRIPT_SHADOW_MARK_ONE_MORPH, EFFECT_SCRIPT_SHADOW_MARK_ONE_TREE,
    EFFECT_SCRIPT_ADDED_ONE, EFFECT_SCRIPT_ADDED_MORPH_ONE, EFFECT_SCRIPT_ADDED_ONE_SOFT,
    EFFECT_SCRIPT_ADDED_MORPH_ONE_SOFT};
constexpr int kFourtyReceivers[] = {
    EFFECT_SCRIPT_BUMP2_FOURTY, EFFECT_SCRIPT_BUMPWO_FOURTY, EFFECT_SCRIPT_BUMPWO_MORPH_FOURTY,
    EFFECT_SCRIPT_BUMPWO_A_FOURTY, EFFECT_SCRIPT_BUMPWO_A_MORPH_FOURTY, EFFECT_SCRIPT_BUMP_ENVMAP_FOURTY,
    EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_FOURTY, EFFECT_SCRIPT_MORPH_EMPTY_FOURTY, EFFECT_SCRIPT_MORPH_PLAIN_FOURTY,
    EFFECT_SCRIPT_BUMP2_FOURTY_SOFT, EFFECT_SCRIPT_BUMPWO_FOURTY_SOFT, EFFECT_SCRIPT_BUMPWO_MORPH_FOURTY_SOFT,
    EFFECT_SCRIPT_BUMPWO_A_FOURTY_SOFT, EFFECT_SCRIPT_BUMPWO_A_MORPH_FOURTY_SOFT,
    EFFECT_SCRIPT_BUMP_ENVMAP_FOURTY_SOFT, EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_FOURTY_SOFT,
    EFFECT_SCRIPT_MORPH_EMPTY_FOURTY_SOFT, EFFECT_SCRIPT_MORPH_PLAIN_FOURTY_SOFT, EFFECT_SCRIPT_SHADOW_MARK_FOURTY,
    EFFECT_SCRIPT_SHADOW_MARK_FOURTY_MORPH, EFFECT_SCRIPT_SHADOW_MARK_FOURTY_TREE, EFFECT_SCRIPT_ADDED_FOURTY,
    EFFECT_SCRIPT_ADDED_MORPH_FOURTY, EFFECT_SCRIPT_ADDED_FOURTY_SOFT, EFFECT_SCRIPT_ADDED_MORPH_FOURTY_SOFT};

constexpr int kCasters[] = {EFFECT_SCRIPT_SHADOWMAPPING1, EFFECT_SCRIPT_SHADOWMAPPING1_MORPH,
                            EFFECT_SCRIPT_SHADOWMAPPING1_TREE, EFFECT_SCRIPT_SHADOWMAPPING4,
                            EFFECT_SCRIPT_SHADOWMAPPING4_MORPH, EFFECT_SCRIPT_SHADOWMAPPING4_TREE,
                            EFFECT_SCRIPT_SHADOWMAPPING1_POINTS, EFFECT_SCRIPT_SHADOWMAPPING4_POINTS};

// Gives `set` every receiver of the list that the scene holds, and, for
// the receiver lists, every script effect named as an object's shader
// context: a context drawn in place of a receiver reads the same maps.
template <size_t N, typename F>
void each_receiver(QOR& s, const int (&slots)[N], F set, bool contexts = true) {
  for (int slot : slots)
    if (CVertexBuffer* e = qor_draw::Slot(s, slot)) set(e);
  if (contexts) EachObjectContextEffect(s, set);
}

// The position and 1 / range of API light n, false for a number that names
// none.
bool light_of(const C3DAPIBASE& api, int n, CVector* position, float* range) {
  if (n < 0 || n >= api.LightCount || n >= API_LIGHTS) return false;
  *position = api.Lights[n].Position;
  *range = api.Lights[n].Range > 0 ? api.Lights[n].Range : 1.0f;
  return true;
}

}  // namespace

void qor_draw::MultiShaders(QOR& s) {
  const CVector4 v = multi();
  auto give = [&](CVertexBuffer* e) { e->setVector4("MULTI", v); };
  each_receiver(s, kOneReceivers, give);
  each_receiver(s, kFourtyReceivers, give);
  each_receiver(s, kCasters, give, false);
}

void qor_draw::SetupVarsShadowMapping(QOR& s, int light) {
  (void)light;
  const QORDrawFrame& f = DrawFrameOf(s);
  VECTOR_MULTI.x = f.varsLightsOn ? f.varsLightsX : 0.00125f;
  VECTOR_MULTI.z = f.varsLightsOn ? f.varsLightsZ : 0.00025f;
  MultiShaders(s);
}

void qor_draw::SetupShadersFalloff(QOR& s, CVector& falloff) {
  const CVector4 v{falloff.x, falloff.y, falloff.z, 0};
  auto give = [&](QOR& q) { each_receiver(q, kFourtyReceivers, [&](CVertexBuffer* e) { e->setVector4("FALLOFF", v); }); };
  give(s);
  if (DrawFrameOf(s).unregistered) return;
  for (CElement<SecondaryScene*>* e = s.RegisteredScenes.first; e; e = e->next)
    if (e->data && e->data->scene && e->data->scene != &s) give(*e->data->scene);
}

void qor_draw::SetupSecondarySceneSizeValue(QOR& s, int light) {
  if (!s.ShadowMapSizeVarName[0]) return;
  const float size = float(light == LIGHT_SUN ? s.ShadowMapSizeOne : s.ShadowMapSizeFourty);
  auto give = [&](QOR& q) {
    for (CVertexBuffer* e : q.LightEffects)
      if (e) e->setFloat(s.ShadowMapSizeVarName, size);
  };
  give(s);
  if (DrawFrameOf(s).unregistered) return;
  for (CElement<SecondaryScene*>* e = s.RegisteredScenes.first; e; e = e->next)
    if (e->data && e->data->scene && e->data->scene != &s) give(*e->data->scene);
}

int qor_draw::MainSingleShadowMapping(QOR& s, int table, CMatrix& view, wolight* light, int number, CVector& direction,
                                 int target) {
  (void)number;
  QORDrawFrame& f = DrawFrameOf(s);
  CVector centre;
  float radius;
  if (!s.RenderApi || !f.EffectShadowMapping || !surface_ready(*s.RenderApi, f.shadowMapTexture) ||
      !map_bounds(s, light, &centre, &radius))
    return 0;
  C3DAPIBASE& api = *s.RenderApi;
  CVector dir = direction;
  dir.Normalise();
  if (dir.Norme() < 0.5f) return 0;
  const CMatrix proj = api.ProjMatrix, effectProj = api.EffectProj;
  const CMatrix vp = sun_view_projection(centre, radius, dir);
  begin_map(api, f.shadowMapTexture);
  s.ShadowMapSizeOne = map_size(api, f.shadowMapTexture);
  const int drawn = draw_casters(s, api, f, vp, CVector4{0, 0, 0, 0});
  const CMatrix ref = to_map(vp);
  each_receiver(s, kOneReceivers, [&](CVertexBuffer* e) {
    e->setMatrix("REF", ref);
    e->setVector4("MULTI", multi());
    e->setTexture("Shd", f.shadowMapTexture);
  });
  BackToDrawingSurface(s, target);
  api.LoadProjMatrix(proj);
  api.EffectProj = effectProj;
  api.LoadViewMatrix(view);
  if (drawn && DrawTechnique(s) == QOR_TECHNIQUE_SHDMAP && light)
    qor_draw::MarkShadowedReceivers(s, table, *light, EFFECT_SCRIPT_SHADOW_MARK_ONE);
  return drawn;
}

int qor_draw::MainSingleShadowMappingFourty(QOR& s, int k, int table, CMatrix& view, wolight* light, int number,
                                       CVector& direction, int target) {
  (void)table;
  (void)view;
  (void)target;
  QORDrawFrame& f = DrawFrameOf(s);
  const int texture = f.shadowMapTexture - k;
  CVector position;
  float range;
  if (k < 0 || k > 3 || !s.RenderApi || !f.EffectShadowMapping || !surface_ready(*s.RenderApi, texture) ||
      !light_of(*s.RenderApi, number, &position, &range))
    return 0;
  C3DAPIBASE& api = *s.RenderApi;
  CVector dir = direction;
  dir.Normalise();
  if (dir.Norme() < 0.5f) return 0;
  const float near = std::fmin(0.05f, range * 0.01f);
  const CMatrix vp = light_view_projection(position, dir, f.fourtyFov, f.fourtyAspect, near, range);
  const CVector4 lightPos{position.x, position.y, position.z, 1.0f / range};
  (void)light;
  MapCone cone;
  cone.apex = position;
  cone.axis = dir;
  const float half = std::fmin(f.fourtyFov, 179.0f) * PI / 360.0f;
  cone.cosHalf = std::cos(half);
  cone.sinHalf = std::sin(half);
  cone.reach = range;
  // A map no caster stands in is neither cleared nor drawn: its receivers
  // take a zero matrix, which answers lit as an empty map does (past the
  // light's range, where an empty map would answer shadowed, the light adds
  // nothing). The polar fold reads every map, so it has them all drawn.
  const bool polar = f.fourtyMode == 2 && f.fourtyProbeTarget != 0;
  const bool empty = !polar && !draw_casters(s, api, f, vp, lightPos, cone, true);
  if (empty) map_states(api);
  else begin_map(api, texture);
  s.ShadowMapSizeFourty = map_size(api, texture);
  const int drawn = empty ? 0 : draw_casters(s, api, f, vp, lightPos, cone);
  char ref[] = "REF1", shd[] = "Shd1";
  ref[3] = shd[3] = char('1' + k);
  const CMatrix m = to_map(vp);
  f.fourtyMaps[k] = m;
  f.fourtyLight = position;
  CMatrix none;
  for (float& x : none.m) x = 0;
  const CMatrix local = local_frame(MATRIXROTATIONLIGHTFOURTY);
  each_receiver(s, kFourtyReceivers, [&](CVertexBuffer* e) {
    e->setMatrix(ref, empty ? none : m);
    e->setTexture(shd, texture);
    e->setVector4("MULTI", multi());
    e->setVector4("LIGHTPOS", lightPos);
    e->setMatrix("LOCAL", local);
    e->setVector4("POLAR", CVector4{0, 0, 0, 0});
  });
  return drawn;
}

int qor_draw::MainSingleShadowMappingStencil(QOR& s, int table, CMatrix& view, wolight* light, int number, CVector& direction,
                                        int target) {
  (void)view;
  (void)number;
  (void)direction;
  (void)target;
  if (!s.RenderApi || !light) return 0;
  QORDrawFrame& f = DrawFrameOf(s);
  for (int q = 0; q < 4; q++) s.RenderApi->SetTexture(q, f.shadowMapTexture - q);
  qor_draw::MarkShadowedReceivers(s, table, *light, EFFECT_SCRIPT_SHADOW_MARK_FOURTY);
  return 0;
}

namespace qor_draw {

void FourtyDirections(const CMatrix& rotation, CVector out[4]) {
  const CVector r0 = rotation.row(0), r1 = rotation.row(1), r2 = rotation.row(2), r3 = rotation.row(3);
  constexpr float kSin60 = 0.8660254f;
  CVector v[4] = {r3 - r0 + r1 * 0.5f, r3 - r1, r3 + r0 * 0.5f + r1 * 0.5f + r2 * kSin60,
                  r3 + r0 * 0.5f + r1 * 0.5f - r2 * kSin60};
  const CVector g = (v[0] + v[1] + v[2] + v[3]) * 0.25f;
  for (CVector& p : v) p = p - g;
  // Each face leaves out one corner: 3, 2, 0 and 1 in turn.
  const int faces[4][3] = {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {0, 2, 3}};
  for (int k = 0; k < 4; k++) {
    out[k] = (v[faces[k][0]] + v[faces[k][1]] + v[faces[k][2]]) * (1.0f / 3.0f);
    out[k].Normalise();
  }
}

float InteriorPenumbra(const QORDrawFrame& f, int L) {
  // Only the render API's lights have an entry; the daylight and other
  // exterior lights take the default.
  if (L < 0 || L >= API_LIGHTS) return QOR_DEFAULT_PENUMBRA;
  return f.interiorPenumbra[L];
}

void MarkShadowedReceivers(QOR& s, int m, const wolight& node, int markSlot) {
  (void)m;
  C3DAPIBASE& api = *s.RenderApi;
  QORDrawFrame& f = DrawFrameOf(s);
  const bool one = markSlot == EFFECT_SCRIPT_SHADOW_MARK_ONE;
  CVertexBuffer* mark = Slot(s, markSlot);
  CVertexBuffer* morph = Slot(s, one ? EFFECT_SCRIPT_SHADOW_MARK_ONE_MORPH : EFFECT_SCRIPT_SHADOW_MARK_FOURTY_MORPH);
  CVertexBuffer* tree = Slot(s, one ? EFFECT_SCRIPT_SHADOW_MARK_ONE_TREE : EFFECT_SCRIPT_SHADOW_MARK_FOURTY_TREE);
  if (!mark) return;
  if (f.stencilClean == 0) api.ClearStencilBuffer();
  f.stencilClean = 0;
  // Depth and stencil only: the shadowed pixels of each receiver (the mark
  // discards the lit ones) get stencil 1.
  api.SetParams(PARAM_TARGET, PASS_STENCIL);
  api.SetParams(PARAM_DEPTH, DEPTH_ON);
  api.SetParams(PARAM_DEPTH, DEPTH_WRITEOFF);
  api.SetParams(PARAM_STENCIL, STENCIL_SET_ONE);
  api.SetParams(PARAM_CULL, 0);
  api.SetParams(PARAM_DEPTH_BIAS, 2);
  api.SetEffectContext(nullptr);
  for (CVertexBuffer* e : {mark, morph, tree})
    if (e) e->setMatrixViewProj("VIEWPROJ");
  auto draw = [&](CVertexBuffer* e, CVertexBuffer* vb, const CMatrix& M) {
    if (!e || !vb) return;
    api.SetEffect(e);
    api.LoadWorldMatrix(M);
    e->setMatrixWorld("WORLD");
    api.SetVertexBuffer(vb);
    // A draw turns culling back on as it ends: every receiver is marked
    // from both sides.
    api.SetParams(PARAM_CULL, 0);
    api.DrawVertexBuffer();
  };
  // A plain or morphing mesh: a morphing one between its two keys.
  auto receive = [&](const CObject3D* o, CVertexBuffer* vb, const CMatrix& M) {
    if (o->nKeys > 0) MorphKeysOf(o, vb, morph);
    draw(o->nKeys > 0 ? morph : mark, vb, M);
  };
  // The light's world objects.
  for (const CElement<int>* e = node.objects.first; e; e = e->next) {
    if (!WorldIndexOk(s, e->data)) continue;
    const CObject3D* o = s.WorldObjects[e->data];
    if (!o || s.WorldTrees[e->data] || o->nFaces == 0) continue;
    receive(o, s.WorldVB[e->data], o->M);
  }
  // The shown added objects, clones and skinned world objects: their lit
  // passes are drawn through the same stencil, so their shadowed pixels
  // are marked too.
  for (int k = 0; k < s.nbAddedObjects && k < QOR_MAX_OBJECTS; k++) {
    const CObject3D* a = s.AddedObjects[k];
    if (!a || s.AddedVisible[k] != 1 || !f.added[k].enabled) continue;
    if (a->nKeys > 0) SetMorph(s, k);
    receive(a, s.AddedVB[k] ? s.AddedVB[k] : a->VB, a->M);
  }
  each_shown_clone(s, [&](const QORClone& c, const CObject3D* a) {
    CVertexBuffer* vb = s.CloneVB[c.object] ? s.CloneVB[c.object] : s.AddedVB[c.object];
    receive(a, vb ? vb : a->VB, c.world);
  });
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = s.WorldObjects[i];
    if (!o || !s.WorldTrees[i] || !f.world[i].enabled || o->nFaces == 0) continue;
    s.PoseSkinnedWorldObject(i);
    CVertexBuffer* vb = s.WorldVB[i];
    if (!vb) continue;
    if (!(vb->Type & VB_SKINNING)) {
      receive(o, vb, o->M);
    } else if (tree) {
      SkinPaletteTo(s.WorldTrees[i], tree);
      draw(tree, vb, o->M);
    }
  }
  api.SetEffect(nullptr);
  api.SetParams(PARAM_DEPTH_BIAS, 0);
  api.SetParams(PARAM_CULL, CULL_ON);
  api.SetParams(PARAM_CULL, s.InverseCulling ? CULL_CW : CULL_CCW);
  api.SetParams(PARAM_TARGET, PASS_BOTH);
  api.SetParams(PARAM_STENCIL, STENCIL_NOT_ZERO);
}

namespace {

// Writes `value` into the active slot `member` of the scene and, unless it
// is unregistered, of every registered secondary scene.
template <typename T>
void set_active(Call& c, T QORDrawFrame::*member, T value) {
  c.f->*member = value;
  if (c.f->unregistered) return;
  for (CElement<SecondaryScene*>* e = c.scene->RegisteredScenes.first; e; e = e->next)
    if (e->data && e->data->scene && e->data->scene != c.scene) DrawFrameOf(*e->data->scene).*member = value;
}

// The caster effects of one map (four false) or four.
void caster_effects(Call& c, bool four) {
  QOR& s = *c.scene;
  set_active(c, &QORDrawFrame::EffectShadowMapping, Slot(s, four ? EFFECT_SCRIPT_SHADOWMAPPING4 : EFFECT_SCRIPT_SHADOWMAPPING1));
  set_active(c, &QORDrawFrame::EffectShadowMappingMorph,
             Slot(s, four ? EFFECT_SCRIPT_SHADOWMAPPING4_MORPH : EFFECT_SCRIPT_SHADOWMAPPING1_MORPH));
  set_active(c, &QORDrawFrame::EffectShadowMappingTree,
             Slot(s, four ? EFFECT_SCRIPT_SHADOWMAPPING4_TREE : EFFECT_SCRIPT_SHADOWMAPPING1_TREE));
  set_active(c, &QORDrawFrame::EffectShadowMappingPoints,
             Slot(s, four ? EFFECT_SCRIPT_SHADOWMAPPING4_POINTS : EFFECT_SCRIPT_SHADOWMAPPING1_POINTS));
}

// One row of the receiver table: the active slot and its variants for the
// daylight (direct, soft), the four maps (direct, soft); -1 empties the
// slot.
struct ReceiverRow {
  CVertexBuffer* QORDrawFrame::*slot;
  int one, oneSoft, fourty, fourtySoft;
};
const ReceiverRow kReceivers[] = {
    {&QORDrawFrame::EffectBump2, EFFECT_SCRIPT_BUMP2_ONE, EFFECT_SCRIPT_BUMP2_ONE_SOFT, EFFECT_SCRIPT_BUMP2_FOURTY,
     EFFECT_SCRIPT_BUMP2_FOURTY_SOFT},
    {&QORDrawFrame::EffectBumpWO, EFFECT_SCRIPT_BUMPWO_ONE, EFFECT_SCRIPT_BUMPWO_ONE_SOFT, EFFECT_SCRIPT_BUMPWO_FOURTY,
     EFFECT_SCRIPT_BUMPWO_FOURTY_SOFT},
    {&QORDrawFrame::EffectBumpWOMorph, EFFECT_SCRIPT_BUMPWO_MORPH_ONE, EFFECT_SCRIPT_BUMPWO_MORPH_ONE_SOFT,
     EFFECT_SCRIPT_BUMPWO_MORPH_FOURTY, EFFECT_SCRIPT_BUMPWO_MORPH_FOURTY_SOFT},
    {&QORDrawFrame::EffectBumpWOA, EFFECT_SCRIPT_BUMPWO_A_ONE, EFFECT_SCRIPT_BUMPWO_A_ONE_SOFT,
     EFFECT_SCRIPT_BUMPWO_A_FOURTY, EFFECT_SCRIPT_BUMPWO_A_FOURTY_SOFT},
    {&QORDrawFrame::EffectBumpWOAMorph, EFFECT_SCRIPT_BUMPWO_A_MORPH_ONE, EFFECT_SCRIPT_BUMPWO_A_MORPH_ONE_SOFT,
     EFFECT_SCRIPT_BUMPWO_A_MORPH_FOURTY, EFFECT_SCRIPT_BUMPWO_A_MORPH_FOURTY_SOFT},
    {&QORDrawFrame::EffectBumpWOD, EFFECT_SCRIPT_BUMPWO_D_ONE, EFFECT_SCRIPT_BUMPWO_D_ONE_SOFT, -1, -1},
    {&QORDrawFrame::EffectBumpWODMix, EFFECT_SCRIPT_BUMPWO_D_MIX_ONE, EFFECT_SCRIPT_BUMPWO_D_MIX_ONE_SOFT, -1, -1},
    {&QORDrawFrame::EffectBumpWODMorph, EFFECT_SCRIPT_BUMPWO_D_MORPH_ONE, EFFECT_SCRIPT_BUMPWO_D_MORPH_ONE_SOFT, -1,
     -1},
    {&QORDrawFrame::EffectBumpWODMixMorph, EFFECT_SCRIPT_BUMPWO_D_MIX_MORPH_ONE,
     EFFECT_SCRIPT_BUMPWO_D_MIX_MORPH_ONE_SOFT, -1, -1},
    {&QORDrawFrame::EffectBumpEnvmap, EFFECT_SCRIPT_BUMP_ENVMAP_ONE, EFFECT_SCRIPT_BUMP_ENVMAP_ONE_SOFT,
     EFFECT_SCRIPT_BUMP_ENVMAP_FOURTY, EFFECT_SCRIPT_BUMP_ENVMAP_FOURTY_SOFT},
    {&QORDrawFrame::EffectBumpEnvmapMorph, EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_ONE,
     EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_ONE_SOFT, EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_FOURTY,
     EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_FOURTY_SOFT},
    {&QORDrawFrame::EffectMorphEmpty, EFFECT_SCRIPT_MORPH_EMPTY_ONE, EFFECT_SCRIPT_MORPH_EMPTY_ONE_SOFT,
     EFFECT_SCRIPT_MORPH_EMPTY_FOURTY, EFFECT_SCRIPT_MORPH_EMPTY_FOURTY_SOFT},
    {&QORDrawFrame::EffectMorphPlain, EFFECT_SCRIPT_MORPH_PLAIN_ONE, EFFECT_SCRIPT_MORPH_PLAIN_ONE_SOFT,
     EFFECT_SCRIPT_MORPH_PLAIN_FOURTY, EFFECT_SCRIPT_MORPH_PLAIN_FOURTY_SOFT},
    {&QORDrawFrame::EffectAdded, EFFECT_SCRIPT_ADDED_ONE, EFFECT_SCRIPT_ADDED_ONE_SOFT, EFFECT_SCRIPT_ADDED_FOURTY,
     EFFECT_SCRIPT_ADDED_FOURTY_SOFT},
    {&QORDrawFrame::EffectAddedMorph, EFFECT_SCRIPT_ADDED_MORPH_ONE, EFFECT_SCRIPT_ADDED_MORPH_ONE_SOFT,
     EFFECT_SCRIPT_ADDED_MORPH_FOURTY, EFFECT_SCRIPT_ADDED_MORPH_FOURTY_SOFT},
};

// The receiver variants of column `column` (0 daylight direct, 1 daylight
// soft, 2 four maps, 3 four maps soft) in the active slots. A variant slot
// that holds no effect (this build has none for the BUMP2 and BUMP_ENVMAP
// families) leaves the active one as it is, so those objects keep their
// unshadowed light rather than losing it.
void receiver_variants(Call& c, int column) {
  if (column == 0) set_active(c, &QORDrawFrame::EffectWater2, c.f->EffectWaterOne);
  if (column == 1) set_active(c, &QORDrawFrame::EffectWater2, c.f->EffectWaterOneSoft);
  for (const ReceiverRow& r : kReceivers) {
    const int slot = column == 0 ? r.one : column == 1 ? r.oneSoft : column == 2 ? r.fourty : r.fourtySoft;
    if (slot < 0) {
      set_active(c, r.slot, static_cast<CVertexBuffer*>(nullptr));
    } else if (CVertexBuffer* e = Slot(*c.scene, slot)) {
      set_active(c, r.slot, e);
    }
  }
}

// Technique 1: the daylight's map, or the light's four maps and their
// stencil pass.
bool maps_and_stencil(Call& c, int m, int L, wolight& node) {
  QOR& s = *c.scene;
  QORDrawFrame& f = *c.f;
  CMatrix view = f.frameView;
  const int target = f.frameTarget;
  if (L == LIGHT_SUN) {
    if (f.skipDaylightShadow) return false;
    caster_effects(c, false);
    CVector sun = s.SunDirection;
    return MainSingleShadowMapping(s, m, view, &node, LIGHT_SUN, sun, target) != 0;
  }
  CVector dirs[4];
  FourtyDirections(MATRIXROTATIONLIGHTFOURTY, dirs);
  caster_effects(c, true);
  const CMatrix proj = c.api->ProjMatrix, effectProj = c.api->EffectProj;
  int any = 0;
  for (int k = 0; k < 4; k++) any |= MainSingleShadowMappingFourty(s, k, m, view, &node, L, dirs[k], target) != 0;
  BackToDrawingSurface(s, target);
  c.api->LoadProjMatrix(proj);
  c.api->EffectProj = effectProj;
  c.api->LoadViewMatrix(f.frameView);
  if (any) MainSingleShadowMappingStencil(s, m, view, &node, L, dirs[3], target);
  caster_effects(c, false);
  return any != 0;
}

// The polar fold of the light's four maps into secondary surface T: each
// face group of the polar tetrahedron drawn with its map, the surface then
// read by the four-map receivers in place of the four maps. False when T
// is not a surface made at start, or one of the four maps' own.
bool fold_polar(Call& c, int T) {
  QOR& s = *c.scene;
  QORDrawFrame& f = *c.f;
  C3DAPIBASE& api = *c.api;
  const int k = T - API_FIRST_SECONDARY;
  if (k < 0 || k >= API_SECONDARY || api.SecondaryViewport[k].w <= 0 || api.SecondaryViewport[k].h <= 0) return false;
  for (int q = 0; q < 4; q++)
    if (surface_of(f.shadowMapTexture - q) == T) return false;
  s.CreatePolarMappingTetra();
  CVertexBuffer* e = s.TetraEffectBuffer;
  if (!e) return false;
  for (CVertexBuffer* vb : s.TetraBuffers)
    if (!vb) return false;
  const int w = int(api.SecondaryViewport[k].w), h = int(api.SecondaryViewport[k].h);
  api.SetParams(PARAM_TARGET, T);
  api.ClearVideoAndZBuffer(1, 1, 1, 1);
  api.SetParams(PARAM_DEPTH, DEPTH_ON);
  api.SetParams(PARAM_CULL, 0);
  api.SetParams(PARAM_BLEND, BLEND_OFF);
  api.SetParams(PARAM_DEPTH, DEPTH_OFF);
  api.SetEffectContext(nullptr);
  // Selecting the surface made the 2D projection its own.
  e->setVector4("MAP", CVector4{1, 1, 0, 0});
  e->setVector4("MAPBASE", CVector4{0, 0, 0, 0});
  e->setVector4("DECAL", CVector4{float(-(w / 2)), float(-(h / 2)), 0, 0});
  e->setVector4("SCALE", CVector4{float(w), float(h), 0, 0});
  e->setMatrix("PROJ", api.Matrix2D);
  const CMatrix about = world_about(MATRIXROTATIONLIGHTFOURTY, f.fourtyLight);
  for (int q = 0; q < 4; q++) {
    const int texture = f.shadowMapTexture - q;
    api.SetTexture(0, texture);
    e->setTexture("Tex", texture);
    e->setMatrix("REF", about * f.fourtyMaps[q]);
    api.SetEffect(e);
    api.SetVertexBuffer(s.TetraBuffers[q]);
    api.DrawVertexBuffer();
  }
  api.SetParams(PARAM_CULL, CULL_ON);
  api.SetParams(PARAM_CULL, CULL_CCW);
  api.SetEffect(nullptr);
  return true;
}

// Techniques 2 and 3: the maps of the light and the receivers that read
// them; false when the lit pass is switched off.
bool direct_maps(Call& c, int m, int L, wolight& node) {
  QOR& s = *c.scene;
  QORDrawFrame& f = *c.f;
  C3DAPIBASE& api = *c.api;
  CMatrix view = f.frameView;
  const int target = f.frameTarget;
  const CMatrix proj = api.ProjMatrix, effectProj = api.EffectProj;
  bool lit = false;
  if (L == LIGHT_SUN) {
    if (!f.skipDaylightShadow) {
      caster_effects(c, false);
      CVector sun = s.SunDirection;
      const int r = MainSingleShadowMapping(s, m, view, &node, LIGHT_SUN, sun, target);
      receiver_variants(c, c.technique == QOR_TECHNIQUE_SOFT ? 1 : 0);
      lit = r != 0;
      BackToDrawingSurface(s, target);
      api.LoadViewMatrix(f.frameView);
      api.SetEffectContext(nullptr);
      api.SetTexture(0, f.shadowMapTexture);
    }
  } else {
    CVector dirs[4];
    FourtyDirections(MATRIXROTATIONLIGHTFOURTY, dirs);
    caster_effects(c, true);
    f.fourtyMode = 2;
    if (f.fourtyProbeTarget != 0) {
      f.fourtyFov = PROBE_VALUE_FOV;
      f.fourtyAspect = PROBE_VALUE_ASPECT;
    }
    int any = 0;
    for (int k = 0; k < 4; k++) any |= MainSingleShadowMappingFourty(s, k, m, view, &node, L, dirs[k], target) != 0;
    f.fourtyFov = ANGLE_FOURTY;
    f.fourtyAspect = 1.0f;
    const bool polar = f.fourtyProbeTarget != 0 && any && fold_polar(c, f.fourtyProbeTarget);
    f.fourtyMode = 0;
    if (c.technique == QOR_TECHNIQUE_SOFT && any) {
      const float p = InteriorPenumbra(f, L);
      CVector falloff{p, p, p};
      SetupShadersFalloff(s, falloff);
    }
    BackToDrawingSurface(s, target);
    api.LoadViewMatrix(f.frameView);
    api.SetEffectContext(nullptr);
    if (polar) {
      // The receivers read the polar map alone: their four maps answer lit.
      const int texture = SecondaryTextureFromSurface(f.fourtyProbeTarget);
      api.SetTexture(0, texture);
      CMatrix none;
      for (float& x : none.m) x = 0;
      each_receiver(s, kFourtyReceivers, [&](CVertexBuffer* e) {
        e->setTexture("Polar", texture);
        e->setVector4("POLAR", CVector4{1, 0, 0, 0});
        for (const char* ref : {"REF1", "REF2", "REF3", "REF4"}) e->setMatrix(ref, none);
      });
    } else {
      for (int q = 0; q < 4; q++) api.SetTexture(q, f.shadowMapTexture - q);
    }
    receiver_variants(c, s.InteriorShadowMethod == QOR_TECHNIQUE_DIRECT ? 2 : 3);
    caster_effects(c, false);
    lit = any != 0;
  }
  api.LoadProjMatrix(proj);
  api.EffectProj = effectProj;
  CVertexBuffer* receivers[] = {f.EffectBumpWO, f.EffectBumpWOMorph, f.EffectBumpWOA, f.EffectBumpWOAMorph,
                                f.EffectBumpWOD, f.EffectBumpWODMix, f.EffectBumpWODMorph, f.EffectBumpWODMixMorph,
                                Slot(s, EFFECT_SCRIPT_AMBIENT_ONE), Slot(s, EFFECT_SCRIPT_AMBIENT_MORPH_ONE),
                                Slot(s, EFFECT_SCRIPT_AMBIENT_FOURTY), Slot(s, EFFECT_SCRIPT_AMBIENT_MORPH_FOURTY)};
  ViewProjTo(api, receivers, int(sizeof receivers / sizeof receivers[0]));
  for (CVertexBuffer* e : {f.EffectBumpEnvmap, f.EffectBumpEnvmapMorph})
    if (e) e->setMatrixViewProj("VIEWPROJ");
  if (!lit) return false;
  SetupSecondarySceneSizeValue(s, L);
  api.SetParams(PARAM_TARGET, PASS_RENDER);
  api.SetParams(PARAM_ALPHA_TEST, ALPHA_DISABLE);
  return true;
}

}  // namespace

bool ShadowStep(Call& c, int m, int L, wolight& node) {
  if (c.technique == QOR_TECHNIQUE_STENCIL) return StencilShadowVolumes(c, m, L);
  if (c.technique == QOR_TECHNIQUE_SHDMAP) return maps_and_stencil(c, m, L, node);
  return direct_maps(c, m, L, node);
}

void CloseShadowStep(Call& c) {
  if (c.technique < QOR_TECHNIQUE_DIRECT) return;
  QOR& s = *c.scene;
  const bool bump = s.Settings.waterEffect[1] != 0;
  const bool soft = c.technique == QOR_TECHNIQUE_SOFT;
  set_active(c, &QORDrawFrame::EffectWater, Slot(s, bump ? EFFECT_SCRIPT_WATER_BUMP : EFFECT_SCRIPT_WATER_BASIC));
  set_active(c, &QORDrawFrame::EffectWater2, Slot(s, bump ? EFFECT_SCRIPT_WATER_BUMP : EFFECT_SCRIPT_WATER_BASIC));
  set_active(c, &QORDrawFrame::EffectWaterAmb,
             Slot(s, bump ? EFFECT_SCRIPT_WATER_AMB_BUMP : EFFECT_SCRIPT_WATER_AMB_BASIC));
  set_active(c, &QORDrawFrame::EffectWaterOne,
             Slot(s, bump ? EFFECT_SCRIPT_WATER_ONE_BUMP : EFFECT_SCRIPT_WATER_ONE_BASIC));
  if (soft)
    set_active(c, &QORDrawFrame::EffectWaterOneSoft,
               Slot(s, bump ? EFFECT_SCRIPT_WATER_ONE_SOFT_BUMP : EFFECT_SCRIPT_WATER_ONE_SOFT_BASIC));
  set_active(c, &QORDrawFrame::EffectBump2, Slot(s, EFFECT_SCRIPT_BUMP2_BASIC));
  set_active(c, &QORDrawFrame::EffectBumpWO, Slot(s, EFFECT_SCRIPT_BUMPWO_BASIC));
  set_active(c, &QORDrawFrame::EffectBumpWOMorph, Slot(s, EFFECT_SCRIPT_BUMPWO_MORPH_BASIC));
  set_active(c, &QORDrawFrame::EffectBumpWOA, Slot(s, EFFECT_SCRIPT_BUMPWO_A_BASIC));
  set_active(c, &QORDrawFrame::EffectBumpWOAMorph, Slot(s, EFFECT_SCRIPT_BUMPWO_A_MORPH_BASIC));
  set_active(c, &QORDrawFrame::EffectBumpWOD, Slot(s, EFFECT_SCRIPT_BUMPWO_D_BASIC));
  if (soft) set_active(c, &QORDrawFrame::EffectBumpWODMix, Slot(s, EFFECT_SCRIPT_BUMPWO_D_BASIC));
  set_active(c, &QORDrawFrame::EffectBumpWODMorph, Slot(s, EFFECT_SCRIPT_BUMPWO_D_MORPH_BASIC));
  if (soft) set_active(c, &QORDrawFrame::EffectBumpWODMixMorph, Slot(s, EFFECT_SCRIPT_BUMPWO_D_MORPH_BASIC));
  set_active(c, &QORDrawFrame::EffectBumpEnvmap, Slot(s, EFFECT_SCRIPT_BUMP_ENVMAP_BASIC));
  set_active(c, &QORDrawFrame::EffectBumpEnvmapMorph, Slot(s, EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_BASIC));
  set_active(c, &QORDrawFrame::EffectMorphEmpty, Slot(s, EFFECT_SCRIPT_MORPH_EMPTY_BASIC));
  set_active(c, &QORDrawFrame::EffectMorphPlain, Slot(s, EFFECT_SCRIPT_MORPH_PLAIN_BASIC));
  set_active(c, &QORDrawFrame::EffectAdded, static_cast<CVertexBuffer*>(nullptr));
  set_active(c, &QORDrawFrame::EffectAddedMorph, static_cast<CVertexBuffer*>(nullptr));
}

}  // namespace qor_draw
