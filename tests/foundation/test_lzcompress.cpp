#include "foundation/lzcompress.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "lz_fixtures.h"

using lzfix::Bits;
using lzfix::Bytes;

namespace {

struct Packed {
  Bytes stream;
  bool dynamic = false;
};

Packed pack(const Bytes& in, bool quick = false) {
  auto coder = std::make_unique<LZCOMPRESS>();
  uint8_t* s = quick ? coder->QuickLZ77_Huffman(in.data(), in.size()) : coder->LZ77_Huffman(in.data(), in.size());
  EXPECT_NE(s, nullptr);
  Packed p;
  if (s) p.stream.assign(s, s + coder->output_length);
  p.dynamic = coder->dynamic;
  free(s);
  return p;
}

struct Decoded {
  long result = 0;
  uint32_t incomplete = 0;
  Bytes out;
};

Decoded unpack(const Bytes& stream, size_t expected, size_t start = 0, const Bytes& prefix = {}) {
  auto coder = std::make_unique<LZCOMPRESS>();
  coder->expected_size = expected;
  Decoded d;
  d.out.assign(expected, 0xCD);
  std::copy(prefix.begin(), prefix.end(), d.out.begin());
  d.result = coder->DEFLATE_block(stream.data(), stream.size(), d.out.data(), start);
  d.incomplete = coder->incomplete_codes;
  return d;
}

// Block type of the first block (bits 1-2).
int first_block_type(const Bytes& s) { return (s[0] >> 1) & 3; }

// The decoder's cases run on both of its fast loops.
class LzDecoder : public lzfix::FastLoopTest {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(FastLoops, LzDecoder, testing::Values(false, true), lzfix::fast_loop_name);

TEST(LzEncoder, EmptyInputIsOneZeroByte) {
  Packed p = pack({});
  ASSERT_EQ(p.stream.size(), 1u);
  EXPECT_EQ(p.stream[0], 0);
}

TEST(LzEncoder, ShortInputIsOneFixedLiteralBlock) {
  for (size_t n = 1; n <= 5; n++) {
    Bytes in(n, 'q');
    Packed p = pack(in);
    EXPECT_FALSE(p.dynamic);
    EXPECT_EQ(p.stream[0] & 1, 1) << "the only block is final";
    EXPECT_EQ(first_block_type(p.stream), 1);
    Decoded d = unpack(p.stream, n);
    EXPECT_EQ(d.result, (long)n);
    EXPECT_EQ(d.out, in);
  }
}

TEST(LzEncoder, RunOf300TokensNeverCoverTheLastByte) {
  Bytes in(300, 'x');
  auto coder = std::make_unique<LZCOMPRESS>();
  uint8_t* s = coder->LZ77_Huffman(in.data(), in.size());
  ASSERT_NE(s, nullptr);
  const uint32_t* t = coder->tokens;
  for (int i = 0; i < 5; i++) EXPECT_EQ(t[i], (uint32_t)'x');
  // 257 at distance 1: symbol 284 (base 227 + 30), distance symbol 0.
  EXPECT_EQ(t[5], 284u);
  EXPECT_EQ(t[6], 0u);
  EXPECT_EQ(t[7], 30u);
  EXPECT_EQ(t[8], 0u);
  // 37 at distance 1: symbol 273 (base 35 + 2).
  EXPECT_EQ(t[9], 273u);
  EXPECT_EQ(t[10], 0u);
  EXPECT_EQ(t[11], 2u);
  EXPECT_EQ(t[13], (uint32_t)'x');
  EXPECT_EQ(coder->block_raw_bytes, 300u);
  EXPECT_TRUE(coder->dynamic);
  // Only distance symbol 0 is used: the trailing zero run is dropped, HDIST 0.
  Bytes st(s, s + coder->output_length);
  EXPECT_EQ(first_block_type(st), 2);
  EXPECT_EQ((st[0] >> 3) & 31, 29);  // HLIT
  EXPECT_EQ(st[1] & 31, 0);          // HDIST
  free(s);
  EXPECT_EQ(unpack(st, 300).out, in);
}

TEST(LzEncoder, QuickFlagKeepsFixedCodesWithMatches) {
  Bytes in(300, 'x');
  Packed p = pack(in, true);
  EXPECT_FALSE(p.dynamic);
  EXPECT_EQ(first_block_type(p.stream), 1);
  EXPECT_EQ(unpack(p.stream, 300).out, in);
}

TEST(LzEncoder, TwoFullBlocksOfTokensMakeTwoBlocksTheLastFinal) {
  // Noise is literal tokens: two blocks' worth.
  const uint32_t per_block = LZCOMPRESS::TOKENS_PER_BLOCK;
  Bytes in = lzfix::random_bytes(2 * per_block, 1);
  auto coder = std::make_unique<LZCOMPRESS>();
  uint8_t* s = coder->LZ77_Huffman(in.data(), in.size());
  ASSERT_NE(s, nullptr);
  Bytes st(s, s + coder->output_length);
  free(s);
  EXPECT_EQ(coder->token_position, per_block) << "second block of literals";
  EXPECT_EQ(coder->block_raw_bytes, per_block);
  EXPECT_EQ(st[0] & 1, 0);
  lzfix::ZlibResult z = lzfix::zlib_raw_inflate(st.data(), st.size(), in.size());
  EXPECT_EQ(z.status, Z_STREAM_END);
  EXPECT_EQ(z.out, in);
  EXPECT_EQ(unpack(st, in.size()).out, in);
}

TEST_P(LzDecoder, StopsAtTheExpectedSize) {
  Bytes in = lzfix::wordy_text(5000, 2);
  Packed p = pack(in);
  Decoded d = unpack(p.stream, 1234);
  EXPECT_EQ(d.result, 1234);
  EXPECT_EQ(d.out, Bytes(in.begin(), in.begin() + 1234));
}

// Every level and strategy of zlib's raw deflate: stored, fixed and dynamic
// blocks, a final block at the end.
TEST_P(LzDecoder, ReadsZlibRawDeflateAtEveryLevelAndStrategy) {
  Bytes in = lzfix::wordy_text(60000, 3);
  Bytes noise = lzfix::random_bytes(9000, 4);
  in.insert(in.begin() + 20000, noise.begin(), noise.end());
  in.insert(in.end(), 3000, 'z');
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  for (int level = 0; level <= 9; level++)
    for (int strategy : strategies) {
      Bytes z = lzfix::zlib_raw_deflate(in, level, strategy);
      // A larger expected size shows the stop on the final block.
      Decoded d = unpack(z, in.size() + 10);
      ASSERT_EQ(d.result, (long)in.size()) << "level " << level << " strategy " << strategy;
      d.out.resize(in.size());
      ASSERT_EQ(d.out, in) << "level " << level << " strategy " << strategy;
    }
}

namespace {

// libdeflate's raw inflate of exactly n bytes; it refuses a stream that
// ends early, runs on, or lacks a final block.
bool libdeflate_reads(const Bytes& stream, const Bytes& expected) {
  Bytes out(expected.size());
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  bool ok = libdeflate_deflate_decompress(d, stream.data(), stream.size(), out.data(), out.size(), nullptr) ==
            LIBDEFLATE_SUCCESS;
  libdeflate_free_decompressor(d);
  return ok && out == expected;
}

// Inputs at the search's limits: repeats whose distance is one short of
// the 8 KiB window, the window itself and one past it, runs and repeats
// around the longest match (258), and inputs of those lengths.
std::vector<lzfix::Sample> limit_inputs() {
  std::vector<lzfix::Sample> out;
  for (size_t period : {8191, 8192, 8193}) {
    Bytes unit = lzfix::random_bytes(period, (uint32_t)period);
    Bytes b;
    for (int i = 0; i < 3; i++) b.insert(b.end(), unit.begin(), unit.end());
    out.push_back({"period " + std::to_string(period), b});
  }
  for (size_t len : {257, 258, 259, 260, 516, 517}) {
    Bytes b = lzfix::random_bytes(300, (uint32_t)len);
    b.insert(b.end(), len, 'k');
    Bytes again(b.begin(), b.begin() + 300);
    b.insert(b.end(), again.begin(), again.end());
    out.push_back({"run " + std::to_string(len), b});
    out.push_back({"input " + std::to_string(len), lzfix::random_bytes(len / 2, 7)});
    out.back().data.insert(out.back().data.end(), out.back().data.begin(), out.back().data.end());
    out.back().data.resize(len, 'q');
  }
  return out;
}

}  // namespace

// Every stream either path writes is plain DEFLATE: our decoder, zlib's
// raw inflate and libdeflate's all give the input back, zlib ending on the
// final block. The inputs are generated data, real files, edge inputs and
// inputs at the search's limits.
TEST(LzEncoder, StreamsRoundTripThroughZlibAndLibdeflate) {
  std::vector<lzfix::Sample> inputs = lzfix::corpus(48 * 1024);
  std::vector<lzfix::Sample> files = lzfix::real_files();
  ASSERT_GE(files.size(), 7u) << "the repo's own files";
  for (const std::vector<lzfix::Sample>& more : {files, lzfix::edge_inputs(), limit_inputs()})
    inputs.insert(inputs.end(), more.begin(), more.end());
  for (const lzfix::Sample& s : inputs) {
    for (bool quick : {false, true}) {
      SCOPED_TRACE(s.name + (quick ? " quick" : ""));
      Packed p = pack(s.data, quick);
      Decoded d = unpack(p.stream, s.data.size());
      ASSERT_EQ(d.result, (long)s.data.size());
      ASSERT_EQ(d.out, s.data);
      EXPECT_EQ(d.incomplete, 0u);
      lzfix::ZlibResult z = lzfix::zlib_raw_inflate(p.stream.data(), p.stream.size(), s.data.size());
      EXPECT_EQ(z.status, Z_STREAM_END);
      EXPECT_EQ(z.out, s.data);
      EXPECT_TRUE(libdeflate_reads(p.stream, s.data));
    }
  }
}

// The deep and quick searches with other depths and windows (a chain ring
// smaller than the 32 KiB one, a window wider than DEFLATE's) still write
// streams that zlib reads back.
TEST(LzEncoder, EveryDepthAndWindowRoundTripsThroughZlib) {
  const struct {
    int depth, window;
  } cases[] = {{12, 8192}, {12, 100}, {4, 1}, {30, 65536}, {2, 256}, {1, 40000}};
  Bytes in = lzfix::wordy_text(30000, 5);
  Bytes px = lzfix::pixels(64, 64, 4, 6);
  in.insert(in.end(), px.begin(), px.end());
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " window " << c.window);
    auto coder = std::make_unique<LZCOMPRESS>();
    uint8_t* s = coder->LZ77_Huffman0(in.data(), in.size(), c.depth, c.window);
    ASSERT_NE(s, nullptr);
    lzfix::ZlibResult z = lzfix::zlib_raw_inflate(s, coder->output_length, in.size());
    free(s);
    EXPECT_EQ(z.status, Z_STREAM_END);
    EXPECT_EQ(z.out, in);
  }
}

