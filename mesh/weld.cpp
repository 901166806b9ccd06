// The windowed weld shared by every weld of the engine (WeldVertices), the
// welded mesh built from its result, and the full weld used by the
// adjacency of split meshes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/work_stop.h"
#include "foundation/threadbudget.h"
#include "mesh/alloc.h"
#include "mesh/chunks.h"
#include "mesh/object3d.h"
#include "mesh/weld.h"

float SqrtThreshold(float d) {
  if (d != d) return d;
  if (d <= 0) return d < 0 ? -INFINITY : 0.0f;
  float t = d * d;
  while (t > 0 && std::sqrt(std::nextafter(t, 0.0f)) >= d) t = std::nextafter(t, 0.0f);
  while (!(std::sqrt(t) >= d)) t = std::nextafter(t, INFINITY);
  return t;
}

namespace {

// Open-addressing map from a spatial cell to the chain of its vertices,
// oldest first, linked through their entries. A cell's slot comes from the
// low bits of a 64-bit hash of its coordinates and the slot keeps the high
// 32 bits to tell cells apart: two cells that share both only share a
// chain, and the distance test still decides. A query wants the lowest
// vertex of its window that passes, so it walks a chain from the oldest
// end and stops at the first that passes; the vertices that fell out of
// the window are dropped from the chain's start as the walks pass them
// (the window only moves on), so many vertices in one cell, as the corners
// a cut repeats at one point, cost a step each rather than a step for
// every earlier one. Twelve-byte slots keep a table for a window's
// vertices small enough for the cache.
struct CellMap {
  struct Slot {
    uint32_t tag;
    int head;  // the oldest vertex of the chain still looked at; -1: none
    int tail;  // the newest vertex; -1: the slot is empty
  };
  std::vector<Slot> slots;
  uint64_t mask = 0;

  // Empties the map, sized for n vertices (kept per thread, so a table
  // once grown stays mapped).
  void Reset(size_t n) {
    size_t cap = 16;
    while (cap < n * 2) cap <<= 1;
    if (slots.size() < cap) {
      slots = std::vector<Slot>();
      slots.reserve(cap);
      AdviseHugePages(slots.data(), cap * sizeof(Slot));
      slots.resize(cap);
    }
    mask = cap - 1;
    std::fill_n(slots.begin(), cap, Slot{0, -1, -1});
  }
  static uint64_t Hash(int64_t x, int64_t y, int64_t z) {
    uint64_t h = (uint64_t)x * 0x9E3779B97F4A7C15ull ^ (uint64_t)y * 0xC2B2AE3D27D4EB4Full ^
                 (uint64_t)z * 0x165667B19E3779F9ull;
    return h ^ (h >> 31);
  }
  static uint32_t Tag(uint64_t key) { return (uint32_t)(key >> 32); }
  // The slot of a cell; an empty slot (tail -1) when the cell holds nothing.
  Slot& Find(uint64_t key) {
    const uint32_t tag = Tag(key);
    for (uint64_t i = key & mask;; i = (i + 1) & mask) {
      Slot& sl = slots[i];
      if (sl.tail < 0) {
        sl.tag = tag;
        return sl;
      }
      if (sl.tag == tag) return sl;
    }
  }
  // The slot of a cell, null when the cell holds nothing.
  Slot* Holding(uint64_t key) {
    const uint32_t tag = Tag(key);
    for (uint64_t i = key & mask;; i = (i + 1) & mask) {
      Slot& sl = slots[i];
      if (sl.tail < 0) return nullptr;
      if (sl.tag == tag) return &sl;
    }
  }
};

// The cells of the vertices a window can reach, in two tables that take
// turns. The vertices are cut into stretches at least as long as the
// window's span and each stretch fills a table of its own; when a stretch
// starts, the table of the one before the previous is emptied. The window
// of a vertex lies within its own stretch and the previous one, and each
// table, sized for one stretch, stays in the cache however long the mesh.
struct WindowCells {
  // Stretches are never shorter than this, so that a small window does not
  // empty a table every few vertices.
  static constexpr int kMinStretch = 4096;
  CellMap* maps = nullptr;  // two tables
  int stretch = 0, size = 0, start = 0, cur = 0;
  bool older = false;  // the other table holds the previous stretch

