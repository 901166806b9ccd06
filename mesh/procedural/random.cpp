// The table is this engine's own: the first twelve and last four entries
// are fixed values, the rest come from a 32-bit linear congruential
// generator run at compile time, so it is the same on every build.
#include "mesh/procedural/random.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 1000> make_table() {
  std::array<uint32_t, 1000> t{};
  uint32_t x = 20231217u;
  for (uint32_t& v : t) {
    x = x * 1664525u + 1013904223u;
    v = (x >> 9) & 0x7FFF;
  }
  const uint32_t head[12] = {13716, 19932, 25452, 2741, 4954, 6813, 2862, 10396, 15460, 20615, 10904, 2599};
  const uint32_t tail[4] = {14676, 25395, 28641, 29986};
  for (int i = 0; i < 12; i++) t[i] = head[i];
  for (int i = 0; i < 4; i++) t[996 + i] = tail[i];
  return t;
}

constexpr std::array<uint32_t, 1000> TABLE = make_table();

}  // namespace

const uint32_t* const FILE_random_values = TABLE.data();

constinit CRandomManager hazard(CRandomManager::Table{TABLE.data(), static_cast<int32_t>(TABLE.size())});

CRandomManager::CRandomManager(int, int n) {
  count = n > 0 ? n : 1;
  uint32_t* copy = new uint32_t[count];
  const int entries = SIZE_random_values / 4;
  for (int i = 0; i < count; i++) copy[i] = TABLE[i % entries];
  values = copy;
}

CRandomManager::~CRandomManager() {
  if (owned) delete[] values;
  values = nullptr;
  count = 0;
}

int CRandomManager::init(int seed) {
  index = (int)(((int64_t)seed % count + count) % count);
  return 0;
}

uint32_t CRandomManager::getRand() {
  const uint32_t v = values[index];
  index = (index + 1) % count;
  return v;
}

int CRandomManager::getRand(int a) {
  const uint32_t v = values[index];
  index = (index + 10) % count;
  if (a < 1) return 0;
  return (int)(v % (2u * (uint32_t)a)) - a;
}

uint32_t CRandomManager::getRaw10() {
  const uint32_t v = values[index];
  index = (index + 10) % count;
  return v;
}