// Noise does not shrink under codes: its blocks go out stored, so the
// stream is the input plus five bytes a block, and inflaters read it.
TEST(LzEncoder, IncompressibleBlocksAreStored) {
  const size_t per_block = LZCOMPRESS::TOKENS_PER_BLOCK;
  Bytes in = lzfix::random_bytes(2 * per_block + 100, 31);
  Packed p = pack(in);
  EXPECT_EQ(first_block_type(p.stream), 0);
  EXPECT_FALSE(p.dynamic);
  EXPECT_LE(p.stream.size(), in.size() + 3 * 5 + 1);
  lzfix::ZlibResult z = lzfix::zlib_raw_inflate(p.stream.data(), p.stream.size(), in.size());
  EXPECT_EQ(z.status, Z_STREAM_END);
  EXPECT_EQ(z.out, in);
  EXPECT_EQ(unpack(p.stream, in.size()).out, in);
  // The fixed-code path keeps fixed blocks.
  EXPECT_EQ(first_block_type(pack(in, true).stream), 1);
}

// The deep search with lazy matching packs as tightly as zlib's default
// level on text, code and pixels given the same 32 KiB of history; the
// packers' 8 KiB window stays within 2.5 % of it.
TEST(LzEncoder, DeepSearchPacksLikeZlibDefault) {
  size_t ours = 0, wide = 0, theirs = 0;
  for (const lzfix::Sample& s : lzfix::corpus(96 * 1024)) {
    ours += pack(s.data).stream.size();
    auto coder = std::make_unique<LZCOMPRESS>();
    coder->quick = 0;
    uint8_t* w = coder->LZ77_Huffman0(s.data.data(), s.data.size(), 12, 32768);
    ASSERT_NE(w, nullptr);
    wide += coder->output_length;
    free(w);
    theirs += lzfix::zlib_raw_deflate(s.data, 6, Z_DEFAULT_STRATEGY).size();
  }
  EXPECT_LE(wide, theirs) << wide << " vs " << theirs;
  EXPECT_LE(ours, theirs + theirs / 40) << ours << " vs " << theirs;
}

