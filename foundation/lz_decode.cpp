// The DEFLATE decoder: two-level lookup tables, a fast loop for the bulk of
// each block and a careful loop near the ends of the input and the output.
#include <cstdlib>
#include <cstring>

#include "foundation/lzcompress.h"
#include "foundation/lzcompress_internal.h"

namespace lz {

uint32_t litlen_symbol_entry(int sym) {
  if (sym < 256) return entry(K_LITERAL, sym, 0);
  if (sym == 256) return entry(K_END, 0, 0);
  if (sym < 286) return entry(K_LENGTH, LENGTH_LENGTH[sym - 257], LENGTH_EXTRABITS[sym - 257]);
  return INVALID_ENTRY;
}

uint32_t dist_symbol_entry(int sym) {
  if (sym < 30) return entry(K_LENGTH, DIST_DIST[sym], DIST_EXTRABITS[sym]);
  return INVALID_ENTRY;
}

uint32_t codelen_symbol_entry(int sym) { return entry(K_LITERAL, sym, 0); }

// Builds a two-level lookup table for a canonical code. Unused code space
// holds invalid entries, so an incomplete code reads while the data keeps to
// assigned codes. Returns -1 for an over-subscribed code, 1 for an
// incomplete one, 0 for a complete one.
int build_table(const uint8_t* lengths, int n, uint32_t (*symbol_entry)(int), int table_bits,
                uint32_t* table, int capacity) {
  int count[16] = {};
  for (int i = 0; i < n; i++) count[lengths[i]]++;
  count[0] = 0;
  int left = 1;
  for (int l = 1; l <= 15; l++) {
    left = (left << 1) - count[l];
    if (left < 0) return -1;
  }
  int offset[17] = {};
  for (int l = 1; l <= 15; l++) offset[l + 1] = offset[l] + count[l];
  int sorted[288];
  for (int i = 0; i < n; i++)
    if (lengths[i]) sorted[offset[lengths[i]]++] = i;
  int used = offset[16];
  // One code of one bit is the form RFC 1951 gives a lone distance code.
  const bool lone_code = used == 1 && count[1] == 1;

  // A complete code covers every entry; only an incomplete one leaves
  // entries to mark invalid.
  const int primary = 1 << table_bits;
  const bool incomplete = left > 0;
  if (incomplete)
    for (int i = 0; i < primary; i++) table[i] = INVALID_ENTRY;

  uint32_t codes[288];
  uint32_t code = 0;
  int prev_len = 0;
  for (int k = 0; k < used; k++) {
    int len = lengths[sorted[k]];
    code <<= (len - prev_len);
    prev_len = len;
    codes[k] = code++;
  }

  int next_sub = primary;
  int k = 0;
  for (; k < used && lengths[sorted[k]] <= table_bits; k++) {
    int len = lengths[sorted[k]];
    uint32_t e = symbol_entry(sorted[k]) | len;
    for (uint32_t i = reverse_bits(codes[k], len); i < (uint32_t)primary; i += 1u << len) table[i] = e;
  }
  while (k < used) {
    int len = lengths[sorted[k]];
    uint32_t prefix = codes[k] >> (len - table_bits);
    int j = k;
    while (j + 1 < used && (codes[j + 1] >> (lengths[sorted[j + 1]] - table_bits)) == prefix) j++;
    int sub_bits = lengths[sorted[j]] - table_bits;
    int sub_size = 1 << sub_bits;
    if (next_sub + sub_size > capacity) return -1;
    if (incomplete)
      for (int i = 0; i < sub_size; i++) table[next_sub + i] = INVALID_ENTRY;
    table[reverse_bits(prefix, table_bits)] = entry(K_SUB, next_sub, sub_bits);
    for (int m = k; m <= j; m++) {
      int ml = lengths[sorted[m]];
      int rest = ml - table_bits;
      uint32_t e = symbol_entry(sorted[m]) | ml;
      uint32_t low = codes[m] & ((1u << rest) - 1);
      for (uint32_t i = reverse_bits(low, rest); i < (uint32_t)sub_size; i += 1u << rest) table[next_sub + i] = e;
    }
    next_sub += sub_size;
    k = j + 1;
  }
  return incomplete && !lone_code ? 1 : 0;
}

struct FixedTables {
  uint32_t litlen[LZCOMPRESS::LITLEN_TABLE];
  uint32_t dist[LZCOMPRESS::DIST_TABLE];
  FixedTables() {
    uint8_t l[288];
    for (int i = 0; i < 288; i++) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    build_table(l, 288, litlen_symbol_entry, LZCOMPRESS::LITLEN_BITS, litlen, LZCOMPRESS::LITLEN_TABLE);
    uint8_t d[32];
    for (int i = 0; i < 32; i++) d[i] = 5;
    build_table(d, 32, dist_symbol_entry, LZCOMPRESS::DIST_BITS, dist, LZCOMPRESS::DIST_TABLE);
  }
};

const FixedTables& fixed_tables() {
  static const FixedTables t;
  return t;
}


}  // namespace lz

