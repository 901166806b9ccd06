#include "scene/builtins/physics/collision_move.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "mesh/bounds.h"
#include "mesh/bsp/collisionmesh.h"
#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "mesh/editing/pobfit.h"
#include "physics/body.h"
#include "physics/motion.h"
#include "physics/world.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

namespace {

// The cached body and the added-object number it was made for.
int32_t selected_temp_fastworld = -1;
CPhysicBody* op_temp_fastworld = nullptr;
bool collision_move_stepped = false;

constexpr int kCollisionMoveSteps = 50;
constexpr float kCollisionMoveDt = 0.02f;

void collision_move_release(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

// The private world of one call: whatever way the call leaves, the body
// goes out of its table and the world is reset, freed, its workers
// stopped and deleted, and the combined mesh released.
struct CollisionMoveWorld {
  std::unique_ptr<CPhysic> world = std::make_unique<CPhysic>();
  CObject3D* combined = nullptr;
  CPhysicBody* body = nullptr;

  CollisionMoveWorld() = default;
  CollisionMoveWorld(const CollisionMoveWorld&) = delete;
  CollisionMoveWorld& operator=(const CollisionMoveWorld&) = delete;
  ~CollisionMoveWorld() {
    if (body && world->isTemporary(body)) world->delTemporary(body);
    world->Reset();
    world->Free();
    world->KillTHs();
    world.reset();
    collision_move_release(combined);
  }
};

bool finite_box(const CObject3D* o) {
  return std::isfinite(o->XMin) && std::isfinite(o->XMax) && std::isfinite(o->YMin) && std::isfinite(o->YMax) &&
         std::isfinite(o->ZMin) && std::isfinite(o->ZMax);
}

bool has_faces(const CObject3D* o) { return o && o->Faces && o->Vertices && o->nFaces > 0 && o->nVertices > 0; }

// The orientation matrix of the body, its placement and world inertia.
void collision_move_matrices(CPhysicBody& b) {
  RefreshMatrices(b);
  Calc(&b);
}

// The square root the contact rule takes: values below the smallest
// normal float count as 0.
float collision_move_length(const CVector& v) {
  const float s = v.NormeCarree();
  return s < 1.17549435e-38f ? 0.0f : std::sqrt(s);
}

}  // namespace

bool inter(const CObject3D* a, const CObject3D* b) {
  if (!a || !b) return false;
  return a->XMax >= b->XMin && a->YMax >= b->YMin && a->ZMax >= b->ZMin && a->XMin <= b->XMax &&
         a->YMin <= b->YMax && a->ZMin <= b->ZMax;
}

CPhysicBody* AddProp(CPhysic* w, CObject3D* obj) {
  if (!w || !has_faces(obj)) return nullptr;
  auto* b = new CPhysicBody;
  // The box tree is fitted to a copy whose faces all carry tag 0; the
  // object's own work words stay as they are.
  CObject3D* K = obj->Duplicate2();
  for (int f = 0; f < K->nFaces; f++) K->Faces[f].tag = 0;
  CPOBGenerator fit;
  b->pob = fit.BodyBox(K);
  b->IsAFullMesh();
  CalculateSphereFaceOnCoef1(K);
  b->mesh = K;
  const float r = K->CalculateRadius();
  obj->Radius = r;
  b->InitRadius(r);
  b->SetMass(1.0f);
  b->SetRestitution(0.0f);
  b->ResetWoQ();
  b->InertiaTensor();
  b->position = obj->Coo;
  b->velocity = b->force = b->torque = b->angularVelocity = {0, 0, 0};
  b->previousVelocity = b->previousAngularVelocity = b->stepVelocity = b->stepAngularVelocity = {0, 0, 0};
  b->orientation.Id();
  b->stepOrientation = b->previousOrientation = b->orientation;
  b->resting = 1;
  b->SetEulerOrientation(obj->Rot.x, obj->Rot.y, obj->Rot.z);
  b->staticCountdown = 0;
  b->hitFlag = 0;
  if (w->addTemporary(b) < 0) {
    DelProp(b);
    return nullptr;
  }
  return b;
}

void DelProp(CPhysicBody* body) {
  if (!body) return;
  CObject3D* copy = body->mesh;
  body->mesh = nullptr;
  // The destructor takes the body out of the world that lists it and frees
  // its box tree, sphere tree and partition.
  delete body;
  collision_move_release(copy);
}

void Calc(CPhysicBody* body) {
  if (!body || !body->mesh) return;
  CObject3D* o = body->mesh;
  o->Calculate(&body->worldMatrix, &body->rotationMatrix);
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    if (F.v0 && F.v1 && F.v2) F.colCenter = (F.v0->Calc + F.v1->Calc + F.v2->Calc) * 0.333333343f;
  }
}

