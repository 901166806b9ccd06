#include "editor/screen_select.h"

#include <cmath>

#include "editor/splats.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/buffers.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "scene/tree_pose.h"

int32_t FILTER_CULLING = 0;
int32_t LASTQ = 0;
CVector2 CenterSelected{0, 0};

namespace {

// The nearest pick starts from this squared pixel distance; nothing at it
// or beyond is ever marked.
constexpr float kNearestStart = 100000.0f;

CVector4 divided(const CVector4& v) {
  if (v.w == 0) return v;
  return {v.x / v.w, v.y / v.w, v.z / v.w, 1};
}

bool has_tree(QOR& scene, int index) {
  return TOGGLE_ADDED == 0 && index >= 0 && index < QOR_MAX_OBJECTS && scene.WorldTrees[index];
}

// The four sample points of a face: its centroid and the midpoints between
// it and each corner.
void face_samples(const CObject3D& o, const CFace& f, CVector (&out)[4]) {
  const CVector& a = o.Vertices[f.n0].Calc;
  const CVector& b = o.Vertices[f.n1].Calc;
  const CVector& c = o.Vertices[f.n2].Calc;
  const CVector g = (a + b + c) * (1.0f / 3.0f);
  out[0] = g;
  out[1] = (a + g) * 0.5f;
  out[2] = (b + g) * 0.5f;
  out[3] = (c + g) * 0.5f;
}

bool corners_valid(const CObject3D& o, const CFace& f) {
  return f.n0 >= 0 && f.n0 < o.nVertices && f.n1 >= 0 && f.n1 < o.nVertices && f.n2 >= 0 && f.n2 < o.nVertices;
}

// Rules 1 to 4 and the combination, with the region test given.
void select_vertices(QOR& scene, const ScreenRegion& region) {
  CObject3D* o = SelectionTarget(scene);
  if (!o) return;
  const int sign = PoseSelection(scene, o, scene.SelectedObject, SelectionPose::Vertices);
  // Without the facing filter every vertex is a candidate: set in the same
  // pass as the selection.
  const bool every = FILTER_CULLING == 0;
  if (!every) MarkCandidates(o, sign);
  const SelectionProjector project(Render);
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    if (every) v.tag = 1;
    const CVector2 s = project(v.Calc);
    v.Fixed = CombineSelection(LASTQ, v.tag, v.mark, region.Inside(s.x, s.y), v.Fixed);
  }
}

void select_faces(QOR& scene, const ScreenRegion& region, bool centre_first) {
  const CVector vd = SelectionViewDirection();
  if (centre_first) CenterSelected = {region.cx(), region.cy()};
  CObject3D* o = SelectionTarget(scene);
  if (!o) return;
  if (!centre_first) CenterSelected = {region.cx(), region.cy()};
  const int sign = PoseSelection(scene, o, scene.SelectedObject, SelectionPose::Faces);
  const SelectionProjector project(Render);
  for (int k = 0; k < o->nFaces; k++) {
    CFace& f = o->Faces[k];
    f.tag = 0;
    if (!corners_valid(*o, f)) continue;
    if (FILTER_CULLING != 0 && !FacesCamera(f.NormCalc, vd, sign)) continue;
    CVector samples[4];
    face_samples(*o, f, samples);
    for (const CVector& p : samples) {
      const CVector2 s = project(p);
      if (region.Inside(s.x, s.y)) {
        f.tag = 1;
        break;
      }
    }
  }
}

}  // namespace

ScreenRegion ScreenRegion::Rect(int x1, int y1, int x2, int y2) {
  return {float(x1 < x2 ? x1 : x2), float(x1 < x2 ? x2 : x1), float(y1 < y2 ? y1 : y2), float(y1 < y2 ? y2 : y1),
          false};
}

ScreenRegion ScreenRegion::Circle(int x1, int y1, int x2, int y2) {
  ScreenRegion r = Rect(x1, y1, x2, y2);
  r.circle = true;
  return r;
}

