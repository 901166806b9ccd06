// Silence cutting and composition of the in-memory sound rows.
#include "sound/compose.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/checked.h"
#include "sound/sound_files.h"

ComposRow Compos[COMPOS_ROWS];
float SILENT_SEUIL = 16.0f;
float SILENT_PLAGE = 1024.0f;

namespace {

constexpr int64_t SHORT_SILENCE_SAMPLES = 4410;
constexpr int64_t LONG_SILENCE_SAMPLES = 10000;

// For every index, the first index at or after it where three loud samples
// in a row start (n when none does): one backward pass, so that each window
// test afterwards is a subtraction.
std::vector<int32_t> next_loud_triples(const std::vector<int16_t>& s, float threshold) {
  const int32_t n = static_cast<int32_t>(s.size());
  std::vector<int32_t> next(static_cast<size_t>(n) + 1, n);
  auto loud = [&](int32_t i) { return float(std::abs(int32_t(s[size_t(i)]))) > threshold; };
  for (int32_t i = n - 1; i >= 0; i--) {
    const bool triple = i + 2 < n && loud(i) && loud(i + 1) && loud(i + 2);
    next[size_t(i)] = triple ? i : next[size_t(i) + 1];
  }
  return next;
}

}  // namespace

ComposRow* ComposAt(int c) { return qor::slot(Compos, c); }

void TagSilences(ComposRow* row) {
  const int32_t n = static_cast<int32_t>(row->samples.size());
  const float W = SILENT_PLAGE;
  const std::vector<int32_t> next = next_loud_triples(row->samples, SILENT_SEUIL);
  int k = 0;
  row->ranges[0][0] = 0;
  int32_t j = 0;
  while (j < n) {
    // From here on no window fits before the end.
    if (float(j) + 2.0f + W >= float(n)) break;
    const int32_t to_loud = next[size_t(j)] - j;
    if (W > 0 && float(to_loud) < W) {
      j++;
      continue;
    }
    // Without a window length every place is silent; a loud place still
    // starts no silence, so each silence has a length.
    if (to_loud == 0) {
      j++;
      continue;
    }
    if (k == COMPOS_RANGES - 1) break;  // the rest stays in the last range
    row->ranges[k][1] = j;
    k++;
    j = std::min(next[size_t(j)], n - 1);
    row->ranges[k][0] = j;
  }
  row->ranges[k][1] = n;
  row->last = k;
}

namespace {

// The samples [start, end) of range r, clamped to the row; false when the
// row has no range r.
bool range_of(const ComposRow& row, int32_t r, int64_t* start, int64_t* end) {
  if (r < 0 || r > row.last || r >= COMPOS_RANGES) return false;
  const int64_t n = static_cast<int64_t>(row.samples.size());
  *start = std::clamp<int64_t>(row.ranges[r][0], 0, n);
  *end = std::clamp<int64_t>(row.ranges[r][1], *start, n);
  return true;
}

}  // namespace

bool ComposeSamples(const ComposRow& row, const int32_t* list, int64_t elements, int silent,
                    std::vector<int16_t>* out) {
  out->clear();
  if (!list || elements <= 0 || list[0] < 0) return false;
  const int64_t gap = std::max(silent, 0);
  int64_t length = 0, used = 0;
  for (; used < elements && list[used] >= 0; used++) {
    const int32_t e = list[used];
    int64_t a = 0, b = 0;
    if (e == COMPOSE_SHORT_SILENCE) length += SHORT_SILENCE_SAMPLES;
    else if (e == COMPOSE_LONG_SILENCE) length += LONG_SILENCE_SAMPLES;
    else if (range_of(row, e, &a, &b)) length += b - a + gap;
    else return false;
    if (length > int64_t(SOUND_MAX_SAMPLES)) return false;
  }
  if (length == 0) return false;
  out->assign(static_cast<size_t>(length), 0);
  int64_t at = 0;
  for (int64_t i = 0; i < used; i++) {
    const int32_t e = list[i];
    int64_t a = 0, b = 0;
    if (e == COMPOSE_SHORT_SILENCE) at += SHORT_SILENCE_SAMPLES;
    else if (e == COMPOSE_LONG_SILENCE) at += LONG_SILENCE_SAMPLES;
    else if (range_of(row, e, &a, &b)) {
      std::copy(row.samples.begin() + a, row.samples.begin() + b, out->begin() + at);
      at += b - a + gap;
    }
  }
  return true;
}

void ScaleSamples(std::vector<int16_t>* samples, float mul) {
  if (!(mul == mul)) mul = 0.0f;  // NaN
  for (int16_t& s : *samples) {
    const float v = std::clamp(float(s) * mul, -32768.0f, 32767.0f);
    s = static_cast<int16_t>(std::trunc(v));
  }
}
