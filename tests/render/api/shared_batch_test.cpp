// Quads of a white texture join the pending batch of another texture: the
// pixels read back stay those of a flush at every texture change, and the
// batch is shared only when the texture is white in every texel.
#include <random>
#include <set>

#include "batch_fixture.h"

namespace {

int draws() { return int(Render.FrameCounters[3]); }

int texture_of(int w, int h, const std::vector<uint8_t>& px) { return Render.AddTexture(w, h, px.data(), w, h, 0); }

std::vector<uint8_t> white_pixels(int n) { return std::vector<uint8_t>(size_t(n) * 4, 255); }

// Glyph-like: a page of coverage in alpha over white and colour texels.
std::vector<uint8_t> random_pixels(std::mt19937& rng, int n, bool opaque) {
  std::vector<uint8_t> px(size_t(n) * 4);
  for (size_t i = 0; i < px.size(); i++) px[i] = uint8_t(rng() & 255);
  if (opaque)
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  return px;
}

struct Scene {
  int white1, white2, page, other;
};

class SharedBatch : public BatchTest {
 protected:
  // The screen as target with its depth test, whatever an earlier suite of
  // this program left.
  void SetUp() override {
    BatchTest::SetUp();
    if (IsSkipped()) return;
    Render.SetParams(PARAM_TARGET, 21);  // colour writes again after a stencil-only pass
    Render.SetParams(PARAM_DEPTH, 1);
  }
  static Shot draw_scene(const Scene& t, unsigned seed, bool flush_at_changes, int* draw_count);
};

// One pass of a random GUI-like sequence: texture changes between white and
// other textures, quads of several shapes with blending on and off, outlines,
// alpha test, blended quads, and calls that draw or change state in between.
// `flush_at_changes` draws what is pending before each texture change.
Shot SharedBatch::draw_scene(const Scene& t, unsigned seed, bool flush_at_changes, int* draw_count) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  auto unit = [&] { return float(pick(9)) / 8.0f; };
  auto coord = [&] { return float(pick(40)) - 4.0f; };
  const int textures[] = {t.white1, t.white1, t.page, t.page, t.white2, t.other};
  frame(0.1f, 0.2f, 0.3f);
  Render.SetParams(PARAM_BLEND, 1);
  Render.SetParams(PARAM_ALPHA_TEST, 128);
  Render.SetTexture(RS_NO_TEXTURE);
  int current = RS_NO_TEXTURE;
  for (int op = 0; op < 160; op++) {
    const int kind = pick(20);
    if (kind < 5) {
      const int tex = textures[pick(6)];
      if (flush_at_changes && tex != current) Render.Flush();
      Render.SetTexture(tex);
      current = tex;
    } else if (kind < 11) {
      Render.Quad(coord(), coord(), float(1 + pick(20)), float(1 + pick(20)), unit() - 0.5f, unit(), unit() + 0.5f,
                  unit() * 2, unit(), unit(), unit(), unit());
    } else if (kind == 11) {
      Render.QuadGradient(coord(), coord(), 12, 9, 0, 0, 1, 1, unit(), unit(), unit(), unit(), unit(), unit(),
                          unit(), unit(), pick(2));
    } else if (kind == 12) {
      Render.QuadRot(coord(), coord(), 6, 4, float(pick(360)), 0, 0, 1, 1, unit(), unit(), unit(), unit());
    } else if (kind < 15) {
      Render.Line(coord() + 0.5f, coord() + 0.5f, coord() + 0.5f, coord() + 0.5f, unit(), unit(), unit(), unit());
    } else if (kind == 15) {
      const int modes[] = {0, 1, 18, 104};
      Render.SetParams(PARAM_BLEND, modes[pick(4)]);
    } else if (kind == 16) {
      Render.SetParams(PARAM_ALPHA_TEST, pick(2) ? 264 : 265);
      Render.SetParams(PARAM_ALPHA_TEST, 64 + pick(128));
    } else if (kind == 17) {
      Render.SetParams(PARAM_BLEND, 106);
    } else if (kind == 18) {
      Render.ClearZBuffer(0, 0, 0, 0);
    } else {
      Render.SetScissor(pick(8), pick(8), 24 + pick(9), 24 + pick(9));
    }
  }
  if (Render.getState(STATE_BLENDED_QUADS) == 1) Render.SetParams(PARAM_BLEND, 106);
  Render.SetParams(PARAM_ALPHA_TEST, 265);
  Render.Flush();
  *draw_count = draws();
  Shot s = shot();
  Render.SetScissor(0, 0, kApiW, kApiH);
  Render.SetParams(PARAM_BLEND, 0);
  return s;
}

