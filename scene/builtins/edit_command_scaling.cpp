// FULLSCENESCALING: the whole scene scaled by three axis factors: the
// key-frame animation, the world objects, the added objects (or only their
// positions), the trees (grown again at the new size, or only moved) and
// the lights.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_store.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/edit_command.h"
#include "scene/classQOR.h"
#include "scene/vegetal.h"
#include "scene/vegetation.h"

float SCALING_FACTORX = 1.0f, SCALING_FACTORY = 1.0f, SCALING_FACTORZ = 1.0f;
// tag_preserve2 and tag_preserve3 are the batch's switches (builtins.h):
// the first keeps the added meshes, the second the trees; only their
// positions then scale.

namespace {

CVector scaled(const CVector& v, const CVector& k) { return CVector{v.x * k.x, v.y * k.y, v.z * k.z}; }

void scale_track(CVector* t, int n, const CVector& k) {
  for (int i = 0; t && i < n; i++) t[i] = scaled(t[i], k);
}

void scale_animation(QOR& s, anim_class& a, const CVector& k, float avg) {
  // Only keys the tracks were made for: a script may have moved NBFRAMES.
  const int n = a.CAMERA ? a.allocatedFrames + 1 : 0;
  if (n <= 0) return;
  for (CVector* t : {a.CAMERA, a.TARGET, a.DECAL}) scale_track(t, n, k);
  for (int i = 0; a.ZOOM && i < n; i++) a.ZOOM[i] *= avg;
  for (int o = 0; o < ANIM_OBJECTS; o++) {
    scale_track(a.worldPosition[o], n, k);
    scale_track(a.addedPosition[o], n, k);
  }
  a.STARTZOOM *= avg;
  for (CVector* v : {&a.STARTCAMERA, &a.STARTTARGET, &a.STARTDECAL}) *v = scaled(*v, k);
  for (int o = 0; o < std::clamp(s.nbWorldObjects, 0, ANIM_OBJECTS); o++)
    a.worldStartPosition[o] = scaled(a.worldStartPosition[o], k);
  for (int o = 0; o < std::clamp(s.nbAddedObjects, 0, ANIM_OBJECTS); o++)
    a.addedStartPosition[o] = scaled(a.addedStartPosition[o], k);
}

// The placement baked in, the mesh scaled, then centred at its new average
// position with no rotation.
void rescale_mesh(CObject3D* o, const CVector& k) {
  o->Modified = 1;
  // A mesh without its arrays (packed away) or with broken faces only moves.
  if (!MeshFacesSound(o)) {
    o->Coo = scaled(o->Coo, k);
    return;
  }
  o->Set();
  o->Scaling(k.x, k.y, k.z);
  o->Coo = o->Centered();
  o->Rot = CVector{0, 0, 0};
}

void scale_objects(QOR& s, const CVector& k) {
  for (int i = 0; i < std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS); i++)
    if (CObject3D* o = s.WorldObjects[i]) rescale_mesh(o, k);
  for (int i = 0; i < std::clamp(s.nbAddedObjects, 0, QOR_MAX_OBJECTS); i++) {
    CObject3D* o = s.AddedObjects[i];
    if (!o) continue;
    // A tag marker only moves.
    if (tag_preserve2 || std::strcmp(o->Name, "TAG") == 0)
      o->Coo = scaled(o->Coo, k);
    else
      rescale_mesh(o, k);
  }
}

void scale_vegetation(QOR& s, const CVector& k, float avg) {
  const int n = std::clamp(s.nbVegetals, 0, QOR_MAX_OBJECTS);
  if (tag_preserve3) {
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
      const float v = r->f(f) * avg;
      std::memcpy(&r->r[f], &v, 4);
    }
    const float scale = r->f(9) * avg * SCALING_FACTOR;
    std::memcpy(&r->r[9], &scale, 4);
    s.VegetalPositions[i] = scaled(at, k);
    any = true;
  }
  if (any) BuildVegetation(s, 0);
}

void scale_lights(QOR& s, const CVector& k) {
  C3DAPIBASE* api = s.RenderApi;
  if (!api) return;
  for (int i = 0; i < std::clamp(api->LightCount, 0, int(API_LIGHTS)); i++) {
    const LightRecord& l = api->Lights[i];
    api->SetLightPoint(i, scaled(l.Position, k), l.Color[0], l.Color[1], l.Color[2], l.Attenuation, l.Range);
  }
}

// A word that holds no number keeps the factor; false for a number that is
// not finite (NaN or an infinity), which would turn the whole scene into
// NaN: the line is refused.
bool read_float(const char* word, float& v) {
  float r = 0;
  if (std::sscanf(word, "%f", &r) != 1) return true;
  if (!std::isfinite(r)) return false;
  v = r;
  return true;
}

}  // namespace

bool SceneScalingCommand(EditCall& c) {
  const EditWords& w = c.w;
  if (!w.is(1, "FULLSCENESCALING")) return false;
  float f = SCALING_FACTOR, x = SCALING_FACTORX, y = SCALING_FACTORY, z = SCALING_FACTORZ;
  if (!read_float(w[3], f) || !read_float(w[4], x) || !read_float(w[5], y) || !read_float(w[6], z)) return true;
  SCALING_FACTOR = f;
  SCALING_FACTORX = x, SCALING_FACTORY = y, SCALING_FACTORZ = z;
  ReadInt(w[8], tag_preserve2);
  ReadInt(w[9], tag_preserve3);
  const CVector k{SCALING_FACTORX, SCALING_FACTORY, SCALING_FACTORZ};
  const float avg = (k.x + k.y + k.z) * 0.33333334f;
  QOR& s = c.scene;
  // The key-frame store belongs to the primary scene.
  if (&s == &Scene) scale_animation(s, Anim, k, avg);
  scale_objects(s, k);
  scale_vegetation(s, k, avg);
  scale_lights(s, k);
  return true;
}
