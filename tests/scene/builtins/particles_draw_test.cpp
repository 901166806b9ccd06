// Particle drawing on Mesa through EGL: each particle's rectangle is drawn
// where numpy projects its position with the render API's matrices, the
// blending follows each record's kind, and grass draws when the system's
// alpha is 0 while fire does not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "effects/bolts.h"
#include "effects/particles.h"
#include "effects/particles_draw.h"
#include "tests/support/peer_server.h"
#include "tests/scene/gl_scene.h"
#include "tests/support/support.h"

namespace {

constexpr int kSide = 32;
constexpr int kWhite = 5;

class SceneGLParticles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    keep_focal = Render.FocalDistance;
    Render.FocalDistance = 16.0f;
    // The render API's start-up culling, which these frames were checked
    // under; a suite run before may have left culling off, and with it off
    // the particle quads draw nothing.
    Render.SetParams(PARAM_CULL, 1);
    Render.SetParams(PARAM_CULL, 5);
    Render.SetViewport(0, 0, kSide, kSide);
    Render.SetProjection(kSide, kSide);
    CMatrix id;
    id.Id();
    Render.LoadViewMatrix(id);
    Render.LoadWorldMatrixId();
    std::vector<uint8_t> white(4 * 4 * 4, 255);
    Render.CreateTexture(kWhite, 4, 4, white.data(), 4, 4, 1);
    SCALING_PARTICLES_OFFSCREEN = 1.0f;
    VALUE_PARTICULES_SCALE = 1.0f;
  }
  void TearDown() override {
    Render.FreeTexture(kWhite);
    Render.FocalDistance = keep_focal;
    Render.SetParams(PARAM_BLEND, 0);
  }
  std::vector<uint8_t> draw(particules& s, float r = 0, float g = 0, float b = 0) {
    return scenetest::DrawFrame([&] {
      Render.ClearVideoAndZBuffer(r, g, b, 1);
      Render.SetParams(PARAM_DEPTH, 0);
      CMatrix id;
      id.Id();
      std::lock_guard<std::mutex> hold(s.lock);
      ParticlesDraw(s, Render, float(kSide), float(kSide), {0, 0, 0}, 10000.0f, id);
    });
  }
  float keep_focal = 0;
};

// Centre of the pixels brighter than the background.
bool centroid(const std::vector<uint8_t>& px, float* x, float* y) {
  double sx = 0, sy = 0, n = 0;
  for (int j = 0; j < kSide; j++)
    for (int i = 0; i < kSide; i++)
      if (px[size_t(j * kSide + i) * 4] > 40) sx += i + 0.5, sy += j + 0.5, n++;
  if (n == 0) return false;
  *x = float(sx / n);
  *y = float(sy / n);
  return true;
}

std::string matrix_text(const CMatrix& m) {
  std::ostringstream o;
  o.precision(9);
  for (int i = 0; i < 16; i++) o << m.m[i] << (i < 15 ? "," : "");
  return o.str();
}

TEST_F(SceneGLParticles, RectanglesLandWhereNumpyProjects) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const CVector places[] = {{0, 0, 10}, {2, -1.5f, 10}, {-3, 2, 12}, {1, 3, 20}};
  const std::string mats = "V=np.array([" + matrix_text(Render.ViewMatrix) + "]).reshape(4,4);P=np.array([" +
                           matrix_text(Render.ProjMatrix) + "]).reshape(4,4);S=np.array([" +
                           matrix_text(Render.ViewportMatrix) + "]).reshape(4,4)";
  for (const CVector& at : places) {
    particules s(1, 1);
    s.alphastart = 1.0f;
    s.addfixed2(at.x, at.y, at.z, 1, 1, 1, 2.0f, kWhite);
    const std::vector<uint8_t> px = draw(s);
    float cx = 0, cy = 0;
    ASSERT_TRUE(centroid(px, &cx, &cy)) << "nothing drawn for " << at.x << "," << at.y;
    std::ostringstream py;
    py << "import numpy as np;" << mats << ";p=np.array([" << at.x << "," << at.y << "," << at.z
       << ",1.0]) @ V @ P; p=p/p[3]; q=p @ S; print(q[0], q[1])";
    // Through the process's one session of such programs: numpy imported once.
    std::istringstream want(qor_peer::RunCode(py.str()).out);
    float wx = 0, wy = 0;
    ASSERT_TRUE(want >> wx >> wy);
    EXPECT_NEAR(cx, wx, 1.0f) << "particle at " << at.x << "," << at.y << "," << at.z;
    EXPECT_NEAR(cy, wy, 1.0f) << "particle at " << at.x << "," << at.y << "," << at.z;
  }
}

