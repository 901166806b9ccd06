// Boxes of objects' vertices, distances between added objects and points,
// whether an object's position lies inside another object's box, and the
// pass that shows only the added objects whose own light is in view.
// Object numbers are checked: a bad one answers -1 (-1.0 for the
// distances, 0 for the inside tests) and writes nothing.
#include <cmath>

#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/builtins/spatial_builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

// How far each side of the box is grown for the inside tests.
constexpr float INCLUSION_MARGIN = 1.0f;

void put(float* p, const CVector& c) {
  p[0] = c.x;
  p[1] = c.y;
  p[2] = c.z;
}

int32_t boundings(CObject3D* o, Variable* v, void (*box)(CObject3D*, CVector&, CVector&)) {
  float *mini = VectorArg(v[1]), *maxi = VectorArg(v[2]), *bound = VectorArg(v[3]);
  if (!o || !mini || !maxi || !bound) return FAILED;
  CVector lo, hi;
  box(o, lo, hi);
  put(mini, lo);
  put(maxi, hi);
  put(bound, hi - lo);
  return DONE;
}

float distance(const CVector& a, const CVector& b) {
  const CVector d = a - b;
  return std::sqrt(d.dot(d));
}

// a's position strictly inside b's box grown by the margin; never for one
// object against itself.
int32_t inclusion(const CObject3D* a, const CObject3D* b) {
  if (!a || !b || a == b) return 0;
  const float m = INCLUSION_MARGIN;
  const CVector& p = a->Coo;
  return b->XMin - m < p.x && p.x < b->XMax + m && b->YMin - m < p.y && p.y < b->YMax + m && b->ZMin - m < p.z &&
                 p.z < b->ZMax + m
             ? 1
             : 0;
}

}  // namespace

int32_t script_mini_maxi_bound_world(Variable* v) { return boundings(World(v[0].value_int), v, Box); }
int32_t script_mini_maxi_bound_world_calc(Variable* v) { return boundings(World(v[0].value_int), v, BoxCalc); }
int32_t script_mini_maxi_bound_added(Variable* v) { return boundings(Added(v[0].value_int), v, Box); }
int32_t script_mini_maxi_bound_added_calc(Variable* v) { return boundings(Added(v[0].value_int), v, BoxCalc); }

float script_distance_added_to_added(Variable* v) {
  const CObject3D *a = Added(v[0].value_int), *b = Added(v[1].value_int);
  return a && b ? distance(a->Coo, b->Coo) : -1.0f;
}

int32_t script_is_inside_added(Variable* v) { return inclusion(Added(v[0].value_int), Added(v[1].value_int)); }
int32_t script_is_inside_world(Variable* v) { return inclusion(Added(v[0].value_int), World(v[1].value_int)); }
int32_t script_is_wld_inside_added(Variable* v) { return inclusion(World(v[0].value_int), Added(v[1].value_int)); }
int32_t script_is_wld_inside_world(Variable* v) { return inclusion(World(v[0].value_int), World(v[1].value_int)); }

// Shows only the added objects whose own light is in view, nearer to the
// camera than the second view distance, and reaches an added object
// (itself included); every other added object is hidden. Empty slots stay
// hidden and are never reached.
int32_t script_disable_unlighted(Variable*) {
  QOR* s = builtins::ActingScene();
  if (!s) return DONE;
  const int n = s->nbAddedObjects < QOR_MAX_OBJECTS ? s->nbAddedObjects : QOR_MAX_OBJECTS;
  for (int j = 0; j < n; j++) s->AddedVisible[j] = 0;
  for (int j = 0; j < n; j++) {
    const CObject3D* o = Added(j);
    if (!o || !(o->LightFactor > 0.0f)) continue;
    const CVector L = o->LightCoo * o->M;
    if (!SphereInView(*s, L, o->LightRange) || !(distance(L, Camera) < s->ZFarShadows)) continue;
    for (int k = 0; k < n; k++) {
      const CObject3D* other = Added(k);
      if (!other) continue;
      const CVector at{other->M.m[12], other->M.m[13], other->M.m[14]};
      if (distance(L, at) < other->Radius + o->LightRange) {
        s->AddedVisible[j] = 1;
        break;
      }
    }
  }
  return DONE;
}

namespace {

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kBoundsRows[] = {
    {"boundingsWorld", as_int<script_mini_maxi_bound_world>},
    {"boundingsWorldCalc", as_int<script_mini_maxi_bound_world_calc>},
    {"boundingsAdded", as_int<script_mini_maxi_bound_added>},
    {"boundingsAddedCalc", as_int<script_mini_maxi_bound_added_calc>},
    {"isAddedInsideAdded", as_int<script_is_inside_added>},
    {"isAddedInsideWorld", as_int<script_is_inside_world>},
    {"isWorldInsideAdded", as_int<script_is_wld_inside_added>},
    {"isWorldInsideWorld", as_int<script_is_wld_inside_world>},
    {"disableUnlightedAddedVisible", as_int<script_disable_unlighted>},
};

constexpr FloatRow kDistanceRows[] = {
    {"distanceAddedToAdded", as_float<script_distance_added_to_added>},
};

}  // namespace

void BoundsQueriesInstall() {
  qor::registry::bind_builtins(kBoundsRows);
  qor::registry::bind_builtins(kDistanceRows);
}
