// An environment-mapped added object drawn by the whole-scene procedure on
// Mesa through EGL, under two point lights, in each technique and with the
// shadows off. The base pass draws it in the ambient colour with its
// environment; each light's draw is marked as the object's first light or a
// further one, and a further light adds its light to the texel alone, the
// environment having been drawn already:
//   base          (T + E) x A
//   techniques 0, 1: the first light's lit pass  + (T + E) x L0, the
//                 second's (a further light)      + T x L1
//   techniques 2, 3: every lit pass is a first-light draw: + (T + E) x (L0 + L1)
//   shadows off:  the unshadowed sweeps, further lights: + T x (L0 + L1)
// T the texel, E the environment texel, A the ambient colour, Li = the
// light's colour x n . l. The square faces the camera and both lights stand
// on its axis, so n . l is the same at its four corners and the colour is
// flat over it; the expected value is worked here from the geometry, and
// every pixel inside the square's projection must show it within 3/255.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "gl_scene.h"
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/effect_slots.h"
#include "tests/script/prepare_fixture.h"

namespace added_env_light_test {

constexpr int kSide = 32;
const CVector kEye{0, 0, -3};
constexpr float kHalf = 0.5f, kDepth = 0.8f;
constexpr int kTexel = 2, kEnv = 3;  // texture slots
const std::array<float, 3> kT = {60 / 255.0f, 40 / 255.0f, 20 / 255.0f};
const std::array<float, 3> kE = {100 / 255.0f, 120 / 255.0f, 140 / 255.0f};
constexpr float kAmbient = 0.2f;
// The two lights on the square's axis, in front of it, and their colours.
const CVector kLight[2] = {{0, 0, -1.0f}, {0, 0, -2.0f}};
constexpr float kColour[2] = {0.5f, 0.3f};

// n . l at the square's corners for light i (the square faces -z).
float Facing(int i) {
  const float d = kDepth - kLight[i].z;
  return d / std::sqrt(d * d + 2 * kHalf * kHalf);
}

enum Path { StencilOrOneMap, DirectMaps, Sweeps };

// The colour the frame must show over the square, 0..255 per channel.
std::array<float, 3> Expected(Path path) {
  const float L0 = kColour[0] * Facing(0), L1 = kColour[1] * Facing(1);
  std::array<float, 3> out;
  for (int c = 0; c < 3; c++) {
    const float te = kT[c] + kE[c];
    float v = te * kAmbient;
    if (path == StencilOrOneMap) v += te * L0 + kT[c] * L1;
    if (path == DirectMaps) v += te * (L0 + L1);
    if (path == Sweeps) v += kT[c] * (L0 + L1);
    out[c] = std::min(v, 1.0f) * 255;
  }
  return out;
}

CVector Through(const CVector& p, const CMatrix& M) {
  float o[4];
  for (int c = 0; c < 4; c++) o[c] = p.x * M.m[c] + p.y * M.m[4 + c] + p.z * M.m[8 + c] + M.m[12 + c];
  return {o[0] / o[3], o[1] / o[3], o[2] / o[3]};
}

void SolidTexture(int slot, const std::array<float, 3>& rgb) {
  std::vector<uint8_t> px(4 * 4 * 4);
  for (size_t i = 0; i < px.size(); i += 4)
    for (int c = 0; c < 4; c++) px[i + c] = c < 3 ? uint8_t(std::lround(rgb[c] * 255)) : 255;
  Render.CreateTexture(slot, 4, 4, px.data(), 4, 4, 1);
}

class SceneGLAddedEnvLightMode : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    if (!Render.StencilAvailable) QOR_SKIP_OR_FAIL("no stencil buffer");
    scenetest::PrepareDrawApi();
    SolidTexture(kTexel, kT);
    SolidTexture(kEnv, kE);
    q->shaders_init();
  }
  void TearDown() override {
    if (!scenetest::gl_ready() || !Render.StencilAvailable) return;
    scenetest::EmptyScene(*q);
    for (int t : {scenetest::kTex, kTexel, kEnv}) Render.FreeTexture(t);
    Render.SetTexture(0, RS_NO_TEXTURE);
    Render.LightCount = 0;
    for (LightRecord& l : Render.Lights) l.Enabled = 0, l.CastsShadow = 0;
    scenetest::IdentityCamera();
  }
  // Added object k with lights `first` and `second` in its first two slots.
  int Add(CObject3D* o, int first, int second) {
    scenetest::SetLightSlots(o, first, second);
    return scenetest::AddVisibleAdded(q.get(), o);
  }
  // The environment-mapped square (it throws no volume), and behind it a
  // box for each light that casts for it (an added object casts for its
  // first light), so that the shadow phase draws both lights' lit passes,
  // but shades nothing the camera sees.
  void Build(int technique) {
    q->ShadowMethod = q->InteriorShadowMethod = technique;
    q->Settings.addedShadowPass = 1;
    q->InteriorColor = q->AmbientColor = {kAmbient, kAmbient, kAmbient, 1};
    for (int i = 0; i < 2; i++) {
      Render.SetLightPoint(i, kLight[i], kColour[i], kColour[i], kColour[i], 1.0f, 10.0f);
      Render.Lights[i].CastsShadow = 1;
    }
    Render.LightCount = 2;
    CObject3D* square = scenetest::Square(0, 0, kHalf, kDepth, 1);
    for (int f = 0; f < square->nFaces; f++) square->Faces[f].nT = kTexel, square->Faces[f].nT2 = kEnv;
    square->Env = 1;
    square->Shadowed = 1;
    square->Attribut = 8;
    const int n = Add(square, 0, 1);
    ASSERT_TRUE(q->AddedVB[n] && q->AddedVB[n]->Program);
    ASSERT_EQ(q->AddedVB[n]->Program, SceneEffect(q.get(), EFFECT_SCRIPT_BUMP_ENVMAP_BASIC)->Program);
    Add(scenetest::ShadowBox({-0.2f, -0.2f, 1.5f}, {0.2f, 0.2f, 1.9f}), 0, -1);
    Add(scenetest::ShadowBox({-0.2f, -0.2f, 2.0f}, {0.2f, 0.2f, 2.4f}), 1, -1);
    QORDrawFrame& f = DrawFrameOf(*q);
    f.drawLights = 1;
    f.drawDaylight = 0;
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

// Every pixel at least a pixel inside the square's projection shows `want`
// within 3/255 (one step per additive pass); a mismatch prints the first.
void ExpectSquare(const std::vector<uint8_t>& px, const std::array<float, 3>& want) {
  scenetest::LookDownZ(kEye);
  const CMatrix vp = Render.GetViewProj();
  float c0 = 1e9f, c1 = -1e9f, r0 = 1e9f, r1 = -1e9f;
  for (float dx : {-kHalf, kHalf})
    for (float dy : {-kHalf, kHalf}) {
      const CVector n = Through({dx, dy, kDepth}, vp);
      const float col = (n.x + 1.0f) * 0.5f * kSide, row = (1.0f - n.y) * 0.5f * kSide;
      c0 = std::min(c0, col), c1 = std::max(c1, col), r0 = std::min(r0, row), r1 = std::max(r1, row);
    }
  int inside = 0, wrong = 0;
  std::string first;
  for (int row = 0; row < kSide; row++)
    for (int col = 0; col < kSide; col++) {
      const float c = col + 0.5f, r = row + 0.5f;
      if (!(c > c0 + 1 && c < c1 - 1 && r > r0 + 1 && r < r1 - 1)) continue;
      inside++;
      const uint8_t* p = &px[(size_t(row) * kSide + col) * 4];
      bool bad = false;
      for (int k = 0; k < 3; k++) bad |= std::fabs(p[k] - want[k]) > 3.0f;
      if (bad && first.empty())
        first = "(" + std::to_string(col) + ", " + std::to_string(row) + "): " + std::to_string(p[0]) + " " +
                std::to_string(p[1]) + " " + std::to_string(p[2]);
      wrong += bad;
    }
  EXPECT_GT(inside, 16);
  EXPECT_EQ(wrong, 0) << "first " << first << ", want " << want[0] << " " << want[1] << " " << want[2];
}

TEST_F(SceneGLAddedEnvLightMode, FurtherLightsAddTheirLightToTheTexelAlone) {
  struct Case {
    int technique;
    bool shadows;
    Path path;
  };
  const Case cases[] = {{0, true, StencilOrOneMap}, {1, true, StencilOrOneMap}, {2, true, DirectMaps},
                        {3, true, DirectMaps},      {0, false, Sweeps},         {2, false, Sweeps}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "technique " << k.technique << (k.shadows ? "" : ", shadows off"));
    Build(k.technique);
    const std::vector<uint8_t> px = Frame(k.shadows);
    ExpectSquare(px, Expected(k.path));
    // With the shadows on both lights had their lit pass; the mode is
    // back to 0 after every pass.
    const QORDrawFrame& f = DrawFrameOf(*q);
    if (k.shadows) {
      EXPECT_TRUE(f.lightDone[1] == 1 && f.lightDone[2] == 1) << f.lightDone[1] << " " << f.lightDone[2];
    }
    EXPECT_EQ(f.addedLightMode, 0);
    scenetest::EmptyScene(*q);
  }
}

