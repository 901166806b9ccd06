// Immediate lines and triangles through their rows on the GPU: the pixels
// they cover against the rasterisation rule of their vertices (pixel
// centres clearly inside or outside; the half pixel along the edges is
// left to the rasteriser).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/image.h"
#include "render/api/api.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/gl_scene.h"

using builtin_test::Args;
using builtin_test::call;

namespace {

constexpr int kSize = 32;

template <class Draw>
std::vector<uint8_t> frame(Draw draw) {
  Render.BEGIN();
  Render.SetViewport(0, 0, kSize, kSize);
  Render.ClearVideoAndZBuffer(0, 0, 0, 1);
  draw();
  Render.Flush();
  Render.UpdateLines();
  Render.END();
  Render.FlipDoubleBuffer();
  IMAGE_DATAS img;
  Render.GetScreenRAW(&img);
  std::vector<uint8_t> px(img.data, img.data + size_t(img.width) * img.height * 4);
  free(img.data);
  return px;
}

// Signed distance of p from the edge a -> b, in pixels.
float edge(float ax, float ay, float bx, float by, float px, float py) {
  const float dx = bx - ax, dy = by - ay;
  return ((px - ax) * dy - (py - ay) * dx) / std::sqrt(dx * dx + dy * dy);
}

TEST(SceneGLImmediate, TrianglesAndLinesCoverTheirPixels) {
  if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  ScriptBuiltinsInstall();
  Render.SetParams(PARAM_CULL, 0);
  Render.SetParams(PARAM_BLEND, 0);
  std::vector<uint8_t> white(4 * 4 * 4, 255);
  const int nt = Render.AddTexture(4, white.data(), 4, 0);
  const float t[6] = {3, 4, 28, 9, 10, 27};
  const std::vector<uint8_t> px = frame([&] {
    Render.SetTexture(nt);
    EXPECT_EQ(call("drawTriangle", Args().f(t[0]).f(t[1]).f(t[2]).f(t[3]).f(t[4]).f(t[5]).f(0).f(0).f(1).f(0).f(0).f(1)
                                       .f(1).f(1).f(1).f(1)),
              0);
  });
  int inside = 0;
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++) {
      const float cx = x + 0.5f, cy = y + 0.5f;
      const float e[3] = {edge(t[0], t[1], t[2], t[3], cx, cy), edge(t[2], t[3], t[4], t[5], cx, cy),
                          edge(t[4], t[5], t[0], t[1], cx, cy)};
      const bool in = (e[0] > 0.5f && e[1] > 0.5f && e[2] > 0.5f) || (e[0] < -0.5f && e[1] < -0.5f && e[2] < -0.5f);
      const bool out = (e[0] < -0.5f || e[1] < -0.5f || e[2] < -0.5f) && (e[0] > 0.5f || e[1] > 0.5f || e[2] > 0.5f);
      const uint8_t r = px[(size_t(y) * kSize + x) * 4];
      if (in) {
        EXPECT_EQ(r, 255) << x << ", " << y;
        inside++;
      }
      if (out) {
        EXPECT_EQ(r, 0) << x << ", " << y;
      }
    }
  EXPECT_GT(inside, 50);

  const std::vector<uint8_t> line = frame([&] { EXPECT_EQ(call("line", Args().f(4).f(10.5f).f(28).f(10.5f).f(1).f(0).f(0)), 0); });
  for (int x = 6; x < 27; x++) EXPECT_EQ(line[(size_t(10) * kSize + x) * 4], 255) << x;
  for (int x = 0; x < kSize; x++) {
    EXPECT_EQ(line[(size_t(8) * kSize + x) * 4], 0) << x;
    EXPECT_EQ(line[(size_t(12) * kSize + x) * 4], 0) << x;
  }
  Render.FreeAllTextures();
}

}  // namespace
