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

// The dynamic header of one block: the code lengths of the three alphabets
// and the run-length entries that send the first two.
struct DynamicHeader {
  uint8_t L[316];
  uint8_t CL[19];
  RunEntry entries[316];
  int n = 0;
  int hdist = 29;
  int hclen = 0;
};

// Chooses the codes of a dynamic block, sets the three code tables and
// returns the header's size in bits (after the final bit).
static uint64_t plan_dynamic_header(LZCOMPRESS& c, const uint32_t* lit_freq, const uint32_t* dist_freq,
                                    DynamicHeader& h) {
  LZCOMPRESS::code_lengths(lit_freq, 286, 15, h.L);
  LZCOMPRESS::code_lengths(dist_freq, 30, 15, h.L + 286);

  h.n = run_length_code(h.L, 316, h.entries);
  // A trailing zero run inside the distance lengths is left out.
  const RunEntry& last_entry = h.entries[h.n - 1];
  if ((last_entry.symbol == 17 || last_entry.symbol == 18) && last_entry.extra <= 29) {
    h.hdist = 29 - last_entry.extra;
    h.n--;
  }

  uint32_t cl_freq[19] = {};
  for (int i = 0; i < h.n; i++) cl_freq[h.entries[i].symbol]++;
  LZCOMPRESS::code_lengths(cl_freq, 19, LZCOMPRESS::CODELEN_MAX_LENGTH, h.CL, 2);

  LZCOMPRESS::ALPHABET_encode(h.L, 286, c.litteral);
  LZCOMPRESS::ALPHABET_encode(h.L + 286, 30, c.distance);
  LZCOMPRESS::ALPHABET_encode(h.CL, 19, c.codelengths);

  int last = 3;
  for (int i = 0; i < 19; i++)
    if (h.CL[CODELEN_ORDER[i]]) last = i;
  h.hclen = last - 3;

  static const uint8_t RUN_EXTRA[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
  uint64_t bits = 2 + 5 + 5 + 4 + 3 * (uint64_t)(h.hclen + 4);
  for (int i = 0; i < h.n; i++) bits += c.codelengths[h.entries[i].symbol].length + RUN_EXTRA[h.entries[i].symbol];
  return bits;
}

static void write_dynamic_header(const LZCOMPRESS& c, const DynamicHeader& h, BitOut& bo) {
  bo.add(2, 2);
  bo.add(29, 5);
  bo.add(h.hdist, 5);
  bo.add(h.hclen, 4);
  bo.flush();
  for (int i = 0; i < h.hclen + 4; i++) bo.put(h.CL[CODELEN_ORDER[i]], 3);
  for (int i = 0; i < h.n; i++) {
    const RunEntry& re = h.entries[i];
    bo.code(c.codelengths[re.symbol]);
    if (re.symbol == 16) bo.put(re.extra - 3, 2);
    if (re.symbol == 17) bo.put(re.extra - 3, 3);
    if (re.symbol == 18) bo.put(re.extra - 11, 7);
  }
}

// Bits the tokens of a block take with the current codes, the end of
// block included.
static uint64_t token_bits(const LZCOMPRESS& c, const uint32_t* lit_freq, const uint32_t* dist_freq) {
  uint64_t bits = 0;
  for (int s = 0; s < 286; s++) bits += (uint64_t)lit_freq[s] * c.litteral[s].length;
  for (int s = 257; s < 286; s++) bits += (uint64_t)lit_freq[s] * LENGTH_EXTRABITS[s - 257];
  for (int s = 0; s < 30; s++) bits += (uint64_t)dist_freq[s] * (c.distance[s].length + DIST_EXTRABITS[s]);
  return bits;
}

// Codes of the current tables in one word each: the bit-reversed code in
// bits 0-15, its length in bits 16-23 and the length with the symbol's
// extra bits in bits 24-31.
struct PackedCodes {
  uint32_t lit[286];
  uint32_t dist[30];
  explicit PackedCodes(const LZCOMPRESS& c) {
    for (int s = 0; s < 286; s++) {
      const LZCode& k = c.litteral[s];
      uint32_t extra = s > 256 ? LENGTH_EXTRABITS[s - 257] : 0;
      lit[s] = k.reversed | (uint32_t)k.length << 16 | (k.length + extra) << 24;
    }
    for (int s = 0; s < 30; s++) {
      const LZCode& k = c.distance[s];
      dist[s] = k.reversed | (uint32_t)k.length << 16 | (k.length + DIST_EXTRABITS[s]) << 24;
    }
  }
};

// A code and the extra bits that follow it, at most 15 + 13 bits.
inline void add_with_extra(BitOut& bo, uint32_t code, uint32_t extra) {
  bo.add((code & 0xFFFF) | extra << ((code >> 16) & 0xFF), code >> 24);
}

// The tokens of one block with the current codes. Two literals in a row
// share one store (at most 7 + 2 x 15 bits pending); a match goes out with
// one store (at most 7 + 15 + 5 + 15 + 13 bits).
static void write_tokens(const LZCOMPRESS& c, const uint32_t* tok, int count, BitOut& bo) {
  const PackedCodes codes(c);
  int left = count;
  while (left > 0) {
    const uint32_t s = tok[0];
    if (s < 256) {
      bo.add(codes.lit[s] & 0xFFFF, codes.lit[s] >> 24);
      tok++;
      left--;
      if (left > 0 && tok[0] < 256) {
        bo.add(codes.lit[tok[0]] & 0xFFFF, codes.lit[tok[0]] >> 24);
        tok++;
        left--;
      }
      bo.flush();
      continue;
    }
    add_with_extra(bo, codes.lit[s], tok[2]);
    add_with_extra(bo, codes.dist[tok[1]], tok[3]);
    bo.flush();
    tok += 4;
    left--;
  }
}

namespace lz {

uint64_t write_stored_block(uint8_t* out, uint64_t bitpos, const uint8_t* src, uint32_t len, int final) {
  BitOut bo(out, bitpos);
  bo.add(final ? 1 : 0, 1);
  bo.add(0, 2);
  size_t byte = (size_t)((bo.finish() + 7) / 8);
  const uint8_t lens[4] = {(uint8_t)len, (uint8_t)(len >> 8), (uint8_t)~len, (uint8_t)(~len >> 8)};
  memcpy(out + byte, lens, 4);
  memcpy(out + byte + 4, src, len);
  return (uint64_t)(byte + 4 + len) * 8;
}

}  // namespace lz

uint64_t LZCOMPRESS::CodageHuffman(const uint32_t* tok, int first, int count, uint8_t* output, uint64_t bitpos,
                                   int final) {
  BlockCounts counts;
  counts.clear();
  uint32_t e = (uint32_t)first;
  for (int t = 0; t < count; t++) {
    uint32_t s = tok[e];
    counts.lit[s]++;
    if (s < 256) {
      counts.raw += 1;
      e += 1;
    } else {
      counts.dist[tok[e + 1]]++;
      counts.raw += LENGTH_LENGTH[s - 257] + tok[e + 2];
      e += 4;
    }
  }
  counts.entries = e - (uint32_t)first;
  return code_block(*this, tok, first, count, counts, output, bitpos, final);
}

uint64_t lz::code_block(LZCOMPRESS& c, const uint32_t* tok, int first, int count, const BlockCounts& counts,
                        uint8_t* output, uint64_t bitpos, int final) {
  const uint32_t* lit_freq = counts.lit;
  const uint32_t* dist_freq = counts.dist;
  c.block_raw_bytes = counts.raw;
  c.token_position = (uint32_t)first + counts.entries;

  bool any_distance = false;
  for (int i = 0; i < 30; i++) any_distance |= dist_freq[i] != 0;
  c.dynamic = !c.quick && any_distance;

  DynamicHeader header;
  uint64_t bits = 1;
  if (c.dynamic) {
    bits += plan_dynamic_header(c, lit_freq, dist_freq, header);
  } else {
    c.ALPHABETLITTERAL_encode_fixed();
    c.ALPHABETDISTANCE_encode_fixed();
    bits += 2;
  }
  bits += token_bits(c, lit_freq, dist_freq);
  // The block's exact size is known: it is written only when it fits with
  // the writer's 8 bytes of slack. A stream that does not fit is thrown away.
  if ((bitpos + bits) / 8 + 8 > c.output_capacity) {
    c.output_overflow = true;
    return bitpos + bits;
  }

  BitOut bo(output, bitpos);
  bo.add(final ? 1 : 0, 1);
  if (c.dynamic)
    write_dynamic_header(c, header, bo);
  else
    bo.add(1, 2);
  bo.flush();

  write_tokens(c, tok + first, count, bo);
  bo.code(c.litteral[256]);
  return bo.finish();
}
