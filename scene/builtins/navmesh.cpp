// Navigation meshes: the face of an object under a position, the next
// point to walk to from a face towards a destination, and a bounded
// search over the face adjacency for the edge of the start face that
// leads towards a goal face, optionally avoiding faces a script marks.
//
// Positions are world space (the calculated corners and normals as they
// stand). The searches mark visited faces in the faces' tags, which they
// leave as their last search put them. They walk with an explicit stack,
// so a large step bound cannot exhaust the thread's stack.
//
// Object and face numbers are checked: a bad one answers -1 and writes
// nothing.
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/checked.h"
#include "mesh/faceedges.h"
#include "scene/builtins/objects_internal.h"
#include "scene/builtins/spatial_builtins.h"
#include "script/compiler/fault.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

constexpr float FAR_DISTANCE = 1000000.0f;
constexpr float SEARCH_START_CLOSEST = 100000.0f;
// A next point nearer than this to the position is not a step.
constexpr float STEP_MIN = 0.01f;
// Within this of the next point (in x and z) the walker stands on its edge.
constexpr float ON_EDGE = 0.1f;
constexpr float THIRD = 0.33333334f;
// The result of the avoiding searches for an unknown or unsuitable array.
constexpr int32_t UNKNOWN_VARIABLE = 1;

// The outcome of the last face query and of the last search.
struct NavState {
  int32_t face_found = 0;  // the last face query found a face holding the position
  int32_t chosen_edge = -1;
  float closest = SEARCH_START_CLOSEST;
  uint8_t started_in_target = 0;
} Nav;

CVector centre(const CFace& f) { return (f.v0->Calc + f.v1->Calc + f.v2->Calc) * THIRD; }

CVector midpoint(const CFace& f, int edge) {
  if (edge == 0) return (f.v0->Calc + f.v1->Calc) * 0.5f;
  if (edge == 1) return (f.v1->Calc + f.v2->Calc) * 0.5f;
  return (f.v0->Calc + f.v2->Calc) * 0.5f;
}

float length(const CVector& v) { return std::sqrt(v.dot(v)); }

CVector vector_of(const float* p) { return {p[0], p[1], p[2]}; }

void put(float* p, const CVector& c) {
  p[0] = c.x;
  p[1] = c.y;
  p[2] = c.z;
}

bool usable(const CObject3D* o) { return o && o->nFaces > 0 && o->Faces; }

// The face across edge k, or -1.
int neighbour(const CObject3D& o, int face, int k) {
  const int n = StoredNeighbour(o.Faces[face], k);
  return qor::in_range(n, o.nFaces) ? n : -1;
}

void ensure_adjacency(CObject3D& o) {
  if (!o.F012) o.SetF012();
}

// The first face whose prism holds pos; failing that, the face whose
// centre is nearest (lower face on equal distance).
int32_t face_under(CObject3D* o, Variable& arg) {
  const float* p = VectorArg(arg);
  if (!usable(o) || !p) return FAILED;
  const CVector pos = vector_of(p);
  Nav.face_found = 0;
  for (int i = 0; i < o->nFaces; i++)
    if (o->FaceApprox(pos, &o->Faces[i])) {
      Nav.face_found = 1;
      return i;
    }
  float best = FAR_DISTANCE;
  int32_t found = FAILED;
  for (int i = 0; i < o->nFaces; i++) {
    const float d = length(centre(o->Faces[i]) - pos);
    if (d < best) best = d, found = i;
  }
  return found;
}

// The first face crossed by the segment from pos to pos + n; the mesh's
// own segment test writes its hit record.
int32_t face_crossed(CObject3D* o, Variable& arg, const CVector& n) {
  const float* p = VectorArg(arg);
  if (!usable(o) || !p || !(n.dot(n) > 0.0f) || !std::isfinite(n.dot(n))) return FAILED;
  const CVector a = vector_of(p), b = a + n;
  for (int i = 0; i < o->nFaces; i++)
    if (o->IntersectFaceApprox(a, b, &o->Faces[i])) return i;
  return FAILED;
}

// The midpoint of a shared edge of face nf nearest to dest and not at pos;
// the face's centre when there is none.
CVector next_point(CObject3D& o, int nf, const CVector& pos, const CVector& dest) {
  ensure_adjacency(o);
  const CFace& f = o.Faces[nf];
  float best = FAR_DISTANCE;
  CVector point = centre(f);
  for (int k = 0; k < 3; k++) {
    if (neighbour(o, nf, k) < 0) continue;
    const CVector m = midpoint(f, k);
    const float d = length(m - dest);
    if (d < best && length(m - pos) > STEP_MIN) best = d, point = m;
  }
  return point;
}

