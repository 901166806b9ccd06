// Geometric tests scripts cull and place with: boxes against the camera's
// view pyramid and plane, the distance along a segment to a world object,
// setting an object on a world object, point-in-box, cylinder and sphere
// tests, bounding radii, and the animated position of a vertex or of a
// random point of a skeleton.
//
// Object, vertex, key and node numbers are checked: outside the table, or
// an empty slot, the row answers -1 (-1.0) and changes nothing. A NaN box
// or point is "not inside" and "not visible"; a skeleton without nodes
// answers -1.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "foundation/checked.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/object_rows.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace builtins {

bool BoxInPyramid(const float* F, const CVector& eye, const CVector& lo, const CVector& hi) {
  return BoxInSides(PyramidSides(F), eye, lo, hi);
}

PyramidPlanes PyramidSides(const float* F) {
  PyramidPlanes P;
  P.apex = {F[0], F[1], F[2]};
  for (int i = 0; i < 4; i++) {
    const int a = i + 1, b = (i + 1) % 4 + 1;
    const CVector A{F[3 * a], F[3 * a + 1], F[3 * a + 2]}, B{F[3 * b], F[3 * b + 1], F[3 * b + 2]};
    P.normal[i] = cross(A - P.apex, B - P.apex);
    P.normal[i].Normalise();
  }
  return P;
}

bool BoxInSides(const PyramidPlanes& P, const CVector& eye, const CVector& lo, const CVector& hi) {
  if (!Finite(lo) || !Finite(hi)) return false;
  if (eye.x > lo.x && eye.x < hi.x && eye.y > lo.y && eye.y < hi.y && eye.z > lo.z && eye.z < hi.z) return true;
  for (const CVector& n : P.normal) {
    // All eight corners are outside when the corner farthest along the
    // normal is: (q - apex) . n <= 0 for every corner q.
    const CVector q{n.x > 0 ? hi.x : lo.x, n.y > 0 ? hi.y : lo.y, n.z > 0 ? hi.z : lo.z};
    const CVector d = q - P.apex;
    if (d.x * n.x + d.y * n.y + d.z * n.z <= 0.0f) return false;
  }
  return true;
}

