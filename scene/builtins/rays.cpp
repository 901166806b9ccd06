// Rays against the scene's objects: the nearest face of one object or the
// nearest object of a table, the texture coordinates and texel at the
// point found, screen projections, the box holding a point, and the
// readers of the objects' hit records and of the last collision record.
//
// A ray starts at A and runs through B without an end: faces beyond B are
// met as well. A ray whose direction has no length (or is not a number)
// meets nothing and leaves every record as it was.
#include <cfloat>
#include <cmath>

#include "mesh/face_bvh.h"
#include "render/api/api.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/builtins/spatial_builtins.h"
#include "scene/classQOR.h"
#include "scene/collision_record.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

// The hit ratio every search starts from: hits this many segment lengths
// away or farther are met but never recorded.
constexpr float FAR_RATIO = 100000.0f;
// Bytes to the unit colour range.
constexpr float BYTE_TO_UNIT = 0.003921569f;

// The texel record of the mapping queries.
struct TexelRecord {
  float u = 0, v = 0;
  int32_t r = 0, g = 0, b = 0, a = 0;
} Texel;

bool usable_direction(const CVector& d) {
  const float l2 = d.dot(d);
  return l2 > 0.0f && std::isfinite(l2);
}

CVector vector_of(const float* p) { return {p[0], p[1], p[2]}; }

void write(float* p, const CVector& c) {
  p[0] = c.x;
  p[1] = c.y;
  p[2] = c.z;
}

}  // namespace

namespace spatial {

// One face: true when the half-line from A through B meets it at t >= 0.
// A hit nearer than the recorded one replaces the object's hit point, ratio
// and normal (the face is the caller's to record).
bool IntersectFaceClose(CObject3D& obj, const CVector& A, const CVector& B, const CFace& f) {
  const CVector d = B - A;
  const float L = std::sqrt(d.dot(d));
  if (!(L > 0.0f) || !std::isfinite(L)) return false;
  const CVector dir = d * (1.0f / L);
  float t;
  if (!face_tree::RayFace(f, A, dir, t)) return false;
  const float ratio = t / L;
  if (ratio >= obj.hitRatio) return true;
  obj.hitPoint = A + dir * t;
  obj.hitRatio = ratio;
  obj.hitNormal = f.NormCalc;
  return true;
}

// The nearest face through the mesh's face tree (built or rebuilt first when
// the mesh changed); the lower face on equal distance. The record starts
// with no face, so a search that records nothing leaves no stale face.
bool IntersectObjectClose(CObject3D& obj, const CVector& A, const CVector& B) {
  if (!usable_direction(B - A)) return false;
  obj.hitRatio = FAR_RATIO;
  obj.hitFace = -1;
  if (obj.nFaces <= 0 || !obj.Faces) return false;
  face_tree::RayHit h;
  if (!face_tree::FaceTreeOf(obj).Nearest(obj, A, B, FAR_RATIO, h)) return false;
  const CVector d = B - A;
  const CVector dir = d * (1.0f / std::sqrt(d.dot(d)));
  obj.hitFace = h.face;
  obj.hitPoint = A + dir * h.t;
  obj.hitRatio = h.ratio;
  obj.hitNormal = obj.Faces[h.face].NormCalc;
  return true;
}

}  // namespace spatial

namespace spatial {

CVector4 ScreenOf(const CVector& p) {
  const C3DAPIBASE* api = builtins::ActingScene() ? builtins::ActingScene()->RenderApi : nullptr;
  if (!api) return {0, 0, 0, 1};
  CVector4 e = CVector4{p.x, p.y, p.z, 1} * api->ViewMatrix;
  CVector4 q = CVector4{e.x, e.y, e.z, 1} * api->ProjMatrix;
  return CVector4{q.x, q.y, q.z, 1} * api->ViewportMatrix;
}

}  // namespace spatial

using spatial::IntersectObjectClose;
using spatial::ScreenOf;

