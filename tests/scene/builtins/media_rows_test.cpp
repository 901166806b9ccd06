// GIF and video textures through their rows: GIFs made by gifsicle play by
// their delays and their frames are ImageMagick's coalesced ones; video
// frames made by opj_compress reach the slot at once or from the pool,
// damaged files are refused, the cache stays within its bytes; and the
// texture-detail streaming of slots.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formats/frame_resample.h"
#include "formats/video.h"
#include "scene/builtins/media_slots.h"
#include "tests/scene/builtins/media_fixture.h"

namespace {

using media_test::Args;
using media_test::call;
using media_test::get_file;
using media_test::put_file;

constexpr int kSlot = 7;

class GifRows : public media_test::MediaScene {
 protected:
  void TearDown() override {
    call("freeAllGIFs", Args());
    MediaScene::TearDown();
  }
  // An animated GIF of three w x h frames with the given delays, made by
  // gifsicle from ImageMagick pictures; true when made. The pictures are
  // made once a test: only the delays differ between its GIFs.
  bool make_gif(const std::string& name, int d0, int d1, int d2) {
    const std::string f = folder + "/";
    if (!pictures_)
      pictures_ = qor_test::run("convert -size 6x5 gradient:red-blue " + f + "a.gif && convert -size 6x5 xc:black " +
                                f + "b.gif && convert -size 6x5 plasma:fractal -seed 3 " + f + "c.gif");
    return pictures_ &&
           qor_test::run("gifsicle --delay " + std::to_string(d0) + " " + f + "a.gif --delay " + std::to_string(d1) +
                         " " + f + "b.gif --delay " + std::to_string(d2) + " " + f + "c.gif > " + f + name);
  }

