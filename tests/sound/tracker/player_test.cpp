// The tick players and the mixer on songs built here cell by cell: row
// advance, the effects the edge cases name, envelopes, the mix and its
// controls, offline rendering and the WAV capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "sound/tracker/player_internal.h"
#include "tests/sound/tracker/render.h"

namespace {

// A song of one format with patterns of rows x channels empty cells and a
// looping square sample 1 (MOD, S3M) or instrument 1 (XM).
struct TestSong {
  Mod* m = new Mod();
  TestSong(int format, int channels, int patterns, int rows = 64, std::vector<int> orders = {0}) {
    CalculesPeriodes();
    m->isS3M = format == 1;
    m->isXM = format == 2;
    m->nbChannels = channels;
    m->nbPatterns = patterns;
    m->patterns = new ModPattern[size_t(patterns)];
    for (int p = 0; p < patterns; p++) {
      m->patterns[p].rows = rows;
      for (int c = 0; c < channels; c++) {
        m->patterns[p].channels[c] = new ModCell[size_t(rows)];
        if (m->isS3M)
          for (int r = 0; r < rows; r++) m->patterns[p].channels[c][r].volume = 255;
      }
    }
    m->songLength = int32_t(orders.size());
    for (size_t i = 0; i < orders.size(); i++) m->orders[i] = orders[i];
    m->speed = 6;
    m->tempo = 125;
    Sample* s = &m->samples[1];
    if (m->isXM) {
      m->nbInstruments = 1;
      ModInstrument& ins = m->instruments[1];
      ins.nbSamples = 1;
      ins.samples = new Sample[1];
      s = &ins.samples[0];
      s->loopType = 1;
      s->panning = 128;
    }
    s->length = 64;
    s->loopStart = 0;
    s->loopLength = 64;
    s->volume = 64;
    s->data = new int16_t[64 + 10]();
    for (int i = 0; i < 64; i++) s->data[i] = i < 32 ? 20000 : -20000;
  }
  ~TestSong() { FreeModSong(m); }
  ModCell& cell(int p, int row, int c) { return m->patterns[p].channels[c][row]; }
};

// Plays ticks of the song into fresh buffers.
struct Play {
  tracker_test::PlayerBuffers buffers;
  Mod* song;
  explicit Play(Mod* s) : song(s) {
    StartSong(s);
    MASTERVOLUME = 1.0f;
  }
  void ticks_(int n) {
    for (int i = 0; i < n; i++) {
      PlayTick(song);
      if (base > 100000) base = 0;
    }
  }
};

constexpr int MOD = 0, S3M = 1, XM = 2;

}  // namespace

TEST(TrackerPlayer, SpeedZeroEndsARowEveryTick) {
  TestSong s(MOD, 4, 1);
  s.cell(0, 0, 0).effect = 15, s.cell(0, 0, 0).param = 0;
  Play p(s.m);
  p.ticks_(1);
  EXPECT_EQ(raw, 1);
  p.ticks_(1);
  EXPECT_EQ(raw, 2);
}

TEST(TrackerPlayer, PatternLoopPlaysTheLoopOnceMore) {
  TestSong s(MOD, 4, 1);
  s.cell(0, 1, 0).effect = 14, s.cell(0, 1, 0).param = 0x60;
  s.cell(0, 3, 1).effect = 14, s.cell(0, 3, 1).param = 0x61;
  Voices[0].speed = 1;
  Play p(s.m);
  Voices[0].speed = 1;
  std::vector<int> rows;
  for (int i = 0; i < 7; i++) {
    p.ticks_(1);
    rows.push_back(raw);
  }
  // Row 3 plays the loop start in its place; the second pass plays row 3
  // and goes on.
  EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 2, 3, 4, 5}));
}

TEST(TrackerPlayer, JumpWithBreakAndJumpsPastTheEnd) {
  TestSong s(MOD, 4, 3, 64, {0, 1, 2});
  s.cell(0, 0, 0).effect = 11, s.cell(0, 0, 0).param = 2;
  s.cell(0, 0, 2).effect = 13, s.cell(0, 0, 2).param = 16;
  s.cell(2, 16, 1).effect = 11, s.cell(2, 16, 1).param = 3;  // the song has 3 orders: wrap
  Play p(s.m);
  p.ticks_(6);
  EXPECT_EQ(pattern, 2);
  EXPECT_EQ(raw, 16);
  new_song = 0;
  p.ticks_(6);
  EXPECT_EQ(pattern, 0);
  EXPECT_EQ(raw, 0);
  EXPECT_EQ(new_song, 1);
}

