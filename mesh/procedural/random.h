#pragma once
// A deterministic source of pseudo-random integers for procedural trees: a
// cyclic copy of a fixed table of 1,000 values (0 .. 32,767) built into the
// program, read from a position that a seed sets. The same seed gives the
// same sequence on every run and machine.
#include <cstdint>

constexpr int SIZE_random_values = 4000;  // bytes of the table
extern const uint32_t* const FILE_random_values;  // 1,000 entries

class CRandomManager {
 public:
  const uint32_t* values = nullptr;
  int32_t count = 0;
  int32_t index = 0;

  // n entries, entry i = table[i mod 1,000]; the first argument is unused.
  CRandomManager(int unused, int n);
  // The table itself, read in place and never freed: the shared sequence is
  // built by the compiler, with nothing to copy at start or free at exit.
  struct Table {
    const uint32_t* entries;
    int32_t count;
  };
  constexpr explicit CRandomManager(Table t) : values(t.entries), count(t.count), owned(false) {}
  ~CRandomManager();
  CRandomManager(const CRandomManager&) = delete;
  CRandomManager& operator=(const CRandomManager&) = delete;

  // index = seed mod count; a negative seed wraps into 0 .. count-1.
  int init(int seed);
  // The value at index; index advances by 1.
  uint32_t getRand();
  // (v mod 2a) - a on unsigned values, so -a .. a-1; index advances by 10.
  // An a below 1 has no range: 0, and index still advances.
  int getRand(int a);
  // The value at index, index advanced by 10 (the trees' ten-step draw).
  uint32_t getRaw10();

 private:
  bool owned = true;  // values is this object's copy
};

// The program's shared sequence: 1,000 entries, index 0 at start.
extern CRandomManager hazard;
