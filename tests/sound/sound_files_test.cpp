// WAV and Ogg Vorbis readers against python's wave module and oggdec, the
// refusals of broken images, the resampler and the WAV writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "sound/ogg_stream.h"
#include "sound/sound_files.h"
#include "tests/sound/fixtures.h"
#include "tests/sound/loopback.h"

using namespace sound_test;

namespace {

MonoPcm decode(const std::string& path) {
  const std::vector<uint8_t> b = qor_test::read_bytes(path);
  MonoPcm pcm;
  const bool ogg = path.size() > 4 && path.substr(path.size() - 4) == ".ogg";
  const bool ok = ogg ? DecodeOggMono(b.data(), b.size(), &pcm) : DecodeWavMono(b.data(), b.size(), &pcm);
  EXPECT_TRUE(ok) << path;
  return pcm;
}

// A WAV image: "RIFF", "WAVE", then the given chunks (id, body) as they are.
std::vector<uint8_t> riff(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks) {
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const auto& [id, body] : chunks) {
    out.insert(out.end(), id.begin(), id.end());
    const uint32_t n = uint32_t(body.size());
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(n >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    if (n & 1) out.push_back(0);
  }
  return out;
}

std::vector<uint8_t> fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  const uint16_t block = uint16_t(channels * bits / 8);
  const uint32_t bps = rate * block;
  std::vector<uint8_t> f(16);
  std::memcpy(&f[0], &tag, 2);
  std::memcpy(&f[2], &channels, 2);
  std::memcpy(&f[4], &rate, 4);
  std::memcpy(&f[8], &bps, 4);
  std::memcpy(&f[12], &block, 2);
  std::memcpy(&f[14], &bits, 2);
  return f;
}

}  // namespace

TEST(SoundWav, FixturesReadAsPythonsWaveModuleAveragedToMono) {
  SOUND_FIXTURES_OR_SKIP();
  for (const char* name : {"tone_mono8_22050", "tone_mono16_11025", "tone_stereo16_44100"}) {
    const MonoPcm pcm = decode(fixture(std::string(name) + ".wav"));
    EXPECT_EQ(pcm.samples, read_samples(fixture(std::string(name) + ".mono"))) << name;
    EXPECT_EQ(std::to_string(pcm.rate), qor_test::read_text(fixture(std::string(name) + ".rate"))) << name;
  }
}

TEST(SoundWav, EightBitBytesMapAround127) {
  const std::vector<uint8_t> img = riff({{"fmt ", fmt(1, 1, 8000, 8)}, {"data", {127, 0, 255}}});
  MonoPcm pcm;
  ASSERT_TRUE(DecodeWavMono(img.data(), img.size(), &pcm));
  EXPECT_EQ(pcm.samples, (std::vector<int16_t>{0, -16256, 16384}));
  EXPECT_EQ(pcm.rate, 8000);
}

TEST(SoundWav, ChunksAreWalkedAndBrokenImagesRefused) {
  const std::vector<uint8_t> two = {0x10, 0x00, 0x20, 0x00};  // samples 16, 32
  const std::vector<uint8_t> stereo = {0x10, 0x00, 0xF0, 0xFF, 0x03, 0x00, 0x00, 0x00};  // (16,-16), (3,0)
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    bool ok;
    std::vector<int16_t> samples;
  } cases[] = {
      {"plain", riff({{"fmt ", fmt(1, 1, 22050, 16)}, {"data", two}}), true, {16, 32}},
      {"odd chunk before data", riff({{"LIST", {1, 2, 3}}, {"fmt ", fmt(1, 1, 22050, 16)}, {"data", two}}), true, {16, 32}},
      {"stereo averaged", riff({{"fmt ", fmt(1, 2, 22050, 16)}, {"data", stereo}}), true, {0, 1}},
      {"extensible format", riff({{"fmt ", fmt(0xFFFE, 1, 22050, 16)}, {"data", two}}), true, {16, 32}},
      {"no fmt", riff({{"data", two}}), false, {}},
      {"no data", riff({{"fmt ", fmt(1, 1, 22050, 16)}}), false, {}},
      {"24 bits", riff({{"fmt ", fmt(1, 1, 22050, 24)}, {"data", {1, 2, 3}}}), false, {}},
      {"float", riff({{"fmt ", fmt(3, 1, 22050, 16)}, {"data", two}}), false, {}},
      {"rate 0", riff({{"fmt ", fmt(1, 1, 0, 16)}, {"data", two}}), false, {}},
      {"no channels", riff({{"fmt ", fmt(1, 0, 22050, 16)}, {"data", two}}), false, {}},
      {"short fmt", riff({{"fmt ", {1, 0, 1, 0}}, {"data", two}}), false, {}},
      {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false, {}},
      {"header only", {'R', 'I', 'F', 'F', 0, 0}, false, {}},
      {"empty", {}, false, {}},
  };
  for (const Case& c : cases) {
    MonoPcm pcm;
    EXPECT_EQ(DecodeWavMono(c.image.data(), c.image.size(), &pcm), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(pcm.samples, c.samples) << c.what;
    }
  }
}

