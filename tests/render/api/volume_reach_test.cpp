// The view test of built-in shadow volumes: a cube's edge buffer extruded
// from a light through a perspective view, for casters in the view, beside
// it, behind the eye and around the light, with both extrusion techniques.
// Each case states whether the volume can be shown outside the view, and
// Mesa's stencil and colour read back with the test on equal those with it
// off, volume for volume.
#include <cstdio>
#include <string>
#include <vector>

#include "batch_fixture.h"
#include "mesh/object3d.h"
#include "platform/gl/gl.h"
#include "render/api/volume_reach.h"
#include "tests/mesh/bsp/solids.h"

namespace {

constexpr int kLight = 3;
constexpr float kNear = 0.5f, kFar = 100.0f, kLength = 27.0f;
constexpr int kSimple = 1, kAlternative = 0;  // STATE_SHADOW_TECHNIQUE

class VolumeReach : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    if (IsSkipped()) return;
    // The cube of side 0.6 about its centre.
    solids::Soup s = solids::WeldedCube();
    for (CVector& p : s.p) p = (p - CVector{0.5f, 0.5f, 0.5f}) * 0.6f;
    cube = solids::ToMesh(s);
    edges.CreateDegeneratedEdgesDynamicMerged(cube, 0x100D);
    // The ground: a quad at depth 6 wider than the view.
    ground.Type = 3;
    ground.Init(4, 6);
    const float xs[4] = {-9, 9, 9, -9}, ys[4] = {-9, -9, 9, 9};
    for (int i = 0; i < 4; i++) {
      ground.SetVertex(i, xs[i], ys[i], 6);
      ground.SetColor(i, 1, 1, 1, 1);
    }
    ground.SetIndices(0, 0, 1, 2);
    ground.SetIndices(1, 0, 2, 3);
    ground.UnlockVertices();
    ground.UnlockIndices();
  }
  void TearDown() override {
    if (!IsSkipped()) {
      edges.Release();
      ground.Release();
      solids::Release(cube);
      Render.CullShadowVolumes = true;
      Render.add(STATE_SHADOW_TECHNIQUE, kAlternative);
      Render.SetParams(PARAM_DEPTH, 0);
      Render.SetParams(PARAM_TARGET, 20);
      CMatrix id;
      id.Id();
      Render.LoadProjMatrix(id);
      Render.ZNear = 0.1f;
    }
    BatchTest::TearDown();
  }
  // The eye at the origin looking along +z through a 60 degree view.
  static void perspective() {
    CMatrix view, proj;
    view.Id();
    MatrixPerspectiveFovLH(&proj, 3.14159265f / 3, 1.0f, kNear, kFar);
    Render.ZNear = kNear;
    Render.LoadViewMatrix(view);
    Render.LoadProjMatrix(proj);
  }
  static CMatrix at(const CVector& p) {
    CMatrix m;
    m.Id();
    m.Translation(p.x, p.y, p.z);
    return m;
  }
  // The ground's depth, then the volume of the cube at `where` counted into
  // the stencil; the stencil and colour read back.
  std::vector<uint8_t> draw(const CVector& where, const CVector& light) {
    Render.SetParams(PARAM_CULL, 0);
    Render.SetParams(PARAM_TARGET, 21);
    Render.SetParams(PARAM_DEPTH, 1);
    frame(0, 0, 0);
    Render.ClearStencilBuffer();
    Render.LoadWorldMatrixId();
    Render.SetEffect(nullptr);
    Render.SetEffectContext(nullptr);
    Render.SetVertexBuffer(&ground);
    Render.DrawVertexBuffer();
    Render.SetParams(PARAM_DEPTH, 17);
    Render.SetLightPoint(kLight, light, 1, 1, 1, 0, 100);
    edges.ShadowLight = kLight;
    edges.ShadowExtrusion = kLength;
    Render.LoadWorldMatrix(at(where));
    Render.SetVertexBuffer(&edges);
    Render.DrawVertexBuffer();
    Render.Flush();
    glFinish();
    std::vector<uint8_t> out(size_t(kApiW * kApiH));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kApiW, kApiH, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, out.data());
    const Shot s = shot();
    out.insert(out.end(), s.px.begin(), s.px.end());
    return out;
  }
  CObject3D* cube = nullptr;
  CVertexBuffer edges, ground;
};

int marked(const std::vector<uint8_t>& shot) {
  int n = 0;
  for (int i = 0; i < kApiW * kApiH; i++) n += shot[size_t(i)] != 0;
  return n;
}

