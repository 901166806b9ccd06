// Solid BSP volumes: the build and descents, the hand-built volumes, the
// face-pair tests, the cutting of face maps and the mesh booleans.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "mesh/bsp/bspvolumic.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"

namespace {

using solids::Release;

CObject3D* UnitCube(float x0 = 0, float n = 1) { return solids::ToMesh(solids::Box({x0, 0, 0}, {x0 + 1, 1, 1}, (int)n)); }

struct Bounds {
  CVector lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
};

Bounds UsedBounds(const CObject3D* o) {
  Bounds b;
  for (int f = 0; f < o->nFaces; f++)
    for (const CVertex* v : {o->Faces[f].v0, o->Faces[f].v1, o->Faces[f].v2}) {
      const CVector& p = v->Stok;
      b.lo = {std::fmin(b.lo.x, p.x), std::fmin(b.lo.y, p.y), std::fmin(b.lo.z, p.z)};
      b.hi = {std::fmax(b.hi.x, p.x), std::fmax(b.hi.y, p.y), std::fmax(b.hi.z, p.z)};
    }
  return b;
}

TEST(SolidVolume, CubeInsideOutsideAndOrientation) {
  CObject3D* cube = UnitCube();
  CBSPVolumic v;
  v.Build(cube, 1.0f, 1.0f);
  ASSERT_NE(v.root, nullptr);
  EXPECT_TRUE(v.Inside({0.5f, 0.5f, 0.5f}));
  EXPECT_FALSE(v.Inside({1.5f, 0.5f, 0.5f}));
  EXPECT_TRUE(v.Outside({1.5f, 0.5f, 0.5f}));
  EXPECT_FALSE(v.Inside({1.0f, 0.5f, 0.5f}));  // on a face: in front of its plane
  v.Free();
  for (int f = 0; f < cube->nFaces; f++) cube->Faces[f].tag = 0;
  v.Build(cube, -1.0f, 1.0f);
  EXPECT_FALSE(v.Inside({0.5f, 0.5f, 0.5f}));
  EXPECT_TRUE(v.Inside({1.5f, 0.5f, 0.5f}));
  // Six planes, a plane and its opposite once.
  v.ListePlans(v.root);
  EXPECT_EQ(v.plans.count, 6);
  v.Free();
  EXPECT_EQ(v.plans.count, 0);
  Release(cube);
}

TEST(SolidVolume, SingleFaceTaggedFacesAndSlivers) {
  CObject3D* cube = UnitCube();
  for (int f = 1; f < cube->nFaces; f++) cube->Faces[f].tag = 5;
  CBSPVolumic v;
  v.Build(cube, 1.0f, 1.0f);
  ASSERT_NE(v.root, nullptr);
  EXPECT_EQ(v.root->type, BSPV_SPLIT);
  EXPECT_EQ(v.root->left->type, BSPV_OUT);
  EXPECT_EQ(v.root->right->type, BSPV_IN);
  v.Free();
  for (int f = 0; f < cube->nFaces; f++) cube->Faces[f].tag = 3;
  v.Build(cube, 1.0f, 1.0f);
  EXPECT_EQ(v.root, nullptr);
  EXPECT_FALSE(v.Inside({0.5f, 0.5f, 0.5f}));
  EXPECT_FALSE(v.Outside({0.5f, 0.5f, 0.5f}));
  Release(cube);
  // A sliver (a corner on a straight line) is left out.
  solids::Soup s;
  s.p = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0.0000001f}};
  s.idx = {0, 2, 1};
  CObject3D* sliver = solids::ToMesh(s);
  v.Build(sliver, 1.0f, 1.0f);
  EXPECT_EQ(v.root, nullptr);
  Release(sliver);
}

TEST(SolidVolume, DecoupeTriangle) {
  CList<CTriangle> front, back;
  CTriangle t{{0, 0, 1}, {1, 0, -1}, {0, 1, -1}};
  DecoupeTRIANGLE(1.0f, &t, 0, 0, 1, 0, &front, &back);
  EXPECT_EQ(front.count, 1);
  EXPECT_EQ(back.count, 2);
  front.Free();
  back.Free();
  CTriangle flat{{0, 0, 0.000001f}, {1, 0, 0}, {0, 1, -0.000001f}};
  DecoupeTRIANGLE(1.0f, &flat, 0, 0, 1, 0, &front, &back);
  EXPECT_EQ(front.count, 0);
  EXPECT_EQ(back.count, 1);
}

