// The face under the mouse on one object (or one table), the texel alpha
// under a face point and the light height search. One face walk serves the
// nine face picks; `FaceRules` holds what each member changes.
#include <cmath>
#include <vector>

#include "editor/picking.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "scene/texture_tools.h"
#include "scene/tree_pose.h"

float distance_light_sol = 0.0f;

namespace {

struct FaceRules {
  bool squared;        // compare squared distances (the face picks) or true ones
  bool recordHits;     // empty the hit list at the start, append every hit
  bool distanceTest;   // skip the object when its Coo lies beyond CalculateRadius of the line
  bool skipNT;         // pass over faces whose nT equals nt
  int nt;
  bool alpha;          // take a hit only on a texel of alpha above 16
};

const FaceRules kFacePick{true, false, true, false, 0, false};
const FaceRules kLightPick{false, true, true, false, 0, false};
const FaceRules kTagPick{false, true, false, false, 0, false};

// The selected entry of the table TOGGLE_ADDED names, or null.
CObject3D* Selected(QOR& scene, bool added) {
  const int i = scene.SelectedObject;
  if (i < 0 || i >= QOR_MAX_OBJECTS) return nullptr;
  if (added) return i < scene.nbAddedObjects ? scene.AddedObjects[i] : nullptr;
  return i < scene.nbWorldObjects ? scene.WorldObjects[i] : nullptr;
}

float PropertySign(const CObject3D* o) { return o->Status == 0 ? 1.0f : -1.0f; }

// The faces of o (already placed) against the line; the best is shared by
// the caller's objects. True when a face of o became the best.
bool FaceWalk(QOR& scene, CObject3D* o, const PickLine& L, float sign, const FaceRules& r, float& best) {
  bool took = false;
  for (int f = 0; f < o->nFaces; f++) {
    CFace& face = o->Faces[f];
    if (r.skipNT && face.nT == r.nt) continue;
    if (!PickCandidate(face.NormCalc, L.D, sign)) continue;
    CVector p;
    if (!PickFace(scene, L, face, p)) continue;
    if (r.recordHits) RecordHit(p);
    const CVector v = p - Camera;
    const float q = r.squared ? dot(v, v) : v.Norme();
    if (!(q < best)) continue;
    if (r.alpha && AlphaTextureSelectionFace(scene, o, f, p) <= 16) continue;
    FACE = f;
    Pointer = p;
    best = q;
    took = true;
  }
  return took;
}

// Places o with Calculate and tells whether its Coo lies within
// CalculateRadius of the line (the order of the face picks: placed first).
bool PlacedNearLine(CObject3D* o, const PickLine& L) {
  const float d = PickLineDistance(L, o->Coo);
  const float radius = o->CalculateRadius();
  o->Calculate();
  return d < radius;
}

int PickOne(QOR& scene, CObject3D* o, float sign, const FaceRules& r, int result) {
  const PickLine L = PickLineOfSight();
  StartPick(r.recordHits);
  if (!o) return -1;
  if (r.distanceTest && !PlacedNearLine(o, L)) return -1;
  float best = PICK_BEST_START;
  return FaceWalk(scene, o, L, sign, r, best) ? result : -1;
}

int SelectedFacePick(QOR& scene, const FaceRules& r) {
  const int sel = scene.SelectedObject;
  CObject3D* o = Selected(scene, TOGGLE_ADDED != 0);
  const float sign = !o || TOGGLE_ADDED ? 1.0f : PropertySign(o);
  return PickOne(scene, o, sign, r, sel);
}

// The tag picks: no distance test; a skinned world object is posed first.
int TagPick(QOR& scene, bool alpha) {
  const int sel = scene.SelectedObject;
  const PickLine L = PickLineOfSight();
  StartPick(true);
  CObject3D* o = Selected(scene, TOGGLE_ADDED != 0);
  if (!o) return -1;
  if (alpha && o->nFaces <= 0) return -1;
  float sign = 1;
  if (TOGGLE_ADDED) o->Calculate();
  else if (scene.WorldTrees[sel]) {
    AltDOFrame(sel);
    sign = -1;
  } else {
    sign = PropertySign(o);
    o->Calculate();
  }
  FaceRules r = kTagPick;
  r.alpha = alpha;
  float best = PICK_BEST_START;
  return FaceWalk(scene, o, L, sign, r, best) ? sel : -1;
}

int LightPick(QOR& scene, bool added) {
  CObject3D* o = Selected(scene, added);
  const float sign = !o || added || o->Status <= 0 ? 1.0f : -1.0f;
  return PickOne(scene, o, sign, kLightPick, scene.SelectedObject);
}

}  // namespace

int GetFaceObjectMouse(QOR& scene) { return SelectedFacePick(scene, kFacePick); }

int GetFaceObjectMouse(QOR& scene, int nt) {
  FaceRules r = kFacePick;
  r.skipNT = true;
  r.nt = nt;
  return SelectedFacePick(scene, r);
}