namespace {

// The ray from p through p + d against one object: true when it recorded a
// face.
bool recorded_hit(CObject3D* o, const CVector& p, const CVector& d) {
  if (!o || o->nFaces <= 0 || !o->Faces) return false;
  return IntersectObjectClose(*o, p, p + d) && o->hitFace >= 0;
}

// The nearest object of a table whose hit point is nearest to p; ties keep
// the lower number. i receives that point; it is not written on a miss.
int32_t nearest_of(CObject3D* (*table)(int), int count, Variable* v) {
  float *p = VectorArg(v[0]), *d = VectorArg(v[1]), *out = VectorArg(v[2]);
  if (!p || !d || !out || !usable_direction(vector_of(d))) return FAILED;
  const CVector P = vector_of(p), D = vector_of(d);
  float best = FAR_RATIO;
  int32_t found = FAILED;
  CVector kept{0, 0, 0};
  for (int n = 0; n < count; n++) {
    CObject3D* o = table(n);
    if (!recorded_hit(o, P, D)) continue;
    const CVector e = o->hitPoint - P;
    const float dist = std::sqrt(e.dot(e));
    if (dist < best) {
      best = dist;
      found = n;
      kept = o->hitPoint;
    }
  }
  if (found >= 0) write(out, kept);
  return found;
}

int world_count() { return builtins::ActingScene() ? builtins::ActingScene()->nbWorldObjects : 0; }
int added_count() { return builtins::ActingScene() ? builtins::ActingScene()->nbAddedObjects : 0; }

int32_t one_object(CObject3D* o, Variable* v) {
  float *p = VectorArg(v[1]), *d = VectorArg(v[2]), *out = VectorArg(v[3]);
  if (!o || !p || !d || !out) return 0;
  if (!recorded_hit(o, vector_of(p), vector_of(d))) return 0;
  write(out, o->hitPoint);
  return 1;
}

// Column (or row) of coordinate u on a side of n texels, repeating: u = 0
// is the last column, u = 1 the first.
int texel_index(float u, int n) {
  if (u > 0.0f) return (int)std::fmod(std::trunc(u * (float)n), (float)n);
  return n - 1 - (int)std::fmod(std::trunc(-u * (float)n), (float)n);
}

// Texture coordinates and texel at the object's hit point.
int32_t mapping_infos(CObject3D* o) {
  if (!o || o->hitFace < 0 || o->hitFace >= o->nFaces || !builtins::ActingScene()) return 0;
  const CFace& f = o->Faces[o->hitFace];
  const CVector V0 = f.v0->Calc, V1 = f.v1->Calc, V2 = f.v2->Calc, P = o->hitPoint;
  // P = a V0 + b V1 + c V2, by Cramer's rule over the columns V0, V1, V2.
  const float det = V0.dot(cross(V1, V2));
  if (!(std::fabs(det) >= SMALLF)) return 0;
  const float a = P.dot(cross(V1, V2)) / det, b = V0.dot(cross(P, V2)) / det, c = V0.dot(cross(V1, P)) / det;
  const float s = a + b + c;
  const float u = (a * f.v0->Map.x + b * f.v1->Map.x + c * f.v2->Map.x) / s;
  const float w = (a * f.v0->Map.y + b * f.v1->Map.y + c * f.v2->Map.y) / s;
  if (!std::isfinite(u) || !std::isfinite(w)) return 0;
  // A face naming no slot of the texture table has no texel to read.
  if (f.nT < 0 || f.nT >= QOR_TEXTURE_SLOTS) return 0;
  Texel.u = u;
  Texel.v = w;
  const InfoTexture& t = builtins::ActingScene()->Textures[f.nT];
  if (!t.used) return 1;
  if (t.width <= 0 || t.height <= 0 || !t.pixels) {
    Texel.r = Texel.g = Texel.b = Texel.a = 0;
    return 1;
  }
  const int x = texel_index(u, t.width), y = texel_index(w, t.height);
  const uint8_t* px = t.pixels + ((size_t)y * (size_t)t.width + (size_t)x) * 4;
  Texel.r = px[0];
  Texel.g = px[1];
  Texel.b = px[2];
  Texel.a = px[3];
  return 1;
}

bool strictly_inside(const CObject3D& o, float x, float y, float z, bool with_y) {
  return o.XMin < x && x < o.XMax && o.ZMin < z && z < o.ZMax && (!with_y || (o.YMin < y && y < o.YMax));
}

int32_t read_vector(CObject3D* o, const CVector CObject3D::*which, Variable& arg) {
  float* p = VectorArg(arg);
  if (!o || !p) return FAILED;
  write(p, o->*which);
  return DONE;
}

float read_coordinate(CObject3D* o, float CVector::*axis) { return o ? o->hitPoint.*axis : -1.0f; }

int32_t write_vector(Variable& arg, const CVector& c) {
  float* p = VectorArg(arg);
  if (!p) return FAILED;
  write(p, c);
  return DONE;
}

}  // namespace