bool Finite(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace builtins

namespace {

bool vector_of(Variable& arg, CVector& out) {
  const float* p = VectorArg(arg);
  if (!p) return false;
  out = {p[0], p[1], p[2]};
  return true;
}

int32_t put(Variable& arg, const CVector& p) {
  float* out = VectorArg(arg);
  if (!out) return FAILED;
  out[0] = p.x, out[1] = p.y, out[2] = p.z;
  return DONE;
}

// The view pyramid's five points from the render API; null without one.
std::unique_ptr<float[]> pyramid() {
  C3DAPIBASE* a = builtins::ActingScene() ? builtins::ActingScene()->RenderApi : nullptr;
  return std::unique_ptr<float[]>(a ? a->GetFrustum() : nullptr);
}

// The side planes of the current pyramid, made again only when the view or
// the projection changed since the last box of this thread.
struct SidesCache {
  CMatrix view;
  float proj[2] = {0, 0};
  bool valid = false;
  PyramidPlanes planes;
};

const PyramidPlanes* current_sides() {
  C3DAPIBASE* a = builtins::ActingScene() ? builtins::ActingScene()->RenderApi : nullptr;
  if (!a) return nullptr;
  thread_local SidesCache cache;
  const float proj[2] = {a->ProjMatrixCopy.m[0], a->ProjMatrixCopy.m[5]};
  if (!cache.valid || memcmp(&cache.view, &a->ViewMatrix, sizeof cache.view) || memcmp(cache.proj, proj, sizeof proj)) {
    const std::unique_ptr<float[]> F(a->GetFrustum());
    cache.planes = PyramidSides(F.get());
    cache.view = a->ViewMatrix;
    memcpy(cache.proj, proj, sizeof proj);
    cache.valid = true;
  }
  return &cache.planes;
}

int32_t box_visible(const CVector& lo, const CVector& hi) {
  const PyramidPlanes* P = current_sides();
  if (!P) return FAILED;
  return BoxInSides(*P, Camera, lo, hi) ? 1 : 0;
}

int32_t view_box(Variable* v) {
  CVector lo, hi;
  if (!vector_of(v[0], lo) || !vector_of(v[1], hi)) return FAILED;
  return box_visible(lo, hi);
}

int32_t view_box_at(Variable* v) {
  CVector p, lo, hi;
  if (!vector_of(v[0], p) || !vector_of(v[1], lo) || !vector_of(v[2], hi)) return FAILED;
  return box_visible(p + lo, p + hi);
}

// Some corner of the box lies in front of the plane through the scene's
// camera, facing along the view.
int32_t view_plane(Variable* v) {
  CVector lo, hi;
  if (!vector_of(v[0], lo) || !vector_of(v[1], hi)) return FAILED;
  if (!Finite(lo) || !Finite(hi)) return 0;
  const CVector eye = Camera;
  if (eye.x > lo.x && eye.x < hi.x && eye.y > lo.y && eye.y < hi.y && eye.z > lo.z && eye.z < hi.z) return 1;
  const auto F = pyramid();
  if (!F) return FAILED;
  const CVector cam = builtins::ActingScene()->ViewPoint;
  CVector d{0, 0, 0};
  for (int c = 1; c <= 4; c++) d = d + CVector{F[3 * c], F[3 * c + 1], F[3 * c + 2]} * 0.25f;
  d = d - cam;
  d.Normalise();
  const float k = d.x * cam.x + d.y * cam.y + d.z * cam.z;
  for (int c = 0; c < 8; c++) {
    const CVector q{c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z};
    if (d.x * q.x + d.y * q.y + d.z * q.z - k > 0.0f) return 1;
  }
  return 0;
}

float distance_to(Variable* v) {
  CObject3D* o = World(v[0].value_int);
  if (!o) return -1.0f;
  const CVector A{v[1].value_float, v[2].value_float, v[3].value_float};
  const CVector B = A + CVector{v[4].value_float, v[5].value_float, v[6].value_float};
  if (!Finite(A) || !Finite(B) || !o->IntersectObjet(A, B, A)) return -1.0f;
  const CVector d = o->hitPoint - A;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The top of an object's vertices in model space (-100000 without any).
float top_of(const CObject3D& o) {
  float b = -100000.0f;
  for (int i = 0; i < o.nVertices; i++)
    if (o.Vertices[i].Stok.y > b) b = o.Vertices[i].Stok.y;
  return b;
}

int32_t place_on(CObject3D* on, CObject3D* o, float dist) {
  if (!on || !o) return FAILED;
  const CVector P = o->Coo;
  const CVector A{P.x, P.y - dist, P.z}, B{P.x, P.y + dist, P.z};
  if (!Finite(A) || !Finite(B) || !on->IntersectObjet(A, B, A)) return 0;
  o->Coo.y = on->hitPoint.y - top_of(*o);
  return 1;
}

int32_t place_object_on(Variable* v) { return place_on(World(v[0].value_int), World(v[1].value_int), v[2].value_float); }
int32_t place_added_on(Variable* v) { return place_on(World(v[0].value_int), Added(v[1].value_int), v[2].value_float); }

// ---- inside tests ----

template <class Test>
int32_t inside(Variable& p_arg, Variable& o_arg, Test test) {
  CVector p, O;
  if (!vector_of(p_arg, p) || !vector_of(o_arg, O)) return FAILED;
  if (!Finite(p) || !Finite(O)) return 0;
  return test(p, O) ? 1 : 0;
}

int32_t inside_cube(Variable* v) {
  const float lx = v[2].value_float, ly = v[3].value_float, lz = v[4].value_float;
  return inside(v[0], v[1], [&](const CVector& p, const CVector& O) {
    return std::fabs(O.x - p.x) <= lx && std::fabs(O.y - p.y) <= ly && std::fabs(O.z - p.z) <= lz;
  });
}

int32_t inside_cylinder(Variable* v) {
  const float R = v[2].value_float;
  return inside(v[0], v[1], [&](const CVector& p, const CVector& O) {
    return std::sqrt((O.x - p.x) * (O.x - p.x) + (O.z - p.z) * (O.z - p.z)) < R;
  });
}

int32_t inside_cylinder_axe(Variable* v) {
  CVector axe;
  if (!vector_of(v[2], axe)) return FAILED;
  const float R = v[3].value_float;
  const float len = std::sqrt(axe.x * axe.x + axe.y * axe.y + axe.z * axe.z);
  return inside(v[0], v[1], [&](const CVector& p, const CVector& O) {
    const CVector d = O - p;
    return (d.x * axe.x + d.y * axe.y + d.z * axe.z) / len < R;
  });
}

int32_t inside_sphere(Variable* v) {
  const float R = v[2].value_float;
  return inside(v[0], v[1], [&](const CVector& p, const CVector& O) {
    const CVector d = O - p;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < R;
  });
}

// ---- radii ----

float radius_of(CObject3D* o, bool again) {
  if (!o) return -1.0f;
  if (again || o->Radius < 0.0f) o->Radius = o->CalculateRadius();
  return o->Radius;
}

float radius(Variable* v) { return radius_of(World(v[0].value_int), false); }
float radius_added(Variable* v) { return radius_of(Added(v[0].value_int), false); }
float radius_calc(Variable* v) { return radius_of(World(v[0].value_int), true); }
float radius_added_calc(Variable* v) { return radius_of(Added(v[0].value_int), true); }

// ---- animated positions ----

bool key_ok(int k) { return qor::in_range(k, TREE_KEYS); }

// The tree of world object wo posed between keys k1 and k2 at t, with its
// palette; null when it has none or the keys are outside the table.
CTree* posed_tree(int wo, int k1, int k2, float t) {
  CTree* tree = builtins::ActingScene()->WorldTrees[wo];
  if (!tree || !key_ok(k1) || !key_ok(k2)) return nullptr;
  tree->InterpolateKeys(k1, k2, t);
  tree->MatrixPalette();
  return tree->matrices ? tree : nullptr;
}

int32_t anim_vertex(Variable* v) {
  const int wo = v[0].value_int, nv = v[1].value_int, k1 = v[2].value_int, k2 = v[3].value_int;
  const float t = v[4].value_float;
  const CObject3D* o = World(wo);
  if (!o || !qor::in_range(nv, o->nVertices) || !VectorArg(v[5])) return FAILED;
  if (builtins::ActingScene()->WorldTrees[wo]) {
    CTree* tree = posed_tree(wo, k1, k2, t);
    if (!tree) return FAILED;
    uint16_t bones[4];
    UnpackBones(o->Vertices[nv].Map2, bones);
    if (!qor::in_range(bones[0], tree->nbMatrices)) return FAILED;
    return put(v[5], o->Vertices[nv].Stok * tree->matrices[bones[0]]);
  }
  if (o->nKeys > 0) {
    if (!qor::in_range(k1, o->nKeys) || !qor::in_range(k2, o->nKeys) || !o->Keys[k1] || !o->Keys[k2]) return FAILED;
    const CVector p1 = o->Keys[k1][nv].Stok, p2 = o->Keys[k2][nv].Stok;
    return put(v[5], p1 + (p2 - p1) * t);
  }
  return put(v[5], {0, 0, 0});
}

int32_t anim_random_point(Variable* v) {
  const int wo = v[0].value_int;
  const CObject3D* o = World(wo);
  if (!o || !VectorArg(v[4])) return FAILED;
  if (!builtins::ActingScene()->WorldTrees[wo]) return put(v[4], {0, 0, 0});
  CTree* tree = posed_tree(wo, v[1].value_int, v[2].value_int, v[3].value_float);
  if (!tree || !tree->root) return FAILED;
  int n = 0;
  tree->GetNbEntries(tree->root, &n);
  if (n <= 0) return FAILED;
  CNode* node = nullptr;
  tree->GetNodeById(tree->root, &node, rand() % n);
  if (!node) return FAILED;
  const int children = node->nbChildren < TREE_CHILD_SLOTS ? node->nbChildren : TREE_CHILD_SLOTS;
  if (children <= 0) return put(v[4], node->pivot);
  CNode* child = node->children[rand() % children];
  const float f = float(rand() % 1000) * 0.001f;
  if (!child || !qor::in_range(node->id, tree->nbMatrices)) return FAILED;
  const CMatrix& M = tree->matrices[node->id];
  const CVector Q = node->pivot * M, K = child->pivot * M;
  return put(v[4], Q + (K - Q) * f);
}

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kContainmentIntRows[] = {
    {"isBoxVisible", as_int<view_box>},
    {"isBoxPositionVisible", as_int<view_box_at>},
    {"isBoxVisiblePlane", as_int<view_plane>},
    {"placeObjectOn", as_int<place_object_on>},
    {"placeAddedOn", as_int<place_added_on>},
    {"insideCube", as_int<inside_cube>},
    {"insideCylinder", as_int<inside_cylinder>},
    {"insideCylinderAxe", as_int<inside_cylinder_axe>},
    {"insideSphere", as_int<inside_sphere>},
    {"getAnimWorldVertexCoo", as_int<anim_vertex>},
    {"getAnimWorldVertexRandomHomogeneCoo", as_int<anim_random_point>},
};

constexpr FloatRow kContainmentFloatRows[] = {
    {"distanceTo", as_float<distance_to>},
    {"radius", as_float<radius>},
    {"radiusAdded", as_float<radius_added>},
    {"radiusCalc", as_float<radius_calc>},
    {"radiusAddedCalc", as_float<radius_added_calc>},
};

}  // namespace

void ContainmentInstall() {
  qor::registry::bind_builtins(kContainmentIntRows);
  qor::registry::bind_builtins(kContainmentFloatRows);
}
