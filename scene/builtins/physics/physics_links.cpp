// Built-ins of link joints between props: a joint of two props at a world
// point, or one prop held to a world point, with the local anchors taken in
// the added objects' own frames or in the props' current frames. The
// joints of an added object go into its chain, whose head is a base joint
// of the environment; deleteLinkJoint deletes a base joint with its chain,
// forgets it in every object that named it and lets the props it held
// move freely again. An environment, object or joint number outside its
// table, a prop that is not in the environment, a non-finite point or a
// full base-joint table answers -1 and changes nothing.
//
// Beside them, the links texts: lines of an added object's attribute text
// (or a text the script passes) that build those joints, and kin (pivots,
// balls, springs), anchored at world points, at objects' start positions
// or at the centre of listed vertices, optionally all merged into one
// chain. A line that cannot build all its joints (no partner, a partner or
// vertex that does not exist, an empty or repeated list) builds nothing and
// ends the reading: the joints of the lines before it stay, and the row
// answers -1.
#include <cmath>
#include <cstring>

#include "foundation/matrix.h"
#include "foundation/textbuf.h"
#include "scene/anim_store.h"
#include "scene/links_text.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/world.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

constexpr float kFrictionLimit = 0.19634954f;  // pi / 16


bool added_number(int n) { return n >= 0 && n < ActiveScene().nbAddedObjects && n < QOR_MAX_OBJECTS; }

// The prop of added object n when world w lists it; null otherwise.
CPhysicBody* listed_prop(const CPhysic* w, int n) {
  const CObject3D* o = ActiveScene().AddedObjects[n];
  CPhysicBody* b = o ? static_cast<CPhysicBody*>(o->Physic.Extra) : nullptr;
  return b && w->isTemporary(b) ? b : nullptr;
}

// Added object n's frame: its own (rotation then position) or its prop's.
CMatrix frame(int n, const CPhysicBody* b, bool ofProp) {
  if (ofProp) return b->ActualMatrix();
  const CObject3D* o = ActiveScene().AddedObjects[n];
  CMatrix M;
  M.Id();
  M.RotationDegre(o->Rot.x, o->Rot.y, o->Rot.z);
  M.Translation(o->Coo);
  return M;
}

CVector local(const CVector& p, const CMatrix& F) { return p * F.Inverse4x4(); }

// The head of added object n's chain when world w lists it as a base joint.
CPhysicJoint* live_head(const CPhysic* w, int n) {
  CPhysicJoint* h = ActiveScene().Physics.AddedLinkJoints[n];
  for (int c = 0; h && c < w->jointCount; c++)
    if (w->joints[c] == h) return h;
  return nullptr;
}

bool finite_point(const float* p) { return p && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

int32_t link(Variable* v, bool ofProp) {
  const int env = v[0].value_int, a = v[1].value_int, b = v[2].value_int;
  const float* p = VectorArg(v[3]);
  if (env < 0 || env >= QOR_MAX_OBJECTS || !added_number(a) || !added_number(b) || !finite_point(p)) return FAILED;
  CPhysic* w = ActiveScene().PhysicEnvironments[env];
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
    ActiveScene().Physics.AddedLinkJoints[b] = head;
  }
  if (v[4].value_int == 1) head->limit = kFrictionLimit;
  return w->jointCount - 1;
}