void PhysicCollisionFastWorld(QOR* scene, int n, const CVector& move) {
  collision_move_stepped = false;
  if (!scene || n < 0 || n >= scene->nbAddedObjects || n >= QOR_MAX_OBJECTS) return;
  CObject3D* M = scene->AddedObjects[n];
  if (!has_faces(M) || !std::isfinite(move.x) || !std::isfinite(move.y) || !std::isfinite(move.z)) return;

  // The neighbourhood: the cube of half side 1.5 x radius around M.
  scene->Boxes();
  for (int j = 0; j < scene->nbAddedObjects && j < QOR_MAX_OBJECTS; j++)
    if (scene->AddedObjects[j]) WorldBox(scene->AddedObjects[j]);
  // The radius is measured here: the scene's box pass leaves instances
  // and objects it has not reached yet without one.
  M->Radius = M->CalculateRadius();
  const float h = 1.5f * M->Radius;
  M->XMin = M->Coo.x - h, M->XMax = M->Coo.x + h;
  M->YMin = M->Coo.y - h, M->YMax = M->Coo.y + h;
  M->ZMin = M->Coo.z - h, M->ZMax = M->Coo.z + h;
  std::vector<CObject3D*> nearWorld, nearAdded;
  long long nv = 0, nf = 0;
  auto take = [&](CObject3D* o, std::vector<CObject3D*>& into) {
    if (!has_faces(o) || o == M || !finite_box(o) || !inter(o, M)) return;
    into.push_back(o);
    nv += o->nVertices;
    nf += o->nFaces;
  };
  for (int i = 0; i < scene->nbWorldObjects && i < QOR_MAX_OBJECTS; i++) take(scene->WorldObjects[i], nearWorld);
  for (int j = 0; j < scene->nbAddedObjects && j < QOR_MAX_OBJECTS; j++)
    if (j != n) take(scene->AddedObjects[j], nearAdded);

  CollisionMoveWorld call;
  CPhysic& w = *call.world;
  if (nf > 0) {
    const int roomV = int(std::min<long long>(nv + 1000, 0x7fffffff));
    const int roomF = int(std::min<long long>(nf + 1000, 0x7fffffff));
    CGenerator gen(roomV, roomF);
    for (CObject3D* o : nearWorld) {
      o->Calculate();
      // Objects of a non-empty status are met from the other side.
      const bool reversed = o->Status != 0;
      if (reversed) o->InverseOrientation();
      gen.AddCalc(o);
      if (reversed) o->InverseOrientation();
    }
    for (CObject3D* o : nearAdded) {
      o->Calculate();
      gen.AddCalc(o);
    }
    if (gen.nFaces > 0) {
      call.combined = gen.pResObjet();
      if (call.combined) {
        call.combined->CalculateNormals(-1);
        CalculateSphereFaceOnCoef1(call.combined);
      }
    }
  }

  w.Reset();
  if (call.combined) w.AddMesh(call.combined, 0.5f, 0.1f, 9);
  w.SetIterations(10);
  w.SetGravity(9.81f);
  w.SetApproximateTimeCollision(PHYSIC_APPROXIMATION);
  w.setNormalStabilization();
  w.disableScaleTime();
  w.setScaleTimeMul(1.0f);
  w.enableEvents();
  w.setStaticDeterminationMethod(1);
  w.sphereTreeLevel = 0;
  w.Init();

  // The body: the cached one for the same number, else a new one.
  CPhysicBody* b = nullptr;
  if (selected_temp_fastworld == n && op_temp_fastworld) {
    b = op_temp_fastworld;
    b->position = M->Coo;
    b->SetEulerOrientation(M->Rot.x, M->Rot.y, M->Rot.z);
    if (w.addTemporary(b) < 0) return;
  } else {
    CollisionMoveForget();
    b = AddProp(&w, M);
    if (!b) return;
    op_temp_fastworld = b;
  }
  selected_temp_fastworld = n;
  call.body = b;
  const int bi = w.IndexProp(b);
  if (bi < 0) return;

  b->force = move;
  if (w.meshCount > 0) w.meshes[0].mesh.Actualise(1);
  const CVector P = b->position;
  b->position = P + move;
  collision_move_matrices(*b);
  const bool touched = w.meshCount > 0 && w.IsObjCollidingMesh(bi, 0, 0, 0) == 1;
  if (touched) {
    collision_move_stepped = true;
    b->position = P;
    std::vector<ContactStruct>& contacts = w.contacts[0];
    for (int step = 0; step < kCollisionMoveSteps; step++) {
      collision_move_matrices(*b);
      const CVector P0 = b->position;
      const CQuaternion q0 = b->orientation;
      b->previousPosition = P0;
      b->previousVelocity = b->velocity;
      b->previousAngularVelocity = b->angularVelocity;
      b->previousOrientation = q0;
      b->resting = 0;
      b->position += b->velocity * kCollisionMoveDt;
      b->velocity += b->force * (b->inverseMass * kCollisionMoveDt);
      const CVector P1 = b->position;
      const CVector omega = b->angularVelocity;
      b->orientation = Turned(b->orientation, omega, kCollisionMoveDt);
      const CVector alpha = b->torque * b->inverseInertiaWorld;
      b->angularVelocity += alpha * kCollisionMoveDt;
      const CQuaternion q1 = b->orientation;
      CVector D = P1 - P0;
      b->torque = {0, 0, 0};
      b->force = move;
      b->impulse = b->impulsePoint = b->angularAcceleration = {0, 0, 0};
      // The contacts are looked for where the step would take the body.
      collision_move_matrices(*b);
      contacts.clear();
      if (w.IsObjCollidingMesh(bi, 0, 1, 0) == 1 && !contacts.empty()) {
        const float N = float(contacts.size());
        for (const ContactStruct& c : contacts) {
          const CVector nrm = c.normal;
          const float dn = D.dot(nrm);
          if (dn < 0) D = D - nrm * dn;
          const CVector r = c.point - b->position;
          const CVector u = b->velocity + cross(b->angularVelocity, r);
          const float un = u.dot(nrm);
          const float len = collision_move_length(nrm);
          if (un < 0 && len > 0) {
            const CVector unit = nrm * (1.0f / len);
            const float denom =
                b->inverseMass * nrm.dot(unit) + cross(cross(r, nrm) * b->inverseInertiaWorld, r).dot(nrm);
            if (denom != 0 && std::isfinite(denom)) {
              const float j = -1.5f * un / denom;
              const CVector J = unit * (j * 50.0f / N);
              b->force += J;
              b->torque += cross(r, J);
            }
          }
        }
        const float s1 = collision_move_length(P1 - P0), s2 = collision_move_length(D);
        const float ratio = s1 >= SMALLF ? s2 / s1 : 1.0f;
        const float f = ratio > 1 ? 1.0f : 0.428571463f * ratio + 0.571428597f;
        b->position = P0 + D * f;
        if (std::isfinite(f)) b->orientation.Slerp(q0, q1, f);
      }
      contacts.clear();
    }
  }
  RefreshMatrices(*b);
  M->Coo = b->position;
  float ex, ey, ez;
  b->rotationMatrix.Eulers(&ex, &ey, &ez);
  M->Rot = {ex * 57.295776f, ey * 57.295776f, ez * 57.295776f};
}

