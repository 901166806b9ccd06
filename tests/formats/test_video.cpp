// Video files: frames made by opj_compress are decoded exactly as
// opj_decompress decodes them, and damaged frame records are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/video.h"
#include "tests/formats/peer.h"

namespace {

void put32(std::vector<uint8_t>& out, int32_t v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

// A video file of the given frame records, with `written` at offset 5.
std::vector<uint8_t> video(const std::vector<std::vector<uint8_t>>& frames, int32_t written) {
  std::vector<uint8_t> out = {'Q', 'V', 'I', 'D', 0};
  put32(out, written);
  for (const auto& f : frames) {
    put32(out, int32_t(f.size()));
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}

TEST(VideoFile, FramesDecodeAsOpenJpegsOwnTool) {
  const std::string d = peer::dir("video");
  std::vector<std::vector<uint8_t>> frames;
  std::vector<std::vector<uint8_t>> expected;
  for (int k = 0; k < 3; k++) {
    std::vector<uint16_t> rgb(size_t(40) * 24 * 3);
    const std::vector<uint8_t> p = peer::pattern(40, 24, k + 1);
    for (size_t i = 0; i < rgb.size() / 3; i++)
      for (int c = 0; c < 3; c++) rgb[i * 3 + c] = p[i * 4 + c];
    const std::string stem = d + "/f" + std::to_string(k);
    peer::write_pnm(stem + ".ppm", rgb, 40, 24, 3, 255);
    // A lossy JP2 file for the first frames, a raw codestream for the last.
    const std::string ext = k < 2 ? ".jp2" : ".j2k";
    ASSERT_TRUE(peer::sh("opj_compress -i " + stem + ".ppm -o " + stem + ext + " -r 8 -n 2 >/dev/null"));
    ASSERT_TRUE(peer::sh("opj_decompress -i " + stem + ext + " -o " + stem + "_ref.ppm >/dev/null"));
    frames.push_back(peer::load(stem + ext));
    expected.push_back(peer::magick_pixels(stem + "_ref.ppm", "rgb"));
  }
  const std::vector<uint8_t> file = video(frames, 77);
  auto index = std::make_unique<VideoIndex>();
  ASSERT_EQ(VideoIndexFrames(file.data(), file.size(), index.get()), 3);
  for (int k = 0; k < 3; k++) {
    IMAGE_DATAS im;
    ASSERT_EQ(VideoDecodeFrame(file.data(), *index, k, &im), 0);
    ASSERT_EQ(im.width, 40);
    ASSERT_EQ(im.height, 24);
    size_t bad = 0;
    for (size_t i = 0; i < size_t(40) * 24; i++)
      for (int c = 0; c < 3; c++) bad += im.data[i * 4 + c] != expected[k][i * 3 + c];
    EXPECT_EQ(bad, 0u) << "frame " << k;
    EXPECT_EQ(im.data[3], 255);
    std::free(im.data);
  }
  IMAGE_DATAS none;
  EXPECT_EQ(VideoDecodeFrame(file.data(), *index, 3, &none), -1);
  EXPECT_EQ(VideoDecodeFrame(file.data(), *index, -1, &none), -1);
}

TEST(VideoFile, FrameRecordsAreHeldToTheFile) {
  auto index = std::make_unique<VideoIndex>();
  const std::vector<uint8_t> frame(10, 0xAB);
  std::vector<uint8_t> good = video({frame, frame}, 5);
  EXPECT_EQ(VideoIndexFrames(good.data(), good.size(), index.get()), 2);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> bad;
  std::vector<uint8_t> negative = video({frame}, 1);
  put32(negative, -20);
  bad.push_back({"negative length", negative});
  std::vector<uint8_t> past = video({frame}, 1);
  put32(past, 1000);
  past.insert(past.end(), 12, 0);
  bad.push_back({"length past the end", past});
  std::vector<uint8_t> zero = video({frame}, 1);
  put32(zero, 0);
  bad.push_back({"zero length", zero});
  std::vector<uint8_t> cut = video({frame}, 1);
  cut.push_back(3);
  bad.push_back({"truncated length field", cut});
  bad.push_back({"no header", std::vector<uint8_t>(6, 0)});
  for (const Case& c : bad) {
    EXPECT_EQ(VideoIndexFrames(c.bytes.data(), c.bytes.size(), index.get()), -1) << c.what;
    EXPECT_EQ(index->count, 0) << c.what;
  }
  EXPECT_EQ(VideoIndexFrames(nullptr, 100, index.get()), -1);
}

TEST(VideoFile, ThePlayedFramesStopAt2048) {
  auto index = std::make_unique<VideoIndex>();
  const std::vector<uint8_t> frame(1, 0);
  std::vector<std::vector<uint8_t>> frames(VIDEO_MAX_FRAMES + 1, frame);
  const std::vector<uint8_t> file = video(frames, 0);
  EXPECT_EQ(VideoIndexFrames(file.data(), file.size(), index.get()), VIDEO_MAX_FRAMES);
  EXPECT_EQ(index->offset[VIDEO_MAX_FRAMES - 1], VIDEO_FIRST_RECORD + size_t(VIDEO_MAX_FRAMES - 1) * 5);
}

}  // namespace
