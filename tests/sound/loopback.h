#pragma once
// The sound device of the tests: OpenAL Soft's loopback device, rendered
// by the test itself (stereo, 16-bit, 44,100 Hz, no HRTF), so what a sound
// plays is read back as samples without any audio output or waiting.
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "sound/sound.h"

namespace sound_test {

inline const ALCint kLoopbackAttributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                                             ALC_FORMAT_TYPE_SOFT,     ALC_SHORT_SOFT,
                                             ALC_FREQUENCY,            44100,
                                             ALC_HRTF_SOFT,            ALC_FALSE,
                                             0};

inline ALCdevice* open_loopback() {
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  return open ? open(nullptr) : nullptr;
}

// Interleaved stereo frames the device mixes next.
inline std::vector<int16_t> render(int frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  auto render_samples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(device, "alcRenderSamplesSOFT"));
  if (render_samples && device) render_samples(device, out.data(), frames);
  return out;
}

inline std::vector<double> channel(const std::vector<int16_t>& stereo, int c) {
  std::vector<double> out(stereo.size() / 2);
  for (size_t i = 0; i < out.size(); i++) out[i] = stereo[2 * i + size_t(c)];
  return out;
}

inline double rms(const std::vector<double>& x) {
  double s = 0;
  for (double v : x) s += v * v;
  return x.empty() ? 0 : std::sqrt(s / double(x.size()));
}

// Pearson correlation of two equally long signals.
inline double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; i++) ma += a[i], mb += b[i];
  ma /= double(n), mb /= double(n);
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; i++) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

inline double db(double ratio) { return 20.0 * std::log10(ratio); }

// Sound started on the loopback device for each test, closed after it.
class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sound_device_hooks.open = open_loopback;
    sound_device_hooks.attributes = kLoopbackAttributes;
    InitSound();
    ASSERT_NE(device, nullptr) << "no loopback device";
    ASSERT_NE(context, nullptr);
  }
  void TearDown() override {
    DeInitSound();
    sound_device_hooks = {};
  }
};

// A sine of the given frequency and amplitude, n samples.
inline std::vector<int16_t> sine(int n, double hz, double amplitude, int rate = 44100) {
  std::vector<int16_t> s(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) s[size_t(i)] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
  return s;
}

}  // namespace sound_test
