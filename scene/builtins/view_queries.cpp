// Where objects lie in the camera's view and on the screen, whether they
// are in view, which added object is closest to a point, damped headings
// in the horizontal plane, and the copy of an object to the clipboard.
//
// Object, vertex and face numbers are checked: outside the table, or an
// empty slot, the row answers -1 (-1.0) and changes nothing. The clipboard
// rows answer 0 and hand any number to the editor's copy, which copies a
// text without an object for a number that names none. A heading
// toward a direction of zero horizontal length keeps the previous heading.
#include <cmath>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "foundation/checked.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/object_rows.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
#include "script/runtime/registry.h"

using namespace builtins;

int (*CopySelectedHook)(int kind, int n) = nullptr;

namespace builtins {

// The objects lie far apart in memory: their boxes are fetched this many
// objects ahead of the test.
constexpr int kAhead = 8;

int ClosestAdded(QOR& s, const CVector& p, const AddedFilter& keep) {
  float best = kSearchRadius;
  int answer = -1;
  const int n = s.nbAddedObjects < QOR_MAX_OBJECTS ? s.nbAddedObjects : QOR_MAX_OBJECTS;
  for (int i = 0; i < n; i++) {
    const CObject3D* o = s.AddedObjects[i];
    if (i + kAhead < n && s.AddedObjects[i + kAhead]) __builtin_prefetch(&s.AddedObjects[i + kAhead]->XMin);
    if (!o || !keep(i, *o)) continue;
    const CVector d = DrawnPosition(*o) - p;
    const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (dist < best) best = dist, answer = i;
  }
  return answer;
}

CVector DrawnPosition(const CObject3D& o) { return o.Placed == MATRIX_MODE_STORED ? o.M.getTranslation() : o.Coo; }

int WorldHolding(QOR& s, const CVector& p) {
  const int n = s.nbWorldObjects < QOR_MAX_OBJECTS ? s.nbWorldObjects : QOR_MAX_OBJECTS;
  for (int i = 0; i < n; i++) {
    const CObject3D* o = s.WorldObjects[i];
    if (i + kAhead < n && s.WorldObjects[i + kAhead]) __builtin_prefetch(&s.WorldObjects[i + kAhead]->XMin);
    if (o && p.x > o->XMin && p.x < o->XMax && p.y > o->YMin && p.y < o->YMax && p.z > o->ZMin && p.z < o->ZMax)
      return i;
  }
  return -1;
}

}  // namespace builtins