TEST(TrackerPlayer, OrdersNamingNoPatternAreSkippedOrSilent) {
  TestSong s(S3M, 4, 2, 64, {254, 1, 255});
  Play p(s.m);
  p.ticks_(1);
  EXPECT_EQ(pattern, 1);
  // A song whose orders name no pattern plays silence instead of hanging.
  TestSong none(MOD, 4, 1, 64, {5, 7});
  Play q(none.m);
  const int before = base;
  q.ticks_(3);
  EXPECT_EQ(base, before + 3 * LEN_TICK);
  EXPECT_EQ(ptrVoices[0][2 * (base - 1)], 0);
}

TEST(TrackerPlayer, SampleNumberWithoutNoteRestartsAndResetsTheVolume) {
  TestSong s(MOD, 4, 1);
  s.cell(0, 0, 0).note = 49, s.cell(0, 0, 0).sample = 1;
  s.cell(0, 0, 0).effect = 12, s.cell(0, 0, 0).param = 20;
  s.cell(0, 1, 0).sample = 1;
  Play p(s.m);
  p.ticks_(6);
  EXPECT_EQ(Voices[0].volume, 20);
  EXPECT_GT(Voices[0].position, 10.0f);
  p.ticks_(1);
  EXPECT_EQ(Voices[0].volume, 63);  // 64 plays as 63
  EXPECT_EQ(Voices[0].period, Periods[8][49]);
  EXPECT_LT(Voices[0].position, 0.4f * float(LEN_TICK));
}

TEST(TrackerPlayer, ArpeggioLeavesItsLastNote) {
  TestSong s(MOD, 4, 1);
  s.cell(0, 0, 0).note = 49, s.cell(0, 0, 0).sample = 1;
  s.cell(0, 0, 0).effect = 0, s.cell(0, 0, 0).param = 0x47;
  Play p(s.m);
  p.ticks_(5);  // steps 0 1 2 0 1
  EXPECT_EQ(Voices[0].period, Periods[8][49 + 4]);
  p.ticks_(3);  // step 2 ends the row; the next row has no effect
  EXPECT_EQ(Voices[0].period, Periods[8][49 + 7]);
}

TEST(TrackerPlayer, S3MVolumeSlidesAndExtraFinePortamento) {
  struct Case {
    uint8_t letter, param;
    int volume_after_row;
  } cases[] = {{4, 0x04, 40 - 4 * 6}, {4, 0xF2, 38}, {4, 0x20, 40 + 2 * 6}, {4, 0x00, 40}};
  for (const Case& c : cases) {
    Voices[0] = ModVoice{};  // no slide carried over from the case before
    TestSong s(S3M, 4, 1);
    s.cell(0, 0, 0).note = 61, s.cell(0, 0, 0).sample = 1, s.cell(0, 0, 0).volume = 40;
    s.cell(0, 1, 0).effect = c.letter, s.cell(0, 1, 0).param = c.param;
    Play p(s.m);
    p.ticks_(6);
    s.cell(0, 0, 0).volume = 255;
    p.ticks_(6);
    EXPECT_EQ(Voices[0].volume, c.volume_after_row) << int(c.param);
  }
  TestSong s(S3M, 4, 1);
  s.cell(0, 0, 0).note = 61, s.cell(0, 0, 0).sample = 1;
  s.cell(0, 0, 0).effect = 6, s.cell(0, 0, 0).param = 0xE1;  // F: FE1
  Play p(s.m);
  std::vector<int> periods;
  for (int t = 0; t < 6; t++) {
    p.ticks_(1);
    periods.push_back(Voices[0].period);
  }
  const int start = PeriodsS3M[8][61];
  EXPECT_EQ(periods, (std::vector<int>{start - 1, start - 1, start - 1, start - 1, start - 2, start - 2}));
}

TEST(TrackerPlayer, S3MNoteCutAndPans) {
  TestSong s(S3M, 4, 1);
  s.m->channelPan[0] = 0.0f;
  s.cell(0, 0, 0).note = 61, s.cell(0, 0, 0).sample = 1;
  s.cell(0, 0, 1).note = 200, s.cell(0, 0, 1).sample = 1;  // the cut byte after the offset
  Play p(s.m);
  p.ticks_(1);
  const int frame = 2 * (base - LEN_TICK + 5);
  EXPECT_EQ(ptrVoices[0][frame], 0);      // pan 0: nothing on the left
  EXPECT_NE(ptrVoices[0][frame + 1], 0);  // all on the right
  EXPECT_EQ(Voices[1].volume, 0);
}

