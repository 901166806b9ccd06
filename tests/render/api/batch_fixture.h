#pragma once
// Frames of 2D batches on the 32 x 32 test surface, read back as pixels.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "formats/image.h"
#include "formats/png.h"

struct Shot {
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  const uint8_t* at(int x, int y) const { return &px[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
};

// The read-back colour is (r, g, b) within tol on each channel.
inline ::testing::AssertionResult rgb_near(const Shot& s, int x, int y, int r, int g, int b, int tol = 3) {
  const uint8_t* p = s.at(x, y);
  if (abs(p[0] - r) <= tol && abs(p[1] - g) <= tol && abs(p[2] - b) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(p[0]) << ","
                                       << int(p[1]) << "," << int(p[2]) << ", want " << r << "," << g
                                       << "," << b;
}

class BatchTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    Render.SetViewport(0, 0, kApiW, kApiH);
    for (int s = 0; s < API_STAGES; s++) Render.SetTexture(s, RS_NO_TEXTURE);
    Render.SetParams(PARAM_BLEND, 0);  // no blending
    Render.SetParams(PARAM_CULL, 5);  // the culling the set-up leaves, which 2D quads pass
    Render.AlphaTestEnabled = 0;
    CMatrix id;
    id.Id();
    Render.LoadWorldMatrix(id);
    Render.LoadViewMatrix(id);
    Render.LoadProjMatrix(id);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    Render.Flush();
    Render.SetQuadDecals(0, 0);
    Render.SetOverClassQuadEffect(nullptr);
    Render.LineOffset = 0;
    Render.AlphaTestEnabled = 0;
    Render.DrawingEnabled = 1;
    Render.FreeAllTextures();
    for (int s = 0; s < API_STAGES; s++) Render.SetTexture(s, RS_NO_TEXTURE);
  }
  static void frame(float r, float g, float b) {
    Render.BEGIN();
    Render.ClearVideoAndZBuffer(r, g, b, 1);
  }
  // Draws what is pending, reads the surface and ends the frame.
  static Shot shot() {
    Render.Flush();
    IMAGE_DATAS img;
    Render.GetScreenRAW(&img);
    Shot s;
    s.w = img.width;
    s.h = img.height;
    s.px.assign(img.data, img.data + size_t(img.width) * size_t(img.height) * 4);
    free(img.data);
    Render.END();
    Render.FlipDoubleBuffer();
    return s;
  }
  // A texture of one colour per 2 x 2 block of a 4 x 4 image: red top left,
  // green top right, blue bottom left, white bottom right.
  static int quarters_texture() {
    const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    uint8_t px[4 * 4 * 4];
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++) memcpy(&px[(y * 4 + x) * 4], colours[(y / 2) * 2 + x / 2], 4);
    return Render.AddTexture(4, 4, px, 4, 4, 0);
  }
  static int flat_texture(uint8_t r, uint8_t g, uint8_t b) {
    uint8_t px[4 * 4 * 4];
    for (int i = 0; i < 16; i++) {
      px[4 * i] = r;
      px[4 * i + 1] = g;
      px[4 * i + 2] = b;
      px[4 * i + 3] = 255;
    }
    return Render.AddTexture(4, 4, px, 4, 4, 0);
  }
  // Leaves the picture in the build folder, written by the engine's own
  // PNG writer, and checks that it reads back as drawn.
  static void save_picture(const Shot& s, const char* name) {
    const std::string path = std::string(QOR_BINARY_DIR) + "/" + name;
    IMAGE_DATAS img;
    img.width = s.w;
    img.height = s.h;
    img.data = const_cast<uint8_t*>(s.px.data());
    ASSERT_EQ(QUICKSAVE_PNG(path.c_str(), &img, 0), 0) << path;
    IMAGE_DATAS back;
    ASSERT_EQ(READ_PNG(path.c_str(), &back, 0), 0);
    ASSERT_EQ(back.width, s.w);
    ASSERT_EQ(back.height, s.h);
    for (int i = 0; i < s.w * s.h; i++)
      ASSERT_EQ(memcmp(back.data + 4 * i, s.px.data() + 4 * i, 3), 0) << "pixel " << i;
    free(back.data);
  }
};
