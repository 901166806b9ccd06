// Squares fitted flat onto the scene's surfaces: a ray from a base point
// finds the nearest face met from the front within 100 units, and the
// square of half-size R centred on the hit lies in that face's plane,
// turned by an angle about its normal. The last fit's point, normal and
// axes stay readable.
//
// Object numbers are checked, and a direction of no length casts no ray:
// both answer -666.0 like a miss, with the corners and the record as they
// were.
#include <cmath>

#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/builtins/spatial_builtins.h"
#include "scene/classQOR.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

constexpr float NOTHING_HIT = -666.0f;
// Squared reach of the accepted hits (100 units) and length of the ray.
constexpr float REACH_SQUARED = 10000.0f;
constexpr float RAY_LENGTH = 1000.0f;

struct QuadRecord {
  int32_t face = -1;
  CVector point{0, 0, 0};
  float distance = REACH_SQUARED;
  CVector normal{0, 0, 0};
  CVector tangent{0, 0, 0};
  CVector cotangent{0, 0, 0};
} Quad;

CVector vector_of(const float* p) { return {p[0], p[1], p[2]}; }

void put(float* p, const CVector& c) {
  p[0] = c.x;
  p[1] = c.y;
  p[2] = c.z;
}

// Faces of world objects in any state but 0 are met from the back.
float facing_sign(const CObject3D& o, bool world) { return world && o.Status != 0 ? -1.0f : 1.0f; }

// The nearest face of o met from the front by the ray from base along u,
// nearer than the record's distance: 1 when one was found. Objects whose
// sphere misses the ray's line are passed over.
int face_object_base_dir(QOR& scene, CObject3D& o, const CVector& base, const CVector& u, float s) {
  Quad.face = -1;
  const float t = (o.Coo - base).dot(u) / u.dot(u);
  const CVector off = base + u * t - o.Coo;
  if (!(std::sqrt(off.dot(off)) < o.Radius) || o.nFaces <= 0 || !o.Faces) return 0;
  int found = 0;
  const CVector end = base + u * RAY_LENGTH;
  for (int i = 0; i < o.nFaces; i++) {
    const CFace& f = o.Faces[i];
    if (!(f.NormCalc.dot(u) * s < 0.0f) || !scene.IntersectFace(base, end, &f)) continue;
    const CVector d = scene.HitPoint - base;
    const float d2 = d.dot(d);
    if (d2 > 0.0f && d2 < Quad.distance) {
      Quad.face = i;
      Quad.point = scene.HitPoint;
      Quad.distance = d2;
      found = 1;
    }
  }
  return found;
}

void write_corners(Variable* corners, const CVector& P, float R, const CVector& T, const CVector& U) {
  put(VectorArg(corners[0]), P + T * R - U * R);
  put(VectorArg(corners[1]), P + T * R + U * R);
  put(VectorArg(corners[2]), P - T * R + U * R);
  put(VectorArg(corners[3]), P - T * R - U * R);
}

bool corners_ready(Variable* corners) {
  for (int k = 0; k < 4; k++)
    if (!VectorArg(corners[k])) return false;
  return true;
}

// The square's frame on the face just found, then its corners.
void fit(const CObject3D& o, float s, float R, float ang, Variable* corners) {
  const CVector N = o.Faces[Quad.face].NormCalc;
  const CVector n = N * -s;
  CVector T0, U0;
  T0.Base(n, 0);
  U0.Base(n, 1);
  CMatrix Rm;
  Rm.Id();
  Rm.RotationAngleVecteurDegre(N, s * ang);
  Quad.normal = n;
  Quad.tangent = Rotated(T0, Rm);
  Quad.cotangent = Rotated(U0, Rm);
  write_corners(corners, Quad.point, R, Quad.tangent, Quad.cotangent);
}

// The fit over objects 0..count-1 of one table (only the tagged ones when
// asked); the nearest hit over all of them wins.
struct Ray {
  float R, ang;
  CVector base, u;
  Variable* corners;
};

bool ray_of(Variable* v, Ray& r) {
  const float *base = VectorArg(v[2]), *dir = VectorArg(v[3]);
  if (!base || !dir || !corners_ready(&v[4])) return false;
  r = {v[0].value_float, v[1].value_float, vector_of(base), vector_of(dir), &v[4]};
  const float l = r.u.Norme();
  if (!(l > 0.0f) || !std::isfinite(l)) return false;
  r.u = r.u * (1.0f / l);
  return true;
}