namespace {

// A final dynamic block whose literal/length code is 'a' = 00, 'b' = 01,
// end = 10 and 11 unassigned; no distance code. data: codes of 2 bits.
Bytes incomplete_block(const std::vector<uint32_t>& data) {
  Bits b;
  b.put(1, 1);
  b.put(2, 2);
  b.put(0, 5);   // HLIT: 257 codes
  b.put(0, 5);   // HDIST: 1 code
  b.put(12, 4);  // HCLEN: 16 code-length lengths
  // Code-length code: 18 = "0", 0 = "10", 2 = "11".
  const uint8_t order[16] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2};
  for (uint8_t sym : order) b.put(sym == 18 ? 1 : (sym == 0 || sym == 2) ? 2 : 0, 3);
  auto zeros = [&](int n) {
    b.code(0, 1);
    b.put(n - 11, 7);
  };
  zeros(97);          // 0..96
  b.code(3, 2);       // 'a' length 2
  b.code(3, 2);       // 'b' length 2
  zeros(138);         // 99..236
  zeros(19);          // 237..255
  b.code(3, 2);       // 256 length 2
  b.code(2, 2);       // the distance length 0
  for (uint32_t c : data) b.code(c, 2);
  return b.bytes;
}

}  // namespace

TEST_P(LzDecoder, IncompleteCodeReadsUntilAnUnassignedCode) {
  Bytes ok = incomplete_block({0, 1, 0, 2});
  Decoded d = unpack(ok, 10);
  EXPECT_EQ(d.result, 3);
  EXPECT_EQ(Bytes(d.out.begin(), d.out.begin() + 3), (Bytes{'a', 'b', 'a'}));
  EXPECT_EQ(d.incomplete, 1u);
  EXPECT_EQ(lzfix::zlib_raw_inflate(ok.data(), ok.size(), 10).status, Z_DATA_ERROR);

  EXPECT_EQ(unpack(incomplete_block({0, 3, 1, 2}), 10).result, -1);
}

