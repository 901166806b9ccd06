// Props of every shape code and their shape sources (stand-ins, impostors'
// sources, low-detail meshes), mass from volume, partitions, the props of
// clones and impostor records, the impostor and clone static meshes, voxel
// water and the fluid's contacts with a mesh, through their rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "mesh/bounds.h"
#include "mesh/object3d.h"
#include "physics/body.h"
#include "physics/world.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/physics/physics_rows.h"

namespace {

using builtin_test::Drop;
using builtin_test::PlacedBox;

using builtin_test::Args;
using builtin_test::call;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();


CPhysicBody* prop_of(CObject3D* o) { return static_cast<CPhysicBody*>(o->Physic.Extra); }

// Added objects 0..3 (boxes of different sizes, up in the air), world
// object 0; environment 0 without static mesh over a floor plane.
class PhysicsShapes : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    ResetPhysicTunables();
    ACTIVATE_LOD_FOR_PHYSIC = false;
    VALUE_SPHERE_PARTITION = -1;
    scene = std::make_unique<QOR>();
    for (int i = 0; i < 4; i++) scene->AddedObjects[i] = PlacedBox(1.0f + i, 1, 1, {0, 5.0f + 3 * i, 0});
    scene->nbAddedObjects = 4;
    scene->WorldObjects[0] = PlacedBox(10, 1, 10, {0, 0, 0});
    scene->nbWorldObjects = 1;
    saved = ActualScene;
    ActualScene = scene.get();
    ASSERT_EQ(call("createEnvPhysicVoid", Args().i(0)), 0);
    ASSERT_EQ(call("addPlane", Args().i(0).f(0).f(1).f(0).f(0)), 0);
  }
  void TearDown() override {
    FreePhysicEnvironments(*scene);
    scene->CleanImpostorsClones();
    ActualScene = saved;
    for (int i = 0; i < 4; i++) Drop(scene->AddedObjects[i]);
    Drop(scene->WorldObjects[0]);
    Drop(lod);
    Drop(scene->VoxelObject);
    scene->nbWorldObjects = scene->nbAddedObjects = 0;
    ACTIVATE_LOD_FOR_PHYSIC = false;
    VALUE_SPHERE_PARTITION = -1;
  }
  CPhysic* env(int k) { return scene->PhysicEnvironments[k]; }
  CObject3D* added(int k) { return scene->AddedObjects[k]; }

  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
  CObject3D* lod = nullptr;
};

