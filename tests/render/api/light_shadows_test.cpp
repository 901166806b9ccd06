// Light shadows on other meshes: a square caster under a point light over a
// ground of two triangles. The pieces lie 0.2 x SMALLF2 over the receiving
// faces (or on them, for the grouped forms), carry the ground's own texture
// coordinates at their place, and cover the projected caster's area exactly
// (the projection of a square of side 2 from twice the distance: 16); the
// per-texture and per-group forms give one range per texture or group, and
// a target too small keeps its triangles' vertices written.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "mesh/bsp/bspvolumic.h"
#include "mesh/bsp/collisionmesh.h"
#include "render/api/lightmap_tile.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/support/support.h"

namespace {

class LightShadows : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    Render.SetLightPoint(6, {0.3f, 10, -0.2f}, 1, 1, 1, 0, 100);
    Render.SetAmbient(0.25f, 0.5f, 0.75f);
    Render.SetParams(PARAM_LIGHT_GEOMETRY, 66);  // build, do not draw
    target.Type = 0x87;
    target.Init(2000, 6000);
    Render.ProjectionTarget = &target;
    ground = solids::MappedSquare(4, 0, true);
    caster = solids::MappedSquare(1, 5, false);
    caster->Coo = {0.3f, 0, -0.2f};
  }
  void TearDown() override {
    if (IsSkipped()) return;
    Render.ProjectionTarget = &Render.ProjectionBuffer;
    Render.SetParams(PARAM_LIGHT_GEOMETRY, 65);
    target.Release();
    solids::Release(ground);
    solids::Release(caster);
  }
  CVector at(int v) const { return {target.Positions[3 * v], target.Positions[3 * v + 1], target.Positions[3 * v + 2]}; }
  // Checks every vertex and returns the triangles' area in the ground plane.
  double check(float lift) const {
    for (int v = 0; v < target.nVertices; v++) {
      const CVector p = at(v);
      EXPECT_NEAR(p.y, lift, 1e-6f) << v;
      EXPECT_NEAR(target.TexCoo[0][2 * v], p.x / 8 + 0.5f, 2e-5f) << v;  // the ground's own mapping
      EXPECT_NEAR(target.TexCoo[0][2 * v + 1], p.z / 8 + 0.5f, 2e-5f) << v;
      EXPECT_FLOAT_EQ(target.Colors[4 * v + 2], 0.75f);  // ambient
    }
    double area = 0;
    for (int t = 0; t < target.nIndices / 3; t++) {
      const CVector a = at(int(target.Indices[3 * t])), b = at(int(target.Indices[3 * t + 1])),
                    c = at(int(target.Indices[3 * t + 2]));
      EXPECT_LT(int(target.Indices[3 * t + 2]), target.nVertices);
      area += 0.5 * std::fabs(double(cross(b - a, c - a).y));
    }
    return area;
  }

  CVertexBuffer target;
  CObject3D* ground = nullptr;
  CObject3D* caster = nullptr;
};

TEST_F(LightShadows, ObjectShadowLiesJustOverTheGroundAndCoversTheProjectedCaster) {
  Render.LightShadowsObjectMapping(6, caster, ground);
  ASSERT_GT(target.nIndices, 0);
  EXPECT_NEAR(check(0.2f * SMALLF2), 16.0, 1e-3);
  EXPECT_EQ(target.HasGroups, 0);
  EXPECT_EQ(target.Groups.count, 0);
}

TEST_F(LightShadows, PerTextureFormGivesARangePerTextureInOrderOfAppearance) {
  ground->Faces[0].nT = 7;
  ground->Faces[1].nT = 3;
  Render.LightShadowsObjectMapping_nT(6, caster, ground);
  EXPECT_NEAR(check(0.2f * SMALLF2), 16.0, 1e-3);
  ASSERT_EQ(target.Groups.count, 2);
  EXPECT_EQ(target.Groups.first->data->nt, 7);
  EXPECT_EQ(target.Groups.last->data->nt, 3);
  EXPECT_EQ(target.Groups.first->data->start_index, 0);
  EXPECT_EQ(target.Groups.first->data->end_index, target.Groups.last->data->start_index);
  EXPECT_EQ(target.Groups.last->data->end_index, target.nIndices);
  EXPECT_EQ(target.HasGroups, 1);
}