TEST_P(LzDecoder, RefusesDamagedStreams) {
  struct Case {
    const char* name;
    Bytes stream;
  };
  std::vector<Case> cases;
  {
    Bits b;  // fixed block: 'a', then length 3 at distance 2 with one byte out
    b.put(1, 1);
    b.put(1, 2);
    b.code(0x30 + 'a', 8);
    b.code(1, 7);  // symbol 257
    b.code(1, 5);  // distance symbol 1 = 2
    cases.push_back({"distance before the start", b.bytes});
  }
  {
    Bits b;  // fixed block using literal/length symbol 286
    b.put(1, 1);
    b.put(1, 2);
    b.code(0xC6, 8);
    cases.push_back({"symbol 286", b.bytes});
  }
  {
    Bits b;  // fixed block, length 3, distance symbol 30
    b.put(1, 1);
    b.put(1, 2);
    b.code(0x30 + 'a', 8);
    b.code(1, 7);
    b.code(30, 5);
    cases.push_back({"distance symbol 30", b.bytes});
  }
  {
    Bits b;  // dynamic, first code length is a repeat of the previous one
    b.put(1, 1);
    b.put(2, 2);
    b.put(0, 5);
    b.put(0, 5);
    b.put(0, 4);  // 4 code-length lengths: 16, 17, 18, 0
    b.put(1, 3);
    b.put(0, 3);
    b.put(0, 3);
    b.put(1, 3);
    b.code(1, 1);  // symbol 16 first
    b.put(0, 2);
    cases.push_back({"repeat with no previous length", b.bytes});
  }
  {
    Bits b;  // dynamic with HLIT 30 (287 codes)
    b.put(1, 1);
    b.put(2, 2);
    b.put(30, 5);
    b.put(0, 5);
    b.put(0, 4);
    b.put(0, 32);
    cases.push_back({"too many literal/length codes", b.bytes});
  }
  {
    Bits b;  // dynamic with an over-subscribed code-length code
    b.put(1, 1);
    b.put(2, 2);
    b.put(0, 5);
    b.put(0, 5);
    b.put(0, 4);
    for (int i = 0; i < 4; i++) b.put(1, 3);  // four codes of length 1
    b.put(0, 16);
    cases.push_back({"over-subscribed code", b.bytes});
  }
  {
    Bits b;  // zero-run that passes the 258 lengths
    b.put(1, 1);
    b.put(2, 2);
    b.put(0, 5);
    b.put(0, 5);
    b.put(0, 4);
    b.put(0, 3);
    b.put(0, 3);
    b.put(1, 3);  // 18
    b.put(1, 3);  // 0
    for (int i = 0; i < 3; i++) {
      b.code(1, 1);
      b.put(127, 7);
    }
    cases.push_back({"code lengths past the end", b.bytes});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(unpack(c.stream, 100).result, -1) << c.name;
    EXPECT_NE(lzfix::zlib_raw_inflate(c.stream.data(), c.stream.size(), 100).status, Z_STREAM_END) << c.name;
  }
}