TEST_F(PhysicsShapes, EveryShapeCode) {
  struct Case {
    int code, shape, fullMesh;
    bool meshKept;
  } cases[] = {
      {0, SHAPE_POB, 0, false}, {1, SHAPE_MESH, 0, true}, {2, SHAPE_MESH, 0, true},  {3, SHAPE_MESH, 0, true},
      {4, SHAPE_SPHERE, 0, false}, {5, SHAPE_MESH, 0, true}, {6, SHAPE_MESH, 1, true}, {7, SHAPE_NONE, 0, true},
      {255, SHAPE_NONE, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // A fresh object each time: a code without shape call keeps the last.
    Drop(scene->AddedObjects[3]);
    scene->AddedObjects[3] = PlacedBox(4, 1, 1, {0, 5, 0});
    scene->Physics.AddedPropShape[3] = (uint8_t)c.code;
    ASSERT_EQ(call("addProp", Args().i(0).i(3)), 0);
    CPhysicBody* b = prop_of(added(3));
    EXPECT_EQ(b->shape, c.shape);
    EXPECT_EQ(b->fullMesh, c.fullMesh);
    EXPECT_NE(b->pob, nullptr) << "the box tree is fitted for every code";
    EXPECT_EQ(scene->Physics.PropMeshes[3] != nullptr, c.meshKept);
    EXPECT_EQ(b->mesh, scene->Physics.PropMeshes[3]);
    EXPECT_EQ(b->spherePartition != nullptr, c.meshKept);
    EXPECT_TRUE(env(0)->isTemporary(b));
  }
}

TEST_F(PhysicsShapes, MassFromTheBoxVolume) {
  // The engine's volume is the mesh's box: the closed forms below are the
  // boxes of a box, a sphere of radius r and a torus (R, r) lying flat.
  struct Case {
    const char* what;
    float volume;
    CObject3D* (*make)();
  } cases[] = {
      {"box 1 x 1 x 4", 4.0f, [] { return PlacedBox(1, 1, 4, {0, 0, 0}); }},
      {"box 1 x 1 x 9", 9.0f, [] { return PlacedBox(1, 1, 9, {0, 0, 0}); }},
      {"sphere r 1.5", 27.0f, [] {
         auto* o = new CObject3D();
         o->Sphere(1.5f, 16);
         return o;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drop(scene->AddedObjects[2]);
    scene->AddedObjects[2] = c.make();
    ASSERT_EQ(call("addProp", Args().i(0).i(2)), 0);
    const CPhysicBody* b = prop_of(added(2));
    const float expected = 10.0f * std::sqrt(c.volume);
    EXPECT_NEAR(b->mass, expected, 1e-4f * expected);
  }
  // Volume 4 and 9: masses 20 and 30 (K_MUL_MASS 10, factor 1).
  Drop(scene->AddedObjects[2]);
  scene->AddedObjects[2] = PlacedBox(1, 1, 4, {0, 0, 0});
  call("addProp", Args().i(0).i(2));
  EXPECT_FLOAT_EQ(prop_of(added(2))->mass, 20.0f);
}

TEST_F(PhysicsShapes, PartitionDegrees) {
  // 12 faces: 3; a cube of 48 faces: 4; the setting 0: none; 2: 2.
  CObject3D* fine = added(1)->Tesselate2();
  fine->Coo = added(1)->Coo;
  Drop(scene->AddedObjects[1]);
  scene->AddedObjects[1] = fine;
  ASSERT_GE(fine->nFaces, 33);
  struct Case {
    int setting, object, degree;
  } cases[] = {{-1, 0, 3}, {-1, 1, 4}, {0, 0, 0}, {2, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.setting << " " << c.object);
    ASSERT_EQ(call("setSpherePartitionDegree", Args().i(c.setting)), 0);
    scene->Physics.AddedPropShape[c.object] = 2;
    ASSERT_EQ(call("addProp", Args().i(0).i(c.object)), 0);
    const auto* p = static_cast<const SpherePartition*>(prop_of(added(c.object))->spherePartition);
    if (c.degree == 0) {
      EXPECT_EQ(p, nullptr);
    } else {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->nx, c.degree);  // a cube: the same count on every axis
    }
  }
}

TEST_F(PhysicsShapes, ShapeSources) {
  // Object 0 stands in by object 3 (4 wide): its radius, at object 0's place.
  added(0)->NavMesh = 3;
  ASSERT_EQ(call("addProp", Args().i(0).i(0)), 0);
  const float wide = added(3)->CalculateRadius();
  EXPECT_FLOAT_EQ(prop_of(added(0))->radius, wide);
  EXPECT_EQ(prop_of(added(0))->position.y, 5.0f);
  // An impostor of object 1: its source's shape, or the source's low-detail
  // mesh with LOD on.
  added(2)->Impostor = 1;
  lod = PlacedBox(6, 6, 6, {0, 0, 0});
  added(1)->LodMesh = lod;
  ASSERT_EQ(call("addProp", Args().i(0).i(2)), 0);
  EXPECT_FLOAT_EQ(prop_of(added(2))->radius, added(1)->CalculateRadius());
  ASSERT_EQ(call("activateLODforPhysic", Args().i(5)), 0);
  ASSERT_EQ(call("addProp", Args().i(0).i(2)), 0);
  EXPECT_FLOAT_EQ(prop_of(added(2))->radius, lod->CalculateRadius());
  // ... unless the source has a stand-in, which wins over its LOD.
  added(1)->NavMesh = 3;
  ASSERT_EQ(call("addProp", Args().i(0).i(2)), 0);
  EXPECT_FLOAT_EQ(prop_of(added(2))->radius, wide);
  // A stand-in that names an empty slot: refused, the prop kept.
  added(0)->NavMesh = 9;
  CPhysicBody* before = prop_of(added(0));
  EXPECT_EQ(call("addProp", Args().i(0).i(0)), -1);
  EXPECT_EQ(prop_of(added(0)), before);
  EXPECT_EQ(env(0)->bodyCount, 2);
}

TEST_F(PhysicsShapes, MadeTwiceOnlyTheSecondIsListed) {
  scene->Physics.AddedPropShape[0] = 2;
  ASSERT_EQ(call("addProp", Args().i(0).i(0)), 0);
  CObject3D* first = scene->Physics.PropMeshes[0];
  ASSERT_EQ(call("addProp", Args().i(0).i(0)), 0);
  EXPECT_EQ(env(0)->bodyCount, 1);
  EXPECT_NE(scene->Physics.PropMeshes[0], nullptr);
  EXPECT_EQ(prop_of(added(0))->mesh, scene->Physics.PropMeshes[0]);
  (void)first;  // freed: ASan reports a use of it
  EXPECT_EQ(PhysicArrayInd(env(0), prop_of(added(0))), 0);
  EXPECT_EQ(GetProp(*scene, prop_of(added(0))), 0);
  CPhysicBody stray;
  EXPECT_EQ(PhysicArrayInd(env(0), &stray), -1);
  EXPECT_EQ(GetProp(*scene, &stray), -1);
  for (int k = 0; k < 30; k++) ASSERT_EQ(call("calculateEnvPhysic", Args().i(0).f(1)), 0);
}

TEST_F(PhysicsShapes, StandInsByName) {
  strcpy(added(1)->Name, "NAV0");     // world object 0's
  strcpy(added(2)->Name, "NAVADD0");  // added object 0's
  strcpy(added(3)->Name, "NAVADD0");  // a second of the name: the first wins
  LookUpNavMeshes(*scene);
  EXPECT_EQ(scene->WorldObjects[0]->NavMesh, 1);
  EXPECT_EQ(added(0)->NavMesh, 2);
  EXPECT_EQ(added(1)->NavMesh, -1);
  strcpy(added(1)->Name, "NAV0x");
  strcpy(added(2)->Name, "NAVADD");
  strcpy(added(3)->Name, "NAVADD99999");
  LookUpNavMeshes(*scene);
  EXPECT_EQ(scene->WorldObjects[0]->NavMesh, -1);
  EXPECT_EQ(added(0)->NavMesh, -1);
}

TEST_F(PhysicsShapes, ClonePropsFallAndLeave) {
  QORClone& world = scene->Clones[0];
  world.type = CLONE_WORLD;
  world.object = 0;
  EXPECT_EQ(call("addPropClone", Args().i(0).i(0).i(0)), -1);
  EXPECT_EQ(world.body, nullptr);
  QORClone& c = scene->Clones[1];
  c.type = CLONE_ADDED;
  c.object = 1;
  c.position = {0, 4, 0};
  ASSERT_EQ(call("addPropClone", Args().i(0).i(1).i(1)), 0);
  auto* b = static_cast<CPhysicBody*>(c.body);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->shape, SHAPE_SPHERE);
  EXPECT_TRUE(env(0)->isTemporary(b));
  for (int k = 0; k < 40; k++) ASSERT_EQ(call("calculateEnvPhysic", Args().i(0).f(1)), 0);
  EXPECT_GT(c.position.y, 4.0f) << "the step places the clone record where it fell (y grows downwards)";
  // Mesh shape: its copy kept; made again, the first body is freed.
  ASSERT_EQ(call("addPropClone", Args().i(0).i(1).i(3)), 0);
  EXPECT_EQ(env(0)->bodyCount, 1);
  EXPECT_NE(scene->Physics.ClonePropMeshes[1], nullptr);
  EXPECT_EQ(static_cast<CPhysicBody*>(c.body)->fullMesh, 1);
  ASSERT_EQ(call("delPropClone", Args().i(0).i(1)), 0);
  EXPECT_EQ(c.body, nullptr);
  EXPECT_EQ(env(0)->bodyCount, 0);
  EXPECT_EQ(scene->Physics.ClonePropMeshes[1], nullptr);
  EXPECT_EQ(call("delPropClone", Args().i(0).i(1)), 0);
}

TEST_F(PhysicsShapes, ImpostorRoundTrip) {
  float p[3] = {1, 6, 2}, r[3] = {0, 30, 0};
  ASSERT_EQ(call("addPropImpostor", Args().i(0).i(5).i(2).s(p, 3).s(r, 3).i(1)), 0);
  QORImpostorClone* rec = scene->Impostors[5];
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->clone.object, 2);
  EXPECT_EQ(rec->clone.type, CLONE_ADDED);
  EXPECT_EQ(rec->clone.position.y, 6.0f);
  EXPECT_EQ(rec->clone.rotation.y, 30.0f);
  EXPECT_EQ(rec->radius, added(2)->Radius);
  ASSERT_NE(rec->body, nullptr);
  auto* b = static_cast<CPhysicBody*>(rec->body->Extra);
  EXPECT_EQ(b->shape, SHAPE_SPHERE);
  EXPECT_TRUE(env(0)->isTemporary(b));
  for (int k = 0; k < 60; k++) ASSERT_EQ(call("calculateEnvPhysic", Args().i(0).f(1)), 0);
  const CMatrix M = b->ActualMatrix();
  ASSERT_EQ(call("delPropImpostor", Args().i(0).i(5)), 0);
  EXPECT_EQ(rec->body, nullptr);
  EXPECT_EQ(env(0)->bodyCount, 0);
  EXPECT_FLOAT_EQ(rec->clone.position.y, M.getTranslation().y);
  EXPECT_GT(rec->clone.position.y, 6.0f) << "fallen (y grows downwards)";
  const CVector kept = rec->clone.position;
  EXPECT_EQ(call("delPropImpostor", Args().i(0).i(5)), 0);
  EXPECT_EQ(rec->clone.position.y, kept.y);
  // A taken entry is freed (its prop out of its world first), then made new.
  ASSERT_EQ(call("addPropImpostor", Args().i(0).i(5).i(2).s(p, 3).s(r, 3).i(2)), 0);
  ASSERT_EQ(call("addPropImpostor", Args().i(0).i(5).i(3).s(p, 3).s(r, 3).i(0)), 0);
  EXPECT_EQ(env(0)->bodyCount, 1);
  EXPECT_EQ(scene->Impostors[5]->clone.object, 3);
  ASSERT_EQ(call("addPropImpostor", Args().i(0).i(6).i(3).s(p, 3).s(r, 3).i(0)), 0);
  ASSERT_EQ(call("impostorsClean", Args()), 0);
  EXPECT_EQ(scene->Impostors[5], nullptr);
  EXPECT_EQ(scene->Impostors[6], nullptr);
  EXPECT_EQ(env(0)->bodyCount, 0);
  ASSERT_EQ(call("calculateEnvPhysic", Args().i(0).f(1)), 0);
}

