// Quaternion, vector and matrix arithmetic on script variables, and copies
// of the render API's matrices and surface size.
//
// The quaternion rows are declared with "..." parameter lists: each checks
// the kind of every argument itself and writes nothing when one is not of
// the expected kind. A result that would come out infinite or not a number
// (a division by 0, the zero quaternion or vector normalised, a singular
// matrix inverted) is not written either: the row answers -1 and the
// variable keeps what it held.
#include <cfloat>
#include <cmath>

#include "foundation/quaternion.h"
#include "render/api/api.h"
#include "mesh/procedural/proc_functions.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/procedural_table.h"
#include "scene/screen_metrics.h"
#include "scene/builtins/maths_builtins.h"
#include "scene/builtins/objects_internal.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

// Indices of the predefined structures every program starts with.
constexpr int32_t STRUCTURE_VECTOR = 0;
constexpr int32_t STRUCTURE_MATRIX = 1;
constexpr int32_t STRUCTURE_QUATERNION = 3;

constexpr float RAD_TO_DEGREES = 57.295776f;

float* structure_of(Variable& v, int32_t structure, int floats) {
  if (v.type != VAR_STRUCT || v.structure != structure || !v.data_float) return nullptr;
  if (v.length > 0 && v.length < floats * (int)sizeof(float)) return nullptr;
  return v.data_float;
}

float* quat_of(Variable& v) { return structure_of(v, STRUCTURE_QUATERNION, 4); }
float* vec_of(Variable& v) { return structure_of(v, STRUCTURE_VECTOR, 3); }
float* mat_of(Variable& v) { return structure_of(v, STRUCTURE_MATRIX, 16); }

bool is_number(const Variable& v) { return v.type != VAR_STRUCT; }
// A plain value as a float: floats as they are, ints converted, other
// kinds 0.
float number(const Variable& v) {
  if (v.type == VAR_FLOAT) return v.value_float;
  if (v.type == VAR_INT) return (float)v.value_int;
  return 0.0f;
}

CQuaternion load(const float* p) { return {p[0], {p[1], p[2], p[3]}}; }

bool finite(const CQuaternion& q) {
  return std::isfinite(q.s) && std::isfinite(q.n.x) && std::isfinite(q.n.y) && std::isfinite(q.n.z);
}

int32_t store(float* p, const CQuaternion& q) {
  if (!finite(q)) return FAILED;
  p[0] = q.s;
  p[1] = q.n.x;
  p[2] = q.n.y;
  p[3] = q.n.z;
  return DONE;
}

CQuaternion scaled(const CQuaternion& q, float k) { return {q.s * k, q.n * k}; }

// (s1, v1) x (s2, v2) = (s1 s2 - v1.v2, s1 v2 + s2 v1 + v1 x v2).
CQuaternion hamilton(const CQuaternion& a, const CQuaternion& b) {
  CVector c;
  c.cross(a.n, b.n);
  return {a.s * b.s - a.n.dot(b.n), b.n * a.s + a.n * b.s + c};
}

bool finite(const CMatrix& M) {
  for (float e : M.m)
    if (!std::isfinite(e)) return false;
  return true;
}

int32_t store(float* m, const CMatrix& M) {
  if (!finite(M)) return FAILED;
  ToScript(M, m);
  return DONE;
}

CVector vector_at(const float* p) { return {p[0], p[1], p[2]}; }

// The position and orientation that clones hand to scripts: nothing in the
// player moves them from the origin and the identity.
const CVector kClonePosition = {0.0f, 0.0f, 0.0f};
const CVector kCloneRotation = {0.0f, 0.0f, 0.0f};

}  // namespace

// ---- quaternions ----

int32_t script_quat_id(Variable* v) {
  float* q = quat_of(v[0]);
  if (!q) return DONE;
  CQuaternion r;
  r.Id();
  return store(q, r);
}

int32_t script_quat_add(Variable* v) {
  float *q = quat_of(v[0]), *a = quat_of(v[1]), *b = quat_of(v[2]);
  if (!q || !a || !b) return DONE;
  CQuaternion x = load(a), y = load(b);
  return store(q, {x.s + y.s, x.n + y.n});
}