  // For the vertices of [from, end) and a window of `span` places.
  void Begin(CellMap* two, int from, int end, int span) {
    maps = two;
    stretch = std::max(span, kMinStretch);
    size = std::min(stretch, end - from);
    start = from;
    cur = 0;
    older = false;
    maps[0].Reset((size_t)size);
  }
  // Called for every vertex j in order, before j is looked up or put in.
  void Enter(int j) {
    if (j - start < stretch) return;
    start = j;
    cur ^= 1;
    older = true;
    maps[cur].Reset((size_t)size);
  }
  // Calls each(slot) for the chain of the cell in every table that may
  // hold vertices from lo on.
  template <class Each>
  void Chains(uint64_t key, int lo, Each each) const {
    if (older && lo < start)
      if (CellMap::Slot* sl = maps[cur ^ 1].Holding(key)) each(*sl);
    if (CellMap::Slot* sl = maps[cur].Holding(key)) each(*sl);
  }
  CellMap::Slot& Find(uint64_t key) { return maps[cur].Find(key); }
};

// A vertex in the cell map: its position and mapping, copied so that the
// tests of a chain walk 24-byte entries instead of whole vertex records,
// and the next newer vertex of its cell (-1: none).
struct CellEntry {
  CVector p;
  int next;
  CVector2 map;
};

struct WeldScratch {
  CellMap maps[2];
  std::vector<CellEntry> entries;
  std::vector<int> nanVerts, remap, best;
  std::vector<uint8_t> keep;
};
thread_local WeldScratch t_weld;

struct WeldSearch {
  const CVertex* V;
  const WeldRule& rule;
  double inv;    // 1 / cell size
  double reach = 0;  // query half-width, slightly above the tolerance radius
  // The half-width in cells with a margin above the rounding of the exact
  // box's bounds; 0 when the exact bounds are always used.
  double reachCells = 0;
  // The position test as one comparison: a squared distance d2 fails it
  // when d2 >= tol2 (a NaN d2 never fails).
  float tol2 = 0;

  WeldSearch(const CVertex* v, const WeldRule& r, double cellInverse)
      : V(v), rule(r), inv(cellInverse), tol2(r.posSqrt ? SqrtThreshold(r.posDist) : r.posTol2) {}

  void SetReach(double r) {
    reach = r;
    const double c = r * inv + 1e-7;
    reachCells = c < 0.5 ? c : 0;
  }

