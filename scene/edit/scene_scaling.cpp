#include "scene/edit/scene_scaling.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "animation/skin_lists.h"
#include "animation/tree.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_store.h"
#include "scene/classQOR.h"
#include "scene/vegetal.h"
#include "scene/vegetation.h"

namespace scene_scaling {

CVector scaled(const CVector& v, const CVector& k) { return CVector{v.x * k.x, v.y * k.y, v.z * k.z}; }

void scale_track(CVector* t, int n, const CVector& k) {
  for (int i = 0; t && i < n; i++) t[i] = scaled(t[i], k);
}

int clamped(int n) { return std::clamp(n, 0, QOR_MAX_OBJECTS); }

void scale_animation(QOR& s, anim_class& a, const CVector& k, float m) {
  if (a.NBFRAMES < 0) return;
  if (a.NBFRAMES > 0 && a.CAMERA) {
    // Keys 0 to the frame count, within what the tracks were made for (a
    // script may have moved NBFRAMES since).
    const int n = std::min(a.NBFRAMES, a.allocatedFrames) + 1;
    for (CVector* t : {a.CAMERA, a.TARGET, a.DECAL}) scale_track(t, n, k);
    for (int i = 0; a.ZOOM && i < n; i++) a.ZOOM[i] *= m;
    for (int o = 0; o < ANIM_OBJECTS; o++) {
      scale_track(a.worldPosition[o], n, k);
      scale_track(a.addedPosition[o], n, k);
    }
  }
  a.STARTZOOM *= m;
  for (CVector* v : {&a.STARTCAMERA, &a.STARTTARGET, &a.STARTDECAL}) *v = scaled(*v, k);
  for (int o = 0; o < std::min(clamped(s.nbWorldObjects), ANIM_OBJECTS); o++)
    a.worldStartPosition[o] = scaled(a.worldStartPosition[o], k);
  for (int o = 0; o < std::min(clamped(s.nbAddedObjects), ANIM_OBJECTS); o++)
    a.addedStartPosition[o] = scaled(a.addedStartPosition[o], k);
}

void scale_vertices(CObject3D* o, const CVector& k) {
  for (int i = 0; o->Vertices && i < o->nVertices; i++) o->Vertices[i].Stok = scaled(o->Vertices[i].Stok, k);
}

void scale_node(CNode* n, const CVector& k) {
  n->pivot = scaled(n->pivot, k);
  for (CVector& t : n->keyTranslate) t = scaled(t, k);
}

// Vertices and position scaled in the object's own axes, the world
// positions and the radius recomputed.
void scale_in_place(CObject3D* o, const CVector& k) {
  scale_vertices(o, k);
  o->Coo = scaled(o->Coo, k);
  if (!o->Vertices || o->nVertices <= 0) return;
  o->Calculate();
  o->Radius = o->CalculateRadius();
}

void scale_world(QOR& s, const CVector& k, bool skeletonHeld) {
  const bool mirror = ((k.x < 0) + (k.y < 0) + (k.z < 0)) % 2 == 1;
  for (int i = 0; i < clamped(s.nbWorldObjects); i++) {
    CObject3D* o = s.WorldObjects[i];
    if (!o) continue;
    o->Modified = 1;
    if (CTree* tree = s.WorldTrees[i]) {
      if (!skeletonHeld && tree->root) {
        NodeList nodes;
        recursSkinNode(tree, tree->root, nodes);
        for (CNode* n : nodes.nodes) {
          scale_node(n, k);
          n->translate = scaled(n->translate, k);
        }
      }
      scale_vertices(o, k);
      // A mirror turns the faces inside out: reverse them back.
      if (mirror && MeshFacesSound(o)) o->InverseOrientation();
      if (MeshFacesSound(o)) o->CalculateNormals(-1);
      o->Coo = scaled(o->Coo, k);
      if (o->Vertices && o->nVertices > 0) {
        o->Calculate();
        o->Radius = o->CalculateRadius();
      }
      continue;
    }
    scale_in_place(o, k);
    if (!s.WorldNodes) continue;
    const int nodes = std::clamp<int>(s.WorldNoding[i], 0, QOR_NODES_PER_OBJECT);
    for (int j = 0; j < nodes; j++)
      if (CNode* n = s.WorldNodes[i][j]) scale_node(n, k);
  }
}

// An instance source: its placement baked in, scaled along the world axes,
// then placed at its scaled position with no rotation.
void scale_instance_source(CObject3D* o, const CVector& k) {
  o->Modified = 1;
  const CVector P = scaled(o->Coo, k);
  if (!MeshFacesSound(o)) {
    o->Coo = P;
    return;
  }
  o->Set();
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok = scaled(o->Vertices[i].Stok, k) - P;
  o->Coo = P;
  o->Rot = CVector{0, 0, 0};
}

void scale_added(QOR& s, const CVector& k, bool positionsOnly) {
  const int n = clamped(s.nbAddedObjects);
  if (positionsOnly) {
    for (int i = 0; i < n; i++)
      if (CObject3D* o = s.AddedObjects[i]) o->Coo = scaled(o->Coo, k);
    return;
  }
  std::vector<uint8_t> source(size_t(n), 0);
  for (int i = 0; i < n; i++) {
    const CObject3D* o = s.AddedObjects[i];
    if (o && o->Impostor >= 0 && o->Impostor < n) source[size_t(o->Impostor)] = 1;
  }
  for (int i = 0; i < n; i++) {
    CObject3D* o = s.AddedObjects[i];
    if (!o) continue;
    if (std::strcmp(o->Name, "TAG") == 0 || o->Impostor >= 0) {
      o->Coo = scaled(o->Coo, k);
    } else if (source[size_t(i)]) {
      scale_instance_source(o, k);
    } else {
      scale_in_place(o, k);
      if (o->ObjSecond) scale_in_place(o->ObjSecond, k);
      o->Modified = 1;
    }
  }
}

void scale_pose_records(QOR& s, const CVector& k) {
  for (auto& slot : s.AddedPointLights)
    for (QORPointLight* p : slot)
      if (p) p->v[0] = scaled(p->v[0], k);
}

void scale_trees(QOR& s, const CVector& k, float m, float a, bool positionsOnly) {
  const int n = clamped(s.nbVegetals);
  if (positionsOnly) {
    for (int i = 0; i < n; i++) {
      s.VegetalPositions[i] = scaled(s.VegetalPositions[i], k);
      for (CVegetal* t : s.Vegetals[i])
        if (t) t->position = s.VegetalPositions[i];
    }
    return;
  }
  // Every entry grows again from its record at the new size, in entry
  // order, so that equal records share their trees as at the load.
  bool any = false;
  for (int i = 0; i < n; i++) {
    VegetalRecord* r = s.VegetalData[i];
    if (!r) continue;
    const CVector at = s.Vegetals[i][0] ? s.Vegetals[i][0]->position : s.VegetalPositions[i];
    FreeVegetalTrees(s, i);
    for (int f : {4, 5}) {
      const float v = r->f(f) * m;
      std::memcpy(&r->r[f], &v, 4);
    }
    const float size = r->f(9) * m * a;
    std::memcpy(&r->r[9], &size, 4);
    s.VegetalPositions[i] = scaled(at, k);
    any = true;
  }
  if (any) BuildVegetation(s, 0);
}

void scale_lights(C3DAPIBASE* api, const CVector& k) {
  if (!api) return;
  for (int i = 0; i < std::clamp(api->LightCount, 0, int(API_LIGHTS)); i++) {
    const LightRecord& l = api->Lights[i];
    api->SetLightPoint(i, scaled(l.Position, k), l.Color[0], l.Color[1], l.Color[2], l.Attenuation, l.Range);
  }
}

}  // namespace scene_scaling

void FullSceneScaling(QOR& s, C3DAPIBASE* render, float a, float sx, float sy, float sz, int addedPositionsOnly,
                      int treesPositionsOnly, bool skeletonHeld) {
  using namespace scene_scaling;
  const CVector k{sx, sy, sz};
  const float m = (sx + sy + sz) / 3.0f;
  // The key-frame store belongs to the primary scene.
  if (&s == &Scene) scale_animation(s, Anim, k, m);
  scale_world(s, k, skeletonHeld);
  scale_added(s, k, addedPositionsOnly != 0);
  scale_pose_records(s, k);
  scale_trees(s, k, m, a, treesPositionsOnly != 0);
  scale_lights(render, k);
}
