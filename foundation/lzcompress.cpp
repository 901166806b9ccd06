// The DEFLATE alphabets and canonical codes shared by the encoder and the
// decoder.
#include "foundation/lzcompress.h"

#include <cstring>

#include "foundation/lzcompress_internal.h"

namespace lz {

const uint8_t CODELEN_ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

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
