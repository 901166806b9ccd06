// Deformables: the bone tree of a world object (or of a clone's object,
// placed where the clone stands) turned into one small sphere body per
// bone, as new added objects with props in a physics environment, the
// bodies of each parent and child bone joined by a joint. The skinned mesh
// then follows the bodies (DeformableBodies, the frame's bone mapping; a
// clone's bone matrices are written into its own pivot matrices).
//
// The links are chained (one chain of joints the environment solves
// together) when no bone is listed under two nodes and chained links are
// allowed, separate otherwise. In the fixed-up mode, bones at ground level
// (the lowest bone plus 0.1) are held to the world instead of joined.
//
// Also here: deleting a deformable (renumbering the later deformables,
// added objects and clones), removing the joints of one bone body or one
// joint of any chain (the tail of a split chain becomes a chain of its
// own), the rest test, forces on the bodies and the spheres' display.
//
// Numbers come from scripts: a conversion whose world object, tree, clone
// or environment is missing, whose tree has more than 2,048 node ids or an
// id without a node, or that would not fit the deformable table (1,024) or
// the added objects answers -1 and makes nothing.
#include <algorithm>
#include <cmath>
#include <vector>

#include "animation/mapping.h"
#include "animation/tree.h"
#include "foundation/matrix.h"
#include "mesh/object3d.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/world.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/deformables.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using namespace builtins;

int32_t LINK_RELAX = 0;

