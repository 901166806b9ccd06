#pragma once
// Key-range animations of the text-animation list: an entry names a world
// object whose bone tree, or an added object whose morph keys, the list's
// player plays step by step. Step i plays frames [frameStart, frameEnd)
// with the key running linearly from keyFirst to keyLast.
#include <cstdint>

constexpr int KEY_RANGE_ENTRIES = 128;
constexpr int KEY_RANGE_STEPS = 64;
constexpr int32_t KEY_RANGE_BONES = 64;   // `flags`: a bone animation
constexpr int32_t KEY_RANGE_MORPH = 128;  // `flags`: a morph animation

struct KeyRangeStep {
  int32_t frameStart = -1, frameEnd = -1;
  int32_t keyFirst = -1, keyLast = -1;
};

struct KeyRangeEntry {
  int32_t flags = 0;
  float speed = 0;
  int32_t target = -1;
  int32_t slotCount = 0;
  KeyRangeStep steps[KEY_RANGE_STEPS];
};

extern KeyRangeEntry list_text[KEY_RANGE_ENTRIES];
