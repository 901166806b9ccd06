#pragma once
// Pieces shared by the files of the DEFLATE coder: bit reversal, the decode
// table entries and their builder, the bit reader and the bit writer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/lzcompress.h"

namespace lz {

// Order in which the code-length code lengths are sent.
extern const uint8_t CODELEN_ORDER[19];

// Fixed literal/length code lengths of RFC 1951 section 3.2.6.
void fixed_litlen_lengths(uint8_t* lengths);

// Makes the decoder run its portable fast loop even where the processor
// would pick the one built for BMI2, so tests reach both copies.
void use_portable_fast_loop(bool on);

// Each byte's bits in reverse order.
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
inline constexpr ByteReversal BYTE_REVERSAL;

// The low n bits of v (n <= 16) in reverse order. Inline: the decoder's
// table builds reverse every code.
inline uint32_t reverse_bits(uint32_t v, int n) {
  uint32_t r = (BYTE_REVERSAL.table[v & 0xFF] << 8) | BYTE_REVERSAL.table[(v >> 8) & 0xFF];
  return r >> (16 - n);
}

inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

inline void store64(uint8_t* p, uint64_t v) { memcpy(p, &v, 8); }

// ---------------------------------------------------------------------------
// Decode tables. One 32-bit entry gives all a lookup needs:
//   literal      [31] set, [23:16] the byte, [11:8] and [7:0] bits of the code
//   length or
//   distance     [30:16] base value, [11:8] bits of the code, [7:0] bits of
//                the code plus its extra bits (dropped together)
//   subtable     [15] and [14] set, [30:16] first entry, [11:8] index bits,
//                [7:0] primary bits to drop before the subtable lookup
//   end of block [15] and [13] set, [11:8] and [7:0] bits of the code
//   invalid      [15] alone (unused code space or a symbol DEFLATE lacks)
// A subtable entry counts only the bits past the primary ones. Bit 31 is
// clear in every entry but a literal's, and bits [13:12] in every entry
// whose value or code bits are read, so neither needs masking off.
constexpr uint32_t E_LITERAL = 1u << 31;
constexpr uint32_t E_EXCEPTIONAL = 1u << 15;
constexpr uint32_t E_SUB = 1u << 14;
constexpr uint32_t E_END = 1u << 13;
constexpr uint32_t INVALID_ENTRY = E_EXCEPTIONAL;

inline unsigned e_drop(uint32_t e) { return e & 0xFF; }
inline unsigned e_codebits(uint32_t e) { return (e >> 8) & 63; }
inline uint32_t e_value(uint32_t e) { return e >> 16; }
// Base value plus the extra bits that follow the code in bits.
inline uint32_t e_decode(uint32_t e, uint64_t bits) {
  return e_value(e) + (uint32_t)((bits & ((1ull << e_drop(e)) - 1)) >> e_codebits(e));
}

// Entries of each alphabet's symbols before the code's length is added: the
// low byte holds the extra-bit count.
struct SymbolEntries {
  uint32_t litlen[288];
  uint32_t dist[32];
  uint32_t codelen[19];
};
const SymbolEntries& symbol_entries();

// Builds a two-level lookup table for a canonical code. Unused code space
// holds invalid entries, so an incomplete code reads while the data keeps to
// assigned codes. Returns -1 for an over-subscribed code (or one whose
// subtables pass capacity), 1 for an incomplete one, 0 for a complete one
// or the single one-bit code that RFC 1951 allows.
int build_table(const uint8_t* lengths, int n, const uint32_t* symbols, int table_bits, uint32_t* table,
                int capacity);

// ---------------------------------------------------------------------------
// Bit input. Bits past the end of the input read as zero ("phantom" bytes);
// consuming one of them means the stream ran out.
struct BitIn {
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

// ---------------------------------------------------------------------------
// Bit output, least significant bit first, through a 64-bit accumulator
// that goes out as whole words. It starts at any bit position of a buffer
// whose earlier bits are kept. The writer does not check the room: its user
// makes sure the bits it writes, plus 8 bytes of slack for the word
// stores, fit the buffer.
struct BitOut {
  uint8_t* out;
  size_t byte;   // next byte the accumulator goes to
  uint64_t acc;  // pending bits, low first
  unsigned n;    // count of pending bits (< 8 after a flush)

  BitOut(uint8_t* o, uint64_t bitpos) : out(o), byte((size_t)(bitpos >> 3)), acc(0), n((unsigned)(bitpos & 7)) {
    if (n) acc = out[byte] & ((1u << n) - 1);
  }
  // Adds bits without storing them: at most 56 bits between flushes.
  void add(uint64_t v, unsigned bits) {
    acc |= v << n;
    n += bits;
  }
  // Stores the whole bytes pending.
  void flush() {
    memcpy(out + byte, &acc, 8);
    byte += n >> 3;
    acc >>= n & ~7u;
    n &= 7;
  }
  void put(uint32_t v, unsigned bits) {
    add(v, bits);
    flush();
  }
  void code(const LZCode& c) { put(c.reversed, c.length); }
  // Writes the pending bits (the last byte padded with zeros) and returns
  // the bit position reached.
  uint64_t finish() {
    flush();
    if (n) out[byte] = (uint8_t)acc;
    return (uint64_t)byte * 8 + n;
  }
};

// Symbol counts of one block of tokens, made by whoever makes the tokens
// (the LZ77 pass counts as it goes), and the block coder behind
// LZCOMPRESS::CodageHuffman that takes them.
struct BlockCounts {
  uint32_t lit[286];
  uint32_t dist[30];
  uint32_t raw;      // raw bytes the tokens cover
  uint32_t entries;  // token entries they take
  void clear() {
    memset(this, 0, sizeof *this);
    lit[256] = 1;  // the end of block
  }
};
uint64_t code_block(LZCOMPRESS& c, const uint32_t* tokens, int first, int count, const BlockCounts& counts,
                    uint8_t* output, uint64_t bitpos, int final);

// Stored blocks: the bit position after a stored block of len bytes
// started at bitpos, and the writer of one (3 header bits, the byte
// boundary, LEN and NLEN, the bytes). The writer needs 8 bytes of slack
// after the block.
inline uint64_t stored_block_end(uint64_t bitpos, uint32_t len) {
  return ((bitpos + 3 + 7) & ~(uint64_t)7) + 32 + 8 * (uint64_t)len;
}
uint64_t write_stored_block(uint8_t* out, uint64_t bitpos, const uint8_t* src, uint32_t len, int final);

}  // namespace lz