TEST_P(LzDecoder, MatchesMayReachIntoBytesBeforeTheStart) {
  Bits b;  // fixed block: length 3 at distance 2, end
  b.put(1, 1);
  b.put(1, 2);
  b.code(1, 7);
  b.code(1, 5);
  b.code(0, 7);
  Decoded d = unpack(b.bytes, 5, 2, {'x', 'y'});
  EXPECT_EQ(d.result, 5);
  EXPECT_EQ(d.out, (Bytes{'x', 'y', 'x', 'y', 'x'}));
}

TEST_P(LzDecoder, StoredBlocksAreClippedToOutputAndInput) {
  Bits b;
  b.put(0, 1);
  b.put(0, 2);
  Bytes s = b.bytes;
  const uint8_t head[4] = {10, 0, 0xF5, 0xFF};
  s.insert(s.end(), head, head + 4);
  for (int i = 0; i < 10; i++) s.push_back((uint8_t)('0' + i));
  // LEN beyond the expected size: cut at the size.
  Decoded d = unpack(s, 4);
  EXPECT_EQ(d.result, 4);
  EXPECT_EQ(d.out, (Bytes{'0', '1', '2', '3'}));
  // LEN beyond the input: what is there, then the stream has ended.
  Bytes cut(s.begin(), s.end() - 4);
  d = unpack(cut, 10);
  EXPECT_EQ(d.result, 6);
  // Block type 3 is reserved: a damaged stream, also after a good block.
  Bytes t3 = s;
  t3[0] = 6;
  EXPECT_EQ(unpack(t3, 10).result, -1);
  Bits b3;  // fixed block: 'a', end; then a final block of type 3
  b3.put(0, 1);
  b3.put(1, 2);
  b3.code(0x30 + 'a', 8);
  b3.code(0, 7);
  b3.put(1, 1);
  b3.put(3, 2);
  b3.put(0, 16);
  EXPECT_EQ(unpack(b3.bytes, 10).result, -1);
}

TEST_P(LzDecoder, TruncatedStreamsEndShortWithoutOverreading) {
  Bytes in = lzfix::wordy_text(20000, 5);
  Packed p = pack(in);
  Bytes z = lzfix::zlib_raw_deflate(in, 6, Z_DEFAULT_STRATEGY);
  for (const Bytes* s : {&p.stream, &z}) {
    for (size_t cut : {(size_t)1, (size_t)7, s->size() / 3, s->size() - 3}) {
      // A heap copy of exactly cut bytes, so a read past it is caught.
      std::unique_ptr<uint8_t[]> buf(new uint8_t[cut]);
      std::copy(s->begin(), s->begin() + cut, buf.get());
      auto coder = std::make_unique<LZCOMPRESS>();
      coder->expected_size = in.size();
      Bytes out(in.size());
      long r = coder->DEFLATE_block(buf.get(), cut, out.data(), 0);
      EXPECT_LT(r, (long)in.size()) << cut;
      if (r > 0) {
        EXPECT_EQ(Bytes(out.begin(), out.begin() + r), Bytes(in.begin(), in.begin() + r));
      }
    }
  }
}