TEST_F(LightShadows, GroupedFormsProjectOncePerCoplanarGroup) {
  ground->Faces[0].nT = ground->Faces[1].nT = 9;
  CCollisionMesh mesh;
  mesh.Init2(ground, 0, 0, 2);
  ASSERT_NE(mesh.ortho.groups, nullptr);
  ASSERT_EQ(mesh.ortho.groups->count, 1);
  const CFaceGROUP& floor = mesh.ortho.groups->first->data;
  for (bool tree : {false, true}) {
    SCOPED_TRACE(tree ? "2b" : "2");
    if (tree) Render.LightShadowsMeshMapping2b(6, caster, &mesh);
    else Render.LightShadowsMeshMapping2(6, caster, &mesh);
    EXPECT_NEAR(check(0.0f), 16.0, 1e-3);
    ASSERT_EQ(target.Groups.count, 1);  // one floor group, one range
    EXPECT_EQ(target.Groups.first->data->nt, 9);  // the group's texture and lightmap
    EXPECT_EQ(target.Groups.first->data->nl, int(uint16_t(floor.nL)));
    EXPECT_EQ(target.Groups.first->data->end_index, target.nIndices);
  }
}

// The caster turned 30 degrees about y and moved so that its shadow runs
// past the ground's edge: every form covers what shapely finds of the
// projected caster's faces inside the ground, no more.
TEST_F(LightShadows, AShadowPastTheGroundsEdgeCoversWhatShapelyClipsToIt) {
  const std::string py = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  if (!qor_test::have_python_modules("shapely"))
    QOR_SKIP_OR_FAIL("python3-shapely is not installed");
  const float c = std::cos(0.5235988f), sn = std::sin(0.5235988f);
  for (int v = 0; v < caster->nVertices; v++) {
    CVector& p = caster->Vertices[v].Stok;
    p = {c * p.x + sn * p.z, p.y, -sn * p.x + c * p.z};
  }
  caster->Coo = {2.6f, 0, -1.1f};
  const CVector L = Render.Lights[6].Position;
  std::string polys;
  for (int f = 0; f < caster->nFaces; f++) {
    polys += "[";
    for (int k : {caster->Faces[f].n0, caster->Faces[f].n1, caster->Faces[f].n2}) {
      const CVector P = caster->Vertices[k].Stok + caster->Coo;
      const CVector Q = L + (P - L) * (L.y / (L.y - P.y));
      polys += "(" + std::to_string(Q.x) + "," + std::to_string(Q.z) + "),";
    }
    polys += "],";
  }
  const std::string out = qor_test::run_output(
      py + " -c 'from shapely.geometry import Polygon, box; from shapely.ops import unary_union; "
           "print(unary_union([Polygon(t) for t in [" + polys + "]]).intersection(box(-4, -4, 4, 4)).area)'");
  const double want = std::atof(out.c_str());
  ASSERT_GT(want, 2.0) << out;
  ASSERT_LT(want, 14.0) << "the shadow runs past the edge";
  Render.LightShadowsObjectMapping(6, caster, ground);
  EXPECT_NEAR(check(0.2f * SMALLF2), want, 1e-3) << "object form";
  ground->Faces[0].nT = ground->Faces[1].nT = 9;
  CCollisionMesh mesh;
  mesh.Init2(ground, 0, 0, 2);
  Render.LightShadowsMeshMapping2(6, caster, &mesh);
  EXPECT_NEAR(check(0.0f), want, 1e-3) << "group form";
  Render.LightShadowsMeshMapping2b(6, caster, &mesh);
  EXPECT_NEAR(check(0.0f), want, 1e-3) << "group tree form";
}

