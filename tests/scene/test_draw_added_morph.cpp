// A morphing added object drawn by the whole-scene procedure on Mesa
// through EGL: the base pass and the lit pass of the stencil technique each
// place it at the blend of its own key pair. Three keys stand at different
// places and depths; the object blends keys 1 and 2, so neither its first
// key nor keys 0 and 1 would put it where the frame is checked. The square
// of the blended key, projected through the render API's view and
// projection, is where the pixels must be lit; everything else stays black.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "gl_scene.h"
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/bounds.h"
#include "scene/buffers.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/effect_slots.h"
#include "tests/script/prepare_fixture.h"

namespace added_morph_test {

constexpr int kSide = 32;
const CVector kEye{0, 0, -3};
constexpr float kHalf = 0.6f;
// Key k's square centre; the object blends keys 1 and 2.
const CVector kKeys[3] = {{-1.1f, 0.8f, 2.0f}, {-0.7f, -0.4f, 0.5f}, {0.8f, 0.5f, 1.5f}};

CVector Through(const CVector& p, const CMatrix& M) {
  float o[4];
  for (int c = 0; c < 4; c++) o[c] = p.x * M.m[c] + p.y * M.m[4 + c] + p.z * M.m[8 + c] + M.m[12 + c];
  return {o[0] / o[3], o[1] / o[3], o[2] / o[3]};
}

// The pixel rectangle [c0, c1) x [r0, r1) the square around `centre` covers
// in the frame as read back.
struct Rect {
  float c0, c1, r0, r1;
};
Rect Projected(const CVector& centre) {
  const CMatrix vp = Render.GetViewProj();
  Rect r{1e9f, -1e9f, 1e9f, -1e9f};
  for (float dx : {-kHalf, kHalf})
    for (float dy : {-kHalf, kHalf}) {
      const CVector n = Through({centre.x + dx, centre.y + dy, centre.z}, vp);
      const float col = (n.x + 1.0f) * 0.5f * kSide, row = (1.0f - n.y) * 0.5f * kSide;
      r.c0 = std::min(r.c0, col), r.c1 = std::max(r.c1, col);
      r.r0 = std::min(r.r0, row), r.r1 = std::max(r.r1, row);
    }
  return r;
}

class SceneGLAddedMorphKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    if (!Render.StencilAvailable) QOR_SKIP_OR_FAIL("no stencil buffer");
    scenetest::PrepareDrawApi();
    q->shaders_init();
    q->ShadowMethod = 0;
    q->GpuBuffersEnabled = 1;
  }
  void TearDown() override {
    if (!scenetest::gl_ready() || !Render.StencilAvailable) return;
    scenetest::EmptyScene(*q);
    Render.FreeTexture(scenetest::kTex);
    Render.SetTexture(0, RS_NO_TEXTURE);
    Render.LightCount = 0;
    scenetest::IdentityCamera();
  }
  // The morphing square as added object 0, lit through its first slot by
  // API light 0, blending keys 1 and 2 by t.
  void AddMorph(float t) {
    CObject3D* o = scenetest::Square(0, 0, kHalf, 0.0f);
    ASSERT_TRUE(o->AllocKeys(3));
    for (int k = 0; k < 3; k++)
      for (int i = 0; i < o->nVertices; i++)
        o->Keys[k][i] = {o->Vertices[i].Stok + kKeys[k], o->Vertices[i].Norm};
    o->Key1 = 1, o->Key2 = 2;
    o->Interpolant = t;
    o->Shadowed = 0;
    o->Attribut = OBJECT_FLAG_NO_SHADOW_EDGES;
    for (int s = 0; s < 3; s++) o->Params[LIGHT_BLOCK_LIGHTS + s] = o->Params[LIGHT_BLOCK_NEAR + s] = s == 0 ? 0 : -1;
    q->AddedObjects[0] = o;
    q->AddedVisible[0] = 1;
    q->AddedOwner[0] = -1;
    q->nbAddedObjects = 1;
    q->CreateVertexBufferAdded(0);
    ASSERT_TRUE(q->AddedVB[0] && (q->AddedVB[0]->Type & VB_MORPH) && q->AddedVB[0]->nStreams == 3);
    ASSERT_TRUE(q->AddedVB[0]->Program);
  }
  std::vector<uint8_t> Frame(bool shadows) {
    return scenetest::DrawFrame([&] {
      scenetest::LookDownZ(kEye);
      qor_draw::Draw(
          *q, {.camera = kEye, .target = {0, 0, 0}, .width = kSide, .height = kSide, .shadowsAndLights = shadows});
    });
  }
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
};

// Pixels inside the blended key's rectangle at least `inside`, pixels
// outside it black; those within a pixel of its edge are left out.
void ExpectAt(const std::vector<uint8_t>& px, const Rect& r, int inside) {
  int in = 0, wrong = 0;
  std::string map;
  for (int row = 0; row < kSide; row++) {
    for (int col = 0; col < kSide; col++) {
      const float c = col + 0.5f, w = row + 0.5f;
      const bool edge = std::abs(c - r.c0) < 1 || std::abs(c - r.c1) < 1 || std::abs(w - r.r0) < 1 ||
                        std::abs(w - r.r1) < 1;
      const bool want = c > r.c0 && c < r.c1 && w > r.r0 && w < r.r1;
      const int red = px[(size_t(row) * kSide + col) * 4];
      map += edge ? '.' : (red >= inside ? '#' : (red > 2 ? '+' : ' '));
      if (edge) continue;
      if (want ? red < inside : red > 2) wrong++;
      in += want;
    }
    map += '\n';
  }
  EXPECT_EQ(wrong, 0) << map;
  EXPECT_GT(in, 8);
}

// The base pass alone (the ambient colour, no light drawn), the base pass
// under the stencil technique's lit pass of light 0, and, shadows off, under
// the unshadowed sweep of the light (a dim ambient, the light well above
// it): at blends 0, 0.5 and 1 the lit pixels are the blended key's square.
TEST_F(SceneGLAddedMorphKeys, BaseAndLitPassesDrawTheBlendedKeys) {
  enum Mode { Base, Lit, Sweep };
  for (Mode mode : {Base, Lit, Sweep})
    for (float t : {0.0f, 0.5f, 1.0f}) {
      const bool lit = mode != Base;
      SCOPED_TRACE(testing::Message() << (mode == Base ? "base " : mode == Lit ? "lit " : "sweep ") << t);
      q->Settings.addedShadowPass = 1;
      const float ambient = lit ? 0.1f : 0.5f;
      q->InteriorColor = q->AmbientColor = {ambient, ambient, ambient, 1};
      Render.SetLightPoint(0, {0, 0, -1.5f}, 0.8f, 0.8f, 0.8f, 1.0f, 10.0f);
      Render.Lights[0].CastsShadow = 1;
      Render.LightCount = 1;
      AddMorph(t);
      QORDrawFrame& f = DrawFrameOf(*q);
      f.drawLights = lit;
      f.drawDaylight = false;
      const std::vector<uint8_t> px = Frame(mode != Sweep);
      scenetest::LookDownZ(kEye);
      const CVector at = kKeys[1] + (kKeys[2] - kKeys[1]) * t;
      // The ambient alone gives 0.5 x 200; under the light the dim
      // ambient's 20 rises past 60.
      ExpectAt(px, Projected(at), lit ? 60 : 90);
      scenetest::EmptyScene(*q);
    }
}

}  // namespace added_morph_test