  // The rule's tests of candidate k for vertex j (the window and the
  // representative test are the caller's).
  bool Passes(int j, int k) const { return Near(V[j].Stok, V[k].Stok) && PassesBesidesPosition(j, k); }
  // The position test alone.
  bool Near(const CVector& a, const CVector& b) const {
    return !((a - b).NormeCarree() >= tol2);
  }
  bool PassesBesidesPosition(int j, int k) const { return PassesBesidesPosition(j, k, V[k].Map); }
  // The same with k's mapping given (a cell entry's copy).
  bool PassesBesidesPosition(int j, int k, const CVector2& kMap) const {
    const CVertex& a = V[j];
    const CVertex& b = V[k];
    if (rule.seeks && !rule.seeks[j]) return false;
    if (rule.cls && rule.cls[j] != rule.cls[k]) return false;
    if (rule.normDotMin >= -1 && !(dot(a.Norm, b.Norm) > rule.normDotMin)) return false;
    if (rule.mapTol2 >= 0) {
      float du = a.Map.x - kMap.x, dv = a.Map.y - kMap.y;
      if (du * du + dv * dv >= rule.mapTol2) return false;
    }
    if (rule.map2Tol2 >= 0) {
      float du = a.Map2.x - b.Map2.x, dv = a.Map2.y - b.Map2.y;
      if (du * du + dv * dv >= rule.map2Tol2) return false;
    }
    return true;
  }
  // True when vertex j carries vertex i's values for every test of the
  // rule, bit for bit: each candidate then passes or fails for both alike.
  bool SameTests(int j, int i) const {
    const CVertex& a = V[j];
    const CVertex& b = V[i];
    if (memcmp(&a.Stok, &b.Stok, sizeof(CVector)) != 0) return false;
    if (rule.seeks && !rule.seeks[j] != !rule.seeks[i]) return false;
    if (rule.cls && rule.cls[j] != rule.cls[i]) return false;
    if (rule.normDotMin >= -1 && memcmp(&a.Norm, &b.Norm, sizeof(CVector)) != 0) return false;
    if (rule.mapTol2 >= 0 && memcmp(&a.Map, &b.Map, sizeof(CVector2)) != 0) return false;
    if (rule.map2Tol2 >= 0 && memcmp(&a.Map2, &b.Map2, sizeof(CVector2)) != 0) return false;
    return true;
  }
  // floor(c) held within +-4e18, for a finite c. Truncation then a step
  // down for negative fractions: the floor without a rounding call.
  static int64_t CellIndex(double c) {
    if (!(c < 4e18)) return (int64_t)4e18;
    if (c < -4e18) return (int64_t)-4e18;
    const int64_t i = (int64_t)c;
    return i - (int64_t)(c < (double)i);
  }
};

inline bool Finite(const CVector& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
inline bool HasNaN(const CVector& p) { return p.x != p.x || p.y != p.y || p.z != p.z; }

}  // namespace

namespace {

// The cell of a finite position and the cells a query around it visits.
// The box is that of the query's bounds (position -+ reach) or one cell
// wider: near the origin a bound falls in the vertex's own cell or the one
// next to it, told by where the position lies in its cell with a margin
// above the rounding of the bounds; far out the bounds are computed as
// they stand. A wider box costs a probe and finds nothing the tests reject.
struct QueryCells {
  int64_t own[3], lo[3], hi[3];
  uint64_t key;  // the hash of the own cell

  QueryCells(const WeldSearch& s, const CVector& p) {
    const float v[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; a++) {
      const double c = v[a] * s.inv;
      own[a] = WeldSearch::CellIndex(c);
      if (s.reachCells > 0 && std::fabs(c) < 1e6) {
        const double f = c - (double)own[a];
        lo[a] = own[a] - (f < s.reachCells);
        hi[a] = own[a] + (f > 1 - s.reachCells);
      } else {
        lo[a] = WeldSearch::CellIndex((v[a] - s.reach) * s.inv);
        hi[a] = WeldSearch::CellIndex((v[a] + s.reach) * s.inv);
      }
    }
    key = CellMap::Hash(own[0], own[1], own[2]);
  }
};

// The lowest earlier vertex of the window around j that the query finds in
// the map or among the NaN vertices, for a finite position p; `slot` is
// the own cell's slot in the newest table, where j goes if it is put in.
template <class Accept>
int LowestInCells(const WeldSearch& s, const WindowCells& cells, const std::vector<CellEntry>& entries, int offset,
                  const std::vector<int>& nanVerts, const CVector& p, const QueryCells& q, CellMap::Slot& slot,
                  int j, int lo, Accept accept) {
  int best = -1;
  // The chain from its oldest vertex in the window on, to the first that
  // passes or to the best found in another cell.
  auto walk = [&](CellMap::Slot& chain) {
    int k = chain.head;
    while (k >= 0 && k < lo) k = entries[(size_t)(k - offset)].next;
    chain.head = k;
    for (; k >= 0 && (best < 0 || k < best); k = entries[(size_t)(k - offset)].next) {
      const CellEntry& e = entries[(size_t)(k - offset)];
      if (s.Near(p, e.p) && accept(k) && s.PassesBesidesPosition(j, k, e.map)) {
        best = k;
        return;
      }
    }
  };
  for (int64_t x = q.lo[0]; x <= q.hi[0]; x++)
    for (int64_t y = q.lo[1]; y <= q.hi[1]; y++)
      for (int64_t z = q.lo[2]; z <= q.hi[2]; z++) {
        if (x == q.own[0] && y == q.own[1] && z == q.own[2]) {
          if (cells.older && lo < cells.start)
            if (CellMap::Slot* sl = cells.maps[cells.cur ^ 1].Holding(q.key)) walk(*sl);
          if (slot.tail >= 0) walk(slot);
        } else {
          cells.Chains(CellMap::Hash(x, y, z), lo, walk);
        }
      }
  for (auto it = std::lower_bound(nanVerts.begin(), nanVerts.end(), lo); it != nanVerts.end() && *it < j; ++it)
    if ((best < 0 || *it < best) && accept(*it) && s.Passes(j, *it)) best = *it;
  return best;
}

// The answers of the last few finite vertices. A vertex that repeats the
// tested values of one of them (SameTests), as the corners a soup repeats
// from face to face do, takes its answer from the latest such vertex i:
// every candidate below i's answer fails both, and the answer passes both,
// while it lies in the window. When i found nothing, i itself is the
// lowest candidate left that may pass; if it does not, the vertex
// searches.
struct RecentSearches {
  static constexpr int kKept = 4;
  struct Answer {
    int j = -1;     // the vertex, -1 for none
    int best = -1;  // its lowest candidate, -1 for none
    uint64_t key = 0;  // its own cell
  };
  Answer kept[kKept];
  int next = 0;