float fit_one(CObject3D* o, bool world, const Ray& r) {
  QOR* scene = builtins::ActingScene();
  if (!scene || !o) return NOTHING_HIT;
  Quad.distance = REACH_SQUARED;
  const float s = facing_sign(*o, world);
  if (!face_object_base_dir(*scene, *o, r.base, r.u, s)) return NOTHING_HIT;
  fit(*o, s, r.R, r.ang, r.corners);
  return Quad.distance;
}

float fit_table(bool world, bool tagged, const Ray& r) {
  QOR* scene = builtins::ActingScene();
  if (!scene) return NOTHING_HIT;
  Quad.distance = REACH_SQUARED;
  const int count = world ? scene->nbWorldObjects : scene->nbAddedObjects;
  bool any = false;
  for (int n = 0; n < count; n++) {
    CObject3D* o = world ? World(n) : Added(n);
    if (!o || (tagged && (world ? scene->WorldTags[n] : scene->AddedTags[n]) == 0)) continue;
    const float s = facing_sign(*o, world);
    if (!face_object_base_dir(*scene, *o, r.base, r.u, s)) continue;
    fit(*o, s, r.R, r.ang, r.corners);
    any = true;
  }
  return any ? Quad.distance : NOTHING_HIT;
}

// The single-object forms take the object number first.
float single(bool world, Variable* v) {
  Ray r;
  if (!ray_of(v + 1, r)) return NOTHING_HIT;
  return fit_one(world ? World(v[0].value_int) : Added(v[0].value_int), world, r);
}

float table(bool world, bool tagged, Variable* v) {
  Ray r;
  if (!ray_of(v, r)) return NOTHING_HIT;
  return fit_table(world, tagged, r);
}

int32_t read(Variable& arg, const CVector& c) {
  float* p = VectorArg(arg);
  if (!p) return FAILED;
  put(p, c);
  return DONE;
}

int32_t base_of(Variable* v, int k) {
  const float* n = VectorArg(v[0]);
  float* out = VectorArg(v[1]);
  if (!n || !out) return FAILED;
  CVector b;
  b.Base(vector_of(n), k);
  put(out, b);
  return DONE;
}

}  // namespace

float script_calcworld_quad3d(Variable* v) { return single(true, v); }
float script_calcadded_quad3d(Variable* v) { return single(false, v); }
float script_calcworld_quad3d_all(Variable* v) { return table(true, false, v); }
float script_calcadded_quad3d_all(Variable* v) { return table(false, false, v); }
float script_calcworld_quad3d_tag(Variable* v) { return table(true, true, v); }
float script_calcadded_quad3d_tag(Variable* v) { return table(false, true, v); }

int32_t script_calc_patch(Variable* v) {
  const float *P = VectorArg(v[0]), *N = VectorArg(v[1]);
  if (!P || !N || !corners_ready(&v[3])) return FAILED;
  CVector T, U;
  T.Base(vector_of(N), 0);
  U.Base(vector_of(N), 1);
  write_corners(&v[3], vector_of(P), v[2].value_float, T, U);
  return DONE;
}

int32_t script_pointQuadPOINT(Variable* v) { return read(v[0], Quad.point); }
int32_t script_pointQuadNORM(Variable* v) { return read(v[0], Quad.normal); }
int32_t script_pointQuadT(Variable* v) { return read(v[0], Quad.tangent); }
int32_t script_pointQuadB(Variable* v) { return read(v[0], Quad.cotangent); }
int32_t script_vector_tangent(Variable* v) { return base_of(v, 0); }
int32_t script_vector_binormal(Variable* v) { return base_of(v, 1); }

namespace {

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr FloatRow kQuadRows[] = {
    {"calcWorld3DQuad", as_float<script_calcworld_quad3d>},
    {"calcAdded3DQuad", as_float<script_calcadded_quad3d>},
    {"calcAllWorld3DQuad", as_float<script_calcworld_quad3d_all>},
    {"calcAllAdded3DQuad", as_float<script_calcadded_quad3d_all>},
    {"calcTaggedWorld3DQuad", as_float<script_calcworld_quad3d_tag>},
    {"calcTaggedAdded3DQuad", as_float<script_calcadded_quad3d_tag>},
};

constexpr IntRow kQuadReaders[] = {
    {"calcPatchQuad", as_int<script_calc_patch>},
    {"point3DQuadPoint", as_int<script_pointQuadPOINT>},
    {"point3DQuadNorm", as_int<script_pointQuadNORM>},
    {"point3DQuadTangent", as_int<script_pointQuadT>},
    {"point3DQuadCotangent", as_int<script_pointQuadB>},
    {"tangent", as_int<script_vector_tangent>},
    {"binormal", as_int<script_vector_binormal>},
};

}  // namespace

void QuadFitInstall() {
  qor::registry::bind_builtins(kQuadRows);
  qor::registry::bind_builtins(kQuadReaders);
}