TEST_F(SharedBatch, PixelsMatchAFlushAtEveryTextureChange) {
  std::mt19937 rng(7);
  const Scene t{texture_of(4, 4, white_pixels(16)), texture_of(8, 8, white_pixels(64)),
                texture_of(8, 8, random_pixels(rng, 64, false)), texture_of(4, 4, random_pixels(rng, 16, true))};
  int merged_draws = 0, flushed_draws = 0;
  for (unsigned seed = 1; seed <= 40; seed++) {
    int merged = 0, flushed = 0;
    const Shot a = draw_scene(t, seed, false, &merged);
    const Shot b = draw_scene(t, seed, true, &flushed);
    ASSERT_EQ(a.px.size(), b.px.size());
    size_t first = a.px.size();
    for (size_t i = 0; i < a.px.size() && first == a.px.size(); i++)
      if (a.px[i] != b.px[i]) first = i;
    ASSERT_EQ(first, a.px.size()) << "seed " << seed << ": pixel " << first / 4 << " channel " << first % 4
                                  << " is " << int(a.px[first]) << ", flushed " << int(b.px[first]);
    std::set<uint32_t> colours;
    for (size_t i = 0; i < a.px.size(); i += 4)
      colours.insert(uint32_t(a.px[i]) | uint32_t(a.px[i + 1]) << 8 | uint32_t(a.px[i + 2]) << 16);
    EXPECT_GT(colours.size(), 16u) << "seed " << seed << ": the scene drew next to nothing";
    EXPECT_LE(merged, flushed) << seed;
    merged_draws += merged;
    flushed_draws += flushed;
  }
  EXPECT_LT(merged_draws, flushed_draws);  // the sharing does take place
}

// The batch is shared only with textures whose every texel is opaque white,
// as the pixels they were made from or last changed to show.
TEST_F(SharedBatch, OnlyTexturesWhiteInEveryTexelShare) {
  std::mt19937 rng(3);
  std::vector<uint8_t> almost = white_pixels(16), dim = white_pixels(16);
  almost[4 * 9 + 3] = 254;  // one texel not quite opaque
  dim[4 * 5 + 1] = 250;
  const int page = texture_of(8, 8, random_pixels(rng, 64, false));
  const int white = texture_of(4, 4, white_pixels(16));
  struct Case {
    const char* what;
    int texture;
    bool shared;
  } cases[] = {
      {"white", white, true},
      {"one texel translucent", Render.AddTexture(4, 4, almost.data(), 4, 4, 1), false},
      {"alpha dropped from a translucent texel", texture_of(4, 4, almost), true},
      {"one texel grey", texture_of(4, 4, dim), false},
      {"another page", texture_of(8, 8, random_pixels(rng, 64, false)), false},
      {"white scaled from a larger picture",
       Render.AddTexture(4, 4, white_pixels(64).data(), 8, 8, 0), true},
  };
  for (const Case& c : cases) {
    for (int order = 0; order < 2; order++) {
      frame(0, 0, 0);
      Render.SetTexture(order ? c.texture : page);
      Render.Quad(0, 0, 8, 8, 0, 0, 1, 1, 1, 1, 1, 1);
      Render.SetTexture(order ? page : c.texture);
      Render.Quad(8, 0, 8, 8, 0, 0, 1, 1, 1, 1, 1, 1);
      EXPECT_EQ(Render.QuadCount, c.shared ? 2 : 1) << c.what << " order " << order;
      shot();
    }
  }
  // Changed pixels end the texture's sharing.
  Render.ModifyTextureFromMem4_RGB(white, 0, 0, 1, 1, almost.data());
  frame(0, 0, 0);
  Render.SetTexture(page);
  Render.Quad(0, 0, 8, 8, 0, 0, 1, 1, 1, 1, 1, 1);
  Render.SetTexture(white);
  Render.Quad(8, 0, 8, 8, 0, 0, 1, 1, 1, 1, 1, 1);
  EXPECT_EQ(Render.QuadCount, 1);
  shot();
}