  // The answer for vertex j with window [lo, j), or -2 when j must search,
  // with its own cell in `key`; `open(k)` tells whether vertex k, which
  // found nothing, is a candidate.
  template <class Open>
  int Repeat(const WeldSearch& s, int j, int lo, Open open, uint64_t& key) const {
    for (int t = 1; t <= kKept; t++) {
      const Answer& a = kept[(next - t + kKept) % kKept];
      if (a.j < 0 || !s.SameTests(j, a.j)) continue;
      key = a.key;
      if (a.best >= 0) return a.best >= lo ? a.best : -2;
      return a.j >= lo && open(a.j) && s.Passes(j, a.j) ? a.j : -2;
    }
    return -2;
  }
  void Keep(int j, int best, uint64_t key) {
    kept[next] = Answer{j, best, key};
    next = (next + 1) % kKept;
  }
};

// Puts vertex j, of finite position p, at the end of its cell's chain
// (chains run oldest first).
inline void InsertFinite(std::vector<CellEntry>& entries, int offset, const CVertex& v, CellMap::Slot& slot, int j) {
  entries[(size_t)(j - offset)] = CellEntry{v.Stok, -1, v.Map};
  if (slot.tail >= 0) entries[(size_t)(slot.tail - offset)].next = j;
  if (slot.head < 0) slot.head = j;
  slot.tail = j;
}

// Puts vertex j in the map or in the NaN list.
void InsertVertex(const WeldSearch& s, WindowCells& cells, std::vector<CellEntry>& entries, int offset,
                  std::vector<int>& nanVerts, const CVertex& v, int j) {
  const CVector& p = v.Stok;
  if (HasNaN(p)) nanVerts.push_back(j);
  else if (Finite(p)) InsertFinite(entries, offset, v, cells.Find(QueryCells(s, p).key), j);
}

int LowestInWindow(const WeldSearch& s, int j, int lo, const std::vector<int>& rep, bool onlyReps) {
  for (int k = lo; k < j; k++)
    if ((!onlyReps || rep[k] < 0) && s.Passes(j, k)) return k;
  return -1;
}

// Below this many vertices the weld runs on its calling thread.
constexpr int kParallelWeld = 1 << 16;
// The weld asks whether to give up (qor::WorkStopRequested) once per this many
// vertices; the vertices it does not reach then stay representatives.
constexpr int kStopStride = 4096;
inline bool StopNow(int j) { return (j & (kStopStride - 1)) == 0 && qor::WorkStopRequested(); }

// For every j of [first, end): the lowest earlier vertex of its window that
// passes the rule, representative or not (-1 for none). The chunk builds a
// map of its own, starting span vertices before it, in the scratch of the
// thread that runs it (kept mapped from one weld to the next).
void LowestCandidates(const WeldSearch& s, int span, int first, int end, std::vector<int>& best) {
  const int from = std::max(0, first - span);
  WeldScratch& ws = t_weld;
  WindowCells cells;
  cells.Begin(ws.maps, from, end, span);
  // Entries are written as their vertices enter the map, before any read.
  std::vector<CellEntry>& entries = ws.entries;
  entries.resize((size_t)(end - from));
  std::vector<int>& nanVerts = ws.nanVerts;
  nanVerts.clear();
  const std::vector<int> none;
  const CVertex* V = s.V;
  auto any = [](int) { return true; };
  RecentSearches recent;
  for (int j = from; j < end; j++) {
    const CVector& p = V[j].Stok;
    if (StopNow(j)) {
      std::fill(best.begin() + std::max(j, first), best.begin() + end, -1);
      return;
    }
    cells.Enter(j);
    if (j < first) {
      InsertVertex(s, cells, entries, from, nanVerts, V[j], j);
      continue;
    }
    const int lo = std::max(0, j - span);
    if (Finite(p)) {
      uint64_t key = 0;
      const int again = recent.Repeat(s, j, lo, any, key);
      if (again >= -1) {
        best[j] = again;
        InsertFinite(entries, from, V[j], cells.Find(key), j);
      } else {
        const QueryCells q(s, p);
        CellMap::Slot& slot = cells.Find(q.key);
        best[j] = LowestInCells(s, cells, entries, from, nanVerts, p, q, slot, j, lo, any);
        InsertFinite(entries, from, V[j], slot, j);
        key = q.key;
      }
      recent.Keep(j, best[j], key);
    } else {
      best[j] = LowestInWindow(s, j, lo, none, false);
      InsertVertex(s, cells, entries, from, nanVerts, V[j], j);
    }
  }
}

// The joins when any vertex may be joined: a vertex takes the
// representative of its candidate, and a chain of candidates runs to lower
// indices, at most span places a step. Each chunk follows the chains within
// itself, so that a vertex holds its representative or, when its chain
// leaves the chunk, the first vertex before the chunk that it reaches.
// Such vertices then take that one's representative: first the last span
// vertices of each chunk (the only ones later chunks' chains reach), chunk
// after chunk, then the rest of every chunk at once. Returns the number of
// representatives.
int JoinOnChunks(int n, int span, int threads, const std::vector<int>& best, std::vector<int>& rep) {
  std::vector<int> reps((size_t)threads, 0);
  OnChunks(n, threads, [&](int t, int first, int end) {
    int count = 0;
    for (int j = first; j < end; j++) {
      const int b = best[j];
      if (b < 0) count++;
      else rep[j] = b >= first && rep[b] >= 0 ? rep[b] : b;
    }
    reps[(size_t)t] = count;
  });
  // Vertices of [from, to) of the chunk starting at first whose chains left
  // it take their representatives from the (settled) vertices before it.
  auto settle = [&rep](int first, int from, int to) {
    for (int j = from; j < to; j++) {
      const int e = rep[j];
      if (e >= 0 && e < first && rep[e] >= 0) rep[j] = rep[e];
    }
  };
  const int chunk = (n + threads - 1) / threads;  // as OnChunks cuts
  for (int first = chunk; first < n; first += chunk) {
    const int end = std::min(n, first + chunk);
    settle(first, std::max(first, end - span), end);
  }
  OnChunks(n, threads, [&](int t, int first, int end) {
    if (t > 0) settle(first, first, std::max(first, end - span));
  });
  int nRep = 0;
  for (int c : reps) nRep += c;
  return nRep;
}

// The weld of a large mesh on several threads: the candidate searches run
// on chunks of the vertex range at once; the joins, which depend on earlier
// joins, are then resolved. The lowest passing candidate is the one the
// sequential scan finds, unless only representatives may be joined and it
// has joined another: such a vertex searches again among the
// representatives alone, in vertex order.
int WeldInParallel(const WeldSearch& s, int n, int span, int threads, std::vector<int>& rep) {
  // Every entry is written by the chunk that holds it.
  std::vector<int>& best = t_weld.best;
  best.resize((size_t)n);
  const qor::WorkStopQuestion probe = qor::CurrentWorkStopQuestion();
  OnChunks(n, threads, [&](int, int first, int end) {
    qor::WorkStop asked(probe);
    LowestCandidates(s, span, first, end, best);
  });
  if (!s.rule.onlyRepresentatives) return JoinOnChunks(n, span, threads, best, rep);

  int nRep = 0;
  for (int j = 0; j < n; j++) {
    int b = best[j];
    if (b >= 0 && s.rule.onlyRepresentatives && rep[b] >= 0)
      b = LowestInWindow(s, j, std::max(b + 1, j - span), rep, true);
    if (b >= 0) rep[j] = rep[b] >= 0 ? rep[b] : b;
    else nRep++;
  }
  return nRep;
}

}  // namespace

int WeldVertices(const CObject3D* o, int window, const WeldRule& rule, std::vector<int>& rep) {
  const int n = o->nVertices;
  rep.assign((size_t)n, -1);
  if (n == 0) return 0;
  const CVertex* V = o->Vertices;
  double radius = rule.posSqrt ? rule.posDist : (rule.posTol2 > 0 ? std::sqrt((double)rule.posTol2) : 0.0);
  if (!(radius > 0)) radius = 0;
  double cell = radius > 0 ? radius * 8 : 1.0;
  WeldSearch s(V, rule, 1.0 / cell);
  s.SetReach(radius * 1.001 + 1e-30);
  int span = window > (n >> 1) ? n : 2 * window;

  // Chunks are worth it when each is well longer than the window it
  // repeats.
  if (n >= kParallelWeld && span < n / 8) {
    qor::ThreadLease lease(std::min(qor::thread_budget(), n / kParallelWeld));
    if (lease.threads() > 1) return WeldInParallel(s, n, span, lease.threads(), rep);
  }

  WeldScratch& ws = t_weld;
  WindowCells cells;
  cells.Begin(ws.maps, 0, n, span);
  // Entries are written as their vertices enter the map, before any read.
  std::vector<CellEntry>& entries = ws.entries;
  entries.resize((size_t)n);
  std::vector<int>& nanVerts = ws.nanVerts;  // candidates whose distance to anything is NaN
  nanVerts.clear();
  int nRep = 0;
  auto candidate = [&](int k) { return !rule.onlyRepresentatives || rep[k] < 0; };
  RecentSearches recent;

  for (int j = 0; j < n; j++) {
    if (StopNow(j)) return nRep + (n - j);
    const int lo = std::max(0, j - span);
    const CVector& p = V[j].Stok;
    cells.Enter(j);
    // Distances from a non-finite position are NaN or infinite: the whole
    // window is looked at.
    if (Finite(p)) {
      uint64_t key = 0;
      int best = recent.Repeat(s, j, lo, candidate, key);
      CellMap::Slot* slot = nullptr;  // found when needed
      if (best < -1) {
        const QueryCells q(s, p);
        slot = &cells.Find(q.key);
        best = LowestInCells(s, cells, entries, 0, nanVerts, p, q, *slot, j, lo, candidate);
        key = q.key;
      }
      recent.Keep(j, best, key);
      if (best >= 0) rep[j] = rep[best] >= 0 ? rep[best] : best;
      else nRep++;
      if (!rule.onlyRepresentatives || rep[j] < 0) InsertFinite(entries, 0, V[j], slot ? *slot : cells.Find(key), j);
      continue;
    }
    const int best = LowestInWindow(s, j, lo, rep, rule.onlyRepresentatives);
    if (best >= 0) rep[j] = rep[best] >= 0 ? rep[best] : best;
    else nRep++;
    if (rule.onlyRepresentatives && rep[j] >= 0) continue;
    if (HasNaN(p)) nanVerts.push_back(j);
  }
  return nRep;
}

namespace {

// Makes r's array of `count` records: a fresh one, or with a room, the
// room's array, grown (and its old one freed) when too small. Every byte
// of the records of [0, count) is written by the caller, padding
// included, so a fresh array needs no zeroing first.
template <class T>
void WeldedArray(T*& array, int& count, int want, int* room) {
  count = want;
  if (!room) {
    array = want > 0 ? NewMeshArrayUnset<T>((size_t)want) : nullptr;
    return;
  }
  if (want > *room) {
    delete[] array;
    array = NewMeshArrayUnset<T>((size_t)want);
    *room = want;
  }
}

// A whole record, padding bytes included, as the source holds it.
template <class T>
inline void CopyRecord(T& to, const T& from) {
  memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), sizeof(T));
}

