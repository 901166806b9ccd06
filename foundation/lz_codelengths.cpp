// Code lengths for the dynamic blocks: a Huffman code built over the used
// symbols in frequency order, then brought within the length limit by
// moving leaves down while keeping the code complete.
#include <algorithm>
#include <cstring>

#include "foundation/lzcompress.h"

namespace {

// Huffman code lengths of m leaves sorted by ascending weight, counted per
// length into count[0..]. Two queues: the sorted leaves and the internal
// nodes, which are made in ascending weight order.
void huffman_length_counts(const uint32_t* weight_sorted, int m, int* count, int count_size) {
  uint64_t weight[2 * 288];
  int parent[2 * 288];
  for (int i = 0; i < m; i++) weight[i] = weight_sorted[i];
  int leaf = 0, inner = m;
  for (int next = m; next < 2 * m - 1; next++) {
    int pick[2];
    for (int k = 0; k < 2; k++) {
      if (leaf < m && (inner >= next || weight[leaf] <= weight[inner]))
        pick[k] = leaf++;
      else
        pick[k] = inner++;
    }
    weight[next] = weight[pick[0]] + weight[pick[1]];
    parent[pick[0]] = parent[pick[1]] = next;
  }
  // Depths from the root (the last node) down; parents come after children.
  int depth[2 * 288];
  depth[2 * m - 2] = 0;
  for (int i = 2 * m - 3; i >= 0; i--) depth[i] = depth[parent[i]] + 1;
  for (int i = 0; i < m; i++) count[std::min(depth[i], count_size - 1)]++;
}

}  // namespace

void LZCOMPRESS::code_lengths(const uint32_t* freq, int n, int max_length, uint8_t* lengths, int min_codes) {
  memset(lengths, 0, (size_t)n);
  // Ascending frequency, ties by symbol so the result is reproducible: one
  // key per used symbol, its frequency above its 9-bit symbol number, so a
  // plain integer sort orders them.
  uint64_t key[288];
  int m = 0;
  for (int i = 0; i < n; i++)
    if (freq[i]) key[m++] = ((uint64_t)freq[i] << 9) | (uint64_t)i;
  if (m == 0) return;
  if (m == 1) {
    int only = (int)(key[0] & 511);
    lengths[only] = 1;
    if (min_codes >= 2) lengths[only == 0 ? 1 : 0] = 1;
    return;
  }
  std::sort(key, key + m);
  int order[288];
  uint32_t w[288];
  for (int i = 0; i < m; i++) {
    order[i] = (int)(key[i] & 511);
    w[i] = freq[order[i]];
  }

  // count[l] leaves of length l; everything deeper than the limit is first
  // put at the limit, which over-subscribes the code.
  int count[300] = {};
  huffman_length_counts(w, m, count, 300);
  for (int l = max_length + 1; l < 300; l++) {
    count[max_length] += count[l];
    count[l] = 0;
  }
  // Kraft sum in units of 2^-max_length; the code is complete at exactly
  // 2^max_length. Each step removes a leaf at the limit and splits a leaf
  // just above it into two one level down: one unit less, leaf count kept.
  uint64_t total = 0;
  for (int l = 1; l <= max_length; l++) total += (uint64_t)count[l] << (max_length - l);
  while (total > (1ull << max_length)) {
    count[max_length]--;
    for (int l = max_length - 1; l > 0; l--)
      if (count[l]) {
        count[l]--;
        count[l + 1] += 2;
        break;
      }
    total--;
  }
  // The least frequent symbols take the longest codes.
  int k = 0;
  for (int l = max_length; l >= 1; l--)
    for (int c = 0; c < count[l]; c++) lengths[order[k++]] = (uint8_t)l;
}
