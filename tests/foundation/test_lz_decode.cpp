// The decoder's fast and careful loops at their edges: overlapping matches,
// streams that end around the fast loop's margins, deep codes that need
// subtables, and streams written by zlib and libdeflate at several levels.
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstdlib>
#include <memory>

#include "foundation/lzcompress.h"
#include "foundation/lzcompress_internal.h"
#include "lz_fixtures.h"

using lzfix::Bits;
using lzfix::Bytes;

namespace {

// Decodes from an exact-size heap copy of the stream into an exact-size
// output, so a read or write past either is caught by the sanitizers.
struct Result {
  long size = 0;
  Bytes out;
};

Result decode(const Bytes& stream, size_t expected) {
  std::unique_ptr<uint8_t[]> in(new uint8_t[stream.size() + 1]);
  std::copy(stream.begin(), stream.end(), in.get());
  std::unique_ptr<uint8_t[]> out(new uint8_t[expected + 1]);
  auto coder = std::make_unique<LZCOMPRESS>();
  coder->expected_size = expected;
  Result r;
  r.size = coder->DEFLATE_block(in.get(), stream.size(), out.get(), 0);
  if (r.size > 0) r.out.assign(out.get(), out.get() + r.size);
  return r;
}

// Fixed-code writer for hand-made blocks (RFC 1951 section 3.2.6).
void fixed_symbol(Bits& b, int sym) {
  if (sym < 144)
    b.code(0x30 + sym, 8);
  else if (sym < 256)
    b.code(0x190 + sym - 144, 9);
  else if (sym < 280)
    b.code(sym - 256, 7);
  else
    b.code(0xC0 + sym - 280, 8);
}

void fixed_match(Bits& b, uint32_t len, uint32_t dist) {
  int ls = 0;
  while (LENGTH_LENGTH[ls + 1] <= len) ls++;
  fixed_symbol(b, 257 + ls);
  b.put(len - LENGTH_LENGTH[ls], (int)LENGTH_EXTRABITS[ls]);
  int ds = 0;
  while (DIST_DIST[ds + 1] <= dist) ds++;
  b.code(ds, 5);
  b.put(dist - DIST_DIST[ds], (int)DIST_EXTRABITS[ds]);
}

Bytes zlib_stream(const Bytes& in, int level) { return lzfix::zlib_raw_deflate(in, level, Z_DEFAULT_STRATEGY); }

Bytes libdeflate_stream(const Bytes& in, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  Bytes out(libdeflate_deflate_compress_bound(c, in.size()));
  out.resize(libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

// Bytes whose frequencies halve from one value to the next: the deepest
// codes an encoder makes, longer than the decoder's primary lookup.
Bytes halving_frequencies(size_t n, uint32_t seed) {
  Bytes b(n);
  for (auto& c : b) {
    uint32_t r = lzfix::next_rand(seed) | 1u << 23;
    c = (uint8_t)(__builtin_ctz(r) * 11 + (lzfix::next_rand(seed) & 1));
  }
  return b;
}

// Each case runs on the fast loop the processor picks and on the portable
// one.
class LzDecoderPaths : public lzfix::FastLoopTest {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(FastLoops, LzDecoderPaths, testing::Values(false, true), lzfix::fast_loop_name);

// Every period from 1 to 40 (the 8-byte copies' overlap cases, 16-byte
// words that read bytes the same copy wrote, and copies from well behind)
// and lengths around the word sizes and the words copied before the length
// is looked at, each match amid literals so that the fast loop copies most
// and the careful loop the last ones. The reference is a byte-by-byte copy,
// and zlib reads the same stream.
TEST_P(LzDecoderPaths, OverlappingMatchesAtEveryShortDistance) {
  const uint32_t lengths[] = {3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 49, 100, 257, 258};
  for (uint32_t d = 1; d <= 40; d++) {
    Bits b;
    b.put(1, 1);
    b.put(1, 2);
    Bytes want;
    uint32_t seed = d;
    auto literal = [&](int n) {
      for (int i = 0; i < n; i++) {
        uint8_t c = (uint8_t)lzfix::next_rand(seed);
        fixed_symbol(b, c);
        want.push_back(c);
      }
    };
    literal(40);  // history for the first match
    for (int pass = 0; pass < 3; pass++)
      for (uint32_t len : lengths) {
        literal(21);
        fixed_match(b, len, d);
        for (uint32_t i = 0; i < len; i++) want.push_back(want[want.size() - d]);
      }
    fixed_symbol(b, 256);
    SCOPED_TRACE(d);
    Result r = decode(b.bytes, want.size());
    ASSERT_EQ(r.size, (long)want.size());
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(lzfix::zlib_raw_inflate(b.bytes.data(), b.bytes.size(), want.size()).out, want);
  }
}

// Every size up to a few fast-loop margins, from zlib's and our encoder's
// streams: the decode ends on each byte position relative to where the fast
// loop hands over, on the input side (short streams) and the output side.
// An expected size past the data ends on the final block instead.
TEST_P(LzDecoderPaths, StreamsEndingAroundTheFastLoopMargins) {
  Bytes text = lzfix::wordy_text(900, 21);
  Bytes noise = lzfix::random_bytes(900, 22);
  for (const Bytes* src : {&text, &noise})
    for (size_t n = 1; n <= 900; n += src == &text ? 1 : 7) {
      Bytes in(src->begin(), src->begin() + n);
      auto coder = std::make_unique<LZCOMPRESS>();
      uint8_t* p = coder->LZ77_Huffman(in.data(), n);
      ASSERT_NE(p, nullptr);
      const Bytes own(p, p + coder->output_length);
      free(p);
      const Bytes zlib = zlib_stream(in, 6);
      for (const Bytes* s : {&own, &zlib}) {
        SCOPED_TRACE(testing::Message() << n << (s == &own ? " own" : " zlib"));
        Result exact = decode(*s, n);
        ASSERT_EQ(exact.size, (long)n);
        ASSERT_EQ(exact.out, in);
        Result longer = decode(*s, n + 300);
        ASSERT_EQ(longer.size, (long)n);
        ASSERT_EQ(longer.out, in);
      }
    }
}

// Real files and deep codes, packed by zlib at levels 1, 6 and 9 and by
// libdeflate at 1, 6 and 12 (its stored, fixed and dynamic blocks of any
// size), decode to the input; each stream is checked against zlib first.
TEST_P(LzDecoderPaths, ReadsZlibAndLibdeflateStreamsOfRealFiles) {
  std::vector<lzfix::Sample> samples = lzfix::corpus(256 * 1024);
  samples.push_back({"halving frequencies", halving_frequencies(60000, 23)});
  for (const lzfix::Sample& s : samples) {
    for (int level : {1, 6, 9, 12}) {
      std::vector<std::pair<const char*, Bytes>> streams;
      if (level != 12) streams.push_back({"zlib", zlib_stream(s.data, level)});
      if (level != 9) streams.push_back({"libdeflate", libdeflate_stream(s.data, level)});
      for (const auto& [maker, stream] : streams) {
        SCOPED_TRACE(testing::Message() << s.name << " " << maker << " " << level);
        ASSERT_EQ(lzfix::zlib_raw_inflate(stream.data(), stream.size(), s.data.size()).out, s.data);
        Result r = decode(stream, s.data.size());
        ASSERT_EQ(r.size, (long)s.data.size());
        ASSERT_EQ(r.out, s.data);
      }
    }
  }
}

namespace {

// A final dynamic block with the given literal/length code lengths (286 of
// them) and no distance code; every code length is sent as a 4-bit code of
// the code-length alphabet 0-15. data: the symbols to code.
Bits dynamic_block(const uint8_t* lengths, const std::vector<int>& data) {
  Bits b;
  b.put(1, 1);
  b.put(2, 2);
  b.put(286 - 257, 5);
  b.put(0, 5);
  b.put(15, 4);  // all 19 code-length code lengths
  const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (uint8_t sym : order) b.put(sym < 16 ? 4 : 0, 3);
  for (int i = 0; i < 286; i++) b.code(lengths[i], 4);
  b.code(0, 4);  // the distance length
  // Canonical codes of the literal/length lengths.
  int count[16] = {}, next[16] = {};
  for (int i = 0; i < 286; i++) count[lengths[i]]++;
  count[0] = 0;
  for (int l = 1, code = 0; l < 16; l++) {
    code = (code + count[l - 1]) << 1;
    next[l] = code;
  }
  uint32_t codes[286];
  for (int i = 0; i < 286; i++)
    if (lengths[i]) codes[i] = next[lengths[i]]++;
  for (int sym : data) b.code(codes[sym], lengths[sym]);
  return b;
}

}  // namespace

// Codes of 2 to 14 bits, complete and with the shortest code space left
// unused: the tables need subtables either way, and the incomplete one is
// read as earlier encoders wrote it until the data reaches unused space.
TEST_P(LzDecoderPaths, LongCodesCompleteAndIncomplete) {
  // 'a' 1 bit (complete) or 2 bits (incomplete), 'b' 2 bits ... 'm' 13,
  // 'n' and the end 14 bits.
  for (int first : {1, 2}) {
    uint8_t lengths[286] = {};
    lengths[int('a')] = (uint8_t)first;
    for (int i = 1; i < 13; i++) lengths['a' + i] = (uint8_t)(i + 1);
    lengths[int('n')] = 14;
    lengths[256] = 14;
    std::vector<int> data;
    Bytes want;
    uint32_t seed = 31;
    for (int i = 0; i < 3000; i++) {
      int c = 'a' + (int)(lzfix::next_rand(seed) % 14);
      data.push_back(c);
      want.push_back((uint8_t)c);
    }
    data.push_back(256);
    SCOPED_TRACE(first);
    Bytes s = dynamic_block(lengths, data).bytes;
    Result r = decode(s, want.size() + 10);
    ASSERT_EQ(r.size, (long)want.size());
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(lzfix::zlib_raw_inflate(s.data(), s.size(), want.size()).status == Z_DATA_ERROR, first == 2);
    if (first == 2) {
      // Nothing starts with "11": after 2000 symbols such bits are damage,
      // in the fast loop and in the careful one near the end.
      std::vector<int> head(data.begin(), data.begin() + 2000);
      for (size_t pad : {(size_t)0, (size_t)400}) {
        Bits bad = dynamic_block(lengths, head);
        bad.code(0x3FFF, 14);
        for (size_t i = 0; i < pad; i++) bad.put(0, 8);
        EXPECT_EQ(decode(bad.bytes, want.size()).size, -1) << pad;
      }
    }
  }
}
