// The optimised occlusion sphere of clones: a clone switched to it is
// tested by the draw pass against the sphere holding all vertices of its
// object, its radius scaled by the clone's own factor.
#include <algorithm>
#include <cmath>

#include "foundation/checked.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/builtins/spatial_builtins.h"
#include "scene/classQOR.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

struct OcclusionSphere {
  CVector centre{0, 0, 0};
  float radius = 0;
};

// The stored occlusion sphere when the object has one, else the sphere
// around the vertices' mean position. It is measured at every call rather
// than cached: a cache keyed by the object would outlive the object, and
// clones of one unchanged object get the same sphere all the same.
OcclusionSphere sphere_of(CObject3D& o) {
  OcclusionSphere s;
  if (o.OccRadius > 0.0f) return {o.OccCenter, o.OccRadius};
  if (o.nVertices <= 0 || !o.Vertices) return s;
  s.centre = o.Center();
  float r2 = 0;
  for (int i = 0; i < o.nVertices; i++) {
    const CVector d = o.Vertices[i].Stok - s.centre;
    r2 = std::max(r2, d.dot(d));
  }
  s.radius = std::sqrt(r2);
  return s;
}

}  // namespace

// A clone outside the clone records answers -1; one holding no object
// (or an object number outside its table) is left as it is.
int32_t script_set_wo_clone_as_optimizedoclusion(Variable* v) {
  QOR* scene = builtins::ActingScene();
  const int n = v[0].value_int;
  if (!scene || !qor::in_range(n, scene->nbClones) || n >= QOR_MAX_CLONES) return FAILED;
  QORClone& c = scene->Clones[(size_t)n];
  CObject3D* o = c.type < 2 ? World(c.object) : Added(c.object);
  if (!o) return DONE;
  c.optimizedOcclusion = 1;
  const OcclusionSphere s = sphere_of(*o);
  c.occlusionState[0] = s.centre.x;
  c.occlusionState[1] = s.centre.y;
  c.occlusionState[2] = s.centre.z;
  c.occlusionMultiplier = v[1].value_float * s.radius;
  return DONE;
}

namespace {

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kOcclusionRows[] = {
    {"setCloneOptimizedOclusion", as_int<script_set_wo_clone_as_optimizedoclusion>},
};

}  // namespace

void CloneOcclusionInstall() { qor::registry::bind_builtins(kOcclusionRows); }
