// The Ogg stream: its blocks against oggdec's output, the volume, the level
// meter, the start messages, and starts and stops of the thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "sound/ogg_stream.h"
#include "tests/sound/fixtures.h"
#include "tests/sound/loopback.h"

using namespace sound_test;

namespace {

std::vector<int16_t> all_blocks(const std::string& name, float volume, bool loop, size_t frames) {
  const std::vector<uint8_t> image = qor_test::read_bytes(fixture(name));
  OggStreamDecoder d;
  EXPECT_TRUE(d.Open(image.data(), image.size(), loop));
  std::vector<int16_t> out;
  int16_t block[OGG_BLOCK_FRAMES * 2];
  while (out.size() < frames * 2) {
    d.MixNext(block, OGG_BLOCK_FRAMES, volume);
    out.insert(out.end(), block, block + OGG_BLOCK_FRAMES * 2);
  }
  out.resize(frames * 2);
  return out;
}

int16_t times(int16_t s, float v) { return int16_t(std::clamp(int32_t(float(s) * v), -32768, 32767)); }

}  // namespace

TEST(OggStreamBlocks, BlocksAreOggdecsOutputTimesTheVolumeThenSilence) {
  SOUND_FIXTURES_OR_SKIP();
  for (const char* name : {"tone_mono_22050", "tone_stereo_44100"}) {
    const std::vector<int16_t> ref = read_samples(fixture(std::string(name) + ".stereo"));
    for (float volume : {1.0f, 0.5f, 3.0f}) {
      const std::vector<int16_t> got = all_blocks(std::string(name) + ".ogg", volume, false, ref.size() / 2 + 9000);
      std::vector<int16_t> want(got.size(), 0);
      for (size_t i = 0; i < ref.size(); i++) want[i] = times(ref[i], volume);
      EXPECT_EQ(got, want) << name << " at " << volume;
    }
  }
}

TEST(OggStreamBlocks, ALoopingStreamStartsAgainWithoutAGap) {
  SOUND_FIXTURES_OR_SKIP();
  const std::vector<int16_t> ref = read_samples(fixture("tone_mono_22050.stereo"));
  const std::vector<int16_t> got = all_blocks("tone_mono_22050.ogg", 1.0f, true, ref.size() / 2 + 100);
  std::vector<int16_t> twice = ref;
  twice.insert(twice.end(), ref.begin(), ref.end());
  twice.resize(got.size());
  EXPECT_EQ(got, twice);
}

// The volume applied to the first frames of the output block, truncated
// toward zero and held to 16 bits; the frames after them stay; a volume
// that is not a number silences.
TEST(OggStreamBlocks, TheVolumeAppliedToTheOutputBlock) {
  const float saved = OGG_Volume.load();
  const int16_t start[10] = {-3, 3, 7, -7, 30000, -30000, 11, 11, 5, 5};
  struct Case {
    float volume;
    int frames;
    std::vector<int16_t> want;
  } cases[] = {
      {0.5f, 2, {-1, 1, 3, -3, 30000, -30000, 11, 11, 5, 5}},
      {2.0f, 3, {-6, 6, 14, -14, 32767, -32768, 11, 11, 5, 5}},
      {std::nanf(""), 1, {0, 0, 7, -7, 30000, -30000, 11, 11, 5, 5}},
      {0.5f, -4, {-3, 3, 7, -7, 30000, -30000, 11, 11, 5, 5}},
  };
  for (const Case& c : cases) {
    std::copy(start, start + 10, OGG_Buffer);
    OGG_SetVolume(c.volume);
    OGG_ApplyVolume(c.frames);
    EXPECT_EQ(std::vector<int16_t>(OGG_Buffer, OGG_Buffer + 10), c.want) << c.volume << " " << c.frames;
  }
  // Past the block's 4,410 frames the whole block, nothing beyond it.
  std::fill(OGG_Buffer, OGG_Buffer + OGG_BLOCK_FRAMES * 2, int16_t(4));
  OGG_SetVolume(0.5f);
  OGG_ApplyVolume(100000);
  EXPECT_EQ(OGG_Buffer[0], 2);
  EXPECT_EQ(OGG_Buffer[OGG_BLOCK_FRAMES * 2 - 1], 2);
  OGG_SetVolume(saved);
  OGG_Resume();  // nothing to resume: it changes nothing
  EXPECT_EQ(OGG_Buffer[0], 2);
}

