// The vertex of an object nearest to a point, with an optional coarse cell
// code per vertex that narrows the search, and the longest edge leaving a
// vertex, overall or furthest along a direction. Each query reads either
// the model positions (Stok) or the calculated ones (Calc).
//
// Object and vertex numbers are checked: a bad one answers -1 and writes
// nothing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "foundation/checked.h"
#include "mesh/point_tree.h"
#include "scene/builtins/objects_internal.h"
#include "scene/builtins/spatial_builtins.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

// Squared distances at or beyond this never win.
constexpr float FAR_SQUARED = 10000000.0f;
constexpr float CELL_SCALE = 0.6666667f;

// The cell codes of one mesh's vertices, kept beside the mesh and keyed
// by it, with a copy of the positions they were computed from: they are
// used only while the mesh still holds exactly those positions, so a mesh
// that changed, or a new mesh at a freed one's address, is searched whole.
struct CellCodes {
  bool calc = false;  // computed from Calc - Coo rather than Stok
  CVector origin{0, 0, 0};
  std::vector<CVector> positions;
  std::vector<int32_t> code;
};

std::unordered_map<const CObject3D*, CellCodes>& cell_table() {
  static std::unordered_map<const CObject3D*, CellCodes> table;
  return table;
}

const CVector& position(const CVertex& v, bool calc) { return calc ? v.Calc : v.Stok; }

bool same(const CVector& a, const CVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

const CellCodes* ready_cells(const CObject3D& o) {
  auto it = cell_table().find(&o);
  if (it == cell_table().end()) return nullptr;
  const CellCodes& c = it->second;
  if ((int)c.positions.size() != o.nVertices || (c.calc && !same(c.origin, o.Coo))) return nullptr;
  for (int i = 0; i < o.nVertices; i++)
    if (!same(c.positions[(size_t)i], position(o.Vertices[i], c.calc))) return nullptr;
  return &c;
}

// trunc(x k + 1) + 2 trunc(y k + 1) + 4 trunc(z k + 1), wrapped to 32 bits
// for points far outside the object's sphere.
int32_t cell_code(const CVector& q, float k) {
  auto term = [k](float x) { return (int64_t)trunc_to_int32(x * k + 1.0f); };
  return (int32_t)(uint32_t)(uint64_t)(term(q.x) + 2 * term(q.y) + 4 * term(q.z));
}

int32_t precalc(CObject3D* o, bool calc) {
  // A radius of 0 or less sizes no cell: the queries keep the full scan.
  if (!o || !(o->Radius > 0.0f) || !o->Vertices) return FAILED;
  const float k = CELL_SCALE / o->Radius;
  CellCodes& c = cell_table()[o];
  c.calc = calc;
  c.origin = o->Coo;
  c.positions.resize((size_t)o->nVertices);
  c.code.resize((size_t)o->nVertices);
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = position(o->Vertices[i], calc);
    c.positions[(size_t)i] = p;
    c.code[(size_t)i] = cell_code(calc ? p - o->Coo : p, k);
  }
  return DONE;
}

float squared(const CVector& a, const CVector& b) {
  const CVector d = a - b;
  return d.dot(d);
}

// The vertex trees of the meshes searched last, one for each source of
// positions: a tree serves while the mesh keeps its serial, change count,
// vertex array, count and three sample positions. A mesh that changes
// between every two queries (moved each frame) would pay a build for
// each: the first query after a change scans every vertex, the second in
// a row on the same state builds.
struct VertexTree {
  uint64_t serial = 0;
  bool calc = false;
  uint32_t changes = 0;
  const CVertex* vertices = nullptr;
  int nv = 0;
  CVector sample[3];
  bool built = false;
  PointTree tree;
};
constexpr size_t KEPT_TREES = 8;

std::vector<VertexTree>& vertex_trees() {
  static std::vector<VertexTree> trees;
  return trees;
}

void take_samples(const CObject3D& o, bool calc, CVector* out) {
  const int k[3] = {0, o.nVertices / 2, o.nVertices - 1};
  for (int i = 0; i < 3; i++) out[i] = position(o.Vertices[k[i]], calc);
}

bool same_state(const VertexTree& t, const CObject3D& o) {
  if (t.changes != o.Modified.Changes() || t.vertices != o.Vertices || t.nv != o.nVertices) return false;
  CVector now[3];
  take_samples(o, t.calc, now);
  for (int i = 0; i < 3; i++)
    if (std::memcmp(&now[i], &t.sample[i], sizeof(CVector)) != 0) return false;
  return true;
}

