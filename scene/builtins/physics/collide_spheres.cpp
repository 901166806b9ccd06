// Spheres against the faces of one object or of every tagged object (each
// face tested along its own normal through the centre), and the mean
// position and normal of the vertices a rectangle of texture coordinates
// holds.
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/classQOR.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using namespace builtins;
using namespace collide_rows;
using collide::Close;
using collide::Placement;

namespace {

struct Ball {
  CVector Q{0, 0, 0};
  float r = 0;
};

bool read_ball(Variable* v, int first, Ball& b) {
  b.Q = {v[first].value_float, v[first + 1].value_float, v[first + 2].value_float};
  b.r = v[first + 3].value_float;
  return builtins::ActingScene() && collide::Finite(b.Q) && collide::Finite(b.r);
}

// A world object, or an added object's own faces: texture on and the
// face's centre near the sphere.
bool own_faces(CObject3D& o, const Ball& b, MeshHit& h) {
  return collide::BallMesh(*builtins::ActingScene(), o, Placement::Calculated(), b.Q, b.r, true, Close::Ball, h);
}

// A navigation object where it stands: every face, no filter.
bool every_face(CObject3D& o, const Placement& at, const Ball& b, MeshHit& h) {
  return collide::BallMesh(*builtins::ActingScene(), o, at, b.Q, b.r, false, Close::None, h);
}

int32_t script_ball_world(Variable* v) {
  const int n = v[0].value_int;
  CObject3D* o = World(n);
  Ball b;
  MeshHit h;
  if (!o || !read_ball(v, 1, b) || !own_faces(*o, b, h)) return 0;
  collide::Record(h, n, -1);
  return 1;
}

int32_t script_ball_added(Variable* v) {
  const int n = v[0].value_int;
  CObject3D* o = Added(n);
  Ball b;
  if (!o || !read_ball(v, 1, b)) return 0;
  MeshHit h;
  CObject3D* nav = collide::NavMesh(*builtins::ActingScene(), false, n);
  if (!(nav ? every_face(*nav, Placement::Calculated(), b, h) : own_faces(*o, b, h))) return 0;
  collide::Record(h, n, -1);
  return 1;
}

int32_t script_ball_tagged_world(Variable* v) {
  Ball b;
  if (!read_ball(v, 0, b)) return 0;
  int32_t any = 0;
  for (int i = 0; i < builtins::ActingScene()->nbWorldObjects; i++) {
    CObject3D* o = World(i);
    MeshHit h;
    if (!o || builtins::ActingScene()->WorldTags[i] == 0 || !own_faces(*o, b, h)) continue;
    collide::Record(h, i, -1);
    any = 1;
  }
  return any;
}

// One tagged added object of ballTaggedAdded: its navigation object, its
// impostor source placed where the impostor stands, or its own faces.
bool tagged_added(int i, CObject3D& o, const Ball& b, MeshHit& h) {
  QOR& s = *builtins::ActingScene();
  if (CObject3D* nav = collide::NavMesh(s, false, i)) return every_face(*nav, Placement::Calculated(), b, h);
  if (o.Impostor >= 0) {
    CObject3D* src = Added(o.Impostor);
    if (!src) return false;
    const Placement at = Placement::By(collide::RotateMove(o.Rot, o.Coo), collide::Rotation(o.Rot));
    if (CObject3D* nav = collide::NavMesh(s, false, o.Impostor)) return every_face(*nav, at, b, h);
    if (!src->InsideBounds(b.Q, b.r, at.M)) return false;
    return collide::BallMesh(s, *src, at, b.Q, b.r, true, Close::Ball, h);
  }
  if (!o.InsideBounds(b.Q, b.r)) return false;
  return own_faces(o, b, h);
}

int32_t script_ball_tagged_added(Variable* v) {
  Ball b;
  if (!read_ball(v, 0, b)) return 0;
  int32_t any = 0;
  for (int i = 0; i < builtins::ActingScene()->nbAddedObjects; i++) {
    CObject3D* o = Added(i);
    MeshHit h;
    if (!o || builtins::ActingScene()->AddedTags[i] == 0 || o->NoCollide != 0 || !tagged_added(i, *o, b, h)) continue;
    collide::Record(h, i, -1);
    any = 1;
  }
  return any;
}

// getLocal: the vertices whose texture coordinates lie strictly inside the
// rectangle; G their mean position, N their summed normal of unit length.
int32_t get_local(CObject3D* o, Variable* v, bool calculated) {
  const float x1 = v[1].value_float, y1 = v[2].value_float, x2 = v[3].value_float, y2 = v[4].value_float;
  if (!o || !o->Vertices || !VectorArg(v[5]) || !VectorArg(v[6])) return 0;
  CVector G{0, 0, 0}, N{0, 0, 0};
  int k = 0;
  for (int i = 0; i < o->nVertices; i++) {
    const CVertex& w = o->Vertices[i];
    if (!(x1 < w.Map.x && w.Map.x < x2 && y1 < w.Map.y && w.Map.y < y2)) continue;
    G = G + (calculated ? w.Calc : w.Stok);
    N = N + (calculated ? w.NormCalc : w.Norm);
    k++;
  }
  if (k == 0) return 0;
  G = G * (1.0f / (float)k);
  N.Normalise();
  VectorOut(v, 5, G);
  VectorOut(v, 6, N);
  return 1;
}

int32_t script_vector_getlocal(Variable* v) { return get_local(World(v[0].value_int), v, false); }
int32_t script_vector_getlocal_calc(Variable* v) { return get_local(World(v[0].value_int), v, true); }
int32_t script_vector_getlocaladded(Variable* v) { return get_local(Added(v[0].value_int), v, false); }
int32_t script_vector_getlocaladded_calc(Variable* v) { return get_local(Added(v[0].value_int), v, true); }

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kCollideSpheresRows[] = {
    {"ballWorld", as_int<script_ball_world>},
    {"ballAdded", as_int<script_ball_added>},
    {"ballTaggedWorld", as_int<script_ball_tagged_world>},
    {"ballTaggedAdded", as_int<script_ball_tagged_added>},
    {"getLocalWorld", as_int<script_vector_getlocal>},
    {"getLocalWorldCalc", as_int<script_vector_getlocal_calc>},
    {"getLocalAdded", as_int<script_vector_getlocaladded>},
    {"getLocalAddedCalc", as_int<script_vector_getlocaladded_calc>},
};

}  // namespace

void CollideSpheresInstall() { qor::registry::bind_builtins(kCollideSpheresRows); }
