// Random-number built-ins: draws from the shared replayable stream, one
// built-in on a private clock-seeded generator, and the random texture.
#include <cstring>
#include <ctime>
#include <random>

#include "foundation/checked.h"
#include "foundation/random.h"
#include "script/runtime/builtins.h"
#include "script/runtime/hooks.h"
#include "script/runtime/runtime.h"

uint8_t ptr_rand[RANDOM_TEXTURE_BYTES];
uint8_t ptr_rand_backup[RANDOM_TEXTURE_BYTES];
int32_t initrand = 0;

const int32_t perm[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225,
    140, 36,  103, 30,  69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148,
    247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203, 117, 35,  11,  32,
    57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175,
    74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122,
    60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,
    65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169,
    200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,
    52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212,
    207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213,
    119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104,
    218, 246, 97,  228, 251, 34,  242, 193, 238, 210, 144, 12,  191, 179, 162, 241,
    81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,  181, 199, 106, 157,
    184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,
    222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180,
};

namespace {

constexpr float kInv32767 = 1.0f / 32767.0f;
constexpr float kTwoOver32767 = 2.0f / 32767.0f;
constexpr int kChannelR = 0;
constexpr int kChannelG = 1;

int32_t next_entry() {
  int32_t v = FILE_RAND[pos_RAND & 0xFFFF];
  pos_RAND = (pos_RAND + 1) & 0xFFFF;
  return v;
}

// One entry below the threshold, else two combined into a 30-bit value.
uint32_t draw(int32_t range, int32_t threshold) {
  uint32_t v = static_cast<uint32_t>(next_entry());
  if (range >= threshold) v += static_cast<uint32_t>(next_entry()) * 32768u;
  return v;
}

// Private generator of getRealRandom: the shared libc rand would be reseeded
// or drawn from by any other code of the process.
std::minstd_rand& real_generator() {
  static std::minstd_rand gen;
  return gen;
}

int texel_channel(Variable* v, int channel) {
  int x = v[0].value_int, y = v[1].value_int;
  if (!qor::in_range(x, RANDOM_TEXTURE_SIZE) || !qor::in_range(y, RANDOM_TEXTURE_SIZE))
    return -1;
  return ptr_rand[(y * RANDOM_TEXTURE_SIZE + x) * 4 + channel];
}

}  // namespace

void initrandom() { pos_RAND = 0; }

void random_texture_rebuild_green() {
  const int n = RANDOM_TEXTURE_SIZE;
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      int to = ((y + PRIME2) % n) * n + (x + PRIME1) % n;
      ptr_rand[to * 4 + kChannelG] = ptr_rand[(y * n + x) * 4 + kChannelR];
    }
}

void random_texture_init(const uint8_t* noise) {
  memset(ptr_rand, 0, sizeof ptr_rand);
  for (int i = 0; i < RANDOM_TEXTURE_SIZE * RANDOM_TEXTURE_SIZE; i++)
    ptr_rand[i * 4 + kChannelR] = noise[i];
  random_texture_rebuild_green();
  memcpy(ptr_rand_backup, ptr_rand, sizeof ptr_rand);
}

int32_t script_rand(Variable* v) {
  int32_t range = v[0].value_int;
  if (range == 0) return 0;
  return static_cast<int32_t>(draw(range, 0x8000) % static_cast<uint32_t>(range));
}

int32_t script_randsign(Variable* v) {
  int32_t range = v[0].value_int;
  if (range == 0) return 0;
  // Twice the range in 64 bits: in int arithmetic 2 * range overflows past
  // 2^30. A negative range keeps its unsigned 32-bit modulus, where INT_MIN
  // would give 0: that one stands for 2^32.
  uint64_t modulus = static_cast<uint32_t>(2 * static_cast<int64_t>(range));
  if (modulus == 0) modulus = uint64_t{1} << 32;
  uint64_t u = draw(range, 0x4000) % modulus;
  return static_cast<int32_t>(static_cast<int64_t>(u) - range);
}

float script_floatrand(Variable*) { return static_cast<float>(next_entry()) * kInv32767; }

float script_floatrand2(Variable* v) {
  return static_cast<float>(next_entry()) * kInv32767 * v[0].value_float;
}

float script_floatrand3(Variable* v) {
  float sc = v[0].value_float;
  return static_cast<float>(next_entry()) * kTwoOver32767 * sc - sc;
}

int32_t script_ofs_rand(Variable*) { return pos_RAND; }

int32_t script_raz_rand(Variable*) {
  initrandom();
  return 0;
}

void ScriptSeedRealRandom(unsigned seed) {
  real_generator().seed(seed);
  initrand = 1;
}

int32_t script_getrandom(Variable* v) {
  if (!initrand) {
    real_generator().seed(static_cast<unsigned>(time(nullptr)));
    initrand = 1;
  }
  int32_t range = v[0].value_int;
  if (range == 0) return 0;
  // minstd draws lie in 1..2^31-2: non-negative like rand's.
  int64_t r = static_cast<int64_t>(real_generator()()) % range;
  return static_cast<int32_t>(r < 0 ? -r : r);
}

int32_t script_texture_rand(Variable*) {
  if (!engine_hooks.upload_random_texture) return -1;
  return engine_hooks.upload_random_texture(ptr_rand, RANDOM_TEXTURE_SIZE, RANDOM_TEXTURE_SIZE) ? 0
                                                                                                 : -1;
}

int32_t script_reset_rand(Variable*) {
  memcpy(ptr_rand, ptr_rand_backup, sizeof ptr_rand);
  return 0;
}

int32_t script_shake_rand(Variable* v) {
  for (int k = 0; k < v[0].value_int; k++)
    for (int i = 0; i < RANDOM_TEXTURE_SIZE * RANDOM_TEXTURE_SIZE; i++) {
      uint8_t& r = ptr_rand[i * 4 + kChannelR];
      r = static_cast<uint8_t>(perm[r] & 0xFF);
    }
  random_texture_rebuild_green();
  return 0;
}

int32_t script_get_prime_rand_texture1(Variable* v) { return texel_channel(v, kChannelR); }
int32_t script_get_prime_rand_texture2(Variable* v) { return texel_channel(v, kChannelG); }
