// Plays a 441 Hz tone at one pan for 0.4 s through the default OpenAL
// device, then closes it. The wave-backend test runs it with a config that
// makes the default device a wave file writer, one process per pan, since
// the library reads its config once.
//   sound_wave_probe PAN
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "sound/sound.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sound_wave_probe PAN\n");
    return 2;
  }
  InitSound();
  if (!device) {
    std::fprintf(stderr, "sound_wave_probe: no default device\n");
    return 1;
  }
  std::vector<int16_t> tone(44100);
  for (size_t i = 0; i < tone.size(); i++) tone[i] = int16_t(std::lround(8000 * std::sin(2 * M_PI * 441.0 * double(i) / 44100)));
  SOUNDBUFFER* s = NewSound(0);
  s->Fill(reinterpret_cast<const unsigned short*>(tone.data()), int(tone.size() * 2), 44100);
  s->SetPan(float(std::atof(argv[1])));
  s->Play(1);
  // The wave writer mixes in real time: the tone plays while we wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  DeInitSound();
  return 0;
}
