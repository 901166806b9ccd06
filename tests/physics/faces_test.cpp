// Bodies against collision-mesh faces (balls, box trees, sphere trees, mesh
// bodies, the swept test) and the face-pair tests of two mesh bodies.
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "mesh/bsp/collisionmesh.h"
#include "mesh/bounds.h"
#include "mesh/object3d.h"
#include "mesh/spheretree.h"

using phys_test::BulletPeer;
using phys_test::NumpyPeer;
using phys_test::Scene;

namespace {

struct MeshScene : Scene {
  CObject3D floor;
  explicit MeshScene(float y = 0, float h = 5) {
    phys_test::MakeFloor(floor, y, h);
    world->AddMesh(&floor, 0.3f, 0.5f, 2);
    world->meshes[0].mesh.Actualise(1);
  }
  ~MeshScene() {
    world.reset();
    floor.Free();
  }
  CFace* Face(int k) { return &floor.Faces[k]; }
};

// A box-tree body of one cube node of half size h.
CPhysicBody* BoxBody(Scene& s, CVector p, float h) { return phys_test::BoxBody(s, p, h, h, h); }

TEST(FaceTests, BallAgainstFace) {
  MeshScene s;
  CPhysic& w = *s.world;
  struct Case {
    const char* what;
    CVector centre;
    int expect;
    float depth;
  };
  const Case cases[] = {
      {"distance equal to the radius", {1, -1, 1}, 0, 0},
      {"slightly closer", {1, -0.9f, 1}, 1, 0.1f},
      {"foot on the diagonal edge", {2, -0.5f, 2}, 1, 0.5f},
      {"foot on the outer edge", {5, -0.5f, 1}, 1, 0.5f},
      {"foot well outside", {5.1f, -0.5f, 1}, 0, 0},
      {"centre on the plane", {1, 0, 1}, 1, 1.0f},  // the face test itself is two-sided
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int hit = 0;
    w.contacts[0].clear();
    for (int f = 0; f < 2; f++) hit |= w.IsBallCollidingFace(c.centre, 1, s.Face(f), 1, 0);
    EXPECT_EQ(hit, c.expect);
    if (c.expect) {
      ASSERT_FALSE(w.contacts[0].empty());
      const ContactStruct& k = w.contacts[0][0];
      EXPECT_NEAR(k.depth, c.depth, 1e-6f);
      EXPECT_NEAR(k.point.y, 0, 1e-6f);
      EXPECT_NEAR(k.point.x, c.centre.x, 1e-6f);
      EXPECT_EQ(k.kind, CONTACT_FACE);
      EXPECT_EQ(k.tag, 0);
      EXPECT_FLOAT_EQ(k.normal.y, -1);
    }
    // Without append: the same answer and nothing appended.
    w.contacts[0].clear();
    int quiet = 0;
    for (int f = 0; f < 2; f++) quiet |= w.IsBallCollidingFace(c.centre, 1, s.Face(f), 0, 0);
    EXPECT_EQ(quiet, c.expect);
    EXPECT_TRUE(w.contacts[0].empty());
  }
}

TEST(FaceTests, MeshIsOneSidedAndSpheresRestOnIt) {
  MeshScene s;
  CPhysic& w = *s.world;
  CPhysicBody* above = s.Sphere({1, -0.9f, 1}, 1);
  CPhysicBody* below = s.Sphere({1, 0.5f, 1}, 1);
  const int a = s.Add(above), b = s.Add(below);
  s.Place();
  EXPECT_EQ(w.IsObjCollidingMesh(a, 0, 1, 0), 1);
  EXPECT_FALSE(w.contacts[0].empty());
  w.contacts[0].clear();
  EXPECT_EQ(w.IsObjCollidingMesh(b, 0, 1, 0), 0);  // behind the faces: nothing
  EXPECT_TRUE(w.contacts[0].empty());
  EXPECT_EQ(w.IsObjCollidingMesh(a, 7, 1, 0), 0);  // no such mesh

  // A falling sphere stops on the mesh floor (never below its radius)
  // where it stops on a plane floor of the same response.
  auto fall = [](Scene& f) {
    CPhysicBody* ball = f.Sphere({0.3f, -3, 0.2f}, 0.5f, 1, 0);
    ball->velocity = {0, 0.05f, 0};
    f.Add(ball);
    f.Steps(240);
    return ball;
  };
  MeshScene f;
  Scene g;
  phys_test::AddFloor(*g.world, 0.3f, 0.5f);
  const CPhysicBody* onMesh = fall(f);
  const CPhysicBody* onPlane = fall(g);
  EXPECT_LT(onMesh->position.y, -0.49f);
  EXPECT_NEAR(onMesh->position.y, onPlane->position.y, 1e-3f);
  EXPECT_LT(onMesh->velocity.Norme(), 0.1f);
}

TEST(FaceTests, BoxTreeAgainstFace) {
  MeshScene s;
  CPhysic& w = *s.world;
  // Both boxes lie over face 0 alone (x > z), clear of the diagonal.
  CPhysicBody* resting = BoxBody(s, {2.5f, -0.5f, 0.5f}, 0.5f);
  CPhysicBody* sunk = BoxBody(s, {2.5f, -0.4f, 0.5f}, 0.5f);
  const int r = s.Add(resting), k = s.Add(sunk);
  s.Place();
  // With no margin, corners exactly on the plane cross no edge.
  COEF_ENVELOPPE = 0;
  EXPECT_TRUE(w.TrivialTestPobFace(r, resting->pob, s.Face(0)));
  EXPECT_EQ(w.IsObjCollidingMesh(r, 0, 1, 0), 0);
  w.contacts[0].clear();
  // Sunk by 0.1: the four vertical edges each pierce the floor once.
  EXPECT_EQ(w.IsObjCollidingMesh(k, 0, 1, 0), 1);
  ASSERT_EQ(w.contacts[0].size(), 4u);
  for (const ContactStruct& c : w.contacts[0]) {
    EXPECT_NEAR(c.depth, 0.1f, 1e-5f);
    EXPECT_NEAR(c.point.y, 0, 1e-5f);
  }
  // A margin lets the resting box touch.
  COEF_ENVELOPPE = 0.01f;
  w.contacts[0].clear();
  EXPECT_EQ(w.IsObjCollidingMesh(r, 0, 1, 0), 1);
  COEF_ENVELOPPE = 0;

  // A box-tree cube rests on the mesh floor within 0.01 of its half size.
  MeshScene f;
  CPhysicBody* cube = BoxBody(f, {2.5f, -2, 0.5f}, 0.5f);
  cube->velocity = {0, 0.05f, 0};
  f.Add(cube);
  f.Steps(300);
  EXPECT_NEAR(cube->position.y, -0.5f, 0.01f);
  EXPECT_LT(cube->velocity.Norme(), 0.1f);
}

TEST(FaceTests, TowerOfBoxTreeCubesStandsOnAMeshFloor) {
  // Five unit cubes dropped into a stack on the mesh floor settle, then
  // stand for 10 s.
  MeshScene s;
  std::vector<CPhysicBody*> tower;
  for (int k = 0; k < 5; k++) {
    CPhysicBody* c = BoxBody(s, {2.5f, -0.55f - 1.05f * (float)k, 0.5f}, 0.5f);
    c->velocity = {0, 0.05f, 0};
    s.Add(c);
    tower.push_back(c);
  }
  s.Steps(120);
  const CVector top = tower.back()->position;
  s.Steps(600);
  EXPECT_LT((tower.back()->position - top).Norme(), 0.05f);
  // Bullet's tower of the same cubes on a triangle mesh stands too, at the
  // same heights (its y is up).
  const std::vector<float> peer = BulletPeer("tower 5 2 10");
  ASSERT_EQ(peer.size(), 6u) << "the Bullet peer did not run";
  EXPECT_LT(peer[0], 0.05f);
  for (int k = 0; k < 5; k++) {
    EXPECT_NEAR(tower[(size_t)k]->position.y, -0.5f - (float)k, 0.05f) << k;
    EXPECT_NEAR(-tower[(size_t)k]->position.y, peer[(size_t)k + 1], 0.05f) << k;
  }
}

TEST(FaceTests, CubeRestsOnAMeshFloor) {
  // A box-tree cube dropped from just above the mesh floor comes to rest
  // on it within 0.01 of its half size.
  MeshScene s;
  CPhysicBody* c = BoxBody(s, {0.5f, -0.7f, 0.5f}, 0.5f);
  c->velocity = {0, 0.05f, 0};
  s.Add(c);
  s.Steps(180);
  EXPECT_NEAR(c->position.y, -0.5f, 0.01f);
  const CVector at = c->position;
  s.Steps(60);
  EXPECT_LT((c->position - at).Norme(), 0.01f);
}

// A slope of two faces falling toward +x at angle t (radians), half size h.
void MakeSlope(CObject3D& o, float t, float h) {
  const CVector d{std::cos(t), std::sin(t), 0}, n{std::sin(t), -std::cos(t), 0};
  o.Init(4, 2);
  const float q[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  for (int k = 0; k < 4; k++) o.Vertices[k].Stok = d * q[k][0] + CVector{0, 0, q[k][1]};
  o.Faces[0].Init(0, 2, 1);
  o.Faces[1].Init(0, 3, 2);
  o.SetFaces();
  for (int f = 0; f < 2; f++) o.Faces[f].InitNorm(n.x, n.y, n.z);
}

// Gravity acts in N - 1 of a step's N sub-steps: the first one carries only
// the force made from the owner's impulse, which these bodies do not have.
// The closed forms below take that gravity.
constexpr float kStepGravity = 9.81f * 9 / 10;

// A box-tree cube let go just above a slope: how far it has gone along the
// slope after 5 s, and its gain of speed along it per second between 1 s
// and 3 s.
struct SlopeRun {
  float moved, acceleration;
};
SlopeRun RunSlope(Scene& s, float t, float mu) {
  const CVector d{std::cos(t), std::sin(t), 0}, n{std::sin(t), -std::cos(t), 0};
  CPhysicBody* c = BoxBody(s, n * 0.51f, 0.5f);
  c->pob->axisX = d;
  c->pob->axisY = n * -1.0f;
  c->pob->axisZ = {0, 0, 1};
  c->friction = mu;
  c->velocity = n * -0.05f;
  s.Add(c);
  const CVector start = c->position;
  s.Steps(60);
  const float v1 = c->velocity.dot(d);
  s.Steps(120);
  const float a = (c->velocity.dot(d) - v1) / 2;
  s.Steps(120);
  EXPECT_GT(c->position.dot(n), 0.4f);  // still on top of the slope
  return {std::fabs((c->position - start).dot(d)), a};
}

TEST(FaceTests, BoxTreeCubeOnASlopeMesh) {
  // Below the friction angle the cube stays where it landed; above it, it
  // slides at g (sin t - mu cos t). The plane slope of the same friction
  // answers as the mesh does, and Bullet's cube on a triangle-mesh slope
  // gives the same verdicts.
  const float mu = 0.5f, pi = 3.14159265f;
  for (float extra : {-3.0f, 5.0f, 10.0f}) {
    SCOPED_TRACE(extra);
    const float t = std::atan(mu) + extra * pi / 180;
    const CVector n{std::sin(t), -std::cos(t), 0};
    Scene s;
    CObject3D slope;
    MakeSlope(slope, t, 40);
    s.world->AddMesh(&slope, 0.0001f, mu, 2);
    const SlopeRun onMesh = RunSlope(s, t, mu);
    Scene p;
    p.world->AddPlan(n.x, n.y, n.z, 0, 0.0001f, mu);
    const SlopeRun onPlane = RunSlope(p, t, mu);
    const std::vector<float> peer = BulletPeer("slope " + std::to_string(t * 180 / pi) + " " + std::to_string(mu));
    ASSERT_EQ(peer.size(), 2u) << "the Bullet peer did not run";
    const float want = std::sin(t) - mu * std::cos(t);
    if (extra < 0) {
      EXPECT_LT(onMesh.moved, 0.01f);
      EXPECT_LT(onPlane.moved, 0.01f);
      EXPECT_LT(std::fabs(peer[0]), 0.05f);  // Bullet's box creeps a little
    } else {
      EXPECT_NEAR(onMesh.acceleration, kStepGravity * want, 0.03f * kStepGravity * want);
      EXPECT_NEAR(onPlane.acceleration, onMesh.acceleration, 0.01f * onMesh.acceleration);
      // Bullet's slides a fifth slower: its contact points come and go.
      EXPECT_NEAR(peer[1] / 2.0f, 9.81f * want, 0.25f * 9.81f * want);
    }
    s.world.reset();
    slope.Free();
  }
}

TEST(FaceTests, BallRollsDownASlopePlane) {
  // A ball on a slope within its friction rolls without slipping at
  // (5/7) g sin t, its spin its speed over its radius; on a slope of no
  // friction it slides at g sin t without turning.
  const float t = 20 * 3.14159265f / 180;
  const CVector d{std::cos(t), std::sin(t), 0}, n{std::sin(t), -std::cos(t), 0};
  for (float mu : {0.5f, 0.0f}) {
    SCOPED_TRACE(mu);
    Scene s;
    s.world->AddPlan(n.x, n.y, n.z, 0, 0.0001f, mu);
    CPhysicBody* b = s.Sphere(n * 0.51f, 0.5f, 1, 0.0001f);
    b->velocity = n * -0.05f;
    s.Add(b);
    s.Steps(60);
    const float v1 = b->velocity.dot(d);
    s.Steps(120);
    const float v3 = b->velocity.dot(d), a = (v3 - v1) / 2;
    const float want = (mu > 0 ? 5.0f / 7 : 1.0f) * kStepGravity * std::sin(t);
    EXPECT_NEAR(a, want, 0.02f * want);
    if (mu > 0)
      EXPECT_NEAR(b->angularVelocity.Norme(), v3 / 0.5f, 0.02f * v3 / 0.5f);
    else
      EXPECT_LT(b->angularVelocity.Norme(), 1e-3f);
  }
}

TEST(FaceTests, SphereTreeAgainstFace) {
  MeshScene s;
  CPhysic& w = *s.world;
  CPhysicBody* b = s.Body();
  b->IsASphereTree();
  CSphereTree* t = b->sphereTree = new CSphereTree();
  t->Reserve(3);
  t->AddLeaf({-0.5f, 0, 0}, 0.5f);
  t->AddLeaf({0.5f, 0, 0}, 0.5f);
  CSphereTreeNode root = t->nodes[0];
  root.centre = {0, 0, 0};
  root.radius = 1;
  root.child[0] = 0;
  root.child[1] = 1;
  root.child[2] = -1;
  root.level = 2;
  t->nodes[t->nb++] = root;
  t->nodes[0].level = 1;
  t->nodes[1].level = 255;  // a discarded leaf (-1) is still a ball
  b->pob = new CPOB();
  b->pob->InitCube(2, 1, 1);
  b->InitRadius(1);
  b->position = {1, -0.45f, 1};
  b->orientation.Id();
  const int i = s.Add(b);
  s.Place();
  EXPECT_EQ(w.IsObjCollidingMesh(i, 0, 1, 0), 1);
  // Both leaves touch (each face hit once per leaf that lies over it).
  ASSERT_GE(w.contacts[0].size(), 2u);
  for (const ContactStruct& c : w.contacts[0]) EXPECT_NEAR(c.depth, 0.05f, 1e-5f);
  // A root that misses prunes its leaves.
  b->position = {1, -1.2f, 1};
  s.Place();
  w.contacts[0].clear();
  EXPECT_EQ(w.IsObjCollidingMesh(i, 0, 1, 0), 0);
  // A child index that is not an earlier node is not followed.
  b->position = {1, -0.45f, 1};
  s.Place();
  t->nodes[2].child[0] = 2;
  t->nodes[2].child[1] = 9;
  EXPECT_EQ(w.IsSphereTreeCollidingFace(i, 2, s.Face(0), 0, 0), 0);
}

TEST(PhysicPeers, BallFaceDepthAndFootAgainstNumpysClosestPoint) {
  // Seeded balls against seeded triangles: where numpy's closest point is
  // the foot inside the face the engine reports that point and the depth
  // r - distance; a ball farther than its radius, or whose foot falls
  // outside the face (the edge belongs to the edge tests), gets nothing.
  // Feet within 1e-4 of an edge line are counted apart: the edge rule
  // tolerates SMALLF of the edge's cross product.
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> u(-1, 1);
  const int n = 2000;
  const float r = 0.8f;
  CObject3D soup;
  soup.Init(3 * n, n);
  std::vector<CVector> centres;
  std::string input;
  for (int f = 0; f < n; f++) {
    CVector c[3];
    do {
      for (CVector& v : c) v = {u(rng), u(rng), u(rng)};
    } while ((c[1] - c[0]).Norme() < 0.1f || (c[2] - c[1]).Norme() < 0.1f || (c[0] - c[2]).Norme() < 0.1f ||
             cross(c[1] - c[0], c[2] - c[0]).Norme() < 0.05f);
    for (int k = 0; k < 3; k++) soup.Vertices[3 * f + k].Stok = soup.Vertices[3 * f + k].Calc = c[k];
    soup.Faces[f].Init(3 * f, 3 * f + 1, 3 * f + 2);
    centres.push_back({1.5f * u(rng), 1.5f * u(rng), 1.5f * u(rng)});
    char line[240];
    std::snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", centres[f].x,
                  centres[f].y, centres[f].z, c[0].x, c[0].y, c[0].z, c[1].x, c[1].y, c[1].z, c[2].x, c[2].y, c[2].z);
    input += line;
  }
  soup.SetFaces();
  for (int f = 0; f < n; f++) {
    CFace& F = soup.Faces[f];
    // The engine's faces turn clockwise about their normal.
    F.NormCalc = cross(F.v2->Calc - F.v0->Calc, F.v1->Calc - F.v0->Calc);
    F.NormCalc.Normalise();
    F.tag = f;
  }
  const std::vector<float> ref = phys_test::Numbers(NumpyPeer("ball_face.py", input));
  ASSERT_EQ(ref.size(), 5u * n) << "the numpy reference did not run";
  Scene s;
  CPhysic& w = *s.world;
  int hits = 0, misses = 0, atEdges = 0;
  for (int f = 0; f < n; f++) {
    const float* q = &ref[5 * (size_t)f];
    const float dist = q[3], edge = q[4];
    if (std::fabs(edge) < 1e-4f || std::fabs(dist - r) < 1e-5f) {
      atEdges++;
      continue;
    }
    w.contacts[0].clear();
    const int hit = w.IsBallCollidingFace(centres[(size_t)f], r, &soup.Faces[f], 1, 0);
    SCOPED_TRACE(f);
    if (edge > 0 && dist < r) {
      hits++;
      ASSERT_EQ(hit, 1);
      ASSERT_EQ(w.contacts[0].size(), 1u);
      const ContactStruct& k = w.contacts[0][0];
      EXPECT_NEAR(k.depth, r - dist, 1e-5f);
      EXPECT_NEAR((k.point - CVector{q[0], q[1], q[2]}).Norme(), 0, 1e-5f);
      EXPECT_EQ(k.tag, f);
    } else {
      misses++;
      EXPECT_EQ(hit, 0);
      EXPECT_TRUE(w.contacts[0].empty());
    }
  }
  EXPECT_GT(hits, 50);
  EXPECT_GT(misses, 50);
  EXPECT_LT(atEdges, n / 50);
  soup.Free();
}

TEST(FaceTests, SweptTestStopsFastBodies) {
  // A sphere at 100 units per second against a thin floor: it does not pass.
  MeshScene s(0, 50);
  CPhysicBody* ball = s.Sphere({0.3f, -3, 0.2f}, 0.2f);
  ball->velocity = {0, 100, 0};
  s.world->SetTimeInterval(1.0f / 60);
  s.Add(ball);
  s.Steps(30);
  EXPECT_LT(ball->position.y, 0.0f);

  // Directly: a fast body crossing the face is put back onto it, lifted by
  // its radius, only when contacts are asked for; a cube meets the mesh
  // through this test alone.
  MeshScene d;
  CPhysic& w = *d.world;
  w.SetTimeInterval(1.0f / 60);
  CPhysicBody* cube = d.Cube({1, 1, 1}, 0.1f, 0.1f, 0.1f);
  cube->previousPosition = {1, -1, 1};
  cube->predicted = {1, 1, 1};
  cube->velocity = {0, 120, 0};
  const int c = d.Add(cube);
  cube->position = {1, -0.05f, 1};
  d.Place();
  EXPECT_EQ(w.IsObjCollidingMesh(c, 0, 0, 0), 1);
  EXPECT_FLOAT_EQ(cube->position.y, -0.05f);
  EXPECT_EQ(w.IsObjCollidingMesh(c, 0, 1, 0), 1);
  EXPECT_NEAR(cube->position.y, -cube->radius, 1e-5f);
  // Slow: no swept test, and a cube has no face test of its own.
  cube->velocity = {0, 1, 0};
  cube->position = {1, -0.05f, 1};
  d.Place();
  EXPECT_EQ(w.IsObjCollidingMesh(c, 0, 1, 0), 0);
  // A body that did not move has no path.
  cube->predicted = cube->previousPosition;
  EXPECT_EQ(w.PropGenEdgeCollisionFace(c, d.Face(0), 3, 0, 1, 0), 0);
}

// One triangle of a second mesh, three vertices given.
struct Tri {
  CObject3D o;
  Tri(CVector a, CVector b, CVector c, CVector n) {
    o.Init(3, 1);
    o.Vertices[0].Stok = a;
    o.Vertices[1].Stok = b;
    o.Vertices[2].Stok = c;
    o.Faces[0].Init(0, 1, 2);
    o.SetFaces();
    o.Faces[0].InitNorm(n.x, n.y, n.z);
    o.Calculate();
  }
  ~Tri() { o.Free(); }
};

TEST(FaceTests, FacePairs) {
  MeshScene s;
  CPhysic& w = *s.world;
  CFace* B = s.Face(0);  // corners (-5,-5) (5,5) (5,-5) at y = 0
  struct Case {
    const char* what;
    CVector a, b, c;
    int expect;
    size_t contacts;
  };
  const Case cases[] = {
      {"a vertex on the plane", {3, 0, -2}, {3, -1, -3}, {4, -1, -2}, 0, 0},
      {"crossing outside", {-3, 1, 3}, {-3, -1, 3}, {-4, -1, 3}, 0, 0},
      {"two edges through", {3, 1, -2}, {3, -1, -2}, {4, -1, -2}, 1, 2},
      {"crossing on the border", {5, 1, 0}, {5, -1, 0}, {6, -1, 0}, 1, 1},
      {"coplanar", {3, 0, -2}, {4, 0, -2}, {4, 0, -3}, 0, 0},
      // An edge whose A-side centroid coordinate is +0.0 is still tested.
      {"centre word +0.0", {0, 1, -3}, {0, -1, -3}, {1, 1, -4}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tri t(c.a, c.b, c.c, {1, 0, 0});
    CFace* A = &t.o.Faces[0];
    A->colCenter = {0, 0, 0};
    w.contacts[0].clear();
    EXPECT_EQ(w.ObjectFacesCollisionIntermediate(A, B, 5, 1, 0), c.expect);
    EXPECT_EQ(w.contacts[0].size(), c.contacts);
    for (const ContactStruct& k : w.contacts[0]) {
      EXPECT_EQ(k.kind, CONTACT_OBJECT);
      EXPECT_EQ(k.tag, 5);
      EXPECT_FLOAT_EQ(k.normal.y, -1);
      EXPECT_NEAR(k.point.y, 0, 1e-6f);
    }
    w.contacts[0].clear();
    EXPECT_EQ(w.ObjectFacesCollisionIntermediate2(A, B, 5, 0, 0), c.expect);
    EXPECT_TRUE(w.contacts[0].empty());
    EXPECT_EQ(w.IsFaceCollidingFace(A, B, 1, 0), c.expect);
    for (const ContactStruct& k : w.contacts[0]) {
      EXPECT_EQ(k.kind, CONTACT_FACE);
      EXPECT_NEAR(k.depth, 1, 1e-5f);
    }
  }
}

}  // namespace

namespace {

// A mesh body: a unit cube mesh with its edge list and a root box, placed
// at p; with `cells`, a sphere partition of that many cells a side (owned
// by the caller).
struct MeshBody {
  CObject3D o;
  std::unique_ptr<SpherePartition> part;
  CPhysicBody* b = nullptr;
  MeshBody(Scene& s, CVector p, int cells) {
    o.Cube(1, 1, 1);
    CalculateSphereFaceOnCoef1(&o);
    b = s.Body();
    b->IsAFullMesh();
    b->mesh = &o;
    b->pob = new CPOB();
    b->pob->InitCube(1, 1, 1);
    b->InitRadius(std::sqrt(0.75f));
    b->SetMass(1);
    b->position = p;
    b->orientation.Id();
    if (cells > 0) {
      part.reset(o.CreateSpherePartition(cells));
      b->spherePartition = part.get();
    }
  }
  void Place() { o.Calculate(&b->worldMatrix, &b->rotationMatrix); }
  ~MeshBody() {
    b->spherePartition = nullptr;
    o.Free();
  }
};

TEST(FaceTests, MeshBodyEdgesAgainstFaces) {
  for (int cells : {0, 2}) {
    SCOPED_TRACE(cells);
    MeshScene s;
    CPhysic& w = *s.world;
    MeshBody m(s, {2.5f, -0.4f, 0.5f}, cells);
    const int i = s.Add(m.b);
    s.Place();
    m.Place();
    EXPECT_EQ(w.IsObjCollidingMesh(i, 0, 1, 0), 1);
    // The four upright edges and the four side diagonals pierce the floor.
    ASSERT_EQ(w.contacts[0].size(), 8u);
    for (const ContactStruct& c : w.contacts[0]) {
      EXPECT_NEAR(c.depth, 0.1f, 1e-5f);
      EXPECT_NEAR(c.point.y, 0, 1e-5f);
      EXPECT_EQ(c.kind, CONTACT_FACE);
    }
    w.contacts[0].clear();
    EXPECT_EQ(w.IsObjCollidingMesh(i, 0, 0, 0), 1);
    EXPECT_TRUE(w.contacts[0].empty());
    // Lifted clear of the floor: nothing.
    m.b->position = {2.5f, -0.6f, 0.5f};
    s.Place();
    m.Place();
    EXPECT_EQ(w.IsObjCollidingMesh(i, 0, 1, 0), 0);
  }
}

TEST(FaceTests, TwoMeshBodiesMeetFaceAgainstFace) {
  for (int cells : {0, 2}) {
    SCOPED_TRACE(cells);
    Scene s;
    CPhysic& w = *s.world;
    MeshBody a(s, {0, 0, 0}, cells), b(s, {0.9f, 0.2f, 0.1f}, cells);
    const int ia = s.Add(a.b), ib = s.Add(b.b);
    s.Place();
    a.Place();
    b.Place();
    EXPECT_EQ(w.IsObj1CollidingObj2(ia, ib, 1, 0), 1);
    ASSERT_FALSE(w.contacts[0].empty());
    for (const ContactStruct& c : w.contacts[0]) {
      EXPECT_EQ(c.kind, CONTACT_OBJECT);
      EXPECT_EQ(c.tag, ib);
      // Every point lies in the overlap of the two cubes, and the normals
      // point from the second body toward the first.
      EXPECT_GE(c.point.x, 0.4f - 1e-5f);
      EXPECT_LE(c.point.x, 0.5f + 1e-5f);
      EXPECT_LE(c.normal.x, 1e-5f);
    }
    w.contacts[0].clear();
    b.b->position = {1.2f, 0.2f, 0.1f};
    s.Place();
    b.Place();
    EXPECT_EQ(w.IsObject1CollidingObject2(ia, ib, 1, 0), 0);
    EXPECT_TRUE(w.contacts[0].empty());
    // A body without its mesh meets nothing.
    b.b->position = {0.9f, 0.2f, 0.1f};
    s.Place();
    b.Place();
    CObject3D* keep = a.b->mesh;
    a.b->mesh = nullptr;
    EXPECT_EQ(w.IsObject1CollidingObject2(ia, ib, 1, 0), 0);
    a.b->mesh = keep;
  }
}

// A cylinder body of radius r and length 2 along the axis at p.
CPhysicBody* CylinderBody(Scene& s, CVector p, float r, CVector axis) { return phys_test::Cylinder(s, p, r, 2, axis); }

TEST(FaceTests, CylinderAgainstAFace) {
  // A large triangle in the plane y = 0 seen from +y (normal (0, 1, 0)).
  // Wound clockwise seen from +y.
  Tri floor({-10, 0, -10}, {10, 0, -10}, {0, 0, 10}, {0, 1, 0});
  CFace* F = &floor.o.Faces[0];
  F->tag = 3 * MESH_TAG_STRIDE;
  struct Case {
    const char* what;
    CVector centre, axis;
    float r;
    int result;
    std::vector<float> contact;  // x, y, z, depth
  };
  const Case cases[] = {
      {"centre on the plane", {0, 0, 0}, {0, 1, 0}, 0.5f, 0, {}},
      {"centre behind the plane", {0, -0.5f, 0}, {1, 0, 0}, 0.5f, 0, {}},
      {"upright, bottom disc 0.1 under: the axis's crossing, twice the depth", {0, 0.9f, 0}, {0, 1, 0}, 0.5f, 1,
       {0, 0, 0, 0.2f}},
      {"lying, its lower side 0.05 under: the middle's foot", {1, 0.45f, 2}, {1, 0, 0}, 0.5f, 1, {1, 0, 2, 0.05f}},
      {"tilted through the plane", {0, 0.5f, 0}, {0.6f, 0.8f, 0}, 0.5f, 1, {}},
      {"above the plane", {0, 2, 0}, {1, 0, 0}, 0.5f, 0, {}},
  };
  for (const Case& c : cases) {
    Scene s;
    s.Add(CylinderBody(s, c.centre, c.r, c.axis));
    s.Place();
    CPhysic& w = *s.world;
    EXPECT_EQ(w.IsCylinderCollidingFace(0, F, 0, 0), c.result) << c.what;
    EXPECT_TRUE(w.contacts[0].empty()) << c.what;
    EXPECT_EQ(w.IsCylinderCollidingFace(0, F, 1, 0), c.result) << c.what;
    ASSERT_EQ(w.contacts[0].size(), (size_t)c.result) << c.what;
    if (c.contact.empty()) continue;
    const ContactStruct& k = w.contacts[0][0];
    EXPECT_NEAR(k.point.x, c.contact[0], 1e-5) << c.what;
    EXPECT_NEAR(k.point.y, c.contact[1], 1e-5) << c.what;
    EXPECT_NEAR(k.point.z, c.contact[2], 1e-5) << c.what;
    EXPECT_NEAR(k.depth, c.contact[3], 1e-5) << c.what;
    EXPECT_EQ(k.kind, CONTACT_FACE);
    EXPECT_EQ(k.tag, 3 * MESH_TAG_STRIDE);
    EXPECT_EQ(k.normal.y, 1);
  }

  // A small upright face beside the cylinder's axis pierces its top disc:
  // the side lines miss it, two of its edges cross the disc's plane within
  // the radius, two contacts of depth 0 at the crossings.
  Tri small({0.5f, 0.8f, -0.1f}, {0.6f, 1.2f, -0.1f}, {0.4f, 1.2f, -0.1f}, {0, 0, 1});
  Scene s;
  s.Add(CylinderBody(s, {0, 0, 0}, 1, {0, 1, 0}));
  s.Place();
  CPhysic& w = *s.world;
  ASSERT_EQ(w.IsCylinderCollidingFace(0, &small.o.Faces[0], 1, 0), 1);
  ASSERT_EQ(w.contacts[0].size(), 2u);
  const float want[2][2] = {{0.55f, -0.1f}, {0.45f, -0.1f}};
  for (int k = 0; k < 2; k++) {
    EXPECT_NEAR(w.contacts[0][(size_t)k].point.x, want[k][0], 1e-5);
    EXPECT_NEAR(w.contacts[0][(size_t)k].point.y, 1, 1e-5);
    EXPECT_NEAR(w.contacts[0][(size_t)k].point.z, want[k][1], 1e-5);
    EXPECT_EQ(w.contacts[0][(size_t)k].depth, 0);
  }

  // Through the mesh test: a cylinder lying on the floor of a world mesh
  // (the world's y points down), its lower side 0.05 into it.
  MeshScene m;
  m.Add(CylinderBody(m, {0, -0.45f, 0}, 0.5f, {1, 0, 0}));
  m.Place();
  EXPECT_GE(m.world->IsObjCollidingMesh(0, 0, 1, 0), 1);
  ASSERT_FALSE(m.world->contacts[0].empty());
  EXPECT_NEAR(m.world->contacts[0][0].depth, 0.05f, 1e-5);
  EXPECT_NEAR(m.world->contacts[0][0].point.y, 0, 1e-5);
}

TEST(FaceTests, CylinderRollsDownASlopeMesh) {
  // A cylinder lying across a 20-degree slope of friction 0.5, nudged into
  // it as the cube is, rolls: it spins about its own axis at about its
  // speed over its radius, and its speed along the slope grows at
  // (2/3) g sin t, a solid cylinder's. Its one contact a sub-step wanders
  // from end to end, so it rocks and slips a little.
  const float g = kStepGravity, t = 20 * 3.14159265f / 180;
  const CVector d{std::cos(t), std::sin(t), 0}, n{std::sin(t), -std::cos(t), 0};
  Scene s;
  CObject3D slope;
  MakeSlope(slope, t, 40);
  s.world->AddMesh(&slope, 0.0001f, 0.5f, 2);
  CPhysicBody* c = phys_test::Cylinder(s, n * 0.51f, 0.5f, 1, {0, 0, 1});
  c->friction = 0.5f;
  c->velocity = n * -0.05f;
  s.Add(c);
  s.Steps(60);
  const float v1 = c->velocity.dot(d);
  s.Steps(120);
  const float want = 2.0f / 3 * g * std::sin(t), gain = (c->velocity.dot(d) - v1) / 2;
  EXPECT_NEAR(gain, want, 0.05f * want);
  EXPECT_GT(c->position.dot(n), 0.45f);  // on the slope, not through it
  const float rolling = c->velocity.dot(d) / 0.5f;
  EXPECT_NEAR(std::fabs(c->angularVelocity.z), rolling, 0.08f * rolling);
  s.world.reset();
  slope.Free();
}

// ---- fluid particles --------------------------------------------------------------------

TEST(ParticleTests, PlanesSpheresAndCylinders) {
  Scene s;
  CPhysic& w = *s.world;
  ASSERT_EQ(w.AddPlan(0, 1, 0, 0, 0.3f, 0.5f), 0);
  struct Case {
    const char* what;
    CVector P0, P1;
    int result;
  };
  // Across the plane y = 0 either way: the point on it, the stored normal.
  for (const Case& c : {Case{"down across", {0, 1, 0}, {0, -1, 0}, 1}, Case{"up across", {0, -1, 0}, {0, 3, 0}, 1},
                        Case{"ending on the plane", {0, 1, 0}, {0, 0, 0}, 0}, Case{"still", {0, 1, 0}, {0, 1, 0}, 0},
                        Case{"from on the plane to behind it", {0, 0, 0}, {0, -1, 0}, 1},
                        Case{"from on the plane to its front", {0, 0, 0}, {0, 1, 0}, 0}}) {
    w.contacts[0].clear();
    EXPECT_EQ(w.ParticleCollisionPlane(c.P0, c.P1, 0, 0, 0), c.result) << c.what;
    EXPECT_TRUE(w.contacts[0].empty());
    ASSERT_EQ(w.ParticleCollisionPlane(c.P0, c.P1, 0, 1, 0), c.result) << c.what;
    if (!c.result) continue;
    ASSERT_EQ(w.contacts[0].size(), 1u);
    EXPECT_NEAR(w.contacts[0][0].point.y, 0, 1e-6) << c.what;
    EXPECT_EQ(w.contacts[0][0].normal.y, 1);
    EXPECT_EQ(w.contacts[0][0].kind, CONTACT_PLANE);
    EXPECT_EQ(w.contacts[0][0].depth, 0);
  }
  EXPECT_EQ(w.ParticleCollisionPlane({0, 1, 0}, {0, -1, 0}, 1, 1, 0), 0);  // no such plane

  // A sphere of radius 1 at (5, 0, 0): entered from outside, the first
  // crossing; a segment wholly inside: not the sphere test, but the ball
  // pre-test.
  const int ball = s.Add(s.Sphere({5, 0, 0}, 1));
  w.contacts[0].clear();
  ASSERT_EQ(w.ParticleCollisionProp({3, 0, 0}, {5, 0, 0}, ball, 1, 0), 1);
  ASSERT_EQ(w.contacts[0].size(), 1u);
  EXPECT_NEAR(w.contacts[0][0].point.x, 4, 1e-6);
  EXPECT_NEAR(w.contacts[0][0].normal.x, -1, 1e-6);
  EXPECT_EQ(w.contacts[0][0].tag, ball);
  EXPECT_EQ(w.ParticleCollisionSphere({4.8f, 0, 0}, {5.2f, 0, 0}, ball, 1, 0), 0);
  EXPECT_EQ(w.ParticleCollisionBall({4.8f, 0, 0}, {5.2f, 0, 0}, {5, 0, 0}, 1), 1);
  EXPECT_EQ(w.ParticleCollisionBall({2, 0, 0}, {2, 5, 0}, {5, 0, 0}, 1), 0);
  EXPECT_EQ(w.ParticleCollisionSphere({3, 0, 0}, {3, 0, 0}, ball, 1, 0), 0);  // not moving

  // A cylinder of radius 0.25 and length 4 along z at (0, 0, 10): entered
  // across its side, from near and from far.
  CPhysicBody* rod = s.Body();
  rod->IsACylinder();
  rod->InitCylinder(0.25f, 4, {0, 0, 1});
  rod->position = {0, 0, 10};
  rod->orientation.Id();
  const int cyl = s.Add(rod);
  s.Place();
  w.contacts[0].clear();
  ASSERT_EQ(w.ParticleCollisionProp({0.4f, 0, 10}, {0, 0, 10}, cyl, 1, 0), 1);
  ASSERT_EQ(w.contacts[0].size(), 1u);
  EXPECT_NEAR(w.contacts[0][0].point.x, 0.25f, 1e-6);
  EXPECT_NEAR(w.contacts[0][0].normal.x, 1, 1e-6);
  EXPECT_EQ(w.ParticleCollisionCylinder({2, 0, 10}, {0, 0, 10}, cyl, 1, 0), 1);
  EXPECT_EQ(w.ParticleCollisionCylinder({2, 0, 10}, {1, 0, 10}, cyl, 1, 0), 0);  // stops short
  EXPECT_EQ(w.ParticleCollisionCylinder({0.4f, 0, 12.5f}, {0, 0, 12.5f}, cyl, 1, 0), 0);  // past an end
  // A thick cylinder (radius 3) is hit too.
  CPhysicBody* drum = s.Body();
  drum->IsACylinder();
  drum->InitCylinder(3, 4, {0, 0, 1});
  drum->position = {0, 0, 30};
  drum->orientation.Id();
  const int thick = s.Add(drum);
  s.Place();
  w.contacts[0].clear();
  ASSERT_EQ(w.ParticleCollisionCylinder({5, 0, 30}, {2, 0, 30}, thick, 1, 0), 1);
  ASSERT_EQ(w.contacts[0].size(), 1u);
  EXPECT_NEAR(w.contacts[0][0].point.x, 3, 1e-5);
  // A cube body has no particle test.
  const int cube = s.Add(s.Cube({0, 0, -10}, 1, 1, 1));
  EXPECT_EQ(w.ParticleCollisionProp({3, 0, -10}, {0, 0, -10}, cube, 1, 0), 0);
  EXPECT_EQ(w.ParticleCollisionProp({3, 0, -10}, {0, 0, -10}, 99, 1, 0), 0);
}

TEST(ParticleTests, BoxesFacesAndMeshes) {
  // Only the root box of a box-tree body: half size 1 at the origin, with
  // a small leaf below that the test never reads.
  Scene s;
  CPhysic& w = *s.world;
  CPhysicBody* box = BoxBody(s, {0, 0, 0}, 1);
  box->pob->kind = POB_TREE;
  box->pob->left = new CPOB();
  box->pob->right = new CPOB();
  box->pob->left->InitCube(0.1f, 0.1f, 0.1f);
  box->pob->right->InitCube(0.1f, 0.1f, 0.1f);
  const int b = s.Add(box);
  s.Place();
  ASSERT_EQ(w.ParticleCollisionProp({2, 0.5f, 0}, {0, 0.5f, 0}, b, 1, 0), 1);
  ASSERT_EQ(w.contacts[0].size(), 1u);
  EXPECT_NEAR(w.contacts[0][0].point.x, 1, 1e-6);
  EXPECT_NEAR(w.contacts[0][0].point.y, 0.5f, 1e-6);
  EXPECT_EQ(w.contacts[0][0].normal.x, 1);
  EXPECT_EQ(w.contacts[0][0].tag, b);
  // Starting inside the box: it passes out through the side.
  EXPECT_EQ(w.ParticleCollisionPob({0.5f, 0, 0}, {3, 0, 0}, b, box->pob, 1, 0), 0);

  // A face seen from +x: a still particle 0.04 in front gets the foot
  // point, at 0.06 nothing; one starting behind passes through.
  Tri t({0, -1, -1}, {0, 0, 1}, {0, 1, -1}, {1, 0, 0});  // clockwise seen from +x
  CFace* F = &t.o.Faces[0];
  struct Case {
    const char* what;
    CVector P0, P1;
    int result;
    float x;
  };
  for (const Case& c : {Case{"0.04 in front, still", {0.04f, 0, 0}, {0.04f, 0, 0}, 1, 0},
                        Case{"0.06 in front, still", {0.06f, 0, 0}, {0.06f, 0, 0}, 0, 0},
                        Case{"across", {1, 0, 0}, {-1, 0, 0}, 1, 0},
                        Case{"from behind", {-1, 0, 0}, {1, 0, 0}, 0, 0}}) {
    w.contacts[0].clear();
    ASSERT_EQ(w.ParticleCollisionFace(c.P0, c.P1, F, CONTACT_FACE, 77, 1, 0), c.result) << c.what;
    if (!c.result) continue;
    ASSERT_EQ(w.contacts[0].size(), 1u);
    // The foot is found along a line 200 long: float keeps it to 1e-5.
    EXPECT_NEAR(w.contacts[0][0].point.x, c.x, 1e-5) << c.what;
    EXPECT_EQ(w.contacts[0][0].tag, 77);
    EXPECT_EQ(w.contacts[0][0].normal.x, 1);
  }

  // A mesh body of that one face (no sphere partition): past the body's
  // ball, the faces within reach, tagged with the body.
  CPhysicBody* meshBody = s.Body();
  meshBody->IsAMesh();
  meshBody->mesh = &t.o;
  meshBody->InitRadius(2);
  F->coef = 1.5f;
  const int mb = s.Add(meshBody);
  w.contacts[0].clear();
  ASSERT_EQ(w.ParticleCollisionProp({1, 0, 0}, {-1, 0, 0}, mb, 1, 0), 1);
  ASSERT_EQ(w.contacts[0].size(), 1u);
  EXPECT_EQ(w.contacts[0][0].tag, mb);
  EXPECT_EQ(w.contacts[0][0].kind, CONTACT_OBJECT);
  EXPECT_EQ(w.ParticleCollisionObject({3, 0, 0}, {2.5f, 0, 0}, mb, 1, 0), 0);  // outside its ball
  // A short crossing: met while the face's bounding radius reaches the
  // start, missed once it does not.
  EXPECT_EQ(w.ParticleCollisionObject({0.02f, 0, 0}, {-0.02f, 0, 0}, mb, 0, 0), 1);
  F->coef = 0.01f;
  EXPECT_EQ(w.ParticleCollisionObject({0.02f, 0, 0}, {-0.02f, 0, 0}, mb, 0, 0), 0);
  meshBody->mesh = nullptr;

  // Through a world mesh (its floor seen from above): the candidate faces
  // of the segment's reach, tagged with the mesh's number.
  MeshScene m;
  ASSERT_EQ(m.world->ParticleCollisionMesh({0.5f, -0.5f, 1.5f}, {0.5f, 0.5f, 1.5f}, 0, &m.world->meshes[0].mesh, 1, 0),
            1);
  ASSERT_EQ(m.world->contacts[0].size(), 1u);
  EXPECT_NEAR(m.world->contacts[0][0].point.y, 0, 1e-6);
  EXPECT_EQ(m.world->contacts[0][0].tag, 0);
  EXPECT_EQ(m.world->contacts[0][0].kind, CONTACT_FACE);
  EXPECT_EQ(m.world->ParticleCollisionMesh({0.5f, -0.5f, 1.5f}, {0.5f, -0.2f, 1.5f}, 0, &m.world->meshes[0].mesh, 1, 0),
            0);
}

}  // namespace