int32_t script_quat_sub(Variable* v) {
  float *q = quat_of(v[0]), *a = quat_of(v[1]), *b = quat_of(v[2]);
  if (!q || !a || !b) return DONE;
  CQuaternion x = load(a), y = load(b);
  return store(q, {x.s - y.s, x.n - y.n});
}

int32_t script_quat_div(Variable* v) {
  float *q = quat_of(v[0]), *a = quat_of(v[1]);
  if (!q || !a || !is_number(v[2])) return DONE;
  return store(q, scaled(load(a), 1.0f / number(v[2])));
}

// The product's factors decide its form: two quaternions, a vector taken
// as (0, v) on either side, or a number scaling the other factor.
int32_t script_quat_mul_vect_float(Variable* v) {
  float* q = quat_of(v[0]);
  if (!q) return DONE;
  float *qa = quat_of(v[1]), *qb = quat_of(v[2]);
  float *va = vec_of(v[1]), *vb = vec_of(v[2]);
  if (qa && qb) return store(q, hamilton(load(qa), load(qb)));
  if (va && qb) return store(q, hamilton({0.0f, vector_at(va)}, load(qb)));
  if (qa && vb) return store(q, hamilton(load(qa), {0.0f, vector_at(vb)}));
  if (qa && is_number(v[2])) return store(q, scaled(load(qa), number(v[2])));
  if (is_number(v[1]) && qb) return store(q, scaled(load(qb), number(v[1])));
  return DONE;
}

int32_t script_quat_normalise(Variable* v) {
  float* q = quat_of(v[0]);
  if (!q) return DONE;
  CQuaternion r = load(q);
  if (r.Dot(r) < FLT_MIN) return FAILED;
  r.Normalise();
  return store(q, r);
}

float script_quat_norme(Variable* v) {
  float* q = quat_of(v[0]);
  return q ? std::sqrt(load(q).Dot(load(q))) : 0.0f;
}

float script_quat_dot(Variable* v) {
  float *a = quat_of(v[0]), *b = quat_of(v[1]);
  return a && b ? load(a).Dot(load(b)) : 0.0f;
}

int32_t script_quat_conjugate(Variable* v) {
  float *q = quat_of(v[0]), *a = quat_of(v[1]);
  if (!q || !a) return DONE;
  return store(q, load(a).Conjugate());
}

// The conjugate over the length, not the squared length: the inverse of a
// unit quaternion, and a unit result for any other, which scripts rely on
// to turn a rotation back whatever its scale.
int32_t script_quat_inverse(Variable* v) {
  float *q = quat_of(v[0]), *a = quat_of(v[1]);
  if (!q || !a) return DONE;
  CQuaternion x = load(a);
  if (x.Dot(x) < FLT_MIN) return FAILED;
  return store(q, x.Inverse());
}

int32_t script_quat_axis_angle(Variable* v) {
  float *q = quat_of(v[0]), *axis = vec_of(v[1]);
  if (!q || !axis || !is_number(v[2])) return DONE;
  const float t = number(v[2]);
  CVector a = vector_at(axis);
  const float l = a.Norme();
  if (l > 0.0f) a = a * (1.0f / l);
  return store(q, {std::cos(t * 0.5f), a * std::sin(t * 0.5f)});
}

int32_t script_quat_from_eulers(Variable* v) {
  float *q = quat_of(v[0]), *e = vec_of(v[1]);
  if (!q || !e) return DONE;
  CQuaternion r;
  r.SetEuler(e[0] * RAD_TO_DEGREES, e[1] * RAD_TO_DEGREES, e[2] * RAD_TO_DEGREES);
  return store(q, r);
}

int32_t script_quat_from_eulers_deg(Variable* v) {
  float *q = quat_of(v[0]), *e = vec_of(v[1]);
  if (!q || !e) return DONE;
  CQuaternion r;
  r.SetEuler(e[0], e[1], e[2]);
  return store(q, r);
}

namespace {

CMatrix rotation_of(const float* q) {
  CMatrix M;
  M.Id();
  M.Mq(load(q));
  return M;
}

int32_t eulers_of(Variable* v, void (CMatrix::*angles)(float*, float*, float*) const) {
  float *e = vec_of(v[0]), *q = quat_of(v[1]);
  if (!e || !q) return DONE;
  float x, y, z;
  (rotation_of(q).*angles)(&x, &y, &z);
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return FAILED;
  e[0] = x;
  e[1] = y;
  e[2] = z;
  return DONE;
}

}  // namespace

