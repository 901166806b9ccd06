// The shared random table and the world up vector.
#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/matrix.h"
#include "foundation/random.h"

// The generator recomputed here with 64-bit arithmetic reduced by hand, so a
// slip in the table's unsigned wrap would show.
TEST(Random, TableIsTheLinearCongruentialSequence) {
  uint64_t x = 1;
  for (int k = 0; k < RAND_TABLE_SIZE; k++) {
    x = (x * 214013 + 2531011) % 4294967296ull;
    ASSERT_EQ(FILE_RAND[k], static_cast<int32_t>((x / 65536) % 32768)) << k;
  }
  const int32_t first[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int k = 0; k < 8; k++) EXPECT_EQ(FILE_RAND[k], first[k]);
}

TEST(Random, AleaWrapsAt65536) {
  int32_t saved = pos_RAND;
  pos_RAND = 0;
  const int first[] = {41, 18467, 6334, 26500, 19169};
  for (int v : first) EXPECT_EQ(DudedIzov::alea(), v);
  pos_RAND = 65535;
  EXPECT_EQ(DudedIzov::alea(), FILE_RAND[65535]);
  EXPECT_EQ(pos_RAND, 0);
  EXPECT_EQ(DudedIzov::alea(), 41);
  pos_RAND = 0;
  for (int i = 0; i < RAND_TABLE_SIZE; i++) {
    int v = DudedIzov::alea();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
  EXPECT_EQ(DudedIzov::alea(), 41);  // the 65,537th value is the first again
  pos_RAND = saved;
}

TEST(Random, WorldUp) {
  CVector saved = up;
  EXPECT_EQ(up.x, 0.0f);
  EXPECT_EQ(up.y, -1.0f);
  EXPECT_EQ(up.z, 0.0f);
  Init_WorldUp(0, 2, 0);
  EXPECT_EQ(up.y, 2.0f);  // not normalised
  // The builders still make unit axes from it.
  CMatrix M;
  M.Id();
  M.Orientation_y(CVector{0, 0, 0}, CVector{1, 0.2f, 0});
  for (int r = 0; r < 3; r++) EXPECT_NEAR(M.row(r).Norme(), 1.0f, 1e-4) << r;
  up = saved;
}
