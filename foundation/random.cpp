#include "foundation/random.h"

#include <array>

namespace {

constexpr std::array<int32_t, RAND_TABLE_SIZE> make_rand_table() {
  std::array<int32_t, RAND_TABLE_SIZE> t{};
  uint32_t x = 1;
  for (int k = 0; k < RAND_TABLE_SIZE; k++) {
    x = x * 214013u + 2531011u;
    t[k] = static_cast<int32_t>((x >> 16) & 0x7FFFu);
  }
  return t;
}

constinit const std::array<int32_t, RAND_TABLE_SIZE> rand_table = make_rand_table();

}  // namespace

const int32_t* const FILE_RAND = rand_table.data();
int32_t pos_RAND = 0;
CVector up = {0.0f, -1.0f, 0.0f};

int DudedIzov::alea() {
  int v = FILE_RAND[pos_RAND & 0xFFFF];
  pos_RAND = (pos_RAND + 1) & 0xFFFF;
  return v;
}

void Init_WorldUp(float x, float y, float z) { up.Init(x, y, z); }