namespace {

constexpr float kRadToDeg = 57.295776f;
constexpr float kDegToRad = 0.017453294f;
constexpr float kStraight = 0.00001f;  // below it a heading is straight along z
constexpr int kSetSteps = 32;

// ---- positions in view ----

// p as a row vector through M, divided by w.
CVector through(const CVector& p, const CMatrix& M) {
  const CVector4 r = CVector4{p.x, p.y, p.z, 1.0f} * M;
  return {r.x, r.y, r.z};
}

CVector on_screen(const C3DAPIBASE& a, const CVector& p) {
  return through(through(through(p, a.ViewMatrix), a.ProjMatrix), a.ViewportMatrix);
}

int32_t put(Variable& arg, const CVector& p) {
  float* out = VectorArg(arg);
  if (!out) return FAILED;
  out[0] = p.x, out[1] = p.y, out[2] = p.z;
  return DONE;
}

C3DAPIBASE* api() { return builtins::ActingScene() ? builtins::ActingScene()->RenderApi : nullptr; }

// Vertex nv of world object n (or the first vertex of face nv), in view
// space or on the screen.
int32_t vertex_in_view(Variable* v, bool face, bool screen) {
  const CObject3D* o = World(v[0].value_int);
  C3DAPIBASE* a = api();
  const int k = v[1].value_int;
  if (!o || !a || !qor::in_range(k, face ? o->nFaces : o->nVertices)) return FAILED;
  const CVertex* p = face ? o->Faces[k].v0 : &o->Vertices[k];
  if (!p) return FAILED;
  return put(v[2], screen ? on_screen(*a, p->Stok) : through(p->Stok, a->ViewMatrix));
}

int32_t vector_object(Variable* v) { return vertex_in_view(v, false, false); }
int32_t vector_object_2d(Variable* v) { return vertex_in_view(v, false, true); }
int32_t vector_object_face(Variable* v) { return vertex_in_view(v, true, false); }

int32_t object_in_view(Variable* v, bool screen) {
  const CObject3D* o = World(v[0].value_int);
  C3DAPIBASE* a = api();
  if (!o || !a) return FAILED;
  return put(v[1], screen ? on_screen(*a, o->Coo) : through(o->Coo, a->ViewMatrix));
}

int32_t object(Variable* v) { return object_in_view(v, false); }
int32_t object_2d(Variable* v) { return object_in_view(v, true); }

// ---- visibility and nearest objects ----

bool vector_of(Variable& arg, CVector& out) {
  const float* p = VectorArg(arg);
  if (!p) return false;
  out = {p[0], p[1], p[2]};
  return true;
}

int32_t world_closer(Variable* v) {
  CVector p;
  if (!builtins::ActingScene() || !vector_of(v[0], p)) return FAILED;
  return WorldHolding(*builtins::ActingScene(), p);
}

int32_t world_occlusion(Variable* v) {
  const int n = v[0].value_int;
  if (!World(n)) return FAILED;
  return WorldBoxIn(*builtins::ActingScene(), CurrentFrustum(*builtins::ActingScene()), n) ? 1 : 0;
}

int32_t added_occlusion(Variable* v) {
  const int n = v[0].value_int;
  if (!Added(n)) return FAILED;
  return AddedBoxIn(*builtins::ActingScene(), CurrentFrustum(*builtins::ActingScene()), n) ? 1 : 0;
}

int32_t occlusion(Variable* v) {
  CVector c;
  if (!builtins::ActingScene() || !vector_of(v[0], c)) return FAILED;
  return SphereInView(*builtins::ActingScene(), c, v[1].value_float) ? 1 : 0;
}

bool is_marker(const CObject3D& o) { return strcmp(o.Name, "TAG") == 0; }

int32_t added_closer(Variable* v) {
  CVector p;
  QOR* s = builtins::ActingScene();
  if (!s || !vector_of(v[0], p)) return FAILED;
  return ClosestAdded(*s, p, [&](int i, const CObject3D& o) {
    return s->AddedVisible[i] == 1 && p.x > o.XMin && p.x < o.XMax && p.z > o.ZMin && p.z < o.ZMax && p.y < o.YMax;
  });
}

int32_t hidden_closer(Variable* v) {
  CVector p;
  QOR* s = builtins::ActingScene();
  if (!s || !vector_of(v[0], p)) return FAILED;
  return ClosestAdded(*s, p, [&](int i, const CObject3D&) { return s->AddedVisible[i] == 0; });
}

int32_t hidden_closer_find(Variable* v) {
  const int start = v[0].value_int, prev = v[1].value_int;
  const CObject3D* o = Added(start);
  if (!o) return FAILED;
  QOR* s = builtins::ActingScene();
  return ClosestAdded(*s, DrawnPosition(*o),
                      [&](int i, const CObject3D&) { return s->AddedVisible[i] == 0 && i != start && i != prev; });
}

// The marker searches measure from Coo, and to Coo.
int closest_marker(const CVector& p, int a, int b, int c) {
  QOR& s = *builtins::ActingScene();
  float best = kSearchRadius;
  int answer = -1;
  const int n = s.nbAddedObjects < QOR_MAX_OBJECTS ? s.nbAddedObjects : QOR_MAX_OBJECTS;
  for (int i = 0; i < n; i++) {
    const CObject3D* o = s.AddedObjects[i];
    if (!o || !is_marker(*o) || i == a || i == b || i == c) continue;
    const CVector d = o->Coo - p;
    const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (dist < best) best = dist, answer = i;
  }
  return answer;
}

int32_t tag_closer(Variable* v) {
  CVector p;
  if (!builtins::ActingScene() || !vector_of(v[0], p)) return FAILED;
  return closest_marker(p, -1, -1, -1);
}

int32_t tag_closer_find(Variable* v, int prev2) {
  const int start = v[0].value_int;
  const CObject3D* o = Added(start);
  return o ? closest_marker(o->Coo, start, v[1].value_int, prev2) : FAILED;
}

int32_t tag_closer_find1(Variable* v) { return tag_closer_find(v, -1); }
int32_t tag_closer_find2(Variable* v) { return tag_closer_find(v, v[2].value_int); }

float added_distance(Variable* v) {
  const CObject3D* o = Added(v[0].value_int);
  CVector p;
  if (!o || !vector_of(v[1], p)) return -1.0f;
  const CVector d = o->Coo - p;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// ---- headings ----

// 1 / sqrt(x): the processor's reciprocal square root estimate (12 bits)
// refined by one Newton step, close to full float precision.
float fast_rsqrt(float x) {
#if defined(__SSE__)
  const float y = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
  return y * (1.5f - 0.5f * x * y * y);
#else
  // Without the estimate instruction: the bit-level first guess, which
  // needs a second step to come as close.
  float y;
  int32_t i;
  memcpy(&i, &x, sizeof i);
  i = 0x5f3759df - (i >> 1);
  memcpy(&y, &i, sizeof y);
  y = y * (1.5f - 0.5f * x * y * y);
  return y * (1.5f - 0.5f * x * y * y);
#endif
}

// (x, z) scaled to unit length; false when it has no length to scale.
bool unit_xz(float& x, float& z) {
  const float q = x * x + z * z;
  if (!(q > 0.0f) || !std::isfinite(q)) return false;
  const float k = fast_rsqrt(q);
  x *= k, z *= k;
  return true;
}

float heading(float hx, float hz, float dz) {
  if (std::fabs(hx) > kStraight) return std::atan2(hz, hx) * kRadToDeg;
  return dz >= 0.0f ? 90.0f : -90.0f;
}

float angle_toward(Variable* v) {
  const float* p = VectorArg(v[0]);
  const float angle = v[1].value_float;
  if (!p) return -1.0f;
  float dx = p[0], dz = p[2];
  if (!unit_xz(dx, dz)) return angle;
  float hx = (3.0f * std::cos(angle * kDegToRad) + dx) / 4.0f, hz = (3.0f * std::sin(angle * kDegToRad) + dz) / 4.0f;
  unit_xz(hx, hz);
  return heading(hx, hz, dz);
}

float angle_interpolated(Variable* v) {
  const float* p = VectorArg(v[0]);
  const float angle = v[1].value_float, t = v[2].value_float;
  if (!p) return -1.0f;
  float dx = p[0], dz = p[2];
  if (!unit_xz(dx, dz)) return angle;
  float hx = t * std::cos(angle * kDegToRad) + (1 - t) * dx, hz = t * std::sin(angle * kDegToRad) + (1 - t) * dz;
  unit_xz(hx, hz);
  return heading(hx, hz, dz);
}

float angle_set(Variable* v) {
  const float* p = VectorArg(v[0]);
  if (!p) return -1.0f;
  float dx = p[0], dz = p[2];
  float r = 0.0f;
  if (!unit_xz(dx, dz)) return r;
  for (int k = 0; k < kSetSteps; k++) {
    const float x = (3.0f * std::cos(r * kDegToRad) + dx) / 4.0f;
    r = heading(x, (3.0f * std::sin(r * kDegToRad) + dz) / 4.0f, dz);
  }
  return r;
}

// ---- clipboard ----

int32_t copy_to_clipboard(int kind, int n) {
  if (CopySelectedHook) CopySelectedHook(kind, n);
  return DONE;
}

int32_t world_copy(Variable* v) { return copy_to_clipboard(0, v[0].value_int); }
int32_t added_copy(Variable* v) { return copy_to_clipboard(1, v[0].value_int); }

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kViewQueriesIntRows[] = {
    {"getVectorObject", as_int<vector_object>},
    {"getVectorObject2d", as_int<vector_object_2d>},
    {"getVectorObjectFace", as_int<vector_object_face>},
    {"getObject", as_int<object>},
    {"getObject2d", as_int<object_2d>},
    {"worldCloser", as_int<world_closer>},
    {"testOcclusionWorld", as_int<world_occlusion>},
    {"testOcclusionAdded", as_int<added_occlusion>},
    {"testOcclusion", as_int<occlusion>},
    {"addedCloser", as_int<added_closer>},
    {"nonVisibleAddedCloser", as_int<hidden_closer>},
    {"nonVisibleAddedCloserFind", as_int<hidden_closer_find>},
    {"addedTAGCloser", as_int<tag_closer>},
    {"addedTAGCloserFind", as_int<tag_closer_find1>},
    {"addedTAGCloserFind2", as_int<tag_closer_find2>},
    {"worldCopyToClipboard", as_int<world_copy>},
    {"addedCopyToClipboard", as_int<added_copy>},
};

constexpr FloatRow kViewQueriesFloatRows[] = {
    {"distanceToAdded", as_float<added_distance>},
    {"angleRotateY", as_float<angle_toward>},
    {"angleRotateYInterpole", as_float<angle_interpolated>},
    {"angleRotateSetY", as_float<angle_set>},
};

}  // namespace

void ViewQueriesInstall() {
  qor::registry::bind_builtins(kViewQueriesIntRows);
  qor::registry::bind_builtins(kViewQueriesFloatRows);
}
