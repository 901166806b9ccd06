// Built-ins of link joints between props: a joint of two props at a world
// point, or one prop held to a world point, with the local anchors taken in
// the added objects' own frames or in the props' current frames. The
// joints of an added object go into its chain, whose head is a base joint
// of the environment; deleteLinkJoint deletes a base joint with its chain,
// forgets it in every object that named it and lets the props it held
// move freely again. An environment, object or joint number outside its
// table, a prop that is not in the environment, a non-finite point or a
// full base-joint table answers -1 and changes nothing.
#include <cmath>

#include "foundation/matrix.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/world.h"
#include "scene/builtins/objects_internal.h"
#include "scene/builtins/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

constexpr float kFrictionLimit = 0.19634954f;  // pi / 16

QOR& current() { return ActualScene ? *ActualScene : Scene; }

bool added_number(int n) { return n >= 0 && n < current().nbAddedObjects && n < QOR_MAX_OBJECTS; }

// The prop of added object n when world w lists it; null otherwise.
CPhysicBody* listed_prop(const CPhysic* w, int n) {
  const CObject3D* o = current().AddedObjects[n];
  CPhysicBody* b = o ? static_cast<CPhysicBody*>(o->Physic.Extra) : nullptr;
  return b && w->isTemporary(b) ? b : nullptr;
}

// Added object n's frame: its own (rotation then position) or its prop's.
CMatrix frame(int n, const CPhysicBody* b, bool ofProp) {
  if (ofProp) return b->ActualMatrix();
  const CObject3D* o = current().AddedObjects[n];
  CMatrix M;
  M.Id();
  M.RotationDegre(o->Rot.x, o->Rot.y, o->Rot.z);
  M.Translation(o->Coo);
  return M;
}

CVector local(const CVector& p, const CMatrix& F) { return p * F.Inverse4x4(); }

// The head of added object n's chain when world w lists it as a base joint.
CPhysicJoint* live_head(const CPhysic* w, int n) {
  CPhysicJoint* h = current().AddedLinkJoints[n];
  for (int c = 0; h && c < w->jointCount; c++)
    if (w->joints[c] == h) return h;
  return nullptr;
}

bool finite_point(const float* p) { return p && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

int32_t link(Variable* v, bool ofProp) {
  const int env = v[0].value_int, a = v[1].value_int, b = v[2].value_int;
  const float* p = VectorArg(v[3]);
  if (env < 0 || env >= QOR_MAX_OBJECTS || !added_number(a) || !added_number(b) || !finite_point(p)) return FAILED;
  CPhysic* w = current().PhysicEnvironments[env];
  if (!w) return FAILED;
  CPhysicBody* A = listed_prop(w, a);
  CPhysicBody* B = listed_prop(w, b);
  if (!A || !B || A == B) return FAILED;
  w->WaitStep();
  const CVector P{p[0], p[1], p[2]};
  const CVector la = local(P, frame(a, A, ofProp)), lb = local(P, frame(b, B, ofProp));
  CPhysicJoint* head = live_head(w, b);
  if (head) {
    if (!head->AddJoint(A, B, la, lb)) return FAILED;
  } else {
    head = w->AddBaseJoint(A, B, la, lb);
    if (!head) return FAILED;  // 2,048 base joints, or the joint refused
    current().AddedLinkJoints[b] = head;
  }
  if (v[4].value_int == 1) head->limit = kFrictionLimit;
  return w->jointCount - 1;
}

int32_t fixed(Variable* v, bool ofProp) {
  const int env = v[0].value_int, n = v[1].value_int;
  const float* p = VectorArg(v[2]);
  if (env < 0 || env >= QOR_MAX_OBJECTS || !added_number(n) || !finite_point(p)) return FAILED;
  CPhysic* w = current().PhysicEnvironments[env];
  if (!w) return FAILED;
  CPhysicBody* B = listed_prop(w, n);
  if (!B) return FAILED;
  w->WaitStep();
  const CVector P{p[0], p[1], p[2]};
  const CVector l = local(P, frame(n, B, ofProp));
  CPhysicJoint* head = live_head(w, n);
  if (head) {
    if (!head->Fixe(P, B, l)) return FAILED;
  } else {
    head = w->AddBaseJointFixed(P, B, l);
    if (!head) return FAILED;
    current().AddedLinkJoints[n] = head;
  }
  return w->jointCount - 1;
}

int32_t script_set_links(Variable* v) { return link(v, false); }
int32_t script_set_links_prop(Variable* v) { return link(v, true); }
int32_t script_set_fixed(Variable* v) { return fixed(v, false); }
int32_t script_set_fixed_prop(Variable* v) { return fixed(v, true); }

bool in_chain(const CPhysicJoint* head, const CPhysicBody* b) {
  for (const CPhysicJoint* j = head; j; j = j->next)
    if (j->bodyA == b || j->bodyB == b) return true;
  return false;
}

// Base joint j deleted with the joints chained behind it (no longer
// solved); the table closes up. The bodies no other chain holds move
// freely again.
int32_t script_delete_joint(Variable* v) {
  const int env = v[0].value_int, k = v[1].value_int;
  if (env < 0 || env >= QOR_MAX_OBJECTS) return FAILED;
  CPhysic* w = current().PhysicEnvironments[env];
  if (!w || k < 0 || k >= w->jointCount) return FAILED;
  w->WaitStep();
  CPhysicJoint* head = w->joints[k];
  for (int i = k; i + 1 < w->jointCount; i++) w->joints[i] = w->joints[i + 1];
  w->joints[--w->jointCount] = nullptr;
  for (CPhysicJoint*& h : current().AddedLinkJoints)
    if (h == head) h = nullptr;
  while (head) {
    CPhysicJoint* next = head->next;
    for (CPhysicBody* b : {head->bodyA, head->bodyB}) {
      if (!b || b == &FIXED) continue;
      bool held = false;
      for (int c = 0; c < w->jointCount && !held; c++) held = in_chain(w->joints[c], b);
      for (const CPhysicJoint* r = next; r && !held; r = r->next) held = r->bodyA == b || r->bodyB == b;
      if (!held) b->jointed = 0;
    }
    delete head;
    head = next;
  }
  return DONE;
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"setLinkJoint", as_int<script_set_links>},
    {"setLinkJointProp", as_int<script_set_links_prop>},
    {"setLinkFixed", as_int<script_set_fixed>},
    {"setLinkFixedProp", as_int<script_set_fixed_prop>},
    {"deleteLinkJoint", as_int<script_delete_joint>},
};

}  // namespace

void PhysicsLinkBuiltinsInstall() { qor::registry::bind_builtins(kRows); }
