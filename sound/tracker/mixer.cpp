// The tracker mixer, its controls, the mixer thread, offline rendering and
// the WAV capture.
#include "sound/tracker/mixer.h"

#include <AL/al.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sound/ogg_stream.h"
#include "sound/sound_files.h"
#include "sound/tracker/player.h"

std::atomic<int32_t> SETMOD{-1};
std::atomic<int32_t> PLAYER_PARAMS{0};
std::atomic<int32_t> VOLUMEOP{-1};
std::atomic<float> MASTERVOLUMEMAX{1.0f};
std::atomic<float> VITESSE_VOLUME{0.1f};
std::atomic<int32_t> PLAYER_ON{0};
std::atomic<int32_t> EXITMIXER{0};
std::atomic<int32_t> TERMINATED{0};
int32_t LINEAR_FILTERING = 0;
int16_t* Saturation = nullptr;
int16_t* ActualBufferToBeMixed = nullptr;

namespace {

constexpr int SATURATION_ENTRIES = 131072;
constexpr int SATURATION_ZERO = 65536;
constexpr int QUEUED = 3;
// How often the thread looks at the stream's queue, as the Ogg stream's
// thread does: a block lasts 100 ms and a refill waits for two played
// blocks, so 2 ms loses nothing, where 100 us woke the thread some 5,000
// times a second and took that many turns from the main thread.
constexpr auto LOOK_PERIOD = std::chrono::milliseconds(2);

std::thread mixer_thread;
std::mutex wake_mutex;
std::condition_variable wake;
ALuint source_secondary = 0;
ALuint buffer_secondary[QUEUED] = {};
int32_t OLD_PLAYER_ON = 0;
FILE* f_save_to_wav = nullptr;
// Blocks the stream has queued, for those who wait on the thread.
int64_t queued_blocks = 0;
std::mutex queued_mutex;
std::condition_variable queued_changed;
int32_t len_save_to_wav = 0;

constexpr size_t kVoiceBytes = size_t(VOICE_BUFFER_FRAMES) * 4;

void allocate_voice_buffers() {
  for (int16_t*& b : ptrVoices)
    if (!b) b = NewVoiceBuffer();
  if (!ActualBufferToBeMixed) ActualBufferToBeMixed = new int16_t[size_t(OFFLINE_BLOCK_FRAMES) * 2]();
}

// Every buffer in ptrVoices here comes from NewVoiceBuffer: a heap block
// would not start on a page (the call fails and leaves it as it was) or,
// when it does, would lose the header of the block after it.
void clear_voice_buffers() {
  for (int16_t* b : ptrVoices)
    if (b) madvise(b, kVoiceBytes, MADV_DONTNEED);
  base = 0;
}

void volume_operation() {
  const float step = VITESSE_VOLUME;
  switch (VOLUMEOP.load()) {
    case 1:
      MASTERVOLUME -= step;
      if (MASTERVOLUME < 0) MASTERVOLUME = 0, VOLUMEOP = -1;
      break;
    case 2:
      MASTERVOLUME += step;
      if (MASTERVOLUME > 1) MASTERVOLUME = 1, VOLUMEOP = -1;
      break;
    case 3: MASTERVOLUME = 0, VOLUMEOP = -1; break;
    case 4: MASTERVOLUME = 1, VOLUMEOP = -1; break;
    default: break;
  }
  const float ceiling = MASTERVOLUMEMAX;
  if (MASTERVOLUME > ceiling) MASTERVOLUME = ceiling;
}

// Song switches between ticks: a request first, else the end of the song.
void follow_song_list() {
  if (!plusieurs_mod) return;
  const int requested = SETMOD.exchange(-1);
  if (requested >= 0 && requested < Liste_mods_nm && Liste_mods[requested]) {
    Liste_mods_n = requested;
    SONG = Liste_mods[requested];
    StartSong(SONG);
    clear_voice_buffers();
    return;
  }
  if (!new_song) return;
  if (PLAYER_PARAMS != 1 && Liste_mods_nm > 0) {
    Liste_mods_n = (Liste_mods_n + 1) % Liste_mods_nm;
    SONG = Liste_mods[Liste_mods_n];
  }
  StartSong(SONG);
}

// Sums half of each voice into the block with saturation after every
// voice, then moves what the voices hold past the block to their start.
// Voice by voice over the whole block: each sample still takes its voices
// in order. The saturation is the clamp the table holds (entry k is k -
// 65,536 held to +-32,767). The running sums stay within +-32,767, so they
// are 16-bit: a saturating 16-bit add (which holds at -32,768 and 32,767)
// then a floor of -32,767 is that clamp, eight samples at a time.
void mix_voices(int count, int voices) {
  const int n = 2 * count;
  int16_t* __restrict a = ActualBufferToBeMixed;
  std::memset(a, 0, size_t(n) * 2);
  for (int v = 0; v < voices; v++) {
    const int16_t* __restrict in = ptrVoices[v];
    int i = 0;
#if defined(__SSE2__)
    const __m128i floor = _mm_set1_epi16(-32767);
    for (; i + 8 <= n; i += 8) {
      const __m128i half = _mm_srai_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), 1);
      __m128i* at = reinterpret_cast<__m128i*>(a + i);
      _mm_storeu_si128(at, _mm_max_epi16(_mm_adds_epi16(_mm_loadu_si128(at), half), floor));
    }
#endif
    for (; i < n; i++) a[i] = int16_t(std::clamp(a[i] + (in[i] >> 1), -32767, 32767));
  }
  const int rest = base - count;
  for (int16_t* b : ptrVoices)
    if (b && rest > 0) std::memmove(b, b + n, size_t(rest) * 4);
  base = rest > 0 ? rest : 0;
}