int32_t script_eulers_quat(Variable* v) { return eulers_of(v, &CMatrix::Eulers); }
int32_t script_eulers_quat_deg(Variable* v) { return eulers_of(v, &CMatrix::EulersDegrees); }

int32_t script_quat_matrix(Variable* v) {
  float *q = quat_of(v[0]), *m = mat_of(v[1]);
  if (!q || !m) return DONE;
  CQuaternion r;
  r.From(FromScript(m));
  if (r.Dot(r) < FLT_MIN) return FAILED;
  r.Normalise();
  return store(q, r);
}

int32_t script_matrix_quat(Variable* v) {
  float *m = mat_of(v[0]), *q = quat_of(v[1]);
  if (!m || !q) return DONE;
  return store(m, rotation_of(q));
}

int32_t script_quat_slerp(Variable* v) {
  float *q = quat_of(v[0]), *a = quat_of(v[1]), *b = quat_of(v[2]);
  if (!q || !a || !b) return DONE;
  CQuaternion r;
  r.Slerp(load(a), load(b), number(v[3]));
  return store(q, r);
}

// ---- vectors ----

float script_dot(Variable* v) {
  float *a = VectorArg(v[0]), *b = VectorArg(v[1]);
  return a && b ? vector_at(a).dot(vector_at(b)) : 0.0f;
}

float script_norme(Variable* v) {
  float* a = VectorArg(v[0]);
  return a ? vector_at(a).Norme() : 0.0f;
}

namespace {

// v := v / |v| with the refined reciprocal square root; the length before
// the division, 0 (and v unchanged) for a vector too short to divide.
float normalise_in_place(float* p) {
  const float n = vector_at(p).NormeCarree();
  if (!(n >= FLT_MIN) || !std::isfinite(n)) return 0.0f;
  const float r = rsqrt_refined(n);
  p[0] *= r;
  p[1] *= r;
  p[2] *= r;
  return n * r;
}

}  // namespace

int32_t script_normalise(Variable* v) {
  float* a = VectorArg(v[0]);
  if (!a) return FAILED;
  return normalise_in_place(a) > 0.0f ? DONE : FAILED;
}

float script_normalise_ret(Variable* v) {
  float* a = VectorArg(v[0]);
  return a ? normalise_in_place(a) : 0.0f;
}

namespace {

int32_t base_vector(Variable* v, int k) {
  float *a = VectorArg(v[0]), *res = VectorArg(v[1]);
  if (!a || !res) return FAILED;
  CVector b;
  b.Base(vector_at(a), k);
  res[0] = b.x;
  res[1] = b.y;
  res[2] = b.z;
  return DONE;
}

}  // namespace

int32_t script_base1(Variable* v) { return base_vector(v, 0); }
int32_t script_base2(Variable* v) { return base_vector(v, 1); }

// ---- matrices ----

// Inversion and transposition commute with the transposition between the
// script's layout and the engine's, so each row reads the script matrix
// through FromScript and writes back through ToScript.
int32_t script_invmatrix(Variable* v) {
  float* m = MatrixArg(v[0]);
  if (!m) return FAILED;
  CMatrix R;
  R.Inverse4x4(FromScript(m));
  return store(m, R);
}

int32_t script_inv3x3matrix(Variable* v) {
  float* m = MatrixArg(v[0]);
  if (!m) return FAILED;
  // Inverse3x3 gives the transpose of the inverse block: transposed back.
  CMatrix R;
  R.Inverse3x3(FromScript(m));
  return store(m, R.Transpose());
}

int32_t script_transposematrix(Variable* v) {
  float* m = MatrixArg(v[0]);
  if (!m) return FAILED;
  return store(m, FromScript(m).Transpose());
}

// ---- added objects and clones ----

int32_t script_get_positionadded(Variable* v) {
  CObject3D* o = Added(v[0].value_int);
  float* p = VectorArg(v[1]);
  if (!o || !p) return FAILED;
  const CVector c = o->Placed == MATRIX_MODE_STORED ? o->M.getTranslation() : o->Coo;
  p[0] = c.x;
  p[1] = c.y;
  p[2] = c.z;
  return DONE;
}

