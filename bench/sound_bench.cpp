// Sound: a 60 s stereo Ogg Vorbis file loaded into a sound slot against
// stb_vorbis decoding it, and the positioned-sound frame (256 sounds, 4,096
// emitters) against the same OpenAL calls made directly. Both run on the
// loopback device, which nobody renders. Prints time ratios at the end.
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/time_reporter.h"
#include "foundation/bytereader.h"
#include "scene/scene_run.h"
#include "sound/sound3d.h"
#include "sound/sound_files.h"

// The reference decoder, from Debian's libstb (its definitions are in the
// library); last, since the header defines short macro names.
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace {

const ALCint kAttributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                              ALC_FREQUENCY, 44100, 0};

ALCdevice* open_loopback() {
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  return open ? open(nullptr) : nullptr;
}

// 60 s of stereo music-like content, written with sox and oggenc once.
const std::vector<uint8_t>& ogg60() {
  static const std::vector<uint8_t> bytes = [] {
    char dir[] = "/tmp/qor-bench-sound-XXXXXX";
    std::vector<uint8_t> b;
    if (!mkdtemp(dir)) return b;
    const std::string wav = std::string(dir) + "/m.wav", ogg = std::string(dir) + "/m.ogg";
    const std::string cmd = "sox -n -b 16 -c 2 -r 44100 " + wav +
                            " synth 60 sine 220-880 sine 330-660 tremolo 3 gain -6 && oggenc -Q -q 5 -o " + ogg + " " +
                            wav;
    if (std::system(cmd.c_str()) == 0) qor::read_whole_file(ogg.c_str(), b, size_t(64) << 20);
    return b;
  }();
  return bytes;
}

void BM_OggToSlot_Own(benchmark::State& st) {
  const std::vector<uint8_t>& img = ogg60();
  if (img.empty()) return st.SkipWithError("sox or oggenc missing");
  for (auto _ : st) {
    SOUNDBUFFER* s = LoadSndMem(reinterpret_cast<const char*>(img.data()), int(img.size()));
    if (!s) return st.SkipWithError("not loaded");
    s->Free();
  }
}

// stb_vorbis decodes the whole file; the channels are averaged as ours are
// and the slot filled the same way.
void BM_OggToSlot_Stb(benchmark::State& st) {
  const std::vector<uint8_t>& img = ogg60();
  if (img.empty()) return st.SkipWithError("sox or oggenc missing");
  for (auto _ : st) {
    int channels = 0, rate = 0;
    short* out = nullptr;
    const int frames = stb_vorbis_decode_memory(img.data(), int(img.size()), &channels, &rate, &out);
    if (frames <= 0) return st.SkipWithError("stb_vorbis refused it");
    std::vector<int16_t> mono(static_cast<size_t>(frames));
    for (int i = 0; i < frames; i++) {
      int sum = 0;
      for (int c = 0; c < channels; c++) sum += out[i * channels + c];
      mono[size_t(i)] = int16_t(sum / channels);
    }
    free(out);
    SOUNDBUFFER* s = NewSound(0);
    s->Fill(reinterpret_cast<const unsigned short*>(mono.data()), int(mono.size() * 2), rate);
    s->Free();
  }
}

constexpr int kEmitters = 4096;

// 256 looping sounds and 16 emitters each, within reach of the camera.
void fill_scene() {
  Reset3DSounds();
  std::vector<int16_t> tone(4410, 1000);
  for (int i = 0; i < SCRIPT_SOUNDS; i++) {
    if (!Sound[i]) {
      Sound[i] = NewSound(0);
      Sound[i]->Fill(reinterpret_cast<const unsigned short*>(tone.data()), int(tone.size() * 2), 44100);
      Sound[i]->Play(1);
    }
  }
  for (int e = 0; e < kEmitters; e++)
    Add3DSound(e % SCRIPT_SOUNDS, CVector{float(e % 7) - 3, 0, float(e % 50)}, 0.8f);
}

void BM_Process3DSounds_Own(benchmark::State& st) {
  fill_scene();
  for (auto _ : st) Process3DSounds(Camera, MVIEW);
}

// The calls Process3DSounds makes, made directly: one state query per
// emitter, then a gain and a position per sound.
void BM_Process3DSounds_DirectAL(benchmark::State& st) {
  fill_scene();
  for (auto _ : st) {
    for (int e = 0; e < kEmitters; e++) {
      ALint state = 0;
      alGetSourcei(Sound[e % SCRIPT_SOUNDS]->source, AL_SOURCE_STATE, &state);
      benchmark::DoNotOptimize(state);
    }
    for (int i = 0; i < SCRIPT_SOUNDS; i++) {
      const float pos[3] = {0.1f, 0, -0.99f};
      alSourcef(Sound[i]->source, AL_GAIN, 0.8f);
      alSourcefv(Sound[i]->source, AL_POSITION, pos);
    }
  }
}

BENCHMARK(BM_OggToSlot_Own)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_OggToSlot_Stb)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_Process3DSounds_Own)->Unit(benchmark::kMicrosecond)->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_Process3DSounds_DirectAL)->Unit(benchmark::kMicrosecond)->Repetitions(qor_bench::Size(3, 1));

}  // namespace

int main(int argc, char** argv) {
  sound_device_hooks.open = open_loopback;
  sound_device_hooks.attributes = kAttributes;
  InitSound();
  TAGSOUND = 1;
  Camera = {0, 0, 0};
  MVIEW.Id();
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  std::printf("Ogg to slot, stb_vorbis / ours: %.2f (above 1: ours is faster)\n",
              rep.Of("BM_OggToSlot_Stb") / rep.Of("BM_OggToSlot_Own"));
  std::printf("Process3DSounds, ours / direct OpenAL: %.2f (target: at most 1.1)\n",
              rep.Of("BM_Process3DSounds_Own") / rep.Of("BM_Process3DSounds_DirectAL"));
  Reset3DSounds();
  DeInitSound();
  return qor_bench::Exit();
}