using namespace lz;


namespace {
// How reading a block (or its tables) ended.
enum { R_BLOCK_END = 0, R_OUTPUT_FULL = 1, R_RAN_OUT = 2, R_TABLES_READY = 3, R_DAMAGED = -1 };
}

int LZCOMPRESS::read_dynamic_tables(BitIn& in, bool& has_dist) {
  in.refill();
  int hlit = in.take(5) + 257;
  int hdist = in.take(5) + 1;
  int hclen = in.take(4) + 4;
  if (hlit > 286 || hdist > 30) return R_DAMAGED;
  uint8_t cl[19] = {};
  for (int i = 0; i < hclen; i++) {
    in.refill();
    cl[CODELEN_ORDER[i]] = (uint8_t)in.take(3);
  }
  if (in.ran_out()) return R_RAN_OUT;
  int r = build_table(cl, 19, codelen_symbol_entry, 7, codelen_table, CODELEN_TABLE);
  if (r < 0) return R_DAMAGED;
  bool incomplete = r > 0;

  uint8_t lengths[286 + 30] = {};
  int total = hlit + hdist;
  for (int i = 0; i < total;) {
    in.refill();
    uint32_t e = codelen_table[in.peek(7)];
    if (e_kind(e) == K_INVALID) return in.ran_out() ? R_RAN_OUT : R_DAMAGED;
    in.drop(e_bits(e));
    uint32_t sym = e_value(e);
    int repeat = 0;
    uint8_t value = 0;
    if (sym < 16) {
      lengths[i++] = (uint8_t)sym;
      continue;
    } else if (sym == 16) {
      if (i == 0) return R_DAMAGED;
      value = lengths[i - 1];
      repeat = 3 + in.take(2);
    } else if (sym == 17) {
      repeat = 3 + in.take(3);
    } else {
      repeat = 11 + in.take(7);
    }
    if (i + repeat > total) return R_DAMAGED;
    memset(lengths + i, value, repeat);
    i += repeat;
  }
  if (in.ran_out()) return R_RAN_OUT;

  uint8_t dist_lengths[30] = {};
  memcpy(dist_lengths, lengths + hlit, hdist);
  r = build_table(lengths, hlit, litlen_symbol_entry, LITLEN_BITS, litlen_table, LITLEN_TABLE);
  if (r < 0) return R_DAMAGED;
  incomplete |= r > 0;
  has_dist = false;
  for (int i = 0; i < hdist; i++) has_dist |= dist_lengths[i] != 0;
  if (has_dist) {
    r = build_table(dist_lengths, 30, dist_symbol_entry, DIST_BITS, dist_table, DIST_TABLE);
    if (r < 0) return R_DAMAGED;
    incomplete |= r > 0;
  }
  if (incomplete) incomplete_codes++;
  return R_TABLES_READY;
}

