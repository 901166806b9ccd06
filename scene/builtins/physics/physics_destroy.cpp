// Breaking props: an added object whose prop is in an environment is cut
// along random planes into two or three new added objects, each closed by
// its cut surface and with a prop of its own in the same environment,
// moving as the broken prop moved and pushed apart from the last impact
// point; the broken object stays in its slot, hidden, its prop out of the
// world. restoreBaseAdded removes every added object made since the scene
// was loaded (the pieces among them) with its prop.
//
// A missing environment, object or prop, a full added-object table or a
// cut that leaves fewer than two pieces answers -1 with nothing made and
// every piece already cut released.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "foundation/log.h"
#include "foundation/matrix.h"
#include "foundation/random.h"
#include "mesh/bsp/plane_cut.h"
#include "mesh/object3d.h"
#include "physics/body.h"
#include "physics/world.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "scene/virtual_objects.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using namespace builtins;

// Shape code of the pieces' props (its low byte is the prop shape).
int32_t VALUE_MESHOUILLE = 6;

namespace {

constexpr float kDegrees = 57.295776f;


void release(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

CPhysicBody* prop_of(const CObject3D* o) { return o ? static_cast<CPhysicBody*>(o->Physic.Extra) : nullptr; }

// What a destruction works on: environment env and added object n with a
// prop; null when one is missing.
struct Target {
  CPhysic* world = nullptr;
  CObject3D* object = nullptr;
  CPhysicBody* prop = nullptr;
};

Target target(QOR& s, int env, int n) {
  Target t;
  if (env < 0 || env >= QOR_MAX_OBJECTS || n < 0 || n >= s.nbAddedObjects || n >= QOR_MAX_OBJECTS) return t;
  t.world = s.PhysicEnvironments[env];
  t.object = s.AddedObjects[n];
  t.prop = prop_of(t.object);
  if (!t.world || !t.object || !t.prop) t = Target{};
  return t;
}

// Room for `count` new added objects after the last one.
bool room_for(const QOR& s, int count) {
  const int m0 = s.nbAddedObjects;
  if (m0 < 0 || m0 + count > QOR_MAX_OBJECTS) return false;
  for (int k = 0; k < count; k++)
    if (s.AddedObjects[m0 + k]) return false;
  return true;
}

// The object takes its placement from its matrix (degrees), the cut
// normal is drawn from the shared random table and the prop's velocity.
CVector cut_normal(CObject3D* O, const CPhysicBody& b) {
  O->Coo = O->M.getTranslation();
  float x, y, z;
  O->M.Eulers(&x, &y, &z);
  O->Rot = {x * kDegrees, y * kDegrees, z * kDegrees};
  const int r1 = DudedIzov::alea(), r2 = DudedIzov::alea(), r3 = DudedIzov::alea();
  CVector R{(float)(r1 % 100), (float)(r2 % 100), (float)(r3 % 100)};
  R.Normalise();
  CVector V = b.velocity;
  V.Normalise();
  CVector B;
  B.Base(V, 0);
  CVector N = B + R;
  N.Normalise();
  return N;
}

// The mesh that is cut: an impostor's source placed as the impostor
// (restored by the caller through `saved`), else the object itself.
struct CutSource {
  CObject3D* mesh = nullptr;
  CVector coo, rot;
  bool borrowed = false;
  void restore() {
    if (borrowed) mesh->Coo = coo, mesh->Rot = rot;
  }
};

CutSource cut_source(QOR& s, CObject3D* O) {
  CutSource c;
  c.mesh = O;
  const int src = O->Impostor;
  if (src >= 0 && src < s.nbAddedObjects && src < QOR_MAX_OBJECTS && s.AddedObjects[src]) {
    c.mesh = s.AddedObjects[src];
    c.coo = c.mesh->Coo;
    c.rot = c.mesh->Rot;
    c.borrowed = true;
    c.mesh->Coo = O->Coo;
    c.mesh->Rot = O->Rot;
  }
  return c;
}

// The broken object is hidden and its prop leaves the world (once no
// step of it runs on another thread).
void retire(QOR& s, int n, const Target& t) {
  s.AddedVisible[n] = 0;
  t.world->WaitStep();
  if (t.world->isTemporary(t.prop)) t.world->delTemporary(t.prop);
  t.object->Placed = 0;
}

int boxes_first = 0;

// The pieces become added objects m0, m0 + 1, ... with their props in env,
// moving as the broken prop moved.
void take_pieces(QOR& s, int env, const CPhysicBody& from, CObject3D* const* pieces, int count) {
  const int m0 = s.nbAddedObjects;
  for (int k = 0; k < count; k++) {
    s.AddedObjects[m0 + k] = pieces[k];
    s.AddedVisible[m0 + k] = 1;
    s.AddedAnimated[m0 + k] = 0;
    s.Physics.AddedPropShape[m0 + k] = (uint8_t)(VALUE_MESHOUILLE & 0xFF);
    s.AddedInstanceOf[m0 + k] = -1;
  }
  s.nbAddedObjects = m0 + count;
  for (int k = 0; k < count; k++) s.CreateVertexBufferAdded(m0 + k);
  for (int k = 0; k < count; k++) {
    AddPropToEnvironment(s, env, m0 + k);
    CPhysicBody* b = prop_of(pieces[k]);
    if (!b) continue;
    b->staticCountdown = STATIC_METHOD_VALUE;
    b->velocity = from.velocity;
    b->angularVelocity = from.angularVelocity;
    b->resting = 0;
  }
}

// A one-step push at the last impact point: the world turns a body's
// impulse into the force of the next step's first sub-step, with the turn
// it gives about the impact point.
void push(CPhysicBody* b, const CVector& f) {
  if (!b) return;
  b->force = f;
  b->impulse = f;
  b->impulsePoint = CollisionPoint;
}

float mass_of(const CObject3D* o) {
  const CPhysicBody* b = prop_of(o);
  return b ? b->mass : 0.0f;
}

void boxes_from(QOR& s, int m0) {
  boxes_first = m0;
  if (&s == &Scene) s.BoxesAdded(m0);
  else secondary::WithSceneLights(&s, [](QOR* q) { q->BoxesAdded(boxes_first); });
}

// A cut of added object n that cannot be made leaves it whole; the log
// says why, once for each object and reason.
PlaneCut cut_or_say(CObject3D* mesh, const CVector& N, int n, CObject3D** a, CObject3D** b) {
  const PlaneCut r = CuttingPlane(mesh, N.x, N.y, N.z, a, b);
  if (r == PlaneCut::Cut || r == PlaneCut::Misses) return r;
  constexpr size_t kToldMax = 256;
  static std::set<std::string> told;
  const std::string msg =
      "destroyAdded: added object " + std::to_string(n) + " stays whole: " + PlaneCutFailure(r);
  if (told.size() < kToldMax && told.insert(msg).second) qor::log_text("scene", qor::LogLevel::Warning, msg.c_str());
  return r;
}

// The first cut of both rows: added object n of environment env, with room
// for `pieces` new objects, cut across its prop's motion into P1 and P2;
// false (nothing kept) when either piece is missing.
bool first_cut(QOR& s, int env, int n, int pieces, Target& t, CVector& N, CObject3D*& P1, CObject3D*& P2) {
  t = target(s, env, n);
  if (!t.object || !room_for(s, pieces)) return false;
  N = cut_normal(t.object, *t.prop);
  CutSource src = cut_source(s, t.object);
  cut_or_say(src.mesh, N, n, &P1, &P2);
  src.restore();
  if (P1 && P2) return true;
  release(P1);
  release(P2);
  P1 = P2 = nullptr;
  return false;
}

int32_t script_destroy_type(Variable* v) {
  VALUE_MESHOUILLE = v[0].value_int;
  return DONE;
}

// Added object n of environment env cut in two: the second piece becomes
// the first new added object.
int32_t script_destroy_simple_added(Variable* v) {
  QOR& s = ActiveScene();
  const int env = v[0].value_int, n = v[1].value_int;
  Target t;
  CVector N;
  CObject3D *P1 = nullptr, *P2 = nullptr;
  if (!first_cut(s, env, n, 2, t, N, P1, P2)) return FAILED;
  P1->nGroup = P2->nGroup = s.SceneID;
  retire(s, n, t);
  const int m0 = s.nbAddedObjects;
  CObject3D* pieces[2] = {P2, P1};
  take_pieces(s, env, *t.prop, pieces, 2);
  push(prop_of(P1), N * -mass_of(P2));
  push(prop_of(P2), N * mass_of(P1));
  boxes_from(s, m0);
  return DONE;
}

// Added object n cut in three: once, then the second piece again along
// the first normal reversed and turned 20 to 89 degrees about the y axis.
int32_t script_destroy_added(Variable* v) {
  QOR& s = ActiveScene();
  const int env = v[0].value_int, n = v[1].value_int;
  Target t;
  CVector N;
  CObject3D *P1 = nullptr, *P2 = nullptr;
  if (!first_cut(s, env, n, 3, t, N, P1, P2)) return FAILED;
  CMatrix id;
  id.Id();
  P2->Calculate(&id, &id);
  CMatrix turn;
  turn.Id();
  turn.RotationDegre(0, (float)(DudedIzov::alea() % 70 + 20), 0);
  const CVector N2 = Rotated(N * -1.0f, turn);
  CObject3D *G = nullptr, *H = nullptr;
  cut_or_say(P2, N2, n, &G, &H);
  release(P2);
  // Every refusal releases what was cut: nothing is left half made.
  if (!G || !H || !t.world->isTemporary(t.prop)) {
    release(P1);
    release(G);
    release(H);
    return FAILED;
  }
  P1->nGroup = G->nGroup = H->nGroup = s.SceneID;
  retire(s, n, t);
  const int m0 = s.nbAddedObjects;
  CObject3D* pieces[3] = {P1, G, H};
  take_pieces(s, env, *t.prop, pieces, 3);
  push(prop_of(H), N2 * -mass_of(P1));
  push(prop_of(G), N2 * mass_of(G));
  push(prop_of(P1), CVector{0, 0, 0});
  boxes_from(s, m0);
  return DONE;
}

// Every added object from the scene's base count up is removed with its
// prop. A collision copy an environment still lists stays with it (the
// world keeps a pointer to its meshes): it goes with the environment.
int32_t script_restore_objects_added(Variable*) {
  QOR& s = ActiveScene();
  const int base = std::max(0, s.nbBaseAddedObjects);
  if (base < s.nbAddedObjects) {
    for (CPhysic* w : s.PhysicEnvironments)
      if (w) w->WaitStep();
    for (int i = base; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
      CObject3D*& o = s.AddedObjects[i];
      if (!o) continue;
      if (s.SuperRendu || s.AddedVB[i] || s.AddedEdgeVB[i]) s.SRCleanWOAdded(i);
      if (CPhysicBody* b = prop_of(o)) b->mesh = nullptr;
      release(s.Physics.PropMeshes[i]);
      if (s.Physics.PhysicAddedMeshes[i] && !CollisionCopyListed(s, s.Physics.PhysicAddedMeshes[i])) release(s.Physics.PhysicAddedMeshes[i]);
      s.Physics.PhysicAddedMeshes[i] = nullptr;
      release(o);  // its prop leaves its world and goes with it
      s.Physics.AddedLinkJoints[i] = nullptr;
      s.AddedPhysicEnv[i] = PHYSIC_ENV_NONE;
      s.AddedVisible[i] = 0;
    }
    s.nbAddedObjects = base;
    DeleteAllReferentsOntheFly();
    oldnbwoadded = -1;
    DirtVirtualObjects = 1;
  }
  if (TOGGLE_ADDED) {
    if (s.nbAddedObjects == 0) {
      s.SelectedObject = -1;
      TOGGLE_ADDED = 0;
    } else {
      s.SelectedObject = 0;
    }
  }
  return DONE;
}

// Added object add cut along the plane through p of normal sign x N: the
// halves are appended with their boxes and add stays. Answers how many
// added objects were made (0, 1 or 2).
int32_t script_split_added(Variable* v) {
  QOR* s = builtins::ActingScene();
  const float* p = VectorArg(v[1]);
  const float* N = VectorArg(v[2]);
  if (!s || !p || !N) return FAILED;
  const int before = std::clamp(s->nbAddedObjects, 0, QOR_MAX_OBJECTS);
  AddedSimiliVoronoi(s, v[0].value_int, CVector{p[0], p[1], p[2]}, CVector{N[0], N[1], N[2]}, v[3].value_float);
  const int made = std::clamp(s->nbAddedObjects, 0, QOR_MAX_OBJECTS) - before;
  if (made > 0) boxes_from(*s, before);
  return made;
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kPhysicsDestroyRows[] = {
    {"destroyAddedSetType", as_int<script_destroy_type>},
    {"destroyAdded", as_int<script_destroy_simple_added>},
    {"destroyAdded3Parts", as_int<script_destroy_added>},
    {"restoreBaseAdded", as_int<script_restore_objects_added>},
    {"splitAdded", as_int<script_split_added>},
};

}  // namespace

void PhysicsDestroyBuiltinsInstall() { qor::registry::bind_builtins(kPhysicsDestroyRows); }