TEST(TrackerPlayer, XMKeyOffFadeoutAndPanLaw) {
  TestSong s(XM, 2, 1);
  s.m->instruments[1].fadeout = 1024;
  s.cell(0, 0, 0).note = 49, s.cell(0, 0, 0).sample = 1;
  s.cell(0, 0, 1).note = 49, s.cell(0, 0, 1).sample = 1;
  s.cell(0, 2, 1).note = 97;
  Play p(s.m);
  p.ticks_(6 * 4);
  EXPECT_EQ(Voices[0].fadeoutVolume, 65536 - 3 * 1024);
  EXPECT_EQ(Voices[1].period, 0);
  EXPECT_EQ(Voices[1].volume, 0);
  // Panning 128: the square-root law's shares.
  const double p128 = 128.0 / 255.0;
  const double left = 0.5 + std::sqrt(2 * p128 - 1) / 2;
  const int frame = 2 * (base - LEN_TICK + 3);
  const double l = ptrVoices[0][frame], r = ptrVoices[0][frame + 1];
  EXPECT_NEAR(l / (l + r), left, 0.01);
  EXPECT_NEAR(left, 0.53, 0.01);
}

TEST(TrackerPlayer, XMEnvelopes) {
  TestSong s(XM, 1, 1);
  ModInstrument& ins = s.m->instruments[1];
  ins.nbVolumePoints = 3;
  ins.volumeEnvelope[0] = {0, 64};
  ins.volumeEnvelope[1] = {10, 32};
  ins.volumeEnvelope[2] = {20, 0};
  struct Case {
    int position;
    float plain, sustain1, loop01;
  } cases[] = {{0, 1.0f, 1.0f, 1.0f}, {5, 0.75f, 0.75f, 0.75f}, {15, 0.25f, 0.5f, 0.75f}, {25, 0.0f, 0.5f, 0.75f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(VolumeEnveloppe(s.m, 1, c.position), c.plain) << c.position;
    ins.volumeSustain = 1;
    EXPECT_FLOAT_EQ(VolumeEnveloppeSustain(s.m, 1, c.position), c.sustain1) << c.position;
    ins.volumeLoopStart = 0, ins.volumeLoopEnd = 1;
    EXPECT_FLOAT_EQ(VolumeEnveloppeLoop(s.m, 1, c.position), c.loop01) << c.position;
  }
  // A loop whose two ends share a position holds that point.
  ins.volumeLoopStart = ins.volumeLoopEnd = 1;
  EXPECT_FLOAT_EQ(VolumeEnveloppeLoop(s.m, 1, 30), 0.5f);
  EXPECT_FLOAT_EQ(PanEnveloppe(s.m, 1, 3), 0.5f);  // no panning points
}

TEST(TrackerPlayer, TempoZeroPlaysAt125) {
  SetTempo(0);
  EXPECT_EQ(LEN_TICK, 882);
  EXPECT_FLOAT_EQ(frequencegenerale, 50.0f);
  SetTempo(150);
  EXPECT_EQ(LEN_TICK, 735);
}

TEST(TrackerMixer, HalvesAndSaturates) {
  struct Case {
    int voices;
    int16_t mixed;
  } cases[] = {{1, 16383}, {2, 32766}, {4, 32767}};
  for (const Case& c : cases) {
    TestSong s(MOD, c.voices, 1);
    tracker_test::PlayerBuffers buffers;
    StartSong(s.m);
    for (int v = 0; v < c.voices; v++)
      for (int i = 0; i < 2 * 1000; i++) ptrVoices[v][i] = 32767;
    base = 1000;
    const int16_t* out = MixNextGenerate(s.m, 1000);
    EXPECT_EQ(out[0], c.mixed) << c.voices;
    EXPECT_EQ(out[1999], c.mixed) << c.voices;
    EXPECT_EQ(base, 0);
  }
}

// The mix against the voice-by-voice clamp it stands for, over random
// voices leaning to the extremes, for block lengths that leave tails.
TEST(TrackerMixer, SaturatedSumsMatchTheVoiceByVoiceClamp) {
  std::mt19937 rng(7);
  auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int k = 0; k < 40; k++) {
    const int voices = integer(1, MOD_MAX_CHANNELS), count = integer(1, 1000);
    TestSong s(MOD, voices, 1);
    tracker_test::PlayerBuffers buffers;
    StartSong(s.m);
    std::vector<int> want(size_t(2 * count), 0);
    for (int v = 0; v < voices; v++)
      for (int i = 0; i < 2 * count; i++) {
        const int pick = integer(0, 3);
        const int16_t x = int16_t(pick == 0 ? -32768 : pick == 1 ? 32767 : integer(-32768, 32767));
        ptrVoices[v][i] = x;
        want[size_t(i)] = std::clamp(want[size_t(i)] + (x >> 1), -32767, 32767);
      }
    base = count;
    const int16_t* out = MixNextGenerate(s.m, count);
    int wrong = 0;
    for (int i = 0; i < 2 * count; i++) wrong += out[i] != want[size_t(i)];
    EXPECT_EQ(wrong, 0) << voices << " voices, " << count << " frames";
  }
}

