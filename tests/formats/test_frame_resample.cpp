// The frame resampler, the quadrilateral mapper and the two border
// cross-fades against a numpy implementation of their integer formulas on
// seeded frames (exact), and their edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/frame_resample.h"
#include "tests/formats/peer.h"
#include "tests/support/peer_server.h"

namespace {

const std::string kReference = "/usr/bin/python3 " QOR_SOURCE_DIR "/tests/formats/frame_reference.py ";

class FrameResample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { FillPrecalcMuls(); }
  std::string dir = peer::dir("frame_resample");
  // One run of the reference: `op` on a frame, and the size of its output.
  struct Job {
    std::string op;
    std::vector<uint8_t> in;
    std::string args;
    size_t bytes;
    std::vector<uint8_t> dst;  // the frame drawn over, for "map"
  };
  // The reference's outputs of the jobs, each as w x h RGBA, from one run
  // of the reference for all of them.
  std::vector<std::vector<uint8_t>> references(const std::vector<Job>& jobs) {
    std::string lines;
    for (size_t k = 0; k < jobs.size(); k++) {
      const std::string at = dir + "/" + std::to_string(k);
      peer::save(at + "in.raw", jobs[k].in);
      std::string extra;
      if (!jobs[k].dst.empty()) {
        peer::save(at + "dst.raw", jobs[k].dst);
        extra = at + "dst.raw ";
      }
      lines += jobs[k].op + " " + at + "in.raw " + at + "out.raw " + extra + jobs[k].args + "\n";
    }
    const std::vector<uint8_t> text(lines.begin(), lines.end());
    peer::save(dir + "/jobs.txt", text);
    EXPECT_TRUE(qor_peer::Succeeds(kReference + "batch " + dir + "/jobs.txt"));
    std::vector<std::vector<uint8_t>> outs;
    for (size_t k = 0; k < jobs.size(); k++) {
      outs.push_back(peer::load(dir + "/" + std::to_string(k) + "out.raw"));
      EXPECT_EQ(outs.back().size(), jobs[k].bytes) << k;
    }
    return outs;
  }
};

size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return SIZE_MAX;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); i++) n += a[i] != b[i];
  return n;
}

TEST(Lerp8, EdgesOfTheProductTable) {
  FillPrecalcMuls();
  EXPECT_EQ(Lerp8(10, 200, 0), 10);
  EXPECT_EQ(Lerp8(200, 10, 255), 200 - ((255 * 190) >> 8));
  EXPECT_EQ(Lerp8(200, 10, 255), 11);
  EXPECT_EQ(Lerp8(0, 255, 255), 254);
  EXPECT_EQ(Lerp8(7, 7, 128), 7);
  EXPECT_EQ(FrameFract(0.0f), 1.0f);
  EXPECT_FLOAT_EQ(FrameFract(2.25f), 0.25f);
}

TEST_F(FrameResample, TwoByTwoBlendsAllFourAtTheLastPixel) {
  const std::vector<uint8_t> src = {0, 0, 0, 0, 100, 100, 100, 100, 200, 200, 200, 200, 40, 40, 40, 40};
  std::vector<uint8_t> out(16);
  ResampleFrame(src.data(), 2, 2, out.data(), 2, 2, 4);
  EXPECT_EQ(out[0], 0);
  // fx = fy = 127: the accumulators step by 0.5 and never reach row or column 1.
  const int left = Lerp8(0, 200, 127), right = Lerp8(100, 40, 127);
  EXPECT_EQ(out[12], Lerp8(left, right, 127));
  // Three channels leave A alone.
  std::vector<uint8_t> rgb(16, 9);
  ResampleFrame(src.data(), 2, 2, rgb.data(), 2, 2, 3);
  EXPECT_EQ(rgb[3], 9);
}

TEST_F(FrameResample, SingleRowAndColumnSourcesRepeatTheirEdge) {
  const std::vector<uint8_t> one = {10, 20, 30, 40};
  std::vector<uint8_t> out(5 * 3 * 4);
  ResampleFrame(one.data(), 1, 1, out.data(), 5, 3, 4);
  for (size_t i = 0; i < out.size(); i++) EXPECT_EQ(out[i], one[i % 4]) << i;
}