int32_t script_get_rotationadded(Variable* v) {
  CObject3D* o = Added(v[0].value_int);
  float* p = VectorArg(v[1]);
  if (!o || !p) return FAILED;
  p[0] = o->Rot.x;
  p[1] = o->Rot.y;
  p[2] = o->Rot.z;
  return DONE;
}

namespace {

int32_t write_vector(Variable& arg, const CVector& c) {
  float* p = VectorArg(arg);
  if (!p) return FAILED;
  p[0] = c.x;
  p[1] = c.y;
  p[2] = c.z;
  return DONE;
}

}  // namespace

int32_t script_get_position(Variable* v) { return write_vector(v[0], kClonePosition); }
int32_t script_get_rotation(Variable* v) { return write_vector(v[0], kCloneRotation); }

int32_t script_get_matrix(Variable* v) {
  float* m = MatrixArg(v[0]);
  if (!m) return FAILED;
  CMatrix I;
  I.Id();
  return store(m, I);
}

// ---- the render API's matrices and surface ----

namespace {

const C3DAPIBASE* render_api() { return builtins::ActingScene() ? builtins::ActingScene()->RenderApi : nullptr; }

int32_t copy_matrix(Variable& arg, const CMatrix C3DAPIBASE::*which) {
  float* m = MatrixArg(arg);
  const C3DAPIBASE* api = render_api();
  if (!m || !api) return FAILED;
  ToScript(api->*which, m);
  return DONE;
}

}  // namespace

int32_t script_getviewmatrix(Variable* v) { return copy_matrix(v[0], &C3DAPIBASE::ViewMatrix); }
int32_t script_getprojmatrix(Variable* v) { return copy_matrix(v[0], &C3DAPIBASE::ProjMatrix); }
int32_t script_getviewportmatrix(Variable* v) { return copy_matrix(v[0], &C3DAPIBASE::ViewportMatrix); }

// The drawing width and height of the current surface: the window's, or
// the selected secondary surface's.
int32_t script_get_screen_x(Variable*) {
  const C3DAPIBASE* api = render_api();
  return api ? api->GetWidth() : 0;
}

int32_t script_get_screen_y(Variable*) {
  const C3DAPIBASE* api = render_api();
  return api ? api->GetHeight() : 0;
}

// The screen's metrics. The window has no backing scale apart from its
// pixels: the factor is 1.
namespace {
constexpr float BACKING_SCALE = 1.0f;
// Secondary surfaces whose size getSurfaceSize answers: 50038 to 50054 (the
// first 17 of the 24).
constexpr int FIRST_SIZED_SURFACE = 50038, LAST_SIZED_SURFACE = 50054;
}  // namespace

float script_get_desktop_scale(Variable*) { return BACKING_SCALE * CurrentScreenMetrics().desktop_scale; }

float script_get_screen_scale(Variable*) {
  const ScreenMetrics m = CurrentScreenMetrics();
  return m.inches * 0.00049407117f * BACKING_SCALE * std::sqrt(m.inches_w * m.inches_w + m.inches_h * m.inches_h);
}

float script_get_screen_inches(Variable*) { return CurrentScreenMetrics().inches; }
float script_get_screen_dpi(Variable*) { return CurrentScreenMetrics().inches_w; }

// The size a secondary surface was made with (its width; the surfaces are
// square unless sized apart); 0 for any other number.
int32_t script_get_sndsurf_size(Variable* v) {
  const int surf = v[0].value_int;
  const C3DAPIBASE* api = render_api();
  if (!api || surf < FIRST_SIZED_SURFACE || surf > LAST_SIZED_SURFACE) return 0;
  return api->SecondaryWidth[surf - FIRST_SIZED_SURFACE];
}

// The per-frame placement of the current scene: view matrices, the
// visibility of world and added objects, their nearest lights and shadow
// flags.
int32_t script_frame(Variable*) {
  if (!builtins::ActingScene()) return FAILED;
  qor_draw::SetFrame(*builtins::ActingScene());
  return DONE;
}

