#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/image_rescale.h"
#include "peer.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace {

IMAGE_DATAS Grey(std::vector<uint8_t> px, int w, int h) { return peer::record(px, w, h, 0, 1); }

TEST(RescaleImageGrayscale, AveragesCornerAlignedNeighbours) {
  std::vector<uint8_t> px = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  IMAGE_DATAS im = Grey(px, 3, 3);
  RescaleImageGrayscale(2, 2, &im);
  ASSERT_EQ(im.width, 2);
  ASSERT_EQ(im.height, 2);
  EXPECT_EQ(std::vector<uint8_t>(im.data, im.data + 4), (std::vector<uint8_t>{2, 3, 6, 8}));
  peer::free_record(im);
}

TEST(RescaleImage, FittingImageAndBadRequestsKeepTheBuffer) {
  std::vector<uint8_t> px = peer::pattern(4, 3);
  IMAGE_DATAS im = peer::record(px, 4, 3, 1, 0);
  uint8_t* before = im.data;
  EXPECT_FALSE(RescaleImage(4, 3, &im));
  EXPECT_FALSE(RescaleImage(0, 2, &im));  // no pixel to shrink to
  EXPECT_FALSE(RescaleImage(-5, -5, &im));  // negative maxima compare as huge
  EXPECT_EQ(im.data, before);
  EXPECT_FALSE(RescaleImage(2, 2, nullptr));
  EXPECT_TRUE(RescaleImage(2, 3, &im));
  EXPECT_EQ(im.width, 2);
  peer::free_record(im);
}

TEST(RescaleImageTo, OneColourStaysAndASideOfOneSamplesTheCentre) {
  std::vector<uint8_t> px(5 * 7 * 4);
  for (size_t i = 0; i < px.size(); i += 4) px[i] = 12, px[i + 1] = 200, px[i + 2] = 99, px[i + 3] = 255;
  IMAGE_DATAS im = peer::record(px, 5, 7, 1, 0);
  for (auto [w, h] : {std::pair{2, 2}, {9, 3}, {1, 1}, {1, 6}}) {
    uint8_t* out = RescaleImageTo(w, h, &im);
    ASSERT_TRUE(out);
    for (int i = 0; i < w * h; i++) ASSERT_EQ(0, memcmp(out + i * 4, px.data(), 4)) << w << "x" << h;
    free(out);
  }
  peer::free_record(im);
  // A ramp along x: a single column reads the middle column (x = 2).
  std::vector<uint8_t> ramp(5 * 4);
  for (int x = 0; x < 5; x++) ramp[x * 4] = (uint8_t)(x * 50);
  IMAGE_DATAS r = peer::record(ramp, 5, 1, 1, 0);
  uint8_t* one = RescaleImageTo(1, 1, &r);
  ASSERT_TRUE(one);
  EXPECT_EQ(one[0], 100);
  free(one);
  EXPECT_EQ(RescaleImageTo(0, 4, &r), nullptr);
  EXPECT_EQ(RescaleImageTo(4, 4, nullptr), nullptr);
  EXPECT_EQ(RescaleImageTo(1 << 20, 1 << 20, &r), nullptr);
  peer::free_record(r);
}

TEST(DrawImageVisionnage, WideImageIsLetterboxedOnTheBackground) {
  std::vector<uint8_t> px(200 * 100 * 4, 0);
  for (int x = 0; x < 200; x++) px[x * 4] = 7, px[x * 4 + 3] = 255;  // row 0 marked
  IMAGE_DATAS im = peer::record(px, 200, 100, 0, 0);
  uint8_t* out = DrawImageVisionnage(&im, 100, 100, 0x00332211u);
  ASSERT_TRUE(out);
  const uint8_t bg[4] = {0x11, 0x22, 0x33, 255};
  for (int y = 0; y < 25; y++) EXPECT_EQ(0, memcmp(out + (size_t)y * 100 * 4, bg, 4)) << y;
  EXPECT_EQ(out[25 * 100 * 4], 7);  // row 25 shows source row 0
  free(out);
  DARK_MODE = 1;
  out = DrawImageVisionnage(&im, 100, 100, 0x00332211u);
  EXPECT_EQ(out[0], 0x1F);
  free(out);
  DARK_MODE = 0;
  peer::free_record(im);
}