int32_t fixed(Variable* v, bool ofProp) {
  const int env = v[0].value_int, n = v[1].value_int;
  const float* p = VectorArg(v[2]);
  if (env < 0 || env >= QOR_MAX_OBJECTS || !added_number(n) || !finite_point(p)) return FAILED;
  CPhysic* w = ActiveScene().PhysicEnvironments[env];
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
    ActiveScene().Physics.AddedLinkJoints[n] = head;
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
  CPhysic* w = ActiveScene().PhysicEnvironments[env];
  if (!w || k < 0 || k >= w->jointCount) return FAILED;
  w->WaitStep();
  CPhysicJoint* head = w->joints[k];
  for (int i = k; i + 1 < w->jointCount; i++) w->joints[i] = w->joints[i + 1];
  w->joints[--w->jointCount] = nullptr;
  for (CPhysicJoint*& h : ActiveScene().Physics.AddedLinkJoints)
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

// ---- links texts -------------------------------------------------------------

int32_t ACTIVE_SKELET_JOINTS = 0;
CPhysicJoint* SKELET_JOINTS = nullptr;
CPhysic* SKELET_WORLD = nullptr;  // the world whose base joint SKELET_JOINTS is
int32_t SKELET_LINK_DEFORM = 0;

bool live_in(const CPhysic* w, const CPhysicJoint* h) {
  for (int c = 0; h && c < w->jointCount; c++)
    if (w->joints[c] == h) return true;
  return false;
}

// Start placement of added object m: the animation record's start tables
// (the scene's own for a secondary scene), else where the object stands.
struct Start {
  CVector position, rotation;
  CMatrix turn;  // the start rotation
};

Start start_of(const QOR& s, int m) {
  const anim_class* A = &s == &Scene ? &Anim : s.KeyFrames;
  Start st;
  if (A && m < ANIM_OBJECTS) {
    st.position = A->addedStartPosition[m];
    st.rotation = A->addedStartRotation[m];
  } else {
    st.position = s.AddedObjects[m]->Coo;
    st.rotation = s.AddedObjects[m]->Rot;
  }
  st.turn.Id();
  st.turn.RotationDegre(st.rotation.x, st.rotation.y, st.rotation.z);
  return st;
}

CVector turned(const CVector& v, const CMatrix& R) {
  return {v.x * R.m[0] + v.y * R.m[4] + v.z * R.m[8], v.x * R.m[1] + v.y * R.m[5] + v.z * R.m[9],
          v.x * R.m[2] + v.y * R.m[6] + v.z * R.m[10]};
}

CVector local_of(const CVector& P, const Start& st) { return turned(P - st.position, st.turn.Inverse4x4()); }

// One joint to make, resolved.
struct Joint {
  const links_text::Request* q;
  CPhysicBody* partner = nullptr;
  int partnerObject = -1;
  CVector P, localA, localB, axisA, axisB;
};

bool resolve(const QOR& s, CPhysic* w, int add, CPhysicBody* own, const links_text::Request& q, Joint& j) {
  using links_text::Anchor;
  j.q = &q;
  const bool d = q.rule >= links_text::Rule::DLINK;
  const Start so = start_of(s, add);
  Start sp = so;
  if (d) {
    if (q.partner >= s.nbAddedObjects || q.partner >= QOR_MAX_OBJECTS || q.partner == add) return false;
    j.partner = listed_prop(w, q.partner);
    if (!j.partner) return false;
    j.partnerObject = q.partner;
    sp = start_of(s, q.partner);
  }
  const CObject3D* o = s.AddedObjects[add];
  switch (q.anchor) {
    case Anchor::POINT: j.P = {q.point[0], q.point[1], q.point[2]}; break;
    case Anchor::MIDDLE: j.P = d ? (so.position + sp.position) * 0.5f : so.position; break;
    case Anchor::THIS: j.P = so.position; break;
    case Anchor::VERTICES: {
      CVector sum{0, 0, 0};
      for (int v : q.vertices) {
        if (v >= o->nVertices || !o->Vertices) return false;
        sum += o->Vertices[v].Stok;
      }
      j.P = turned(sum * (1.0f / (float)q.vertices.size()), so.turn) + so.position;
      break;
    }
  }
  j.localA = local_of(j.P, so);
  j.localB = d ? local_of(j.P, sp) : CVector{0, 0, 0};
  const CVector axis{q.axis[0], q.axis[1], q.axis[2]};
  j.axisA = q.relative ? turned(axis, so.turn) : axis;
  j.axisB = q.relative ? turned(axis, sp.turn) : axis;
  (void)own;
  return true;
}

// The joint of j's rule (by the call's mode) in the chain `head`, or a new
// base joint of w when the chain is empty; null when refused.
CPhysicJoint* make(CPhysic* w, CPhysicJoint* head, CPhysicBody* own, const Joint& j, int mode, float K) {
  using links_text::Rule;
  const Rule r = j.q->rule;
  const bool merge = ACTIVE_SKELET_JOINTS != 0;
  CPhysicBody* B = j.partner;
  const float k = j.q->stiffness;
  switch (r) {
    case Rule::SLINK:
      if (mode == 2 && !merge)
        return head ? head->FixeSpring(j.P, own, j.localA, 2.5f) : w->AddBaseSpringFixed(j.P, own, j.localA, 2.5f);
      return head ? head->Fixe(j.P, own, j.localA) : w->AddBaseJointFixed(j.P, own, j.localA);
    case Rule::SPIVOT:
      return head ? head->FixePivot(j.P, own, j.localA, j.axisA) : w->AddBasePivotFixed(j.P, own, j.localA, j.axisA);
    case Rule::SSPRING:
      return head ? head->FixeSpring(j.P, own, j.localA, k) : w->AddBaseSpringFixed(j.P, own, j.localA, k);
    case Rule::DLINK:
      if (mode == 1) {
        const CVector x{1, 0, 0};
        return head ? head->AddJointPivot(own, B, j.localA, j.localB, x, x)
                    : w->AddBaseJointPivot(own, B, j.localA, j.localB, x, x);
      }
      if (mode == 2)
        return head ? head->AddJointSpring(own, B, j.localA, j.localB, K)
                    : w->AddBaseJointSpring(own, B, j.localA, j.localB, K);
      return head ? head->AddJoint(own, B, j.localA, j.localB) : w->AddBaseJoint(own, B, j.localA, j.localB);
    case Rule::DPIVOT:
      return head ? head->AddJointPivot(own, B, j.localA, j.localB, j.axisA, j.axisB)
                  : w->AddBaseJointPivot(own, B, j.localA, j.localB, j.axisA, j.axisB);
    case Rule::DBALL:
      return head ? head->AddJointBall(own, B, j.localA, j.localB) : w->AddBaseJointBall(own, B, j.localA, j.localB);
    case Rule::DSPRING:
      return head ? head->AddJointSpring(own, B, j.localA, j.localB, k)
                  : w->AddBaseJointSpring(own, B, j.localA, j.localB, k);
  }
  return nullptr;
}

// The joints of the links text of added object add in environment env;
// the count of base joints before the call, -1 for a refusal.
int process_links(int env, int add, const char* text, size_t length, float friction, int mode, float K) {
  QOR& s = ActiveScene();
  if (add < 0) return 0;
  if (env < 0 || env >= QOR_MAX_OBJECTS || !added_number(add) || !std::isfinite(friction) || !std::isfinite(K))
    return FAILED;
  CPhysic* w = s.PhysicEnvironments[env];
  if (!w) return FAILED;
  CPhysicBody* own = listed_prop(w, add);
  if (!own) return FAILED;
  const bool merge = ACTIVE_SKELET_JOINTS != 0;
  if (merge && SKELET_JOINTS && (SKELET_WORLD != w || !live_in(w, SKELET_JOINTS))) return FAILED;
  w->WaitStep();
  const int result = w->jointCount;
  const links_text::Reading r = links_text::Read(text, length);
  size_t k = 0;
  while (k < r.requests.size()) {
    // The requests of one line: all resolved before any is built.
    const int line = r.requests[k].line;
    std::vector<Joint> joints;
    for (; k < r.requests.size() && r.requests[k].line == line; k++) {
      Joint j;
      if (!resolve(s, w, add, own, r.requests[k], j)) return FAILED;
      joints.push_back(j);
    }
    for (const Joint& j : joints) {
      const bool d = j.partner != nullptr;
      CPhysicJoint* head;
      if (merge) head = SKELET_JOINTS;
      else head = live_head(w, d ? j.partnerObject : add);
      CPhysicJoint* made = make(w, head, own, j, mode, K);
      if (!made) return FAILED;
      if (!head) {
        if (merge) {
          SKELET_JOINTS = made;
          SKELET_WORLD = w;
        } else {
          s.Physics.AddedLinkJoints[d ? j.partnerObject : add] = made;
        }
      }
      own->jointFriction = friction;
      own->group = add;
      if (d) {
        j.partner->jointFriction = friction;
        j.partner->group = j.partnerObject;
      }
    }
  }
  return r.badLine ? FAILED : result;
}

// Every joint of added object add's chain run on the world's workers.
void tag_parallel(int add) {
  for (CPhysicJoint* j = ActiveScene().Physics.AddedLinkJoints[add]; j; j = j->next) j->threaded = 1;
}

int attribute_links(Variable* v, float friction, int mode, float K, bool mark) {
  QOR& s = ActiveScene();
  const int env = v[0].value_int, add = v[1].value_int;
  if (add < 0) return 0;
  if (!added_number(add) || !s.AddedObjects[add]) return FAILED;
  const char* text = s.AddedObjects[add]->AnimString;
  const int r = text ? process_links(env, add, text, std::strlen(text), friction, mode, K) : 0;
  if (mark && SKELET_LINK_DEFORM && env >= 0 && env < QOR_MAX_OBJECTS && s.PhysicEnvironments[env] &&
      live_head(s.PhysicEnvironments[env], add))
    tag_parallel(add);
  return r;
}

int32_t script_process_links_in_script(Variable* v) { return attribute_links(v, 0.1f, 0, 1.0f, true); }
int32_t script_process_links_in_script_ball(Variable* v) { return attribute_links(v, 0.1f, 1, 1.0f, false); }
int32_t script_process_links_in_script_spring(Variable* v) {
  return attribute_links(v, 0.1f, 2, v[2].value_float, false);
}
int32_t script_process_links_in_script_f(Variable* v) { return attribute_links(v, v[2].value_float, 0, 1.0f, false); }

int32_t script_process_links_in_string(Variable* v) {
  const char* text = v[3].text;
  if (v[1].value_int < 0) return 0;
  if (!text) return FAILED;
  const size_t room = v[3].length > 0 ? (size_t)v[3].length : std::strlen(text);
  return process_links(v[0].value_int, v[1].value_int, text, room, v[2].value_float, 0, 1.0f);
}

int32_t script_start_skelet(Variable*) {
  ACTIVE_SKELET_JOINTS = 1;
  SKELET_JOINTS = nullptr;
  SKELET_WORLD = nullptr;
  return DONE;
}

int32_t script_end_skelet(Variable*) {
  ACTIVE_SKELET_JOINTS = 0;
  // Only a chain its world still lists is touched.
  if (SKELET_JOINTS && SKELET_WORLD && live_in(SKELET_WORLD, SKELET_JOINTS)) {
    SKELET_WORLD->WaitStep();
    for (CPhysicJoint* j = SKELET_JOINTS; j; j = j->next) {
      j->threaded = 1;
      if (LINK_RELAX) j->relaxation = 1;
    }
  }
  SKELET_JOINTS = nullptr;
  SKELET_WORLD = nullptr;
  return DONE;
}

int32_t script_process_links_activate_skelet(Variable* v) {
  SKELET_LINK_DEFORM = v[0].value_int;
  return DONE;
}

// The last added object named "TAG" whose attribute text holds s followed
// by n's digits; -1 when none, or when the text would pass 127 characters.
int32_t script_test_tag_number(Variable* v) {
  const char* text = v[0].text;
  if (!text) return FAILED;
  char wanted[128];
  const size_t len = strnlen(text, 128);
  if (len >= 128) return FAILED;
  const int written = std::snprintf(wanted, sizeof wanted, "%s%d", text, v[1].value_int);
  if (written < 0 || written > 127) return FAILED;
  const QOR& s = ActiveScene();
  int found = -1;
  for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = s.AddedObjects[i];
    if (!o || std::strncmp(o->Name, "TAG", MESH_NAME_SIZE) != 0 || !o->AnimString) continue;
    if (std::strlen(o->AnimString) > 1 && std::strstr(o->AnimString, wanted)) found = i;
  }
  return found;
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kPhysicsLinksRows[] = {
    {"setLinksAdded", as_int<script_process_links_in_script>},
    {"setLinksBallAdded", as_int<script_process_links_in_script_ball>},
    {"setLinksSpringAdded", as_int<script_process_links_in_script_spring>},
    {"setLinksAddedFriction", as_int<script_process_links_in_script_f>},
    {"setLinksAddedString", as_int<script_process_links_in_string>},
    {"startLinksJointsMerge", as_int<script_start_skelet>},
    {"endLinksJointsMerge", as_int<script_end_skelet>},
    {"setLinksSkelet", as_int<script_process_links_activate_skelet>},
    {"getAddedTag", as_int<script_test_tag_number>},
    {"setLinkJoint", as_int<script_set_links>},
    {"setLinkJointProp", as_int<script_set_links_prop>},
    {"setLinkFixed", as_int<script_set_fixed>},
    {"setLinkFixedProp", as_int<script_set_fixed_prop>},
    {"deleteLinkJoint", as_int<script_delete_joint>},
};

}  // namespace

void PhysicsLinkBuiltinsInstall() { qor::registry::bind_builtins(kPhysicsLinksRows); }
