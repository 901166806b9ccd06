// The DEFLATE decoder: two-level lookup tables whose entries hold a whole
// literal, length or distance, a fast loop for the bulk of each block and a
// careful loop near the ends of the input and the output.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "foundation/lzcompress.h"
#include "foundation/lzcompress_internal.h"

namespace lz {

namespace {

uint32_t litlen_symbol_entry(int sym) {
  if (sym < 256) return E_LITERAL | (uint32_t)sym << 16;
  if (sym == 256) return E_EXCEPTIONAL | E_END;
  if (sym < 286) return LENGTH_LENGTH[sym - 257] << 16 | LENGTH_EXTRABITS[sym - 257];
  return INVALID_ENTRY;
}

uint32_t dist_symbol_entry(int sym) {
  if (sym < 30) return DIST_DIST[sym] << 16 | DIST_EXTRABITS[sym];
  return INVALID_ENTRY;
}

}  // namespace

const SymbolEntries& symbol_entries() {
  static const SymbolEntries s = [] {
    SymbolEntries e{};
    for (int i = 0; i < 288; i++) e.litlen[i] = litlen_symbol_entry(i);
    for (int i = 0; i < 32; i++) e.dist[i] = dist_symbol_entry(i);
    for (int i = 0; i < 19; i++) e.codelen[i] = (uint32_t)i << 16;
    return e;
  }();
  return s;
}

namespace {

// A symbol's entry for a code of len bits (len counted from where the
// lookup starts).
inline uint32_t with_length(uint32_t symbol, unsigned len) { return symbol + len + (len << 8); }

inline uint32_t subtable_entry(int first, int index_bits, int primary_bits) {
  return E_EXCEPTIONAL | E_SUB | (uint32_t)first << 16 | (uint32_t)index_bits << 8 | (uint32_t)primary_bits;
}

// A complete code fills every entry, so the table grows by doubling: the
// entries of the codes up to len bits are written once in a table of 2^len
// entries, which is copied onto its upper half at each longer length. The
// small tables of short dynamic blocks cost little more than the copies.
// Codes are counted up in canonical form and reversed through a table, so
// no code waits on the one before it.
int build_complete(const int* count, const uint32_t* symbols, int table_bits, uint32_t* table, int capacity) {
  int len = 1;
  while (count[len] == 0) len++;
  int end = 1 << len;
  uint32_t code = 0;
  int k = 0;
  for (; len <= table_bits; len++) {
    for (int c = count[len]; c > 0; c--) table[reverse_bits(code++, len)] = with_length(symbols[k++], len);
    if (code == (uint32_t)end) {  // the last code: the table is whole
      for (; len < table_bits; len++, end <<= 1) memcpy(table + end, table, end * sizeof *table);
      return 0;
    }
    code <<= 1;
    if (len < table_bits) {
      memcpy(table + end, table, end * sizeof *table);
      end <<= 1;
    }
  }
  // Codes longer than the primary lookup: each primary prefix they share
  // points at a subtable just large enough for its codes. code has
  // table_bits + 1 bits here and grows a zero bit with each length.
  while (count[len] == 0) {
    len++;
    code <<= 1;
  }
  int left = count[len];
  const uint32_t mask = (1u << table_bits) - 1;
  uint32_t prefix = ~0u;
  int first = 0;
  for (;;) {
    const uint32_t reversed = reverse_bits(code, len);
    if ((reversed & mask) != prefix) {
      prefix = reversed & mask;
      first = end;
      int bits = len - table_bits;
      int space = left;
      while (space < (1 << bits)) {
        bits++;
        space = (space << 1) + count[table_bits + bits];
      }
      end = first + (1 << bits);
      if (end > capacity) return -1;
      table[prefix] = subtable_entry(first, bits, table_bits);
    }
    const uint32_t e = with_length(symbols[k++], len - table_bits);
    const int stride = 1 << (len - table_bits);
    for (int i = first + (int)(reversed >> table_bits); i < end; i += stride) table[i] = e;
    if (code == (1u << len) - 1) return 0;
    code++;
    if (--left == 0) do {
        len++;
        code <<= 1;
      } while ((left = count[len]) == 0);
  }
}

// An incomplete code (or one whose shortest code is longer than the primary
// lookup) starts from invalid entries and writes each code with a stride.
void build_incomplete(const uint32_t* symbols, const uint8_t* code_len, int used, int table_bits, uint32_t* table,
                      int capacity, bool* overflow) {
  const int primary = 1 << table_bits;
  for (int i = 0; i < primary; i++) table[i] = INVALID_ENTRY;
  uint32_t codes[288];
  uint32_t code = 0;
  int prev_len = 0;
  for (int k = 0; k < used; k++) {
    code <<= (code_len[k] - prev_len);
    prev_len = code_len[k];
    codes[k] = code++;
  }
  int next_sub = primary;
  int k = 0;
  for (; k < used && code_len[k] <= table_bits; k++) {
    const int len = code_len[k];
    const uint32_t e = with_length(symbols[k], len);
    for (uint32_t i = reverse_bits(codes[k], len); i < (uint32_t)primary; i += 1u << len) table[i] = e;
  }
  while (k < used) {
    const uint32_t prefix = codes[k] >> (code_len[k] - table_bits);
    int j = k;
    while (j + 1 < used && (codes[j + 1] >> (code_len[j + 1] - table_bits)) == prefix) j++;
    const int sub_bits = code_len[j] - table_bits;
    const int sub_size = 1 << sub_bits;
    if (next_sub + sub_size > capacity) {
      *overflow = true;
      return;
    }
    for (int i = 0; i < sub_size; i++) table[next_sub + i] = INVALID_ENTRY;
    table[reverse_bits(prefix, table_bits)] = subtable_entry(next_sub, sub_bits, table_bits);
    for (int m = k; m <= j; m++) {
      const int rest = code_len[m] - table_bits;
      const uint32_t e = with_length(symbols[m], rest);
      const uint32_t low = codes[m] & ((1u << rest) - 1);
      for (uint32_t i = reverse_bits(low, rest); i < (uint32_t)sub_size; i += 1u << rest) table[next_sub + i] = e;
    }
    next_sub += sub_size;
    k = j + 1;
  }
}

}  // namespace

int build_table(const uint8_t* lengths, int n, const uint32_t* entries, int table_bits, uint32_t* table,
                int capacity) {
  // The symbols are counted and sorted as four quarters side by side, each
  // with counters and offsets of its own: a run of equal lengths then
  // chains the updates of one quarter's counter while the other quarters'
  // updates go on beside it. The last quarter takes the symbols past 4q.
  constexpr int LANES = 4;
  const int q = n / LANES;
  int counts[LANES][16] = {};
  const uint8_t* const l1 = lengths + q;
  const uint8_t* const l2 = lengths + 2 * q;
  const uint8_t* const l3 = lengths + 3 * q;
  for (int i = 0; i < q; i++) {
    counts[0][lengths[i]]++;
    counts[1][l1[i]]++;
    counts[2][l2[i]]++;
    counts[3][l3[i]]++;
  }
  for (int i = LANES * q; i < n; i++) counts[LANES - 1][lengths[i]]++;
  int count[17] = {};
  for (int l = 1; l <= 15; l++) count[l] = counts[0][l] + counts[1][l] + counts[2][l] + counts[3][l];
  int left = 1;
  for (int l = 1; l <= 15; l++) {
    left = (left << 1) - count[l];
    if (left < 0) return -1;
  }
  // Symbols sorted by code length, then by value: the canonical order. Each
  // quarter's symbols of a length follow the quarter before's. Unused
  // symbols (length 0) are written past the codes, into a quarter's own
  // scratch place, which saves a branch per symbol.
  constexpr int MAX_SYMBOLS = 288, SCRATCH = MAX_SYMBOLS / LANES + LANES;
  int offset[LANES][16];
  int used = 0;
  for (int l = 1; l <= 15; l++)
    for (int lane = 0; lane < LANES; lane++) {
      offset[lane][l] = used;
      used += counts[lane][l];
    }
  for (int lane = 0; lane < LANES; lane++) offset[lane][0] = MAX_SYMBOLS + lane * SCRATCH;
  uint32_t symbols[MAX_SYMBOLS + LANES * SCRATCH];
  for (int i = 0; i < q; i++) {
    symbols[offset[0][lengths[i]]++] = entries[i];
    symbols[offset[1][l1[i]]++] = entries[i + q];
    symbols[offset[2][l2[i]]++] = entries[i + 2 * q];
    symbols[offset[3][l3[i]]++] = entries[i + 3 * q];
  }
  for (int i = LANES * q; i < n; i++) symbols[offset[LANES - 1][lengths[i]]++] = entries[i];
  int shortest = 1;
  while (shortest < 16 && count[shortest] == 0) shortest++;
  if (left == 0 && shortest <= table_bits) return build_complete(count, symbols, table_bits, table, capacity);
  uint8_t code_len[MAX_SYMBOLS];
  for (int l = 1, k = 0; l <= 15; k += count[l], l++) memset(code_len + k, l, (size_t)count[l]);
  bool overflow = false;
  build_incomplete(symbols, code_len, used, table_bits, table, capacity, &overflow);
  if (overflow) return -1;
  // One code of one bit is the form RFC 1951 gives a lone distance code.
  const bool lone_code = used == 1 && count[1] == 1;
  return left > 0 && !lone_code ? 1 : 0;
}

struct FixedTables {
  uint32_t litlen[LZCOMPRESS::LITLEN_TABLE];
  uint32_t dist[LZCOMPRESS::DIST_TABLE];
  // A block without distance codes reads every match at distance 1, as
  // earlier encoders meant by such blocks; no bits are spent on it.
  uint32_t dist_one[1 << LZCOMPRESS::DIST_BITS];
  FixedTables() {
    uint8_t l[288];
    fixed_litlen_lengths(l);
    build_table(l, 288, symbol_entries().litlen, LZCOMPRESS::LITLEN_BITS, litlen, LZCOMPRESS::LITLEN_TABLE);
    uint8_t d[32];
    for (int i = 0; i < 32; i++) d[i] = 5;
    build_table(d, 32, symbol_entries().dist, LZCOMPRESS::DIST_BITS, dist, LZCOMPRESS::DIST_TABLE);
    for (uint32_t& e : dist_one) e = 1u << 16;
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

// Bytes copy_match may write past the end of its match.
constexpr size_t COPY_SLACK = 32;

// Output the fast loop keeps free past its position: literals, then a whole
// match plus the overshoot of the word copies.
constexpr size_t FAST_OUT_MARGIN = 3 + 258 + COPY_SLACK;

inline void copy16(uint8_t* dst, const uint8_t* src) { memcpy(dst, src, 16); }

// Copies a match of len bytes (3 to 258) from d bytes back by whole words.
// Writes up to COPY_SLACK - 1 bytes past dst + len, which the caller has
// room for; those bytes are written again by what follows. Most matches
// are short, so the first words go out before the length is looked at.
inline void copy_match(uint8_t* dst, uint32_t d, uint32_t len) {
  const uint8_t* src = dst - d;
  uint8_t* const stop = dst + len;
  if (d >= 16) {
    // Each word is read after the one before it is written, so a source
    // 16 to 31 bytes back reads bytes this copy wrote.
    copy16(dst, src);
    copy16(dst + 16, src + 16);
    for (dst += 32, src += 32; dst < stop; dst += 16, src += 16) copy16(dst, src);
  } else if (d >= 8) {
    // The second word is the source's bytes up to dst, then the first
    // word's again: both are made from loads made before any store, so no
    // load waits on a store it overlaps.
    const unsigned tail = 8 * (d - 8);
    const uint64_t a = load64(src);
    const uint64_t b = (load64(src + 8) & ((1ull << tail) - 1)) | a << tail;
    store64(dst, a);
    store64(dst + 8, b);
    for (dst += 16, src += 16; dst < stop; dst += 8, src += 8) store64(dst, load64(src));
  } else {
    // A period of 1-7 bytes: one word of the period from a single load (the
    // bytes it reads past dst are masked off), stored at the largest
    // multiple of the period that fits in a word.
    uint64_t v = load64(src) & ((1ull << 8 * d) - 1);
    v |= v << 8 * d;
    if (d < 4) v |= v << 16 * d;
    if (d < 2) v |= v << 32;
    const uint32_t step = 8 - 8 % d;
    store64(dst, v);
    store64(dst + step, v);
    for (dst += 2 * step; dst < stop; dst += step) store64(dst, v);
  }
}

}  // namespace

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
  int r = build_table(cl, 19, symbol_entries().codelen, CODELEN_MAX_LENGTH, codelen_table, CODELEN_TABLE);
  if (r < 0) return R_DAMAGED;
  bool incomplete = r > 0;