namespace {

// The bulk of a block: runs while at least 8 input bytes and a whole match
// plus a word of output are left, so no refill can run short, no copy needs
// clipping and word copies may overshoot. Returns R_RAN_OUT to hand the rest
// to the careful loop, or the block's end or damage.
int decode_fast(BitIn& in, const uint32_t* lit, const uint32_t* dist, uint8_t* output, size_t& out_pos,
                size_t end) {
  if (end < 258 + 16) return R_RAN_OUT;
  uint8_t* o = output + out_pos;
  uint8_t* const fast_end = output + end - 258 - 16;
  const uint64_t LMASK = (1u << LZCOMPRESS::LITLEN_BITS) - 1, DMASK = (1u << LZCOMPRESS::DIST_BITS) - 1;
  int result = R_RAN_OUT;
  while (o < fast_end && in.pos + 8 <= in.length) {
    in.bits |= load64(in.in + in.pos) << in.count;
    in.pos += (63 - in.count) >> 3;
    in.count |= 56;
    uint32_t e = lit[in.bits & LMASK];
    if (e_kind(e) == K_SUB) e = lit[e_value(e) + ((in.bits >> LZCOMPRESS::LITLEN_BITS) & ((1u << e_extra(e)) - 1))];
    in.drop(e_bits(e));
    if ((e & 0xE0) == 0) {  // literal
      *o++ = (uint8_t)e_value(e);
      // Two more literals fit in the bits left by the first.
      e = lit[in.bits & LMASK];
      if ((e & 0xE0) == 0) {
        in.drop(e_bits(e));
        *o++ = (uint8_t)e_value(e);
        e = lit[in.bits & LMASK];
        if ((e & 0xE0) == 0) {
          in.drop(e_bits(e));
          *o++ = (uint8_t)e_value(e);
        }
      }
      continue;
    }
    if (e_kind(e) != K_LENGTH) {
      result = e_kind(e) == K_END ? R_BLOCK_END : R_DAMAGED;
      break;
    }
    uint32_t len = e_value(e) + in.take(e_extra(e));
    uint32_t d = 1;
    if (dist) {
      uint32_t de = dist[in.bits & DMASK];
      if (e_kind(de) == K_SUB) de = dist[e_value(de) + ((in.bits >> LZCOMPRESS::DIST_BITS) & ((1u << e_extra(de)) - 1))];
      if (e_kind(de) == K_INVALID) {
        result = R_DAMAGED;
        break;
      }
      in.drop(e_bits(de));
      d = e_value(de) + in.take(e_extra(de));
    }
    if (d > (size_t)(o - output)) {
      result = R_DAMAGED;
      break;
    }
    const uint8_t* src = o - d;
    uint8_t* stop = o + len;
    if (d >= 8) {
      do {
        memcpy(o, src, 8);
        o += 8;
        src += 8;
      } while (o < stop);
    } else if (d == 1) {
      memset(o, *src, len);
    } else {
      for (uint32_t i = 0; i < len; i++) o[i] = src[i];
    }
    o = stop;
  }
  out_pos = (size_t)(o - output);
  return result;
}

}  // namespace

