// The block coder: frequencies of one block of tokens, its codes, the
// dynamic header and the tokens themselves.
#include <cstring>

#include "foundation/lzcompress.h"
#include "foundation/lzcompress_internal.h"

using namespace lz;

namespace {

struct RunEntry {
  uint8_t symbol;
  uint8_t extra;
};

// Run-length codes the 316 code lengths: zero runs as 17 or 18, repeats of
// the previous length as 16.
int run_length_code(const uint8_t* L, int total, RunEntry* entries) {
  int n = 0;
  int p = 0;
  while (p < total) {
    uint8_t v = L[p];
    if (v == 0) {
      int r = 0;
      while (p + r < total && L[p + r] == 0 && r < 138) r++;
      if (r < 3) {
        entries[n++] = {0, 0};
        p += 1;
      } else {
        entries[n++] = {(uint8_t)(r <= 10 ? 17 : 18), (uint8_t)r};
        p += r;
      }
    } else if (p == 0) {
      entries[n++] = {v, 0};
      p += 1;
    } else {
      int f = 0;
      while (p + f < total && L[p + f] == v && f < 6) f++;
      if (v == L[p - 1]) {
        if (f >= 3) {
          entries[n++] = {16, (uint8_t)f};
          p += f;
        } else {
          entries[n++] = {v, 0};
          p += 1;
        }
      } else {
        entries[n++] = {v, 0};
        if (f - 1 >= 3) {
          entries[n++] = {16, (uint8_t)(f - 1)};
          p += f;
        } else {
          p += 1;
        }
      }
    }
  }
  return n;
}

}  // namespace

// Writes the header of a dynamic block (after the final bit) and sets the
// three code tables.
static void write_dynamic_header(LZCOMPRESS& c, const uint32_t* lit_freq, const uint32_t* dist_freq, BitOut& bo) {
  uint8_t L[316];
  LZCOMPRESS::code_lengths(lit_freq, 286, 15, L);
  LZCOMPRESS::code_lengths(dist_freq, 30, 15, L + 286);

  RunEntry entries[316];
  int n = run_length_code(L, 316, entries);
  // A trailing zero run inside the distance lengths is left out.
  int hdist = 29;
  if ((entries[n - 1].symbol == 17 || entries[n - 1].symbol == 18) && entries[n - 1].extra <= 29) {
    hdist = 29 - entries[n - 1].extra;
    n--;
  }

  uint32_t cl_freq[19] = {};
  for (int i = 0; i < n; i++) cl_freq[entries[i].symbol]++;
  uint8_t CL[19];
  LZCOMPRESS::code_lengths(cl_freq, 19, LZCOMPRESS::CODELEN_MAX_LENGTH, CL, 2);

  LZCOMPRESS::ALPHABET_encode(L, 286, c.litteral);
  LZCOMPRESS::ALPHABET_encode(L + 286, 30, c.distance);
  LZCOMPRESS::ALPHABET_encode(CL, 19, c.codelengths);

  int last = 3;
  for (int i = 0; i < 19; i++)
    if (CL[CODELEN_ORDER[i]]) last = i;
  int hclen = last - 3;
  bo.put(2, 2);
  bo.put(29, 5);
  bo.put(hdist, 5);
  bo.put(hclen, 4);
  for (int i = 0; i < hclen + 4; i++) bo.put(CL[CODELEN_ORDER[i]], 3);
  for (int i = 0; i < n; i++) {
    const RunEntry& re = entries[i];
    bo.code(c.codelengths[re.symbol]);
    if (re.symbol == 16) bo.put(re.extra - 3, 2);
    if (re.symbol == 17) bo.put(re.extra - 3, 3);
    if (re.symbol == 18) bo.put(re.extra - 11, 7);
  }
}

uint64_t LZCOMPRESS::CodageHuffman(const uint32_t* tok, int first, int count, uint8_t* output, uint64_t bitpos,
                                   int final) {
  uint32_t lit_freq[286] = {};
  uint32_t dist_freq[30] = {};
  lit_freq[256] = 1;
  uint32_t raw = 0;
  int e = first;
  for (int t = 0; t < count; t++) {
    uint32_t s = tok[e];
    lit_freq[s]++;
    if (s < 256) {
      raw += 1;
      e += 1;
    } else {
      dist_freq[tok[e + 1]]++;
      raw += LENGTH_LENGTH[s - 257] + tok[e + 2];
      e += 4;
    }
  }
  block_raw_bytes = raw;
  token_position = (uint32_t)e;

  bool any_distance = false;
  for (int i = 0; i < 30; i++) any_distance |= dist_freq[i] != 0;
  dynamic = !quick && any_distance;

  BitOut bo(output, output_capacity, bitpos, &output_overflow);
  bo.put(final ? 1 : 0, 1);
  if (dynamic) {
    write_dynamic_header(*this, lit_freq, dist_freq, bo);
  } else {
    ALPHABETLITTERAL_encode_fixed();
    ALPHABETDISTANCE_encode_fixed();
    bo.put(1, 2);
  }

  e = first;
  for (int t = 0; t < count; t++) {
    uint32_t s = tok[e];
    const LZCode& lc = litteral[s];
    if (s < 256) {
      bo.put(lc.reversed, lc.length);
      e += 1;
      continue;
    }
    // Code, extra bits, distance code and its extra bits: at most
    // 15 + 5 + 15 + 13 bits, sent as two pieces.
    bo.put(lc.reversed | (tok[e + 2] << lc.length), lc.length + LENGTH_EXTRABITS[s - 257]);
    const LZCode& dc = distance[tok[e + 1]];
    bo.put(dc.reversed | (tok[e + 3] << dc.length), dc.length + DIST_EXTRABITS[tok[e + 1]]);
    e += 4;
  }
  bo.code(litteral[256]);
  return bo.finish();
}