void MoveSelectedADDPhi(QOR* scene, float x, float y, float z) {
  if (!scene) return;
  PhysicCollisionFastWorld(scene, scene->SelectedObject, CVector{x, y, z});
}

int CollisionMoveCachedNumber() { return selected_temp_fastworld; }
const CPhysicBody* CollisionMoveCachedBody() { return op_temp_fastworld; }
bool CollisionMoveLastStepped() { return collision_move_stepped; }

void CollisionMoveForget() {
  if (op_temp_fastworld) DelProp(op_temp_fastworld);
  op_temp_fastworld = nullptr;
  selected_temp_fastworld = -1;
}

namespace {

int32_t script_move_physic_collision(Variable* v) {
  const float* d = builtins::VectorArg(v[1]);
  if (d) PhysicCollisionFastWorld(&builtins::ActiveScene(), v[0].value_int, CVector{d[0], d[1], d[2]});
  return 0;
}

using qor::registry_rows::as_int;
using CollisionMoveRow = qor::registry::BuiltinRow<IntCallback>;

constexpr CollisionMoveRow kCollisionMoveRows[] = {
    {"movePhysicCollision", as_int<script_move_physic_collision>},
};

}  // namespace

void PhysicsCollisionMoveBuiltinsInstall() { qor::registry::bind_builtins(kCollisionMoveRows); }
