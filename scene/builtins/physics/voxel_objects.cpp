// The scene's voxel object: a height field over a regular grid whose
// heights come from a script function of (x, z) or from the bytes of a
// script char array. Rows build it (into the static-mesh accumulator, as
// the scene's voxel object, or both), recompute its heights in place (the
// whole grid or a window), copy its shape into the environment's water
// copy and draw it as a white wire frame.
//
// Refused with -1 and nothing changed: a missing function or array, a
// function without two float parameters, grid sizes below 1 (2 for the
// byte form) or past 4,096, non-finite corners, an array shorter than the
// grid, an update without a voxel object or on one of another layout, and
// a window update whose window holds no grid point.
#include <cmath>
#include <cstdint>

#include "mesh/editing/generator.h"
#include "mesh/face_boxes.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/release_steps.h"
#include "scene/scene_run.h"
#include "script/compiler/program.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

constexpr int kMaxGrid = 4096;
constexpr float kByteToUnit = 0.003921569f;  // 1/255
constexpr float kSkippedHeight = 1000.0f;    // faces touching it are not drawn

bool SaveVoxelObject = true;
bool VoxelObjUpdatePartial = false;
float VoxelObjUpdatePartialx1 = 0, VoxelObjUpdatePartialz1 = 0;
float VoxelObjUpdatePartialx2 = 0, VoxelObjUpdatePartialz2 = 0;


// The face boxes of the voxel object's calculated positions, for the
// segment queries: built on the first query after a change, forgotten when
// these rows install another voxel object.
struct VoxelTree {
  const QOR* scene = nullptr;
  const CObject3D* mesh = nullptr;
  const CVertex* vertices = nullptr;
  const CFace* faces = nullptr;
  int nv = -1, nf = -1;
  uint32_t changes = 0;
  FaceBoxTree tree;
};
VoxelTree voxel_tree;

void forget_tree() { voxel_tree = VoxelTree(); }

// Where the heights come from: a script function, or an array's bytes.
struct Source {
  Fonction* fn = nullptr;
  const uint8_t* bytes = nullptr;
  float lo = 0, span = 0;  // byte heights: lo + span * b / 255

  float height(int i, int j, int K, float x, float z) const {
    if (!fn) return span * kByteToUnit * static_cast<float>(bytes[static_cast<size_t>(i) * K + j]) + lo;
    fn->params[0].value_float = x;
    fn->params[1].value_float = z;
    return fn->floatExecute(nullptr, nullptr);
  }
};

// R rows of K points from mini to maxi on x and z.
struct Grid {
  int R = 0, K = 0;
  float x0 = 0, dx = 0, z0 = 0, dz = 0;
  float x(int i) const { return static_cast<float>(i) * dx + x0; }
  float z(int j) const { return static_cast<float>(j) * dz + z0; }
  int vertices() const { return R * K; }
  int faces() const { return 2 * (R - 1) * (K - 1); }
};