TEST(Modulosign, NeverNegativeForAPositiveDivisor) {
  const int cases[][3] = {{-1, 4, 3}, {-4, 4, 0}, {-5, 4, 3}, {7, 4, 3}, {0, 4, 0}, {5, 0, 0}, {-2147483647 - 1, 3, 1}};
  for (const auto& c : cases) EXPECT_EQ(modulosign(c[0], c[1]), c[2]) << c[0] << " mod " << c[1];
}

// A smooth "photograph": ImageMagick's seeded plasma, blurred.
std::vector<uint8_t> Photo(const std::string& dir, int w, int h, int seed) {
  const std::string path = dir + "/photo" + std::to_string(seed) + ".rgba";
  if (!peer::sh("convert -seed " + std::to_string(seed) + " -size " + std::to_string(w) + "x" + std::to_string(h) +
                " plasma:fractal -blur 0x3 -alpha opaque -depth 8 rgba:'" + path + "'"))
    return {};
  return peer::load(path);
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; i++) se += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  if (se == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (se / (double)n));
}

struct Size {
  int W, H, w, h;
};
const Size kSizes[] = {{512, 384, 341, 256}, {300, 200, 450, 300}, {256, 256, 255, 129}};

// ImageMagick's triangle-filter resize of the same photographs, and the
// numpy form of the corner-aligned formula.
TEST(RescaleImageTo, AgreesWithImageMagickAndTheNumpyFormula) {
  if (!peer::have("convert")) QOR_SKIP_OR_FAIL("ImageMagick is not installed");
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const std::string dir = peer::dir("rescale");
  int seed = 3;
  for (const Size& s : kSizes) {
    std::vector<uint8_t> px = Photo(dir, s.W, s.H, seed++);
    ASSERT_EQ(px.size(), (size_t)s.W * s.H * 4);
    IMAGE_DATAS im = peer::record(px, s.W, s.H, 1, 0);
    uint8_t* out = RescaleImageTo(s.w, s.h, &im);
    ASSERT_TRUE(out);
    const size_t n = (size_t)s.w * s.h * 4;
    const std::string src = dir + "/src.rgba", ref = dir + "/ref.rgba", mag = dir + "/magick.rgba";
    peer::save(src, px);
    const std::string size = std::to_string(s.W) + "x" + std::to_string(s.H);
    ASSERT_TRUE(peer::sh("convert -size " + size + " -depth 8 rgba:'" + src + "' -filter Triangle -resize " +
                         std::to_string(s.w) + "x" + std::to_string(s.h) + "! -depth 8 rgba:'" + mag + "'"));
    std::vector<uint8_t> m = peer::load(mag);
    ASSERT_EQ(m.size(), n);
    EXPECT_GE(Psnr(out, m.data(), n), 35.0) << size << " to " << s.w << "x" << s.h;
    ASSERT_TRUE(qor_peer::Succeeds("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/formats/rescale_reference.py '" + src + "' " +
                         std::to_string(s.W) + " " + std::to_string(s.H) + " '" + ref + "' " + std::to_string(s.w) +
                         " " + std::to_string(s.h)));
    std::vector<uint8_t> r = peer::load(ref);
    ASSERT_EQ(r.size(), n);
    int worst = 0;
    for (size_t i = 0; i < n; i++) worst = std::max(worst, std::abs(int(out[i]) - int(r[i])));
    EXPECT_LE(worst, 1) << size;
    free(out);
    peer::free_record(im);
  }
}

}  // namespace