TEST(OggStreamBlocks, TheDecoderRefusesWhatIsNoStream) {
  OggStreamDecoder d;
  const uint8_t junk[100] = {'O', 'g', 'g', 'S'};
  EXPECT_FALSE(d.Open(junk, sizeof junk, true));
  EXPECT_FALSE(d.Open(nullptr, 0, false));
  int16_t block[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_FALSE(d.MixNext(block, 4, 1.0f));
  for (int16_t s : block) EXPECT_EQ(s, 0);
}

TEST(OggStreamLevels, MeanAbsoluteSamplesOfEachSide) {
  std::vector<int16_t> block;
  for (int i = 0; i < OGG_BLOCK_FRAMES; i++) block.insert(block.end(), {1000, -500});
  MeasureLevels(block.data(), OGG_BLOCK_FRAMES);
  EXPECT_EQ(ValueLeft.load(), 1000);
  EXPECT_EQ(ValueRight.load(), 500);
}

using OggStreamPlay = LoopbackTest;

TEST_F(OggStreamPlay, MessagesOfTheStartAndASecondStreamWaits) {
  SOUND_FIXTURES_OR_SKIP();
  EXPECT_STREQ(OGG_Play("/nonexistent.ogg", 1), "File doesn't exist");
  EXPECT_EQ(OGG_Play(fixture("tone_mono_22050.ogg").c_str(), 0), nullptr);
  EXPECT_TRUE(OGG_Playing.load());
  EXPECT_STREQ(OGG_Play(fixture("tone_stereo_44100.ogg").c_str(), 1), "Close OGG player before");
  EXPECT_STREQ(OGG_Play("/nonexistent.ogg", 1), "Close OGG player before");
  EXPECT_STREQ(OGG_PlayMem("x", 1, 1), "Close OGG player before");
  OGG_Stop();
  EXPECT_FALSE(OGG_Playing.load());
  EXPECT_EQ(OGG_Status.load(), 0);
  OGG_Stop();  // nothing playing: only the flags
  const char junk[64] = "not an ogg image";
  EXPECT_EQ(OGG_PlayMem(junk, sizeof junk, 1), nullptr);
  EXPECT_FALSE(OGG_Playing.load());  // refused: no thread
}

TEST_F(OggStreamPlay, TheThreadQueuesBlocksAtTheStreamsRate) {
  SOUND_FIXTURES_OR_SKIP();
  const std::vector<uint8_t> image = qor_test::read_bytes(fixture("tone_mono_22050.ogg"));
  ASSERT_EQ(OGG_PlayMem(reinterpret_cast<const char*>(image.data()), int(image.size()), 0), nullptr);
  // Rendering plays the queued blocks; the thread refills them as they go.
  // The first blocks sound once the thread has queued them and started its
  // source, which a loaded machine may delay: wait for that first sound.
  std::vector<int16_t> heard;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (rms(channel(heard, 0)) < 100.0 && std::chrono::steady_clock::now() < give_up) {
    heard = render(4410);
    std::this_thread::yield();
  }
  for (int i = 0; i < 40; i++) {
    const std::vector<int16_t> part = render(4410);
    heard.insert(heard.end(), part.begin(), part.end());
  }
  OGG_Stop();
  EXPECT_GT(rms(channel(heard, 0)), 100.0);
  EXPECT_NEAR(db(rms(channel(heard, 0)) / rms(channel(heard, 1))), 0.0, 0.5);  // mono on both sides
}

TEST_F(OggStreamPlay, ManyStartsAndStops) {
  SOUND_FIXTURES_OR_SKIP();
  const std::vector<uint8_t> image = qor_test::read_bytes(fixture("tone_stereo_44100.ogg"));
  for (int i = 0; i < 100; i++) {
    ASSERT_EQ(OGG_PlayMem(reinterpret_cast<const char*>(image.data()), int(image.size()), i & 1), nullptr) << i;
    OGG_SetVolume(0.1f * float(i % 10));
    if (i % 3 == 0) render(4410);
    OGG_Stop();
    ASSERT_FALSE(OGG_Playing.load());
  }
  OGG_SetVolume(1.0f);
}