TEST(SoundWav, ADataChunkPastTheEndGivesTheWholeFramesPresent) {
  std::vector<uint8_t> img = riff({{"fmt ", fmt(1, 2, 22050, 16)}, {"data", {1, 0, 3, 0, 5, 0, 7, 0}}});
  img.resize(img.size() - 2);  // half of the last frame is gone
  uint32_t huge = 0x7FFFFFF0;
  std::memcpy(&img[img.size() - 6 - 4], &huge, 4);  // the data size says far more
  MonoPcm pcm;
  ASSERT_TRUE(DecodeWavMono(img.data(), img.size(), &pcm));
  EXPECT_EQ(pcm.samples, (std::vector<int16_t>{2}));
}

TEST(SoundOgg, FixturesDecodeAsOggdecMixedDownToMonoAtTheirOwnRate) {
  SOUND_FIXTURES_OR_SKIP();
  for (const char* name : {"tone_mono_22050", "tone_stereo_44100"}) {
    const MonoPcm pcm = decode(fixture(std::string(name) + ".ogg"));
    EXPECT_EQ(pcm.samples, read_samples(fixture(std::string(name) + ".mono"))) << name;
    EXPECT_EQ(std::to_string(pcm.rate), qor_test::read_text(fixture(std::string(name) + ".rate"))) << name;
  }
}

TEST(SoundOgg, CutAndCorruptImagesAreRefusedOrEndEarly) {
  SOUND_FIXTURES_OR_SKIP();
  const std::vector<uint8_t> whole = qor_test::read_bytes(fixture("tone_stereo_44100.ogg"));
  MonoPcm pcm;
  EXPECT_FALSE(DecodeOggMono(whole.data(), 40, &pcm));  // the headers are cut
  // Cut in the audio: what decodes before the cut, never more.
  if (DecodeOggMono(whole.data(), whole.size() / 2, &pcm)) {
    EXPECT_LT(pcm.samples.size(), size_t(44100));
  }
  std::vector<uint8_t> noisy = whole;
  for (size_t i = noisy.size() / 3; i < noisy.size(); i += 97) noisy[i] ^= 0x5A;
  if (DecodeOggMono(noisy.data(), noisy.size(), &pcm)) {
    EXPECT_LE(pcm.samples.size(), size_t(44100));
  }
  EXPECT_EQ(Load_OGGMem("RIFF", 4), nullptr);
}

// A chained stream whose second link ends after its first page: vorbisfile
// refuses to open it (keeping the link's serial numbers, a leak inside the
// library), and both the whole-sound decoder and the stream refuse it.
TEST(SoundOgg, AChainWhoseSecondLinkIsCutAfterItsFirstPageIsRefused) {
  std::vector<uint8_t> chain = qor_test::read_bytes(fixture("tone_mono_22050.ogg"));
  const std::vector<uint8_t> second = qor_test::read_bytes(fixture("tone_stereo_44100.ogg"));
  ASSERT_GT(second.size(), 27u);
  size_t page = 27 + second[26];
  for (size_t i = 0; i < second[26]; i++) page += second[27 + i];
  ASSERT_LT(page, second.size());
  chain.insert(chain.end(), second.begin(), second.begin() + std::ptrdiff_t(page));
  MonoPcm pcm;
  EXPECT_FALSE(DecodeOggMono(chain.data(), chain.size(), &pcm));
  EXPECT_TRUE(pcm.samples.empty());
  OggStreamDecoder stream;
  EXPECT_FALSE(stream.Open(chain.data(), chain.size(), true));
}

// readOGGFILE: the file's bytes in a block of the caller's, read from the
// start; a missing or empty file leaves nothing.
TEST(SoundOgg, AFileReadWholeForTheCallbacks) {
  SOUND_FIXTURES_OR_SKIP();
  const std::string path = fixture("tone_mono_22050.ogg");
  const std::vector<uint8_t> bytes = qor_test::read_bytes(path);
  OGGFILEDATA f;
  ASSERT_TRUE(readOGGFILE(path.c_str(), &f));
  ASSERT_EQ(f.size, int32_t(bytes.size()));
  EXPECT_EQ(f.position, 0);
  EXPECT_EQ(std::memcmp(f.data, bytes.data(), bytes.size()), 0);
  // The callbacks decode from it as from any image.
  OggVorbis_File vf;
  ASSERT_EQ(ov_open_callbacks(&f, &vf, nullptr, 0, OGG_MEMORY_CALLBACKS), 0);
  EXPECT_EQ(ov_info(&vf, -1)->rate, 22050);
  ov_clear(&vf);
  std::free(const_cast<char*>(f.data));
  EXPECT_FALSE(readOGGFILE("/nonexistent/none.ogg", &f));
  EXPECT_EQ(f.data, nullptr);
  EXPECT_EQ(f.size, 0);
  EXPECT_FALSE(readOGGFILE("/dev/null", &f));
  EXPECT_EQ(f.data, nullptr);
}