// The tree of o's positions when one serves, null for a scan.
const PointTree* tree_of(const CObject3D& o, bool calc) {
  if (o.nVertices <= 0) return nullptr;
  std::vector<VertexTree>& trees = vertex_trees();
  auto it = std::find_if(trees.begin(), trees.end(),
                         [&](const VertexTree& t) { return t.serial == o.Serial && t.calc == calc; });
  if (it == trees.end()) {
    if (trees.size() >= KEPT_TREES) trees.erase(trees.begin());
    trees.emplace_back();
    it = trees.end() - 1;
    it->serial = o.Serial;
    it->calc = calc;
    it->built = false;
    it->changes = o.Modified.Changes() + 1;  // no state seen yet
  } else if (it != trees.end() - 1) {
    std::rotate(it, it + 1, trees.end());  // the most recent last
    it = trees.end() - 1;
  }
  VertexTree& t = *it;
  if (same_state(t, o)) {
    if (!t.built) {
      t.tree.Build(o.Vertices, o.nVertices, calc);
      t.built = true;
    }
    return &t.tree;
  }
  t.built = false;
  t.tree = PointTree();
  t.changes = o.Modified.Changes();
  t.vertices = o.Vertices;
  t.nv = o.nVertices;
  take_samples(o, calc, t.sample);
  return nullptr;
}

// The nearest vertex to p; ties keep the lower number. Within 1.5 radius
// of the object's origin and with cell codes ready, the vertices of p's
// cell are searched first; the whole mesh when none of them qualifies,
// through the mesh's vertex tree when one serves (the same answer).
int32_t closer_vertex(CObject3D* o, Variable& arg, bool calc) {
  const float* pv = VectorArg(arg);
  if (!o || !pv || !o->Vertices) return FAILED;
  const CVector p = {pv[0], pv[1], pv[2]};
  const CVector q = calc ? p - o->Coo : p;
  float best = FAR_SQUARED;
  int32_t found = FAILED;
  const CellCodes* cells = o->Radius > 0.0f ? ready_cells(*o) : nullptr;
  if (cells && std::sqrt(q.dot(q)) < 1.5f * o->Radius) {
    const int32_t z = cell_code(q, CELL_SCALE / o->Radius);
    for (int i = 0; i < o->nVertices; i++) {
      if (cells->code[(size_t)i] != z) continue;
      const float d = squared(p, position(o->Vertices[i], calc));
      if (d < best) best = d, found = i;
    }
    if (found >= 0) return found;
  }
  if (const PointTree* tree = tree_of(*o, calc)) return tree->Nearest(p, FAR_SQUARED);
  for (int i = 0; i < o->nVertices; i++) {
    const float d = squared(p, position(o->Vertices[i], calc));
    if (d < best) best = d, found = i;
  }
  return found;
}

// The corners of a face other than vertex nv, when the face uses it.
bool other_corners(const CFace& f, int nv, int& a, int& b) {
  if (f.n0 == nv) a = f.n1, b = f.n2;
  else if (f.n1 == nv) a = f.n0, b = f.n2;
  else if (f.n2 == nv) a = f.n0, b = f.n1;
  else return false;
  return true;
}

// The edge from vertex nv whose far end scores highest above 0: its
// squared length, or its reach along the unit direction u when one is
// given. (0, 0, 0) when no face uses nv or nothing scores above 0.
int32_t longer_direction(CObject3D* o, int nv, const float* dir, Variable& out_arg, bool calc) {
  float* out = VectorArg(out_arg);
  if (!o || !out || !o->Vertices || !o->Faces || !qor::in_range(nv, o->nVertices)) return FAILED;
  CVector u{0, 0, 0};
  if (dir) {
    u = {dir[0], dir[1], dir[2]};
    const float l = u.Norme();
    if (l > 0.0f) u = u * (1.0f / l);
  }
  const CVector& from = position(o->Vertices[nv], calc);
  float best = 0.0f;
  int chosen = -1;
  for (int f = 0; f < o->nFaces; f++) {
    int c[2];
    if (!other_corners(o->Faces[f], nv, c[0], c[1])) continue;
    for (int k : c) {
      if (!qor::in_range(k, o->nVertices)) continue;
      const CVector e = position(o->Vertices[k], calc) - from;
      const float score = dir ? e.dot(u) : e.dot(e);
      if (score > best) best = score, chosen = k;
    }
  }
  const CVector r = chosen >= 0 ? position(o->Vertices[chosen], calc) - from : CVector{0, 0, 0};
  out[0] = r.x;
  out[1] = r.y;
  out[2] = r.z;
  return DONE;
}

}  // namespace

