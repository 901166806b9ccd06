// The LZ77 pass: hash chains over three-byte sequences, lazy matching on
// the deep search, tokens handed to the block coder 1024 at a time.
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

MatchPolicy policy_for(int depth) {
  if (depth >= 4) return {8 * depth + 32, 128, 8, 16, 258};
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

// Symbols of every length 3..258 and of distances through a two-part table
// (the short ones direct, the long ones by their 128-byte step).
struct SymbolTables {
  uint8_t length[259];
  uint8_t dist_short[257];
  uint8_t dist_long[257];
  SymbolTables() {
    for (int l = 3; l <= 258; l++) length[l] = (uint8_t)length_symbol(l);
    for (int d = 1; d <= 256; d++) dist_short[d] = (uint8_t)distance_symbol(d);
    for (int k = 0; k < 257; k++) dist_long[k] = (uint8_t)distance_symbol(k * 128 + 1);
  }
  int dist(uint32_t d) const { return d <= 256 ? dist_short[d] : dist_long[(d - 1) >> 7]; }
};
const SymbolTables SYMBOLS;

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

// Token output: entries go to the coder's token array and every 1024
// tokens become a block.
struct TokenSink {
  LZCOMPRESS& c;
  uint8_t* out;
  uint64_t bitpos = 0;
  int entries = 0;
  int count = 0;
  void literal(uint8_t b) {
    make_room();
    c.tokens[entries++] = b;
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
    entries += 4;
    count++;
  }
  // A full block is coded when the next token comes, so the last block is
  // never empty.
  void make_room() {
    if (count == LZCOMPRESS::TOKENS_PER_BLOCK) flush(false);
  }
  // Codes the tokens held. The last block of the stream is final, so
  // inflaters that go by the final bit stop there too.
  void flush(bool final) {
    bitpos = c.CodageHuffman(c.tokens, 0, count, out, bitpos, final);
    count = 0;
    entries = 0;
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

// Lazy parse: a match is held back for one position in case the next one
// starts a longer match, in which case the held one becomes a literal.
void parse_lazy(const uint8_t* s, size_t n, int window, const MatchPolicy& pol, Chains& chains, TokenSink& out) {
  Match held;  // the match found at p - 1, not yet emitted
  bool pending = false;  // byte p - 1 is neither emitted nor covered
  uint32_t p = 0;
  while (p < n) {
    Match m;
    if (p >= 5 && p + 3 < n && !(pending && held.length >= pol.lazy)) {
      uint32_t w = p < (uint32_t)window ? 0 : p - window;
      uint32_t limit = (uint32_t)(n - 1 - p);
      if (limit > 257) limit = 257;
      int chain = pending && held.length >= pol.good ? pol.chain >> 2 : pol.chain;
      uint32_t min_len = pending && held.length > 2 ? held.length : 2;
      m = longest_match(s, p, w, limit, min_len, chain, pol.nice, chains);
    }
    if (p + 3 <= n) chains.insert(s, p);
    if (pending && held.length && m.length <= held.length) {
      // The match at p - 1 stands: it covers p - 1 .. p - 1 + length.
      uint32_t start = p - 1;
      out.match(held.length, held.distance);
      insert_range(chains, s, n, p + 1, start + held.length);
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
  if (window < 1) window = 1;
  Chains chains;
  if (!out || !chains.init(window) || n >= NO_POS) {
    free(out);
    return nullptr;
  }
  out[0] = 0;
  const MatchPolicy pol = policy_for(depth);
  TokenSink sink{*this, out};
  if (pol.lazy)
    parse_lazy(s, n, window, pol, chains, sink);
  else
    parse_greedy(s, n, window, pol, chains, sink);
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
  return LZ77_Huffman0(data, n, 12, 32768);
}

uint8_t* LZCOMPRESS::QuickLZ77_Huffman(const uint8_t* data, size_t n) {
  quick = 1;
  return LZ77_Huffman0(data, n, 2, 256);
}