void capture(int count) {
  if (!f_save_to_wav) return;
  for (int i = 0; i < 2 * count; i++) {
    const uint16_t s = uint16_t(ActualBufferToBeMixed[i]);
    const uint8_t b[2] = {uint8_t(s), uint8_t(s >> 8)};
    std::fwrite(b, 1, 2, f_save_to_wav);
  }
  len_save_to_wav += 4 * count;
}

void mix_into(ALuint buffer) {
  {
    std::lock_guard<std::mutex> hold(ModPlayerLock);
    MixNext(MIXER_BLOCK_FRAMES);
    alBufferData(buffer, AL_FORMAT_STEREO16, ActualBufferToBeMixed, MIXER_BLOCK_FRAMES * 4, OUTPUT_RATE);
  }
  alSourceQueueBuffers(source_secondary, 1, &buffer);
  {
    std::lock_guard<std::mutex> g(queued_mutex);
    queued_blocks++;
  }
  queued_changed.notify_all();
}

void prime() {
  for (ALuint b : buffer_secondary) mix_into(b);
  alSourcePlay(source_secondary);
  OLD_PLAYER_ON = PLAYER_ON;
}

void create_stream() {
  alGenSources(1, &source_secondary);
  alGenBuffers(QUEUED, buffer_secondary);
}

void delete_stream() {
  alSourceStop(source_secondary);
  alDeleteSources(1, &source_secondary);
  alDeleteBuffers(QUEUED, buffer_secondary);
  source_secondary = 0;
}

void refill() {
  ALint processed = 0;
  alGetSourcei(source_secondary, AL_BUFFERS_PROCESSED, &processed);
  // One processed buffer stays queued until the next look.
  for (; processed >= 2 && !EXITMIXER; processed--) {
    ALuint b = 0;
    alSourceUnqueueBuffers(source_secondary, 1, &b);
    mix_into(b);
    ALint state = 0;
    alGetSourcei(source_secondary, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) alSourcePlay(source_secondary);
  }
}