TEST_F(FrameResample, ResamplerMatchesTheReference) {
  struct Case {
    int sw, sh, w, h;
  } cases[] = {{37, 23, 64, 48}, {64, 48, 17, 9}, {5, 40, 31, 7}};
  std::vector<Job> jobs;
  std::vector<std::vector<uint8_t>> outs;
  for (const Case& c : cases) {
    const std::vector<uint8_t> src = peer::pattern(c.sw, c.sh, c.sw);
    std::vector<uint8_t> out(size_t(c.w) * c.h * 4);
    ResampleFrame(src.data(), c.sw, c.sh, out.data(), c.w, c.h, 4);
    const std::string args = std::to_string(c.sw) + " " + std::to_string(c.sh) + " " + std::to_string(c.w) + " " +
                             std::to_string(c.h);
    jobs.push_back({"resample", src, args, out.size(), {}});
    outs.push_back(std::move(out));
  }
  const std::vector<std::vector<uint8_t>> want = references(jobs);
  for (size_t k = 0; k < outs.size(); k++)
    EXPECT_EQ(differing(outs[k], want[k]), 0u) << cases[k].sw << "x" << cases[k].sh;
}

TEST_F(FrameResample, MapperMatchesTheReference) {
  const int sw = 19, sh = 13, w = 48, h = 40;
  const std::vector<uint8_t> src = peer::pattern(sw, sh, 3);
  struct Case {
    FrameCorner c[4];
    bool lum;
  } cases[] = {
      {{{4, 3}, {40, 6}, {35, 33}, {2, 30}}, false},
      {{{-10, -5}, {60, 2}, {44, 50}, {-3, 36}}, true},  // partly outside: clipped spans
      {{{30, 2}, {46, 20}, {20, 38}, {3, 18}}, true},
  };
  std::vector<Job> jobs;
  std::vector<std::vector<uint8_t>> outs;
  for (const Case& c : cases) {
    std::vector<uint8_t> dst = peer::pattern(w, h, 7), before = dst;
    ASSERT_EQ(MappingFrame(c.c, dst.data(), w, h, src.data(), sw, sh, c.lum), 0);
    std::string args = std::to_string(sw) + " " + std::to_string(sh) + " " + std::to_string(w) + " " +
                       std::to_string(h) + " " + (c.lum ? "1" : "0");
    for (const FrameCorner& p : c.c) args += " " + std::to_string(p.x) + " " + std::to_string(p.y);
    jobs.push_back({"map", src, args, dst.size(), before});
    outs.push_back(std::move(dst));
  }
  const std::vector<std::vector<uint8_t>> want = references(jobs);
  for (size_t k = 0; k < outs.size(); k++) EXPECT_EQ(differing(outs[k], want[k]), 0u) << k;
}

TEST_F(FrameResample, MapperEdgeCases) {
  const std::vector<uint8_t> black(4 * 4 * 4, 0);
  std::vector<uint8_t> dst(8 * 8 * 4, 255);
  // A degenerate quadrilateral draws nothing.
  const FrameCorner flat[4] = {{0, 3}, {7, 3}, {5, 3}, {1, 3}};
  ASSERT_EQ(MappingFrame(flat, dst.data(), 8, 8, black.data(), 4, 4, true), 0);
  EXPECT_EQ(dst, std::vector<uint8_t>(8 * 8 * 4, 255));
  // Blending by luminance, a black source turns 255 into (255 x 255) >> 8.
  const FrameCorner whole[4] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
  ASSERT_EQ(MappingFrame(whole, dst.data(), 8, 8, black.data(), 4, 4, true), 0);
  EXPECT_EQ(dst[(2 * 8 + 2) * 4], 254);
  EXPECT_EQ(dst[(2 * 8 + 2) * 4 + 3], 254);
  // A destination taller than the span table is refused, untouched.
  std::vector<uint8_t> tall(size_t(MAP_FRAME_ROWS + 1) * 4, 7);
  const FrameCorner tallq[4] = {{0, 0}, {1, 0}, {1, 8000}, {0, 8000}};
  EXPECT_EQ(MappingFrame(tallq, tall.data(), 1, MAP_FRAME_ROWS + 1, black.data(), 4, 4, false), -1);
  EXPECT_EQ(tall, std::vector<uint8_t>(size_t(MAP_FRAME_ROWS + 1) * 4, 7));
}

