// Positioned sounds: the volume and pan each sound takes from its nearest
// emitter, read back from its source.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/scene_run.h"
#include "sound/sound3d.h"
#include "tests/sound/loopback.h"

using namespace sound_test;

namespace {

class Sound3D : public LoopbackTest {
 protected:
  void SetUp() override {
    LoopbackTest::SetUp();
    TAGSOUND = 1;
    Camera = {0, 0, 0};
    MVIEW.Id();
    Reset3DSounds();
  }
  void TearDown() override {
    Reset3DSounds();
    for (SOUNDBUFFER*& s : Sound) s = nullptr;
    TAGSOUND = 0;
    LoopbackTest::TearDown();
  }
  // A looping sound at number n, playing at gain 1, source at x = 9.
  SOUNDBUFFER* looping(int n) {
    const std::vector<int16_t> tone = sine(4410, 441, 4000);
    SOUNDBUFFER* s = NewSound(0);
    s->Fill(reinterpret_cast<const unsigned short*>(tone.data()), int(tone.size() * 2), 44100);
    const float far_right[3] = {9, 0, 0};
    alSourcefv(s->source, AL_POSITION, far_right);
    s->Play(1);
    Sound[n] = s;
    return s;
  }
  static float gain(SOUNDBUFFER* s) {
    float g = -1;
    alGetSourcef(s->source, AL_GAIN, &g);
    return g;
  }
  // The pan SetPan was given, from the source's x.
  static float pan(SOUNDBUFFER* s) {
    float p[3] = {};
    alGetSourcefv(s->source, AL_POSITION, p);
    return (p[0] + 1.0f) / 2.0f;
  }
};

}  // namespace

TEST_F(Sound3D, DistanceSetsTheVolume) {
  // (distance, emitter volume, expected gain; -1: left as it was)
  struct Case {
    float distance, volume, gain;
  } cases[] = {{10, 0.8f, 0.8f}, {32, 0.8f, 0.4f}, {16, 1.0f, 1.0f}, {48, 1.0f, 0.05f},
               {50, 0.8f, 0.05f}, {63, 1.0f, 0.05f}, {70, 0.8f, -1}, {5, 3.0f, 1.0f}, {5, 0.0f, 0.05f}};
  SOUNDBUFFER* s = looping(4);
  for (const Case& c : cases) {
    s->SetVolume(0.33f);
    Reset3DSounds();
    Add3DSound(4, CVector{0, 0, c.distance}, c.volume);
    Process3DSounds(Camera, MVIEW);
    EXPECT_NEAR(gain(s), c.gain < 0 ? 0.33f : c.gain, 1e-5) << c.distance;
  }
}

TEST_F(Sound3D, TheNearestEmitterWinsAndTheFirstOfEqualOnes) {
  SOUNDBUFFER* s = looping(2);
  Add3DSound(2, CVector{0, 0, 40}, 1.0f);   // 0.25
  Add3DSound(2, CVector{0, 0, 20}, 1.0f);   // 0.875
  Process3DSounds(Camera, MVIEW);
  EXPECT_NEAR(gain(s), 0.875f, 1e-5);
  Reset3DSounds();
  Add3DSound(2, CVector{30, 0, 0}, 0.5f);
  Add3DSound(2, CVector{-30, 0, 0}, 0.9f);  // as near: the first decides
  Process3DSounds(Camera, MVIEW);
  EXPECT_NEAR(gain(s), 0.5f * (1.5f - 30.0f / 32.0f), 1e-5);
  EXPECT_NEAR(pan(s), 0.75f, 1e-5);
}