void ThreadOwnMixerProc() {
  std::unique_lock<std::mutex> lock(wake_mutex);
  while (!EXITMIXER) {
    lock.unlock();
    if (!OLD_PLAYER_ON && PLAYER_ON) {
      delete_stream();
      create_stream();
      prime();
      OLD_PLAYER_ON = 1;
    }
    if (PLAYER_ON) refill();
    else OLD_PLAYER_ON = 0;
    lock.lock();
    wake.wait_for(lock, LOOK_PERIOD, [] { return EXITMIXER.load() != 0; });
  }
  TERMINATED++;
}

// Everything a song start gives the player, for the song's rendering.
void start_song_state(Mod* song) {
  StartSong(song);
  base = 0;
  SETMOD = -1;
}

// The player state that an offline rendering swaps out.
struct PlayerState {
  ModVoice voices[MOD_MAX_CHANNELS];
  int16_t* buffers[MOD_MAX_CHANNELS];
  float pans[MOD_MAX_CHANNELS];
  int32_t equalizer, left, right, filtering, on;
  float frequency, master;
  int32_t len_tick, voices_n, pattern_, raw_, ticks_, loop, jump, delay, base_, new_song_, pattern_end, setmod;
  Mod* song;
  std::vector<int16_t> mixed;
};

void save_state(PlayerState* s) {
  std::memcpy(s->voices, Voices, sizeof Voices);
  std::memcpy(s->buffers, ptrVoices, sizeof ptrVoices);
  std::memcpy(s->pans, pan, sizeof pan);
  s->equalizer = GET_EQUALIZER;
  s->left = ValueLeft;
  s->right = ValueRight;
  s->filtering = LINEAR_FILTERING;
  s->on = PLAYER_ON;
  s->frequency = frequencegenerale;
  s->master = MASTERVOLUME;
  s->len_tick = LEN_TICK;
  s->voices_n = NVoices;
  s->pattern_ = pattern;
  s->raw_ = raw;
  s->ticks_ = ticks;
  s->loop = looppattern;
  s->jump = raw_jump;
  s->delay = patterndelay;
  s->base_ = base;
  s->new_song_ = new_song;
  s->pattern_end = len_until_pattern_end;
  s->setmod = SETMOD;
  s->song = SONG;
  if (ActualBufferToBeMixed) s->mixed.assign(ActualBufferToBeMixed, ActualBufferToBeMixed + 2 * OFFLINE_BLOCK_FRAMES);
}

void restore_state(const PlayerState& s) {
  std::memcpy(Voices, s.voices, sizeof Voices);
  std::memcpy(ptrVoices, s.buffers, sizeof ptrVoices);
  std::memcpy(pan, s.pans, sizeof pan);
  GET_EQUALIZER = s.equalizer;
  ValueLeft = s.left;
  ValueRight = s.right;
  LINEAR_FILTERING = s.filtering;
  PLAYER_ON = s.on;
  frequencegenerale = s.frequency;
  MASTERVOLUME = s.master;
  LEN_TICK = s.len_tick;
  NVoices = s.voices_n;
  pattern = s.pattern_;
  raw = s.raw_;
  ticks = s.ticks_;
  looppattern = s.loop;
  raw_jump = s.jump;
  patterndelay = s.delay;
  base = s.base_;
  new_song = s.new_song_;
  len_until_pattern_end = s.pattern_end;
  SETMOD = s.setmod;
  SONG = s.song;
  if (ActualBufferToBeMixed && !s.mixed.empty())
    std::memcpy(ActualBufferToBeMixed, s.mixed.data(), s.mixed.size() * sizeof(int16_t));
}

PlayerState backup;

}  // namespace