bool ScreenRegion::Inside(float sx, float sy) const {
  if (!circle) return xmin < sx && sx < xmax && ymin < sy && sy < ymax;
  const float R = 0.5f * (xmax - xmin);
  // A region of no height holds nothing (k would divide by zero).
  const float hy = 0.5f * (ymax - ymin);
  if (!(hy > 0)) return false;
  const float k = R / hy;
  const float dx = sx - cx(), dy = (sy - cy()) * k;
  return std::sqrt(dx * dx + dy * dy) < R;
}

CVector2 SelectionProject(const C3DAPIBASE& api, const CVector& p) {
  CVector4 v = divided(CVector4{p.x, p.y, p.z, 1} * api.ViewMatrix);
  v = divided(v * api.ProjMatrix);
  v = divided(v * api.ViewportMatrix);
  return {v.x, v.y};
}

namespace {

bool affine(const CMatrix& m) { return m.m[3] == 0 && m.m[7] == 0 && m.m[11] == 0 && m.m[15] == 1; }

}  // namespace

SelectionProjector::SelectionProjector(const C3DAPIBASE& a)
    : api(a), M(a.ViewMatrix * a.ProjMatrix * a.ViewportMatrix), fused(affine(a.ViewMatrix) && affine(a.ViewportMatrix)) {}

CVector2 SelectionProjector::operator()(const CVector& p) const {
  if (!fused) return SelectionProject(api, p);
  const float* m = M.m;
  const float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
  const float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
  const float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
  if (w == 0) return {x, y};
  const float k = 1.0f / w;
  return {x * k, y * k};
}

CObject3D* SelectionObject(QOR& scene, int index) {
  if (index < 0 || index >= QOR_MAX_OBJECTS) return nullptr;
  if (TOGGLE_ADDED == 0) return index < scene.nbWorldObjects ? scene.WorldObjects[index] : nullptr;
  return index < scene.nbAddedObjects ? scene.AddedObjects[index] : nullptr;
}

CObject3D* SelectionTarget(QOR& scene) { return SelectionObject(scene, scene.SelectedObject); }

int PoseSelection(QOR& scene, CObject3D* o, int index, SelectionPose kind) {
  if (TOGGLE_ADDED != 0) {
    if (kind == SelectionPose::Faces && o->Status == STATUS_SPRITE_TRIANGLES) CalculateGaussianSplats(o);
    else o->Calculate();
    return 1;
  }
  if (kind != SelectionPose::Plain && has_tree(scene, index)) {
    AltDOFrame(index);
    if (kind == SelectionPose::Faces) return -1;
  } else {
    o->Calculate();
  }
  return o->Status > 0 ? -1 : 1;
}

CVector SelectionViewDirection() {
  CVector vd = Target - Camera;
  vd.Normalise();
  return vd;
}

void MarkCandidates(CObject3D* o, int sign) {
  if (FILTER_CULLING == 0) {
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 1;
    return;
  }
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  const CVector vd = SelectionViewDirection();
  for (int k = 0; k < o->nFaces; k++) {
    const CFace& f = o->Faces[k];
    if (!corners_valid(*o, f) || !FacesCamera(f.NormCalc, vd, sign)) continue;
    o->Vertices[f.n0].tag = o->Vertices[f.n1].tag = o->Vertices[f.n2].tag = 1;
  }
}

int CombineSelection(int32_t mode, int candidate, int previous, bool inside, int current) {
  switch (mode) {
    case LASTQ_INTERSECT:
      return previous != 0 && inside ? candidate : 0;
    case LASTQ_ADD:
      return inside || previous != 0 ? candidate : 0;
    case LASTQ_SUBTRACT:
      if (previous == 0) return current;
      return inside && candidate != 0 ? 0 : previous;
    default:
      return inside ? candidate : 0;
  }
}

void SelectVertices(QOR& scene, int x1, int y1, int x2, int y2) {
  select_vertices(scene, ScreenRegion::Rect(x1, y1, x2, y2));
}

void SelectVerticesCircle(QOR& scene, int x1, int y1, int x2, int y2) {
  select_vertices(scene, ScreenRegion::Circle(x1, y1, x2, y2));
}

