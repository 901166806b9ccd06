// What the player points at: clones tested as spheres against a line or
// the mouse ray, the mouse over an added object's screen rectangle, and
// the pointer, the nearest face facing the camera along a ray from it.
//
// The mouse ray starts at the camera and runs through the world point of
// the mouse pixel. Clone and object numbers are checked, and clone records
// that hold no object are passed over; a line or ray of no direction meets
// nothing. Refused calls answer their failure value (-1, 0 or -1.0) and
// leave the pointer record as it was.
#include <algorithm>
#include <cmath>

#include "foundation/checked.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/builtins/spatial_builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/hooks.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

// Squared distances from the camera beyond which no clone is picked.
constexpr float PICK_BOUND_LINE = 100000.0f;
constexpr float PICK_BOUND_MOUSE = 10000000.0f;
// The pointer's segment is this many direction lengths; farther faces lose.
constexpr float POINTER_LENGTH = 1000.0f;
constexpr float POINTER_FAR = 50000.0f;
constexpr float MOUSE_LINE_LENGTH = 100.0f;
constexpr int32_t POINTER_WORLD = 1;
constexpr int32_t POINTER_ADDED = 2;

struct PointerRecord {
  int32_t object = -1;
  int32_t face = -1;
  int32_t table = 0;
  CVector point{0, 0, 0};
} Pointer;

CVector vector_of(const float* p) { return {p[0], p[1], p[2]}; }

bool has_direction(const CVector& d) {
  const float l2 = d.dot(d);
  return l2 > 0.0f && std::isfinite(l2);
}

// The whole line through A and B against the sphere (O, R).
bool line_meets_sphere(const CVector& A, const CVector& B, const CVector& O, float R) {
  const CVector d = B - A, f = A - O;
  if (!has_direction(d)) return false;
  const float a = d.dot(d), b = 2.0f * d.dot(f), q = f.dot(f) - R * R;
  return b * b - 4.0f * a * q >= 0.0f;
}

int mouse(const int32_t* v) { return v ? *v : 0; }

// The unit direction of the mouse ray; false when there is none.
bool mouse_direction(CVector& D) {
  const QOR* s = builtins::ActingScene();
  if (!s || !s->RenderApi) return false;
  const float x = (float)mouse(engine_hooks.x_mouse), y = (float)mouse(engine_hooks.y_mouse);
  D = s->RenderApi->PickVecteur(x, y, RENDERX, RENDERY) - Camera;
  if (!has_direction(D)) return false;
  D = D * (1.0f / std::sqrt(D.dot(D)));
  return true;
}

// The object of a clone record, null for an empty record or a number
// outside the object tables.
CObject3D* clone_object(const QORClone& c) { return c.type < 2 ? World(c.object) : Added(c.object); }

const QORClone* clone_at(int n) {
  QOR* s = builtins::ActingScene();
  if (!s || !qor::in_range(n, s->nbClones)) return nullptr;
  return &s->Clones[(size_t)n];
}

// The clone nearest to the camera whose sphere meets the line, within the
// bound; the lower number on equal distance.
int32_t picked_clone(const CVector& A, const CVector& B, float bound) {
  QOR* s = builtins::ActingScene();
  if (!s) return FAILED;
  float best = bound;
  int32_t found = FAILED;
  for (int n = 0; n < s->nbClones; n++) {
    const QORClone& c = s->Clones[(size_t)n];
    const CObject3D* o = clone_object(c);
    if (!o || !line_meets_sphere(A, B, c.position, o->Radius)) continue;
    const CVector e = Camera - c.position;
    const float d2 = e.dot(e);
    if (d2 < best) best = d2, found = n;
  }
  return found;
}

