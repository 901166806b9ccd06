// Draping a form onto a surface: landed positions against Embree's first
// hits, the removal of faces that found no surface, and the obstacle's
// designation.
#include <gtest/gtest.h>
#include <embree3/rtcore.h>

#include <cmath>
#include <limits>
#include <vector>

#include "editor/draping.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "tests/mesh/toolbox/depth_fixtures.h"

using depth_test::Dispose;
using depth_test::MakeMesh;
using depth_test::Tri;

namespace {

// A bumpy height field over [-2, 2]^2 facing +y, not reversed (property 1).
CObject3D* Terrain(bool facingUp = true) {
  std::vector<CVector> p;
  std::vector<Tri> f;
  const int k = 12;
  for (int j = 0; j <= k; j++)
    for (int i = 0; i <= k; i++) {
      const float x = -2 + 4.0f * i / k, z = -2 + 4.0f * j / k;
      p.push_back({x, 0.3f * std::sin(2 * x) * std::cos(1.5f * z), z});
    }
  for (int j = 0; j < k; j++)
    for (int i = 0; i < k; i++) {
      const int a = j * (k + 1) + i;
      f.push_back({a, a + 1, a + k + 2});
      f.push_back({a, a + k + 2, a + k + 1});
    }
  CObject3D* o = MakeMesh(p, f);
  if ((o->Faces[0].Norm.y > 0) != facingUp) {
    o->InverseOrientation();
    o->CalculateNormals(-1);
  }
  o->Status = 1;
  return o;
}

// A 4 x 4 patch of vertices 0.5 apart, heights 0 .. 0.3, placed at `at`.
CObject3D* Form(const CVector& at) {
  std::vector<CVector> p;
  std::vector<Tri> f;
  for (int j = 0; j < 4; j++)
    for (int i = 0; i < 4; i++) p.push_back({0.5f * i - 0.75f, 0.1f * ((i + j) % 4), 0.5f * j - 0.75f});
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 3; i++) {
      const int a = j * 4 + i;
      f.push_back({a, a + 1, a + 5});
      f.push_back({a, a + 5, a + 4});
    }
  CObject3D* o = MakeMesh(p, f);
  o->Coo = at;
  return o;
}

CMatrix At(const CVector& c) {
  CMatrix m;
  m.Id();
  m.Translation(c);
  return m;
}

// Embree's hit nearest to P on the segment P +- len D (unit D).
float EmbreeNearest(RTCScene scene, const CVector& P, const CVector& D, float len, CVector* hit) {
  float best = std::numeric_limits<float>::infinity();
  for (const float s : {1.0f, -1.0f}) {
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRayHit rh{};
    rh.ray.org_x = P.x, rh.ray.org_y = P.y, rh.ray.org_z = P.z;
    rh.ray.dir_x = s * D.x, rh.ray.dir_y = s * D.y, rh.ray.dir_z = s * D.z;
    rh.ray.tnear = 0, rh.ray.tfar = len, rh.ray.mask = 0xFFFFFFFF;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &ctx, &rh);
    if (rh.hit.geomID != RTC_INVALID_GEOMETRY_ID && rh.ray.tfar < best) {
      best = rh.ray.tfar;
      *hit = P + (s * rh.ray.tfar) * D;
    }
  }
  return best;
}

struct DrapeTest : ::testing::Test {
  void SetUp() override {
    TOGGLE_ADDED = 0;
    POZADDED_SINGLE = POZADDED_SINGLE_START = 0;
  }
  void TearDown() override { POZADDED_SINGLE = POZADDED_SINGLE_START = 0; }
};

}  // namespace

