// Triangulation of a script's point array into its int array of vertex
// triples, and the area and circumscribed circle of a triangle.
//
// The arrays are named by text arguments and looked up in the running
// function. A point array shorter than nb points or a triangle array too
// short for the triangles found answers -1 and writes nothing; so does a
// circle asked of collinear points (no NaN reaches the script).
#include <cmath>
#include <vector>

#include "foundation/maths.h"
#include "mesh/point_triangulation.h"
#include "scene/builtins/recognition/modelling_rows.h"
#include "script/compiler/fault.h"
#include "script/runtime/builtin_kit.h"

using namespace builtins;

namespace {

bool vec(Variable& v, CVector& out) {
  const float* f = VectorArg(v);
  if (!f) return false;
  out = {f[0], f[1], f[2]};
  return true;
}

int32_t script_delaunay(Variable* v) {
  Fonction* f = qor::rt::calling_function(nullptr);
  Variable* pts = qor::rt::find_var(f, v[1].text);
  Variable* idx = qor::rt::find_var(f, v[2].text);
  if (!pts || !idx) return FAILED;
  const int32_t nb = v[0].value_int;
  if (nb < 1) return 0;
  if (pts->type != VAR_FLOAT_ARRAY || !pts->data_float || idx->type != VAR_INT_ARRAY || !idx->data_int) return FAILED;
  if (qor::rt::array_elements(*pts) < int64_t(nb) * 3) return FAILED;
  std::vector<int32_t> tris;
  const int32_t count = qor::tri::TriangulatePoints(pts->data_float, nb, tris);
  if (int64_t(tris.size()) > qor::rt::array_elements(*idx)) return FAILED;
  for (size_t i = 0; i < tris.size(); i++) idx->data_int[i] = tris[i];
  return count;
}

float script_aire_tri(Variable* v) {
  CVector a, b, c;
  if (!vec(v[0], a) || !vec(v[1], b) || !vec(v[2], c)) return -1.0f;
  return qor::tri::TriangleArea(a, b, c);
}

float script_circum_center(Variable* v) {
  CVector a, b, c;
  float* out = VectorArg(v[3]);
  if (!vec(v[0], a) || !vec(v[1], b) || !vec(v[2], c) || !out) return -1.0f;
  CVector centre = (a + b + c) * (1.0f / 3.0f);
  float r2 = 0;
  if (!qor::tri::SquareCircumCenter(a, b, c, centre, r2)) return -1.0f;
  out[0] = centre.x;
  out[1] = centre.y;
  out[2] = centre.z;
  return std::sqrt(r2);
}

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
constexpr qor::registry::BuiltinRow<IntCallback> kIntRows[] = {
    {"delaunayTrianglesFromPoints", as_int<script_delaunay>},
};
constexpr qor::registry::BuiltinRow<FloatCallback> kFloatRows[] = {
    {"areaTriangle", as_float<script_aire_tri>},
    {"circumCenter", as_float<script_circum_center>},
};

}  // namespace

void TriangulationBuiltinsInstall() {
  qor::registry::bind_builtins(kIntRows);
  qor::registry::bind_builtins(kFloatRows);
}
