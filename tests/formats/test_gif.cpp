#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "formats/gif.h"
#include "peer.h"
#include "tests/support/support.h"

namespace {

std::vector<int> giftext_delays(const std::string& path) {
  std::string text = peer::sh_out("giftext " + path);
  std::vector<int> out;
  std::regex re("DelayTime: (\\d+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back(std::stoi((*it)[1]));
  return out;
}

// Frames are equal where ImageMagick's coalesced frame is opaque; where it
// is transparent only A must agree.
void expect_frames_match(const MULTIPLEGIF_DATAS* g, const std::string& path) {
  std::string d = path + ".frames";
  ASSERT_TRUE(peer::sh("mkdir -p " + d + " && convert " + path + " -coalesce +adjoin -depth 8 rgba:" + d + "/f%d.rgba"));
  const size_t n = size_t(g->width) * g->height * 4;
  for (int i = 0; i < g->frameCount; i++) {
    std::vector<uint8_t> want = peer::load(d + "/f" + std::to_string(i) + ".rgba");
    ASSERT_EQ(want.size(), n) << "frame " << i;
    for (size_t p = 0; p < n; p += 4) {
      const uint8_t* ours = g->frames[i] + p;
      ASSERT_EQ(ours[3], want[p + 3]) << path << " frame " << i << " pixel " << p / 4;
      if (want[p + 3]) {
        ASSERT_EQ(memcmp(ours, &want[p], 3), 0) << path << " frame " << i << " pixel " << p / 4;
      }
    }
  }
}

// A GIF written by giflib: frames of fw x fh on a canvas, palette index 1.
std::vector<uint8_t> giflib_gif(int canvasW, int canvasH, int frames, int fw, int fh) {
  std::string path = peer::dir("gif_giflib") + "/g.gif";
  int err = 0;
  GifFileType* g = EGifOpenFileName(path.c_str(), false, &err);
  GifColorType colours[2] = {{0, 0, 0}, {200, 100, 50}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  EGifPutScreenDesc(g, canvasW, canvasH, 1, 0, map);
  std::vector<GifPixelType> line(size_t(fw), 1);
  for (int f = 0; f < frames; f++) {
    EGifPutImageDesc(g, 0, 0, fw, fh, false, nullptr);
    for (int y = 0; y < fh; y++) EGifPutLine(g, line.data(), fw);
  }
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return peer::load(path);
}

class GifPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!peer::have("convert") || !peer::have("giftext")) QOR_SKIP_OR_FAIL("ImageMagick or giftext missing");
    d = peer::dir(std::string("gif_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  std::string d;
};

// Offsets, the three disposals and transparency, built with ImageMagick.
TEST_F(GifPeers, ImageMagickAnimationCoalescesTheSame) {
  std::string path = d + "/a.gif";
  ASSERT_TRUE(peer::sh(
      "convert -dispose none -delay 5 -size 8x6 xc:red "
      "-dispose background -delay 0 -page 8x6+2+1 -size 3x3 xc:blue "
      "-dispose previous -delay 20 -page +4+2 -size 3x3 xc:none -fill lime -draw 'point 1,1' -draw 'point 0,2' "
      "-dispose none -delay 7 -page +1+3 -size 4x2 xc:yellow "
      "-dispose background -delay 3 -page +6+0 -size 2x2 xc:none -fill white -draw 'point 0,0' " +
      path));
  MULTIPLEGIF_DATAS* g = READ_MULTIPLEGIF(path.c_str());
  ASSERT_NE(g, nullptr) << IMAGE_Error();
  EXPECT_EQ(g->width, 8);
  EXPECT_EQ(g->height, 6);
  ASSERT_EQ(g->frameCount, 5);
  EXPECT_EQ(std::vector<int>(g->delays, g->delays + 5), giftext_delays(path));
  EXPECT_EQ(g->maxDelay, 20);
  EXPECT_EQ(g->totalDelay, 35);
  EXPECT_EQ(g->frames[5], nullptr);
  expect_frames_match(g, path);
  FREE_MULTIPLEGIF(g);
}

// Interlaced frames put together by gifsicle, no delays anywhere.
TEST_F(GifPeers, GifsicleInterlacedAnimation) {
  if (!peer::have("gifsicle")) QOR_SKIP_OR_FAIL("gifsicle missing");
  for (int i = 0; i < 4; i++) {
    peer::save(d + "/src.rgba", peer::pattern(13, 11, i + 1));
    ASSERT_TRUE(peer::sh("convert -size 13x11 -depth 8 rgba:" + d + "/src.rgba -alpha off -colors 64 " + d + "/f" +
                         std::to_string(i) + ".gif"));
  }
  std::string path = d + "/anim.gif";
  ASSERT_TRUE(peer::sh("gifsicle --interlace " + d + "/f0.gif " + d + "/f1.gif " + d + "/f2.gif " + d +
                       "/f3.gif -o " + path));
  MULTIPLEGIF_DATAS* g = READ_MULTIPLEGIF(path.c_str());
  ASSERT_NE(g, nullptr) << IMAGE_Error();
  ASSERT_EQ(g->frameCount, 4);
  EXPECT_EQ(std::vector<int>(g->delays, g->delays + 4), std::vector<int>(4, 10));
  EXPECT_EQ(g->maxDelay, 10);
  EXPECT_EQ(g->totalDelay, 40);
  expect_frames_match(g, path);
  FREE_MULTIPLEGIF(g);

  IMAGE_DATAS first;
  ASSERT_EQ(READ_GIF((d + "/f0.gif").c_str(), &first, 0), 0);
  EXPECT_EQ(first.alpha, 0);
  MULTIPLEGIF_DATAS* one = READ_MULTIPLEGIF((d + "/f0.gif").c_str());
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->frameCount, 1);
  EXPECT_EQ(memcmp(first.data, one->frames[0], 13 * 11 * 4), 0);
  FREE_MULTIPLEGIF(one);
  peer::free_record(first);
}

TEST(Gif, CapsFramesAndCanvas) {
  std::vector<uint8_t> ok = giflib_gif(2, 2, GIF_MAX_FRAMES, 1, 1);
  MULTIPLEGIF_DATAS* g = READ_MULTIPLEGIFMEM(ok.data(), ok.size());
  ASSERT_NE(g, nullptr) << IMAGE_Error();
  EXPECT_EQ(g->frameCount, GIF_MAX_FRAMES);
  EXPECT_EQ(g->frames[GIF_MAX_FRAMES - 1][0], 200);
  FREE_MULTIPLEGIF(g);

  std::vector<uint8_t> many = giflib_gif(2, 2, GIF_MAX_FRAMES + 1, 1, 1);
  EXPECT_EQ(READ_MULTIPLEGIFMEM(many.data(), many.size()), nullptr);
  EXPECT_NE(std::string(IMAGE_Error()).find("more than"), std::string::npos) << IMAGE_Error();

  std::vector<uint8_t> huge = giflib_gif(65535, 65535, 1, 1, 1);
  EXPECT_EQ(READ_MULTIPLEGIFMEM(huge.data(), huge.size()), nullptr);
  EXPECT_NE(std::string(IMAGE_Error()).find("too large"), std::string::npos) << IMAGE_Error();

  // A few hundred bytes whose 16 one-pixel frames would each copy a 64 MiB
  // canvas: refused from the block structure, before any compositing.
  std::vector<uint8_t> budget = giflib_gif(4096, 4096, 16, 1, 1);
  EXPECT_LT(budget.size(), 400u);
  EXPECT_EQ(READ_MULTIPLEGIFMEM(budget.data(), budget.size()), nullptr);
  EXPECT_NE(std::string(IMAGE_Error()).find("exceed"), std::string::npos) << IMAGE_Error();
}

// A logical screen with no image is not an animation, nor a picture.
TEST(Gif, NoImageIsRefused) {
  std::vector<uint8_t> empty = giflib_gif(8, 8, 0, 1, 1);
  EXPECT_EQ(READ_MULTIPLEGIFMEM(empty.data(), empty.size()), nullptr);
  EXPECT_NE(std::string(IMAGE_Error()).find("no image"), std::string::npos) << IMAGE_Error();
  std::string path = peer::dir("gif_empty") + "/empty.gif";
  peer::save(path, empty);
  IMAGE_DATAS kept;
  kept.width = 3;
  EXPECT_EQ(READ_GIF(path.c_str(), &kept, 0), -1);
  EXPECT_EQ(kept.width, 3);
  EXPECT_EQ(kept.data, nullptr);
}

TEST(Gif, DamagedData) {
  std::vector<uint8_t> two = giflib_gif(4, 4, 2, 4, 4);
  // Cut inside the second frame: the first stays.
  std::vector<uint8_t> cut(two.begin(), two.end() - 6);
  MULTIPLEGIF_DATAS* g = READ_MULTIPLEGIFMEM(cut.data(), cut.size());
  ASSERT_NE(g, nullptr);
  EXPECT_GE(g->frameCount, 1);
  FREE_MULTIPLEGIF(g);
  std::vector<uint8_t> junk(50, 7);
  EXPECT_EQ(READ_MULTIPLEGIFMEM(junk.data(), junk.size()), nullptr);
  EXPECT_EQ(READ_MULTIPLEGIFMEM(two.data(), 8), nullptr);
  EXPECT_EQ(READ_MULTIPLEGIF("/nonexistent.gif"), nullptr);
  IMAGE_DATAS kept;
  kept.width = 4;
  EXPECT_EQ(READ_GIF("/nonexistent.gif", &kept, 0), -1);
  EXPECT_EQ(kept.width, 4);
}

}  // namespace