int32_t script_added_closer0(Variable* v) {
  QOR* s = builtins::ActingScene();
  if (!s) return FAILED;
  const CVector P = {v[0].value_float, v[1].value_float, v[2].value_float};
  float best = FAR_RATIO;
  int32_t found = FAILED;
  for (int n = 0; n < s->nbAddedObjects; n++) {
    CObject3D* o = Added(n);
    if (!o || s->AddedVisible[n] != 1) continue;
    const CVector e = o->Coo - P;
    const float dist = std::sqrt(e.dot(e));
    if (dist < best) {
      best = dist;
      found = n;
    }
  }
  return found;
}

float script_x_proj(Variable* v) {
  const CVector4 s = ScreenOf({v[0].value_float, v[1].value_float, v[2].value_float});
  return s.x / s.w;
}

float script_y_proj(Variable* v) {
  const CVector4 s = ScreenOf({v[0].value_float, v[1].value_float, v[2].value_float});
  return s.y / s.w;
}

// The last ordinary object whose box holds the point; failing that, the
// last ground object (state 2) whose box holds it in x and z.
int32_t script_inside_with_wo(Variable* v) {
  const float x = v[0].value_float, y = v[1].value_float, z = v[2].value_float;
  int32_t ordinary = FAILED, ground = FAILED;
  for (int n = 0; n < world_count(); n++) {
    CObject3D* o = World(n);
    if (!o) continue;
    if (o->Status != 2 && strictly_inside(*o, x, y, z, true)) ordinary = n;
    if (o->Status == 2 && strictly_inside(*o, x, y, z, false)) ground = n;
  }
  return ordinary >= 0 ? ordinary : ground;
}

int32_t script_distance_to_wo2(Variable* v) {
  CObject3D* o = World(v[0].value_int);
  const CVector p = {v[1].value_float, v[2].value_float, v[3].value_float};
  const CVector d = {v[4].value_float, v[5].value_float, v[6].value_float};
  if (!recorded_hit(o, p, d)) return FAILED;
  return o->Faces[o->hitFace].nT;
}

int32_t script_intersection(Variable* v) { return nearest_of(World, world_count(), v); }
int32_t script_intersection_add(Variable* v) { return nearest_of(Added, added_count(), v); }
int32_t script_intersectionWO(Variable* v) { return one_object(World(v[0].value_int), v); }
int32_t script_intersectionWOADD(Variable* v) { return one_object(Added(v[0].value_int), v); }
int32_t script_get_mapping_infos(Variable* v) { return mapping_infos(World(v[0].value_int)); }
int32_t script_get_mapping_infos_added(Variable* v) { return mapping_infos(Added(v[0].value_int)); }

int32_t script_get_intersection_vector(Variable* v) {
  return read_vector(World(v[0].value_int), &CObject3D::hitPoint, v[1]);
}
int32_t script_get_intersection_normal_vector(Variable* v) {
  return read_vector(World(v[0].value_int), &CObject3D::hitNormal, v[1]);
}
float script_get_intersection_x(Variable* v) { return read_coordinate(World(v[0].value_int), &CVector::x); }
float script_get_intersection_y(Variable* v) { return read_coordinate(World(v[0].value_int), &CVector::y); }
float script_get_intersection_z(Variable* v) { return read_coordinate(World(v[0].value_int), &CVector::z); }
int32_t script_get_intersection_vector_added(Variable* v) {
  return read_vector(Added(v[0].value_int), &CObject3D::hitPoint, v[1]);
}
int32_t script_get_intersection_vector_normal_added(Variable* v) {
  return read_vector(Added(v[0].value_int), &CObject3D::hitNormal, v[1]);
}
float script_get_intersection_x_added(Variable* v) { return read_coordinate(Added(v[0].value_int), &CVector::x); }
float script_get_intersection_y_added(Variable* v) { return read_coordinate(Added(v[0].value_int), &CVector::y); }
float script_get_intersection_z_added(Variable* v) { return read_coordinate(Added(v[0].value_int), &CVector::z); }