 private:
  bool pictures_ = false;
};

TEST_F(GifRows, FramesFollowTheirDelays) {
  if (!qor_test::have_tool("gifsicle") || !qor_test::have_tool("convert")) QOR_SKIP_OR_FAIL("gifsicle or ImageMagick missing");
  ASSERT_TRUE(make_gif("timed.gif", 10, 20, 30));
  ASSERT_TRUE(make_gif("zero.gif", 0, 0, 0));
  EXPECT_EQ(call("loadGIF", Args().i(0).t("timed.gif")), 3);
  EXPECT_EQ(call("loadGIF", Args().i(0).t("timed.gif")), -1);  // in use
  EXPECT_EQ(call("loadGIF", Args().i(1).t("zero.gif")), 3);
  struct Case {
    int gif;
    float time;
    int frame;
  } cases[] = {{0, 0, 0}, {0, 6, 0}, {0, 6.01f, 1}, {0, 36, 2}, {0, 36.01f, 0}, {0, -5, 0},
               {1, 5.99f, 0}, {1, 6.01f, 1}, {1, 12.01f, 2}, {1, 18.01f, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(call("numframeGIF", Args().i(c.gif).f(c.time)), c.frame) << c.gif << " at " << c.time;
  EXPECT_EQ(call("numframeGIF", Args().i(2).f(1)), -1);
  EXPECT_EQ(call("numframeGIF", Args().i(32).f(1)), -1);
  EXPECT_EQ(call("loadGIF", Args().i(3).t("/etc/passwd")), -1);
  EXPECT_EQ(call("loadGIF", Args().i(3).t("missing.gif")), -1);
  put_file(folder + "/bad.gif", {'G', 'I', 'F', '8', '9', 'a', 1});
  EXPECT_EQ(call("loadGIF", Args().i(3).t("bad.gif")), -1);
  EXPECT_EQ(call("numframeGIF", Args().i(3).f(1)), -1);  // the slot stays empty
}

TEST_F(GifRows, FramesAreImageMagicksCoalescedOnesResampled) {
  if (!qor_test::have_tool("gifsicle") || !qor_test::have_tool("convert")) QOR_SKIP_OR_FAIL("gifsicle or ImageMagick missing");
  if (!gpu_slot(kSlot, 9, 7)) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  ASSERT_TRUE(make_gif("anim.gif", 10, 20, 30));
  ASSERT_EQ(call("loadGIF", Args().i(0).t("anim.gif")), 3);
  ASSERT_TRUE(qor_test::run("convert " + folder + "/anim.gif -coalesce -depth 8 rgba:" + folder + "/frames.raw"));
  const std::vector<uint8_t> frames = get_file(folder + "/frames.raw");
  ASSERT_EQ(frames.size(), size_t(6 * 5 * 4 * 3));
  InfoTexture& t = scene->Textures[kSlot];
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(call("frameGIF", Args().i(0).i(kSlot).i(k)), 10 * (k + 1));
    std::vector<uint8_t> want(9 * 7 * 4);
    ResampleFrame(frames.data() + k * 6 * 5 * 4, 6, 5, want.data(), 9, 7, 3);
    for (size_t i = 3; i < want.size(); i += 4) want[i] = 255;
    EXPECT_EQ(0, std::memcmp(t.pixels, want.data(), want.size())) << "frame " << k;
  }
  EXPECT_EQ(TextureUpdateRaised(*scene, kSlot), 1);
  // Frame 1 is black: dark alpha 0 everywhere.
  EXPECT_EQ(call("frameAlphaDarkGIF", Args().i(0).i(kSlot).i(1)), 20);
  for (size_t i = 3; i < 9 * 7 * 4; i += 4) ASSERT_EQ(t.pixels[i], 0);
  EXPECT_EQ(call("frameGIFAlpha", Args().i(0).i(kSlot).i(0).f(1.5f)), 10);
  EXPECT_EQ(t.pixels[3], 255);
  EXPECT_EQ(call("frameGIFAlpha", Args().i(0).i(kSlot).i(0).f(-1)), 10);
  EXPECT_EQ(t.pixels[3], 0);
  // Past the last frame: white, 0.
  EXPECT_EQ(call("frameGIF", Args().i(0).i(kSlot).i(3)), 0);
  EXPECT_EQ(t.pixels[0], 255);
  EXPECT_EQ(t.pixels[9 * 7 * 4 - 1], 255);
  // Mapping the black frame by luminance leaves d as (d x 255) >> 8.
  float p1[2] = {0, 0}, p2[2] = {9, 0}, p3[2] = {9, 7}, p4[2] = {0, 7};
  EXPECT_EQ(call("frameGIFMap", Args().i(0).i(kSlot).i(1).s(p1, 2).s(p2, 2).s(p3, 2).s(p4, 2).i(1)), 20);
  EXPECT_EQ(t.pixels[(2 * 9 + 2) * 4], 254);
  EXPECT_EQ(call("frameGIFMap", Args().i(0).i(kSlot).i(3).s(p1, 2).s(p2, 2).s(p3, 2).s(p4, 2).i(1)), 0);
  // Missing GIF or target.
  EXPECT_EQ(call("frameGIF", Args().i(5).i(kSlot).i(0)), -1);
  EXPECT_EQ(call("frameGIF", Args().i(0).i(kSlot + 1).i(0)), -1);
  EXPECT_EQ(call("frameGIFBump", Args().i(0).i(kSlot).i(0)), -1);
  InfoTexture& b = scene->BumpTextures[kSlot];
  b.used = 1, b.width = 6, b.height = 5;
  EXPECT_EQ(call("frameGIFBump", Args().i(0).i(kSlot).i(1)), 20);
  EXPECT_EQ(b.pixels[0], 0);
  EXPECT_EQ(BumpUpdateRaised(*scene, kSlot), 1);
}

// ---- video ----

void put32(std::vector<uint8_t>& out, int32_t v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

class VideoRows : public media_test::MediaScene {
 protected:
  void TearDown() override {
    call("freeAllVideos", Args());
    VideoCacheLimit = size_t(256) << 20;
    MediaScene::TearDown();
  }
  // A video of `count` 16 x 16 frames made by opj_compress.
  std::vector<uint8_t> make_video(int count, int32_t written) {
    std::vector<uint8_t> file = {'Q', 'V', 'I', 'D', 0};
    put32(file, written);
    for (int k = 0; k < count; k++) {
      std::string ppm = "P6\n16 16\n255\n";
      for (int i = 0; i < 16 * 16; i++)
        for (int c = 0; c < 3; c++) ppm += char((i * (c + 1) * 7 + k * 25) & 255);
      const std::string stem = folder + "/f" + std::to_string(k);
      put_file(stem + ".ppm", std::vector<uint8_t>(ppm.begin(), ppm.end()));
      EXPECT_TRUE(qor_test::run("opj_compress -i " + stem + ".ppm -o " + stem + ".jp2 -n 2 >/dev/null"));
      const std::vector<uint8_t> jp2 = get_file(stem + ".jp2");
      put32(file, int32_t(jp2.size()));
      file.insert(file.end(), jp2.begin(), jp2.end());
    }
    return file;
  }
  // Frame k of the file as the engine decodes it.
  std::vector<uint8_t> frame(const std::vector<uint8_t>& file, int k) {
    auto index = std::make_unique<VideoIndex>();
    VideoIndexFrames(file.data(), file.size(), index.get());
    IMAGE_DATAS im;
    EXPECT_EQ(VideoDecodeFrame(file.data(), *index, k, &im), 0);
    std::vector<uint8_t> out(im.data, im.data + size_t(im.width) * im.height * 4);
    std::free(im.data);
    return out;
  }
  std::vector<uint8_t> resampled(const std::vector<uint8_t>& f, int w, int h) {
    std::vector<uint8_t> out(size_t(w) * h * 4);
    ResampleFrame(f.data(), 16, 16, out.data(), w, h, 4);
    return out;
  }
};

TEST_F(VideoRows, FramesReachTheSlotAtOnceThenFromThePool) {
  if (!qor_test::have_tool("opj_compress")) QOR_SKIP_OR_FAIL("OpenJPEG's tools are missing");
  if (!gpu_slot(kSlot, 12, 10)) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  const std::vector<uint8_t> file = make_video(10, 3);
  put_file(folder + "/movie.vid", file);
  EXPECT_EQ(call("loadVideo", Args().i(0).t("movie.vid")), 10);
  EXPECT_EQ(call("loadVideo", Args().i(0).t("movie.vid")), -1);
  EXPECT_EQ(call("nbFramesVideo", Args().i(0)), 10);
  InfoTexture& t = scene->Textures[kSlot];
  // n = -1 serves frame 9, on the calling thread.
  EXPECT_EQ(call("frameVideo", Args().i(0).i(kSlot).i(-1)), 0);
  EXPECT_EQ(0, std::memcmp(t.pixels, resampled(frame(file, 9), 12, 10).data(), 12 * 10 * 4));
  EXPECT_EQ(TextureUpdateRaised(*scene, kSlot), 1);
  ApplyTextureUpdates(*scene);
  // The next one comes from a job of the pool.
  EXPECT_EQ(call("frameVideo", Args().i(0).i(kSlot).i(12)), 0);
  WaitVideoDecodes();
  EXPECT_EQ(0, std::memcmp(t.pixels, resampled(frame(file, 2), 12, 10).data(), 12 * 10 * 4));
  EXPECT_EQ(TextureUpdateRaised(*scene, kSlot), 1);
  // A slot of another size throws the cache away and decodes again.
  ASSERT_TRUE(gpu_slot(kSlot + 1, 8, 8));
  EXPECT_EQ(call("frameVideo", Args().i(0).i(kSlot + 1).i(2)), 0);
  WaitVideoDecodes();
  EXPECT_EQ(0, std::memcmp(scene->Textures[kSlot + 1].pixels, resampled(frame(file, 2), 8, 8).data(), 8 * 8 * 4));
  // frameVideoMap with n = -1 maps frame 0.
  call("frameClear", Args().i(kSlot));
  float p1[2] = {0, 0}, p2[2] = {1, 0}, p3[2] = {1, 1}, p4[2] = {0, 1};
  EXPECT_EQ(call("frameVideoMapFloats", Args().i(0).i(kSlot).i(-1).s(p1, 2).s(p2, 2).s(p3, 2).s(p4, 2)), 0);
  std::vector<uint8_t> want(12 * 10 * 4, 0);
  const FrameCorner c[4] = {{0, 0}, {12, 0}, {12, 10}, {0, 10}};
  MappingFrame(c, want.data(), 12, 10, frame(file, 0).data(), 16, 16, false);
  EXPECT_EQ(0, std::memcmp(t.pixels, want.data(), want.size()));
  // Empty slots and missing targets.
  EXPECT_EQ(call("frameVideo", Args().i(1).i(kSlot).i(0)), -1);
  EXPECT_EQ(call("frameVideo", Args().i(0).i(kSlot + 2).i(0)), -1);
  EXPECT_EQ(call("frameVideoPrecalc", Args().i(1).i(0)), -1);
  EXPECT_EQ(call("loadVideo", Args().i(32).t("movie.vid")), -1);
  EXPECT_EQ(call("freeVideo", Args().i(0)), 0);
  EXPECT_EQ(call("nbFramesVideo", Args().i(0)), 0);
}

TEST_F(VideoRows, InterpolationBlendsCachedFramesOfTheSlotsSize) {
  if (!qor_test::have_tool("opj_compress")) QOR_SKIP_OR_FAIL("OpenJPEG's tools are missing");
  if (!gpu_slot(kSlot, 16, 16)) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  const std::vector<uint8_t> file = make_video(10, 10);
  put_file(folder + "/movie.vid", file);
  ASSERT_EQ(call("loadVideo", Args().i(0).t("movie.vid")), 10);
  std::vector<uint8_t> want(16 * 16 * 4);
  InterpolateFramesRGBA(frame(file, 2).data(), frame(file, 3).data(), 0.25f, want.data(), 16 * 16);
  for (float time : {2.25f, 12.25f}) {
    EXPECT_EQ(call("frameVideoDirectInterpolate", Args().i(0).i(kSlot).f(time)), 0);
    EXPECT_EQ(0, std::memcmp(scene->Textures[kSlot].pixels, want.data(), want.size())) << time;
  }
  // A slot of another size than the frames is refused, not over-read.
  ASSERT_TRUE(gpu_slot(kSlot + 1, 20, 16));
  EXPECT_EQ(call("frameVideoDirectInterpolate", Args().i(0).i(kSlot + 1).f(1.5f)), -1);
}

TEST_F(VideoRows, DamagedFilesAreRefusedAndTheCacheStaysWithinItsBytes) {
  if (!qor_test::have_tool("opj_compress")) QOR_SKIP_OR_FAIL("OpenJPEG's tools are missing");
  std::vector<uint8_t> file = make_video(6, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } damaged[] = {
      {"negative.vid", file},
      {"past.vid", file},
      {"cut.vid", std::vector<uint8_t>(file.begin(), file.end() - 10)},
  };
  put32(damaged[0].bytes, -4);
  put32(damaged[1].bytes, 1 << 20);
  for (Case& c : damaged) {
    put_file(folder + "/" + c.name, c.bytes);
    EXPECT_EQ(call("loadVideo", Args().i(2).t(c.name)), -1) << c.name;
    EXPECT_EQ(call("nbFramesVideo", Args().i(2)), 0) << c.name;
  }
  EXPECT_EQ(call("loadVideo", Args().i(2).t("missing.vid")), 0);
  EXPECT_EQ(call("loadVideo", Args().i(2).t("../x.vid")), -1);
  // The script goes on: a good file loads, and the precalculated frames
  // fit the cache's bytes, the oldest dropped.
  put_file(folder + "/good.vid", file);
  ASSERT_EQ(call("loadVideo", Args().i(2).t("good.vid")), 6);
  VideoCacheLimit = 3 * 16 * 16 * 4;
  EXPECT_EQ(call("frameVideoPrecalc", Args().i(2).i(3)), 0);
  WaitVideoDecodes();
  EXPECT_LE(VideoCacheBytes(), VideoCacheLimit);
  EXPECT_GT(VideoCacheBytes(), 0u);
  EXPECT_EQ(call("freeVideo", Args().i(2)), 0);
  EXPECT_EQ(VideoCacheBytes(), 0u);
}

}  // namespace
