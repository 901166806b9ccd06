#pragma once
// The engine's own LZ77 + DEFLATE coder. The encoder writes plain DEFLATE
// (fixed or dynamic blocks of at most 4096 tokens with complete,
// length-limited codes, stored blocks where data does not compress, the
// last block marked final) that any inflater reads. The decoder is table driven, stops on the expected output size or
// a final block, never reads past the packed length, refuses damaged streams
// and still reads the incomplete codes of streams written by earlier
// versions of the encoder.
#include <cstddef>
#include <cstdint>

namespace lz {
struct BitIn;
}

// Length and distance alphabets of DEFLATE. LENGTH_LENGTH closes with 258
// and the sentinel 259; DIST_DIST closes with the sentinel 32769. Constants,
// so tables derived from them are built by the compiler.
inline constexpr uint32_t LENGTH_LENGTH[30] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23,  27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 259};
inline constexpr uint32_t LENGTH_EXTRABITS[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr uint32_t DIST_DIST[31] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                           49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                           2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769};
inline constexpr uint32_t DIST_EXTRABITS[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// One canonical code: its length, its value (first bit sent = most
// significant), and the bit-reversed form that is written LSB first.
struct LZCode {
  uint8_t length = 0;
  uint16_t code = 0;
  uint16_t reversed = 0;
};

class LZCOMPRESS {
 public:
  enum {
    TOKENS_PER_BLOCK = 4096,
    TOKEN_ENTRIES = 16384,
    LITLEN_BITS = 10,  // primary lookup bits of the literal/length table
    DIST_BITS = 8,     // primary lookup bits of the distance table
    LITLEN_TABLE = (1 << LITLEN_BITS) + 288 * (1 << (15 - LITLEN_BITS)),
    DIST_TABLE = (1 << DIST_BITS) + 32 * (1 << (15 - DIST_BITS)),
    CODELEN_TABLE = 1 << 7,
    CODELEN_MAX_LENGTH = 7,  // the header holds code-length code lengths in 3 bits
  };

  // ---- encoder state ----
  uint8_t quick = 0;    // 1 = every block uses the fixed codes
  uint8_t dynamic = 0;  // the last block coded was dynamic
  LZCode litteral[288];
  LZCode distance[30];
  LZCode codelengths[19];
  uint32_t block_raw_bytes = 0;  // raw bytes the last block covers
  uint32_t token_position = 0;   // token entry reached by the last block
  size_t output_length = 0;      // packed bytes made by the last LZ77 pass
  size_t output_capacity = 0;
  bool output_overflow = false;
  uint32_t tokens[TOKEN_ENTRIES];

  // ---- decoder state ----
  size_t expected_size = 0;       // output bytes the decoder must produce
  uint32_t incomplete_codes = 0;  // blocks read whose code sets left code space unused
  uint32_t last_length = 0;       // scratch of the last match decoded
  uint32_t last_distance = 0;

  LZCOMPRESS();

  // Packs n bytes; returns a malloc'd stream (output_length bytes used) or
  // null when memory runs out.
  uint8_t* LZ77_Huffman0(const uint8_t* source, size_t n, int depth, int window);
  uint8_t* LZ77_Huffman(const uint8_t* data, size_t n);       // depth 12, window 8192
  uint8_t* QuickLZ77_Huffman(const uint8_t* data, size_t n);  // fixed codes, depth 2, window 256

  // Codes count tokens from entry first as one block; returns the bit
  // position after it.
  uint64_t CodageHuffman(const uint32_t* tokens, int first, int count, uint8_t* output,
                         uint64_t bitpos, int final);

  // Decodes raw DEFLATE from input (length bytes) into output, writing from
  // offset start until expected_size is reached, a final block ends or the
  // input runs out. Returns the offset reached, or -1 on a damaged stream
  // (unassigned or over-subscribed code, distance before the output start,
  // bad code lengths, the reserved block type 3).
  long DEFLATE_block(const uint8_t* input, size_t length, uint8_t* output, size_t start);
  // The same behind a 2-byte zlib header.
  long DEFLATE_zlibBlock(const uint8_t* input, size_t length, uint8_t* output, size_t start);

  // Canonical codes from code lengths (lengths[i] for symbol i).
  static void ALPHABET_encode(const uint8_t* lengths, int n, LZCode* codes);
  void ALPHABETLITTERAL_encode_fixed();
  void ALPHABETDISTANCE_encode_fixed();

  // Complete canonical code lengths of at most max_length bits for n
  // symbols of the given frequencies (frequency 0 gets length 0). A single
  // used symbol gets the one-bit code RFC 1951 allows; min_codes 2 gives it
  // a companion instead, as the code-length alphabet needs.
  static void code_lengths(const uint32_t* freq, int n, int max_length, uint8_t* lengths, int min_codes = 1);

 private:
  uint32_t litlen_table[LITLEN_TABLE];
  uint32_t dist_table[DIST_TABLE];
  uint32_t codelen_table[CODELEN_TABLE];

  int read_dynamic_tables(lz::BitIn& in, bool& has_dist);
  int decode_huffman(lz::BitIn& in, const uint32_t* lit, const uint32_t* dist,
                     uint8_t* output, size_t& out);
};