TEST(TrackerMixer, FadesAndTheCeiling) {
  TestSong s(MOD, 4, 1);
  InitMods();
  tracker_test::PlayerBuffers buffers;
  Liste_mods[0] = s.m;
  Liste_mods_nm = 1;
  SONG = s.m;
  StartSong(s.m);
  MASTERVOLUME = 1.0f;
  SetPlayerVolumeAt(1.0f);
  SetVolumeIncrement(0.1f);
  SetPlayerVolume(1);
  std::vector<float> levels;
  for (int k = 0; k < 11; k++) {
    MixNext(LEN_TICK);
    levels.push_back(MASTERVOLUME);
  }
  EXPECT_NEAR(levels[0], 0.9f, 1e-5);
  EXPECT_NEAR(levels[8], 0.1f, 1e-5);
  EXPECT_EQ(levels[10], 0.0f);
  EXPECT_EQ(VOLUMEOP, -1);
  // setMusicVolume(0.5): the ceiling, then full volume up to it; a fade in stops there.
  SetPlayerVolumeAt(0.5f);
  SetPlayerVolume(4);
  MixNext(LEN_TICK);
  EXPECT_FLOAT_EQ(MASTERVOLUME, 0.5f);
  SetPlayerVolume(2);
  for (int k = 0; k < 10; k++) MixNext(LEN_TICK);
  EXPECT_FLOAT_EQ(MASTERVOLUME, 0.5f);
  SetPlayerVolumeAt(1.0f);
  Liste_mods[0] = nullptr;
  Liste_mods_nm = 0;
  SONG = nullptr;
}

TEST(TrackerMixer, SongEndRestartsOrMovesOnAndRequestsSwitch) {
  InitMods();
  TestSong a(MOD, 4, 1), b(MOD, 4, 1);
  a.cell(0, 0, 0).effect = 15, a.cell(0, 0, 0).param = 1;  // speed 1: 64 ticks a song
  a.cell(0, 0, 1).effect = 12, a.cell(0, 0, 1).param = 0;
  tracker_test::PlayerBuffers buffers;
  Liste_mods[0] = a.m, Liste_mods[1] = b.m;
  Liste_mods_nm = 2;
  plusieurs_mod = 1;
  SONG = a.m;
  StartSong(a.m);
  SetPlayerParam(1);
  for (int k = 0; k < 70; k++) MixNext(LEN_TICK);
  EXPECT_EQ(SONG, a.m);
  EXPECT_EQ(a.m->globalVolume, 64);
  SetPlayerParam(0);
  for (int k = 0; k < 70; k++) MixNext(LEN_TICK);
  EXPECT_EQ(SONG, b.m);
  SetMod(0);
  MixNext(LEN_TICK);
  EXPECT_EQ(SONG, a.m);
  EXPECT_EQ(SETMOD, -1);
  SetMod(7);  // not listed: dropped
  MixNext(LEN_TICK);
  EXPECT_EQ(SONG, a.m);
  Liste_mods[0] = Liste_mods[1] = nullptr;
  Liste_mods_nm = 0;
  SONG = nullptr;
  plusieurs_mod = 0;
}