TEST(SolidVolume, FaceInsideReusesTheRootCentre) {
  CObject3D* cube = UnitCube();
  CBSPVolumic v;
  v.Build(cube, 1.0f, 1.0f);
  CObject3D* probe = solids::ToMesh(solids::Box({0.2f, 0.2f, 0.2f}, {0.4f, 0.4f, 0.4f}));
  EXPECT_TRUE(v.FaceInside(v.root, &probe->Faces[0], 1.0f));
  const CVector stored = v.centre;
  // Below the root the stored centre is used, whatever face is given.
  CObject3D* far = solids::ToMesh(solids::Box({5, 5, 5}, {6, 6, 6}));
  EXPECT_TRUE(v.FaceInside(v.root->right, &far->Faces[0], 1.0f));
  EXPECT_EQ(v.centre.x, stored.x);
  EXPECT_FALSE(v.FaceInside(v.root, &far->Faces[0], 1.0f));
  Release(probe);
  Release(far);
  Release(cube);
}

TEST(HandBuiltVolume, PrismAndPyramidOfAFace) {
  solids::Soup s;
  s.p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  s.idx = {0, 2, 1};  // normal +z
  CObject3D* tri = solids::ToMesh(s);
  ASSERT_GT(tri->Faces[0].NormCalc.z, 0.9f);
  CBSPVolumic v;
  v.BuildVolumeFaceNormal(tri, 0, 0, 0);
  for (float h : {-50.0f, 0.5f, 1000.0f}) EXPECT_TRUE(v.Inside({0.2f, 0.2f, h})) << h;
  EXPECT_FALSE(v.Inside({0.8f, 0.8f, 0}));
  v.Free();
  const CVector L{0.2f, 0.2f, 4};
  v.BuildVolumeFace(tri, 0, 0, 0, L);
  EXPECT_TRUE(v.Inside({0.2f, 0.2f, 2}));
  EXPECT_TRUE(v.Inside({0.2f, 0.2f, -3}));
  EXPECT_FALSE(v.Inside({0.2f, 0.2f, 6}) && v.Inside({0.8f, 0.8f, -4}));
  EXPECT_FALSE(v.Inside({0.9f, 0.9f, -4}));
  EXPECT_FALSE(v.Inside(L));
  v.Free();
  v.BuildVolumeQuadNormal({0, 0, 1}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, 0, 0);
  EXPECT_TRUE(v.Inside({0.5f, 0.5f, 7}));
  EXPECT_FALSE(v.Inside({1.5f, 0.5f, 0}));
  Release(tri);
}

TEST(HandBuiltVolume, BuildNode2SingleRecordAndMask) {
  std::vector<CTriangle2> r{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0}};
  CBSPVolumic v;
  v.root = v.BuildNode2(r, 0, -1, 1.0f);
  ASSERT_NE(v.root, nullptr);
  EXPECT_EQ(v.root->left->type, BSPV_OUT);
  EXPECT_EQ(v.root->right->type, BSPV_IN);
  EXPECT_EQ(r[0].tag, -1);
  EXPECT_TRUE(maskequiv(-1, 3, 0));
  EXPECT_FALSE(maskequiv(-1, 3, -1));
  EXPECT_TRUE(maskequiv(1, 2, 5));
  EXPECT_FALSE(maskequiv(0, 2, 5));
}

TEST(FacePairs, CrossingIsAskedBothWaysAndSharedEdgesCollide) {
  // f2 pierces f1's interior; f1's edges all miss f2.
  solids::Soup s;
  s.p = {{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}, {0, 0, -1}, {0.1f, 0, 1}, {0, 0.1f, 1}};
  s.idx = {0, 2, 1, 3, 5, 4};
  CObject3D* m = solids::ToMesh(s);
  EXPECT_FALSE(CalcFacesCollision(&m->Faces[0], &m->Faces[1]));
  EXPECT_TRUE(CalcFacesCollision(&m->Faces[1], &m->Faces[0]));
  Release(m);
  solids::Soup e;
  e.p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  e.idx = {0, 2, 1, 0, 1, 3};
  CObject3D* pair = solids::ToMesh(e);
  EXPECT_TRUE(CalcFacesCollision(&pair->Faces[0], &pair->Faces[1]) ||
              CalcFacesCollision(&pair->Faces[1], &pair->Faces[0]));
  Release(pair);
  // Boxes half their size apart meet at scale 2, not at scale 1.
  solids::Soup b;
  b.p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1.4f, 0, 0}, {2.4f, 0, 0}, {1.4f, 1, 0}};
  b.idx = {0, 2, 1, 3, 5, 4};
  CObject3D* boxes = solids::ToMesh(b);
  EXPECT_TRUE(CalcFacesCollisionTag(&boxes->Faces[0], &boxes->Faces[1], 2.0f));
  EXPECT_FALSE(CalcFacesCollisionTag(&boxes->Faces[0], &boxes->Faces[1], 1.0f));
  Release(boxes);
}