TEST(SoundOgg, MemoryCallbacksStayInsideTheImage) {
  char bytes[10] = {};
  OGGFILEDATA src{bytes, 10, 0};
  EXPECT_EQ(own_seek_func(&src, 0, SEEK_END), 0);
  EXPECT_EQ(own_tell_func(&src), 10);
  own_seek_func(&src, -30, SEEK_CUR);
  EXPECT_EQ(own_tell_func(&src), 0);
  own_seek_func(&src, 99, SEEK_SET);
  EXPECT_EQ(own_tell_func(&src), 10);
  own_seek_func(&src, 6, SEEK_SET);
  char out[10];
  EXPECT_EQ(own_read_func(out, 1, 10, &src), 4u);
  EXPECT_EQ(own_read_func(out, 1, 10, &src), 0u);
}

TEST(SoundRescale, LinearStepsToFortyFourKilohertz) {
  const short ten[10] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900};
  short* up = snd_rescale(ten, 10, 22050);
  ASSERT_NE(up, nullptr);
  ASSERT_EQ(snd_size_after_rescale, 20);
  for (int i = 0; i < 20; i++) EXPECT_NEAR(up[i], i * 40, 1) << i;  // 0.4 source samples a step
  std::free(up);
  short* same = snd_rescale(ten, 10, 44100);
  ASSERT_EQ(snd_size_after_rescale, 10);
  EXPECT_EQ(same[9], 720);  // the last one lies near source index count - 2
  std::free(same);
  for (int rate : {0, -5}) {
    EXPECT_EQ(snd_rescale(ten, 10, rate), nullptr) << rate;
    EXPECT_EQ(snd_size_after_rescale, 0);
  }
  EXPECT_EQ(snd_rescale(ten, 0, 22050), nullptr);
}

TEST(SoundSave, TheHeaderCountsTheDataAndSoxiReadsIt) {
  const sound_test::ScratchFolder folder("qor-savesnd");
  ASSERT_FALSE(folder.path.empty());
  const char* tmpl = folder.path.c_str();
  for (int length : {0, 1000, 4}) {
    const std::string path = std::string(tmpl) + "/s" + std::to_string(length) + ".wav";
    std::vector<char> data(size_t(length), 7);
    ASSERT_EQ(SaveSnd(path.c_str(), data.data(), length), 1);
    const std::vector<uint8_t> b = qor_test::read_bytes(path);
    ASSERT_EQ(b.size(), size_t(44 + length));
    uint32_t riff_size = 0, data_size = 0;
    std::memcpy(&riff_size, &b[4], 4);
    std::memcpy(&data_size, &b[40], 4);
    EXPECT_EQ(riff_size, uint32_t(36 + length));
    EXPECT_EQ(data_size, uint32_t(length));
    if (!qor_test::have_tool("soxi")) QOR_SKIP_OR_FAIL("soxi missing");
    EXPECT_EQ(qor_test::run_output_line("soxi -c " + path), "2");
    EXPECT_EQ(qor_test::run_output_line("soxi -r " + path), "44100");
    EXPECT_EQ(qor_test::run_output_line("soxi -s " + path), std::to_string(length / 4));
  }
  EXPECT_EQ(SaveSnd("/nonexistent-folder/x.wav", "", 0), 0);
}

using SoundFileSlots = LoopbackTest;

TEST_F(SoundFileSlots, ASoundFileFillsASlotAtItsRate) {
  SOUND_FIXTURES_OR_SKIP();
  for (const char* name : {"tone_mono_22050.ogg", "tone_stereo16_44100.wav", "tone_mono8_22050.wav"}) {
    const MonoPcm pcm = decode(fixture(name));
    SOUNDBUFFER* s = LoadSnd(fixture(name).c_str());
    ASSERT_NE(s, nullptr) << name;
    ALint rate = 0, bytes = 0, channels = 0;
    alGetBufferi(s->buffer, AL_FREQUENCY, &rate);
    alGetBufferi(s->buffer, AL_SIZE, &bytes);
    alGetBufferi(s->buffer, AL_CHANNELS, &channels);
    EXPECT_EQ(rate, pcm.rate) << name;
    EXPECT_EQ(bytes, ALint(pcm.samples.size() * 2)) << name;
    EXPECT_EQ(channels, 1) << name;
  }
  EXPECT_EQ(LoadSnd("/nonexistent.wav"), nullptr);
  const char junk[64] = "neither a wave nor an ogg image, just text";
  EXPECT_EQ(LoadSndMem(junk, sizeof junk), nullptr);
  EXPECT_EQ(SoundSlotInUse[3], 0);  // refused images take no slot
}