// The lightmap form over the ground as one face group of lightmap block
// kBlock (ten standard tiles in the atlas), each face carrying the given
// slot tag, slot bytes and a lightmap of kCells cells.
class LightmapShadows : public LightShadows {
 protected:
  static constexpr int kBlock = 2, kCells = 4, kRenderBits = 3;
  void SetUp() override {
    LightShadows::SetUp();
    if (IsSkipped()) return;
    SetLightMapSize(16);
    Render.ReleaseLightmaps();
    for (int k = 0; k < 10; k++) ASSERT_EQ(Render.CreateNewLightmap(), k);
    for (int v = 0; v < ground->nVertices; v++) {
      const CVector& p = ground->Vertices[v].Stok;
      ground->Vertices[v].Map2.Init((p.x + 4) / 8, (p.z + 4) / 8);
    }
    Render.SetLightPoint(4, Render.Lights[6].Position, 1, 1, 1, 0, 100);
  }
  void TearDown() override {
    if (!IsSkipped()) Render.ReleaseLightmaps();
    LightShadows::TearDown();
  }
  // Slot bytes s0, s1, s2 under the slot tag, then the collision mesh.
  void Slots(int tag, int s0, int s1, int s2) {
    for (int f = 0; f < ground->nFaces; f++) {
      CFace& F = ground->Faces[f];
      F.nT = 5;
      F.nL = kBlock;
      F.nLV = kBlock + 1;  // the block's direction map: the group's lightmap is one below it
      F.tag = tag;
      F.tag2 = s0 | (s1 << 8);
      F.attr = short(s2 | (kCells << 8));
      F.flag2 = kRenderBits;
    }
    mesh.Init2(ground, 0, 0, 2);
    ASSERT_NE(mesh.ortho.groups, nullptr);
    ASSERT_EQ(mesh.ortho.groups->count, 1);
    ASSERT_EQ(mesh.ortho.groups->first->data.nL, kBlock);
  }
  // The floor group as the last call's query found it in the tree's leaves,
  // where the volumes are hung.
  CFaceGROUP& floor() {
    EXPECT_TRUE(mesh.ortho.groupResult && mesh.ortho.groupResult->first);
    return *mesh.ortho.groupResult->first->data;
  }
  void Target(uint32_t type) {
    target.Release();
    target.Type = type;
    target.Init(2000, 6000);
  }
  // A point of the ground at its place in tile t of the atlas.
  static CVector2 Place(const CLightmap& t, const CVector& p) {
    const float ratio = float(SIZE_LIGHTMAPS) / 256.0f, s = (p.x + 4) / 8, tt = (p.z + 4) / 8;
    return {(float(t.tileX) + float(t.offsetX) / 4) * ratio + s * kCells * ratio / 4,
            (float(t.tileY) + float(t.offsetY) / 4) * ratio + tt * kCells * ratio / 4};
  }
  double Area(int first_index, int end_index) const {
    double area = 0;
    for (int t = first_index / 3; t < end_index / 3; t++) {
      const CVector a = at(int(target.Indices[3 * t])), b = at(int(target.Indices[3 * t + 1])),
                    c = at(int(target.Indices[3 * t + 2]));
      area += 0.5 * std::fabs(double(cross(b - a, c - a).y));
    }
    return area;
  }
  CCollisionMesh mesh;
};