int32_t script_get_mi_coord(Variable* v) { return write_vector(v[0], {Texel.u, Texel.v, 0.0f}); }
int32_t script_get_mi_color(Variable* v) {
  return write_vector(v[0], {Texel.r * BYTE_TO_UNIT, Texel.g * BYTE_TO_UNIT, Texel.b * BYTE_TO_UNIT});
}
float script_get_mi_alpha(Variable*) { return Texel.a * BYTE_TO_UNIT; }
int32_t script_get_mi_r(Variable*) { return Texel.r; }
int32_t script_get_mi_g(Variable*) { return Texel.g; }
int32_t script_get_mi_b(Variable*) { return Texel.b; }
int32_t script_get_mi_a(Variable*) { return Texel.a; }

int32_t script_pointI(Variable* v) { return write_vector(v[0], LastCollision.point); }
int32_t script_normalI(Variable* v) { return write_vector(v[0], LastCollision.normal); }
int32_t script_faceI(Variable*) { return LastCollision.face; }
int32_t script_worldI(Variable*) { return LastCollision.world; }
int32_t script_addedI(Variable*) { return LastCollision.added; }
int32_t script_resultI(Variable* v) { return write_vector(v[0], LastCollision.result); }

// ---- the registry rows ----

namespace {

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kIntRows[] = {
    {"addedCloserCoo", as_int<script_added_closer0>},
    {"insideOf", as_int<script_inside_with_wo>},
    {"textureBetween", as_int<script_distance_to_wo2>},
    {"isColliding", as_int<script_distance_to_wo2>},
    {"intersection", as_int<script_intersection>},
    {"intersectionAdditionnals", as_int<script_intersection_add>},
    {"intersectionWO", as_int<script_intersectionWO>},
    {"intersectionWOADD", as_int<script_intersectionWOADD>},
    {"getMappingInfos", as_int<script_get_mapping_infos>},
    {"getMappingInfosAdded", as_int<script_get_mapping_infos_added>},
    {"getI", as_int<script_get_intersection_vector>},
    {"getNormalI", as_int<script_get_intersection_normal_vector>},
    {"getIAdded", as_int<script_get_intersection_vector_added>},
    {"getNormalIAdded", as_int<script_get_intersection_vector_normal_added>},
    {"getValueMICoord", as_int<script_get_mi_coord>},
    {"getValueMIColor", as_int<script_get_mi_color>},
    {"getValueMIR", as_int<script_get_mi_r>},
    {"getValueMIG", as_int<script_get_mi_g>},
    {"getValueMIB", as_int<script_get_mi_b>},
    {"getValueMIA", as_int<script_get_mi_a>},
    {"pointI", as_int<script_pointI>},
    {"normalI", as_int<script_normalI>},
    {"faceI", as_int<script_faceI>},
    {"worldI", as_int<script_worldI>},
    {"addedI", as_int<script_addedI>},
    {"resultI", as_int<script_resultI>},
};

constexpr FloatRow kFloatRows[] = {
    {"xProj", as_float<script_x_proj>},
    {"yProj", as_float<script_y_proj>},
    {"getIX", as_float<script_get_intersection_x>},
    {"getIY", as_float<script_get_intersection_y>},
    {"getIZ", as_float<script_get_intersection_z>},
    {"getIXAdded", as_float<script_get_intersection_x_added>},
    {"getIYAdded", as_float<script_get_intersection_y_added>},
    {"getIZAdded", as_float<script_get_intersection_z_added>},
    {"getValueMIAlpha", as_float<script_get_mi_alpha>},
};

}  // namespace

void RaysBuiltinsInstall() {
  qor::registry::bind_builtins(kIntRows);
  qor::registry::bind_builtins(kFloatRows);
}
