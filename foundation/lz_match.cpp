// The LZ77 pass: hash chains over three-byte sequences on the quick search,
// over four-byte sequences with lazy matching on the deep search; tokens go
// to the block coder 4096 at a time.
#include <cstdlib>
#include <cstring>

#include "foundation/lzcompress.h"
#include "foundation/lzcompress_internal.h"

using namespace lz;

namespace {

const int HASH_BITS = 15;
const uint32_t NO_POS = 0xFFFFFFFFu;

// How hard the search works for a given depth.
struct MatchPolicy {
  int chain;     // candidates looked at per search
  uint32_t nice; // a match this long ends the search
  uint32_t good; // past a previous match this long the chain is cut to a quarter
  uint32_t lazy; // a match this long is taken without trying the next position
  uint32_t insert_limit;  // greedy search: matches longer than this are not hashed inside
};

// The deep search (depth 4 and up) looks at 4 x depth + 16 candidates
// (64 for the packers' depth 12) and takes a match of 128 bytes at once.
// With the chains over four-byte sequences nearly every candidate is a real
// match, so this short chain finds about what zlib's level 6 finds with 128
// candidates over three-byte sequences.
MatchPolicy policy_for(int depth) {
  if (depth >= 4) return {4 * depth + 16, 128, 8, 16, 258};
  return {4 * (depth < 1 ? 1 : depth), 16, 0, 0, 8};
}

inline uint32_t hash3(const uint8_t* s) {
  uint32_t key = s[0] | (s[1] << 8) | (s[2] << 16);
  return (key * 0x9E3779B1u) >> (32 - HASH_BITS);
}

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline uint16_t load16(const uint8_t* p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}

// Bytes equal from offset 0, up to limit.
inline uint32_t match_length(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t len = 0;
  while (len + 8 <= limit) {
    uint64_t x = load64(a + len) ^ load64(b + len);
    if (x) return len + (__builtin_ctzll(x) >> 3);
    len += 8;
  }
  while (len < limit && a[len] == b[len]) len++;
  return len;
}

constexpr int length_symbol(uint32_t len) {
  int s = 0;
  while (LENGTH_LENGTH[s + 1] <= len) s++;
  return s;
}

constexpr int distance_symbol(uint32_t d) {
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

// Symbols of every length 3..258 and of distances through a two-part table
// (the short ones direct, the long ones by their 128-byte step), computed
// at compile time: no start-up code.
struct SymbolTables {
  uint8_t length[259] = {};
  uint8_t dist_short[257] = {};
  uint8_t dist_long[257] = {};
  constexpr SymbolTables() {
    for (int l = 3; l <= 258; l++) length[l] = (uint8_t)length_symbol(l);
    for (int d = 1; d <= 256; d++) dist_short[d] = (uint8_t)distance_symbol(d);
    for (int k = 0; k < 257; k++) dist_long[k] = (uint8_t)distance_symbol(k * 128 + 1);
  }
  int dist(uint32_t d) const { return d <= 256 ? dist_short[d] : dist_long[(d - 1) >> 7]; }
};
constexpr SymbolTables SYMBOLS;

// The hash chains: head per hash value, prev per position in a ring at
// least as long as the window.
struct Chains {
  uint32_t* head = nullptr;
  uint32_t* prev = nullptr;
  uint32_t mask = 0;
  bool init(int window) {
    uint32_t ring = 1;
    while (ring < (uint32_t)window) ring <<= 1;
    mask = ring - 1;
    head = (uint32_t*)malloc(sizeof(uint32_t) << HASH_BITS);
    prev = (uint32_t*)malloc(sizeof(uint32_t) * ring);
    if (!head || !prev) return false;
    memset(head, 0xFF, sizeof(uint32_t) << HASH_BITS);
    return true;
  }
  ~Chains() {
    free(head);
    free(prev);
  }
  void insert(const uint8_t* s, uint32_t p) {
    uint32_t h = hash3(s + p);
    prev[p & mask] = head[h];
    head[h] = p;
  }
};

struct Match {
  uint32_t length = 0;
  uint32_t distance = 0;
};

// Longest match at p among the candidates after w (nearest first, a tie
// keeps the nearer), at least better than min_len.
inline Match longest_match(const uint8_t* s, uint32_t p, uint32_t w, uint32_t limit, uint32_t min_len, int chain,
                           uint32_t nice, const Chains& c) {
  Match best;
  if (min_len >= limit) return best;
  best.length = min_len;
  const uint8_t* here = s + p;
  if (nice > limit) nice = limit;
  // The two bytes that end a longer match go first, then the first three
  // (a four-byte load: p + 3 < n).
  uint16_t end = load16(here + best.length - 1);
  const uint32_t start = load32(here) & 0xFFFFFF;
  for (uint32_t q = c.head[hash3(here)]; q != NO_POS && q > w; q = c.prev[q & c.mask]) {
    const uint8_t* there = s + q;
    if (load16(there + best.length - 1) == end && (load32(there) & 0xFFFFFF) == start) {
      uint32_t len = match_length(there, here, limit);
      if (len > best.length) {
        best.length = len;
        best.distance = p - q;
        if (len >= nice) break;
        end = load16(here + len - 1);
      }
    }
    if (--chain <= 0) break;
  }
  if (best.distance == 0) best.length = 0;
  return best;
}

// Token output: entries go to the coder's token array and every 4096
// tokens become a block.
struct TokenSink {
  LZCOMPRESS& c;
  uint8_t* out;
  const uint8_t* source;
  uint64_t bitpos = 0;
  size_t block_start = 0;  // first raw byte of the block held
  int entries = 0;
  int count = 0;
  BlockCounts counts;  // symbols of the tokens held
  TokenSink(LZCOMPRESS& coder, uint8_t* o, const uint8_t* src) : c(coder), out(o), source(src) { counts.clear(); }
  void literal(uint8_t b) {
    make_room();
    c.tokens[entries++] = b;
    counts.lit[b]++;
    count++;
  }
  void match(uint32_t len, uint32_t dist) {
    make_room();
    int ls = SYMBOLS.length[len];
    int ds = SYMBOLS.dist(dist);
    uint32_t* t = c.tokens + entries;
    t[0] = 257 + ls;
    t[1] = ds;
    t[2] = len - LENGTH_LENGTH[ls];
    t[3] = dist - DIST_DIST[ds];
    counts.lit[257 + ls]++;
    counts.dist[ds]++;
    counts.raw += len;
    entries += 4;
    count++;
  }
  // A full block is coded when the next token comes, so the last block is
  // never empty.
  void make_room() {
    if (count == LZCOMPRESS::TOKENS_PER_BLOCK) flush(false);
  }
  // Codes the tokens held. The last block of the stream is final, so
  // inflaters that go by the final bit stop there too. Where codes would
  // make the block longer than its raw bytes (data that does not compress),
  // it is written again, over the coded one, as a stored block; the
  // fixed-code path keeps its fixed blocks.
  __attribute__((noinline, cold)) void flush(bool final) {
    counts.raw += count - (entries - count) / 3;  // one byte per literal
    counts.entries = (uint32_t)entries;
    uint64_t end = code_block(c, c.tokens, 0, count, counts, out, bitpos, final);
    uint32_t raw = c.block_raw_bytes;
    if (!c.quick && !c.output_overflow && raw <= 0xFFFF && stored_block_end(bitpos, raw) < end) {
      end = write_stored_block(out, bitpos, source + block_start, raw, final);
      c.dynamic = 0;
    }
    bitpos = end;
    block_start += raw;
    count = 0;
    entries = 0;
    counts.clear();
  }
};

// Every position from first up to (not including) end goes into the
// chains; the last two positions of the input have no three bytes.
inline void insert_range(Chains& c, const uint8_t* s, size_t n, uint32_t first, uint32_t end) {
  if (end + 2 > n) end = n >= 2 ? (uint32_t)(n - 2) : 0;
  for (uint32_t q = first; q < end; q++) c.insert(s, q);
}

// Greedy parse: the match found at p is taken.
void parse_greedy(const uint8_t* s, size_t n, int window, const MatchPolicy& pol, Chains& chains, TokenSink& out) {
  uint32_t p = 0;
  while (p < n) {
    Match m;
    // No match starts in the first five bytes or within the last three,
    // and none covers the last byte.
    if (p >= 5 && p + 3 < n) {
      uint32_t w = p < (uint32_t)window ? 0 : p - window;
      uint32_t limit = (uint32_t)(n - 1 - p);
      if (limit > 257) limit = 257;
      m = longest_match(s, p, w, limit, 2, pol.chain, pol.nice, chains);
    }
    if (p + 3 <= n) chains.insert(s, p);
    if (!m.length) {
      out.literal(s[p]);
      p++;
      continue;
    }
    out.match(m.length, m.distance);
    if (m.length <= pol.insert_limit)
      insert_range(chains, s, n, p + 1, p + m.length);
    p += m.length;
  }
}

// Bits of the deep search's heads for an input of n bytes, 10 to 17.
constexpr int MAX_HEAD_BITS = 17;
int head_bits(size_t n) {
  int bits = 10;
  while (bits < MAX_HEAD_BITS && ((size_t)1 << bits) < n) bits++;
  return bits;
}

// The deep search's chains run over four-byte sequences, so a candidate
// that only shares three bytes costs no visit; three-byte matches come from
// one table holding the latest position of each three-byte hash. The links
// are 16-bit steps back, which keeps the ring small enough to stay in
// cache. Position 0 is never a candidate, so 0 marks an empty head.
//
// HEAD_BITS 0 sizes the heads from the input; otherwise it is the size the
// input gets, fixed when the code is built (the largest, for inputs past
// 64 KiB), so the hashes shift by constants: the same slots, one dependent
// step less on the way to each head and the count register left free.
template <int HEAD_BITS>
struct DeepChains {
  uint32_t* head4 = nullptr;
  uint32_t* head3 = nullptr;
  uint16_t* prev = nullptr;
  uint32_t mask = 0;
  int shift4 = 0;
  int shift3 = 0;
  // The heads grow with the input up to 2^18 (four bytes) and 2^16 (three
  // bytes). The four-byte head has twice as many entries as the input has
  // positions (up to 128 Ki), so the chains hold almost no strangers: a
  // stranger costs a visit and a step of the walk, and a smaller head was
  // slower for all its better fit in the caches.
  bool init(int window, size_t n) {
    uint32_t ring = 1;
    while (ring < (uint32_t)window) ring <<= 1;
    mask = ring - 1;
    const int bits = HEAD_BITS ? HEAD_BITS : head_bits(n);
    shift4 = 32 - (bits + 1);
    shift3 = 32 - (bits - 1);
    head4 = (uint32_t*)calloc((size_t)1 << (bits + 1), sizeof(uint32_t));
    head3 = (uint32_t*)calloc((size_t)1 << (bits - 1), sizeof(uint32_t));
    prev = (uint16_t*)malloc(sizeof(uint16_t) * ring);
    return head4 && head3 && prev;
  }
  ~DeepChains() {
    free(head4);
    free(head3);
    free(prev);
  }
  uint32_t hash4(uint32_t v) const { return (v * 0x1E35A7BDu) >> (HEAD_BITS ? 32 - (HEAD_BITS + 1) : shift4); }
  uint32_t hash3(uint32_t v) const {
    return ((v << 8) * 0x9E3779B1u) >> (HEAD_BITS ? 32 - (HEAD_BITS - 1) : shift3);
  }
  // Needs four bytes at p.
  void insert(const uint8_t* s, uint32_t p) {
    uint32_t v = load32(s + p);
    uint32_t h = hash4(v);
    uint32_t step = p - head4[h];
    prev[p & mask] = (uint16_t)(step <= 0xFFFF ? step : 0);  // 0 ends the chain
    head4[h] = p;
    head3[hash3(v)] = p;
  }
  // The heads are larger than the nearest caches: the lines that the
  // search and the insertion at p will touch are asked for ahead of time.
  // Needs four bytes at p.
  void prefetch(const uint8_t* s, uint32_t p) const {
    const uint32_t v = load32(s + p);
    __builtin_prefetch(head4 + hash4(v), 1);
    __builtin_prefetch(head3 + hash3(v), 1);
  }
  // Every position from first up to (not including) end that has four bytes.
  void insert_range(const uint8_t* s, size_t n, uint32_t first, uint32_t end) {
    if ((size_t)end + 3 > n) end = n >= 3 ? (uint32_t)(n - 3) : 0;
    constexpr uint32_t ahead = 8;
    for (uint32_t q = first; q < end; q++) {
      if (q + ahead < end) prefetch(s, q + ahead);
      insert(s, q);
    }
  }
};

// Longest match at p among the candidates after w that is longer than
// min_len (nearest first, a tie keeps the nearer). Needs p + 4 <= n and
// limit <= n - 1 - p.
template <class Heads>
inline Match deep_match(const uint8_t* s, uint32_t p, uint32_t w, uint32_t limit, uint32_t min_len, int chain,
                        uint32_t nice, const Heads& c) {
  Match best;
  uint32_t best_len = min_len < 3 ? 3 : min_len;
  if (best_len >= limit) return best;
  if (nice > limit) nice = limit;
  const uint8_t* here = s + p;
  const uint32_t start = load32(here);
  // The four bytes that end a longer match go first, then the first four.
  uint32_t end = load32(here + best_len - 3);
  uint32_t q = c.head4[c.hash4(start)];
  while (q > w) {
    const uint8_t* there = s + q;
    if (load32(there + best_len - 3) == end && load32(there) == start) {
      uint32_t len = 4 + match_length(there + 4, here + 4, limit - 4);
      if (len > best_len) {
        best_len = len;
        best.length = len;
        best.distance = p - q;
        if (len >= nice) break;
        end = load32(here + len - 3);
      }
    }
    if (--chain <= 0) break;
    uint32_t step = c.prev[q & c.mask];
    if (!step) break;
    q -= step;
  }
  if (best.length || min_len >= 3) return best;
  q = c.head3[c.hash3(start)];
  if (q > w && ((load32(s + q) ^ start) & 0xFFFFFF) == 0) {
    best.length = 3 + match_length(s + q + 3, here + 3, limit - 3);
    best.distance = p - q;
  }
  return best;
}

// Lazy parse: a match is held back for one position in case the next one
// starts a longer match, in which case the held one becomes a literal.
template <class Heads>
void parse_lazy(const uint8_t* s, size_t n, int window, const MatchPolicy& pol, Heads& chains, TokenSink& out) {
  Match held;  // the match found at p - 1, not yet emitted
  bool pending = false;  // byte p - 1 is neither emitted nor covered
  uint32_t p = 0;
  while (p < n) {
    Match m;
    if (p + 5 <= n) chains.prefetch(s, p + 1);
    if (p >= 5 && p + 3 < n && !(pending && held.length >= pol.lazy)) {
      uint32_t w = p < (uint32_t)window ? 0 : p - window;
      uint32_t limit = (uint32_t)(n - 1 - p);
      if (limit > 257) limit = 257;
      // The look one position ahead searches less, and much less past a
      // good match.
      int chain = !pending || !held.length ? pol.chain
                  : held.length >= pol.good ? pol.chain >> 2
                                            : pol.chain >> 1;
      uint32_t min_len = pending && held.length > 2 ? held.length : 2;
      m = deep_match(s, p, w, limit, min_len, chain, pol.nice, chains);
      // Where the parse goes on should this match be taken.
      if (m.length && p + m.length + 4 <= n) chains.prefetch(s, p + m.length);
    }
    if (p + 4 <= n) chains.insert(s, p);
    if (pending && held.length && m.length <= held.length) {
      // The match at p - 1 stands: it covers p - 1 .. p - 1 + length.
      uint32_t start = p - 1;
      out.match(held.length, held.distance);
      chains.insert_range(s, n, p + 1, start + held.length);
      p = start + held.length;
      pending = false;
      held = Match();
      continue;
    }
    if (pending) out.literal(s[p - 1]);
    held = m;
    pending = true;
    p++;
  }
  if (pending) out.literal(s[n - 1]);
}

}  // namespace

uint8_t* LZCOMPRESS::LZ77_Huffman0(const uint8_t* s, size_t n, int depth, int window) {
  output_length = 0;
  output_overflow = false;
  // 4 x n as the stream's room, plus the worst header of one short block.
  output_capacity = 4 * n + 1024;
  uint8_t* out = (uint8_t*)malloc(output_capacity);
  // DEFLATE reaches back at most 32 KiB.
  if (window < 1) window = 1;
  if (window > 32768) window = 32768;
  if (!out || n >= NO_POS) {
    free(out);
    return nullptr;
  }
  out[0] = 0;
  const MatchPolicy pol = policy_for(depth);
  TokenSink sink{*this, out, s};
  bool ready;
  if (pol.lazy && head_bits(n) == MAX_HEAD_BITS) {
    DeepChains<MAX_HEAD_BITS> chains;
    ready = chains.init(window, n);
    if (ready) parse_lazy(s, n, window, pol, chains, sink);
  } else if (pol.lazy) {
    DeepChains<0> chains;
    ready = chains.init(window, n);
    if (ready) parse_lazy(s, n, window, pol, chains, sink);
  } else {
    Chains chains;
    ready = chains.init(window);
    if (ready) parse_greedy(s, n, window, pol, chains, sink);
  }
  if (!ready) {
    free(out);
    return nullptr;
  }
  if (n) sink.flush(true);
  output_length = (size_t)(sink.bitpos / 8) + 1;
  // A stream that ends on a byte boundary carries one zero byte more.
  if (sink.bitpos % 8 == 0 && output_length <= output_capacity) out[output_length - 1] = 0;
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