// The faces of one table facing the camera along u, against the segment
// from the camera over POINTER_LENGTH u; every object is recalculated on
// the way, as the frame's placement would.
void pointer_table(QOR& s, bool world, const CVector& u, float& best, bool& found) {
  const int count = world ? s.nbWorldObjects : s.nbAddedObjects;
  const CVector end = Camera + u * POINTER_LENGTH;
  for (int n = 0; n < count; n++) {
    CObject3D* o = world ? World(n) : Added(n);
    if (!o) continue;
    const float t = (o->Coo - Camera).dot(u) / u.dot(u);
    const CVector off = o->Coo - (Camera + u * t);
    const float r = o->CalculateRadius();
    o->Calculate();
    if (!(std::sqrt(off.dot(off)) < r) || o->nFaces <= 0 || !o->Faces) continue;
    const float sign = world && o->Status != 0 ? -1.0f : 1.0f;
    for (int i = 0; i < o->nFaces; i++) {
      const CFace& f = o->Faces[i];
      if (!(f.NormCalc.dot(u) * sign < 0.0f) || !s.IntersectFace(Camera, end, &f)) continue;
      const CVector e = s.HitPoint - Camera;
      const float d = std::sqrt(e.dot(e));
      if (d < best) {
        best = d;
        found = true;
        Pointer.object = n;
        Pointer.face = i;
        Pointer.table = world ? POINTER_WORLD : POINTER_ADDED;
        Pointer.point = s.HitPoint;
      }
    }
  }
}

int32_t get_pointer(const CVector& u) {
  QOR* s = builtins::ActingScene();
  if (!s || !has_direction(u)) return 0;
  Pointer.face = -1;
  Pointer.table = -1;
  float best = POINTER_FAR;
  bool found = false;
  pointer_table(*s, true, u, best, found);
  pointer_table(*s, false, u, best, found);
  return found ? 1 : 0;
}

int32_t pointer_through(int x, int y, int w, int h) {
  const QOR* s = builtins::ActingScene();
  if (!s || !s->RenderApi) return 0;
  return get_pointer(s->RenderApi->PickVecteur((float)x, (float)y, w, h) - Camera);
}

// The object's screen rectangle from its projected vertices.
int32_t mouse_on(CObject3D* o) {
  const QOR* s = builtins::ActingScene();
  if (!o || !s || !s->RenderApi || o->nVertices <= 0 || !o->Vertices) return 0;
  if (o->Placed == MATRIX_MODE_STORED) o->Calculate(&o->M, &o->MR);
  else o->Calculate();
  int minx = s->RenderApi->GetWidth(), miny = s->RenderApi->GetHeight(), maxx = 0, maxy = 0;
  for (int i = 0; i < o->nVertices; i++) {
    const CVector4 p = spatial::ScreenOf(o->Vertices[i].Calc);
    const int x = trunc_to_int32(p.x / p.w), y = trunc_to_int32(p.y / p.w);
    minx = std::min(minx, x), maxx = std::max(maxx, x);
    miny = std::min(miny, y), maxy = std::max(maxy, y);
  }
  const int mx = mouse(engine_hooks.x_mouse), my = mouse(engine_hooks.y_mouse);
  return minx < mx && mx < maxx && miny < my && my < maxy ? 1 : 0;
}

}  // namespace

int32_t script_is_selected_ball(Variable* v) {
  const float *A = VectorArg(v[0]), *B = VectorArg(v[1]), *O = VectorArg(v[2]);
  if (!A || !B || !O) return 0;
  return line_meets_sphere(vector_of(A), vector_of(B), vector_of(O), v[3].value_float) ? 1 : 0;
}

int32_t script_is_selected_mouse_ball(Variable* v) {
  const float* O = VectorArg(v[0]);
  CVector D;
  if (!O || !mouse_direction(D)) return 0;
  return line_meets_sphere(Camera, Camera + D * MOUSE_LINE_LENGTH, vector_of(O), v[1].value_float) ? 1 : 0;
}

int32_t script_get_pickvecteur(Variable* v) {
  float* p = VectorArg(v[0]);
  CVector D;
  if (!p || !mouse_direction(D)) return FAILED;
  p[0] = D.x, p[1] = D.y, p[2] = D.z;
  return DONE;
}