TEST_F(VolumeReach, VolumesOutsideTheViewAreSkippedAndThePixelsStayTheSame) {
  if (!Render.StencilAvailable) QOR_SKIP_OR_FAIL("no stencil buffer");
  struct Case {
    const char* what;
    CVector cube, light;
    bool outside[2];  // simple, alternative
    bool marks;       // the volume shows on the ground
  } cases[] = {
      {"in the view, its shadow on the ground", {0, 0, 3}, {0.3f, 0.2f, 1}, {false, false}, true},
      {"left of the view, the light beside it", {-12, 0, 3}, {-8, 0, 3}, {true, true}, false},
      {"left of the view, thrown away from a light in the view", {-6, 0, 5}, {0, 0, 5}, {true, true}, false},
      {"above the view, the light above it", {0, 14, 3}, {0, 11, 3}, {true, true}, false},
      {"thrown onto the view from beside it", {-3.5f, 0, 2}, {-5, 0, 1}, {false, false}, true},
      // Behind the eye: the alternative technique brings the volume onto
      // the near plane, projected from the light in front of it.
      {"behind the eye, the light in front", {0, 0, -3}, {0, 0, 1}, {true, false}, false},
      {"behind the eye, the light behind too", {0, 0, -3}, {0, 0, -1}, {true, false}, false},
      {"the light inside the cube's bound", {-12, 0, 3}, {-12.1f, 0, 3}, {false, false}, false},
  };
  perspective();
  for (const Case& c : cases)
    for (int technique : {kSimple, kAlternative}) {
      SCOPED_TRACE(std::string(c.what) + (technique == kSimple ? ", simple" : ", alternative"));
      Render.add(STATE_SHADOW_TECHNIQUE, technique);
      Render.LoadWorldMatrix(at(c.cube));
      EXPECT_EQ(ShadowVolumeOutsideView(Render, edges, c.light, kLength, technique == kAlternative),
                c.outside[technique == kSimple ? 0 : 1]);
      Render.CullShadowVolumes = false;
      const std::vector<uint8_t> all = draw(c.cube, c.light);
      Render.CullShadowVolumes = true;
      const std::vector<uint8_t> culled = draw(c.cube, c.light);
      EXPECT_TRUE(all == culled) << "the stencil or colour changed";
      if (c.marks) {
        EXPECT_GT(marked(all), 10);
      }
    }
}

TEST_F(VolumeReach, BuffersTheBoundCannotCoverAreDrawn) {
  perspective();
  Render.LoadWorldMatrix(at({-12, 0, 3}));
  const CVector light{-8, 0, 3};
  ASSERT_TRUE(ShadowVolumeOutsideView(Render, edges, light, kLength, true));
  struct Case {
    const char* what;
    void (*spoil)(CVertexBuffer&);
  } cases[] = {
      {"a morphing buffer", [](CVertexBuffer& vb) { vb.Type |= VB_MORPH; }},
      {"a skinned buffer", [](CVertexBuffer& vb) { vb.Type |= VB_SKINNING; }},
      {"no CPU positions", [](CVertexBuffer& vb) { vb.Positions = nullptr; }},
      {"no extrusion flags", [](CVertexBuffer& vb) { vb.TexCoo[0] = nullptr; }},
      {"a negative flag", [](CVertexBuffer& vb) { vb.TexCoo[0][0] = -1; }},
      {"no vertices", [](CVertexBuffer& vb) { vb.nVertices = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CVertexBuffer& vb = edges;
    const uint32_t type = vb.Type;
    float* const positions = vb.Positions;
    float* const flags = vb.TexCoo[0];
    const float first = flags[0];
    const int count = vb.nVertices;
    c.spoil(vb);
    vb.VertexUploads++;  // as an upload of the spoilt arrays would
    EXPECT_FALSE(ShadowVolumeOutsideView(Render, vb, light, kLength, true));
    vb.Type = type, vb.Positions = positions, vb.TexCoo[0] = flags, flags[0] = first, vb.nVertices = count;
    vb.VertexUploads++;
    EXPECT_TRUE(ShadowVolumeOutsideView(Render, vb, light, kLength, true)) << "restored";
  }
  EXPECT_FALSE(ShadowVolumeOutsideView(Render, edges, light, -1.0f, true)) << "a negative length";
  CMatrix projective = at({-12, 0, 3});
  projective.m[3] = 0.5f;
  Render.LoadWorldMatrix(projective);
  EXPECT_FALSE(ShadowVolumeOutsideView(Render, edges, light, kLength, true)) << "a world matrix with a w column";
}

}  // namespace