// BuildWelded's work into r; with `room`, r is the room's mesh.
void FillWelded(CObject3D* src, const std::vector<int>& rep, int nRep, const WeldBuild& how, CObject3D* r,
                WeldedScratch* room) {
  const int n = src->nVertices;
  CVertex* V = src->Vertices;
  std::vector<int>& remap = t_weld.remap;
  remap.resize((size_t)n);
  r->Modified.Touch();
  WeldedArray(r->Vertices, r->nVertices, nRep, room ? &room->vertexRoom : nullptr);
  if (nRep > 0) r->Status = 0;
  r->nFaces = 0;
  int at = 0;
  for (int j = 0; j < n; j++) {
    int m = rep[j];
    V[j].mark = m < 0 ? 1 : 0;
    memcpy(&V[j].Mass, &m, 4);
    if (m >= 0) continue;
    remap[j] = at;
    V[j].Fixed = at;
    CVertex& kept = r->Vertices[at++];
    if (how.plainVertices) {
      memset(static_cast<void*>(&kept), 0, sizeof kept);
      kept.Stok = V[j].Stok, kept.Norm = V[j].Norm, kept.Map = V[j].Map, kept.Diffuse = V[j].Diffuse;
    } else {
      CopyRecord(kept, V[j]);
    }
  }
  for (int j = 0; j < n; j++)
    if (rep[j] >= 0) remap[j] = remap[rep[j]];

  int kept = 0;
  std::vector<uint8_t>& keep = t_weld.keep;
  keep.assign((size_t)src->nFaces, 1);
  for (int i = 0; i < src->nFaces; i++) {
    const CFace& f = src->Faces[i];
    if (unsigned(f.n0) >= unsigned(n) || unsigned(f.n1) >= unsigned(n) || unsigned(f.n2) >= unsigned(n)) {
      keep[i] = 0;
      continue;
    }
    int a = remap[f.n0], b = remap[f.n1], c = remap[f.n2];
    if (how.dropCollapsed && (a == b || b == c || a == c)) keep[i] = 0;
    kept += keep[i];
  }
  int nFaces = 0;
  WeldedArray(r->Faces, nFaces, kept, room ? &room->faceRoom : nullptr);
  CVertex* RV = r->Vertices;
  for (int i = 0, o = 0; i < src->nFaces; i++) {
    if (!keep[i]) continue;
    CFace& f = r->Faces[o++];
    CopyRecord(f, src->Faces[i]);
    f.n0 = remap[f.n0];
    f.n1 = remap[f.n1];
    f.n2 = remap[f.n2];
    // The links SetFaces would set, made while the face is at hand.
    f.v0 = RV + f.n0;
    f.v1 = RV + f.n1;
    f.v2 = RV + f.n2;
    if (how.clearCornerMaps) memset(&f.mp0, 0, 3 * sizeof(CVector2));
  }
  r->nFaces = kept;
  r->Modified.Touch();  // as SetFaces counts the change

  if (how.carryKeys && src->nKeys > 0 && nRep > 0 && !room) {
    r->AllocKeys(src->nKeys);
    for (int k = 0; k < r->nKeys; k++)
      for (int j = 0; j < n && src->Keys[k]; j++)
        if (rep[j] < 0) r->Keys[k][remap[j]] = src->Keys[k][j];
  }
  if (r->nKeys > 0) {
    // Key normals from each key's positions, then the mesh at key 0; the
    // keys join the mesh afterwards so these runs see a mesh without keys.
    int nk = r->nKeys;
    r->nKeys = 0;
    for (int k = 0; k < nk; k++) {
      for (int i = 0; i < r->nVertices; i++) r->Vertices[i].Stok = r->Keys[k][i].Stok;
      r->CalculateNormals(-1);
      for (int i = 0; i < r->nVertices; i++) r->Keys[k][i].Norm = r->Vertices[i].Norm;
    }
    for (int i = 0; i < r->nVertices; i++) r->Vertices[i].Stok = r->Keys[0][i].Stok;
    r->CalculateNormals(-1);
    r->nKeys = nk;
  } else {
    r->CalculateNormals(-1);
  }
}

}  // namespace

