// Light projection: projected points against the planar projection formula,
// texture coordinates against the caster's and the receiver's own mappings,
// the facing threshold, appending, and a target too small for the result
// (ranges cover exactly the triangles written, every triangle names written
// vertices).
#include <cmath>

#include "api_fixture.h"
#include "mesh/bsp/collisionmesh.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"

namespace {

class LightProjection : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    Render.SetLightPoint(3, {0.5f, 10, 0.25f}, 1, 1, 1, 0, 100);
    Render.SetParams(PARAM_LIGHT_GEOMETRY, 66);  // build, do not draw
    target.Type = 0xC7;  // positions, colours, two texture coordinate sets
    target.Init(kVertices, kIndices);
    Render.ProjectionTarget = &target;
    ground = solids::MappedSquare(4, 0, true);
    receiver.Init2(ground, 0, 0, 2);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    Render.ProjectionTarget = &Render.ProjectionBuffer;
    Render.SetParams(PARAM_LIGHT_GEOMETRY, 65);
    target.Release();
    solids::Release(ground);
  }
  // Where the ray from the light through p meets the ground.
  static CVector on_ground(const CVector& p) {
    const CVector L = Render.Lights[3].Position;
    return L + (p - L) * (L.y / (L.y - p.y));
  }
  CVector position(int v) const { return {target.Positions[3 * v], target.Positions[3 * v + 1], target.Positions[3 * v + 2]}; }
  CVector2 tex(int set, int v) const { return {target.TexCoo[set][2 * v], target.TexCoo[set][2 * v + 1]}; }
  // Every triangle names a written vertex, and the ranges tile the triangles.
  void expect_consistent() const {
    for (int i = 0; i < target.nIndices; i++) ASSERT_LT(int(target.Indices[i]), target.nVertices);
    int next = 0;
    for (CElement<CIndicesSE*>* e = target.Groups.first; e; e = e->next) {
      EXPECT_EQ(e->data->start_index, next);
      next = e->data->end_index;
    }
    if (target.Groups.count) {
      EXPECT_EQ(next, target.nIndices);
    }
  }

  static constexpr int kVertices = 400, kIndices = 1200;
  CVertexBuffer target;
  CObject3D* ground = nullptr;
  CCollisionMesh receiver;
};

TEST_F(LightProjection, TexturedSquareLandsWhereThePlanarProjectionPutsItsGrid) {
  const CVector o{0.5f, 5, 0.25f};
  const int N = 3;
  Render.LightProjectTextureMesh(3, o, 1, 1, &receiver, N, 3);
  ASSERT_GT(target.nIndices, 0);
  const CVector L = Render.Lights[3].Position;
  CVector d = o - L, u, v;
  d.Normalise();
  u.Base(d, 0);
  v.Base(d, 1);
  int corners = 0;
  for (int i = 0; i < target.nVertices; i++) {
    const CVector p = position(i);
    const CVector2 g = tex(1, i);  // the grid's coordinates: second set with mode bit 1
    const CVector grid = o - u - v + u * (2 * g.x) + v * (2 * g.y);
    const CVector want = on_ground(grid);
    EXPECT_NEAR((p - want).Norme(), 0, 1e-4f) << i;
    // First set: the ground's own mapping at that point.
    EXPECT_NEAR(tex(0, i).x, p.x / 8 + 0.5f, 1e-5f);
    EXPECT_NEAR(tex(0, i).y, p.z / 8 + 0.5f, 1e-5f);
    corners += (g.x == 0 || g.x == 1) && (g.y == 0 || g.y == 1);
  }
  EXPECT_GE(corners, 4);
  EXPECT_EQ(target.Groups.count, 1);
  EXPECT_EQ(target.Groups.first->data->nt, ground->Faces[0].nT);
  expect_consistent();
}

TEST_F(LightProjection, MeshCasterKeepsItsTextureAndFlipsItsWinding) {
  CObject3D* caster = solids::MappedSquare(1, 5, false);
  caster->Coo = {0.5f, 0, 0.25f};
  Render.StageTexture[0] = 7;
  Render.LightProjectMesh(3, caster, &receiver, 1);
  ASSERT_EQ(target.nIndices, 3 * caster->nFaces);
  for (int i = 0; i < target.nVertices; i++) {
    const CVector p = position(i);
    EXPECT_NEAR(p.y, 0, 1e-5f);
    // Back through the light onto the caster's plane: its own mapping there.
    const CVector L = Render.Lights[3].Position;
    const CVector c = L + (p - L) * (5.0f / 10.0f) - caster->Coo;
    EXPECT_NEAR(tex(0, i).x, c.x / 8 + 0.5f, 1e-5f);
    EXPECT_NEAR(tex(0, i).y, c.z / 8 + 0.5f, 1e-5f);
  }
  // The caster faces down; its projected triangles, wound the other way,
  // face up.
  const CVector a = position(int(target.Indices[0])), b = position(int(target.Indices[1])),
                c = position(int(target.Indices[2]));
  EXPECT_GT(cross(c - a, b - a).y, 0);
  ASSERT_EQ(target.Groups.count, 1);
  EXPECT_EQ(target.Groups.first->data->nt, 7);
  EXPECT_EQ(target.Groups.first->data->nl, 0xFFFF);
  expect_consistent();

  // Mode 0 appends after the first call, with a range of its own.
  const int first = target.nIndices;
  Render.LightProjectMesh(3, caster, &receiver, 0);
  EXPECT_EQ(target.nIndices, 2 * first);
  ASSERT_EQ(target.Groups.count, 2);
  EXPECT_EQ(target.Groups.last->data->start_index, first);
  expect_consistent();
  solids::Release(caster);
}