// A volume holding one triangle's maps, for the cutting cases.
void OneTriangle(CBSPVolumic& v, CVector a, CVector b, CVector c) {
  v.ClearMaps();
  int i = 0;
  for (const CVector& p : {a, b, c}) {
    CShortVertexMap m{};
    m.position = m.calc = p;
    m.source = i++;
    v.AddVertexMap(m);
  }
  CShortFaceMap f{};
  f.index[0] = 0, f.index[1] = 1, f.index[2] = 2;
  v.AddFaceMap(f);
}

TEST(FaceMapCutting, PlanesCutAndSourcesFollowTheStart) {
  CBSPVolumic v;
  OneTriangle(v, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  v.plans.Add({1, 0, 0, -0.6f});  // x = 0.6 cuts L = (1,0,0)'s two edges
  int n = v.CutFacesMap(0, v.nbFaceMaps, 1.0f);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(v.nbVertexMaps, 5);
  // The new vertex on L -> A at t = 0.4 takes A's source; t > 0.5 keeps L's.
  EXPECT_EQ(v.vertexMaps[3].source, 2);
  // A second parallel plane cuts the pieces again.
  v.plans.Add({1, 0, 0, -0.3f});
  OneTriangle(v, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  EXPECT_GT(v.CutFacesMap(0, v.nbFaceMaps, 1.0f), 3);
  v.plans.Free();
  // The plane x = 0.2 leaves (1,0,0) alone behind it and cuts its edge to
  // (0,1,0) at t = 0.8: past the middle, the start's source.
  OneTriangle(v, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  v.plans.Add({-1, 0, 0, 0.2f});
  v.CutFacesMap(0, v.nbFaceMaps, 1.0f);
  EXPECT_EQ(v.vertexMaps[3].source, 1);
}

TEST(FaceMapCutting, ClassificationMarksInAndOut) {
  CObject3D* cube = UnitCube();
  CBSPVolumic v;
  v.Build(cube, 1.0f, 1.0f);
  OneTriangle(v, {3, 0, 0}, {4, 0, 0}, {3, 1, 0});  // in front of the cube's planes
  v.InOut(0, 0, v.root, 1.0f);
  EXPECT_EQ(v.faceMaps[0].tag, -2);
  OneTriangle(v, {0.2f, 0.2f, 0.5f}, {0.4f, 0.2f, 0.5f}, {0.2f, 0.4f, 0.5f});
  v.InOut(0, 0, v.root, 1.0f);
  EXPECT_EQ(v.faceMaps[0].tag, -1);
  // A face through the cube's side is cut, its pieces marked both ways.
  OneTriangle(v, {0.5f, 0.5f, 0.5f}, {1.5f, 0.5f, 0.5f}, {0.5f, 0.9f, 0.5f});
  v.InOutNoMap(0, 0, v.root, 1.0f);
  bool in = false, out = false;
  for (int f = 0; f < v.nbFaceMaps; f++) {
    in = in || v.faceMaps[f].tag == -1;
    out = out || v.faceMaps[f].tag == -2;
  }
  EXPECT_TRUE(in && out);
  EXPECT_GE(v.nbFaceMaps, 3);
  Release(cube);
}

TEST(FaceMapCutting, LentArraysStopAtTheirCapacity) {
  std::vector<CShortFaceMap> faces(2);
  std::vector<CShortVertexMap> verts(4);
  CBSPVolumic v;
  v.UseArrays(faces.data(), (int)faces.size(), verts.data(), (int)verts.size());
  for (const CVector& p : {CVector{0, 0, 0}, CVector{1, 0, 0}, CVector{0, 1, 0}}) {
    CShortVertexMap m{};
    m.position = m.calc = p;
    v.AddVertexMap(m);
  }
  CShortFaceMap f{};
  f.index[0] = 0, f.index[1] = 1, f.index[2] = 2;
  v.AddFaceMap(f);
  v.plans.Add({1, 0, 0, -0.5f});
  int n = v.CutFacesMap(0, 1, 1.0f);
  EXPECT_TRUE(v.overflow);
  EXPECT_LE(n, 2);
  EXPECT_LE(v.nbVertexMaps, 4);
  EXPECT_LE(v.nbFaceMaps, 2);
}

TEST(MeshBoolean, ApartOrEnclosedGivesNothing) {
  CObject3D* a = UnitCube();
  CObject3D* far = UnitCube(5);
  CObject3D* big = solids::ToMesh(solids::Box({-2, -2, -2}, {3, 3, 3}));
  CBSPVolumic v;
  for (int code : {1, 2})
    for (bool exact : {true, false}) {
      EXPECT_EQ(v.Boolean(a, far, code, 1.0f, -1.0f, exact), nullptr);
      EXPECT_EQ(v.Boolean(a, big, code, 1.0f, -1.0f, exact), nullptr);
    }
  CObject3D *o1 = nullptr, *o2 = nullptr;
  v.Boolean2Parts(a, far, 2, 1.0f, 1.0f, &o1, &o2);
  EXPECT_EQ(o1, nullptr);
  EXPECT_EQ(o2, nullptr);
  EXPECT_EQ(v.NumberOfPlanes(a, far, 0, 1.0f, 1.0f), 0);
  Release(a);
  Release(far);
  Release(big);
}

TEST(MeshBoolean, OverlappingCubesKeepTheirSides) {
  CObject3D* a = UnitCube(0, 2);
  CObject3D* b = solids::ToMesh(solids::Box({0.5f, -1, -1}, {1.5f, 2, 2}));
  CBSPVolumic v;
  CObject3D* outside = v.Boolean(a, b, 2, 1.0f, -1.0f, true);
  ASSERT_NE(outside, nullptr);
  Bounds bo = UsedBounds(outside);
  EXPECT_NEAR(bo.hi.x, 0.5f, 1e-4f);
  EXPECT_NEAR(bo.lo.x, 0.0f, 1e-4f);
  CObject3D* inside = v.Boolean(a, b, 1, 1.0f, -1.0f, true);
  ASSERT_NE(inside, nullptr);
  Bounds bi = UsedBounds(inside);
  EXPECT_NEAR(bi.lo.x, 0.5f, 1e-4f);
  EXPECT_NEAR(bi.hi.x, 1.0f, 1e-4f);
  // Every vertex of A is kept, with the vertices the cuts made.
  EXPECT_GE(outside->nVertices, a->nVertices);
  // The working object is left empty.
  EXPECT_EQ(v.root, nullptr);
  EXPECT_EQ(v.nbFaceMaps, 0);
  // Both parts at once: code 2 puts the outside first.
  CObject3D *o1 = nullptr, *o2 = nullptr;
  v.Boolean2Parts(a, b, 2, 1.0f, -1.0f, &o1, &o2);
  ASSERT_NE(o1, nullptr);
  ASSERT_NE(o2, nullptr);
  EXPECT_EQ(o1->nVertices, o2->nVertices);
  EXPECT_NEAR(UsedBounds(o1).hi.x, 0.5f, 1e-4f);
  EXPECT_NEAR(UsedBounds(o2).lo.x, 0.5f, 1e-4f);
  // A's faces touch three planes of B... x = 0.5 and the two it grazes.
  EXPECT_GE(v.NumberOfPlanes(a, b, 0, 1.0f, 1.0f), 1);
  for (CObject3D* o : {outside, inside, o1, o2}) Release(o);
  Release(a);
  Release(b);
}

// A cut that runs out of room gives no result and says so after the call,
// so that callers tell it from a result that kept nothing; a boolean that
// keeps nothing (operands apart) or that fits clears the word.
TEST(MeshBoolean, ACutOutOfRoomIsToldFromNothingKept) {
  CObject3D* a = UnitCube(0, 2);
  CObject3D* b = solids::ToMesh(solids::Box({0.6f, -1, -1}, {1.6f, 2, 2}));
  CObject3D* far = UnitCube(5);
  CBSPVolumic v;
  // A's own vertices fit; the first corner a cut makes does not.
  v.mapLimit = a->nVertices;
  for (int code : {1, 2}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(v.Boolean(a, b, code, 1.0f, -1.0f, true), nullptr);
    EXPECT_TRUE(v.overflow);
    EXPECT_EQ(v.root, nullptr);
    EXPECT_EQ(v.nbFaceMaps, 0);
    EXPECT_EQ(v.Boolean(a, far, code, 1.0f, -1.0f, true), nullptr);
    EXPECT_FALSE(v.overflow);
  }
  CObject3D *o1 = nullptr, *o2 = nullptr;
  v.Boolean2Parts(a, b, 2, 1.0f, -1.0f, &o1, &o2);
  EXPECT_EQ(o1, nullptr);
  EXPECT_EQ(o2, nullptr);
  EXPECT_TRUE(v.overflow);
  v.mapLimit = BSPV_MAX_MAPS;
  CObject3D* r = v.Boolean(a, b, 2, 1.0f, -1.0f, true);
  EXPECT_NE(r, nullptr);
  EXPECT_FALSE(v.overflow);
  for (CObject3D* o : {r, a, b, far}) Release(o);
}

// Faces of A in a plane of B: with x = -1 their centres count as in front
// (outside, kept by code 2), with x = +1 as behind.
TEST(MeshBoolean, CoplanarFacesFollowTheScaleSign) {
  CObject3D* a = UnitCube(0, 2);
  CObject3D* b = UnitCube(0.5f);
  CBSPVolumic v;
  CObject3D* front = v.Boolean(a, b, 2, 1.0f, -1.0f, true);
  CObject3D* behind = v.Boolean(a, b, 2, 1.0f, 1.0f, true);
  ASSERT_TRUE(front && behind);
  EXPECT_NEAR(UsedBounds(front).hi.x, 1.0f, 1e-4f);
  EXPECT_NEAR(UsedBounds(behind).hi.x, 0.5f, 1e-4f);
  EXPECT_GT(front->nFaces, behind->nFaces);
  for (CObject3D* o : {front, behind, a, b}) Release(o);
}

TEST(MeshBoolean, TagBooleanMarksFacesWithACornerInside) {
  CObject3D* a = UnitCube(0, 2);
  CObject3D* b = solids::ToMesh(solids::Box({0.6f, -1, -1}, {1.6f, 2, 2}));
  CBSPVolumic v;
  EXPECT_TRUE(v.tagBoolean(a, b, 1.0f));
  int in = 0;
  for (int f = 0; f < a->nFaces; f++) {
    const CFace& F = a->Faces[f];
    bool corner = F.v0->Calc.x > 0.61f || F.v1->Calc.x > 0.61f || F.v2->Calc.x > 0.61f;
    EXPECT_EQ(F.tag == 0, corner) << f;
    in += F.tag == 0;
  }
  EXPECT_GT(in, 0);
  CObject3D* marked = v.tagosBoolean(a, b);
  ASSERT_NE(marked, nullptr);
  int contact = 0;
  for (int f = 0; f < marked->nFaces; f++) contact += marked->Faces[f].tag2 == 1;
  EXPECT_GT(contact, 0);
  EXPECT_LT(contact, marked->nFaces + 1);
  Release(marked);
  Release(a);
  Release(b);
}

// Two booleans on two threads, each with its own volume, give what one
// thread gives.
TEST(MeshBoolean, TwoThreadsAtOnce) {
  CObject3D* a = solids::ToMesh(solids::Sphere({0, 0, 0}, 1, 10, 14));
  CObject3D* b = solids::ToMesh(solids::Sphere({0.7f, 0.2f, 0}, 0.8f, 9, 12));
  CBSPVolumic one;
  CObject3D* r1 = one.Boolean(a, b, 2, 1.0f, -1.0f, true);
  CObject3D* r2 = one.Boolean(b, a, 2, 1.0f, 1.0f, true);
  ASSERT_TRUE(r1 && r2);
  CObject3D *t1 = nullptr, *t2 = nullptr;
  std::thread x([&] {
    CBSPVolumic v;
    t1 = v.Boolean(a, b, 2, 1.0f, -1.0f, true);
  });
  std::thread y([&] {
    CBSPVolumic v;
    t2 = v.Boolean(b, a, 2, 1.0f, 1.0f, true);
  });
  x.join();
  y.join();
  ASSERT_TRUE(t1 && t2);
  EXPECT_EQ(t1->nFaces, r1->nFaces);
  EXPECT_EQ(t2->nFaces, r2->nFaces);
  EXPECT_DOUBLE_EQ(solids::Volume(t1), solids::Volume(r1));
  for (CObject3D* o : {r1, r2, t1, t2, a, b}) Release(o);
}

TEST(Solids, VolumesArePositive) {
  CObject3D* s = solids::ToMesh(solids::Sphere({0, 0, 0}, 1, 24, 32));
  CObject3D* t = solids::ToMesh(solids::Torus({0, 0, 0}, 2, 0.5f, 24, 16));
  CObject3D* c = UnitCube(0, 3);
  EXPECT_NEAR(solids::Volume(s), 4.18879, 0.05);
  EXPECT_NEAR(solids::Volume(t), 2 * M_PI * M_PI * 2 * 0.25, 0.5) << solids::Volume(t);
  EXPECT_NEAR(solids::Volume(c), 1.0, 1e-6);
  Release(s);
  Release(t);
  Release(c);
}

}  // namespace
