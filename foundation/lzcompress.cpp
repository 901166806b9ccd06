#include "foundation/lzcompress.h"

#include <cstdlib>
#include <cstring>

const uint32_t LENGTH_LENGTH[30] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23,  27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 259};
const uint32_t LENGTH_EXTRABITS[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint32_t DIST_DIST[31] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769};
const uint32_t DIST_EXTRABITS[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

LZCOMPRESS TheClassForCompatibility;

namespace {

// Order in which the code-length code lengths are sent.
const uint8_t CODELEN_ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct ByteReversal {
  uint8_t table[256];
  constexpr ByteReversal() : table() {
    for (int i = 0; i < 256; i++) {
      int r = 0;
      for (int b = 0; b < 8; b++) r |= ((i >> b) & 1) << (7 - b);
      table[i] = (uint8_t)r;
    }
  }
};
constexpr ByteReversal BYTE_REVERSAL;

// The low n bits of v (n <= 16) in reverse order.
inline uint32_t reverse_bits(uint32_t v, int n) {
  uint32_t r = (BYTE_REVERSAL.table[v & 0xFF] << 8) | BYTE_REVERSAL.table[(v >> 8) & 0xFF];
  return r >> (16 - n);
}

// ---------------------------------------------------------------------------
// Decode tables. One 32-bit entry: [31:16] value, [15:8] extra bits (or the
// subtable's index bits), [7:5] kind, [4:0] bits of the code.
enum : uint32_t { K_LITERAL = 0, K_LENGTH = 1, K_END = 2, K_SUB = 3, K_INVALID = 4 };

constexpr uint32_t entry(uint32_t kind, uint32_t value, uint32_t extra) {
  return (value << 16) | (extra << 8) | (kind << 5);
}
constexpr uint32_t INVALID_ENTRY = entry(K_INVALID, 0, 0);
inline uint32_t e_kind(uint32_t e) { return (e >> 5) & 7; }
inline uint32_t e_bits(uint32_t e) { return e & 31; }
inline uint32_t e_extra(uint32_t e) { return (e >> 8) & 0xFF; }
inline uint32_t e_value(uint32_t e) { return e >> 16; }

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
  return incomplete ? 1 : 0;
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

// Fixed code lengths of RFC 1951 section 3.2.6.
void fixed_litlen_lengths(uint8_t* l) {
  for (int i = 0; i < 288; i++) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
}

inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Bit input. Bits past the end of the input read as zero ("phantom" bytes);
// consuming one of them means the stream ran out.
struct LZBitIn {
  const uint8_t* in;
  size_t length;
  size_t pos;
  uint64_t bits;
  unsigned count;
  unsigned phantom;

  void refill() {
    if (pos + 8 <= length) {
      // Bits above count may hold the low bits of the next byte; loading it
      // again later ORs in the same bits.
      bits |= load64(in + pos) << count;
      pos += (63 - count) >> 3;
      count |= 56;
      return;
    }
    while (count <= 56) {
      if (pos < length)
        bits |= (uint64_t)in[pos++] << count;
      else
        phantom++;
      count += 8;
    }
  }
  bool ran_out() const { return phantom * 8 > count; }
  uint32_t peek(unsigned n) const { return (uint32_t)(bits & ((1ull << n) - 1)); }
  void drop(unsigned n) {
    bits >>= n;
    count -= n;
  }
  uint32_t take(unsigned n) {
    uint32_t v = peek(n);
    drop(n);
    return v;
  }
  // Drops to the next byte boundary and hands the whole bytes still
  // buffered back to the input. False when that boundary lies past the end.
  bool align() {
    drop(count & 7);
    unsigned whole = count >> 3;
    if (phantom > whole) return false;
    pos -= whole - phantom;
    bits = 0;
    count = 0;
    phantom = 0;
    return true;
  }
};

LZCOMPRESS::LZCOMPRESS() {
  ALPHABETLITTERAL_encode_fixed();
  ALPHABETDISTANCE_encode_fixed();
}

// ---------------------------------------------------------------------------
// Decoder

namespace {
// How reading a block (or its tables) ended.
enum { R_BLOCK_END = 0, R_OUTPUT_FULL = 1, R_RAN_OUT = 2, R_TABLES_READY = 3, R_DAMAGED = -1 };
}

int LZCOMPRESS::read_dynamic_tables(LZBitIn& in, bool& has_dist) {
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
int decode_fast(LZBitIn& in, const uint32_t* lit, const uint32_t* dist, uint8_t* output, size_t& out_pos,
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
int LZCOMPRESS::decode_huffman(LZBitIn& in, const uint32_t* lit, const uint32_t* dist, uint8_t* output,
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
  LZBitIn in{input, length, 0, 0, 0, 0};
  size_t o = start;
  const FixedTables& fixed = fixed_tables();
  while (o < expected_size) {
    in.refill();
    uint32_t final = in.take(1);
    uint32_t type = in.take(2);
    if (in.ran_out()) break;
    int r;
    if (type == 0 || type == 3) {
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
// Encoder: canonical codes

void LZCOMPRESS::ALPHABET_encode(const uint8_t* lengths, int n, LZCode* codes) {
  int count[16] = {};
  for (int i = 0; i < n; i++) count[lengths[i]]++;
  count[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int l = 1; l <= 15; l++) {
    code = (code + count[l - 1]) << 1;
    next[l] = code;
  }
  for (int i = 0; i < n; i++) {
    int l = lengths[i];
    codes[i].length = (uint8_t)l;
    codes[i].code = l ? (uint16_t)next[l]++ : 0;
    codes[i].reversed = l ? (uint16_t)reverse_bits(codes[i].code, l) : 0;
  }
}

void LZCOMPRESS::ALPHABETLITTERAL_encode_fixed() {
  uint8_t l[288];
  fixed_litlen_lengths(l);
  ALPHABET_encode(l, 288, litteral);
}

void LZCOMPRESS::ALPHABETDISTANCE_encode_fixed() {
  uint8_t l[30];
  memset(l, 5, sizeof l);
  ALPHABET_encode(l, 30, distance);
}

// ---------------------------------------------------------------------------
// Encoder: code-length search. Records are sorted by descending frequency;
// the most frequent take the shortest lengths. search_prefix holds prefix
// sums of the sorted frequencies, so the cost of giving t records length l
// is one subtraction.

void LZCOMPRESS::recursCodelengths2(int a, int l, int s, uint64_t cost) {
  auto give = [&](int level, int t) {
    int first = search_total - a;
    candidate[level] = t;
    cost += (uint64_t)level * (search_prefix[first + t] - search_prefix[first]);
    a -= t;
  };
  auto evaluate = [&](int level) {
    if (cost < best_cost) {
      best_cost = (uint32_t)cost;
      for (int i = 0; i < 16; i++) best[i] = i <= level ? candidate[i] : 0;
    }
  };
  if (l > search_max_length) return;
  if (l >= 7) {
    while (s < a) {
      int g = s / 2;
      give(l, g);
      s = (s - g) * 2;
      if (++l > search_max_length) return;
    }
    give(l, a);
    evaluate(l);
    return;
  }
  if (s >= a) {
    give(l, a);
    evaluate(l);
    return;
  }
  if (s < 2) return;
  int first = search_total - a;
  for (int t = 0; t <= s - 2; t++) {
    candidate[l] = t;
    uint64_t c = cost + (uint64_t)l * (search_prefix[first + t] - search_prefix[first]);
    recursCodelengths2(a - t, l + 1, (s - t) * 2, c);
  }
}

// Runs the search over records (sorted) and stores each symbol's length.
void LZCOMPRESS::assign_lengths(repetition* records, int n, uint8_t* lengths, int max_length) {
  uint32_t prefix[289];
  prefix[0] = 0;
  int used = 0;
  for (int i = 0; i < n; i++) {
    prefix[i + 1] = prefix[i] + records[i].frequency;
    if (records[i].frequency) used++;
  }
  search_prefix = prefix;
  search_total = used;
  search_max_length = max_length;
  best_cost = 0xFFFFFFFFu;
  memset(candidate, 0, sizeof candidate);
  memset(best, 0, sizeof best);
  recursCodelengths2(used, 1, 2, 0);
  int r = 0;
  for (int l = 1; l <= 15; l++)
    for (int c = 0; c < best[l] && r < used; c++) records[r++].length = l;
  for (; r < n; r++) records[r].length = 0;
  for (int i = 0; i < n; i++) lengths[records[i].symbol] = (uint8_t)records[i].length;
  search_prefix = nullptr;
}

namespace {

// Exchange sort: for each k, every later m with a greater frequency is
// swapped in. Descending, with the tie order the stored streams were made with.
void sort_later_greater(repetition* r, int n) {
  for (int k = 0; k < n - 1; k++)
    for (int m = k + 1; m < n; m++)
      if (r[m].frequency > r[k].frequency) {
        repetition t = r[k];
        r[k] = r[m];
        r[m] = t;
      }
}

// The code-length alphabet's sort: every m against every k.
void sort_all_smaller(repetition* r, int n) {
  for (int k = 0; k < n; k++)
    for (int m = 0; m < n; m++)
      if (r[m].frequency < r[k].frequency) {
        repetition t = r[k];
        r[k] = r[m];
        r[m] = t;
      }
}

struct BitOut {
  uint8_t* out;
  size_t capacity;
  uint64_t pos;
  bool* overflow;
  // v holds at most 25 bits.
  void put(uint32_t v, int n) {
    size_t byte = pos >> 3;
    if (byte + 4 > capacity) {
      *overflow = true;
      return;
    }
    uint32_t x = v << (pos & 7);
    out[byte] |= (uint8_t)x;
    out[byte + 1] |= (uint8_t)(x >> 8);
    out[byte + 2] |= (uint8_t)(x >> 16);
    out[byte + 3] |= (uint8_t)(x >> 24);
    pos += n;
  }
  void code(const LZCode& c) { put(c.reversed, c.length); }
};

struct RunEntry {
  uint8_t symbol;
  uint8_t extra;
};

// Run-length codes the 316 code lengths the way stored streams do it.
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

  BitOut bo{output, output_capacity, bitpos, &output_overflow};
  bo.put(final ? 1 : 0, 1);
  if (dynamic) {
    repetition lit[286], dist[30];
    for (int i = 0; i < 286; i++) lit[i] = {(uint32_t)i, lit_freq[i], 0};
    for (int i = 0; i < 30; i++) dist[i] = {(uint32_t)i, dist_freq[i], 0};
    sort_later_greater(lit, 286);
    sort_later_greater(dist, 30);
    uint8_t L[316] = {};
    assign_lengths(lit, 286, L, 15);
    assign_lengths(dist, 30, L + 286, 15);

    RunEntry entries[316];
    int n = run_length_code(L, 316, entries);
    int hdist = 29;
    if ((entries[n - 1].symbol == 17 || entries[n - 1].symbol == 18) && entries[n - 1].extra <= 29) {
      hdist = 29 - entries[n - 1].extra;
      n--;
    }

    repetition cl[19];
    uint32_t cl_freq[19] = {};
    for (int i = 0; i < n; i++) cl_freq[entries[i].symbol]++;
    for (int i = 0; i < 19; i++) cl[i] = {(uint32_t)i, cl_freq[i], 0};
    sort_all_smaller(cl, 19);
    uint8_t CL[19] = {};
    assign_lengths(cl, 19, CL, CODELEN_MAX_LENGTH);

    ALPHABET_encode(L, 286, litteral);
    ALPHABET_encode(L + 286, 30, distance);
    ALPHABET_encode(CL, 19, codelengths);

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
      bo.code(codelengths[re.symbol]);
      if (re.symbol == 16) bo.put(re.extra - 3, 2);
      if (re.symbol == 17) bo.put(re.extra - 3, 3);
      if (re.symbol == 18) bo.put(re.extra - 11, 7);
    }
  } else {
    ALPHABETLITTERAL_encode_fixed();
    ALPHABETDISTANCE_encode_fixed();
    bo.put(1, 2);
  }

  e = first;
  for (int t = 0; t < count; t++) {
    uint32_t s = tok[e];
    bo.code(litteral[s]);
    if (s < 256) {
      e += 1;
      continue;
    }
    bo.put(tok[e + 2], LENGTH_EXTRABITS[s - 257]);
    bo.code(distance[tok[e + 1]]);
    bo.put(tok[e + 3], DIST_EXTRABITS[tok[e + 1]]);
    e += 4;
  }
  bo.code(litteral[256]);
  return bo.pos;
}

// ---------------------------------------------------------------------------
// Encoder: LZ77 pass

namespace {

inline uint32_t seq3(const uint8_t* s) { return s[0] | (s[1] << 8) | (s[2] << 16); }
// The seen-sequence bitmap numbers (b0, b1, b2) as b0 * 65536 + b2 * 256 + b1.
inline uint32_t seen_index(const uint8_t* s) { return (s[0] << 16) | (s[2] << 8) | s[1]; }

int length_symbol(uint32_t len) {
  int s = 0;
  while (LENGTH_LENGTH[s + 1] <= len) s++;
  return s;
}

int distance_symbol(uint32_t d) {
  int lo = 0, hi = 29;
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (DIST_DIST[mid] <= d)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

// Bytes equal from offset 3 on, up to limit.
inline uint32_t extend_match(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t len = 3;
  while (len + 8 <= limit) {
    uint64_t x = load64(a + len) ^ load64(b + len);
    if (x) return len + (__builtin_ctzll(x) >> 3);
    len += 8;
  }
  while (len < limit && a[len] == b[len]) len++;
  return len;
}

const int HASH_BITS = 15;
inline uint32_t hash3(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - HASH_BITS); }

}  // namespace

uint8_t* LZCOMPRESS::LZ77_Huffman0(const uint8_t* s, size_t n, int depth, int window) {
  output_length = 0;
  output_overflow = false;
  // 4 x n as the stream's room, plus the worst header of one short block.
  output_capacity = 4 * n + 1024;
  uint8_t* out = (uint8_t*)calloc(output_capacity, 1);
  uint8_t* seen = (uint8_t*)calloc(1 << 21, 1);
  if (window < 1) window = 1;
  uint32_t ring = 1;
  while (ring < (uint32_t)window) ring <<= 1;
  int32_t* head = (int32_t*)malloc(sizeof(int32_t) << HASH_BITS);
  int32_t* prev = (int32_t*)malloc(sizeof(int32_t) * ring);
  if (!out || !seen || !head || !prev) {
    free(out);
    free(seen);
    free(head);
    free(prev);
    return nullptr;
  }
  memset(head, 0xFF, sizeof(int32_t) << HASH_BITS);

  auto mark = [&](size_t p) {
    uint32_t i = seen_index(s + p);
    seen[i >> 3] |= (uint8_t)(1u << (i & 7));
  };
  auto marked = [&](size_t p) {
    uint32_t i = seen_index(s + p);
    return (seen[i >> 3] >> (i & 7)) & 1;
  };

  uint64_t bitpos = 0;
  int entries = 0;
  int count = 0;
  size_t inserted = 0;
  size_t p = 0;
  while (p < n) {
    uint32_t best_len = 0, best_dist = 0;
    if (p < 5 || p + 3 >= n) {
      if (p + 3 < n) mark(p);
    } else if (!marked(p)) {
      mark(p);
    } else {
      // Every earlier position goes into the chains (the candidates are all
      // of them, whatever the bitmap says).
      for (; inserted < p; inserted++) {
        uint32_t h = hash3(seq3(s + inserted));
        prev[inserted & (ring - 1)] = head[h];
        head[h] = (int32_t)inserted;
      }
      const size_t w = p < (size_t)window ? 0 : p - window;
      const uint32_t key = seq3(s + p);
      uint32_t limit = (uint32_t)(n - 1 - p);
      if (limit > 257) limit = 257;
      int improvements = 0;
      for (int64_t q = head[hash3(key)]; q > (int64_t)w; q = prev[q & (ring - 1)]) {
        if (seq3(s + q) != key) continue;
        uint32_t len = extend_match(s + q, s + p, limit);
        if (len > best_len) {
          best_len = len;
          best_dist = (uint32_t)(p - q);
          if (++improvements >= depth || len == limit) break;
        }
      }
    }
    if (best_len == 0) {
      tokens[entries++] = s[p];
      p++;
    } else {
      int ls = length_symbol(best_len);
      int ds = distance_symbol(best_dist);
      tokens[entries++] = 257 + ls;
      tokens[entries++] = ds;
      tokens[entries++] = best_len - LENGTH_LENGTH[ls];
      tokens[entries++] = best_dist - DIST_DIST[ds];
      p += best_len;
      mark(p - 3);
      mark(p - 2);
    }
    if (++count == TOKENS_PER_BLOCK) {
      bitpos = CodageHuffman(tokens, 0, count, out, bitpos, 0);
      count = 0;
      entries = 0;
    }
  }
  if (count) bitpos = CodageHuffman(tokens, 0, count, out, bitpos, 0);
  output_length = (size_t)(bitpos / 8) + 1;

  free(seen);
  free(head);
  free(prev);
  if (output_overflow) {
    free(out);
    output_length = 0;
    return nullptr;
  }
  return out;
}

uint8_t* LZCOMPRESS::LZ77_Huffman(const uint8_t* data, size_t n) {
  quick = 0;
  return LZ77_Huffman0(data, n, 12, 8192);
}

uint8_t* LZCOMPRESS::QuickLZ77_Huffman(const uint8_t* data, size_t n) {
  quick = 1;
  return LZ77_Huffman0(data, n, 2, 256);
}