TEST_F(LightProjection, FacesBarelyFacingTheCasterReceiveNothing) {
  // The direction to the caster comes from its position field alone: the
  // same geometry under the light, placed from positions whose direction
  // makes n . d = -0.05 (skipped) or -0.2 (taken) with the ground's normal.
  const CVector L = Render.Lights[3].Position;
  for (float nd : {-0.05f, -0.2f}) {
    SCOPED_TRACE(nd);
    CObject3D* caster = solids::MappedSquare(0.5f, 5, false);
    const CVector D{std::sqrt(1 - nd * nd), nd, 0};
    caster->Coo = L + D * 10.0f;
    for (int i = 0; i < caster->nVertices; i++)
      caster->Vertices[i].Stok = caster->Vertices[i].Stok + CVector{L.x, 0, L.z} - caster->Coo;
    Render.LightProjectMesh(3, caster, &receiver, 1);
    EXPECT_EQ(target.nIndices, nd > -0.1f ? 0 : 3 * caster->nFaces);
    solids::Release(caster);
  }
}

TEST_F(LightProjection, AFullTargetDropsWhatDoesNotFitAndKeepsItsRangesExact) {
  target.Release();
  target.Type = 0xC7;  // positions, colours, two texture coordinate sets
  target.Init(20, 30);  // ten triangles
  const CVector o{0.5f, 5, 0.25f};
  Render.LightProjectTextureMesh(3, o, 1, 1, &receiver, 6, 3);
  EXPECT_LE(target.nVertices, 20);
  EXPECT_LE(target.nIndices, 30);
  EXPECT_GT(target.nIndices, 0);
  expect_consistent();
}

// The area of the target's triangles seen from above (all on the ground).
double ground_area(const CVertexBuffer& t) {
  double a = 0;
  for (int i = 0; i + 2 < t.nIndices; i += 3) {
    const float* p = t.Positions + 3 * t.Indices[i];
    const float* q = t.Positions + 3 * t.Indices[i + 1];
    const float* r = t.Positions + 3 * t.Indices[i + 2];
    a += 0.5 * std::fabs(double(q[0] - p[0]) * (r[2] - p[2]) - double(q[2] - p[2]) * (r[0] - p[0]));
  }
  return a;
}

TEST_F(LightProjection, TexturedSquareOntoAPlainMeshFaceByFace) {
  const CVector o{0.5f, 5, 0.25f};
  Render.StageTexture[0] = 9;
  // Six arguments: mode 1, the target afresh at every call.
  for (int call = 0; call < 2; call++) {
    Render.LightProjectTexture(3, o, 1, 1, ground, 2);
    ASSERT_GT(target.nIndices, 0);
  }
  const int indices = target.nIndices;
  const CVector L = Render.Lights[3].Position;
  CVector d = o - L, u, v;
  d.Normalise();
  u.Base(d, 0);
  v.Base(d, 1);
  for (int i = 0; i < target.nVertices; i++) {
    const CVector2 g = tex(0, i);  // the grid's coordinates
    const CVector want = on_ground(o - u - v + u * (2 * g.x) + v * (2 * g.y));
    EXPECT_NEAR((position(i) - want).Norme(), 0, 1e-4f) << i;
    EXPECT_EQ(target.Colors[4 * i + 3], 1.0f);
  }
  // The square, twice as large on the ground, is covered once per face it
  // lies over: the ground's two triangles each take the grid cells inside
  // their own pyramid.
  EXPECT_GE(ground_area(target), 16.0 - 1e-3);
  // Not drawn (state 69 is 0): one range over the call's triangles.
  ASSERT_EQ(target.Groups.count, 1);
  const CIndicesSE* r = target.Groups.first->data;
  EXPECT_EQ(r->start_index, 0);
  EXPECT_EQ(r->end_index, indices);
  EXPECT_EQ(r->nt, 9);
  EXPECT_EQ(r->nl, 0xFFFF);
  EXPECT_EQ(r->start_vertex, -1);
  expect_consistent();
  // A mesh turned away from the light receives nothing.
  CObject3D* under = solids::MappedSquare(4, 0, false);
  Render.LightProjectTexture(3, o, 1, 1, under, 2);
  EXPECT_EQ(target.nIndices, 0);
  solids::Release(under);
}

TEST_F(LightProjection, ObjectCasterIsCutToEachFaceAndCoversItsProjection) {
  CObject3D* caster = solids::MappedSquare(1, 5, false);
  caster->Coo = {0.5f, 0, 0.25f};
  Render.LightProjectObject(3, caster, ground);
  ASSERT_GT(target.nIndices, 0);
  // The square of side 2 at half the light's height lands twice as large,
  // cut along the ground's diagonal but covering the same area.
  EXPECT_NEAR(ground_area(target), 16.0, 1e-3);
  for (int i = 0; i < target.nVertices; i++) {
    EXPECT_NEAR(position(i).y, 0, 1e-5f);
    EXPECT_LE(std::fabs(position(i).x - 0.5f), 2.0f + 1e-4f);
    EXPECT_LE(std::fabs(position(i).z - 0.25f), 2.0f + 1e-4f);
  }
  EXPECT_EQ(target.Groups.count, 0) << "the object form appends no range";
  for (int i = 0; i < target.nIndices; i++) ASSERT_LT(int(target.Indices[i]), target.nVertices);
  // A caster beyond the ground's plane, seen from the light, throws nothing.
  caster->Coo = {0.5f, -8, 0.25f};
  Render.LightProjectObject(3, caster, ground);
  EXPECT_EQ(target.nIndices, 0);
  solids::Release(caster);
}

}  // namespace
