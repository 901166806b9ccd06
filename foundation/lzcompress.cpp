// The DEFLATE alphabets, bit reversal and canonical codes shared by the
// encoder and the decoder.
#include "foundation/lzcompress.h"

#include <cstring>

#include "foundation/lzcompress_internal.h"

const uint32_t LENGTH_LENGTH[30] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23,  27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 259};
const uint32_t LENGTH_EXTRABITS[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint32_t DIST_DIST[31] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769};
const uint32_t DIST_EXTRABITS[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

namespace lz {

const uint8_t CODELEN_ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

namespace {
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
}  // namespace

uint32_t reverse_bits(uint32_t v, int n) {
  uint32_t r = (BYTE_REVERSAL.table[v & 0xFF] << 8) | BYTE_REVERSAL.table[(v >> 8) & 0xFF];
  return r >> (16 - n);
}

void fixed_litlen_lengths(uint8_t* l) {
  for (int i = 0; i < 288; i++) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
}

}  // namespace lz

LZCOMPRESS::LZCOMPRESS() {
  ALPHABETLITTERAL_encode_fixed();
  ALPHABETDISTANCE_encode_fixed();
}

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
    codes[i].reversed = l ? (uint16_t)lz::reverse_bits(codes[i].code, l) : 0;
  }
}

void LZCOMPRESS::ALPHABETLITTERAL_encode_fixed() {
  uint8_t l[288];
  lz::fixed_litlen_lengths(l);
  ALPHABET_encode(l, 288, litteral);
}

void LZCOMPRESS::ALPHABETDISTANCE_encode_fixed() {
  uint8_t l[30];
  memset(l, 5, sizeof l);
  ALPHABET_encode(l, 30, distance);
}