float script_get_clone_radius(Variable* v) {
  const QORClone* c = clone_at(v[0].value_int);
  const CObject3D* o = c ? clone_object(*c) : nullptr;
  return o ? o->Radius : -1.0f;
}

int32_t script_wich_clone_picked(Variable* v) {
  const float *A = VectorArg(v[0]), *B = VectorArg(v[1]);
  if (!A || !B) return FAILED;
  return picked_clone(vector_of(A), vector_of(B), PICK_BOUND_LINE);
}

int32_t script_wich_clone_picked_mouse(Variable*) {
  CVector D;
  if (!mouse_direction(D)) return FAILED;
  return picked_clone(Camera, Camera + D * MOUSE_LINE_LENGTH, PICK_BOUND_MOUSE);
}

int32_t script_is_clone_picked(Variable* v) {
  const QORClone* c = clone_at(v[0].value_int);
  const CObject3D* o = c ? clone_object(*c) : nullptr;
  CVector D;
  if (!o || !mouse_direction(D)) return 0;
  return line_meets_sphere(Camera, Camera + D * MOUSE_LINE_LENGTH, c->position, o->Radius) ? 1 : 0;
}

int32_t script_mouse_on_added(Variable* v) { return mouse_on(Added(v[0].value_int)); }

int32_t script_set_pointer(Variable* v) { return pointer_through(v[0].value_int, v[1].value_int, RENDERX, RENDERY); }
int32_t script_set_pointer_wide(Variable* v) {
  return pointer_through(v[0].value_int, v[1].value_int, v[2].value_int, v[3].value_int);
}
int32_t script_set_pointer_vector(Variable* v) {
  const float* u = VectorArg(v[0]);
  return u ? get_pointer(vector_of(u)) : 0;
}

int32_t script_get_pointer_vector(Variable* v) {
  float* p = VectorArg(v[0]);
  if (!p) return FAILED;
  p[0] = Pointer.point.x, p[1] = Pointer.point.y, p[2] = Pointer.point.z;
  return DONE;
}

int32_t script_is_pointer_added(Variable*) { return Pointer.table == POINTER_ADDED ? 1 : 0; }
int32_t script_is_pointer_world(Variable*) { return Pointer.table == POINTER_WORLD ? 1 : 0; }
int32_t script_get_pointer_num(Variable*) { return Pointer.object; }
int32_t script_get_pointer_num_face(Variable*) { return Pointer.face; }

namespace {

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kPickRows[] = {
    {"testSphereVectorIntersect", as_int<script_is_selected_ball>},
    {"testSphereMouseIntersect", as_int<script_is_selected_mouse_ball>},
    {"getPickVector", as_int<script_get_pickvecteur>},
    {"witchClonePicked", as_int<script_wich_clone_picked>},
    {"witchClonePickedMouse", as_int<script_wich_clone_picked_mouse>},
    {"isClonePicked", as_int<script_is_clone_picked>},
    {"isMouseOnAdded", as_int<script_mouse_on_added>},
    {"setPointerXY", as_int<script_set_pointer>},
    {"setPointerXYWH", as_int<script_set_pointer_wide>},
    {"setPointerVector", as_int<script_set_pointer_vector>},
    {"getPointerVector", as_int<script_get_pointer_vector>},
    {"isPointerAdded", as_int<script_is_pointer_added>},
    {"isPointerWorld", as_int<script_is_pointer_world>},
    {"getPointerNum", as_int<script_get_pointer_num>},
    {"getPointerNumFace", as_int<script_get_pointer_num_face>},
};

constexpr FloatRow kPickFloatRows[] = {
    {"getCloneRadius", as_float<script_get_clone_radius>},
};

}  // namespace

void PickingBuiltinsInstall() {
  qor::registry::bind_builtins(kPickRows);
  qor::registry::bind_builtins(kPickFloatRows);
}