TEST_F(PhysicsShapes, ImpostorAndCloneStaticMeshes) {
  // Object 0 is an impostor of 1 placed by its matrix: a copy of object 1
  // at the matrix translation, rotation 0, in object 0's slot.
  added(0)->Impostor = 1;
  added(0)->Placed = MATRIX_MODE_STORED;
  added(0)->M.Id();
  added(0)->M.m[12] = 7;
  ASSERT_EQ(call("addAddedImpostorsToEnvPhysic", Args().i(0).i(0)), 0);
  CObject3D* copy = scene->Physics.PhysicAddedMeshes[0];
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->nFaces, added(1)->nFaces);
  EXPECT_FLOAT_EQ(StoredBox(copy).hi.x, 1.0f) << "object 1's shape (2 wide)";
  EXPECT_EQ(copy->Coo.x, 7.0f);
  EXPECT_EQ(env(0)->meshes[0].mesh.object, copy);
  // No substitute: nothing.
  EXPECT_EQ(call("addAddedImpostorsToEnvPhysic", Args().i(0).i(2)), 0);
  EXPECT_EQ(scene->Physics.PhysicAddedMeshes[2], nullptr);
  // Clones: an added object's clone is copied where the clone stands;
  // another clone of it would replace a copy its world lists: refused.
  QORClone& c = scene->Clones[3];
  c.type = CLONE_ADDED;
  c.object = 3;
  c.position = {0, 0, -4};
  ASSERT_EQ(call("addCloneToEnvPhysic", Args().i(0).i(3)), 0);
  EXPECT_EQ(c.matrixMode, 1);
  EXPECT_EQ(scene->Physics.PhysicAddedMeshes[3]->Coo.z, -4.0f);
  QORClone& c2 = scene->Clones[4];
  c2.type = CLONE_ADDED;
  c2.object = 3;
  EXPECT_EQ(call("addCloneToEnvPhysic", Args().i(0).i(4)), -1);
  EXPECT_EQ(c2.matrixMode, 0);
  QORClone& w = scene->Clones[5];
  w.type = CLONE_WORLD;
  EXPECT_EQ(call("addCloneToEnvPhysic", Args().i(0).i(5)), 0);
  EXPECT_EQ(w.matrixMode, 0);
  EXPECT_EQ(env(0)->meshCount, 2);
}

