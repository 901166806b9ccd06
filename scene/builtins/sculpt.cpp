// The sculpt brush rows: the object being sculpted, the brush settings, and
// strokes at a point, on a face or under a screen position. An object or
// face number that names nothing, or a sculpted object that is gone,
// answers 0 with nothing changed.
#include <cmath>

#include "mesh/editing/modelling.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/object_modelling.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/scene_run.h"
#include "script/runtime/builtin_kit.h"

using builtins::DONE;
using builtins::VectorArg;
using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

namespace {

constexpr float kNoCentre = 1e10f;
constexpr float kRayLength = 1000.0f;
constexpr float kPickReach = 50000.0f;
constexpr float kPointerSize = 40.0f;

CObject3D* Sculpted() { return SceneSlot(builtins::ActingScene(), ObjectTable::Added, BRUSH_OBJECT_IN_PROCESS); }

// One stroke on the sculpted object; a refined mesh takes its slot.
void Stroke(int face, const CVector& P) {
  CObject3D* o = Sculpted();
  if (!o || face < 0 || face >= o->nFaces) return;
  bool stroked = false;
  if (CObject3D* refined = BrushStroke(*o, face, P, BrushMania, stroked))
    modelling::Replace(builtins::ActingScene(), ObjectTable::Added, BRUSH_OBJECT_IN_PROCESS, refined);
  if (SHOW_POINTER_BRUSH) {
    const float h = kPointerSize * 0.5f;
    Render.Line(P - CVector{h, 0, 0}, P + CVector{h, 0, 0}, 0, 0, 1);
    Render.Line(P - CVector{0, h, 0}, P + CVector{0, h, 0}, 0, 0, 1);
    Render.Line(P - CVector{0, 0, h}, P + CVector{0, 0, h}, 0, 0, 1);
  }
}

int32_t brush_set(Variable* v) {
  QOR* s = builtins::ActingScene();
  CObject3D* o = SceneSlot(s, ObjectTable::Added, v[0].value_int);
  if (!o) return DONE;
  BrushMania.objectRadius = -1;
  BRUSH_OBJECT_IN_PROCESS = v[0].value_int;
  BrushPrepare(*o);
  return DONE;
}

template <auto Field>
int32_t set_setting(Variable* v) {
  if (std::isfinite(v[0].value_float)) BrushMania.*Field = v[0].value_float;
  return DONE;
}

float brush_force(Variable*) { return BrushMania.force; }
float brush_scale(Variable*) { return BrushMania.scale; }

int32_t set_method(Variable* v) {
  BrushMania.method = v[0].value_int;
  return DONE;
}

int32_t enable_pointer(Variable* v) {
  SHOW_POINTER_BRUSH = v[0].value_int;
  return DONE;
}

bool Point(Variable& a, CVector& p) {
  const float* q = VectorArg(a);
  if (!q || !modelling::Finite(q, 3)) return false;
  p = {q[0], q[1], q[2]};
  return true;
}

int32_t brush_apply(Variable* v) {
  CObject3D* o = Sculpted();
  CVector P;
  if (!o || !Point(v[0], P) || o->nFaces <= 0) return DONE;
  o->Calculate();
  int best = -1;
  float nearest = kNoCentre;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    if (!FaceCornersValid(*o, f)) continue;
    const CVector c = (o->Vertices[f.n0].Calc + o->Vertices[f.n1].Calc + o->Vertices[f.n2].Calc) * (1.0f / 3.0f);
    const float d = (c - P).NormeCarree();
    if (d < nearest) nearest = d, best = i;
  }
  if (best >= 0) Stroke(best, P);
  return DONE;
}

int32_t brush_apply_face(Variable* v) {
  CObject3D* o = Sculpted();
  CVector P;
  const int face = v[0].value_int;
  if (!o || !Point(v[1], P) || face < 0 || face >= o->nFaces) return DONE;
  o->Calculate();
  PointerBrushApply2D = P;
  FACEBrushApply2D = face;
  Stroke(face, P);
  return DONE;
}

// The front face under the screen position nearest to the camera: 1 with
// the point and the face recorded, else 0.
int32_t Search(float x, float y, bool apply) {
  CObject3D* o = Sculpted();
  if (!o || o->nFaces <= 0 || !std::isfinite(x) || !std::isfinite(y)) return 0;
  o->Calculate();
  const CVector D = Render.PickVecteur(x * float(RENDERX), y * float(RENDERY), RENDERX, RENDERY);
  const float dd = D.NormeCarree();
  if (!(dd > 0.0f)) return 0;
  // The object's bounding sphere about its position against the line.
  const CVector w = o->Coo - Camera;
  const CVector along = D * (dot(w, D) / dd);
  if ((w - along).Norme() >= o->CalculateRadius()) return 0;
  const CVector end = Camera + D * kRayLength;
  float best = kPickReach;
  int face = -1;
  CVector hit{0, 0, 0};
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    if (!FaceCornersValid(*o, f) || !(dot(f.NormCalc, D) < 0.0f)) continue;
    CVector p;
    float ratio;
    if (!SegmentTriangleHit(Camera, end, o->Vertices[f.n0].Calc, o->Vertices[f.n1].Calc, o->Vertices[f.n2].Calc, p,
                            ratio))
      continue;
    const float h = (p - Camera).Norme();
    if (h < best) best = h, face = i, hit = p;
  }
  if (face < 0) return 0;
  PointerBrushApply2D = hit;
  FACEBrushApply2D = face;
  if (apply) Stroke(face, hit);
  return 1;
}

int32_t brush_apply_2d(Variable* v) { return Search(v[0].value_float, v[1].value_float, true); }
int32_t brush_calc_2d(Variable* v) { return Search(v[0].value_float, v[1].value_float, false); }

int32_t brush_get_face(Variable*) { return FACEBrushApply2D; }

int32_t brush_get_pointer(Variable* v) {
  float* p = VectorArg(v[0]);
  if (!p) return builtins::FAILED;
  p[0] = PointerBrushApply2D.x, p[1] = PointerBrushApply2D.y, p[2] = PointerBrushApply2D.z;
  return DONE;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kRows[] = {
    {"brushSet", as_int<brush_set>},
    {"brushSetForce", as_int<set_setting<&BrushState::force>>},
    {"brushSetScale", as_int<set_setting<&BrushState::scale>>},
    {"brushSetKoef", as_int<set_setting<&BrushState::splitFactor>>},
    {"brushSetMethod", as_int<set_method>},
    {"brushEnablePointer", as_int<enable_pointer>},
    {"brushApply", as_int<brush_apply>},
    {"brushApplyFace", as_int<brush_apply_face>},
    {"brushApply2D", as_int<brush_apply_2d>},
    {"brushCalc2D", as_int<brush_calc_2d>},
    {"brushGetFace", as_int<brush_get_face>},
    {"brushGetPointer", as_int<brush_get_pointer>},
};

constexpr FloatRow kFloatRows[] = {
    {"brushForce", as_float<brush_force>},
    {"brushScale", as_float<brush_scale>},
};

}  // namespace

void SculptRowsInstall() {
  qor::registry::bind_builtins(kRows);
  qor::registry::bind_builtins(kFloatRows);
}
