// The slot table and the sound records, heard through the loopback device.
#include <gtest/gtest.h>

#include "sound/sound.h"
#include "tests/sound/loopback.h"

using namespace sound_test;

namespace {

using SoundSlots = LoopbackTest;
using SoundOutput = LoopbackTest;

SOUNDBUFFER* filled(const std::vector<int16_t>& s, int rate = 44100) {
  SOUNDBUFFER* b = NewSound(0);
  if (b) b->Fill(reinterpret_cast<const unsigned short*>(s.data()), int(s.size() * 2), rate);
  return b;
}

// Best correlation of the rendered channel with the samples, searching a
// small start delay of the mixer.
double best_correlation(const std::vector<double>& heard, const std::vector<int16_t>& played) {
  std::vector<double> ref(played.begin(), played.end());
  double best = 0;
  for (size_t lag = 0; lag < 64; lag++) {
    std::vector<double> h(heard.begin() + long(lag), heard.begin() + long(lag + ref.size() - 64));
    std::vector<double> r(ref.begin(), ref.begin() + long(ref.size() - 64));
    best = std::max(best, correlation(h, r));
  }
  return best;
}

// The frames after the mixer's fade from the source's previous place.
std::vector<int16_t> settled(int frames) {
  std::vector<int16_t> out = render(frames);
  out.erase(out.begin(), out.begin() + frames);
  return out;
}

}  // namespace

TEST_F(SoundSlots, LowestFreeSlotIsTakenAndFreedSlotsAreReused) {
  SOUNDBUFFER* a = NewSound(0);
  SOUNDBUFFER* b = NewSound(0);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->slot, 0);
  EXPECT_EQ(b->slot, 1);
  FreeSound(a);
  EXPECT_EQ(SoundSlotInUse[0], 0);
  EXPECT_EQ(SoundSlotTable[0], nullptr);
  SOUNDBUFFER* c = NewSound(0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->slot, 0);
  FreeSound(nullptr);  // nothing to do
}

TEST_F(SoundSlots, AFullTableAnswersNull) {
  for (int i = 0; i < SOUND_SLOTS; i++) ASSERT_NE(NewSound(0), nullptr) << i;
  EXPECT_EQ(NewSound(0), nullptr);
  SoundSlotTable[77]->Free();
  SOUNDBUFFER* s = NewSound(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->slot, 77);
}

TEST_F(SoundSlots, DeInitFreesEverySlotAndClosesTheDevice) {
  for (int i = 0; i < 3; i++) NewSound(0);
  DeInitSound();
  for (int i = 0; i < 3; i++) EXPECT_EQ(SoundSlotInUse[i], 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(SoundSlotTable[i], nullptr);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(context, nullptr);
}

TEST_F(SoundSlots, PlayOnAPlayingSoundKeepsItsLooping) {
  SOUNDBUFFER* s = filled(sine(44100, 440, 8000));
  s->Play(0);
  s->Play(1);
  ALint looping = -1;
  alGetSourcei(s->source, AL_LOOPING, &looping);
  EXPECT_EQ(looping, AL_FALSE);
  EXPECT_EQ(s->IsPlaying(), 1);
}

TEST_F(SoundSlots, AFinishedSoundIsNotPlaying) {
  SOUNDBUFFER* s = filled(sine(441, 440, 8000));
  s->Play(0);
  EXPECT_EQ(s->playing, 1);
  render(4410);
  EXPECT_EQ(s->IsPlaying(), 0);
  EXPECT_EQ(s->playing, 0);
  s->Play(0);  // plays again from its start
  EXPECT_EQ(s->IsPlaying(), 1);
}

TEST_F(SoundSlots, PanPlacesTheSourceOnTheCircleInFront) {
  struct Case {
    float pan, x, z;
  } cases[] = {
      {0.0f, -1.0f, 0.0f}, {0.5f, 0.0f, -1.0f}, {1.0f, 1.0f, 0.0f},
      {0.25f, -0.5f, -0.8660254f}, {-3.0f, -1.0f, 0.0f}, {7.0f, 1.0f, 0.0f},
  };
  SOUNDBUFFER* s = NewSound(0);
  for (const Case& c : cases) {
    s->SetPan(c.pan);
    float p[3] = {9, 9, 9};
    alGetSourcefv(s->source, AL_POSITION, p);
    EXPECT_NEAR(p[0], c.x, 1e-5) << c.pan;
    EXPECT_NEAR(p[1], 0.0f, 1e-6) << c.pan;
    EXPECT_NEAR(p[2], c.z, 1e-5) << c.pan;
  }
}

TEST_F(SoundOutput, ASoundIsHeardAsItsSamplesAtItsGain) {
  const std::vector<int16_t> tone = sine(8820, 441, 8000);
  SOUNDBUFFER* s = filled(tone);
  s->SetPan(0.5f);
  s->Play(0);
  const std::vector<int16_t> full = render(8820);
  const std::vector<double> left = channel(full, 0), right = channel(full, 1);
  EXPECT_GE(best_correlation(left, tone), 0.999);
  EXPECT_GE(best_correlation(right, tone), 0.999);
  EXPECT_NEAR(db(rms(left) / rms(right)), 0.0, 0.5);

  s->Stop();
  s->SetVolume(0.5f);
  s->Play(0);
  const std::vector<double> half = channel(render(8820), 0);
  EXPECT_NEAR(rms(half) / rms(left), 0.5, 0.01);
}

TEST_F(SoundOutput, PanSetsTheBalance) {
  // (pan, left over right in dB, tolerance): the ends are all on one side.
  struct Case {
    float pan;
    double balance, tolerance;
  } cases[] = {{0.25f, 12.7, 1.5}, {0.75f, -12.7, 1.5}, {0.5f, 0.0, 0.5}};
  const std::vector<int16_t> tone = sine(8820, 441, 8000);
  SOUNDBUFFER* s = filled(tone);
  for (const Case& c : cases) {
    s->Stop();
    s->SetPan(c.pan);
    s->Play(0);
    const std::vector<int16_t> out = settled(8820);
    EXPECT_NEAR(db(rms(channel(out, 0)) / rms(channel(out, 1))), c.balance, c.tolerance) << c.pan;
  }
  for (float end : {0.0f, 1.0f}) {
    s->Stop();
    s->SetPan(end);
    s->Play(0);
    const std::vector<int16_t> out = settled(8820);
    const double l = rms(channel(out, 0)), r = rms(channel(out, 1));
    const double near = end == 0 ? l : r, far = end == 0 ? r : l;
    EXPECT_GT(db(near / std::max(far, 1e-3)), 40.0) << end;
  }
}

TEST(SoundReadHandle, MemoryReadsStopAtTheEndOfTheBlock) {
  const char block[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  SNDMyFILE* f = SNDMyfopenMem(block, 10);
  EXPECT_EQ(SNDMyfsize(f), 10);
  int32_t words[4] = {};
  EXPECT_EQ(SNDMyfread(words, 4, 4, f), 2);  // two whole items fit
  EXPECT_EQ(SNDMyftell(f), 8);
  char rest[8] = {};
  EXPECT_EQ(SNDMyfread(rest, 1, 8, f), 2);
  EXPECT_EQ(rest[1], 9);
  EXPECT_EQ(SNDMyfread(rest, 1, 1, f), 0);
  EXPECT_EQ(SNDMyfseek(f, 11), -1);
  EXPECT_EQ(SNDMyfseek(f, 3), 0);
  EXPECT_EQ(SNDMyfread(rest, 1, 1, f), 1);
  EXPECT_EQ(rest[0], 3);
  SNDMyfclose(f);
}
