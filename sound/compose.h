#pragma once
// Sounds held in memory and cut at their silences, from which scripts
// compose new sounds: 128 rows, each 16-bit mono samples at 44,100 Hz and
// up to 512 ranges (start, end) of sound between silences.
#include <cstdint>
#include <vector>

constexpr int COMPOS_ROWS = 128;
constexpr int COMPOS_RANGES = 512;
// Elements of a composition list that stand for silences, not ranges.
constexpr int32_t COMPOSE_SHORT_SILENCE = 666;  // 4,410 samples
constexpr int32_t COMPOSE_LONG_SILENCE = 555;   // 10,000 samples

struct ComposRow {
  std::vector<int16_t> samples;
  int32_t ranges[COMPOS_RANGES][2] = {};
  int32_t last = -1;  // index of the last valid range, -1 for none
  int32_t rate = 0;
};

extern ComposRow Compos[COMPOS_ROWS];
extern float SILENT_SEUIL;  // a sample is loud above it
extern float SILENT_PLAGE;  // samples of a silent window

// The row c; null outside 0..127.
ComposRow* ComposAt(int c);
// Cuts the row at its silent windows; the ranges past the 512th stay in
// the last one.
void TagSilences(ComposRow* row);
// The samples of a composition list (range numbers, 666 and 555, ending at
// the first negative element or the list's end), silent zero samples after
// each range; false for an empty list, a range the row does not have, or an
// empty or oversized result.
bool ComposeSamples(const ComposRow& row, const int32_t* list, int64_t elements, int silent,
                    std::vector<int16_t>* out);
// Every sample times mul, truncated toward zero and saturated.
void ScaleSamples(std::vector<int16_t>* samples, float mul);