TEST_F(LightmapShadows, ShadowLandsInTheTileOfTheOtherActiveSlotsAndTheLitTileInTheThirdSet) {
  // The light's own slot bits are taken off the tag; what remains names the
  // tile the shadow is drawn into (tile 0 when no other slot is active),
  // and the group's all-on tile n + 1 is the third set.
  struct Case {
    const char* what;
    int tag, s0, s1, s2, light;
    int shadow_tile;  // -1: the group is skipped
  } cases[] = {
      {"slot 0 alone", 1, 6, 0, 0, 6, 0},
      {"slot 0 alone, another light", 1, 6, 0, 0, 4, -1},
      {"slots 0 and 1, the light in 0", 3, 6, 0, 0, 6, kBlock + 2},
      {"slots 0 and 1, the light in 1", 3, 2, 6, 0, 6, kBlock + 0},
      {"all three slots, the light in 0", 7, 6, 4, 2, 6, kBlock + 6},
      {"all three slots, the light in 1", 7, 2, 4, 6, 4, kBlock + 5},
      {"slot 2 alone", 4, 0, 0, 6, 6, 0},
      {"the light's byte in an inactive slot", 1, 0, 6, 0, 6, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Slots(c.tag, c.s0, c.s1, c.s2);
    Target(VB_POSITION | VB_COLOR | VB_TEX0 | VB_TEX1 | VB_TEX2);
    Render.LightShadowsMeshMappingBL(c.light, caster, &mesh, 0x10);
    if (c.shadow_tile < 0) {
      EXPECT_EQ(target.nIndices, 0);
      EXPECT_EQ(target.Groups.count, 0);
      continue;
    }
    ASSERT_GT(target.nIndices, 0);
    EXPECT_NEAR(Area(0, target.nIndices), 16.0, 1e-3) << "the projected caster, on the ground's plane";
    const CLightmap& shadow = *Render.Atlas->Tile(c.shadow_tile);
    const CLightmap& lit = *Render.Atlas->Tile(kBlock + 1);
    for (int v = 0; v < target.nVertices; v++) {
      const CVector p = at(v);
      EXPECT_NEAR(p.y, 0, 1e-5f);
      const CVector2 second = Place(shadow, p), third = Place(lit, p);
      EXPECT_NEAR(target.TexCoo[1][2 * v], second.x, 1e-5f) << v;
      EXPECT_NEAR(target.TexCoo[1][2 * v + 1], second.y, 1e-5f) << v;
      EXPECT_NEAR(target.TexCoo[2][2 * v], third.x, 1e-5f) << v;
      EXPECT_NEAR(target.TexCoo[2][2 * v + 1], third.y, 1e-5f) << v;
    }
    ASSERT_EQ(target.Groups.count, 1);
    const CIndicesSE& r = *target.Groups.first->data;
    EXPECT_EQ(r.nt, 5);
    EXPECT_EQ(r.nl, shadow.page);
    EXPECT_EQ(r.nlv, lit.page);
    EXPECT_EQ(r.render_bits, kRenderBits);
    EXPECT_EQ(r.start_index, 0);
    EXPECT_EQ(r.end_index, target.nIndices);
    EXPECT_EQ(r.end_vertex, target.nVertices);
    EXPECT_EQ(target.HasGroups, 1);
  }
}

TEST_F(LightmapShadows, AppendsWithoutTheFreshStartAndReusesEachLightsVolume) {
  Slots(3, 6, 4, 0);
  Target(VB_POSITION | VB_COLOR | VB_TEX0 | VB_TEX1);  // no third set
  Render.LightShadowsMeshMappingBL(6, caster, &mesh, 0x10);
  const int first = target.nIndices, verts = target.nVertices;
  ASSERT_GT(first, 0);
  EXPECT_EQ(target.TexCoo[2], nullptr);
  ASSERT_NE(floor().volumes, nullptr);
  ASSERT_EQ(floor().volumes->count, 1);
  CBSPVolumicOld* for6 = floor().volumes->first->data;
  EXPECT_EQ(for6->light, 6);
  std::vector<float> before(target.Positions, target.Positions + 3 * verts);
  std::vector<float> second_set(target.TexCoo[1], target.TexCoo[1] + 2 * verts);

  // Without bit 0x10 the second call appends after the first, through the
  // volume the first one left on the group, to the same pieces.
  Render.LightShadowsMeshMappingBL(6, caster, &mesh, 0);
  ASSERT_EQ(target.nIndices, 2 * first);
  ASSERT_EQ(target.nVertices, 2 * verts);
  ASSERT_EQ(target.Groups.count, 2);
  const CIndicesSE& r = *target.Groups.last->data;
  EXPECT_EQ(r.start_index, first);
  EXPECT_EQ(r.start_vertex, verts);
  EXPECT_EQ(r.end_vertex, 2 * verts);
  for (int i = 0; i < 3 * verts; i++) EXPECT_FLOAT_EQ(target.Positions[3 * verts + i], before[size_t(i)]) << i;
  for (int i = 0; i < 2 * verts; i++) EXPECT_FLOAT_EQ(target.TexCoo[1][2 * verts + i], second_set[size_t(i)]) << i;
  for (int i = 0; i < first; i++) EXPECT_EQ(target.Indices[first + i], target.Indices[i] + unsigned(verts)) << i;
  ASSERT_EQ(floor().volumes->count, 1);
  EXPECT_EQ(floor().volumes->first->data, for6);

  // Light 4, the group's other slot, hangs a volume of its own; light 6
  // still finds its first one.
  Render.LightShadowsMeshMappingBL(4, caster, &mesh, 0);
  ASSERT_EQ(floor().volumes->count, 2);
  EXPECT_EQ(floor().volumes->last->data->light, 4);
  EXPECT_GT(target.nIndices, 2 * first);
  Render.LightShadowsMeshMappingBL(6, caster, &mesh, 0x10);
  EXPECT_EQ(target.nIndices, first);
  EXPECT_EQ(target.Groups.count, 1);
  EXPECT_EQ(floor().volumes->count, 2);
  EXPECT_EQ(floor().volumes->first->data, for6);
}

TEST_F(LightmapShadows, AFullTargetKeepsItsRangesOverTheTrianglesWritten) {
  Slots(1, 6, 0, 0);
  for (int cap : {3, 4, 7}) {
    SCOPED_TRACE(cap);
    target.Release();
    target.Type = VB_POSITION | VB_COLOR | VB_TEX0 | VB_TEX1 | VB_TEX2;
    target.Init(cap, 6);
    Render.LightShadowsMeshMappingBL(6, caster, &mesh, 0x10);
    EXPECT_LE(target.nVertices, cap);
    EXPECT_LE(target.nIndices, 6);
    for (int i = 0; i < target.nIndices; i++) EXPECT_LT(int(target.Indices[i]), target.nVertices);
    if (target.Groups.count == 0) continue;
    ASSERT_EQ(target.Groups.count, 1);
    EXPECT_EQ(target.Groups.first->data->end_index, target.nIndices);
  }
}

TEST_F(LightShadows, CollisionMeshShadowIsWidenedAndLiftedAndAFullTargetStaysSound) {
  CCollisionMesh mesh;
  mesh.Init(ground, 0, 0, 2);
  Render.LightShadowsMeshMapping(6, caster, &mesh);
  ASSERT_GT(target.nIndices, 0);
  const double area = check(0.2f * SMALLF2);
  EXPECT_GT(area, 16.0);         // widened by half SMALLF2 away from each piece's centre
  EXPECT_LT(area, 16.0 + 0.05);  // and no more
  target.Release();
  target.Type = 0x87;
  target.Init(5, 6);
  Render.LightShadowsObjectMapping(6, caster, ground);
  EXPECT_LE(target.nVertices, 5);
  EXPECT_LE(target.nIndices, 6);
  for (int i = 0; i < target.nIndices; i++) EXPECT_LT(int(target.Indices[i]), target.nVertices);
}

}  // namespace