// A shared batch draws one texture and its white quads in one draw; a third
// texture ends it, and a line drawn meanwhile lands between the quads added
// before and after the texture change, as with a flush there.
TEST_F(SharedBatch, ThirdTextureEndsTheBatchAndLinesKeepTheirPlace) {
  std::mt19937 rng(5);
  const int white = texture_of(4, 4, white_pixels(16));
  const int page = texture_of(8, 8, random_pixels(rng, 64, true));
  const int other = texture_of(4, 4, random_pixels(rng, 16, true));
  frame(0, 0, 0);
  Render.SetTexture(white);
  Render.Quad(0, 0, 32, 32, 0, 0, 1, 1, 0, 0, 1);  // blue everywhere
  Render.SetTexture(page);
  Render.Quad(0, 0, 4, 4, 0, 0, 1, 1, 1, 1, 1);
  Render.SetTexture(white);
  EXPECT_EQ(Render.QuadCount, 2);
  Render.Line(0, 16.5f, 32, 16.5f, 1, 0, 0);  // red row 16 over both quads
  Render.Quad(0, 20, 32, 12, 0, 0, 1, 1, 0, 1, 0);  // green bottom, over the line
  EXPECT_EQ(draws(), 2);  // the quads before the change, then the line
  EXPECT_EQ(Render.QuadCount, 1);
  Render.SetTexture(page);
  Render.Quad(28, 0, 4, 4, 0, 0, 1, 1, 1, 1, 1);
  EXPECT_EQ(Render.QuadCount, 2);
  Render.SetTexture(other);
  EXPECT_EQ(draws(), 3);
  EXPECT_EQ(Render.QuadCount, 0);
  const Shot s = shot();
  EXPECT_TRUE(rgb_near(s, 10, 16, 255, 0, 0, 0));
  EXPECT_TRUE(rgb_near(s, 10, 10, 0, 0, 255, 0));
  EXPECT_TRUE(rgb_near(s, 10, 24, 0, 255, 0, 0));
}

// 2D lines drawn through the quads' program (alpha test off) and through the
// line effect (alpha test on: quads alone would test) give the same pixels.
TEST_F(SharedBatch, LinesThroughTheQuadProgramDrawTheirOwnPixels) {
  std::mt19937 rng(11);
  auto unit = [&] { return float(rng() % 9) / 8.0f; };
  auto coord = [&] { return float(rng() % 64) * 0.5f + 0.25f; };
  std::vector<float> lines(300 * 9);
  for (float& v : lines) v = 0;
  for (size_t i = 0; i < lines.size(); i += 9) {
    for (size_t k = 0; k < 4; k++) lines[i + k] = coord();
    for (size_t k = 4; k < 9; k++) lines[i + k] = unit();
  }
  // A page of colours in stage 0, which neither effect may show on a line.
  const int page = texture_of(8, 8, random_pixels(rng, 64, false));
  Shot shots[2];
  for (int alpha_test = 0; alpha_test < 2; alpha_test++) {
    frame(0.2f, 0.1f, 0);
    Render.SetTexture(page);
    Render.SetParams(PARAM_BLEND, 1);
    Render.AlphaTestEnabled = alpha_test;
    for (size_t i = 0; i < lines.size(); i += 9) {
      const float* l = &lines[i];
      if (i % 2) Render.Line(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7]);
      else Render.Line(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], l[8], l[4]);
    }
    Render.UpdateLines();
    Render.AlphaTestEnabled = 0;
    shots[alpha_test] = shot();
    Render.SetParams(PARAM_BLEND, 0);
  }
  EXPECT_TRUE(shots[0].px == shots[1].px);
  size_t lit = 0;
  for (size_t i = 0; i < shots[0].px.size(); i += 4) lit += shots[0].px[i + 2] > 0;
  EXPECT_GT(lit, shots[0].px.size() / 16);
}

}  // namespace