TEST_F(PhysicsShapes, VoxelWater) {
  EXPECT_EQ(call("addWaterVoxelToEnvPhysic", Args().i(0).f(0.5f)), -1);  // no voxel object
  scene->VoxelObject = PlacedBox(2, 2, 2, {3, 3, 3});
  ASSERT_EQ(call("addWaterVoxelToEnvPhysic", Args().i(0).f(0.5f)), 0);
  CObject3D* copy = scene->Physics.VoxelCollisionMesh;
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, scene->VoxelObject);
  EXPECT_EQ(copy->Coo.x, 0.0f);
  EXPECT_FLOAT_EQ(env(0)->meshes[0].mesh.response, -0.5f);
  // Replaced while its world lists it: refused.
  EXPECT_EQ(call("addWaterVoxelDirectToEnvPhysic", Args().i(0).f(0.5f)), -1);
  ASSERT_EQ(call("createEnvPhysicVoid", Args().i(2)), 0);
  ASSERT_EQ(call("deleteEnvPhysic", Args().i(0)), 0);
  ASSERT_EQ(call("addWaterVoxelDirectToEnvPhysic", Args().i(2).f(0.25f)), 0);
  EXPECT_EQ(scene->Physics.VoxelCollisionMesh, scene->VoxelObject);
  EXPECT_EQ(scene->VoxelObject->Coo.x, 0.0f);
  EXPECT_EQ(env(2)->meshes[0].mesh.object, scene->VoxelObject);
  EXPECT_FLOAT_EQ(env(2)->meshes[0].mesh.response, -0.25f);
}