TEST_F(DrapeTest, LandedVerticesSitAtEmbreesFirstHitPlusTheirDepth) {
  CObject3D* target = Terrain();
  target->Calculate();
  RTCDevice device = rtcNewDevice("threads=1");
  RTCScene scene = rtcNewScene(device);
  RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  float* vb = (float*)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float),
                                              size_t(target->nVertices));
  for (int i = 0; i < target->nVertices; i++)
    vb[3 * i] = target->Vertices[i].Calc.x, vb[3 * i + 1] = target->Vertices[i].Calc.y,
           vb[3 * i + 2] = target->Vertices[i].Calc.z;
  unsigned* ib = (unsigned*)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                    3 * sizeof(unsigned), size_t(target->nFaces));
  for (int i = 0; i < target->nFaces; i++)
    ib[3 * i] = unsigned(target->Faces[i].n0), ib[3 * i + 1] = unsigned(target->Faces[i].n1),
           ib[3 * i + 2] = unsigned(target->Faces[i].n2);
  rtcCommitGeometry(g);
  rtcAttachGeometry(scene, g);
  rtcReleaseGeometry(g);
  rtcCommitScene(scene);
  struct Case {
    CVector V;
    float reach;
  } cases[] = {{{0, -1, 0}, 100}, {{0, -2.5f, 0}, 250}, {{0, -0.5f, 0}, 100}, {{0.2f, -1, 0.1f}, 0}};
  for (const Case& k : cases) {
    CObject3D* form = Form({0.3f, 1.0f, -0.2f});
    std::vector<float> y0;
    for (int i = 0; i < form->nVertices; i++) y0.push_back(form->Vertices[i].Stok.y);
    const CMatrix M = At(form->Coo);
    // Shift held: every terrain face is a candidate.
    SpouzeFormObject(Scene, form, target, {}, k.V, M, DrapeKeys{true, false});
    ASSERT_EQ(form->nVertices, 16);  // every vertex landed: nothing removed
    EXPECT_EQ(form->nFaces, 18);
    CVector N = k.V;
    N.Normalise();
    const float len = k.reach > 0 ? k.reach : 100 * k.V.Norme();
    for (int i = 0; i < form->nVertices; i++) {
      const CVector placed = CVector{0.5f * (i % 4) - 0.75f, y0[size_t(i)], 0.5f * (i / 4) - 0.75f} * M;
      CVector hit{0, 0, 0};
      ASSERT_LT(EmbreeNearest(scene, placed, N, len, &hit), 1e9f) << i;
      const CVector want = hit + (0.3f - y0[size_t(i)]) * N;
      EXPECT_NEAR((form->Vertices[i].Calc - want).Norme(), 0, 1e-4f) << i << " V " << k.V.y;
      EXPECT_EQ(form->Vertices[i].tag, 1);
    }
    Dispose(form);
  }
  rtcReleaseScene(scene);
  rtcReleaseDevice(device);
  Dispose(target);
}

TEST_F(DrapeTest, VerticesWithoutSurfaceTakeTheirFacesAway) {
  CObject3D* target = Terrain();
  CObject3D* form = Form({0.3f, 1.0f, -0.2f});
  form->Vertices[0].Stok = {-40, 0, -40};  // far off the terrain
  SpouzeFormObjectNormal(form, target, {}, {0, -1, 0}, At(form->Coo), DrapeKeys{true, false});
  EXPECT_EQ(form->nFaces, 16);  // the two faces on vertex 0 went
  EXPECT_EQ(form->nVertices, 15);
  Dispose(form);
  // Seen from behind: no face is hit, nothing lands, nothing is kept.
  CObject3D* back = Terrain(false);
  form = Form({0.3f, 1.0f, -0.2f});
  SpouzeFormObjectNormal(form, back, {}, {0, -1, 0}, At(form->Coo), DrapeKeys{});
  for (int i = 0; i < form->nVertices; i++) EXPECT_EQ((int)form->Vertices[i].Mass, -1);
  Dispose(form);
  Dispose(back);
  Dispose(target);
}

