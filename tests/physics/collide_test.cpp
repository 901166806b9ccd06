// Pairwise tests: spheres, balls, cylinders, the dispatch's reversals and
// the tests against planes.
#include <cmath>

#include "fixture.h"

using phys_test::BoxBody;
using phys_test::Cylinder;
using phys_test::Scene;

namespace {

void ExpectVec(const CVector& v, float x, float y, float z, float tol = 1e-5f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

TEST(SphereTests, StrictReachTwiceTheBallRadiusAndCoincidentCentres) {
  Scene s;
  CPhysic& w = *s.world;
  s.Add(s.Sphere({0, 0, 0}, 1));
  s.Add(s.Sphere({2, 0, 0}, 1));
  s.Place();
  EXPECT_EQ(w.IsSphere1CollidingSphere2(0, 1, 1, 0), 0);  // distance = r1 + r2 does not touch
  w.bodies[1]->position.x = 1.9f;
  s.Place();
  EXPECT_EQ(w.IsSphere1CollidingSphere2(0, 1, 1, 0), 1);
  ASSERT_EQ(w.contacts[0].size(), 1u);
  ExpectVec(w.contacts[0][0].normal, -1, 0, 0);
  ExpectVec(w.contacts[0][0].point, 1, 0, 0);
  EXPECT_EQ(w.contacts[0][0].tag, 1);

  EXPECT_EQ(w.IsBall1CollidingBall2(0, 1, {0, 0, 0}, 1, {5, 0, 0}, 3, 0, 0), 1);  // 5 < 2 * 3
  EXPECT_EQ(w.IsBall1CollidingBall2(0, 1, {0, 0, 0}, 3, {3, 0, 0}, 1, 0, 0), 0);  // 3 >= 2 * 1

  // Coincident centres: the normal opposes body 1's motion relative to body
  // 2, or points up (-y) when neither moves.
  struct Case {
    CVector v1, v2, normal;
  };
  const Case cases[] = {{{0, 0, 0}, {0, 0, 0}, {0, -1, 0}}, {{0, 0, 2}, {0, 0, 0}, {0, 0, -1}},
                        {{1, 0, 0}, {3, 0, 0}, {1, 0, 0}}};
  for (const Case& c : cases) {
    w.contacts[0].clear();
    w.bodies[1]->position = w.bodies[0]->position;
    w.bodies[0]->velocity = c.v1;
    w.bodies[1]->velocity = c.v2;
    s.Place();
    ASSERT_EQ(w.IsObj1CollidingObj2(0, 1, 1, 0), 1);
    const ContactStruct& k = w.contacts[0][0];
    ExpectVec(k.normal, c.normal.x, c.normal.y, c.normal.z);
    EXPECT_TRUE(std::isfinite(k.point.x) && std::isfinite(k.point.y) && std::isfinite(k.point.z));
  }
}

TEST(SphereTests, CylinderAgainstBallBothWays) {
  Scene s;
  CPhysic& w = *s.world;
  s.Add(Cylinder(s, {0, 0, 0}, 1, 4, {0, 0, 1}));
  s.Add(s.Sphere({1.5f, 0, 0}, 1));
  s.Place();
  // A square-edged reach: beyond the end and the rim by less than the radius.
  EXPECT_EQ(w.IsCylinder1CollidingBall2(0, 1, {1.8f, 0, 2.8f}, 1, 0, 0), 1);
  EXPECT_EQ(w.IsCylinder1CollidingBall2(0, 1, {0, 0, 3.1f}, 1, 0, 0), 0);

  ASSERT_EQ(w.IsObj1CollidingObj2(0, 1, 1, 0), 1);
  ASSERT_EQ(w.contacts[0].size(), 1u);
  ExpectVec(w.contacts[0][0].normal, -1, 0, 0);  // from the ball toward the cylinder
  EXPECT_EQ(w.contacts[0][0].tag, 1);
  EXPECT_FLOAT_EQ(w.contacts[0][0].depth, 0);

  w.contacts[0].clear();
  ASSERT_EQ(w.IsObj1CollidingObj2(1, 0, 1, 0), 1);  // sphere first: turned toward the sphere
  ASSERT_EQ(w.contacts[0].size(), 1u);
  ExpectVec(w.contacts[0][0].normal, 1, 0, 0);
  EXPECT_EQ(w.contacts[0][0].tag, 0);

  // A miss leaves the earlier contacts as they were.
  w.bodies[1]->position.x = 5;
  s.Place();
  EXPECT_EQ(w.IsObj1CollidingObj2(1, 0, 1, 0), 0);
  ASSERT_EQ(w.contacts[0].size(), 1u);
  ExpectVec(w.contacts[0][0].normal, 1, 0, 0);
}

TEST(SphereTests, CylinderAgainstCylinder) {
  Scene s;
  CPhysic& w = *s.world;
  // Side by side, parallel, overlapping lengths: three equal contacts of
  // stage B.
  s.Add(Cylinder(s, {0, 0, 0}, 1, 5, {0, 0, 1}));
  s.Add(Cylinder(s, {1.8f, 0, 0}, 1, 4, {0, 0, 1}));
  s.Place();
  ASSERT_EQ(w.IsCylinder1CollidingCylinder2(0, 1, 1, 0), 1);
  ASSERT_GE(w.contacts[0].size(), 3u);
  for (int k = 0; k < 3; k++) {
    ExpectVec(w.contacts[0][k].normal, -1, 0, 0);
    ExpectVec(w.contacts[0][k].point, 0.8f, 0, 0);
  }
  // Crossed axes apart and crossed axes touching.
  w.bodies[1]->cylinderAxis = {0, 1, 0};
  w.bodies[1]->position = {3, 0, 0};
  s.Place();
  EXPECT_EQ(w.IsCylinder1CollidingCylinder2(0, 1, 0, 0), 0);
  w.bodies[1]->position = {1.5f, 0, 0};
  s.Place();
  EXPECT_EQ(w.IsCylinder1CollidingCylinder2(0, 1, 0, 0), 1);
  // Centre on the other's axis: a side direction of zero length stays finite.
  w.contacts[0].clear();
  w.bodies[1]->position = {0, 1.5f, 0};
  s.Place();
  w.IsCylinder1CollidingCylinder2(0, 1, 1, 0);
  for (const ContactStruct& c : w.contacts[0]) EXPECT_TRUE(std::isfinite(c.normal.x + c.normal.y + c.normal.z));
}

TEST(SphereTests, PairsWithoutATestAnswerZero) {
  Scene s;
  CPhysic& w = *s.world;
  s.Add(s.Cube({0, 0, 0}, 1, 1, 1));
  s.Add(Cylinder(s, {0, 0, 0}, 1, 2, {0, 0, 1}));
  CPhysicBody* mesh = s.Body();
  mesh->IsAMesh();
  s.Add(mesh);
  CPhysicBody* odd = s.Body();
  odd->shape = 9;
  s.Add(odd);
  s.Place();
  w.contacts[0].push_back({});
  for (auto [a, b] : {std::pair{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}, {3, 0}, {0, 3}}) {
    EXPECT_EQ(w.IsObj1CollidingObj2(a, b, 1, 0), 0) << a << " " << b;
    EXPECT_EQ(w.contacts[0].size(), 1u);
  }
  CPhysicBody stranger;
  EXPECT_EQ(w.IsThereCollision(w.bodies[0], &stranger), 0);
}

TEST(PlaneTests, ContactsByShape) {
  Scene s;
  CPhysic& w = *s.world;
  phys_test::AddFloor(w, 0.3f, 0.3f);
  struct Case {
    const char* what;
    float envelope;
    int append;
    int touches;
    int contacts;
    float depth;
  };
  CPhysicBody* sphere = s.Sphere({0, -0.5f, 0}, 1);
  s.Add(sphere);
  s.Place();
  const Case sphereCases[] = {{"0.5 above", 0, 1, 1, 1, 0.5f},
                              {"1.05 above, envelope 0.1", 0.1f, 1, 1, 1, -0.05f},
                              {"1.05 above, test only", 0.1f, 0, 0, 0, 0}};
  for (const Case& c : sphereCases) {
    SCOPED_TRACE(c.what);
    w.contacts[0].clear();
    sphere->position.y = c.envelope > 0 ? -1.05f : -0.5f;
    COEF_ENVELOPPE = c.envelope;
    EXPECT_EQ(w.IsObjCollidingPlane(0, 0, c.append, 0), c.touches);
    ASSERT_EQ((int)w.contacts[0].size(), c.contacts);
    if (c.contacts) {
      EXPECT_NEAR(w.contacts[0][0].depth, c.depth, 1e-5f);
      EXPECT_NEAR(w.contacts[0][0].point.y, sphere->position.y + 1, 1e-5f);
      EXPECT_EQ(w.contacts[0][0].kind, CONTACT_PLANE);
    }
  }
  COEF_ENVELOPPE = 0;

  // A cube sunk 0.01: its four lowest corners, each at the corner.
  w.contacts[0].clear();
  CPhysicBody* cube = s.Cube({0, -0.99f, 0}, 1, 1, 1);
  const int ci = s.Add(cube);
  s.Place();
  EXPECT_EQ(w.IsObjCollidingPlane(ci, 0, 1, 0), 1);
  ASSERT_EQ(w.contacts[0].size(), 4u);
  for (const ContactStruct& c : w.contacts[0]) {
    EXPECT_NEAR(c.depth, 0.01f, 1e-5f);
    EXPECT_NEAR(c.point.y, 0.01f, 1e-5f);
  }

  // A box tree whose lowest corner is 0.01 below: one contact on the plane.
  w.contacts[0].clear();
  CPhysicBody* box = s.Body();
  box->IsAPob();
  box->pob = new CPOB();
  box->pob->InitCube(2, 2, 2);
  box->InitRadius(std::sqrt(3.0f));
  box->position = {0, -std::sqrt(3.0f) + 0.01f, 0};
  box->orientation.AxisAngle({1, 0, 1}, 0.9553166f);  // a corner points down
  box->orientation.Normalise();
  const int bi = s.Add(box);
  s.Place();
  EXPECT_EQ(w.IsObjCollidingPlane(bi, 0, 1, 0), 1);
  ASSERT_EQ(w.contacts[0].size(), 1u);
  EXPECT_NEAR(w.contacts[0][0].point.y, 0, 1e-4f);
  EXPECT_NEAR(w.contacts[0][0].depth, 0.01f, 1e-4f);
}

TEST(PlaneTests, CylindersAgainstAPlane) {
  Scene s;
  CPhysic& w = *s.world;
  phys_test::AddFloor(w, 0.3f, 0.3f);
  struct Case {
    const char* what;
    CVector position;
    CVector axis;
    int contacts;
    float depth;
  };
  const Case cases[] = {
      {"flat, sunk", {0, -0.9f, 0}, {1, 0, 0}, 2, 0},
      {"upright on its end", {0, -1.9f, 0}, {0, 1, 0}, 1, 0.1f},
      {"tilted across", {0, -0.5f, 0}, {1, 1, 0}, 1, -1},
      {"clear", {0, -3, 0}, {1, 0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene t;
    phys_test::AddFloor(*t.world, 0.3f, 0.3f);
    t.Add(Cylinder(t, c.position, 1, 4, c.axis));
    t.Place();
    EXPECT_EQ(t.world->IsObjCollidingPlane(0, 0, 1, 0), c.contacts > 0 ? 1 : 0);
    ASSERT_EQ((int)t.world->contacts[0].size(), c.contacts);
    if (c.contacts == 2) {
      for (const ContactStruct& k : t.world->contacts[0]) EXPECT_FLOAT_EQ(k.depth, 0);
    } else if (c.contacts == 1 && c.depth > 0) {
      EXPECT_NEAR(t.world->contacts[0][0].depth, c.depth, 1e-5f);
    } else if (c.contacts == 1) {
      EXPECT_NEAR(t.world->contacts[0][0].point.y, 0, 1e-4f);  // where the lowest rim line crosses
    }
  }
}

TEST(PlaneTests, SphereAgainstBoxVolumeAndSampledInertia) {
  CPhysic w;
  CMatrix box;
  box.Id();
  const CVector half{1, 1, 1};
  const float br = std::sqrt(3.0f);
  EXPECT_EQ(w.IsPobSphere({1.8f, 0, 0}, 1, half, box, br), 1);         // touching a face
  EXPECT_EQ(w.IsPobSphere({1.75f, 1.75f, 0}, 1, half, box, br), 0);    // beyond the edge diagonal only
  EXPECT_EQ(w.IsPobSphere({1.5f, 1.5f, 0}, 1, half, box, br), 1);

  CPOB root, a, b;
  root.kind = POB_TREE;
  root.left = &a;
  root.right = &b;
  a.InitCube(2, 2, 2);
  b.InitCube(1, 2, 3);
  EXPECT_FLOAT_EQ(w.CalculateVolumePOB(&root), 8 + 6);
  CPOB multi;
  multi.kind = POB_MULTI;
  multi.left = &a;
  EXPECT_FLOAT_EQ(w.CalculateVolumePOB(&multi), 8);

  // Sampled inertia of a 2 x 2 x 2 box of density 1 (mass 8) against the
  // solid box's m/12 (Y^2 + Z^2) = 16/3, within the grid's bias.
  CMatrix I;
  I.Id();
  I.m[0] = I.m[5] = I.m[10] = 0;
  w.CalculateMatriceInertiePOB(&a, &I, 1);
  EXPECT_NEAR(I.m[0], 16.0f / 3, 0.35f);
  EXPECT_NEAR(I.m[5], I.m[0], 1e-3f);
}

// ---- cylinders against box trees ----------------------------------------------------

struct CylinderBox {
  Scene s;
  CPhysicBody* cyl;
  CPhysicBody* box;
  // A cylinder of radius 1 and length 2 along z at the origin, a box of the
  // half sizes at p.
  CylinderBox(CVector p, float hx, float hy, float hz) {
    cyl = Cylinder(s, {0, 0, 0}, 1, 2, {0, 0, 1});
    box = BoxBody(s, p, hx, hy, hz);
    s.Add(cyl);
    s.Add(box);
    s.Place();
  }
  const std::vector<ContactStruct>& Contacts() { return s.world->contacts[0]; }
  int Count(const CVector& n, const CVector& p) {
    int k = 0;
    for (const ContactStruct& c : Contacts())
      if ((c.normal - n).Norme() < 1e-5f && (c.point - p).Norme() < 1e-5f) k++;
    return k;
  }
};

TEST(CylinderBoxTests, DiscsEdgesAndTheSideLine) {
  // A thin box standing through the upper disc, near the axis: its upright
  // edges cross the disc (normal -u), lie wholly within the radius (one
  // contact at each edge's middle, above the cylinder), and the box centre
  // lies nearly along the axis, so the side line is the axis itself and a
  // face it crosses gives a contact at the cylinder's centre.
  CylinderBox c({0.3f, 0, 1.2f}, 0.1f, 0.1f, 0.5f);
  ASSERT_EQ(c.s.world->IsCylinder1CollidingPobClosing2(0, 1, c.box->pob, 1, 0), 1);
  CVector C{0.3f, 0, 1.2f};
  C.Normalise();
  for (const float x : {0.2f, 0.4f})
    for (const float y : {-0.1f, 0.1f}) {
      EXPECT_EQ(c.Count({0, 0, -1}, {x, y, 1}), 1) << x << " " << y;
      EXPECT_EQ(c.Count(C * -1.0f, {x, y, 1.2f}), 1) << x << " " << y;
    }
  EXPECT_EQ(c.Count({0, 0, 0}, {0, 0, 0}), 1);  // the bottom face, crossed by the axis
  for (const ContactStruct& k : c.Contacts()) {
    EXPECT_EQ(k.tag, 1);
    EXPECT_EQ(k.kind, CONTACT_OBJECT);
  }
  // Only testing: the same answer, nothing appended.
  const size_t n = c.Contacts().size();
  EXPECT_EQ(c.s.world->IsCylinder1CollidingPobClosing2(0, 1, c.box->pob, 0, 0), 1);
  EXPECT_EQ(c.Contacts().size(), n);

  // Seen from the box body: every contact turned toward it, naming the
  // cylinder; earlier contacts stay.
  c.s.world->contacts[0].clear();
  c.s.world->contacts[0].push_back({0, {1, 0, 0}, {0, 0, 0}, CONTACT_PLANE, 7});
  ASSERT_EQ(c.s.world->IsPobClosing1CollidingCylinder2(1, 0, c.box->pob, 1, 0), 1);
  ASSERT_EQ(c.Contacts().size(), n + 1);
  EXPECT_EQ(c.Contacts()[0].tag, 7);
  EXPECT_EQ(c.Contacts()[0].normal.x, 1);
  EXPECT_EQ(c.Count({0, 0, 1}, {0.2f, 0.1f, 1}), 1);
  for (size_t k = 1; k < c.Contacts().size(); k++) EXPECT_EQ(c.Contacts()[k].tag, 0);
}

TEST(CylinderBoxTests, TangentEdgesAndApartBoxes) {
  // A box whose face x = 1 touches the cylinder's side: its edges along y
  // at z = +-0.2 are tangent, each giving two equal contacts; the segment
  // between the x face centres ends on the side. (The edges along z at
  // x = 1 run parallel to the axis: no crossing of the side is sought.)
  CylinderBox c({1.5f, 0, 0}, 0.5f, 0.5f, 0.2f);
  ASSERT_EQ(c.s.world->IsCylinder1CollidingPobClosing2(0, 1, c.box->pob, 1, 0), 1);
  // Their normals point from the touching point to the cylinder's centre.
  for (const float z : {0.2f, -0.2f}) {
    CVector n{-1, 0, -z};
    n.Normalise();
    EXPECT_EQ(c.Count(n, {1, 0, z}), 2) << z;
  }
  EXPECT_EQ(c.Count({-1, 0, 0}, {1, 0, 0}), 1);
  EXPECT_EQ(c.Contacts().size(), 5u);

  CylinderBox apart({2.6f, 0, 0}, 0.5f, 0.5f, 0.5f);
  EXPECT_EQ(apart.s.world->IsCylinder1CollidingPobClosing2(0, 1, apart.box->pob, 1, 0), 0);
  EXPECT_TRUE(apart.Contacts().empty());
}

TEST(CylinderBoxTests, BoxCentredOnTheCylinder) {
  // The centres coincide: no direction toward the box; the side line takes
  // the cylinder's first base direction and every contact is finite.
  CylinderBox c({0, 0, 0}, 0.5f, 1.5f, 0.5f);
  ASSERT_EQ(c.s.world->IsCylinder1CollidingPobClosing2(0, 1, c.box->pob, 1, 0), 1);
  ASSERT_FALSE(c.Contacts().empty());
  for (const ContactStruct& k : c.Contacts()) {
    EXPECT_TRUE(std::isfinite(k.normal.x) && std::isfinite(k.normal.y) && std::isfinite(k.normal.z));
    EXPECT_TRUE(std::isfinite(k.point.x) && std::isfinite(k.point.y) && std::isfinite(k.point.z));
  }
}

TEST(CylinderBoxTests, WalksAndTheDispatch) {
  // A tree of two leaves, one touching the cylinder's side, one far away;
  // its bound is the whole.
  CylinderBox c({0, 0, 0}, 3, 1, 1);
  CPOB* root = c.box->pob;
  root->kind = POB_TREE;
  root->maxX = 3;
  root->left = new CPOB();
  root->right = new CPOB();
  root->left->InitCube(1, 1, 0.4f);
  root->left->centre = {1.5f, 0, 0};
  root->right->InitCube(1, 1, 1);
  root->right->centre = {-2.5f, 0, 0};
  CPhysic& w = *c.s.world;
  EXPECT_EQ(w.IsCylinder1CollidingPob2(0, 1, root, 1, 0), 1);
  const size_t n = c.Contacts().size();
  EXPECT_EQ(n, 5u);  // as the tangent case above
  EXPECT_EQ(w.IsPob1CollidingCylinder2(1, 0, root, 1, 0), 1);
  ASSERT_EQ(c.Contacts().size(), 2 * n);
  for (size_t k = 0; k < n; k++) {
    EXPECT_EQ(c.Contacts()[n + k].tag, 0);
    EXPECT_EQ((c.Contacts()[n + k].normal + c.Contacts()[k].normal).Norme(), 0);
  }
  // The dispatch reaches both walks.
  w.contacts[0].clear();
  EXPECT_EQ(w.IsObj1CollidingObj2(0, 1, 1, 0), 1);
  EXPECT_EQ(w.IsObj1CollidingObj2(1, 0, 1, 0), 1);
  EXPECT_EQ(c.Contacts().size(), 2 * n);
  // A bound the cylinder misses ends the walk.
  root->right->centre = {1.5f, 0, 0};
  root->left->centre = {-2.5f, 0, 0};
  c.box->position = {0, 5, 0};
  c.s.Place();
  EXPECT_EQ(w.IsCylinder1CollidingPob2(0, 1, root, 1, 0), 0);
}

}  // namespace