int SelectVertices2(QOR& scene, int x1, int y1, int x2, int y2) {
  const ScreenRegion region = ScreenRegion::Rect(x1, y1, x2, y2);
  const float cx = region.cx(), cy = region.cy();
  float best = kNearestStart;
  int found = 0;
  const SelectionProjector project(Render);
  for (int index : {scene.SelectedObject, scene.LastSelectedObject}) {
    CObject3D* o = SelectionObject(scene, index);
    if (!o) continue;
    PoseSelection(scene, o, index, SelectionPose::Vertices);
    for (int i = 0; i < o->nVertices; i++) {
      CVertex& v = o->Vertices[i];
      const CVector2 s = project(v.Calc);
      if (!region.Inside(s.x, s.y)) {
        v.Fixed = 0;
        continue;
      }
      const float d2 = (s.x - cx) * (s.x - cx) + (s.y - cy) * (s.y - cy);
      if (d2 < best) {
        v.Fixed = 1;
        best = d2;
        found = 1;
      }
    }
  }
  return found;
}

void SelectVerticesSelectingFaces(QOR& scene, int x1, int y1, int x2, int y2) {
  select_faces(scene, ScreenRegion::Rect(x1, y1, x2, y2), true);
}

void SelectVerticesSelectingFacesCircle(QOR& scene, int x1, int y1, int x2, int y2) {
  select_faces(scene, ScreenRegion::Circle(x1, y1, x2, y2), false);
}

void SelectObjects(QOR& scene, int x1, int y1, int x2, int y2) {
  for (int i = 0; i < scene.nbWorldObjects && i < QOR_MAX_OBJECTS; i++)
    if (scene.WorldObjects[i]) scene.WorldDrawTag[i] = 1;
  for (int j = 0; j < scene.nbAddedObjects && j < QOR_MAX_OBJECTS; j++)
    if (scene.AddedObjects[j]) scene.AddedDrawTag[j] = 1;
  Tag2SetDownDrawArtefact(&scene);
  if (TOGGLE_ADDED != 0 && TOGGLE_ADDED != 1) return;
  const ScreenRegion region = ScreenRegion::Rect(x1, y1, x2, y2);
  const CMatrix M = Render.ViewMatrix * Render.ProjMatrix * Render.ViewportMatrix;
  auto inside = [&](const CVector& p) {
    const CVector4 s = divided(CVector4{p.x, p.y, p.z, 1} * M);
    return region.Inside(s.x, s.y);
  };
  const bool added = TOGGLE_ADDED == 1;
  const int count = added ? scene.nbAddedObjects : scene.nbWorldObjects;
  // The selection flags cover the first 8192 objects only.
  for (int j = 0; j < count && j < QOR_MAX_OBJECTS && j < int(sizeof WorldObjectSelected); j++) {
    CObject3D* o = added ? scene.AddedObjects[j] : scene.WorldObjects[j];
    if (!o || (added ? scene.AddedDrawTag[j] : scene.WorldDrawTag[j]) == 0) continue;
    o->Calculate();
    bool hit = false;
    for (int i = 0; i < o->nVertices && !hit; i++) hit = inside(o->Vertices[i].Calc);
    for (int k = 0; k < o->nFaces && !hit; k++) {
      const CFace& f = o->Faces[k];
      if (!corners_valid(*o, f)) continue;
      const CVector& A = o->Vertices[f.n0].Calc;
      const CVector& B = o->Vertices[f.n1].Calc;
      const CVector& C = o->Vertices[f.n2].Calc;
      const CVector samples[4] = {(A + B + C) * (1.0f / 3.0f), (A * 2.0f + B + C) * 0.25f, (A + B * 2.0f + C) * 0.25f,
                                  (A + B + C * 2.0f) * 0.25f};
      for (const CVector& p : samples) hit = hit || inside(p);
    }
    if (!hit) continue;
    WorldObjectSelected[j] = uint8_t(1 - (WorldObjectSelected[j] & 1));
    o->Modified = 1;
  }
}