TEST_F(SceneGLParticles, BlendingFollowsEachRecordsKind) {
  // Black particles of alpha 0.5 over grey: blended (kind 8) they darken
  // it, added (kind 6) they leave it.
  particules s(3, 1);
  s.alphastart = 0.5f;
  s.size = 1.5f;
  s.addfiredtblend(-4, 0, 10, 0, 0, 0, 1, kWhite);
  s.addfiredt(0, 0, 10, 0, 0, 0, 1, kWhite);
  s.addfiredtblend(4, 0, 10, 0, 0, 0, 1, kWhite);
  const std::vector<uint8_t> px = draw(s, 0.5f, 0.5f, 0.5f);
  float x[3];
  for (int k = 0; k < 3; k++) {
    const CVector4 c = CVector4{s.parts[size_t(k)].pos.x, 0, 10, 1} * Render.ProjMatrix;
    x[k] = (CVector4{c.x, c.y, c.z, 1} * Render.ViewportMatrix).x;
  }
  auto red_at = [&](float fx) { return int(px[size_t(kSide / 2 * kSide + int(fx)) * 4]); };
  EXPECT_NEAR(red_at(x[0]), 64, 3);
  EXPECT_NEAR(red_at(x[1]), 128, 3);
  EXPECT_NEAR(red_at(x[2]), 64, 3);
}

TEST_F(SceneGLParticles, GrassDrawsAtSystemAlphaZeroFireDoesNot) {
  particules fire(1, 1);
  fire.alphastart = 1.0f;
  fire.alpha = 0.0f;
  fire.addfire(0, 0, 10, 1, 1, 1, kWhite);
  float cx, cy;
  EXPECT_FALSE(centroid(draw(fire), &cx, &cy));
  particules grass(1, 1);
  grass.alpha = 0.0f;
  grass.addGrass(0, 1, 10, 1, 1, 1, kWhite);
  EXPECT_TRUE(centroid(draw(grass), &cx, &cy));
  // Past zfar on x, or nearer than the near distance: not drawn.
  particules far(2, 1);
  far.alphastart = 1.0f;
  far.addfixed2(10000, 0, 10, 1, 1, 1, 2, kWhite);
  far.addfixed2(0, 0, Render.ZNear, 1, 1, 1, 2, kWhite);
  EXPECT_FALSE(centroid(draw(far), &cx, &cy));
}

TEST_F(SceneGLParticles, ABoltDrawsAcrossTheViewAndACoincidentOneDoesNot) {
  GenereThunderBolt();
  ResetAllThunderBanks();
  ThunderBoltBank& bank = CurrentThunderBank();
  // Wide enough to cover pixels: the strip is a 35th of the length across.
  bank.AddThunder({-8, 0, 4}, {8, 0, 4}, kWhite);
  auto frame = [&] {
    return scenetest::DrawFrame([&] { bank.AffThunderBolts(Render, {0, 0, 0}, {0, 0, 4}); });
  };
  const std::vector<uint8_t> px = frame();
  int lit = 0, lit_left = 0, lit_right = 0;
  for (int j = 0; j < kSide; j++)
    for (int i = 0; i < kSide; i++)
      if (px[size_t(j * kSide + i) * 4] > 40) {
        lit++;
        (i < kSide / 2 ? lit_left : lit_right)++;
      }
  EXPECT_GT(lit_left, 0);
  EXPECT_GT(lit_right, 0);
  EXPECT_LT(lit, kSide * kSide / 2) << "a thin strip, not the screen";
  bank.ResetThunder();
  bank.AddThunder({1, 1, 10}, {1, 1, 10}, kWhite);
  const std::vector<uint8_t> none = frame();
  for (size_t i = 0; i < none.size(); i += 4) ASSERT_LE(none[i], 40) << "pixel " << i / 4;
  ResetAllThunderBanks();
}

}  // namespace

namespace {

// A frozen cloud shows its texture: the billboard of the static buffer
// (two coordinate sets) samples the particle's texture, here half red and
// half blue, instead of drawing a flat quad.
TEST_F(SceneGLParticles, AFrozenCloudShowsItsTexture) {
  constexpr int kHalves = 6;
  std::vector<uint8_t> halves(8 * 8 * 4);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      uint8_t* p = &halves[size_t(y * 8 + x) * 4];
      p[0] = x < 4 ? 255 : 0, p[1] = 0, p[2] = x < 4 ? 0 : 255, p[3] = 255;
    }
  Render.CreateTexture(kHalves, 8, 8, halves.data(), 8, 8, 1);
  SetEffectForParticules();
  particules s(1, 1);
  s.alphastart = 1.0f;
  s.addClouds(0, 0, 10, 1, 1, 1, 16.0f, kHalves);
  ParticlesSetStatic(s);
  ASSERT_TRUE(s.vbstatic);
  const std::vector<uint8_t> px = draw(s);
  // Both halves show, side by side (which side is which follows the
  // billboard's tangent), and no pixel is the untextured white: the
  // texture has no green (filtering may blend the halves where they meet).
  int red = 0, blue = 0, white = 0;
  float red_x = 0, blue_x = 0;
  for (int j = 0; j < kSide; j++)
    for (int i = 0; i < kSide; i++) {
      const uint8_t* p = &px[size_t(j * kSide + i) * 4];
      if (p[1] > 60) {
        white++;
      } else if (p[0] > 60) {
        red++, red_x += float(i);
      } else if (p[2] > 60) {
        blue++, blue_x += float(i);
      }
    }
  ASSERT_GT(red, 2);
  ASSERT_GT(blue, 2);
  EXPECT_GE(std::fabs(red_x / float(red) - blue_x / float(blue)), 2.0f);
  EXPECT_EQ(white, 0);
  ParticlesUnsetStatic(s);
  Render.FreeTexture(kHalves);
}

}  // namespace
