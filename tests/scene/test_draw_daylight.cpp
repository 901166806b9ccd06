// The sun on screen: the sprite and halo land where the light's source
// projects, tinted by the daylight colour, and nothing is drawn for a
// source behind the eye or a direction without length.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "foundation/reserved.h"
#include "gl_scene.h"
#include "scene/draw/draw.h"

namespace {

constexpr int kSunSide = 32;

class SceneGLDaylight : public scenetest::GpuScene {
 protected:
  void SetUp() override {
    GpuScene::SetUp();
    if (IsSkipped()) return;
    std::vector<uint8_t> white(4 * 4 * 4, 255);
    Render.CreateTexture(TEXTURE_LIGHT, 4, 4, white.data(), 4, 4, 1);
    Render.SetViewport(0, 0, kSunSide, kSunSide);
    Render.SetProjection(kSunSide, kSunSide);
    CMatrix id;
    id.Id();
    Render.LoadViewMatrix(id);
    q->ViewPoint = {0, 0, 0};
    q->DaylightColor = {1, 0, 0, 1};
  }
  std::vector<uint8_t> sun(const CVector& d) {
    return scenetest::DrawFrame([&] { qor_draw::DrawLightVector(*q, d); });
  }
  static const uint8_t* at(const std::vector<uint8_t>& f, int x, int y) { return &f[(size_t(y) * kSunSide + x) * 4]; }
  static int lit(const std::vector<uint8_t>& f) {
    int n = 0;
    for (size_t i = 0; i < f.size(); i += 4) n += (f[i] | f[i + 1] | f[i + 2]) ? 1 : 0;
    return n;
  }
};

TEST_F(SceneGLDaylight, TheSunShowsWhereItsSourceProjects) {
  // Light travelling away from the source straight ahead (+z): centre.
  const std::vector<uint8_t> f = sun({0, 0, -1});
  ASSERT_EQ(f.size(), size_t(kSunSide) * kSunSide * 4);
  const uint8_t* c = at(f, kSunSide / 2, kSunSide / 2);
  EXPECT_GT(c[0], 240);
  EXPECT_GT(c[1], 200) << "the sprite is white";
  // In the halo only: red at the halo's strength (0.35 of 255).
  const uint8_t* h = at(f, kSunSide / 2 + 6, kSunSide / 2);
  EXPECT_NEAR(h[0], 89, 3);
  EXPECT_LT(h[1], 3);
  EXPECT_EQ(at(f, 0, 0)[0], 0) << "outside the halo";
  // A source off the axis: the sprite's centre is where the render API
  // projects it (the 32-pixel surface keeps the default focal distance, so
  // a small angle moves it a few pixels).
  const CVector d{-0.005f, -0.003f, -1};
  const std::vector<uint8_t> g = sun(d);
  Render.LoadWorldMatrixId();
  const CVector4 p = Render.Project(CVector{0.005f, 0.003f, 1} * 1000.0f);
  ASSERT_GT(std::fabs(p.x - kSunSide / 2) + std::fabs(p.y - kSunSide / 2), 4.0f);
  int sx = 0, sy = 0, n = 0;
  for (int y = 0; y < kSunSide; y++)
    for (int x = 0; x < kSunSide; x++)
      if (at(g, x, y)[1] > 200) sx += x, sy += y, n++;
  ASSERT_GT(n, 0);
  EXPECT_NEAR(float(sx) / n + 0.5f, p.x, 1.0f);
  EXPECT_NEAR(float(sy) / n + 0.5f, p.y, 1.0f);
}

TEST_F(SceneGLDaylight, NothingForASourceBehindOrNoDirection) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const CVector& d : {CVector{0, 0, 1}, CVector{0, 0, 0}, CVector{nan, 0, -1}, CVector{1, 0, 0}})
    EXPECT_EQ(lit(sun(d)), 0) << d.x << " " << d.y << " " << d.z;
}

}  // namespace