CObject3D* BuildWelded(CObject3D* src, const std::vector<int>& rep, int nRep, const WeldBuild& how) {
  CObject3D* r = new CObject3D;
  FillWelded(src, rep, nRep, how, r, nullptr);
  return r;
}

WeldedScratch::WeldedScratch() : mesh(new CObject3D) {}

WeldedScratch::~WeldedScratch() {
  mesh->Free();
  delete mesh;
}

void WeldedScratch::Trim(size_t maxBytes) {
  if ((size_t)vertexRoom * sizeof(CVertex) + (size_t)faceRoom * sizeof(CFace) <= maxBytes) return;
  mesh->Free();
  vertexRoom = faceRoom = 0;
}

CObject3D* BuildWeldedInto(CObject3D* src, const std::vector<int>& rep, int nRep, const WeldBuild& how,
                           WeldedScratch& into) {
  FillWelded(src, rep, nRep, how, into.mesh, &into);
  return into.mesh;
}

namespace {
// The face-keeping weld: only the corners of tagged faces look for a
// partner when any face is tagged (any earlier vertex may be joined); a
// negative mapping bound accepts squared mapping differences below 1e6.
CObject3D* WeldKeepingFaces(CObject3D* src, float distance, float mapping, bool normals) {
  int w = src->ReorderY();
  bool anyTag = false;
  for (int i = 0; i < src->nFaces && !anyTag; i++) anyTag = src->Faces[i].tag != 0;
  std::vector<uint8_t> seeks((size_t)std::max(src->nVertices, 0), anyTag ? 0 : 1);
  if (anyTag)
    for (int i = 0; i < src->nFaces; i++)
      if (src->Faces[i].tag != 0) seeks[src->Faces[i].n0] = seeks[src->Faces[i].n1] = seeks[src->Faces[i].n2] = 1;
  WeldRule rule;
  rule.posTol2 = distance * distance;
  rule.mapTol2 = mapping < 0 ? 1000000.0f : mapping * mapping;
  rule.seeks = seeks.data();
  if (normals) rule.normDotMin = 0.7f;
  std::vector<int> rep;
  int nRep = WeldVertices(src, w, rule, rep);
  WeldBuild how;
  how.dropCollapsed = false;
  how.carryKeys = true;
  CObject3D* r = BuildWelded(src, rep, nRep, how);
  if (r->nFaces == 0) {
    r->Free();
    delete r;
    return nullptr;
  }
  naming(r->Name, src->Name);
  r->InheritSettings(src);
  return r;
}
}  // namespace

CObject3D* CObject3D::ConvertLinearFull(float distance, float mapping) {
  return WeldKeepingFaces(this, distance, mapping, false);
}

CObject3D* CObject3D::ConvertLinearFullNorm(float distance, float mapping) {
  return WeldKeepingFaces(this, distance, mapping, true);
}
