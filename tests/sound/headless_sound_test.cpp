// The demo's loop heard from a headless player run on OpenAL Soft's wave
// writer: the embedded 245 Hz sound plays, panned by the cube's emitter.
// The camera orbits the cube and looks at it, so the loop is heard in the
// middle: its 245 Hz band is as strong on the left as on the right (the
// music, whose channels are panned, lies outside that band).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/sound/scratch.h"
#include "tests/support/support.h"

TEST(SoundHeadlessDemo, TheLoopPlaysAt245Hz) {
  if (!qor_test::have_tool("/usr/bin/python3")) QOR_SKIP_OR_FAIL("python3 missing");
  const sound_test::ScratchFolder folder("qor-demo-sound");
  ASSERT_FALSE(folder.path.empty());
  const std::string dir = folder.path, conf = dir + "/alsoft.conf", out = dir + "/out.wav";
  std::ofstream(conf) << "drivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
                         "hrtf = false\n[wave]\nfile = " << out << "\n";
  // The wave writer records from the device's opening to the run's end, in
  // real time: the load and 10 frames give over a second of the loop, where
  // a tenth of a second would do. Only the sound is checked, so the frames
  // are drawn in a 64 x 64 window: the picture's size moves neither the
  // camera nor the emitter, and a full-size frame costs a software
  // rasteriser a sixth of a second.
  // The demo, whatever the bundle's data/player.conf names.
  std::ofstream(dir + "/player.conf") << "data/scene.qor\ndata\nwindow\n";
  const std::string bundle = QOR_BINARY_DIR "/player/QORPlayer";
  ASSERT_TRUE(qor_test::run("cd '" + bundle + "/Contents/Resources' && env -u ALSOFT_DRIVERS ALSOFT_CONF=" + conf +
                            " SDL_VIDEODRIVER=offscreen '" + bundle + "/QORHeadless' --conf '" + dir + "/player.conf' --size 64x64 10 '" + dir +
                            "/last.png'"));
  // numpy: the strongest frequency of the mono mix and the balance.
  const std::string py =
      "import numpy as np\n"
      "b = open('" + out + "', 'rb').read(); i = b.find(b'data')\n"
      "x = np.frombuffer(b[i + 8:i + 8 + (len(b) - i - 8) // 4 * 4], '<i2').reshape(-1, 2).astype(float)\n"
      "x = x[len(x) // 4:]\n"
      "m = x.mean(1); f = np.abs(np.fft.rfft(m * np.hanning(len(m))))\n"
      "k = int(f[1:].argmax()) + 1\n"
      "a, c, e = np.log(f[k - 1:k + 2]); k += 0.5 * (a - e) / (a - 2 * c + e)\n"
      "j = int(round(245.0 * len(m) / 44100)); w = np.hanning(len(m))\n"
      "side = [np.sqrt((np.abs(np.fft.rfft(x[:, c] * w))[j - 3:j + 4] ** 2).sum()) for c in (0, 1)]\n"
      "print(len(x), k * 44100.0 / len(m), np.sqrt((x ** 2).mean(0)).min(), 20 * np.log10(side[0] / side[1]))\n";
  std::ofstream(dir + "/peak.py") << py;
  std::istringstream in(qor_test::run_output("/usr/bin/python3 " + dir + "/peak.py"));
  long frames = 0;
  double peak = 0, quieter = 0, balance = 99;
  in >> frames >> peak >> quieter >> balance;
  ASSERT_GT(frames, 4410) << "the wave file holds too little";
  EXPECT_NEAR(peak, 245.0, 1.0);
  EXPECT_GT(quieter, 300.0);  // heard on both sides
  EXPECT_NEAR(balance, 0.0, 1.0) << "dB left over right at 245 Hz";
}