TEST_F(PhysicsShapes, ParticleContactsWithAMesh) {
  ASSERT_EQ(call("addAddedToEnvPhysic", Args().i(0).i(0)), 0);
  float lo[3] = {9, 9, 9}, hi[3] = {9, 9, 9};
  MeshParticleContact& m = env(0)->meshParticleContacts[0];
  EXPECT_EQ(call("isAnyParticlesCollidingMesh", Args().i(0).i(0).s(lo, 3).s(hi, 3)), 0);
  EXPECT_EQ(lo[0], 9.0f);
  m.touched = 1;
  m.boxMin = {-1, -2, -3};
  m.boxMax = {1, 2, 3};
  struct Case {
    int hits, iterations, result;
  } cases[] = {{3, 4, 1}, {9, 4, 2}, {4, 1, 4}, {5, 0, 5}};
  for (const Case& c : cases) {
    m.hits = c.hits;
    m.iterations = c.iterations;
    EXPECT_EQ(call("isAnyParticlesCollidingMesh", Args().i(0).i(0).s(lo, 3).s(hi, 3)), c.result);
  }
  EXPECT_EQ(lo[1], -2.0f);
  EXPECT_EQ(hi[2], 3.0f);
  EXPECT_EQ(call("isAnyParticlesCollidingMesh", Args().i(0).i(1).s(lo, 3).s(hi, 3)), 0);  // past the table
  EXPECT_EQ(call("isAnyParticlesCollidingMesh", Args().i(5).i(0).s(lo, 3).s(hi, 3)), 0);  // no environment
}

TEST_F(PhysicsShapes, Refusals) {
  float p[3] = {0, 0, 0}, nan3[3] = {kNaN, 0, 0}, lo[3], hi[3];
  QORClone& c = scene->Clones[0];
  c.type = CLONE_ADDED;
  c.object = 1;
  const struct {
    const char* row;
    Args args;
  } cases[] = {
      {"addPropClone", Args().i(-1).i(0).i(0)},
      {"addPropClone", Args().i(0).i(QOR_MAX_CLONES).i(0)},
      {"delPropClone", Args().i(8192).i(0)},
      {"delPropClone", Args().i(0).i(-1)},
      {"addPropImpostor", Args().i(0).i(8192).i(0).s(p, 3).s(p, 3).i(0)},
      {"addPropImpostor", Args().i(0).i(1).i(4).s(p, 3).s(p, 3).i(0)},
      {"addPropImpostor", Args().i(0).i(1).i(0).s(nan3, 3).s(p, 3).i(0)},
      {"addPropImpostor", Args().i(0).i(1).i(0).s(p, 2).s(p, 3).i(0)},
      {"delPropImpostor", Args().i(0).i(-1)},
      {"addAddedImpostorsToEnvPhysic", Args().i(0).i(4)},
      {"addCloneToEnvPhysic", Args().i(0).i(-1)},
      {"addWaterVoxelToEnvPhysic", Args().i(0).f(kNaN)},
      {"addWaterVoxelDirectToEnvPhysic", Args().i(8192).f(1)},
      {"isAnyParticlesCollidingMesh", Args().i(0).i(-1).s(lo, 3).s(hi, 3)},
      {"isAnyParticlesCollidingMesh", Args().i(0).i(0).s(lo, 2).s(hi, 3)},
  };
  for (const auto& k : cases) EXPECT_EQ(call(k.row, k.args), -1) << k.row;
  EXPECT_EQ(c.body, nullptr);
  EXPECT_EQ(scene->Impostors[1], nullptr);
  EXPECT_EQ(env(0)->bodyCount, 0);
  EXPECT_EQ(env(0)->meshCount, 0);
  // Empty environments: 0, nothing made.
  EXPECT_EQ(call("addPropClone", Args().i(9).i(0).i(0)), 0);
  EXPECT_EQ(c.body, nullptr);
  EXPECT_EQ(call("delPropImpostor", Args().i(9).i(1)), 0);
}

}  // namespace