int32_t script_set_precalc_world(Variable* v) { return precalc(World(v[0].value_int), false); }
int32_t script_set_precalc_world_calc(Variable* v) { return precalc(World(v[0].value_int), true); }
int32_t script_set_precalc_added(Variable* v) { return precalc(Added(v[0].value_int), false); }
int32_t script_set_precalc_added_calc(Variable* v) { return precalc(Added(v[0].value_int), true); }

int32_t script_get_closer_vertex(Variable* v) { return closer_vertex(World(v[0].value_int), v[1], false); }
int32_t script_get_closer_vertex_calc(Variable* v) { return closer_vertex(World(v[0].value_int), v[1], true); }
int32_t script_get_closer_vertex_add(Variable* v) { return closer_vertex(Added(v[0].value_int), v[1], false); }
int32_t script_get_closer_vertex_add_calc(Variable* v) { return closer_vertex(Added(v[0].value_int), v[1], true); }

int32_t script_get_longer_dir(Variable* v) {
  return longer_direction(World(v[0].value_int), v[1].value_int, nullptr, v[2], false);
}
int32_t script_get_longer_dir_calc(Variable* v) {
  return longer_direction(World(v[0].value_int), v[1].value_int, nullptr, v[2], true);
}
int32_t script_get_longer_dir_added(Variable* v) {
  return longer_direction(Added(v[0].value_int), v[1].value_int, nullptr, v[2], false);
}
int32_t script_get_longer_dir_added_calc(Variable* v) {
  return longer_direction(Added(v[0].value_int), v[1].value_int, nullptr, v[2], true);
}

namespace {

int32_t longer_from(CObject3D* o, Variable* v, bool calc) {
  const float* dir = VectorArg(v[2]);
  if (!dir) return FAILED;
  return longer_direction(o, v[1].value_int, dir, v[3], calc);
}

}  // namespace

int32_t script_get_longer_dir_from(Variable* v) { return longer_from(World(v[0].value_int), v, false); }
int32_t script_get_longer_dir_from_calc(Variable* v) { return longer_from(World(v[0].value_int), v, true); }
int32_t script_get_longer_dir_from_added(Variable* v) { return longer_from(Added(v[0].value_int), v, false); }
int32_t script_get_longer_dir_from_added_calc(Variable* v) { return longer_from(Added(v[0].value_int), v, true); }

namespace {

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kClosestRows[] = {
    {"setWorldPrecalc", as_int<script_set_precalc_world>},
    {"setWorldPrecalcCalc", as_int<script_set_precalc_world_calc>},
    {"setAddedPrecalc", as_int<script_set_precalc_added>},
    {"setAddedPrecalcCalc", as_int<script_set_precalc_added_calc>},
    {"getCloserVertex", as_int<script_get_closer_vertex>},
    {"getCloserVertexCalc", as_int<script_get_closer_vertex_calc>},
    {"getCloserVertexAdded", as_int<script_get_closer_vertex_add>},
    {"getCloserVertexAddedCalc", as_int<script_get_closer_vertex_add_calc>},
    {"getLongerDirection", as_int<script_get_longer_dir>},
    {"getLongerDirectionCalc", as_int<script_get_longer_dir_calc>},
    {"getLongerDirectionAdd", as_int<script_get_longer_dir_added>},
    {"getLongerDirectionAddCalc", as_int<script_get_longer_dir_added_calc>},
    {"getLongerDirectionFrom", as_int<script_get_longer_dir_from>},
    {"getLongerDirectionFromCalc", as_int<script_get_longer_dir_from_calc>},
    {"getLongerDirectionFromAdd", as_int<script_get_longer_dir_from_added>},
    {"getLongerDirectionFromAddCalc", as_int<script_get_longer_dir_from_added_calc>},
};

}  // namespace

void ClosestBuiltinsInstall() { qor::registry::bind_builtins(kClosestRows); }
