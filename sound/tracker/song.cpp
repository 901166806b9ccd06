// The period tables, the song list and the format tests of modules.
#include "sound/tracker/song.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/bytereader.h"

Mod* Liste_mods[MOD_LIST_SIZE];
int32_t Liste_mods_nm = 0;
int32_t Liste_mods_n = 0;
Mod* SONG = nullptr;
Mod TempSong;
std::mutex ModPlayerLock;
bool ModPlayerRunning = false;
int32_t plusieurs_mod = 0;
int32_t new_song = 0;
int32_t chn = 0;
std::atomic<int32_t> NVoices{0};

const int32_t PeriodTabXM[128] = {
    15356, 15245, 15136, 15027, 14919, 14811, 14705, 14599, 14494, 14390, 14286, 14183, 14081, 13980, 13879, 13780,
    13680, 13582, 13484, 13387, 13291, 13195, 13100, 13006, 12913, 12820, 12727, 12636, 12545, 12455, 12365, 12276,
    12188, 12100, 12013, 11927, 11841, 11756, 11671, 11587, 11504, 11421, 11339, 11257, 11176, 11096, 11016, 10937,
    10858, 10780, 10702, 10625, 10549, 10473, 10398, 10323, 10249, 10175, 10102, 10029, 9957,  9885,  9814,  9743,
    9673,  9604,  9535,  9466,  9398,  9330,  9263,  9197,  9130,  9065,  8999,  8935,  8870,  8807,  8743,  8680,
    8618,  8556,  8494,  8433,  8373,  8312,  8253,  8193,  8134,  8076,  8018,  7960,  7903,  7846,  7789,  7733,
    7678,  7622,  7568,  7513,  7459,  7405,  7352,  7299,  7247,  7195,  7143,  7091,  7040,  6990,  6939,  6890,
    6840,  6791,  6742,  6693,  6645,  6597,  6550,  6503,  6456,  6410,  6363,  6318,  6272,  6227,  6182,  6138};
int32_t Periods[16][120];
int32_t PeriodsS3M[16][120];

namespace {

int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

int32_t Periode(int note, int finetune) {
  if (note < 0) note = 0;
  finetune = finetune < -128 ? -128 : (finetune > 127 ? 127 : finetune);
  const int i = (note % 12) * 8 + floor_div(finetune, 16) + 8;
  const int32_t a = PeriodTabXM[i], b = PeriodTabXM[i + 1];
  int32_t A = 0, B = 0;
  if (note < 12) {
    A = 4 * a;
    B = 4 * b;
  } else {
    const int32_t d = int32_t(1) << std::min(note / 12 - 1, 30);
    A = 2 * a / d;
    B = 2 * b / d;
  }
  const float x = float((finetune + 128) % 16) / 16.0f;
  return static_cast<int32_t>(float(A) + float(B - A) * x);
}

float FrequenceHz(int32_t period) { return period ? 28634112.0f / float(period) : 0.0f; }

// The tables depend on nothing but PeriodTabXM: the first call fills them,
// and the later ones (every reader and every player start asks) find them
// filled.
void CalculesPeriodes() {
  static std::once_flag filled;
  std::call_once(filled, [] {
    for (int r = 0; r < 16; r++)
      for (int n = 0; n < 120; n++) {
        const int32_t p = n < MOD_NOTES ? Periode(n, 8 * r - 64) : 0;
        Periods[r][n] = p / 4;
        PeriodsS3M[r][n] = p / 2;
      }
  });
}

void FreeTempModSong(Mod* song) {
  if (!song) return;
  if (song->patterns) {
    for (int p = 0; p < song->nbPatterns; p++)
      for (ModCell*& c : song->patterns[p].channels) delete[] c;
    delete[] song->patterns;
  }
  for (Sample& s : song->samples) delete[] s.data;
  for (ModInstrument& ins : song->instruments) {
    if (!ins.samples) continue;
    for (int k = 0; k < ins.nbSamples; k++) delete[] ins.samples[k].data;
    delete[] ins.samples;
  }
  // Every field reads 0 again, as in a new record.
  song->~Mod();
  new (song) Mod();
}

void FreeModSong(Mod* song) {
  if (!song) return;
  FreeTempModSong(song);
  delete song;
}

void InitMods() {
  std::lock_guard<std::mutex> hold(ModPlayerLock);  // a running mixer then plays silence
  FreeModList();
  CalculesPeriodes();
}

void FreeModList() {
  for (int i = 0; i < Liste_mods_nm; i++) FreeModSong(Liste_mods[i]);
  std::memset(Liste_mods, 0, sizeof Liste_mods);
  Liste_mods_nm = Liste_mods_n = 0;
  SONG = nullptr;
  plusieurs_mod = 0;
}

bool IsMusicFileAnS3MMem(const char* data, int32_t size) {
  return data && size >= 48 && std::memcmp(data + 44, "SCRM", 4) == 0;
}

bool IsMusicFileAnXmMem(const char* data, int32_t size) {
  return data && size >= 10 && std::memcmp(data, "Extended M", 10) == 0;
}

int MODFileTypeMem(const char* data, int32_t size) {
  char head[1212] = {};
  if (data && size > 0) std::memcpy(head, data, size_t(std::min<int32_t>(size, sizeof head)));
  const char* tag = head + 1080;
  chn = 0;
  auto is = [&](const char* t) { return std::memcmp(tag, t, 4) == 0; };
  if (is("M.K.") || is("FLT4") || is("4FLT")) return 4;
  if (is("FLT8") || is("8FLT")) return 8;
  if (is("6CHN")) return chn = 1, 6;
  if (is("8CHN")) return chn = 1, 8;
  if (is("16CH")) return chn = 1, 16;
  if (std::memcmp(head + 1208, "16CH", 4) == 0) return 272;
  return 0;
}

bool ReadMusicMem(const char* data, int32_t size, Mod* song) {
  if (!data || size <= 0) return false;
  CalculesPeriodes();  // the MOD notes and the S3M finetunes come from the tables
  bool ok = false;
  if (IsMusicFileAnS3MMem(data, size)) {
    ok = ReadS3MSongMem(data, size, song);
  } else if (IsMusicFileAnXmMem(data, size)) {
    ok = ReadXMSongMem(data, size, song);
  } else {
    ok = ReadModSongMem(data, size, song);
  }
  if (!ok) FreeTempModSong(song);
  return ok;
}

int AddMusicMem(const char* data, int32_t size) {
  Mod* song = new Mod();
  if (!ReadMusicMem(data, size, song)) {
    delete song;
    return -1;
  }
  // The mixer reads the list and the current song under this lock.
  std::lock_guard<std::mutex> hold(ModPlayerLock);
  if (Liste_mods_nm >= MOD_LIST_SIZE) {
    FreeModSong(song);
    return -1;
  }
  const int index = Liste_mods_nm++;
  Liste_mods[index] = song;
  plusieurs_mod = 1;
  // A song added while the player runs does not replace the one playing.
  if (!ModPlayerRunning) {
    SONG = Liste_mods[0];
    new_song = 0;
  }
  return index;
}

Mod* TempMusicMem(const char* data, int32_t size) {
  FreeTempModSong(&TempSong);
  ReadMusicMem(data, size, &TempSong);
  return &TempSong;
}

void TempFreeMem() { FreeTempModSong(&TempSong); }

int AddMusic(const char* path) {
  std::vector<uint8_t> bytes;
  if (!qor::read_whole_file(path, bytes, size_t(64) << 20) || bytes.empty()) return -1;
  return AddMusicMem(reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()));
}