bool finite3(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// The grid and height source of a row's arguments (name, dimx, dimz, mini,
// maxi); false when anything is refused.
bool read_args(Variable* v, bool function, Grid& g, Source& src) {
  const int n = v[1].value_int, m = v[2].value_int;
  const float* lo = VectorArg(v[3]);
  const float* hi = VectorArg(v[4]);
  if (!v[0].text || !lo || !hi || !finite3(lo) || !finite3(hi)) return false;
  const int least = function ? 1 : 2;
  if (n < least || m < least || n > kMaxGrid || m > kMaxGrid) return false;
  Fonction* running = qor::rt::calling_function(nullptr);
  if (!running) return false;
  if (function) {
    g.R = n + 1;
    g.K = m + 1;
    g.dx = (hi[0] - lo[0]) * (1.0f / static_cast<float>(n));
    g.dz = (hi[2] - lo[2]) * (1.0f / static_cast<float>(m));
    Fonction* f = running->FonctionAt(running->QuelleFonctionUtilisateur(v[0].text));
    // Its first two parameters receive x and z.
    if (!f || f->nparams < 2 || f->params[0].type != VAR_FLOAT || f->params[1].type != VAR_FLOAT) return false;
    src.fn = f;
  } else {
    g.R = n;
    g.K = m;
    g.dx = (hi[0] - lo[0]) * (1.0f / static_cast<float>(n - 1));
    g.dz = (hi[2] - lo[2]) * (1.0f / static_cast<float>(m - 1));
    Variable* a = qor::rt::find_text_var(running, v[0].text);
    if (!a || static_cast<int64_t>(qor::rt::text_capacity(*a)) < static_cast<int64_t>(n) * m) return false;
    src.bytes = reinterpret_cast<const uint8_t*>(a->text);
    src.lo = lo[1];
    src.span = hi[1] - lo[1];
  }
  g.x0 = lo[0];
  g.z0 = lo[2];
  return true;
}

// Centre from the calculated corners, radius from the stored ones.
void face_bounds(CObject3D& o) {
  for (int k = 0; k < o.nFaces; k++) {
    CFace& f = o.Faces[k];
    const CVertex &a = o.Vertices[f.n0], &b = o.Vertices[f.n1], &c = o.Vertices[f.n2];
    f.colCenter = (a.Calc + b.Calc + c.Calc) * (1.0f / 3.0f);
    const CVector G = (a.Stok + b.Stok + c.Stok) * (1.0f / 3.0f);
    const float r2 = std::fmax((a.Stok - G).NormeCarree(), std::fmax((b.Stok - G).NormeCarree(), (c.Stok - G).NormeCarree()));
    f.coef = std::sqrt(r2);
  }
}

CObject3D* build(const Grid& g, const Source& src) {
  CObject3D* o = new CObject3D();
  o->Init(g.vertices(), g.faces());
  for (int i = 0; i < g.R; i++)
    for (int j = 0; j < g.K; j++) {
      const float x = g.x(i), z = g.z(j);
      o->Vertices[i * g.K + j].Stok = {x, src.height(i, j, g.K, x, z), z};
    }
  int f = 0;
  for (int i = 0; i + 1 < g.R; i++)
    for (int j = 0; j + 1 < g.K; j++) {
      const int a = i * g.K + j, b = a + 1, c = a + g.K + 1, d = a + g.K;
      o->Faces[f++].Init(a, b, c);
      o->Faces[f++].Init(a, c, d);
    }
  o->SetFaces();
  o->CalculateNormals(-1);
  o->Calculate();
  face_bounds(*o);
  return o;
}

// The new mesh becomes the voxel object; the previous one goes, unless an
// environment collides with it directly (it then stays as that water mesh).
void install(QOR& s, CObject3D* o) {
  forget_tree();
  if (s.VoxelObject && s.VoxelObject == s.Physics.VoxelCollisionMesh) s.VoxelObject = nullptr;
  ReleaseSceneMesh(s.VoxelObject);
  ReleaseSceneBuffer(s.VoxelVB);
  s.VoxelObject = o;
}

template <bool Function, bool Accumulate, bool Keep>
int32_t make(Variable* v) {
  Grid g;
  Source src;
  if (!read_args(v, Function, g, src)) return FAILED;
  QOR& s = ActiveScene();
  CObject3D* o = build(g, src);
  if (Accumulate) PhysicGEN().AddCalc(o);
  if (!Keep || SaveVoxelObject) {
    install(s, o);
  } else {
    o->Free();
    delete o;
  }
  return DONE;
}

bool in_window(float x, float z) {
  return VoxelObjUpdatePartialx1 <= x && x <= VoxelObjUpdatePartialx2 && VoxelObjUpdatePartialz1 <= z &&
         z <= VoxelObjUpdatePartialz2;
}

template <bool Function>
int32_t update(Variable* v) {
  Grid g;
  Source src;
  if (!read_args(v, Function, g, src)) return FAILED;
  CObject3D* o = ActiveScene().VoxelObject;
  if (!o || !o->Vertices || o->nVertices != g.vertices() || o->nFaces != g.faces()) return FAILED;
  if (VoxelObjUpdatePartial) {
    bool any = false;
    for (int i = 0; i < g.R && !any; i++)
      for (int j = 0; j < g.K && !any; j++) any = in_window(g.x(i), g.z(j));
    if (!any) return FAILED;
  }
  for (int i = 0; i < g.R; i++)
    for (int j = 0; j < g.K; j++) {
      const float x = g.x(i), z = g.z(j);
      if (VoxelObjUpdatePartial && !in_window(x, z)) continue;
      o->Vertices[i * g.K + j].Stok.y = src.height(i, j, g.K, x, z);
    }
  o->CalculateNormals(-1);
  // The face centres come from the calculated corners: refresh them first.
  o->Calculate();
  face_bounds(*o);
  return DONE;
}

int32_t script_keep_voxel_object(Variable* v) {
  SaveVoxelObject = v[0].value_int != 0;
  return DONE;
}

int32_t script_parts_voxel_object(Variable* v) {
  if (v[0].value_int != 1) {
    VoxelObjUpdatePartial = false;
    return DONE;
  }
  const float x1 = v[1].value_float, z1 = v[2].value_float, x2 = v[3].value_float, z2 = v[4].value_float;
  if (!std::isfinite(x1) || !std::isfinite(z1) || !std::isfinite(x2) || !std::isfinite(z2)) return FAILED;
  VoxelObjUpdatePartial = true;
  VoxelObjUpdatePartialx1 = x1;
  VoxelObjUpdatePartialz1 = z1;
  VoxelObjUpdatePartialx2 = x2;
  VoxelObjUpdatePartialz2 = z2;
  return DONE;
}

int32_t script_physic_voxel_object(Variable*) {
  QOR& s = ActiveScene();
  CObject3D* o = s.VoxelObject;
  CObject3D* c = s.Physics.VoxelCollisionMesh;
  if (!o || !c || c == o || o->nVertices != c->nVertices || !o->Vertices || !c->Vertices) return DONE;
  for (int k = 0; k < o->nVertices; k++) {
    c->Vertices[k].Stok = o->Vertices[k].Stok;
    c->Vertices[k].Norm = o->Vertices[k].Norm;
  }
  const int faces = o->nFaces < c->nFaces ? o->nFaces : c->nFaces;
  for (int k = 0; k < faces; k++) {
    c->Faces[k].Norm = o->Faces[k].Norm;
    c->Faces[k].colCenter = o->Faces[k].colCenter;
    c->Faces[k].coef = o->Faces[k].coef;
  }
  return DONE;
}

int32_t script_add_voxel(Variable*) {
  if (CObject3D* o = ActiveScene().VoxelObject) PhysicGEN().AddCalc(o);
  return DONE;
}

int32_t script_draw_stuffs_object(Variable*) {
  if (const CObject3D* o = ActiveScene().VoxelObject)
    VoxelWireFrame(*o, Render.ViewMatrix, [](const CVector& a, const CVector& b, void*) { Render.Line(a, b, 1, 1, 1); },
                   nullptr);
  return DONE;
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kVoxelObjectsRows[] = {
    {"keepVoxelObject", as_int<script_keep_voxel_object>},
    {"addVoxelObjectFromFunction", as_int<make<true, true, true>>},
    {"addVoxelObjectFromCharPtr", as_int<make<false, true, true>>},
    {"setupVoxelObjectFromFunction", as_int<make<true, false, false>>},
    {"setupVoxelObjectFromCharPtr", as_int<make<false, false, false>>},
    {"updateVoxelObjectFromFunction", as_int<update<true>>},
    {"updateVoxelObjectFromCharPtr", as_int<update<false>>},
    {"updateVoxelObjectPartial", as_int<script_parts_voxel_object>},
    {"updateVoxelObjectPhysic", as_int<script_physic_voxel_object>},
    {"addVoxel", as_int<script_add_voxel>},
    {"drawStuffsObjects", as_int<script_draw_stuffs_object>},
};

}  // namespace

int VoxelWireFrame(const CObject3D& o, const CMatrix& view, void (*line)(const CVector&, const CVector&, void*),
                   void* user) {
  if (!o.Vertices || !o.Faces) return 0;
  const float* V = view.m;
  auto front = [V](const CVector& p) { return p.x * V[2] + p.y * V[6] + p.z * V[10] + V[14] > 0; };
  int lines = 0;
  for (int k = 0; k < o.nFaces; k++) {
    const CFace& f = o.Faces[k];
    const CVector &a = o.Vertices[f.n0].Stok, &b = o.Vertices[f.n1].Stok, &c = o.Vertices[f.n2].Stok;
    if (!(front(a) || front(b) || front(c))) continue;
    if (a.y >= kSkippedHeight || b.y >= kSkippedHeight || c.y >= kSkippedHeight) continue;
    line(a, b, user);
    line(b, c, user);
    line(c, a, user);
    lines += 3;
  }
  return lines;
}

const FaceBoxTree* VoxelFaceTree(const QOR& s) {
  const CObject3D* o = s.VoxelObject;
  if (!o) return nullptr;
  VoxelTree& t = voxel_tree;
  if (t.scene != &s || t.mesh != o || t.vertices != o->Vertices || t.faces != o->Faces || t.nv != o->nVertices ||
      t.nf != o->nFaces || t.changes != o->Modified.Changes()) {
    forget_tree();
    if (!t.tree.Build(*o, FaceBoxTree::Source::Calculated)) return nullptr;
    t.scene = &s;
    t.mesh = o;
    t.vertices = o->Vertices;
    t.faces = o->Faces;
    t.nv = o->nVertices;
    t.nf = o->nFaces;
    t.changes = o->Modified.Changes();
  }
  return &t.tree;
}

void VoxelObjectBuiltinsInstall() { qor::registry::bind_builtins(kVoxelObjectsRows); }
