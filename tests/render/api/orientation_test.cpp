// Orientation of pictures sampled back as textures: a surface drawn with red
// over its top half and blue over its bottom half, shown again through every
// path that samples a texture, keeps red on top. The same holds for a texture
// uploaded from memory (top row first).
#include <cstdlib>

#include "batch_fixture.h"
#include "mesh/object3d.h"

namespace {

constexpr int kSurface = 0;                   // secondary surface used as the picture
constexpr int kSurfaceTexture = -1 - kSurface;  // its number as a texture

class Orientation : public BatchTest {
 protected:
  void TearDown() override {
    BatchTest::TearDown();
    if (IsSkipped()) return;
    Render.SetParams(PARAM_BUMP_SPECULAR, 0);
    Render.cleanRenderTexture(kSurface);
  }
  // Starts a frame whose secondary surface holds the red-over-blue picture,
  // drawn with the 2D quads in the surface's own pixels; the screen is left
  // black and current.
  static void draw_picture() {
    Render.setupRenderTexture(kSurface, kApiW, kApiH);
    frame(0, 0, 0);
    Render.SetParams(PARAM_TARGET, API_FIRST_SECONDARY + kSurface);
    Render.ClearVideoAndZBuffer(0, 0, 1, 1);
    Render.SetTexture(RS_NO_TEXTURE);
    Render.Quad(0, 0, kApiW, kApiH / 2, 0, 0, 1, 1, 1, 0, 0, 1);
    Render.Flush();
    Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
    Render.ClearVideoAndZBuffer(0, 0, 0, 1);
    Render.SetViewport(0, 0, kApiW, kApiH);
  }
  // The same picture as a texture of the container, 4 x 4, top row first.
  static int picture_texture() {
    uint8_t px[4 * 4 * 4];
    for (int i = 0; i < 16; i++) {
      const bool top = i < 8;
      px[4 * i] = top ? 255 : 0;
      px[4 * i + 1] = 0;
      px[4 * i + 2] = top ? 0 : 255;
      px[4 * i + 3] = 255;
    }
    return Render.AddTexture(4, 4, px, 4, 4, 0);
  }
};

// Red over blue at column 16 of a read-back, away from the middle row.
::testing::AssertionResult upright(const Shot& s) {
  ::testing::AssertionResult top = rgb_near(s, 16, 4, 255, 0, 0, 8);
  if (!top) return top << " (top)";
  ::testing::AssertionResult bottom = rgb_near(s, 16, 27, 0, 0, 255, 8);
  if (!bottom) return bottom << " (bottom)";
  return ::testing::AssertionSuccess();
}

TEST_F(Orientation, SecondarySurfaceIsStoredTopRowFirst) {
  draw_picture();
  Render.END();
  uint8_t* raw = MTLGetRawSecondaryFast(kSurface);
  ASSERT_NE(raw, nullptr);
  Shot s;
  s.w = kApiW;
  s.h = kApiH;
  s.px.assign(raw, raw + kApiW * kApiH * 4);
  free(raw);
  Render.FlipDoubleBuffer();
  EXPECT_TRUE(upright(s));
}

// Every path that samples a texture over the whole screen, drawn with the
// picture as texture t (stage 0 unless the path names its textures).
// The flat textures some passes need besides the picture: mid gray (a flat
// bump map) and a normal along x (its signed dot product with itself is 1).
struct Flat {
  int gray, x;
};

struct Path {
  const char* name;
  void (*draw)(int t, const Flat& f);
};

const Path kPaths[] = {
    {"Quad", [](int t, const Flat&) {
       Render.SetTexture(t);
       Render.Quad(0, 0, kApiW, kApiH, 0, 0, 1, 1, 1, 1, 1, 1);
     }},
    {"QuadAlphaTest", [](int t, const Flat&) {
       Render.SetTexture(t);
       Render.AlphaTestEnabled = 1;
       Render.Quad(0, 0, kApiW, kApiH, 0, 0, 1, 1, 1, 1, 1, 1);
       Render.Flush();
       Render.AlphaTestEnabled = 0;
     }},
    {"QuadZ", [](int t, const Flat&) {
       Render.SetTexture(t);
       Render.QuadZ(0.5f, 1, 0, 0, kApiW, kApiH, 0, 0, 1, 1, 1, 1, 1);
     }},
    {"Quad2", [](int t, const Flat&) {
       Render.SetTexture(0, t);
       Render.SetTexture(1, RS_NO_TEXTURE);
       Render.Quad2(0, 0, kApiW, kApiH, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1);
     }},
    {"TriMC", [](int t, const Flat&) {
       Render.SetTexture(t);
       Render.TriMC(0, 0, 64, 0, 0, 64, 0, 0, 2, 0, 0, 2, 1, 1, 1, 1);
     }},
    {"BlurTmp", [](int t, const Flat&) {  // without blending the last of the four quads shows
       Render.SetTexture(t);
       Render.BlurTmp(0, 0, kApiW, kApiH, 0, 0, 1, 1, 1, 1);
     }},
    {"Glow", [](int t, const Flat&) {
       Render.SetTexture(t);
       Render.Glow(0, 0, kApiW, kApiH, 0, 1, 0.25f, 1);
     }},
    {"Blur", [](int t, const Flat&) {
       Render.SetTexture(t);
       Render.Blur(0, 0, kApiW, kApiH, 0, 0.25f, 0.25f, 0.25f, 1);
     }},
    {"DoBumpColors", [](int t, const Flat& f) {
       Render.DoBump(0, 0, kApiW, kApiH, f.gray, t, f.x, f.x, 1, 1, 1, 1);
     }},
    {"DoBumpTex", [](int t, const Flat& f) {
       Render.DoBump(0, 0, kApiW, kApiH, t, f.gray, f.x, f.x, 1, 1, 1, 1);
     }},
    {"DoSpecular", [](int t, const Flat& f) {  // a flat bump map leaves the vectors unshifted
       Render.DoSpecular(0, 0, kApiW, kApiH, f.gray, t, 1, 1, 1, 1);
     }},
    {"Quad_MappingStok", [](int t, const Flat&) {  // world y grows downwards, as on the screen
       Render.SetTexture(t);
       CVertex v[4];
       const float corners[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
       for (int i = 0; i < 4; i++) {
         v[i].Stok.Init(corners[i][0], corners[i][1], 0.5f);
         v[i].Map.Init(corners[i][2], corners[i][3]);
       }
       Render.Quad_MappingStok(&v[0], &v[1], &v[2], &v[3], 1, 1, 1, 1);
     }},
};

TEST_F(Orientation, SamplingPathsKeepTheTopOnTop) {
  for (const Path& p : kPaths) {
    const Flat f{flat_texture(128, 128, 128), flat_texture(255, 128, 128)};
    draw_picture();
    p.draw(kSurfaceTexture, f);
    EXPECT_TRUE(upright(shot())) << p.name << " of a secondary surface";

    const int t = picture_texture();
    frame(0, 0, 0);
    p.draw(t, f);
    EXPECT_TRUE(upright(shot())) << p.name << " of a texture";
    Render.FreeAllTextures();
    for (int s = 0; s < API_STAGES; s++) Render.SetTexture(s, RS_NO_TEXTURE);
  }
}

}  // namespace