// The daylight is the object's first light in the lit pass of every
// technique, and a further light in its unshadowed sweep. An outdoor
// environment-mapped square facing the sun (n . l = 1), D the daylight's
// colour: with the shadows on the base pass is ambient only and the lit
// pass adds the daylight, (T + E) x A + (T + E) x D; with them off the base
// pass draws the sunlit object in the daylight, (T + E) x max(D, A), and the
// sweep's daylight adds T x D (the environment is not drawn a second
// time). An outdoor world object out of view and a box behind the square,
// in its shadow, make the daylight's shadows drawn.
TEST_F(SceneGLAddedEnvLightMode, TheDaylightIsAFirstLightInTheLitPassAndAFurtherOneInTheSweep) {
  constexpr float kDay = 0.6f;
  for (int technique : {0, 1, 2, 3})
    for (bool shadows : {true, false}) {
      SCOPED_TRACE(testing::Message() << "technique " << technique << (shadows ? "" : ", shadows off"));
      q->ShadowMethod = q->InteriorShadowMethod = technique;
      q->Settings.addedShadowPass = 1;
      q->InteriorColor = q->AmbientColor = {kAmbient, kAmbient, kAmbient, 1};
      q->DaylightColor = {kDay, kDay, kDay, 1};
      q->SunDirection = {0, 0, 1};
      QORDrawFrame& f = DrawFrameOf(*q);
      f.drawLights = 0;
      f.drawDaylight = 1;
      f.ambientOnlyWorld = 1;
      CObject3D* away = scenetest::Square(50, 0, 1.0f, 2.0f);
      away->Status = 2;
      away->Shadowed = 1;
      for (int s = 0; s < 3; s++) away->Params[LIGHT_BLOCK_LIGHTS + s] = s == 0 ? -666 : -1;
      const int w = q->nbWorldObjects++;
      q->WorldObjects[w] = away;
      q->WorldVisible[w] = 1;
      q->WorldVB[w] = scenetest::BufferOf(away);
      f.worldSmoothing[w] = 1;
      CObject3D* square = scenetest::Square(0, 0, kHalf, kDepth, 1);
      for (int j = 0; j < square->nFaces; j++) square->Faces[j].nT = kTexel, square->Faces[j].nT2 = kEnv;
      square->Env = 1;
      square->Shadowed = 1;
      square->Attribut = 2 | 8;
      const int n = Add(square, -666, -1);
      ASSERT_EQ(q->AddedOwner[n], -1);
      CObject3D* box = scenetest::ShadowBox({-0.2f, -0.2f, 1.5f}, {0.2f, 0.2f, 1.9f});
      box->Attribut = 2;
      Add(box, -666, -1);
      const std::vector<uint8_t> px = Frame(shadows);
      std::array<float, 3> want;
      for (int c = 0; c < 3; c++)
        want[c] = std::min(shadows ? (kT[c] + kE[c]) * (kAmbient + kDay)
                                   : (kT[c] + kE[c]) * std::max(kDay, kAmbient) + kT[c] * kDay,
                           1.0f) * 255;
      ExpectSquare(px, want);
      if (shadows) {
        EXPECT_EQ(f.lightDone[0], 1);
      }
      EXPECT_EQ(f.addedLightMode, 0);
      scenetest::EmptyScene(*q);
    }
}

}  // namespace added_env_light_test