  uint8_t lengths[286 + 30] = {};
  int total = hlit + hdist;
  // A symbol takes at most 7 code bits and 7 extra bits: a refill (56 bits
  // or more) serves four.
  for (int i = 0, left = 0; i < total; left--) {
    if (left == 0) {
      in.refill();
      left = 4;
    }
    uint32_t e = codelen_table[in.peek(CODELEN_MAX_LENGTH)];
    if (e & E_EXCEPTIONAL) return in.ran_out() ? R_RAN_OUT : R_DAMAGED;
    in.drop(e_drop(e));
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
  r = build_table(lengths, hlit, symbol_entries().litlen, LITLEN_BITS, litlen_table, LITLEN_TABLE);
  if (r < 0) return R_DAMAGED;
  incomplete |= r > 0;
  has_dist = false;
  for (int i = 0; i < hdist; i++) has_dist |= dist_lengths[i] != 0;
  if (has_dist) {
    r = build_table(dist_lengths, 30, symbol_entries().dist, DIST_BITS, dist_table, DIST_TABLE);
    if (r < 0) return R_DAMAGED;
    incomplete |= r > 0;
  }
  if (incomplete) incomplete_codes++;
  return R_TABLES_READY;
}

namespace {

// The bulk of a block. Each turn refills the bit buffer from a whole word
// and runs while 16 input bytes (two refills) and FAST_OUT_MARGIN output
// bytes are left, so nothing in it checks bounds byte by byte. After a
// refill all 64 bits of the buffer are stream bits: enough for three
// primary-table literals, or
// for one length and distance with their extra bits (48 bits at most) and
// the primary lookup of the next symbol, which is made before the match is
// copied. The bit buffer lives in locals so the output stores cannot alias
// it. Returns R_RAN_OUT to hand the rest to the careful loop, or the
// block's end or damage.
[[gnu::always_inline]] inline int fast_loop(BitIn& in, const uint32_t* lit, const uint32_t* dist, uint8_t* output,
                                            size_t& out_pos, size_t end) {
  if (end < FAST_OUT_MARGIN || in.length < 16 || in.phantom) return R_RAN_OUT;
  const uint8_t* ip = in.in + in.pos;
  const uint8_t* const ip_last = in.in + in.length - 16;
  uint8_t* o = output + out_pos;
  uint8_t* const o_last = output + end - FAST_OUT_MARGIN;
  if (ip > ip_last || o >= o_last) return R_RAN_OUT;
  uint64_t bits = in.bits;
  unsigned count = in.count;
  constexpr uint64_t LMASK = (1u << LZCOMPRESS::LITLEN_BITS) - 1, DMASK = (1u << LZCOMPRESS::DIST_BITS) - 1;
  // count takes whole entries off, so only its low byte is kept exact: it
  // stays below 64, and the refill reads its low six bits.
  auto refill = [&] {
    bits |= load64(ip) << (count & 63);
    ip += ((count ^ 63) & 63) >> 3;
    count |= 56;
  };
  auto drop = [&](uint32_t e) {
    bits >>= e_drop(e);
    count -= e;
  };
  refill();
  uint32_t e = lit[bits & LMASK];
  int result = R_RAN_OUT;
  while (ip <= ip_last && o < o_last) {
    refill();
    if (e & E_LITERAL) {
      // Up to three literals a refill; a length after them is decoded at
      // once from a fresh refill (the next turn's bounds test is not
      // needed for it: ip_last leaves room for the second refill and
      // FAST_OUT_MARGIN for the literals and a match).
      drop(e);
      *o++ = (uint8_t)(e >> 16);
      e = lit[bits & LMASK];
      if (!(e & E_LITERAL)) goto not_literal;
      drop(e);
      *o++ = (uint8_t)(e >> 16);
      e = lit[bits & LMASK];
      if (!(e & E_LITERAL)) goto not_literal;
      drop(e);
      *o++ = (uint8_t)(e >> 16);
      e = lit[bits & LMASK];
      continue;
    not_literal:
      refill();
    }
    if (e & E_EXCEPTIONAL) {
      if (e & E_SUB) {
        drop(e);
        e = lit[e_value(e) + (bits & ((1u << e_codebits(e)) - 1))];
        if (e & E_LITERAL) {
          drop(e);
          *o++ = (uint8_t)(e >> 16);
          e = lit[bits & LMASK];
          continue;
        }
      }
      if (e & E_EXCEPTIONAL) {
        drop(e);
        result = e & E_END ? R_BLOCK_END : R_DAMAGED;
        break;
      }
    }
    const uint32_t len = e_decode(e, bits);
    drop(e);
    uint32_t de = dist[bits & DMASK];
    // A subtable's entry carries the exceptional bit too: one test for the
    // common case.
    if (de & E_EXCEPTIONAL) {
      if (de & E_SUB) {
        drop(de);
        de = dist[e_value(de) + (bits & ((1u << e_codebits(de)) - 1))];
      }
      if (de & E_EXCEPTIONAL) {
        result = R_DAMAGED;
        break;
      }
    }
    const uint32_t d = e_decode(de, bits);
    drop(de);
    if (d > (size_t)(o - output)) {
      result = R_DAMAGED;
      break;
    }
    e = lit[bits & LMASK];
    copy_match(o, d, len);
    o += len;
  }
  in.pos = (size_t)(ip - in.in);
  in.bits = bits;
  in.count = count & 63;
  out_pos = (size_t)(o - output);
  return result;
}

using FastLoop = int (*)(BitIn&, const uint32_t*, const uint32_t*, uint8_t*, size_t&, size_t);

int fast_loop_plain(BitIn& in, const uint32_t* lit, const uint32_t* dist, uint8_t* output, size_t& out_pos,
                    size_t end) {
  return fast_loop(in, lit, dist, output, out_pos, end);
}

#if defined(__x86_64__) || defined(__i386__)
// The fast loop is all shifts and masks by variable counts, which BMI2's
// shifts do in one instruction without the count register: processors that
// have it run a copy built for it.
[[gnu::target("bmi2")]] int fast_loop_bmi2(BitIn& in, const uint32_t* lit, const uint32_t* dist, uint8_t* output,
                                          size_t& out_pos, size_t end) {
  return fast_loop(in, lit, dist, output, out_pos, end);
}

FastLoop pick_fast_loop() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("bmi2") ? fast_loop_bmi2 : fast_loop_plain;
}
#else
FastLoop pick_fast_loop() { return fast_loop_plain; }
#endif

std::atomic<bool> portable_only{false};

int decode_fast(BitIn& in, const uint32_t* lit, const uint32_t* dist, uint8_t* output, size_t& out_pos,
                size_t end) {
  static const FastLoop best = pick_fast_loop();
  const FastLoop loop = portable_only.load(std::memory_order_relaxed) ? fast_loop_plain : best;
  return loop(in, lit, dist, output, out_pos, end);
}

}  // namespace

void lz::use_portable_fast_loop(bool on) { portable_only.store(on, std::memory_order_relaxed); }

// Decodes the symbols of one Huffman block.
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
    if (e & E_SUB) {
      in.drop(e_drop(e));
      e = lit[e_value(e) + in.peek(e_codebits(e))];
    }
    if (e & E_LITERAL) {
      in.drop(e_drop(e));
      if (in.phantom && in.ran_out()) {
        result = R_RAN_OUT;
        break;
      }
      output[o++] = (uint8_t)(e >> 16);
      continue;
    }
    if (e & E_EXCEPTIONAL) {
      in.drop(e_drop(e));
      result = e & E_END ? R_BLOCK_END : R_DAMAGED;
      if (in.phantom && in.ran_out()) result = R_RAN_OUT;
      break;
    }
    uint32_t len = e_decode(e, in.bits);
    in.drop(e_drop(e));
    uint32_t de = dist[in.peek(DIST_BITS)];
    if (de & E_SUB) {
      in.drop(e_drop(de));
      de = dist[e_value(de) + in.peek(e_codebits(de))];
    }
    if (de & E_EXCEPTIONAL) {
      result = in.phantom && in.ran_out() ? R_RAN_OUT : R_DAMAGED;
      break;
    }
    uint32_t d = e_decode(de, in.bits);
    in.drop(e_drop(de));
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
    if (o + len + COPY_SLACK <= end) {
      copy_match(output + o, d, len);
    } else {
      uint8_t* dst = output + o;
      const uint8_t* src = dst - d;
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
      if (r == R_TABLES_READY) r = decode_huffman(in, litlen_table, has_dist ? dist_table : fixed.dist_one, output, o);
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