namespace {

std::vector<int> lengths_for(const std::vector<uint32_t>& freq, int max_length, int min_codes = 1) {
  std::vector<uint8_t> l(freq.size());
  LZCOMPRESS::code_lengths(freq.data(), (int)freq.size(), max_length, l.data(), min_codes);
  return std::vector<int>(l.begin(), l.end());
}

double kraft(const std::vector<int>& lengths) {
  double k = 0;
  for (int l : lengths)
    if (l) k += std::ldexp(1.0, -l);
  return k;
}

uint64_t cost(const std::vector<uint32_t>& freq, const std::vector<int>& lengths) {
  uint64_t c = 0;
  for (size_t i = 0; i < freq.size(); i++) c += (uint64_t)freq[i] * lengths[i];
  return c;
}

}  // namespace

TEST(LzEncoder, CodeLengthsAreCompleteAndWithinTheLimit) {
  std::vector<uint32_t> skewed;  // Fibonacci weights: the deepest Huffman trees
  for (uint32_t a = 1, b = 1; skewed.size() < 30; b += a, a = b - a) skewed.push_back(a);
  std::vector<uint32_t> sparse(286, 0);
  for (int i = 0; i < 286; i += 7) sparse[i] = 1 + i % 13;
  struct Case {
    const char* name;
    std::vector<uint32_t> freq;
    int max_length;
  };
  const Case cases[] = {{"three equal", {5, 5, 5, 0}, 15}, {"fibonacci", skewed, 15},
                        {"fibonacci in 7", skewed, 7},     {"sparse", sparse, 15},
                        {"two", {0, 3, 0, 1}, 15},         {"mild", {40, 30, 20, 12, 9, 7, 5, 3, 2, 1}, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> l = lengths_for(c.freq, c.max_length);
    EXPECT_DOUBLE_EQ(kraft(l), 1.0) << "complete";
    for (size_t i = 0; i < l.size(); i++) {
      EXPECT_LE(l[i], c.max_length);
      EXPECT_EQ(l[i] == 0, c.freq[i] == 0);
    }
  }
  // Where the limit does not bind the code is an optimal one.
  EXPECT_EQ(lengths_for({5, 5, 5, 0}, 15), (std::vector<int>{2, 2, 1, 0}));
  std::vector<uint32_t> mild = {40, 30, 20, 12, 9, 7, 5, 3, 2, 1};
  EXPECT_EQ(cost(mild, lengths_for(mild, 7)), cost(mild, lengths_for(mild, 15)));
  EXPECT_EQ(cost(mild, lengths_for(mild, 15)), 353u);  // Huffman's cost, from python's heapq
  // The limit binds on Fibonacci weights.
  std::vector<int> deep = lengths_for(skewed, 15);
  EXPECT_EQ(*std::max_element(deep.begin(), deep.end()), 15);
  std::vector<int> shallow = lengths_for(skewed, 7);
  EXPECT_EQ(*std::max_element(shallow.begin(), shallow.end()), 7);
  // One used symbol: RFC 1951's lone one-bit code, or a companion on request.
  EXPECT_EQ(lengths_for({0, 0, 9}, 15), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(lengths_for({0, 0, 9}, 7, 2), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(lengths_for({9, 0, 0}, 7, 2), (std::vector<int>{1, 1, 0}));
}

TEST_P(LzDecoder, ZlibBlockSkipsTheTwoByteHeader) {
  Bytes in = lzfix::wordy_text(3000, 15);
  uLongf len = compressBound(in.size());
  Bytes z(len);
  ASSERT_EQ(compress(z.data(), &len, in.data(), in.size()), Z_OK);
  z.resize(len);
  auto coder = std::make_unique<LZCOMPRESS>();
  coder->expected_size = in.size();
  Bytes out(in.size());
  EXPECT_EQ(coder->DEFLATE_zlibBlock(z.data(), z.size(), out.data(), 0), (long)in.size());
  EXPECT_EQ(out, in);
  EXPECT_EQ(coder->DEFLATE_zlibBlock(z.data(), 1, out.data(), 0), 0);
}
