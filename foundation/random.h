#pragma once
// The program-wide random source and world up vector. Every generator and
// script random function draws from one reproducible table, so a scene gives
// the same placements on every run; scripts restart it by setting pos_RAND
// back to 0.
#include <cstdint>

#include "foundation/maths.h"

constexpr int RAND_TABLE_SIZE = 65536;

// Entry k is the output of step k + 1 of x = x * 214013 + 2531011 (mod 2^32)
// from x = 1, the output being (x >> 16) & 0x7FFF.
extern const int32_t* const FILE_RAND;
// Index of the next entry to read, always in 0..65535. Not thread-safe: the
// engine draws from one thread at a time.
extern int32_t pos_RAND;
// The world up vector, (0, -1, 0) at start (the world's Y axis points down).
extern CVector up;

struct DudedIzov {
  // The entry at pos_RAND (0..32767); the index then advances, wrapping at
  // 65536.
  static int alea();
};

// Sets the world up vector as given; it is not normalised.
void Init_WorldUp(float x, float y, float z);