int GetFaceObjectMouseAddedOrWorld(QOR& scene) {
  const PickLine L = PickLineOfSight();
  StartPick(false);
  const bool added = TOGGLE_ADDED != 0;
  const int n = std::min(added ? scene.nbAddedObjects : scene.nbWorldObjects, QOR_MAX_OBJECTS);
  float best = PICK_BEST_START;
  int result = -1;
  for (int i = 0; i < n; i++) {
    CObject3D* o = added ? scene.AddedObjects[i] : scene.WorldObjects[i];
    if (!o || !PlacedNearLine(o, L)) continue;
    if (FaceWalk(scene, o, L, added ? 1.0f : PropertySign(o), kFacePick, best)) result = i;
  }
  return result;
}

int GetFaceObjectMouseObject(QOR& scene, int index, CObject3D* obj, float sign) {
  return PickOne(scene, obj, sign, kFacePick, index);
}

int GetFaceObjectMouseObj(QOR& scene, CObject3D* obj, float sign) {
  return PickOne(scene, obj, sign, kFacePick, scene.SelectedObject);
}

int GetObjectMouseCloserLight(QOR& scene) { return LightPick(scene, false); }
int GetObjectAddedMouseCloserLight(QOR& scene) { return LightPick(scene, true); }
int GetObjectMouseCloserTag(QOR& scene) { return TagPick(scene, false); }
int GetObjectMouseCloserTagFace(QOR& scene) { return TagPick(scene, true); }

// ---- texel alpha -----------------------------------------------------------

uint8_t AlphaTextureSelectionFace(QOR& scene, CObject3D* obj, int face, CVector& point) {
  constexpr uint8_t kOpaque = 255;
  if (!obj || face < 0 || face >= obj->nFaces) return kOpaque;
  const CFace& f = obj->Faces[face];
  if (!f.v0 || !f.v1 || !f.v2) return kOpaque;
  const int slot = f.nT;
  if (slot < 0 || slot >= QOR_TEXTURE_SLOTS) return kOpaque;
  const InfoTexture& t = scene.Textures[slot];
  if (!t.used || !t.pixels || t.width <= 0 || t.height <= 0) return kOpaque;
  // Weights of the corners: the columns c0, c1, c2 times w give the point
  // (Cramer's rule on the corner matrix).
  const CVector c0 = f.v0->Calc, c1 = f.v1->Calc, c2 = f.v2->Calc;
  const float det = dot(c0, cross(c1, c2));
  float w[3] = {dot(point, cross(c1, c2)) / det, dot(c0, cross(point, c2)) / det, dot(c0, cross(c1, point)) / det};
  const float sum = w[0] + w[1] + w[2];
  for (float& k : w) k /= sum;
  const CVector2 m[3] = {f.v0->Map, f.v1->Map, f.v2->Map};
  const float u = w[0] * m[0].x + w[1] * m[1].x + w[2] * m[2].x;
  const float v = w[0] * m[0].y + w[1] * m[1].y + w[2] * m[2].y;
  // A plane through the origin leaves the weights undefined.
  if (!std::isfinite(u) || !std::isfinite(v)) return kOpaque;
  const float uu = UNMOD(u), vv = UNMOD(v);
  const int X = std::clamp(trunc_to_int32((float)(t.width - 1) * uu), 0, t.width - 1);
  const int Y = std::clamp(trunc_to_int32((float)(t.height - 1) * vv), 0, t.height - 1);
  return t.pixels[4 * ((size_t)Y * (size_t)t.width + (size_t)X) + 3];
}

// ---- light height ---------------------------------------------------------

int RecursPositionLight(CObject3D* obj, int start) {
  if (!obj || obj->nFaces <= 0 || start < 0 || start >= obj->nFaces) return 0;
  // Each stack entry is a face still to finish: stage 0 enters it, 1 has
  // tried edge 0-1, 2 has tried edge 1-2. Faces are entered in the order of
  // the recursive walk (edge 0-1 first, then 1-2, then 2-0).
  struct Entry {
    int face, stage;
  };
  std::vector<Entry> stack{{start, 0}};
  auto open = [&](int g) { return g >= 0 && g < obj->nFaces && obj->Faces[g].tag != 1; };
  while (!stack.empty()) {
    Entry& e = stack.back();
    CFace& f = obj->Faces[e.face];
    if (e.stage == 0) {
      f.tag = 1;
      if (f.NormCalc.y < -0.2f && f.v0) {
        const CVector& N = f.NormCalc;
        distance_light_sol = std::fabs(dot(N, Pointer) - dot(N, f.v0->Calc));
        return 1;
      }
      e.stage = 1;
      const int na = obj->Face_01(e.face);
      if (open(na)) {
        stack.push_back({na, 0});
        continue;
      }
    }
    if (e.stage == 1) {
      e.stage = 2;
      const int nb = obj->Face_12(e.face);
      if (open(nb)) {
        stack.push_back({nb, 0});
        continue;
      }
    }
    // The last edge continues in place of this face (a tail call).
    const int nc = obj->Face_20(e.face);
    if (open(nc)) e = {nc, 0};
    else stack.pop_back();
  }
  return 0;
}