namespace {

TEST_F(LightShadows, PlaneMappingPlacesTheShadowInThePlanesMappingAndHonoursTheSwitch) {
  // Plane y = 0 mapped from O = (-4, 0, -4): u reaches 2 at x = 4, v reaches 3 at z = 4.
  const CVector O{-4, 0, -4}, P1{4, 0, -4}, P2{-4, 0, 4};
  const int draws = Render.FrameCounters[3];
  Render.LightShadowsPlaneMapping(6, caster, 0, 1, 0, 0, O, P1, P2, 2, 3);
  EXPECT_EQ(Render.FrameCounters[3], draws);  // state 69 off: built, not drawn
  ASSERT_EQ(target.nVertices, caster->nVertices);
  ASSERT_EQ(target.nIndices, 3 * caster->nFaces);  // both faces look away from the light
  const CVector L = Render.Lights[6].Position;
  for (int k = 0; k < caster->nVertices; k++) {
    const CVector P = caster->Vertices[k].Stok + caster->Coo;
    const CVector Q = L + (P - L) * (L.y / (L.y - P.y));
    EXPECT_NEAR(target.Positions[3 * k], Q.x, 1e-5f);
    EXPECT_NEAR(target.Positions[3 * k + 1], -Q.y, 1e-5f);  // y written negated
    EXPECT_NEAR(target.TexCoo[0][2 * k], (Q.x + 4) / 8 * 2, 1e-5f);
    EXPECT_NEAR(target.TexCoo[0][2 * k + 1], (Q.z + 4) / 8 * 3, 1e-5f);
    EXPECT_FLOAT_EQ(target.Colors[4 * k + 1], 0.5f);
  }
  // A vertex above the light is not projectable: its faces are dropped.
  caster->Vertices[0].Stok.y = 12;
  Render.LightShadowsPlaneMapping(6, caster, 0, 1, 0, 0, O, P1, P2, 2, 3);
  int using0 = 0;
  for (int f = 0; f < caster->nFaces; f++) {
    const CFace& F = caster->Faces[f];
    using0 += F.n0 == 0 || F.n1 == 0 || F.n2 == 0;
  }
  EXPECT_EQ(target.nIndices, 3 * (caster->nFaces - using0));
}

}  // namespace