TEST_F(FrameResample, RgbaCrossFadeMatchesTheReference) {
  const int w = 60, h = 44;
  std::vector<Job> jobs;
  std::vector<std::vector<uint8_t>> outs;
  for (int flags = 0; flags < 4; flags++) {
    std::vector<uint8_t> px = peer::pattern(w, h, 11);
    const std::vector<uint8_t> in = px;
    ASSERT_TRUE(RaccordRGBATex(px.data(), w, h, flags & 1, flags & 2));
    const std::string args = std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(flags & 1) + " " +
                             std::to_string((flags >> 1) & 1);
    if (flags == 0) {
      EXPECT_EQ(px, in);
    }
    jobs.push_back({"raccord", in, args, px.size(), {}});
    outs.push_back(std::move(px));
  }
  const std::vector<std::vector<uint8_t>> want = references(jobs);
  for (int flags = 0; flags < 4; flags++) EXPECT_EQ(differing(outs[flags], want[flags]), 0u) << flags;
}

TEST_F(FrameResample, RgbaCrossFadeMakesTheBordersMeet) {
  const int w = 512, h = 512;
  std::vector<uint8_t> px = peer::pattern(w, h, 5);
  const std::vector<uint8_t> in = px;
  ASSERT_TRUE(RaccordRGBATex(px.data(), w, h, true, true));
  const int band = int(512 * (1.0f / (6.0f - 0.512f)));
  EXPECT_EQ(band, 93);
  auto at = [&](const std::vector<uint8_t>& b, int x, int y) { return &b[(size_t(y) * w + x) * 4]; };
  for (int x = band; x < w; x += 7) EXPECT_EQ(0, std::memcmp(at(px, x, 0), at(px, x, h - 1), 4)) << x;
  for (int y = band; y < h; y += 7) EXPECT_EQ(0, std::memcmp(at(px, 0, y), at(px, w - 1, y), 4)) << y;
  EXPECT_EQ(0, std::memcmp(at(px, 300, 300), at(in, 300, 300), 4));
}

TEST_F(FrameResample, BandsOfOnePixelCopyTheMirroredPixel) {
  // w = 6: f = 1 / 5.994, one pixel wide bands.
  const int w = 6, h = 6;
  std::vector<uint8_t> px = peer::pattern(w, h, 2);
  const std::vector<uint8_t> in = px;
  ASSERT_TRUE(RaccordRGBATex(px.data(), w, h, true, false));
  for (int y = 0; y < h; y++) EXPECT_EQ(0, std::memcmp(&px[size_t(y) * w * 4], &in[(size_t(y) * w + w - 1) * 4], 4));
}

TEST_F(FrameResample, XyCrossFadeMatchesTheReferenceAndRepeats) {
  const int w = 48, h = 40;
  std::vector<Job> jobs;
  std::vector<std::vector<uint8_t>> outs;
  for (int flags = 0; flags < 4; flags++) {
    std::vector<uint8_t> px = peer::pattern(w, h, 13), again;
    const std::vector<uint8_t> in = px;
    FrameJitter jitter(42);
    ASSERT_TRUE(RaccordXYTex(px.data(), w, h, flags & 1, flags & 2, jitter));
    const std::string args = std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(flags & 1) + " " +
                             std::to_string((flags >> 1) & 1) + " 42";
    again = in;
    FrameJitter same(42);
    RaccordXYTex(again.data(), w, h, flags & 1, flags & 2, same);
    EXPECT_EQ(again, px);
    jobs.push_back({"raccordxy", in, args, px.size(), {}});
    outs.push_back(std::move(px));
  }
  const std::vector<std::vector<uint8_t>> want = references(jobs);
  for (int flags = 0; flags < 4; flags++) EXPECT_EQ(differing(outs[flags], want[flags]), 0u) << flags;
}

TEST(FrameInterpolate, BlendsAndTheFractionOfZero) {
  const uint8_t f0[4] = {10, 0, 2, 9}, f1[4] = {30, 0, 6, 9};
  uint8_t out[4];
  InterpolateFramesRGBA(f0, f1, 0.25f, out, 1);
  EXPECT_EQ(out[0], 15);
  EXPECT_EQ(out[2], 3);
  const uint8_t z[4] = {0, 0, 0, 0};
  InterpolateFrames8x16y(z, z, 0.5f, out, 1);
  // y = 0 is stored as B = 0, G = 255 (fract(0) is 1).
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[1], 255);
  EXPECT_EQ(out[3], 255);
}

}  // namespace
