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

// The used symbols (n <= 288) in ascending frequency, ties in symbol order
// so the result is reproducible; returns their count. Frequencies below
// 2^16 (every block's) go through a radix sort of one or two byte passes,
// stable so the symbol order holds among equal ones.
int used_by_frequency(const uint32_t* freq, int n, int* order) {
  int tmp[288];
  int m = 0;
  uint32_t top = 0;
  for (int i = 0; i < n; i++)
    if (freq[i]) {
      tmp[m++] = i;
      top |= freq[i];
    }
  if (top > 0xFFFF) {
    std::stable_sort(tmp, tmp + m, [&](int a, int b) { return freq[a] < freq[b]; });
    memcpy(order, tmp, sizeof(int) * (size_t)m);
    return m;
  }
  const int passes = top > 0xFF ? 2 : 1;
  int* src = tmp;
  int* dst = order;
  for (int pass = 0; pass < passes; pass++) {
    const int shift = 8 * pass;
    int start[257] = {};
    for (int i = 0; i < m; i++) start[((freq[src[i]] >> shift) & 0xFF) + 1]++;
    for (int b = 0; b < 256; b++) start[b + 1] += start[b];
    for (int i = 0; i < m; i++) dst[start[(freq[src[i]] >> shift) & 0xFF]++] = src[i];
    std::swap(src, dst);
  }
  if (src != order) memcpy(order, src, sizeof(int) * (size_t)m);
  return m;
}

}  // namespace

void LZCOMPRESS::code_lengths(const uint32_t* freq, int n, int max_length, uint8_t* lengths, int min_codes) {
  memset(lengths, 0, (size_t)n);
  int order[288];
  int m = used_by_frequency(freq, n, order);
  if (m == 0) return;
  if (m == 1) {
    lengths[order[0]] = 1;
    if (min_codes >= 2) lengths[order[0] == 0 ? 1 : 0] = 1;
    return;
  }
  uint32_t w[288];
  for (int i = 0; i < m; i++) w[i] = freq[order[i]];

  // count[l] leaves of length l; everything deeper than the limit is first
  // put at the limit, which over-subscribes the code. Depths past 31 are
  // counted at 31, which the limit (at most 15) takes in all the same.
  int count[32] = {};
  huffman_length_counts(w, m, count, 32);
  for (int l = max_length + 1; l < 32; l++) {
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