TEST_F(DrapeTest, ObstacleOutsideTheTableOrTheBoxTakesTheNormalMode) {
  // One wide quad: every vertex lands on one of two faces, so the avoid
  // mode's three-face rule removes nothing.
  std::vector<CVector> p;
  std::vector<Tri> f;
  depth_test::AddSquareY(p, f, -20, -20, 40, 0);
  CObject3D* target = MakeMesh(p, f);
  if (target->Faces[0].Norm.y < 0) {
    target->InverseOrientation();
    target->CalculateNormals(-1);
  }
  target->Status = 1;
  target->SetF012();
  CObject3D* normal = Form({0.3f, 1.0f, -0.2f});
  normal->Vertices[0].Stok = {-40, 0, -40};
  SpouzeFormObjectNormal(normal, target, {}, {0, -1, 0}, At(normal->Coo), DrapeKeys{});
  // An obstacle far away from the landed form, and numbers past the table.
  CObject3D* far = Form({0, 0, 0});
  for (int i = 0; i < far->nVertices; i++) far->Vertices[i].Stok += CVector{50, 50, 50};
  Scene.AddedObjects[0] = far;
  Scene.nbAddedObjects = 1;
  POZADDED_SINGLE = 1;
  for (int start : {0, 1, 9000, -3}) {
    POZADDED_SINGLE_START = start;
    CObject3D* form = Form({0.3f, 1.0f, -0.2f});
    form->Vertices[0].Stok = {-40, 0, -40};
    SpouzeFormObject(Scene, form, target, {}, {0, -1, 0}, At(form->Coo), DrapeKeys{false, true});
    ASSERT_EQ(form->nVertices, normal->nVertices) << start;
    ASSERT_EQ(form->nFaces, normal->nFaces) << start;
    for (int i = 0; i < form->nVertices; i++)
      EXPECT_NEAR((form->Vertices[i].Calc - normal->Vertices[i].Calc).Norme(), 0, 1e-6f) << start;
    Dispose(form);
  }
  Scene.AddedObjects[0] = nullptr;
  Scene.nbAddedObjects = 0;
  Dispose(far);
  Dispose(normal);
  Dispose(target);
}

TEST_F(DrapeTest, ObstacleNearTheFormChangesItAndAFlatFormIsNotLifted) {
  std::vector<CVector> p;
  std::vector<Tri> f;
  depth_test::AddSquareY(p, f, -20, -20, 40, 0);
  CObject3D* target = MakeMesh(p, f);
  if (target->Faces[0].Norm.y < 0) {
    target->InverseOrientation();
    target->CalculateNormals(-1);
  }
  target->Status = 1;
  target->SetF012();
  // The normal mode's result, one vertex without surface.
  auto drape = [&](bool avoid, float heightScale) {
    CObject3D* form = Form({0.3f, 1.0f, -0.2f});
    for (int i = 0; i < form->nVertices; i++) form->Vertices[i].Stok.y *= heightScale;
    form->Vertices[0].Stok = {-40, 0, -40};
    SpouzeFormObject(Scene, form, target, {}, {0, -1, 0}, At(form->Coo), DrapeKeys{false, avoid});
    return form;
  };
  // A box through the middle of the landed form (it lies below the surface,
  // the lift direction being the projection direction).
  std::vector<CVector> q;
  std::vector<Tri> g;
  depth_test::AddBox(q, g, {0.3f, -0.15f, -0.2f}, 0.3f);
  CObject3D* box = MakeMesh(q, g);
  Scene.AddedObjects[0] = box;
  Scene.nbAddedObjects = 1;
  POZADDED_SINGLE = 1;
  POZADDED_SINGLE_START = 0;
  for (const float scale : {1.0f, 0.0f}) {
    CObject3D* normal = drape(false, scale);
    CObject3D* avoid = drape(true, scale);
    bool differs = normal->nFaces != avoid->nFaces || normal->nVertices != avoid->nVertices;
    for (int i = 0; !differs && i < avoid->nVertices; i++)
      differs = (avoid->Vertices[i].Calc - normal->Vertices[i].Calc).Norme() > 1e-6f;
    for (int i = 0; i < avoid->nVertices; i++) EXPECT_TRUE(std::isfinite(avoid->Vertices[i].Calc.y));
    // A form of height 0 has an empty band: nothing to lift from.
    EXPECT_EQ(differs, scale > 0) << scale;
    Dispose(avoid);
    Dispose(normal);
  }
  Scene.AddedObjects[0] = nullptr;
  Scene.nbAddedObjects = 0;
  Dispose(box);
  Dispose(target);
}