// Decodes the symbols of one Huffman block. dist is null when the block has
// no distance code (every match then has distance 1).
int LZCOMPRESS::decode_huffman(BitIn& in, const uint32_t* lit, const uint32_t* dist, uint8_t* output,
                               size_t& out_pos) {
  const size_t end = expected_size;
  int fast = decode_fast(in, lit, dist, output, out_pos, end);
  if (fast != R_RAN_OUT) return fast;
  size_t o = out_pos;
  int result = R_OUTPUT_FULL;
  while (o < end) {
    in.refill();
    uint32_t e = lit[in.peek(LITLEN_BITS)];
    if (e_kind(e) == K_SUB) e = lit[e_value(e) + ((in.bits >> LITLEN_BITS) & ((1u << e_extra(e)) - 1))];
    uint32_t kind = e_kind(e);
    in.drop(e_bits(e));
    if (kind == K_LITERAL) {
      if (in.phantom && in.ran_out()) {
        result = R_RAN_OUT;
        break;
      }
      output[o++] = (uint8_t)e_value(e);
      continue;
    }
    if (kind != K_LENGTH) {
      result = kind == K_END ? R_BLOCK_END : R_DAMAGED;
      if (in.phantom && in.ran_out()) result = R_RAN_OUT;
      break;
    }
    uint32_t len = e_value(e) + in.take(e_extra(e));
    uint32_t d = 1;
    if (dist) {
      uint32_t de = dist[in.peek(DIST_BITS)];
      if (e_kind(de) == K_SUB) de = dist[e_value(de) + ((in.bits >> DIST_BITS) & ((1u << e_extra(de)) - 1))];
      if (e_kind(de) == K_INVALID) {
        result = in.phantom && in.ran_out() ? R_RAN_OUT : R_DAMAGED;
        break;
      }
      in.drop(e_bits(de));
      d = e_value(de) + in.take(e_extra(de));
    }
    if (in.phantom && in.ran_out()) {
      result = R_RAN_OUT;
      break;
    }
    if (d > o) {
      result = R_DAMAGED;
      break;
    }
    last_length = len;
    last_distance = d;
    if (len > end - o) len = (uint32_t)(end - o);
    uint8_t* dst = output + o;
    const uint8_t* src = dst - d;
    if (d >= 8 && o + len + 8 <= end) {
      // Source trails by at least 8 bytes, so whole words never overlap the
      // part still to be written; the tail past len is rewritten later.
      uint8_t* stop = dst + len;
      do {
        memcpy(dst, src, 8);
        dst += 8;
        src += 8;
      } while (dst < stop);
    } else if (d == 1) {
      memset(dst, *src, len);
    } else {
      for (uint32_t i = 0; i < len; i++) dst[i] = src[i];
    }
    o += len;
  }
  out_pos = o;
  return result;
}

long LZCOMPRESS::DEFLATE_block(const uint8_t* input, size_t length, uint8_t* output, size_t start) {
  BitIn in{input, length, 0, 0, 0, 0};
  size_t o = start;
  const FixedTables& fixed = fixed_tables();
  while (o < expected_size) {
    in.refill();
    uint32_t final = in.take(1);
    uint32_t type = in.take(2);
    if (in.ran_out()) break;
    int r;
    if (type == 3) return -1;  // reserved block type
    if (type == 0) {
      // Stored block; NLEN is not checked.
      if (!in.align() || in.length - in.pos < 4) break;
      uint32_t len = input[in.pos] | (input[in.pos + 1] << 8);
      in.pos += 4;
      size_t n = len;
      if (n > expected_size - o) n = expected_size - o;
      bool short_input = n > in.length - in.pos;
      if (short_input) n = in.length - in.pos;
      memcpy(output + o, input + in.pos, n);
      o += n;
      in.pos += len > in.length - in.pos ? in.length - in.pos : len;
      if (short_input) break;
      r = R_BLOCK_END;
    } else if (type == 1) {
      r = decode_huffman(in, fixed.litlen, fixed.dist, output, o);
    } else {
      bool has_dist = false;
      r = read_dynamic_tables(in, has_dist);
      if (r == R_TABLES_READY) r = decode_huffman(in, litlen_table, has_dist ? dist_table : nullptr, output, o);
    }
    if (r == R_DAMAGED) return -1;
    if (r == R_RAN_OUT) break;
    if (final && r == R_BLOCK_END) break;
  }
  return (long)o;
}

long LZCOMPRESS::DEFLATE_zlibBlock(const uint8_t* input, size_t length, uint8_t* output, size_t start) {
  if (length < 2) return (long)start;
  return DEFLATE_block(input + 2, length - 2, output, start);
}

// ---------------------------------------------------------------------------
