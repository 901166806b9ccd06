// A rotated sprite drawn on llvmpipe against ImageMagick's -distort SRT of
// the same texture: the colour of every pixel well inside the sprite
// within 2/255.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "formats/image.h"
#include "render/api/api.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/gl_scene.h"
#include "tests/support/support.h"

using builtin_test::Args;
using builtin_test::call;

namespace {

constexpr int kSize = 32, kTex = 16;

std::vector<uint8_t> frame_of(const std::function<void()>& draw) {
  Render.BEGIN();
  Render.SetViewport(0, 0, kSize, kSize);
  Render.ClearVideoAndZBuffer(0, 0, 0, 1);
  draw();
  Render.Flush();
  Render.END();
  Render.FlipDoubleBuffer();
  IMAGE_DATAS img;
  Render.GetScreenRAW(&img);
  std::vector<uint8_t> px(img.data, img.data + size_t(img.width) * img.height * 4);
  std::free(img.data);
  return px;
}

TEST(SpritesGL, ARotatedSpriteMatchesImageMagicksDistort) {
  if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  if (!qor_test::have_tool("convert")) QOR_SKIP_OR_FAIL("ImageMagick's convert is needed");
  ScriptBuiltinsInstall();
  // A texture whose red rises along x and green along y: linear, so any
  // bilinear sampling of it agrees inside.
  std::vector<uint8_t> tex(kTex * kTex * 4);
  for (int y = 0; y < kTex; y++)
    for (int x = 0; x < kTex; x++) {
      uint8_t* p = &tex[(size_t(y) * kTex + x) * 4];
      p[0] = uint8_t(16 * x + 8);
      p[1] = uint8_t(16 * y + 8);
      p[2] = 128;
      p[3] = 255;
    }
  const int nt = Render.AddTexture(kTex, kTex, tex.data(), kTex, kTex, 0);
  ASSERT_GE(nt, 0);
  call("spriteReset", Args());
  ASSERT_EQ(call("spriteAdd", Args().t("dial").i(nt).f(0).f(0).f(1).f(1)), 0);
  Render.SetParams(PARAM_CULL, 5);
  const float angle = 30.0f;
  const std::vector<uint8_t> ours = frame_of([&] {
    EXPECT_EQ(call("spriteDrawRot", Args().t("dial").i(4).i(4).i(24).i(24).f(angle).f(1).f(1).f(1).f(1)), 0);
  });

  const std::string base = testing::TempDir() + "sprite_" + std::to_string(getpid());
  std::ofstream(base + ".rgba", std::ios::binary).write(reinterpret_cast<const char*>(tex.data()), long(tex.size()));
  // Scaled to 24 x 24 at (4, 4) of a black frame, then turned about the
  // sprite's centre (ImageMagick turns clockwise for a positive angle on
  // a y-down image; the quad turns the other way).
  ASSERT_TRUE(qor_test::run("convert -size 32x32 xc:black \\( -size 16x16 -depth 8 rgba:" + base +
                            ".rgba -filter triangle -resize 24x24! \\) -geometry +4+4 -composite -filter point "
                            "-interpolate bilinear -virtual-pixel black -distort SRT '16,16 1 " +
                            std::to_string(-angle) + "' -depth 8 rgba:" + base + ".out"));
  const std::vector<uint8_t> theirs = qor_test::read_bytes(base + ".out");
  std::remove((base + ".rgba").c_str());
  std::remove((base + ".out").c_str());
  ASSERT_EQ(theirs.size(), ours.size());
  // Pixels whose centre lies at least 3 pixels inside the turned square.
  const float c = std::cos(angle * 0.017453294f), s = std::sin(angle * 0.017453294f);
  int inside = 0, off = 0, worst = 0;
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++) {
      const float dx = x + 0.5f - 16, dy = y + 0.5f - 16;
      const float lx = c * dx - s * dy, ly = s * dx + c * dy;  // back into the square's frame
      if (std::fabs(lx) > 9 || std::fabs(ly) > 9) continue;
      inside++;
      for (int k = 0; k < 3; k++) {
        const int d = std::abs(int(ours[(size_t(y) * kSize + x) * 4 + k]) - int(theirs[(size_t(y) * kSize + x) * 4 + k]));
        worst = std::max(worst, d);
        off += d > 2 ? 1 : 0;
      }
    }
  EXPECT_GT(inside, 200);
  EXPECT_EQ(off, 0) << "largest difference " << worst;
  Render.FreeAllTextures();
}

}  // namespace
