#include "foundation/lzcompress.h"

#include <gtest/gtest.h>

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

}  // namespace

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
    EXPECT_EQ(p.stream[0] & 1, 0) << "never final";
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

TEST(LzEncoder, TwoThousandTokensMakeTwoBlocksNeitherFinal) {
  // 2048 bytes of noise are 2048 literal tokens.
  Bytes in = lzfix::random_bytes(2048, 1);
  auto coder = std::make_unique<LZCOMPRESS>();
  uint8_t* s = coder->LZ77_Huffman(in.data(), in.size());
  ASSERT_NE(s, nullptr);
  Bytes st(s, s + coder->output_length);
  free(s);
  EXPECT_EQ(coder->token_position, 1024u) << "second block of 1024 literals";
  EXPECT_EQ(st[0] & 1, 0);
  // zlib never sees a final block: it stops on the output size.
  lzfix::ZlibResult z = lzfix::zlib_raw_inflate(st.data(), st.size(), in.size());
  EXPECT_NE(z.status, Z_STREAM_END);
  EXPECT_EQ(z.out, in);
  EXPECT_EQ(unpack(st, in.size()).out, in);
}

TEST(LzDecoder, StopsAtTheExpectedSize) {
  Bytes in = lzfix::wordy_text(5000, 2);
  Packed p = pack(in);
  Decoded d = unpack(p.stream, 1234);
  EXPECT_EQ(d.result, 1234);
  EXPECT_EQ(d.out, Bytes(in.begin(), in.begin() + 1234));
}