// The bounded depth-first search from a start face towards a target face.
// Within the bound a face is entered once (its tag marks it) and its
// neighbours are searched in edge order; at the bound the face's centre
// distance to the target is measured against the closest so far. The
// first form only measures; the second succeeds on a face at (or under)
// the closest distance. At the start face, the last edge whose branch
// succeeded is kept.
class Search {
 public:
  Search(CObject3D& o, int max, int target, bool second) : o_(o), max_(max), target_(target), second_(second) {
    target_centre_ = centre(o.Faces[target]);
  }

  void run(int start) {
    stack_.clear();
    stack_.push_back({start, 0, -1, false});
    bool returned = false, value = false;
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (returned) {
        returned = false;
        if (f.depth == 0 && value) Nav.chosen_edge = f.next - 1;
        if (f.depth >= 1) f.result = f.result || value;
      } else if (f.next < 0) {
        int result;
        if (enter(f, result)) {
          value = result != 0;
          stack_.pop_back();
          returned = true;
          continue;
        }
        f.next = 0;
      }
      if (f.next < 3) {
        const int n = neighbour(o_, f.face, f.next++);
        if (n >= 0) stack_.push_back({n, f.depth + 1, -1, false});
        continue;
      }
      value = f.depth >= 1 && f.result;
      stack_.pop_back();
      returned = true;
    }
  }

 private:
  struct Frame {
    int face, depth, next;
    bool result;
  };

  // The checks on entering a face: true with `result` when the face
  // answers at once, false when its neighbours are to be searched.
  bool enter(const Frame& f, int& result) {
    int& tag = o_.Faces[f.face].tag;
    if (f.depth < max_) {
      if (tag != 0) return result = 0, true;
      tag = 1;
      if (f.face == target_) return reached(f), result = 1, true;
      return false;
    }
    if (f.face == target_) return reached(f), result = 1, true;
    if (tag != 0) return result = 0, true;
    tag = 1;
    const float d = length(target_centre_ - centre(o_.Faces[f.face]));
    result = 0;
    if (d <= Nav.closest) {
      Nav.closest = d;
      result = second_ ? 1 : 0;
    }
    return true;
  }

  static void reached(const Frame& f) {
    if (f.depth == 0) Nav.started_in_target = 1;
  }

  CObject3D& o_;
  const int max_, target_;
  const bool second_;
  CVector target_centre_;
  std::vector<Frame> stack_;
};

// The avoid marks of a script int array named `name` in the running
// function: null when there is none, it is not an int array, or it holds
// fewer elements than the object has faces.
const int32_t* avoid_marks(const Variable& name, int faces) {
  Fonction* f = function_in_execution;
  if (!f || name.type != VAR_TEXT || !name.text) return nullptr;
  Variable* a = f->QuelleVar(name.text);
  if (!a || a->type != VAR_INT_ARRAY || !a->data_int) return nullptr;
  const long long elements = (long long)a->length * (a->dim2 > 0 ? a->dim2 : 1);
  return elements >= faces ? a->data_int : nullptr;
}

void load_tags(CObject3D& o, const int32_t* marks, int start) {
  for (int i = 0; i < o.nFaces; i++) o.Faces[i].tag = marks ? marks[i] : 0;
  if (marks) o.Faces[start].tag = 0;
}

// The next point from face start towards face end by a search of at most
// max steps; 1 when start is end.
int32_t rec_next(CObject3D* o, Variable* v, const Variable* evict, Variable& out_arg) {
  const int start = v[1].value_int, end = v[2].value_int, max = v[5].value_int;
  const float *pos = VectorArg(v[3]), *dest = VectorArg(v[4]);
  float* res = VectorArg(out_arg);
  if (!usable(o) || !pos || !dest || !res) return FAILED;
  if (!qor::in_range(start, o->nFaces) || !qor::in_range(end, o->nFaces)) return FAILED;
  ensure_adjacency(*o);
  const int32_t* marks = nullptr;
  if (evict) {
    marks = avoid_marks(*evict, o->nFaces);
    if (!marks) return UNKNOWN_VARIABLE;
  }
  load_tags(*o, marks, start);
  Nav.chosen_edge = -1;
  Nav.closest = SEARCH_START_CLOSEST;
  Nav.started_in_target = 0;
  Search(*o, max, end, false).run(start);
  load_tags(*o, marks, start);
  if (Nav.chosen_edge < 0) Search(*o, max, end, true).run(start);
  const CVector P = vector_of(pos);
  const int k = Nav.chosen_edge;
  CVector point = k >= 0 ? midpoint(o->Faces[start], k) : next_point(*o, start, P, vector_of(dest));
  if (k >= 0 && std::hypot(P.x - point.x, P.z - point.z) < ON_EDGE) {
    const int n = neighbour(*o, start, k);
    if (n >= 0) point = centre(o->Faces[n]);
  }
  put(res, point);
  return Nav.started_in_target;
}

