// Texture mappings, welds, a matrix transform and the reference byte of an
// added object's faces, each followed by a rebuild request (Modified). An
// object number that names no mesh, or a matrix that is not finite,
// answers -1 with nothing changed.
#include "mesh/editing/mapping_relax.h"
#include "mesh/object3d.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/object_modelling.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "script/runtime/builtin_kit.h"

using builtins::DONE;
using builtins::FAILED;
using builtins::MatrixArg;
using builtins::VectorArg;
using qor::registry_rows::as_int;

namespace {

// The weld's mapping tolerance that merges by position alone.
constexpr float kAnyMapping = 100.0f;

CObject3D* AddedAt(int n) { return SceneSlot(builtins::ActingScene(), ObjectTable::Added, n); }

void ClearFaceTags(CObject3D& o) {
  for (int i = 0; i < o.nFaces; i++) o.Faces[i].tag = o.Faces[i].tag2 = 0;
}

void ClearMarks(CObject3D& o) {
  ClearFaceTags(o);
  for (int i = 0; i < o.nVertices; i++) o.Vertices[i].mark = 0, o.Vertices[i].tag = 0;
}

// A mapping row: tags cleared, the mapping run, the object changed.
template <class Map>
int32_t Mapping(int n, Map map) {
  CObject3D* o = AddedAt(n);
  if (!o) return FAILED;
  ClearFaceTags(*o);
  map(*o);
  o->Modified = 1;
  return DONE;
}

int32_t mapping_invert(Variable* v) {
  return Mapping(v[0].value_int, [&](CObject3D& o) {
    // The mirrors act on the faces they tag: every face here.
    if (v[1].value_int == 1) o.InvertXMap();
    if (v[2].value_int == 1) o.InvertYMap();
    ClearFaceTags(o);
  });
}

template <void (CObject3D::*Op)()>
int32_t mapping_op(Variable* v) {
  return Mapping(v[0].value_int, [](CObject3D& o) { (o.*Op)(); });
}

int32_t mapping_paradize(Variable* v) {
  return Mapping(v[0].value_int, [](CObject3D& o) { MappingParadize(&o); });
}

int32_t mapping_scale(Variable* v) {
  const float k[2] = {v[1].value_float, v[2].value_float};
  if (!modelling::Finite(k, 2)) return FAILED;
  return Mapping(v[0].value_int, [&](CObject3D& o) { o.MappingScale(k[0], k[1]); });
}

int32_t mapping_bounds_xyz(Variable* v) {
  const float* lo = VectorArg(v[1]);
  const float* hi = VectorArg(v[2]);
  if (!lo || !hi || !modelling::Finite(lo, 3) || !modelling::Finite(hi, 3)) return FAILED;
  return Mapping(v[0].value_int, [&](CObject3D& o) {
    o.Calculate();
    o.PlanarMappingBoundXYZ({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]});
  });
}

// The welded mesh takes the object's slot; a weld that leaves no face
// keeps the object as it was.
int32_t Weld(int n, float mapping) {
  CObject3D* o = AddedAt(n);
  if (!o) return FAILED;
  if (CObject3D* welded = o->nFaces > 0 ? o->ConvertLinearFull(SMALLF, mapping) : nullptr) {
    modelling::Replace(builtins::ActingScene(), ObjectTable::Added, n, welded);
    o = welded;
  }
  ClearMarks(*o);
  o->Modified = 1;
  return DONE;
}

int32_t mesh_linear(Variable* v) { return Weld(v[0].value_int, SMALLF2 * 0.1f); }
int32_t mesh_linear_full(Variable* v) { return Weld(v[0].value_int, kAnyMapping); }

int32_t mesh_apply(Variable* v) {
  CObject3D* o = AddedAt(v[0].value_int);
  const float* m = MatrixArg(v[1]);
  if (!o || !m || !modelling::Finite(m, 16)) return FAILED;
  const CMatrix M = builtins::FromScript(m);
  o->Apply(M, M);
  if (o->nVertices > 0) o->CalculateNormals(-1);
  ClearMarks(*o);
  o->Modified = 1;
  return DONE;
}

int32_t mesh_set_ref(Variable* v) {
  CObject3D* o = AddedAt(v[0].value_int);
  if (!o) return FAILED;
  ClearMarks(*o);
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].mark = uint8_t(v[1].value_int);
  o->Modified = 1;
  return DONE;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"mappingParadize", as_int<mapping_paradize>},
    {"mappingInvert", as_int<mapping_invert>},
    {"mappingRotateLeft", as_int<mapping_op<&CObject3D::RotateLeftMap>>},
    {"mappingRotateRight", as_int<mapping_op<&CObject3D::RotateRightMap>>},
    {"mappingScale", as_int<mapping_scale>},
    {"mappingPlanar", as_int<mapping_op<&CObject3D::PlanarMapping>>},
    {"mappingSpherical", as_int<mapping_op<&CObject3D::SphericalMapping>>},
    {"mappingCylindrical", as_int<mapping_op<&CObject3D::CylindricalMapping>>},
    {"mappingPlanarBounds", as_int<mapping_op<&CObject3D::PlanarMappingBound>>},
    {"mappingPlanarBoundsOrtho", as_int<mapping_op<&CObject3D::PlanarMappingBoundOrtho>>},
    {"mappingPlanarBoundsXYZ", as_int<mapping_bounds_xyz>},
    {"meshLinear", as_int<mesh_linear>},
    {"meshLinearFull", as_int<mesh_linear_full>},
    {"meshApply", as_int<mesh_apply>},
    {"meshSetRef", as_int<mesh_set_ref>},
};

}  // namespace

void ObjectMappingRowsInstall() { qor::registry::bind_builtins(kRows); }
