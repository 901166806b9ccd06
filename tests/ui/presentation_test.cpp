// The tiled picture presentation: scaling against numpy, tiles on the GPU.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/png.h"
#include "gl_fixture.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"
#include "ui/presentation.h"

namespace {

std::vector<uint8_t> picture(int w, int h) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      p[0] = uint8_t(x * 7), p[1] = uint8_t(y * 11), p[2] = uint8_t((x ^ y) * 5), p[3] = 255;
    }
  return px;
}

TEST(PresentationScale, EqualsNumpyNearestNeighbour) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is needed");
  struct Size {
    int w, h, W, H;
  } sizes[] = {{37, 23, 1000, 600}, {640, 480, 200, 40}, {3, 1, 17, 9}, {1000, 600, 1000, 600}};
  const std::string in = std::string(QOR_BINARY_DIR) + "/present_in_" + std::to_string(getpid()) + ".raw";
  const std::string out = std::string(QOR_BINARY_DIR) + "/present_out_" + std::to_string(getpid()) + ".raw";
  for (const Size& s : sizes) {
    const std::vector<uint8_t> pic = picture(s.w, s.h);
    FILE* f = fopen(in.c_str(), "wb");
    fwrite(pic.data(), 1, pic.size(), f);
    fclose(f);
    char args[128];
    snprintf(args, sizeof args, " %d %d %d %d ", s.w, s.h, s.W, s.H);
    ASSERT_EQ(qor_peer::Run(QOR_SOURCE_DIR "/tests/ui/present_reference.py", in + args + out).status, 0);
    std::vector<uint8_t> ours(size_t(s.W) * size_t(s.H) * 3);
    PresentScale(pic.data(), s.w, s.h, ours.data(), s.W, s.H);
    EXPECT_TRUE(ours == qor_test::read_bytes(out)) << s.w << "x" << s.h << " to " << s.W << "x" << s.H;
  }
  unlink(in.c_str());
  unlink(out.c_str());
}

class Presentation : public SurfaceTest {};

TEST_F(Presentation, TilesDrawThePictureScaledToTheSurface) {
  const std::string path = std::string(QOR_BINARY_DIR) + "/present_" + std::to_string(getpid()) + ".png";
  std::vector<uint8_t> pic = picture(50, 20);
  IMAGE_DATAS img;
  img.data = pic.data();
  img.width = 50;
  img.height = 20;
  img.alpha = 1;
  ASSERT_EQ(SAVE_PNG(path.c_str(), &img, 0), 0);
  GESTION_PRESENTATION g;
  g.SetAPI(&Render);
  g.SetTextureBase(3000);
  PRESENT p;
  ASSERT_TRUE(g.PRESENT_Begin(&p, 2, 0.5f, path.c_str(), 0));
  unlink(path.c_str());
  EXPECT_FLOAT_EQ(p.kind_value, 1.9f);
  begin();
  Render.SetParams(PARAM_BLEND, 0);  // the tiles' alpha is 0: drawn unblended
  g.PRESENT_Do(&p);
  const Frame f = end();
  EXPECT_EQ(p.uploaded, 1);
  EXPECT_TRUE(Render.IsActiveTexture(3000));
  int off = 0;
  for (int y = 0; y < kSurfaceH; y++)
    for (int x = 0; x < kSurfaceW; x++)
      for (int k = 0; k < 3; k++)
        off += std::abs(int(f.at(x, y)[k]) - int(p.pixels[(size_t(y) * kSurfaceW + size_t(x)) * 3 + size_t(k)])) > 1;
  EXPECT_EQ(off, 0);
  g.PRESENT_End(&p);
  EXPECT_FALSE(Render.IsActiveTexture(3000));
  EXPECT_EQ(p.pixels, nullptr);
}

TEST_F(Presentation, OtherModesReadNoPictureAndStayBlack) {
  GESTION_PRESENTATION g;
  g.SetAPI(&Render);
  PRESENT p;
  ASSERT_TRUE(g.PRESENT_Begin(&p, 0, 0, "/nonexistent.png", 1));
  for (size_t i = 0; i < size_t(kSurfaceW) * kSurfaceH * 3; i++) ASSERT_EQ(p.pixels[i], 0);
  g.PRESENT_End(&p);
}

}  // namespace