// A switch drops what the old song left in the voices: every buffer holds
// the new song's first tick (silent here), then zeros to its end.
TEST(TrackerMixer, ASwitchClearsWhatTheOldSongLeftInTheVoices) {
  InitMods();
  TestSong a(MOD, 4, 1), b(MOD, 4, 1);
  tracker_test::PlayerBuffers buffers;
  Liste_mods[0] = a.m, Liste_mods[1] = b.m;
  Liste_mods_nm = 2;
  plusieurs_mod = 1;
  SONG = a.m;
  StartSong(a.m);
  for (int16_t* v : ptrVoices) std::fill(v, v + 2 * VOICE_BUFFER_FRAMES, int16_t(1234));
  SetMod(1);
  MixNext(LEN_TICK);
  EXPECT_EQ(SONG, b.m);
  EXPECT_EQ(base, 0);
  for (int v = 0; v < MOD_MAX_CHANNELS; v++) {
    const int16_t* left = ptrVoices[v];
    EXPECT_EQ(std::count(left, left + 2 * VOICE_BUFFER_FRAMES, int16_t(0)), 2 * VOICE_BUFFER_FRAMES) << v;
  }
  Liste_mods[0] = Liste_mods[1] = nullptr;
  Liste_mods_nm = 0;
  SONG = nullptr;
  plusieurs_mod = 0;
}

TEST(TrackerMixer, OfflineRenderStopsAtTheFirstPatternEnd) {
  if (tracker_test::module_dir().empty()) QOR_SKIP_OR_FAIL("python3 or the module writer is missing");
  // A MOD at speed 2: its first pattern ends after 64 x 2 x 882 frames.
  TestSong s(MOD, 4, 1);
  const std::vector<uint8_t> mod = tracker_test::module_bytes("effects.mod");
  std::vector<uint8_t> fast = mod;
  // Row 0 of pattern 0, channel 0 holds F06: make it F02.
  const size_t first_cell = 20 + 31 * 30 + 2 + 128 + 4;
  ASSERT_EQ(fast[first_cell + 2] & 0x0F, 0x0F);
  fast[first_cell + 3] = 2;
  std::vector<int16_t> out(size_t(3) * OUTPUT_RATE * 2, 1);
  const int part = GenerateSoundFromBuffer(reinterpret_cast<const char*>(fast.data()), int32_t(fast.size()), 0,
                                           out.data(), 3, false);
  EXPECT_EQ(part, 64 * 2 * 882);
  const int whole = GenerateSoundFromBuffer(reinterpret_cast<const char*>(fast.data()), int32_t(fast.size()), 0,
                                            out.data(), 3, true);
  EXPECT_EQ(whole, 3 * OUTPUT_RATE);
  // The same as the song played from its start.
  Mod* song = new Mod();
  ASSERT_TRUE(ReadMusicMem(reinterpret_cast<const char*>(fast.data()), int32_t(fast.size()), song));
  const tracker_test::Rendering r = tracker_test::render_song(song, 3 * OUTPUT_RATE);
  FreeModSong(song);
  ASSERT_GE(r.stereo.size(), out.size());
  EXPECT_TRUE(std::equal(out.begin(), out.end(), r.stereo.begin()));
  EXPECT_EQ(GenerateSoundFromBuffer(reinterpret_cast<const char*>(fast.data()), int32_t(fast.size()), 0, out.data(),
                                    -2, true),
            0);
}

TEST(TrackerMixer, WavCaptureHoldsTheMixedBlocks) {
  TestSong s(MOD, 4, 1);
  s.cell(0, 0, 0).note = 49, s.cell(0, 0, 0).sample = 1;
  InitMods();
  tracker_test::PlayerBuffers buffers;
  SONG = s.m;
  StartSong(s.m);
  const std::string path = testing::TempDir() + "tracker_capture.wav";
  ASSERT_TRUE(SaveToWav(path.c_str()));
  std::vector<int16_t> blocks;
  for (int k = 0; k < 3; k++) {
    const int16_t* b = MixNext(MIXER_BLOCK_FRAMES);
    blocks.insert(blocks.end(), b, b + 2 * MIXER_BLOCK_FRAMES);
  }
  CloseSaveToWav();
  SONG = nullptr;
  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 44 + blocks.size() * 2);
  EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
  uint32_t data_size = 0;
  std::memcpy(&data_size, &bytes[40], 4);
  EXPECT_EQ(data_size, blocks.size() * 2);
  EXPECT_EQ(std::memcmp(bytes.data() + 44, blocks.data(), blocks.size() * 2), 0);
  if (qor_test::have_tool("soxi")) {
    EXPECT_TRUE(qor_test::run("soxi " + path + " >/dev/null"));
  }
  std::remove(path.c_str());
}
