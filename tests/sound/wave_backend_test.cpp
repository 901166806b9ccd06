// Pans heard through OpenAL Soft's wave writer as the default device: each
// pan is played by its own process (the library reads its config once) and
// the files are read after the devices have closed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/sound/loopback.h"
#include "tests/sound/scratch.h"
#include "tests/support/support.h"

using namespace sound_test;

namespace {

// The interleaved stereo samples of a 16-bit PCM WAV file.
std::vector<int16_t> wav_samples(const std::string& path) {
  const std::vector<uint8_t> b = qor_test::read_bytes(path);
  size_t at = 12;
  while (at + 8 <= b.size()) {
    uint32_t n = 0;
    std::memcpy(&n, &b[at + 4], 4);
    if (std::memcmp(&b[at], "data", 4) == 0) {
      const size_t end = std::min(b.size(), at + 8 + size_t(n));
      std::vector<int16_t> s((end - at - 8) / 2);
      std::memcpy(s.data(), &b[at + 8], s.size() * 2);
      return s;
    }
    at += 8 + n + (n & 1);
  }
  return {};
}

}  // namespace

TEST(SoundWaveBackend, PansOfTheDefaultDevice) {
  const sound_test::ScratchFolder folder("qor-wave");
  ASSERT_FALSE(folder.path.empty());
  const std::string dir = folder.path;
  struct Case {
    float pan;
    double balance, tolerance;  // left over right, dB; tolerance 0: beyond 40 dB to that side
  } cases[] = {{0.0f, 40, 0}, {1.0f, -40, 0}, {0.5f, 0, 0.5}, {0.25f, 12.7, 1.5}, {0.75f, -12.7, 1.5}};
  // The probes play side by side, each with its own config and file: each
  // spends its time waiting while the wave writer mixes in real time. The
  // shell prints the pan of each probe that failed.
  std::string starts, waits;
  for (size_t k = 0; k < std::size(cases); k++) {
    const std::string pan = std::to_string(cases[k].pan), conf = dir + "/alsoft" + std::to_string(k) + ".conf";
    std::ofstream(conf) << "drivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
                           "hrtf = false\n[wave]\nfile = " << dir + "/pan" + pan + ".wav" << "\n";
    const std::string id = "p" + std::to_string(k);
    starts += "env -u ALSOFT_DRIVERS ALSOFT_CONF=" + conf + " " QOR_SOUND_PROBE " " + pan + " >/dev/null 2>&1 & " + id +
              "=$!; ";
    waits += "wait $" + id + " || echo pan " + pan + " failed; ";
  }
  ASSERT_EQ(qor_test::run_output(starts + waits), "");
  for (const Case& c : cases) {
    const std::string out = dir + "/pan" + std::to_string(c.pan) + ".wav";
    std::vector<int16_t> s = wav_samples(out);
    ASSERT_GT(s.size(), 2u * 8820) << c.pan;
    // The middle of what was written: after the start, before the close.
    std::vector<int16_t> mid(s.begin() + 2 * 4410, s.end() - 2 * 2205);
    const double l = rms(channel(mid, 0)), r = rms(channel(mid, 1));
    ASSERT_GT(std::max(l, r), 1000.0) << c.pan;
    const double balance = db(std::max(l, 1e-3) / std::max(r, 1e-3));
    if (c.tolerance == 0) {
      if (c.balance > 0) EXPECT_GT(balance, c.balance) << c.pan;
      else EXPECT_LT(balance, c.balance) << c.pan;
    } else {
      EXPECT_NEAR(balance, c.balance, c.tolerance) << c.pan;
    }
  }
}
