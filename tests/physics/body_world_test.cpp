// Bodies (mass properties, trees, lifetimes) and the world's tables.
#include <cmath>
#include <cstring>

#include "fixture.h"
#include "mesh/object3d.h"
#include "physics/body.h"
#include "physics/world.h"

using phys_test::Scene;

namespace {

CVector Diagonal(const CMatrix& m) { return {m.m[0], m.m[5], m.m[10]}; }

TEST(PhysicBody, InertiaByShape) {
  struct Case {
    const char* what;
    void (*make)(CPhysicBody&);
    CVector want;
  };
  const Case cases[] = {
      {"cube 12 of halves 0.5 1 1.5",
       [](CPhysicBody& b) {
         b.IsACube();
         b.InitCube_x(0.5f, {2, 0, 0});
         b.InitCube_y(1, {0, 3, 0});
         b.InitCube_z(1.5f, {0, 0, 4});
         b.SetMass(12);
       },
       {13, 10, 5}},
      {"sphere 1 of radius 1",
       [](CPhysicBody& b) {
         b.IsASphere();
         b.InitRadius(1);
         b.SetMass(1);
       },
       {0.4f, 0.4f, 0.4f}},
      {"mesh ball",
       [](CPhysicBody& b) {
         b.IsAMeshBall();
         b.InitRadius(1);
         b.SetMass(1);
       },
       {0.4f, 0.4f, 0.4f}},
      {"box tree of root 1 x 2 x 3, mass 12",
       [](CPhysicBody& b) {
         b.IsAPob();
         b.pob = new CPOB();
         b.pob->InitCube(1, 2, 3);
         b.SetMass(12);
       },
       {13, 10, 5}},
      {"cylinder r 1 L 3 m 4",
       [](CPhysicBody& b) {
         b.IsACylinder();
         b.InitCylinder(1, 3, {0, 0, 1});
         b.SetMass(4);
       },
       {4, 4, 2}},
      {"the same cylinder along x: the tensor turns with its axis",
       [](CPhysicBody& b) {
         b.IsACylinder();
         b.InitCylinder(1, 3, {1, 0, 0});
         b.SetMass(4);
       },
       {2, 4, 4}},
      {"no shape", [](CPhysicBody& b) { b.SetMass(5); }, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPhysicBody b;
    c.make(b);
    b.InertiaTensor();
    const CVector d = Diagonal(b.inertia), inv = Diagonal(b.inverseInertia);
    EXPECT_NEAR(d.x, c.want.x, 1e-5f);
    EXPECT_NEAR(d.y, c.want.y, 1e-5f);
    EXPECT_NEAR(d.z, c.want.z, 1e-5f);
    EXPECT_NEAR(inv.x, 1 / c.want.x, 1e-5f);
    EXPECT_NEAR(inv.z, 1 / c.want.z, 1e-5f);
  }
  CPhysicBody cube;
  cube.InitCube_x(1, {2, 0, 0});
  EXPECT_FLOAT_EQ(cube.axisX.x, 1);  // axes are stored normalised
}

TEST(PhysicBody, SettersOrientationAndTrees) {
  CPhysicBody b;
  b.IsAMeshBall();
  b.IsAFullMesh();
  EXPECT_EQ(b.meshBall, 0);
  EXPECT_EQ(b.fullMesh, 1);
  EXPECT_EQ(b.collidesStatic, 1);
  EXPECT_FLOAT_EQ(b.friction, 0.3f);
  b.SetEulerOrientation(0, 0, 0);
  EXPECT_FLOAT_EQ(b.orientation.s, 1);
  EXPECT_FLOAT_EQ(b.orientation.n.NormeCarree(), 0);

  CPOB p;
  p.InitCube(2, 4, 6);
  EXPECT_EQ(p.kind, POB_CLOSING);
  EXPECT_FLOAT_EQ(p.maxX, 1);
  EXPECT_FLOAT_EQ(p.maxY, 2);
  EXPECT_FLOAT_EQ(p.minZ, -3);

  // A zero or NaN orientation becomes the identity, never a NaN.
  for (CQuaternion q : {CQuaternion{0, {0, 0, 0}}, CQuaternion{NAN, {0, 1, 0}}}) {
    NormaliseOrientation(q);
    EXPECT_EQ(q.s, 1);
    EXPECT_EQ(q.n.NormeCarree(), 0);
  }
  // A tree of a few levels with sub links is released whole (ASan checks it).
  CPhysicBody t;
  t.pob = new CPOB();
  t.pob->left = new CPOB();
  t.pob->right = new CPOB();
  t.pob->left->sub = new CPOB();
}

TEST(PhysicBody, DeletingABodyTakesItOutOfItsWorld) {
  Scene s;
  CPhysicBody* a = s.Sphere({0, -5, 0}, 1);
  auto* loose = new CPhysicBody();
  loose->IsASphere();
  loose->InitRadius(1);
  s.Add(a);
  s.Add(loose);
  EXPECT_EQ(loose->world, s.world.get());
  delete loose;
  EXPECT_EQ(s.world->bodyCount, 1);
  EXPECT_EQ(s.world->bodies[0], a);
  s.Steps(2);  // no dangling entry is stepped

  // The body a mesh carries goes with the mesh.
  {
    CObject3D mesh;
    CPhysicBody* b = BodyOf(&mesh);
    b->IsASphere();
    b->InitRadius(1);
    EXPECT_EQ(BodyOf(&mesh), b);
    s.Add(b);
    EXPECT_EQ(s.world->bodyCount, 2);
  }
  EXPECT_EQ(s.world->bodyCount, 1);
  // So does the body of a clone's slot when the clone is reset.
  auto* slot = new CPhysicObject();
  s.Add(BodyOf(*slot));
  EXPECT_EQ(s.world->bodyCount, 2);
  delete slot;
  EXPECT_EQ(s.world->bodyCount, 1);

  // A world deleted first leaves its bodies free to go later.
  CPhysicBody* c = s.Sphere({0, -9, 0}, 1);
  s.Add(c);
  s.world.reset();
  EXPECT_EQ(c->world, nullptr);
}

TEST(PhysicWorld, PlanesAndCapacities) {
  Scene s;
  CPhysic& w = *s.world;
  EXPECT_EQ(w.AddPlan(0, 2, 0, 4, 0.3f, 0.5f), 0);
  EXPECT_FLOAT_EQ(w.planes[0].b, 1);
  EXPECT_FLOAT_EQ(w.planes[0].d, 2);
  EXPECT_EQ(w.AddPlanWater(0, 1, 0, 0, 2, 0.3f), 1);
  EXPECT_FLOAT_EQ(w.planeResponse[1], -2);
  for (int k = 2; k < PHYSIC_MAX_PLANES; k++) ASSERT_EQ(w.AddPlan(0, -1, 0, 0, 0.3f, 0.3f), k);
  EXPECT_EQ(w.AddPlan(0, -1, 0, 0, 0.3f, 0.3f), -1);
  EXPECT_EQ(w.AddPlan(0, -1, 0, 0, 0.3f, 0.3f), -1);
  EXPECT_EQ(w.planeCount, PHYSIC_MAX_PLANES);

  for (int k = 0; k < PHYSIC_MAX_BODIES; k++) ASSERT_EQ(s.Add(s.Sphere({k * 3.0f, -1000, 0}, 1)), k);
  CPhysicBody* extra = s.Sphere({0, 0, 0}, 1);
  EXPECT_EQ(s.Add(extra), -1);
  EXPECT_EQ(s.Add(extra), -1);
  EXPECT_EQ(w.bodyCount, PHYSIC_MAX_BODIES);
  EXPECT_EQ(extra->world, nullptr);

  CObject3D floor;
  w.meshCount = PHYSIC_MAX_MESHES;
  EXPECT_EQ(w.AddMesh(&floor, 0.3f, 0.3f, 2), -1);
  ASSERT_EQ(s.messages.size(), 3u);  // one message per refused kind, once
  EXPECT_NE(s.messages[0].find("128 planes"), std::string::npos);
  EXPECT_NE(s.messages[1].find("1024 bodies"), std::string::npos);
  EXPECT_NE(s.messages[2].find("128 collision meshes"), std::string::npos);
  w.meshCount = 0;
}

TEST(PhysicWorld, SupportRemovalLinksAndReset) {
  Scene s;
  CPhysic& w = *s.world;
  CPhysicBody* small = s.Sphere({0, -3, 0}, 1);
  CPhysicBody* big = s.Sphere({0, 0, 3}, 2);
  CPhysicBody* jointed = s.Sphere({0, 0, -3}, 3);
  s.Add(small);
  s.Add(big);
  w.addTemporary(jointed, true);
  CPhysicBody* fresh = s.Sphere({0, -1, 0.5f}, 1.5f);
  s.Place();
  s.Add(fresh);
  EXPECT_EQ(fresh->support, big);  // the largest touching body, never a jointed one

  w.delTemporary(small);
  EXPECT_EQ(w.bodyCount, 3);
  EXPECT_EQ(w.bodies[0], fresh);
  EXPECT_EQ(fresh->index, 0);
  w.delTemporary(big);
  EXPECT_EQ(fresh->support, nullptr);
  EXPECT_EQ(w.IndexProp(big), -1);
  EXPECT_EQ(w.numTemporary(small), -1);

  auto* anchor = new CPhysicBody();
  anchor->ownedByJoint = 1;
  CPhysicJoint* chain = w.AddBaseJointFixed({0, 0, 0}, fresh, {0, 0, 0});
  ASSERT_NE(chain, nullptr);
  ASSERT_NE(chain->AddJointBall(jointed, anchor, {0, 0, 0}, {0, 0, 0}), nullptr);
  w.addTemporary(anchor);
  w.ClearLinks();
  w.TagCollisionLinks();
  const int a = w.IndexProp(jointed), b = w.IndexProp(anchor), f = w.IndexProp(fresh);
  EXPECT_EQ(w.linkTable[a * PHYSIC_MAX_BODIES + b], 1);
  EXPECT_EQ(w.linkTable[b * PHYSIC_MAX_BODIES + a], 1);
  for (int k = 0; k < w.bodyCount; k++) EXPECT_EQ(w.linkTable[f * PHYSIC_MAX_BODIES + k], 0);

  w.Reset();  // releases the chain and the anchor it owns (ASan checks it)
  EXPECT_EQ(w.jointCount, 0);
  EXPECT_EQ(w.bodyCount, 0);
  EXPECT_FLOAT_EQ(w.yDown, -100000);
  s.Add(s.Sphere({0, 5, 0}, 1));
  EXPECT_FLOAT_EQ(w.yDown, 15);
  EXPECT_EQ(FIXED.world, nullptr);
}

TEST(PhysicWorld, MeshTagsAndFallLimit) {
  Scene s;
  CObject3D floor;
  floor.Init(4, 2);
  const float q[4][2] = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
  for (int k = 0; k < 4; k++) floor.Vertices[k].Stok = {q[k][0], 2, q[k][1]};
  floor.Faces[0].Init(0, 1, 2);
  floor.Faces[1].Init(0, 2, 3);
  floor.SetFaces();
  floor.Moved = 1;
  s.world->AddPlan(0, -1, 0, 0, 0.3f, 0.3f);
  EXPECT_EQ(s.world->AddMesh(&floor, 0.3f, 0.3f, 2), 0);
  EXPECT_EQ(s.world->AddMesh(&floor, 0.3f, 0.3f, 2), 1);
  EXPECT_EQ(floor.Faces[1].tag, MESH_TAG_STRIDE);  // the last add's number
  EXPECT_EQ(floor.Moved, 0);
  EXPECT_FLOAT_EQ(s.world->yDown, 12);
  s.Steps(1);
  EXPECT_FLOAT_EQ(s.world->yDown, 22);  // the meshes' greatest y + 20
  s.world.reset();
  floor.Free();

  CPhysic empty;
  empty.SetTimeInterval(1.0f / 60);
  empty.CalculateScene();
  EXPECT_FLOAT_EQ(empty.yDown, 20);
  EXPECT_TRUE(empty.eventList.empty());
}

// Three floors side by side; the middle one taken out: the third moves to
// entry 1 with its faces' tags, a ball over it lands as in a world made
// with the two floors only, a ball over the removed one falls through.
TEST(PhysicWorld, DelMeshMovesTheLaterMeshesDown) {
  CObject3D floors[3], twin[2];
  for (int k = 0; k < 3; k++) {
    phys_test::MakeFloor(floors[k], 0, 5);
    floors[k].Coo = {20.0f * (k - 1), 0, 0};
  }
  for (int k = 0; k < 2; k++) {
    phys_test::MakeFloor(twin[k], 0, 5);
    twin[k].Coo = {40.0f * k - 20, 0, 0};
  }
  auto drop = [](Scene& s, CVector at) {
    CPhysicBody* b = s.Sphere(at, 0.5f);
    b->force = {0, 9.81f, 0};  // the world's y points down
    b->velocity = {0, 0.05f, 0};
    s.Add(b);
    return b;
  };
  float landed = 0;
  {
    Scene s;
    for (int k = 0; k < 2; k++) ASSERT_EQ(s.world->AddMesh(&twin[k], 0.3f, 0.3f, 2), k);
    CPhysicBody* over = drop(s, {20, -2, 0});
    s.Steps(120);
    landed = over->position.y;
    EXPECT_LT(landed, 0);
  }
  Scene s;
  for (int k = 0; k < 3; k++) ASSERT_EQ(s.world->AddMesh(&floors[k], 0.3f, 0.3f, 2), k);
  EXPECT_EQ(floors[2].Faces[0].tag, 2 * MESH_TAG_STRIDE);
  EXPECT_FALSE(s.world->DelMesh(3));
  EXPECT_FALSE(s.world->DelMesh(-1));
  ASSERT_TRUE(s.world->DelMesh(s.world->MeshIndex(&floors[1])));
  EXPECT_EQ(s.world->meshCount, 2);
  EXPECT_EQ(s.world->MeshIndex(&floors[1]), -1);
  EXPECT_EQ(s.world->MeshIndex(&floors[2]), 1);
  EXPECT_EQ(floors[2].Faces[1].tag, MESH_TAG_STRIDE);
  EXPECT_EQ(floors[0].Faces[1].tag, 0);
  CPhysicBody* over = drop(s, {20, -2, 0});
  CPhysicBody* gone = drop(s, {0, -2, 0});
  s.Steps(120);
  EXPECT_NEAR(over->position.y, landed, 1e-4f);
  EXPECT_GT(gone->position.y, 1.0f);
  s.world.reset();
  for (CObject3D& f : floors) f.Free();
  for (CObject3D& f : twin) f.Free();
}

}  // namespace