TEST_F(Sound3D, PanFollowsTheViewDirectionCubed) {
  struct Case {
    CVector position;
    float pan;
  } cases[] = {{{10, 0, 0}, 0.75f}, {{-10, 0, 0}, 0.25f}, {{0, 0, 10}, 0.5f}, {{0, 10, 0}, 0.5f},
               {{10, 0, 10}, 0.5f + 0.25f * 0.35355339f}};
  SOUNDBUFFER* s = looping(0);
  for (const Case& c : cases) {
    Reset3DSounds();
    Add3DSound(0, c.position, 1.0f);
    Process3DSounds(Camera, MVIEW);
    EXPECT_NEAR(pan(s), c.pan, 1e-5) << c.position.x << "," << c.position.z;
  }
  // The view matrix turns the world: a half turn about y puts +x on the left.
  MVIEW.m[0] = -1;
  MVIEW.m[10] = -1;
  Reset3DSounds();
  Add3DSound(0, CVector{10, 0, 0}, 1.0f);
  Process3DSounds(Camera, MVIEW);
  EXPECT_NEAR(pan(s), 0.25f, 1e-5);
}

// A camera away from the origin: the view matrix itself takes the eye to the
// origin, so a sound straight ahead is centred and two sounds on either side
// of the view line are panned alike (taking the camera away once more had
// pushed them all by the camera's coordinates).
TEST_F(Sound3D, PanIsTakenFromTheListenersPlace) {
  SOUNDBUFFER* s = looping(0);
  Camera = {6, 2, -9};
  MVIEW.Id();
  MVIEW.View(Camera, CVector{0, 0, 1}, 0);
  auto pan_at = [&](CVector p) {
    Reset3DSounds();
    Add3DSound(0, p, 1.0f);
    Process3DSounds(Camera, MVIEW);
    return pan(s);
  };
  EXPECT_NEAR(pan_at({6, 2, 1}), 0.5f, 1e-5);
  const float a = pan_at({16, 2, 1}), b = pan_at({-4, 2, 1});
  EXPECT_NEAR(a - 0.5f, 0.5f - b, 1e-5);
  EXPECT_NEAR(std::fabs(a - 0.5f), 0.25f * std::pow(std::sqrt(0.5f), 3.0f), 1e-5);
}

TEST_F(Sound3D, EmittersOfStoppedOrMissingSoundsGo) {
  SOUNDBUFFER* s = looping(1);
  Add3DSound(1, CVector{0, 0, 5}, 1.0f);
  Add3DSound(7, CVector{0, 0, 5}, 1.0f);    // no sound there: not added
  Add3DSound(300, CVector{0, 0, 5}, 1.0f);  // outside the numbers
  EXPECT_EQ(Sounds3D.count, 1);
  Process3DSounds(Camera, MVIEW);
  EXPECT_EQ(Sounds3D.count, 1);
  s->Stop();
  Process3DSounds(Camera, MVIEW);
  EXPECT_EQ(Sounds3D.count, 0);
  EXPECT_EQ(Sounds3D.first, nullptr);
  TAGSOUND = 0;
  s->Play(1);
  Add3DSound(1, CVector{0, 0, 5}, 1.0f);  // sound not started by a script
  EXPECT_EQ(Sounds3D.count, 0);
}

TEST_F(Sound3D, TheListKeepsTheNewestEmitters) {
  looping(3);
  for (int i = 0; i < SOUND3D_MAX_EMITTERS + 10; i++) Add3DSound(3, CVector{0, 0, float(i)}, 1.0f);
  EXPECT_EQ(Sounds3D.count, SOUND3D_MAX_EMITTERS);
  EXPECT_EQ(Sounds3D.first->data.position.z, 10.0f);
  EXPECT_EQ(Sounds3D.last->data.position.z, float(SOUND3D_MAX_EMITTERS + 9));
  Reset3DSounds();
  EXPECT_EQ(Sounds3D.count, 0);
  EXPECT_EQ(Sounds3D.first, nullptr);
  EXPECT_EQ(Sounds3D.last, nullptr);
  EXPECT_EQ(Sounds3D.cached_index, -1);
}

TEST(Sound3DLayout, ScaledDistanceFactor) {
  struct Case {
    float distance, scale, factor;
  } cases[] = {{10, 1, 1}, {32, 1, 0.5f}, {49, 1, 0}, {64, 2, 0.5f}, {20, 2, 1}};
  for (const Case& c : cases) EXPECT_NEAR(volumSound3D(c.distance, c.scale), c.factor, 1e-6) << c.distance;
}