// ---- the registry rows ----

namespace {

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kIntRows[] = {
    {"quaternionId", as_int<script_quat_id>},
    {"quaternionAdd", as_int<script_quat_add>},
    {"quaternionSub", as_int<script_quat_sub>},
    {"quaternionDiv", as_int<script_quat_div>},
    {"quaternionMul", as_int<script_quat_mul_vect_float>},
    {"quaternionNormalize", as_int<script_quat_normalise>},
    {"quaternionConjugate", as_int<script_quat_conjugate>},
    {"quaternionInverse", as_int<script_quat_inverse>},
    {"quaternionFromAxisAngle", as_int<script_quat_axis_angle>},
    {"quaternionFromEulers", as_int<script_quat_from_eulers>},
    {"quaternionFromEulersDegrees", as_int<script_quat_from_eulers_deg>},
    {"eulersFromQuaternion", as_int<script_eulers_quat>},
    {"eulersFromQuaternionDegrees", as_int<script_eulers_quat_deg>},
    {"quaternionFromMatrix", as_int<script_quat_matrix>},
    {"matrixFromQuaternion", as_int<script_matrix_quat>},
    {"quaternionSlerp", as_int<script_quat_slerp>},
    {"normalise", as_int<script_normalise>},
    {"normalize", as_int<script_normalise>},
    {"base1", as_int<script_base1>},
    {"base2", as_int<script_base2>},
    {"inverseMatrix", as_int<script_invmatrix>},
    {"inverse3x3Matrix", as_int<script_inv3x3matrix>},
    {"tranposeMatrix", as_int<script_transposematrix>},
    {"getPositionAnimAdded", as_int<script_get_positionadded>},
    {"getRotationAnimAdded", as_int<script_get_rotationadded>},
    {"getPosition", as_int<script_get_position>},
    {"getRotation", as_int<script_get_rotation>},
    {"getMatrix", as_int<script_get_matrix>},
    {"getView", as_int<script_getviewmatrix>},
    {"getProjection", as_int<script_getprojmatrix>},
    {"getViewport", as_int<script_getviewportmatrix>},
    {"getScreenWidth", as_int<script_get_screen_x>},
    {"getScreenX", as_int<script_get_screen_x>},
    {"getScreenHeight", as_int<script_get_screen_y>},
    {"getScreenY", as_int<script_get_screen_y>},
    {"SetFrame", as_int<script_frame>},
    {"getSurfaceSize", as_int<script_get_sndsurf_size>},
};

constexpr FloatRow kFloatRows[] = {
    {"quaternionNorm", as_float<script_quat_norme>},
    {"quaternionDot", as_float<script_quat_dot>},
    {"dot", as_float<script_dot>},
    {"norme", as_float<script_norme>},
    {"norm", as_float<script_norme>},
    {"valuenormalize", as_float<script_normalise_ret>},
    {"getDesktopScale", as_float<script_get_desktop_scale>},
    {"getScreenScale", as_float<script_get_screen_scale>},
    {"getScreenInches", as_float<script_get_screen_inches>},
    {"getScreenDPI", as_float<script_get_screen_dpi>},
};

float script_round(Variable* v) { return ProcRound(v[0].value_float); }

// The arithmetic, wave and inside-test functions the formula table of
// procedural textures and implicit surfaces has: the general registry's
// rows of the same names do the same (modf is the table's mod).
void bind_formula_functions() {
  static const char* const kSame[] = {"sup",   "inf",   "interval", "tanh", "sinh",       "cosh",  "fact",
                                      "exp",   "log",   "floor",    "fract", "pow",       "inv",   "square",
                                      "triangular", "Added", "Scene", "World", "dirac"};
  for (const char* name : kSame)
    if (FloatCallback f = ProceduralFunction(name)) qor::registry::bind_builtin(name, f);
  if (FloatCallback f = ProceduralFunction("mod")) qor::registry::bind_builtin("modf", f);
  qor::registry::bind_builtin("round", FloatCallback(as_float<script_round>));
}

}  // namespace

void MathsBuiltinsInstall() {
  qor::registry::bind_builtins(kIntRows);
  qor::registry::bind_builtins(kFloatRows);
  bind_formula_functions();
}
