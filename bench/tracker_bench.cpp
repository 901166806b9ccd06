// Tracker music: 60 s of a 32-channel XM rendered by the tick players and
// the mixer against libxmp (linear interpolation, xmp_play_buffer), and
// 30 s of 32 voices ticked and mixed against OpenAL Soft's loopback device
// mixing 32 looping sources at spread pitches. Prints time ratios at the end.
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <xmp.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/time_reporter.h"
#include "foundation/bytereader.h"
#include "sound/sound.h"
#include "sound/tracker/mixer.h"
#include "sound/tracker/player.h"
#include "sound/tracker/song.h"
#include "tests/sound/scratch.h"

namespace {

const ALCint kAttributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                              ALC_FREQUENCY, 44100, 0};

ALCdevice* open_loopback() {
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  return open ? open(nullptr) : nullptr;
}

// The 32-channel song of the module writer, written once into a scratch
// folder removed when the program exits.
const std::string& song_path() {
  static sound_test::ScratchFolder dir("qor-bench-tracker");
  static const std::string path = [] {
    if (dir.path.empty()) return std::string();
    const std::string cmd =
        "/usr/bin/python3 " QOR_SOURCE_DIR "/tests/sound/tracker/make_modules.py " + dir.path + " bench32.xm";
    return std::system(cmd.c_str()) == 0 ? dir.path + "/bench32.xm" : std::string();
  }();
  return path;
}

// Renders seconds of the song with the players and the mixer.
void render_ours(benchmark::State& st, int seconds) {
  std::vector<uint8_t> img;
  if (song_path().empty() || !qor::read_whole_file(song_path().c_str(), img, size_t(1) << 24))
    return st.SkipWithError("module writer missing");
  Mod* song = new Mod();
  if (!ReadMusicMem(reinterpret_cast<const char*>(img.data()), int32_t(img.size()), song))
    return st.SkipWithError("song refused");
  CalculesPeriodes();
  PrecalcSaturation();
  for (int16_t*& b : ptrVoices) b = new int16_t[size_t(VOICE_BUFFER_FRAMES) * 2]();
  ActualBufferToBeMixed = new int16_t[size_t(OFFLINE_BLOCK_FRAMES) * 2]();
  int64_t sum = 0;
  for (auto _ : st) {
    base = 0;
    StartSong(song);
    MASTERVOLUME = 1.0f;
    for (int s = 0; s < seconds * 10; s++) sum += MixNextGenerate(song, MIXER_BLOCK_FRAMES)[0];
  }
  benchmark::DoNotOptimize(sum);
  for (int16_t*& b : ptrVoices) delete[] b, b = nullptr;
  delete[] ActualBufferToBeMixed;
  ActualBufferToBeMixed = nullptr;
  FreeModSong(song);
}

void BM_Xm60s_Own(benchmark::State& st) { render_ours(st, 60); }

void BM_Xm60s_Libxmp(benchmark::State& st) {
  if (song_path().empty()) return st.SkipWithError("module writer missing");
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module(ctx, const_cast<char*>(song_path().c_str())) != 0) return st.SkipWithError("libxmp refused it");
  std::vector<int16_t> block(size_t(MIXER_BLOCK_FRAMES) * 2);
  for (auto _ : st) {
    xmp_start_player(ctx, 44100, 0);
    xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    for (int s = 0; s < 600; s++) xmp_play_buffer(ctx, block.data(), int(block.size() * 2), 0);
    xmp_end_player(ctx);
  }
  xmp_release_module(ctx);
  xmp_free_context(ctx);
}

void BM_Voices32_30s_Own(benchmark::State& st) { render_ours(st, 30); }

// 32 looping sources of a one-period tone at spread pitches, mixed by the
// loopback device into 30 s of stereo.
void BM_Voices32_30s_OpenAL(benchmark::State& st) {
  std::vector<int16_t> tone(64);
  for (int i = 0; i < 64; i++) tone[size_t(i)] = int16_t(12000 * std::sin(2 * M_PI * i / 64));
  ALuint buffer = 0, sources[32] = {};
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), int(tone.size() * 2), 16726);
  alGenSources(32, sources);
  for (int i = 0; i < 32; i++) {
    alSourcei(sources[i], AL_BUFFER, int(buffer));
    alSourcei(sources[i], AL_LOOPING, AL_TRUE);
    alSourcef(sources[i], AL_PITCH, 0.5f + float(i) / 20.0f);
    alSourcePlay(sources[i]);
  }
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(device, "alcRenderSamplesSOFT"));
  std::vector<int16_t> block(size_t(MIXER_BLOCK_FRAMES) * 2);
  for (auto _ : st)
    for (int s = 0; s < 300; s++) render(device, block.data(), MIXER_BLOCK_FRAMES);
  alDeleteSources(32, sources);
  alDeleteBuffers(1, &buffer);
}

BENCHMARK(BM_Xm60s_Own)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_Xm60s_Libxmp)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_Voices32_30s_Own)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_Voices32_30s_OpenAL)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(3, 1));

}  // namespace

int main(int argc, char** argv) {
  sound_device_hooks.open = open_loopback;
  sound_device_hooks.attributes = kAttributes;
  InitSound();
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  std::printf("60 s 32-channel XM, libxmp / ours: %.2f (aim: at least 1)\n", rep.Of("BM_Xm60s_Libxmp") / rep.Of("BM_Xm60s_Own"));
  std::printf("30 s of 32 voices, OpenAL loopback / ours: %.2f (aim: at least 1)\n",
              rep.Of("BM_Voices32_30s_OpenAL") / rep.Of("BM_Voices32_30s_Own"));
  DeInitSound();
  return qor_bench::Exit();
}