namespace {

constexpr float kLimit = 0.19634955f;  // pi / 16
constexpr float kDegrees = 57.2957763671875f;
constexpr int kMaxTreeIds = 2048;


CPhysicBody* prop_of(const QOR& s, int a) {
  if (a < 0 || a >= s.nbAddedObjects || a >= QOR_MAX_OBJECTS || !s.AddedObjects[a]) return nullptr;
  return static_cast<CPhysicBody*>(s.AddedObjects[a]->Physic.Extra);
}

CPhysic* world_of(const QOR& s, int env) {
  return env >= 0 && env < QOR_MAX_OBJECTS ? s.PhysicEnvironments[env] : nullptr;
}

bool world_object(const QOR& s, int wo) {
  return wo >= 0 && wo < s.nbWorldObjects && wo < QOR_MAX_OBJECTS && s.WorldObjects[wo];
}

void release_mesh(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

// ---- conversion ----

// What one conversion works with.
struct Conversion {
  QOR* s;
  CPhysic* w;
  CTree* tree;
  std::vector<CNode*> nodes;  // by id, no hole
  int first = 0;              // added object of body 0
  bool chained = false;
};

// The tree's node table when every id below its bound has a node and the
// bound is within the conversion's; false otherwise.
bool table_of(CTree* t, std::vector<CNode*>& nodes) {
  if (!t || !t->root) return false;
  const int n = t->NbEntries();
  if (n < 0 || n > kMaxTreeIds) return false;
  t->NodeTable(nodes);
  for (CNode* x : nodes)
    if (!x) return false;
  return true;
}

// True when no bone is listed as the child of two different nodes.
bool proper_tree(const std::vector<CNode*>& nodes) {
  std::vector<int> lister(nodes.size(), -1);
  for (const CNode* x : nodes)
    for (int k = 0; k < x->nbChildren && k < TREE_CHILD_SLOTS; k++) {
      const CNode* h = x->children[k];
      if (!h || h->id < 0 || h->id >= static_cast<int>(nodes.size())) continue;
      int& l = lister[h->id];
      if (l >= 0 && l != x->id) return false;
      l = x->id;
    }
  return true;
}

// The bone bodies' meshes: one sphere per node id at the bone pivot of the
// current pose placed by M (the object's or the clone's placement), sized
// from the bone lengths, as added objects first .. first + n - 1. The
// rotation of R is baked into the vertices. Lowers the ground level in the
// fixed-up mode.
void upload_added(Conversion& c, const CMatrix& M, const CMatrix& R) {
  QOR& s = *c.s;
  const int n = static_cast<int>(c.nodes.size());
  CObject3D S;
  S.Sphere(0.7f * SCALE_DEFORM, 4);
  float lmin = 10000, lmax = 0;
  for (const CNode* x : c.nodes)
    for (int k = 0; k < x->nbChildren && k < TREE_CHILD_SLOTS; k++) {
      if (!x->children[k]) continue;
      const float L = (x->children[k]->pivot - x->pivot).Norme();
      lmin = std::min(lmin, L);
      lmax = std::max(lmax, L);
    }
  // A tree without links has no bone length: the spheres keep their size.
  const float sz = lmax >= lmin ? (0.3f * lmax + 0.7f * lmin) * 0.5f : 1.0f;
  CMatrix K, I;
  K.Id();
  K.Scaling(sz, sz, sz);
  I.Id();
  float ex, ey, ez;
  R.Eulers(&ex, &ey, &ez);
  const CVector e{ex * kDegrees, ey * kDegrees, ez * kDegrees};
  for (int i = 0; i < n; i++) {
    CNode* X = c.nodes[i];
    const CVector p = i < c.tree->nbMatrices ? X->pivot * c.tree->matrices[i] : X->pivot;
    CObject3D* B = S.Duplicate2();
    B->Apply(K, I);
    B->Coo = p * M;
    B->Rot = e;
    if (JointsNodeUpFixed && B->Coo.y < valuemaxJointsNodeUpFixed) valuemaxJointsNodeUpFixed = B->Coo.y;
    X->bodyIndex = i;
    B->CalculateNormals(-1);
    CMatrix Q;
    Q.Id();
    Q.RotationDegre(B->Rot);
    B->Apply(Q, Q);
    B->Rot = {0, 0, 0};
    B->Placed = 0;
    s.AddedObjects[c.first + i] = B;
  }
  S.Free();
}

// The body joint of a link: rigid, or a spring of stiffness k; a new chain
// when chain is null, else appended to it.
CPhysicJoint* body_joint(CPhysic* w, CPhysicJoint* chain, CPhysicBody* BY, CPhysicBody* BX, const CVector& aY,
                         const CVector& aX) {
  const float k = JointsNodeSpring;
  if (!chain) return k > 0 ? w->AddBaseJointSpring(BY, BX, aY, aX, k) : w->AddBaseJoint(BY, BX, aY, aX);
  return k > 0 ? chain->AddJointSpring(BY, BX, aY, aX, k) : chain->AddJoint(BY, BX, aY, aX);
}

enum Mark { NONE, LIMIT, PARALLEL };

// The joints of node X's links, then of its children's.
void joints_node(Conversion& c, CNode* X, CPhysicJoint* chain) {
  CTree& T = *c.tree;
  if (X->id < 0 || X->id >= TREE_MAX_IDS || T.visited[X->id]) return;
  T.visited[X->id] = 1;
  QOR& s = *c.s;
  CPhysicJoint* prev = chain;
  const float k = JointsNodeSpring;
  const bool fixedUp = JointsNodeUpFixed;
  for (int j = 0; j < X->nbChildren && j < TREE_CHILD_SLOTS; j++) {
    CNode* Y = X->children[j];
    if (!Y) continue;
    const int aXn = c.first + X->bodyIndex, aYn = c.first + Y->bodyIndex;
    CPhysicBody* BX = prop_of(s, aXn);
    CPhysicBody* BY = prop_of(s, aYn);
    if (!BX || !BY) continue;
    const CVector pX = s.AddedObjects[aXn]->Coo, pY = s.AddedObjects[aYn]->Coo;
    const CVector Q = k > 0 ? (pX + pY) * 0.5f : pX * 0.7f + pY * 0.3f;
    // The bodies' rotations were baked: the anchors are plain differences.
    const CVector aY = Q - pY, aX = Q - pX;
    const float H = valuemaxJointsNodeUpFixed;
    const bool xRaised = pX.y >= H, yRaised = pY.y > H;
    CPhysicJoint* J = nullptr;
    Mark mark = NONE;
    if (!c.chained) {
      if (!fixedUp) {
        J = body_joint(c.w, nullptr, BY, BX, aY, aX);
        mark = k > 0 ? NONE : LIMIT;
      } else if (k <= 0 || !prev) {
        // The fixed joint holds X's body at the child's point, its anchor
        // on that point.
        if (xRaised) J = body_joint(c.w, nullptr, BY, BX, aY, aX);
        else if (yRaised) J = c.w->AddBaseJointFixed(pY, BX, pY - pX);
        if (J) mark = LIMIT;
        if (k > 0) prev = J;
      } else {
        if (xRaised) J = body_joint(c.w, prev, BY, BX, aY, aX);
        else if (yRaised) J = prev->Fixe(pY, BX, pY - pX);
        if (J) mark = LIMIT;
      }
    } else {
      if (!fixedUp || xRaised) J = body_joint(c.w, prev, BY, BX, aY, aX);
      else if (yRaised) J = prev ? prev->Fixe(pX, BY, pX - pY) : c.w->AddBaseJointFixed(pX, BY, pX - pY);
      if (J) mark = PARALLEL;
      if (!prev && (J || fixedUp)) prev = J;
    }
    if (J) {
      if (mark == LIMIT && REAL_LINK_DEFORM == 0) J->limit = kLimit;
      if (mark == PARALLEL) J->threaded = 1;
      if (LINK_RELAX) J->relaxation = 1;
    }
    if (Y != T.root) joints_node(c, Y, J);
  }
}

// Boxes of the added objects from m0 on, in the scene's own lights.
int boxes_first = 0;
void boxes_from(QOR& s, int m0) {
  boxes_first = m0;
  if (&s == &Scene) s.BoxesAdded(m0);
  else secondary::WithSceneLights(&s, [](QOR* q) { q->BoxesAdded(boxes_first); });
}

// Bodies, props and joints of a conversion whose bone meshes are in place:
// deformable D = nbDeformables. `visible` shows the spheres.
int make_deformable(Conversion& c, int env, int wo, int mode, bool visible) {
  QOR& s = *c.s;
  const int n = static_cast<int>(c.nodes.size());
  const int D = s.Physics.nbDeformables;
  ScenePhysics::Deformable& d = s.Physics.Deformables[D];
  d = ScenePhysics::Deformable{};
  d.firstAdded = c.first;
  // The props are made on objects the scene counts.
  s.nbAddedObjects = c.first + n;
  for (int i = 0; i < n; i++) {
    const int a = c.first + i;
    s.AddedVisible[a] = visible ? 1 : 0;
    s.AddedAnimated[a] = 0;
    s.Physics.AddedPropShape[a] = static_cast<uint8_t>(MESH_STYLE_DEFORMABLE & 0xff);
    s.AddedInstanceOf[a] = -1;
    s.CreateVertexBufferAdded(a);
    AddPropToEnvironment(s, env, a);
    if (CPhysicBody* b = prop_of(s, a)) {
      b->jointFriction = JointsNodeUpFixed ? DEFORMABLE_FRICTION_FIXED : DEFORMABLE_FRICTION;
      b->group = c.first;
      b->jointed = 1;
      b->linkedCollision = BOOLEAN_LINKED_COLLISION ? 1 : 0;
    }
  }
  d.endAdded = c.first + n;
  s.Physics.WorldDeformables[wo] = D;
  d.environment = env;
  d.worldObject = wo;
  d.firstJoint = c.w->jointCount;
  c.chained = proper_tree(c.nodes) && REAL_LINK_DEFORM != 0;
  c.tree->ResetFlags();
  joints_node(c, c.tree->root, nullptr);
  c.tree->ResetFlags();
  d.endJoint = c.w->jointCount;
  d.mode = mode;
  s.Physics.nbDeformables = D + 1;
  return D;
}

// The checks shared by the conversions: the tree's table, room for n
// bodies and one deformable.
bool room_for(const QOR& s, int n) {
  return s.Physics.nbDeformables >= 0 && s.Physics.nbDeformables < QOR_MAX_DEFORMABLES && s.nbAddedObjects >= 0 &&
         s.nbAddedObjects + n <= QOR_MAX_OBJECTS;
}

int generate_deformable(int env, int wo, int mode) {
  QOR& s = ActiveScene();
  CPhysic* w = world_of(s, env);
  if (!w || !world_object(s, wo)) return FAILED;
  CTree* T = s.WorldTrees[wo];
  if (!T || !T->root) return FAILED;
  if (T->mappingState >= 0) return 0;  // converted once already
  Conversion c{&s, w, T, {}};
  if (!table_of(T, c.nodes) || !room_for(s, static_cast<int>(c.nodes.size()))) return FAILED;
  w->WaitStep();
  const CObject3D* O = s.WorldObjects[wo];
  CMatrix R, M;
  R.Id();
  R.RotationDegre(O->Rot);
  M = R;
  M.Translation(O->Coo);
  const int n = static_cast<int>(c.nodes.size());
  T->MatrixPalette();
  T->mappingState = s.nbAddedObjects;
  c.first = s.nbAddedObjects;
  if (n > 0) {
    valuemaxJointsNodeUpFixed = 100000;
    upload_added(c, M, R);
    valuemaxJointsNodeUpFixed += 0.1f;
    const int D = make_deformable(c, env, wo, mode, false);
    s.Physics.Deformables[D].rotation = O->Rot;
  }
  boxes_from(s, c.first);
  return s.Physics.nbDeformables - 1;
}

// ---- clone conversion ----

// A clone's bone matrices from its bodies: -pivot, the clone's rotation,
// then the body's world matrix.
void clone_mapping(QOR& s, QORClone& cl, CTree* T) {
  std::vector<CNode*> nodes;
  T->NodeTable(nodes);
  CMatrix Rc;
  Rc.Id();
  Rc.RotationDegre(cl.rotation);
  for (CNode* X : nodes) {
    if (!X || X->id >= cl.pivots.count) continue;
    const CPhysicBody* b = prop_of(s, cl.deformablePivot + X->bodyIndex);
    if (!b) continue;
    CMatrix P;
    P.Id();
    P.Translation(-X->pivot.x, -X->pivot.y, -X->pivot.z);
    cl.pivots.m[X->id] = P * Rc * b->ActualMatrix();
  }
}

bool clone_number(int c) { return c >= 0 && c < QOR_MAX_CLONES; }

int clone_deformable(int clone, int wo, int env, int mode) {
  QOR& s = ActiveScene();
  CPhysic* w = world_of(s, env);
  if (!clone_number(clone) || !w || !world_object(s, wo)) return FAILED;
  QORClone& cl = s.Clones[clone];
  CTree* T = s.WorldTrees[wo];
  if (!T || !T->root || s.WorldObjects[wo]->nKeys != 0 || cl.matrixMode != 0) return FAILED;
  Conversion c{&s, w, T, {}};
  if (!table_of(T, c.nodes) || !room_for(s, static_cast<int>(c.nodes.size()))) return FAILED;
  const int n = static_cast<int>(c.nodes.size());
  if (!cl.pivots.Reset(n > 0 ? n : 1)) return FAILED;
  w->WaitStep();
  cl.matrixMode = 1;
  cl.deformableState = -1;
  CMatrix R2, M;
  R2.Id();
  R2.Scaling(cl.scale);
  R2.RotationDegre(cl.rotation);
  M = R2;
  M.Translation(cl.position);
  T->InterpolateKeys(cl.key1, cl.key2, cl.interpolation1);
  T->MatrixPalette();
  if (n == 0) return s.Physics.nbDeformables - 1;
  for (int i = 0; i < n && i < T->nbMatrices; i++) cl.pivots.m[i] = T->matrices[i];
  // The clone is drawn by its own matrices, world matrices of its bones.
  cl.pivotsInUse = 1;
  valuemaxJointsNodeUpFixed = 100000;
  c.first = s.nbAddedObjects;
  upload_added(c, M, R2);
  valuemaxJointsNodeUpFixed += 0.1f;
  cl.deformablePivot = static_cast<int16_t>(c.first);
  const int D = make_deformable(c, env, wo, mode, true);
  if (w->jointCount > 0 && w->joints[w->jointCount - 1])
    w->joints[w->jointCount - 1]->relaxation = DEFORMABLE_RELAXATION;
  s.Physics.Deformables[D].endJoint = w->jointCount;
  cl.deformable = static_cast<int16_t>(D);
  boxes_from(s, c.first);
  clone_mapping(s, cl, T);
  return s.Physics.nbDeformables - 1;
}

// The deformable a clone converted into, or -1.
int clone_deformable_of(const QOR& s, int clone) {
  if (!clone_number(clone)) return -1;
  const QORClone* cl = &s.Clones[clone];
  if (!cl || cl->deformableState != -1 || !DeformableNumber(s, cl->deformable)) return -1;
  return cl->deformable;
}

// ---- joints and deletion ----

// Takes entry i out of w's base joints (later entries move down) and
// forgets it where an added object named it.
void remove_base(QOR& s, CPhysic* w, int i) {
  CPhysicJoint* h = w->joints[i];
  for (int k = i; k + 1 < w->jointCount; k++) w->joints[k] = w->joints[k + 1];
  w->joints[--w->jointCount] = nullptr;
  for (CPhysicJoint*& a : s.Physics.AddedLinkJoints)
    if (a == h) a = nullptr;
}

// The chain from J0 rebuilt as a new chain at the end of w's base joints,
// every kind carried with its values; null when J0 is null or nothing of
// it could be made. The old joints are left to the caller.
CPhysicJoint* rebuild_chain(CPhysic* w, const CPhysicJoint* J0) {
  CPhysicJoint* head = nullptr;
  CPhysicJoint* last = nullptr;
  for (const CPhysicJoint* o = J0; o; o = o->next) {
    CPhysicJoint* j = CPhysicJoint::Make(o->type, o->bodyA, o->bodyB, o->anchorA, o->anchorB, o->fixedPoint, o->axisA,
                                         o->axisB, o->stiffness, head);
    if (!j) continue;
    j->limit = o->limit;
    j->relaxation = o->relaxation;
    j->threaded = o->threaded;
    if (!head) {
      if (w->AddBaseJointChain(j) < 0) {
        delete j;
        return nullptr;
      }
      head = j;
    } else {
      last->next = j;
    }
    last = j;
  }
  return head;
}

void release_chain(CPhysicJoint* j) {
  while (j) {
    CPhysicJoint* next = j->next;
    delete j;
    j = next;
  }
}

// Joint J (not the head) of H's chain removed: the chain ends before it,
// its tail becomes a new chain.
void cut_after(CPhysic* w, CPhysicJoint* H, CPhysicJoint* J) {
  CPhysicJoint* before = H;
  while (before->next != J) before = before->next;
  before->next = nullptr;
  CPhysicJoint* R = J->next;
  J->next = nullptr;
  delete J;
  if (R) {
    rebuild_chain(w, R);
    release_chain(R);
  }
}

// Lowers the joint ranges of the deformables after d by one.
void lower_ranges_after(QOR& s, int d) {
  for (int e = d + 1; e < s.Physics.nbDeformables; e++) {
    s.Physics.Deformables[e].firstJoint--;
    s.Physics.Deformables[e].endJoint--;
  }
}

int32_t del_joint_deformable(Variable* v) {
  QOR& s = ActiveScene();
  const int n = v[0].value_int, add = v[1].value_int;
  if (!DeformableNumber(s, n)) return FAILED;
  ScenePhysics::Deformable& d = s.Physics.Deformables[n];
  CPhysic* w = world_of(s, d.environment);
  if (!w) return DONE;
  CPhysicBody* B = prop_of(s, add);
  if (!B || d.firstJoint >= d.endJoint) return DONE;
  w->WaitStep();
  int i = d.firstJoint, e = std::min(d.endJoint, w->jointCount);
  while (i < e) {
    CPhysicJoint* H = w->joints[i];
    CPhysicJoint* J = H;
    while (J && J->bodyA != B) J = J->next;
    if (!J) {
      i++;
      continue;
    }
    B->jointed = 0;
    if (J == H) {
      CPhysicJoint* R = H->next;
      H->next = nullptr;
      for (CPhysicJoint*& a : s.Physics.AddedLinkJoints)
        if (a == H) a = R;
      delete H;
      if (R) {
        w->joints[i] = R;
        i++;
      } else {
        remove_base(s, w, i);
        d.endJoint--;
        lower_ranges_after(s, n);
        e--;
      }
    } else {
      cut_after(w, H, J);
      i++;
    }
  }
  return DONE;
}

int32_t delete_link(Variable* v) {
  QOR& s = ActiveScene();
  const int env = v[0].value_int, n = v[1].value_int, k = v[2].value_int;
  CPhysic* w = world_of(s, env);
  if (!w || n < 0 || n >= w->jointCount || !w->joints[n]) return DONE;
  w->WaitStep();
  CPhysicJoint* H = w->joints[n];
  if (k > 0) {
    CPhysicJoint* J = H;
    for (int step = 0; J && step < k; step++) J = J->next;
    if (J) cut_after(w, H, J);
    return DONE;
  }
  CPhysicJoint* R = H->next;
  H->next = nullptr;
  for (CPhysicJoint*& a : s.Physics.AddedLinkJoints)
    if (a == H) a = R;
  delete H;
  if (R) {
    w->joints[n] = R;
    return DONE;
  }
  remove_base(s, w, n);
  for (int e = 0; e < s.Physics.nbDeformables; e++)
    if (s.Physics.Deformables[e].firstJoint > n) {
      s.Physics.Deformables[e].firstJoint--;
      s.Physics.Deformables[e].endJoint--;
    }
  return DONE;
}

// Added object a0 removed: the later objects and their per-object entries
// move down by one.
void remove_added(QOR& s, int a0) {
  if (s.SuperRendu || s.AddedVB[a0] || s.AddedEdgeVB[a0]) s.SRCleanWOAdded(a0);
  CObject3D*& o = s.AddedObjects[a0];
  if (o && o->Physic.Extra) static_cast<CPhysicBody*>(o->Physic.Extra)->mesh = nullptr;
  release_mesh(s.Physics.PropMeshes[a0]);
  release_mesh(o);  // its prop leaves its world with it
  const int last = s.nbAddedObjects - 1;
  for (int a = a0; a < last; a++) {
    s.AddedObjects[a] = s.AddedObjects[a + 1];
    s.AddedEdgeVB[a] = s.AddedEdgeVB[a + 1];
    s.AddedVB[a] = s.AddedVB[a + 1];
    s.AddedMorphVB[a] = s.AddedMorphVB[a + 1];
    s.Physics.PropMeshes[a] = s.Physics.PropMeshes[a + 1];
    s.AddedVisible[a] = s.AddedVisible[a + 1];
    s.AddedAnimated[a] = s.AddedAnimated[a + 1];
    s.Physics.AddedPropShape[a] = s.Physics.AddedPropShape[a + 1];
    s.AddedPhysicEnv[a] = s.AddedPhysicEnv[a + 1];
    s.Physics.AddedLinkJoints[a] = s.Physics.AddedLinkJoints[a + 1];
  }
  s.AddedObjects[last] = nullptr;
  s.AddedEdgeVB[last] = nullptr;
  s.AddedVB[last] = nullptr;
  s.AddedMorphVB[last] = nullptr;
  s.Physics.PropMeshes[last] = nullptr;
  s.Physics.AddedLinkJoints[last] = nullptr;
  s.AddedPhysicEnv[last] = PHYSIC_ENV_NONE;
  s.AddedVisible[last] = 0;
  s.nbAddedObjects = last;
}

int32_t delete_deformable(Variable* v) {
  QOR& s = ActiveScene();
  const int n = v[0].value_int;
  if (!DeformableNumber(s, n)) return DONE;
  const ScenePhysics::Deformable d = s.Physics.Deformables[n];
  const int a0 = d.firstAdded, m = d.endAdded - d.firstAdded;
  const int j0 = d.firstJoint, j1 = d.endJoint;
  // Without its environment the deformable stays as it is.
  CPhysic* w = world_of(s, d.environment);
  if (!w) return DONE;
  w->WaitStep();
  if (world_object(s, d.worldObject) && s.WorldTrees[d.worldObject])
    s.WorldTrees[d.worldObject]->mappingState = TREE_MAPPING_DELETED;
  s.Clones.each_built([&](QORClone& c) {
    if (c.deformableState != -1 || c.type != CLONE_WORLD) return;
    if (c.deformable == n) {
      c.deformable = -1;
    } else if (c.deformable > n) {
      c.deformable--;
      c.deformablePivot = static_cast<int16_t>(c.deformablePivot - m);
    }
  });
  for (int e = n; e + 1 < s.Physics.nbDeformables; e++) {
    s.Physics.Deformables[e] = s.Physics.Deformables[e + 1];
    s.Physics.Deformables[e].firstAdded -= m;
    s.Physics.Deformables[e].endAdded -= m;
    s.Physics.Deformables[e].firstJoint -= j1 - j0;
    s.Physics.Deformables[e].endJoint -= j1 - j0;
  }
  s.Physics.nbDeformables--;
  for (int k = 0; k < m && a0 >= 0 && a0 < s.nbAddedObjects; k++) remove_added(s, a0);
  for (int k = 0; k < j1 - j0 && j0 >= 0 && j0 < w->jointCount; k++) {
    CPhysicJoint* h = w->joints[j0];
    remove_base(s, w, j0);
    release_chain(h);
  }
  return DONE;
}

int static_deformable(int n, float limit) {
  const QOR& s = ActiveScene();
  if (!DeformableNumber(s, n)) return 0;
  const ScenePhysics::Deformable& d = s.Physics.Deformables[n];
  int r = 1;
  for (int a = d.firstAdded; a < d.endAdded; a++) {
    const CPhysicBody* b = prop_of(s, a);
    if (!b || b->resting) continue;
    if (b->velocity.Norme() > limit || b->angularVelocity.Norme() > limit) r = 0;
  }
  return r;
}

int32_t is_static(Variable* v) { return static_deformable(v[0].value_int, 0.25f); }
int32_t is_static_seuil(Variable* v) { return static_deformable(v[0].value_int, 0.25f * v[1].value_float); }

// ---- forces and display ----

enum ForcePoint { OWN, FIRST_BODY, AT };

void push_bodies(QOR& s, int d, const CVector& f, ForcePoint where, const CVector& at) {
  if (!DeformableNumber(s, d) || !std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.z)) return;
  const ScenePhysics::Deformable& D = s.Physics.Deformables[d];
  const CPhysicBody* first = prop_of(s, D.firstAdded);
  for (int a = D.firstAdded; a < D.endAdded; a++) {
    CPhysicBody* b = prop_of(s, a);
    if (!b) continue;
    b->resting = 0;
    // A push for the next step, at the point it acts on: away from the
    // body's centre it turns the body too.
    b->force = f * b->mass;
    b->impulse = b->force;
    b->impulsePoint = where == OWN ? b->position : where == FIRST_BODY ? (first ? first->position : b->position) : at;
    b->staticCountdown = STATIC_METHOD_VALUE;
  }
}

CVector xyz(Variable* v) { return {v[1].value_float, v[2].value_float, v[3].value_float}; }

int32_t force_deformable(Variable* v) {
  push_bodies(ActiveScene(), v[0].value_int, xyz(v), OWN, {});
  return DONE;
}
int32_t couple_deformable(Variable* v) {
  push_bodies(ActiveScene(), v[0].value_int, xyz(v), FIRST_BODY, {});
  return DONE;
}
int32_t force_clone_deformable(Variable* v) {
  QOR& s = ActiveScene();
  push_bodies(s, clone_deformable_of(s, v[0].value_int), xyz(v), OWN, {});
  return DONE;
}
int32_t couple_clone_deformable(Variable* v) {
  QOR& s = ActiveScene();
  const int d = clone_deformable_of(s, v[0].value_int);
  if (d >= 0) push_bodies(s, d, xyz(v), AT, s.Clones[v[0].value_int].position);
  return DONE;
}
int32_t forcelocal_clone_deformable(Variable* v) {
  QOR& s = ActiveScene();
  const float* G = VectorArg(v[4]);
  const int d = clone_deformable_of(s, v[0].value_int);
  if (G && d >= 0 && std::isfinite(G[0]) && std::isfinite(G[1]) && std::isfinite(G[2]))
    push_bodies(s, d, xyz(v), AT, {G[0], G[1], G[2]});
  return DONE;
}

void draw_bones(QOR& s, int d, int onoff) {
  if (!DeformableNumber(s, d)) return;
  for (int a = s.Physics.Deformables[d].firstAdded; a < s.Physics.Deformables[d].endAdded && a < QOR_MAX_OBJECTS; a++)
    if (a >= 0) s.AddedVisible[a] = static_cast<uint8_t>(onoff & 0xff);
}

int32_t draw_bones_deformable(Variable* v) {
  draw_bones(ActiveScene(), v[0].value_int, v[1].value_int);
  return DONE;
}
int32_t draw_clone_bones_deformable(Variable* v) {
  QOR& s = ActiveScene();
  draw_bones(s, clone_deformable_of(s, v[0].value_int), v[1].value_int);
  return DONE;
}

// ---- tunables, conversions and getters ----

int convert(Variable* v, float k, bool up, int mode) {
  JointsNodeSpring = k;
  JointsNodeUpFixed = up;
  return generate_deformable(v[0].value_int, v[1].value_int, mode);
}

int32_t to_deformable(Variable* v) { return convert(v, -1.0f, false, 1); }
int32_t to_deformable_s(Variable* v) { return convert(v, v[2].value_float, false, 0); }
int32_t to_deformable_fixup(Variable* v) { return convert(v, -1.0f, true, 0); }
int32_t to_deformable_fixup_s(Variable* v) { return convert(v, v[2].value_float, true, 0); }

int clone_convert(Variable* v, float k, bool up, int mode) {
  JointsNodeSpring = k;
  JointsNodeUpFixed = up;
  return clone_deformable(v[0].value_int, v[1].value_int, v[2].value_int, mode);
}

int32_t clone_plain(Variable* v) { return clone_convert(v, -1.0f, false, 1); }
int32_t clone_spring(Variable* v) { return clone_convert(v, v[3].value_float, false, 1); }
int32_t clone_fixup(Variable* v) { return clone_convert(v, -1.0f, true, 1); }
int32_t clone_fixup_spring(Variable* v) { return clone_convert(v, v[3].value_float, true, 1); }
int32_t clone_smooth(Variable* v) { return clone_convert(v, -1.0f, false, 0); }
int32_t clone_smooth_fixup(Variable* v) { return clone_convert(v, -1.0f, true, 0); }

int32_t clone_matrix(Variable* v) {
  QOR& s = ActiveScene();
  const int c = v[0].value_int;
  if (clone_deformable_of(s, c) < 0) return DONE;
  QORClone& cl = s.Clones[c];
  const int wo = s.Physics.Deformables[cl.deformable].worldObject;
  if (world_object(s, wo) && s.WorldTrees[wo] && cl.pivots.m) clone_mapping(s, cl, s.WorldTrees[wo]);
  return DONE;
}

int32_t clone_pivot(Variable* v) {
  QOR& s = ActiveScene();
  const int c = v[0].value_int;
  if (!clone_number(c)) return FAILED;
  const QORClone* cl = &s.Clones[c];
  return (cl ? cl->deformablePivot : 0) + v[1].value_int;
}

int32_t set_scale(Variable* v) {
  if (std::isfinite(v[0].value_float)) SCALE_DEFORM = v[0].value_float;
  return DONE;
}
int32_t set_relaxation(Variable* v) {
  DEFORMABLE_RELAXATION = v[0].value_int;
  return DONE;
}
int32_t set_reallink(Variable* v) {
  REAL_LINK_DEFORM = v[0].value_int;
  LINK_RELAX = v[1].value_int;
  return DONE;
}
int32_t set_prop(Variable* v) {
  MESH_STYLE_DEFORMABLE = v[0].value_int;
  return DONE;
}
int32_t set_friction(Variable* v) {
  if (v[0].value_float >= 0) DEFORMABLE_FRICTION = v[0].value_float;
  if (v[1].value_float >= 0) DEFORMABLE_FRICTION_FIXED = v[1].value_float;
  return DONE;
}
int32_t set_collision(Variable* v) {
  BOOLEAN_LINKED_COLLISION = v[0].value_int == 1;
  return DONE;
}

int32_t nb_deformable(Variable*) { return ActiveScene().Physics.nbDeformables; }

template <int32_t ScenePhysics::Deformable::*Field>
int32_t field_of(Variable* v) {
  const QOR& s = ActiveScene();
  const int n = v[0].value_int;
  return DeformableNumber(s, n) ? s.Physics.Deformables[n].*Field : FAILED;
}

int32_t nb_bones(Variable* v) {
  const QOR& s = ActiveScene();
  const int n = v[0].value_int;
  return DeformableNumber(s, n) ? s.Physics.Deformables[n].endAdded - s.Physics.Deformables[n].firstAdded : FAILED;
}

int32_t deformable_matrices(Variable* v) {
  QOR& s = ActiveScene();
  const int wo = v[0].value_int;
  if (!world_object(s, wo)) return DONE;
  CTree* t = s.WorldTrees[wo];
  if (!t || !t->root || t->mappingState < 0 || t->mappingState == TREE_MAPPING_DELETED) return DONE;
  RagdollBodies bodies;
  if (DeformableBodies(s, wo, &bodies)) MappingWOTree(*t, bodies);
  return DONE;
}

int32_t tree_bones(Variable* v) {
  QOR& s = ActiveScene();
  const int wo = v[0].value_int;
  if (!world_object(s, wo) || !s.WorldTrees[wo] || !s.WorldTrees[wo]->root) return 0;
  return s.WorldTrees[wo]->NbEntries();
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kPhysicsDeformableRows[] = {
    {"setWOtoDeformable", as_int<to_deformable>},
    {"setWOtoDeformableSpring", as_int<to_deformable_s>},
    {"setWOtoDeformableFixedUp", as_int<to_deformable_fixup>},
    {"setWOtoDeformableSpringFixedUp", as_int<to_deformable_fixup_s>},
    {"setSizeDeformable", as_int<set_scale>},
    {"setDeformableRelaxation", as_int<set_relaxation>},
    {"setDeformablesParams", as_int<set_reallink>},
    {"setDeformablesProp", as_int<set_prop>},
    {"setDeformableFriction", as_int<set_friction>},
    {"setDeformableCollision", as_int<set_collision>},
    {"numberDeformable", as_int<nb_deformable>},
    {"getAddedDeformable", as_int<field_of<&ScenePhysics::Deformable::firstAdded>>},
    {"getNbAddedDeformable", as_int<nb_bones>},
    {"getStartJointAddedDeformable", as_int<field_of<&ScenePhysics::Deformable::firstAdded>>},
    {"getEndJointAddedDeformable", as_int<field_of<&ScenePhysics::Deformable::endAdded>>},
    {"getStartJointDeformable", as_int<field_of<&ScenePhysics::Deformable::firstJoint>>},
    {"getEndJointDeformable", as_int<field_of<&ScenePhysics::Deformable::endJoint>>},
    {"setDeformableMatrices", as_int<deformable_matrices>},
    {"deleteJointDeformable", as_int<del_joint_deformable>},
    {"deleteLink", as_int<delete_link>},
    {"deleteDeformable", as_int<delete_deformable>},
    {"isStaticDeformable", as_int<is_static>},
    {"isStaticDeformableParam", as_int<is_static_seuil>},
    {"setCloneDeformable", as_int<clone_plain>},
    {"setCloneDeformableSpring", as_int<clone_spring>},
    {"setCloneDeformableFixedUp", as_int<clone_fixup>},
    {"setCloneDeformableSpringFixedUp", as_int<clone_fixup_spring>},
    {"setCloneDeformableSmooth", as_int<clone_smooth>},
    {"setCloneDeformableSmoothFixedUp", as_int<clone_smooth_fixup>},
    {"setCloneDeformableMatrix", as_int<clone_matrix>},
    {"getCloneDeformablePivot", as_int<clone_pivot>},
    {"setDeformableForce", as_int<force_deformable>},
    {"setDeformableCouple", as_int<couple_deformable>},
    {"setCloneDeformableForce", as_int<force_clone_deformable>},
    {"setCloneDeformableCouple", as_int<couple_clone_deformable>},
    {"setCloneDeformableForceLocal", as_int<forcelocal_clone_deformable>},
    {"setDrawBonesDeformable", as_int<draw_bones_deformable>},
    {"setDrawCloneBonesDeformable", as_int<draw_clone_bones_deformable>},
    {"getNbTreeBones", as_int<tree_bones>},
};

}  // namespace

void PhysicsDeformableBuiltinsInstall() { qor::registry::bind_builtins(kPhysicsDeformableRows); }