// Voice buffers come straight from the kernel as zero pages: a voice writes
// the frames of its ticks, a block and a tick at most of the buffer's
// 176,912, and the pages it never writes cost no memory (32 voices of
// 700 KB). Clearing a buffer gives its pages back, which read as zeros.
int16_t* NewVoiceBuffer() {
  void* p = mmap(nullptr, kVoiceBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return static_cast<int16_t*>(p);
}

void FreeVoiceBuffer(int16_t* b) {
  if (b) munmap(b, kVoiceBytes);
}

void PrecalcSaturation() {
  if (Saturation) return;
  Saturation = new int16_t[SATURATION_ENTRIES];
  for (int k = 0; k < SATURATION_ENTRIES; k++)
    Saturation[k] = int16_t(std::clamp(k - SATURATION_ZERO, -32767, 32767));
}

void FreeSaturation() {
  delete[] Saturation;
  Saturation = nullptr;
}

const int16_t* MixNextGenerate(Mod* song, int count) {
  count = std::clamp(count, 0, OFFLINE_BLOCK_FRAMES);
  while (base < count) PlayTick(song);
  mix_voices(count, std::min<int>(song->nbChannels, MOD_MAX_CHANNELS));
  return ActualBufferToBeMixed;
}

const int16_t* MixNext(int count) {
  count = std::clamp(count, 0, OFFLINE_BLOCK_FRAMES);
  if (!SONG) {
    std::memset(ActualBufferToBeMixed, 0, size_t(count) * 4);
    capture(count);
    return ActualBufferToBeMixed;
  }
  NVoices = SONG->nbChannels;
  while (base < count) {
    volume_operation();
    PlayTick(SONG);
    follow_song_list();
  }
  mix_voices(count, std::min<int>(NVoices, MOD_MAX_CHANNELS));
  capture(count);
  if (GET_EQUALIZER) MeasureLevels(ActualBufferToBeMixed, count);
  return ActualBufferToBeMixed;
}

bool ModPlayerStarted() { return mixer_thread.joinable(); }

int64_t QueuedMusicBlocks() {
  std::lock_guard<std::mutex> g(queued_mutex);
  return queued_blocks;
}

bool WaitQueuedMusicBlocks(int64_t count, int timeout_ms) {
  std::unique_lock<std::mutex> g(queued_mutex);
  return queued_changed.wait_for(g, std::chrono::milliseconds(timeout_ms), [&] { return queued_blocks >= count; });
}

void InitModPlayer() {
  std::unique_lock<std::mutex> hold(ModPlayerLock);
  if (!SONG || mixer_thread.joinable()) return;
  base = 0;
  CalculesPeriodes();
  PrecalcSaturation();
  PLAYER_ON = 0;
  allocate_voice_buffers();
  clear_voice_buffers();
  start_song_state(SONG);
  MASTERVOLUME = 1.0f;
  PLAYER_ON = 1;
  EXITMIXER = 0;
  ModPlayerRunning = true;
  hold.unlock();
  // The stream starts primed, so it plays from the moment the player starts.
  create_stream();
  prime();
  mixer_thread = std::thread(ThreadOwnMixerProc);
}

namespace {

// Asks the mixer thread to end, joins it and lets its stream go.
void stop_mixer_thread() {
  if (!mixer_thread.joinable()) return;
  TERMINATED = 0;
  {
    std::lock_guard<std::mutex> g(wake_mutex);
    EXITMIXER = 1;
  }
  wake.notify_all();
  mixer_thread.join();
  delete_stream();
}

// A program that ends without FreeModPlayer (std::exit on another path)
// still joins the thread before its std::thread is destroyed, which would
// otherwise end the process with std::terminate. Defined after the thread
// and its wake-up, so it is destroyed before them.
struct JoinMixerAtExit {
  ~JoinMixerAtExit() { stop_mixer_thread(); }
} join_mixer_at_exit;

}  // namespace

void FreeModPlayer() {
  stop_mixer_thread();
  std::lock_guard<std::mutex> hold(ModPlayerLock);
  ModPlayerRunning = false;
  FreeModList();
  FreeSaturation();
  for (int16_t*& b : ptrVoices) {
    FreeVoiceBuffer(b);
    b = nullptr;
  }
  delete[] ActualBufferToBeMixed;
  ActualBufferToBeMixed = nullptr;
  base = 0;
  PLAYER_ON = 0;
}

void SetMod(int index) { SETMOD = index; }
void SetPlayerParam(int value) { PLAYER_PARAMS = value; }
void SetPlayerVolume(int operation) { VOLUMEOP = operation; }
void SetPlayerVolumeAt(float volume) {
  MASTERVOLUMEMAX = volume;
  VOLUMEOP = 5;
}
void SetVolumeIncrement(float step) { VITESSE_VOLUME = step; }
void SuspendModPlayer() { PLAYER_ON = 0; }
void ResumeModPlayer() { PLAYER_ON = 1; }

int GenerateSoundFromBuffer(const char* data, int32_t size, int position, int16_t* output, int seconds, bool whole) {
  if (!output || seconds <= 0) return 0;
  std::lock_guard<std::mutex> hold(ModPlayerLock);
  PlayerState saved;
  save_state(&saved);
  CalculesPeriodes();
  PrecalcSaturation();
  const bool own_mix_buffer = !ActualBufferToBeMixed;
  if (own_mix_buffer) ActualBufferToBeMixed = new int16_t[size_t(OFFLINE_BLOCK_FRAMES) * 2]();
  Mod* song = TempMusicMem(data, size);
  for (int16_t*& b : ptrVoices) b = NewVoiceBuffer();
  len_until_pattern_end = -1;
  start_song_state(song);
  PLAYER_ON = 1;
  MASTERVOLUME = 1.0f;
  pattern = position;
  const int64_t wanted = int64_t(seconds) * OFFLINE_BLOCK_FRAMES;
  int64_t written = 0;
  while (written < wanted) {
    const int16_t* block = MixNextGenerate(song, OFFLINE_BLOCK_FRAMES);
    int64_t take = std::min<int64_t>(OFFLINE_BLOCK_FRAMES, wanted - written);
    const bool ended = !whole && len_until_pattern_end >= 0;
    if (ended) take = std::min<int64_t>(take, len_until_pattern_end);
    if (whole) len_until_pattern_end = -1;
    std::memcpy(output + 2 * written, block, size_t(take) * 4);
    written += take;
    if (ended) break;
  }
  for (int16_t* b : ptrVoices) FreeVoiceBuffer(b);
  if (own_mix_buffer) {
    delete[] ActualBufferToBeMixed;
    ActualBufferToBeMixed = nullptr;
  }
  restore_state(saved);
  TempFreeMem();
  return int(written);
}

void BackupModPlayerState() {
  std::lock_guard<std::mutex> hold(ModPlayerLock);
  save_state(&backup);
}

void RestoreModPlayerState() {
  std::lock_guard<std::mutex> hold(ModPlayerLock);
  restore_state(backup);
}

bool SaveToWav(const char* path) {
  std::lock_guard<std::mutex> hold(ModPlayerLock);
  if (f_save_to_wav) std::fclose(f_save_to_wav);
  f_save_to_wav = path ? std::fopen(path, "wb") : nullptr;
  len_save_to_wav = 0;
  if (!f_save_to_wav) return false;
  // The sizes stay all ones until CloseSaveToWav writes them.
  uint8_t h[44];
  WavHeader(h, 2, OUTPUT_RATE, 0xFFFFFFFFu);
  std::memset(h + 4, 0xFF, 4);
  std::fwrite(h, 1, sizeof h, f_save_to_wav);
  return true;
}

void CloseSaveToWav() {
  std::lock_guard<std::mutex> hold(ModPlayerLock);
  if (!f_save_to_wav) return;
  uint8_t h[44];
  WavHeader(h, 2, OUTPUT_RATE, uint32_t(len_save_to_wav));
  std::fseek(f_save_to_wav, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, f_save_to_wav);
  std::fclose(f_save_to_wav);
  f_save_to_wav = nullptr;
}
