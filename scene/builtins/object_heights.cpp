// Per-object readings: the highest model-space vertex, the planes a world
// object carries, the lights attached to an object, the four stored
// placements of an added object; and the object selected for mesh
// construction, which can be named and given morph keys. An object, plane,
// light slot, vertex or key outside its table, or an absent stored
// placement, answers -1 (the heights: -10000, their "none") and changes
// nothing.
#include <cmath>

#include "mesh/object3d.h"
#include "scene/bounds.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/builtins/scene_effect_rows.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"

using builtins::Added;
using builtins::World;
using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

namespace {

constexpr float kNoHeight = -10000.0f;
constexpr int kLightSlots = 3;

int I(const Variable* v, int k) { return v[k].value_int; }

// The vertex count the selected object's keys were made for by initKeys.
const CObject3D* keys_object = nullptr;
int keys_vertices = 0;

float max_y(const CObject3D* o) {
  float m = kNoHeight;
  if (!o) return m;
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].Stok.y > m) m = o->Vertices[i].Stok.y;
  return m;
}

template <CObject3D* (*Of)(int)>
float height(Variable* v) {
  return max_y(Of(I(v, 0)));
}

// ---- planes ----

const CPlane* plane_of(const Variable* v) {
  const CObject3D* o = World(I(v, 0));
  const int np = I(v, 1);
  if (!o || np < 0 || np >= o->nPlanes || np >= MESH_MAX_PLANES) return nullptr;
  return &o->Planes[np];
}

int32_t nb_planes(Variable* v) {
  const CObject3D* o = World(I(v, 0));
  return o ? o->nPlanes : -1;
}

// N = (a, b, c); P = (0, 0, -d / c), or for c = 0 the point of the plane
// nearest the origin.
int32_t normal_position(Variable* v) {
  const CPlane* p = plane_of(v);
  float* P = builtins::VectorArg(v[2]);
  float* N = builtins::VectorArg(v[3]);
  if (!p || !P || !N) return -1;
  N[0] = p->a;
  N[1] = p->b;
  N[2] = p->c;
  if (p->c != 0.0f) {
    P[0] = P[1] = 0.0f;
    P[2] = -p->d / p->c;
    return 0;
  }
  const float l2 = p->a * p->a + p->b * p->b;
  const float k = l2 > 0.0f ? -p->d / l2 : 0.0f;
  P[0] = k * p->a;
  P[1] = k * p->b;
  P[2] = 0.0f;
  return 0;
}

template <float CPlane::*C>
float coefficient(Variable* v) {
  const CPlane* p = plane_of(v);
  return p ? p->*C : kNoHeight;
}

// ---- lights ----

int light_of(const CObject3D* o, int nl) {
  if (!o || nl < 0 || nl >= kLightSlots) return -1;
  return o->Params[LIGHT_BLOCK_LIGHTS + nl];
}

int32_t light_world(Variable* v) { return light_of(World(I(v, 0)), I(v, 1)); }

int32_t light_added(Variable* v) {
  QOR* s = builtins::ActingScene();
  const int add = I(v, 0);
  if (!s || !Added(add) || I(v, 1) < 0 || I(v, 1) >= kLightSlots) return -1;
  const int w = s->AddedOwner[add];
  if (w < 0) return -666;
  return light_of(World(w), I(v, 1));
}

// ---- stored placements: v[0] Coo, v[1] Rot, v[2] Scale ----

template <int K, int FIELD>
int32_t placement(Variable* v) {
  QOR* s = builtins::ActingScene();
  const int n = I(v, 0);
  float* out = builtins::VectorArg(v[1]);
  if (!s || !out || n < 0 || n >= QOR_MAX_OBJECTS) return -1;
  const QORPointLight* p = s->AddedPointLights[n][K];
  if (!p) return -1;
  out[0] = p->v[FIELD].x;
  out[1] = p->v[FIELD].y;
  out[2] = p->v[FIELD].z;
  return 0;
}

// ---- the current object of the modelling rows ----

int32_t set_name(Variable* v) {
  CObject3D* o = CurrentMesh();
  if (!o || !v[0].text) return -1;
  size_t n = 0;
  while (n < MESH_NAME_SIZE - 1 && v[0].text[n]) n++;
  for (size_t i = 0; i < n; i++) o->Name[i] = v[0].text[i];
  o->Name[n] = 0;
  return 0;
}

// The keys the object held go first; the new ones are zeroed.
int32_t init_keys(Variable* v) {
  CObject3D* o = CurrentMesh();
  const int n = I(v, 0);
  if (!o || n > MESH_MAX_KEYS) return -1;
  o->FreeKeys();
  if (n <= 0) {
    o->nKeys = n < 0 ? 0 : n;
  } else if (!o->AllocKeys(n)) {
    return -1;
  }
  for (int k = 0; k < o->nKeys; k++)
    for (int i = 0; i < o->nVertices && o->Keys[k]; i++) o->Keys[k][i] = CShortVertex{};
  keys_object = o;
  keys_vertices = o->nVertices;
  return 0;
}

int32_t set_vertex_key(Variable* v) {
  CObject3D* o = CurrentMesh();
  const int n = I(v, 0), k = I(v, 1);
  const float* p = builtins::VectorArg(v[2]);
  if (!o || !p) return -1;
  const int vertices = o == keys_object ? keys_vertices : o->nVertices;
  if (k < 0 || k >= o->nKeys || k >= MESH_MAX_KEYS || !o->Keys[k] || n < 0 || n >= vertices || n >= o->nVertices)
    return -1;
  o->Keys[k][n].Stok = {p[0], p[1], p[2]};
  return 0;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kIntRows[] = {
    {"getNbPlanesWorldObject", as_int<nb_planes>},
    {"getNormalPositionPlane", as_int<normal_position>},
    {"getLightWorld", as_int<light_world>},
    {"getLightAdded", as_int<light_added>},
    {"getPositionAdded1", as_int<placement<0, 0>>},
    {"getPositionAdded2", as_int<placement<1, 0>>},
    {"getPositionAdded3", as_int<placement<2, 0>>},
    {"getPositionAdded4", as_int<placement<3, 0>>},
    {"getRotationAdded1", as_int<placement<0, 1>>},
    {"getRotationAdded2", as_int<placement<1, 1>>},
    {"getRotationAdded3", as_int<placement<2, 1>>},
    {"getRotationAdded4", as_int<placement<3, 1>>},
    {"getScalingAdded1", as_int<placement<0, 2>>},
    {"getScalingAdded2", as_int<placement<1, 2>>},
    {"getScalingAdded3", as_int<placement<2, 2>>},
    {"getScalingAdded4", as_int<placement<3, 2>>},
    {"setName", as_int<set_name>},
    {"initKeys", as_int<init_keys>},
    {"setVertexKey", as_int<set_vertex_key>},
};

constexpr FloatRow kFloatRows[] = {
    {"getWorldMaxY", as_float<height<World>>},
    {"getAddedMaxY", as_float<height<Added>>},
    {"getWorldDistanceToGround", as_float<height<World>>},
    {"getAddedDistanceToGround", as_float<height<Added>>},
    {"getAPlane", as_float<coefficient<&CPlane::a>>},
    {"getBPlane", as_float<coefficient<&CPlane::b>>},
    {"getCPlane", as_float<coefficient<&CPlane::c>>},
    {"getDPlane", as_float<coefficient<&CPlane::d>>},
};

}  // namespace

void ObjectHeightBuiltinsInstall() {
  qor::registry::bind_builtins(kIntRows);
  qor::registry::bind_builtins(kFloatRows);
}