// Every level and strategy of zlib's raw deflate: stored, fixed and dynamic
// blocks, a final block at the end.
TEST(LzDecoder, ReadsZlibRawDeflateAtEveryLevelAndStrategy) {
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

// Our streams: back through our decoder always; through zlib's streaming
// raw inflate whenever every block's codes are complete.
TEST(LzEncoder, StreamsRoundTripAndMatchZlibWhereCodesAreComplete) {
  int complete = 0;
  for (const lzfix::Sample& s : lzfix::corpus(48 * 1024)) {
    for (bool quick : {false, true}) {
      Packed p = pack(s.data, quick);
      Decoded d = unpack(p.stream, s.data.size());
      ASSERT_EQ(d.result, (long)s.data.size()) << s.name;
      ASSERT_EQ(d.out, s.data) << s.name;
      if (d.incomplete) continue;
      complete++;
      lzfix::ZlibResult z = lzfix::zlib_raw_inflate(p.stream.data(), p.stream.size(), s.data.size());
      EXPECT_NE(z.status, Z_STREAM_END) << s.name;
      EXPECT_EQ(z.out, s.data) << s.name << (quick ? " quick" : "");
    }
  }
  EXPECT_GT(complete, 4);
}

TEST(LzEncoder, IncompleteCodesAreKeptAndRead) {
  // 'a' x 6, one match and the end code: three literal/length symbols get
  // length 2 and one code stays free; zlib refuses such a set.
  Bytes in(10, 'a');
  Packed p = pack(in);
  EXPECT_TRUE(p.dynamic);
  Decoded d = unpack(p.stream, in.size());
  EXPECT_EQ(d.out, in);
  EXPECT_GT(d.incomplete, 0u);
  lzfix::ZlibResult z = lzfix::zlib_raw_inflate(p.stream.data(), p.stream.size(), in.size());
  EXPECT_EQ(z.status, Z_DATA_ERROR);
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

TEST(LzDecoder, IncompleteCodeReadsUntilAnUnassignedCode) {
  Bytes ok = incomplete_block({0, 1, 0, 2});
  Decoded d = unpack(ok, 10);
  EXPECT_EQ(d.result, 3);
  EXPECT_EQ(Bytes(d.out.begin(), d.out.begin() + 3), (Bytes{'a', 'b', 'a'}));
  EXPECT_EQ(d.incomplete, 1u);
  EXPECT_EQ(lzfix::zlib_raw_inflate(ok.data(), ok.size(), 10).status, Z_DATA_ERROR);

  EXPECT_EQ(unpack(incomplete_block({0, 3, 1, 2}), 10).result, -1);
}

TEST(LzDecoder, RefusesDamagedStreams) {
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

TEST(LzDecoder, MatchesMayReachIntoBytesBeforeTheStart) {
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

TEST(LzDecoder, StoredBlocksAreClippedToOutputAndInput) {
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
  // Block type 3 reads as stored.
  Bytes t3 = s;
  t3[0] = 6;
  EXPECT_EQ(unpack(t3, 10).result, 10);
}

TEST(LzDecoder, TruncatedStreamsEndShortWithoutOverreading) {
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

// Lengths the search gives to records of the given (descending) frequencies.
std::vector<int> search_lengths(const std::vector<uint32_t>& freq, int max_length) {
  auto coder = std::make_unique<LZCOMPRESS>();
  std::vector<repetition> r(freq.size());
  for (size_t i = 0; i < freq.size(); i++) r[i] = {(uint32_t)i, freq[i], 0};
  std::vector<uint8_t> lengths(freq.size());
  coder->assign_lengths(r.data(), (int)r.size(), lengths.data(), max_length);
  return std::vector<int>(lengths.begin(), lengths.end());
}

double kraft(const std::vector<int>& lengths) {
  double k = 0;
  for (int l : lengths)
    if (l) k += std::ldexp(1.0, -l);
  return k;
}

}  // namespace

TEST(LzEncoder, CodeLengthSearch) {
  // Three used symbols never get a length-1 code: 2, 2, 2 leaves a code free.
  EXPECT_EQ(search_lengths({5, 5, 5, 0}, 15), (std::vector<int>{2, 2, 2, 0}));
  EXPECT_EQ(search_lengths({9}, 15), (std::vector<int>{1}));
  // Skewed frequencies: the best code is deep; the code-length alphabet's
  // bound keeps it within the 3 bits the header has and still a prefix code.
  std::vector<uint32_t> skewed;
  for (int i = 18; i >= 0; i--) skewed.push_back(1u << i);
  std::vector<int> deep = search_lengths(skewed, 15);
  EXPECT_GT(*std::max_element(deep.begin(), deep.end()), 7);
  std::vector<int> bounded = search_lengths(skewed, LZCOMPRESS::CODELEN_MAX_LENGTH);
  EXPECT_LE(*std::max_element(bounded.begin(), bounded.end()), 7);
  EXPECT_EQ(std::count(bounded.begin(), bounded.end(), 0), 0);
  EXPECT_LE(kraft(bounded), 1.0);
  // Where the best code is shallow anyway the bound changes nothing.
  std::vector<uint32_t> mild = {40, 30, 20, 12, 9, 7, 5, 3, 2, 1};
  EXPECT_EQ(search_lengths(mild, 7), search_lengths(mild, 15));
}

namespace {

// The match search done the slow way: every candidate from p - 1 down to
// the window start, gated by the seen-sequence bitmap. The coder must find
// the same tokens.
Bytes brute_force_stream(const Bytes& s, int depth, int window, bool quick) {
  auto coder = std::make_unique<LZCOMPRESS>();
  coder->quick = quick;
  const size_t n = s.size();
  std::vector<bool> seen(1u << 24);
  auto idx = [&](size_t p) { return (s[p] << 16) | (s[p + 2] << 8) | s[p + 1]; };
  Bytes out(4 * n + 1024);
  coder->output_capacity = out.size();
  std::vector<uint32_t> tok;
  int count = 0;
  uint64_t bits = 0;
  size_t p = 0;
  while (p < n) {
    uint32_t best = 0, dist = 0;
    if (p < 5 || p + 3 >= n) {
      if (p + 3 < n) seen[idx(p)] = true;
    } else if (!seen[idx(p)]) {
      seen[idx(p)] = true;
    } else {
      size_t w = p < (size_t)window ? 0 : p - window;
      int improvements = 0;
      for (size_t q = p - 1; q > w && improvements < depth; q--) {
        if (s[q] != s[p] || s[q + 1] != s[p + 1] || s[q + 2] != s[p + 2]) continue;
        uint32_t len = 3;
        while (p + len + 1 < n && len <= 256 && s[q + len] == s[p + len]) len++;
        if (len > best) {
          best = len;
          dist = (uint32_t)(p - q);
          improvements++;
        }
      }
    }
    if (!best) {
      tok.push_back(s[p++]);
    } else {
      int ls = 0, ds = 0;
      while (LENGTH_LENGTH[ls + 1] <= best) ls++;
      while (DIST_DIST[ds + 1] <= dist) ds++;
      tok.insert(tok.end(), {257u + ls, (uint32_t)ds, best - LENGTH_LENGTH[ls], dist - DIST_DIST[ds]});
      p += best;
      seen[idx(p - 3)] = true;
      seen[idx(p - 2)] = true;
    }
    if (++count == 1024) {
      bits = coder->CodageHuffman(tok.data(), 0, count, out.data(), bits, 0);
      tok.clear();
      count = 0;
    }
  }
  if (count) bits = coder->CodageHuffman(tok.data(), 0, count, out.data(), bits, 0);
  out.resize(bits / 8 + 1);
  return out;
}

}  // namespace

TEST(LzEncoder, SearchFindsWhatTheBruteForceSearchFinds) {
  Bytes in = lzfix::wordy_text(30000, 13);
  Bytes runs(3000, 'r');
  in.insert(in.begin() + 9000, runs.begin(), runs.end());
  Bytes noise = lzfix::random_bytes(2000, 14);
  in.insert(in.begin() + 500, noise.begin(), noise.end());
  struct Mode {
    int depth, window;
    bool quick;
  };
  for (Mode m : {Mode{12, 8192, false}, Mode{2, 256, true}, Mode{1, 40, false}}) {
    auto coder = std::make_unique<LZCOMPRESS>();
    coder->quick = m.quick;
    uint8_t* s = coder->LZ77_Huffman0(in.data(), in.size(), m.depth, m.window);
    ASSERT_NE(s, nullptr);
    Bytes got(s, s + coder->output_length);
    free(s);
    EXPECT_EQ(got, brute_force_stream(in, m.depth, m.window, m.quick)) << "depth " << m.depth;
  }
}

TEST(LzDecoder, ZlibBlockSkipsTheTwoByteHeader) {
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