int32_t next_from(CObject3D* o, Variable* v) {
  const int nf = v[1].value_int;
  const float *pos = VectorArg(v[2]), *dest = VectorArg(v[3]);
  float* res = VectorArg(v[4]);
  if (!usable(o) || !pos || !dest || !res || !qor::in_range(nf, o->nFaces)) return FAILED;
  put(res, next_point(*o, nf, vector_of(pos), vector_of(dest)));
  return DONE;
}

CVector vertical(float h) { return {0.0f, h, 0.0f}; }

CVector along(Variable& arg) {
  const float* n = VectorArg(arg);
  return n ? vector_of(n) : CVector{0, 0, 0};
}

}  // namespace

int32_t script_is_nav_mesh(Variable* v) {
  const CObject3D* o = Added(v[0].value_int);
  return o && std::strncmp(o->Name, "NAVADD", 6) == 0 ? 1 : 0;
}

int32_t script_int_tri_navmesh(Variable*) { return Nav.face_found; }
int32_t script_get_tri_navmesh(Variable* v) { return face_under(World(v[0].value_int), v[1]); }
int32_t script_get_tri_navmesh_added(Variable* v) { return face_under(Added(v[0].value_int), v[1]); }
int32_t script_get_tri_navmesh3d(Variable* v) {
  return face_crossed(World(v[0].value_int), v[1], vertical(v[2].value_float));
}
int32_t script_get_tri_navmesh3d_added(Variable* v) {
  return face_crossed(Added(v[0].value_int), v[1], vertical(v[2].value_float));
}
int32_t script_get_tri_navmesh3dV(Variable* v) { return face_crossed(World(v[0].value_int), v[1], along(v[2])); }
int32_t script_get_tri_navmesh3dV_added(Variable* v) {
  return face_crossed(Added(v[0].value_int), v[1], along(v[2]));
}
int32_t script_get_next_tri_navmesh(Variable* v) { return next_from(World(v[0].value_int), v); }
int32_t script_get_next_tri_navmesh_added(Variable* v) { return next_from(Added(v[0].value_int), v); }
int32_t script_get_next_tri_rec_navmesh(Variable* v) { return rec_next(World(v[0].value_int), v, nullptr, v[6]); }
int32_t script_get_next_tri_rec_navmesh_added(Variable* v) {
  return rec_next(Added(v[0].value_int), v, nullptr, v[6]);
}
int32_t script_get_next_tri_rec_navmesh_aa(Variable* v) { return rec_next(World(v[0].value_int), v, &v[6], v[7]); }
int32_t script_get_next_tri_rec_navmesh_added_aa(Variable* v) {
  return rec_next(Added(v[0].value_int), v, &v[6], v[7]);
}

namespace {

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kNavRows[] = {
    {"isNavMesh", as_int<script_is_nav_mesh>},
    {"intersectedNavMeshFace", as_int<script_int_tri_navmesh>},
    {"getWorldNavMeshFace", as_int<script_get_tri_navmesh>},
    {"getAddedNavMeshFace", as_int<script_get_tri_navmesh_added>},
    {"getWorldNavMeshFace3D", as_int<script_get_tri_navmesh3d>},
    {"getAddedNavMeshFace3D", as_int<script_get_tri_navmesh3d_added>},
    {"getWorldNavMeshFace3DVector", as_int<script_get_tri_navmesh3dV>},
    {"getAddedNavMeshFace3DVector", as_int<script_get_tri_navmesh3dV_added>},
    {"getWorldNavMeshNextFromVector", as_int<script_get_next_tri_navmesh>},
    {"getAddedNavMeshNextFromVector", as_int<script_get_next_tri_navmesh_added>},
    {"getWorldRecNavMeshNextFromVector", as_int<script_get_next_tri_rec_navmesh>},
    {"getAddedRecNavMeshNextFromVector", as_int<script_get_next_tri_rec_navmesh_added>},
    {"getWorldRecNavMeshNextFromVectorAvoid", as_int<script_get_next_tri_rec_navmesh_aa>},
    {"getAddedRecNavMeshNextFromVectorAvoid", as_int<script_get_next_tri_rec_navmesh_added_aa>},
};

}  // namespace

void NavMeshBuiltinsInstall() { qor::registry::bind_builtins(kNavRows); }
