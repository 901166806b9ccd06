// Slice ordering of a mesh (ReorderY), the shared windowed weld and the
// full weld used by the adjacency of split meshes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "foundation/jobs.h"
#include "foundation/threadbudget.h"
#include "mesh/alloc.h"
#include "mesh/object3d.h"
#include "mesh/weld.h"


namespace {

constexpr int kBuckets = 512;
// Meshes from this many vertices (or faces) per thread order on several
// threads; every step gives what the one-thread ordering gives.
constexpr int kParallelOrder = 1 << 16;

inline float Coord(const CVector& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// Runs body(chunk, first, end) over [0, n) cut into `threads` consecutive
// chunks: the first on the calling thread, the others as jobs of the pool.
// The cut depends on n and threads only, so two runs with the same counts
// see the same chunks.
template <class Body>
void OnChunks(int n, int threads, const Body& body) {
  const int chunk = (n + threads - 1) / threads;
  qor::JobGroup chunks;
  for (int t = 1; t < threads; t++) {
    int first = t * chunk, end = std::min(n, first + chunk);
    if (first >= end) break;
    chunks.run([&body, t, first, end] {
      body(t, first, end);
      return 0;
    });
  }
  body(0, 0, std::min(n, chunk));
  chunks.wait();
}

// Stable counting sort into the 512 slices: bucket_of(i) is item i's slice;
// dest[i] becomes the new place of item i and moved(i, dest[i]) is called
// for every item on the thread of its chunk; sizes, when given, receives the
// slice sizes. Each chunk counts its own items and a slice's places are
// handed out in chunk order, which is the order of the one-thread sort.
template <class BucketOf, class Moved>
void SlicePlaces(int n, int threads, BucketOf bucket_of, int* sizes, std::vector<uint16_t>& bucket,
                 std::vector<int>& dest, Moved moved) {
  bucket.resize((size_t)n);
  dest.resize((size_t)n);
  std::vector<int> count((size_t)threads * kBuckets, 0);
  OnChunks(n, threads, [&](int t, int first, int end) {
    int* c = &count[(size_t)t * kBuckets];
    for (int i = first; i < end; i++) {
      const int b = bucket_of(i);
      bucket[i] = (uint16_t)b;
      c[b]++;
    }
  });
  int at = 0;
  for (int b = 0; b < kBuckets; b++) {
    if (sizes) sizes[b] = 0;
    for (int t = 0; t < threads; t++) {
      int& c = count[(size_t)t * kBuckets + b];
      if (sizes) sizes[b] += c;
      const int here = c;
      c = at;
      at += here;
    }
  }
  OnChunks(n, threads, [&](int t, int first, int end) {
    int* c = &count[(size_t)t * kBuckets];
    for (int i = first; i < end; i++) {
      const int d = c[bucket[i]]++;
      dest[i] = d;
      moved(i, d);
    }
  });
}

// Index arrays of the orderings, kept per thread so that repeated orderings
// reuse memory that is already mapped.
struct OrderScratch {
  std::vector<uint16_t> bucket;
  std::vector<int> dest;
  std::vector<uint8_t> seen;
  // Arrays moved on several threads are placed here first (uninitialised
  // bytes, kept with their pages between orderings).
  struct Room {
    std::unique_ptr<unsigned char[]> bytes;
    size_t size = 0;
  };
  Room faces, vertices;
  std::vector<Room> keys;
};
thread_local OrderScratch t_order;

// Moves every item i to place dest[i], cycle by cycle, in the array itself.
// Each step of a cycle needs the place the previous one read, so a scout
// walks the cycle kAhead places in front and asks for the records it
// reaches: the cache misses of a large array then overlap instead of
// coming one after another.
template <class T>
void PermuteInPlace(T* a, const std::vector<int>& dest, std::vector<uint8_t>& seen) {
  constexpr int kAhead = 16;
  const int n = (int)dest.size();
  const int* to = dest.data();
  seen.assign((size_t)n, 0);
  auto ask = [a](int k) {
    const char* p = reinterpret_cast<const char*>(a + k);
    __builtin_prefetch(p, 1);
    __builtin_prefetch(p + sizeof(T) - 1, 1);
  };
  for (int i = 0; i < n; i++) {
    if (seen[i] || to[i] == i) continue;
    seen[i] = 1;
    T carry = a[i];
    int scout = to[i];
    for (int s = 0; s < kAhead && scout != i; s++) {
      ask(scout);
      scout = to[scout];
    }
    for (int j = to[i]; j != i; j = to[j]) {
      if (scout != i) {
        ask(scout);
        scout = to[scout];
      }
      T t = a[j];
      a[j] = carry;
      carry = t;
      seen[j] = 1;
    }
    a[i] = carry;
  }
}

// The same move on several threads: every item is copied to its place in a
// second array as soon as the place is known, and the array is copied back
// when all are placed.
template <class T>
struct Scattered {
  static_assert(std::is_trivially_copyable_v<T>, "items are moved as bytes");
  T* items = nullptr;
  unsigned char* bytes = nullptr;

  // `room` is the calling thread's scratch for this array.
  Scattered(T* a, int n, OrderScratch::Room& room) : items(a) {
    if (!a || n <= 0) return;
    const size_t size = (size_t)n * sizeof(T);
    if (room.size < size) {
      room.bytes.reset();
      room.bytes.reset(new unsigned char[size]);
      room.size = size;
      AdviseHugePages(room.bytes.get(), size);
    }
    bytes = room.bytes.get();
  }
  void Place(int i, int d) {
    if (bytes) memcpy(bytes + (size_t)d * sizeof(T), &items[i], sizeof(T));
  }
  void Back(int first, int end) {
    if (bytes && end > first) memcpy(&items[first], bytes + (size_t)first * sizeof(T), (size_t)(end - first) * sizeof(T));
  }
};

// The smallest and largest of key(i) over [0, n), NaN keys skipped, from
// the starting values lo and hi, as one pass in index order finds them.
template <class Key>
void KeyRange(int n, int threads, float& lo, float& hi, Key key) {
  std::vector<float> los((size_t)threads, lo), his((size_t)threads, hi);
  OnChunks(n, threads, [&](int t, int first, int end) {
    float l = lo, h = hi;
    for (int i = first; i < end; i++) {
      const float k = key(i);
      if (k < l) l = k;
      if (k > h) h = k;
    }
    los[(size_t)t] = l;
    his[(size_t)t] = h;
  });
  for (int t = 0; t < threads; t++) {
    if (los[(size_t)t] < lo) lo = los[(size_t)t];
    if (his[(size_t)t] > hi) hi = his[(size_t)t];
  }
}

// Threads an ordering of n items may use: a lease from the engine's thread
// budget, or none for small meshes.
int OrderThreadsWanted(int n) { return n >= 2 * kParallelOrder ? std::min(qor::thread_budget(), n / kParallelOrder) : 0; }

}  // namespace

SliceRange::SliceRange(float mn, float mx) {
  lo = mn - SMALLF2;
  float hi = mx + SMALLF2;
  r = 1.0f / (hi - lo);
}

int SliceRange::Bucket(float k) const {
  float t = (k - lo) * 511.0f * r;
  return (t > -1.0f && t < 512.0f) ? (int)t : 256;
}

float AxisCoord(const CVector& p, int axis) { return Coord(p, axis); }

int MeshOrderAxis(const CObject3D* o) {
  const int n = o->nVertices;
  qor::ThreadLease lease(OrderThreadsWanted(n));
  const int threads = lease.threads();
  struct Box {
    float lo[3] = {1e7f, 1e7f, 1e7f}, hi[3] = {-1e7f, -1e7f, -1e7f};
    void Add(const float* p) {
      for (int a = 0; a < 3; a++) {
        if (p[a] < lo[a]) lo[a] = p[a];
        if (p[a] > hi[a]) hi[a] = p[a];
      }
    }
  };
  std::vector<Box> boxes((size_t)threads);
  OnChunks(n, threads, [&](int t, int first, int end) {
    Box& b = boxes[(size_t)t];
    for (int i = first; i < end; i++) {
      const CVector& p = o->Vertices[i].Stok;
      const float c[3] = {p.x, p.y, p.z};
      b.Add(c);
    }
  });
  // Chunk boxes joined in chunk order: the box one pass finds.
  Box box;
  for (const Box& b : boxes) {
    box.Add(b.lo);
    box.Add(b.hi);
  }
  float dx = box.hi[0] - box.lo[0], dy = box.hi[1] - box.lo[1], dz = box.hi[2] - box.lo[2];
  if (dx >= dy && dx >= dz) return 0;
  if (dy >= dz && dy >= dx) return 1;
  return 2;
}

void ReorderFacesBySlice(CObject3D* o, const SliceRange& range, int* sizes) {
  const int n = o->nFaces;
  qor::ThreadLease lease(OrderThreadsWanted(n));
  const int threads = lease.threads();
  OrderScratch& s = t_order;
  Scattered<CFace> faces(threads > 1 ? o->Faces : nullptr, n, s.faces);
  SlicePlaces(
      n, threads, [&](int i) { return range.Bucket(o->Faces[i].coef); }, sizes, s.bucket, s.dest,
      [&](int i, int d) { faces.Place(i, d); });
  if (threads > 1) OnChunks(n, threads, [&](int, int first, int end) { faces.Back(first, end); });
  else PermuteInPlace(o->Faces, s.dest, s.seen);
}

int ReorderVerticesBySlice(CObject3D* o, int axis) {
  const int n = o->nVertices;
  qor::ThreadLease lease(OrderThreadsWanted(std::max(n, o->nFaces)));
  const int threads = lease.threads();
  float vmin = 1e7f, vmax = -1e7f;
  KeyRange(n, threads, vmin, vmax, [&](int i) { return Coord(o->Vertices[i].Stok, axis); });
  SliceRange range(vmin, vmax);
  OrderScratch& s = t_order;
  const bool spread = threads > 1;
  Scattered<CVertex> vertices(spread ? o->Vertices : nullptr, n, s.vertices);
  if (s.keys.size() < (size_t)o->nKeys) s.keys.resize((size_t)o->nKeys);
  std::vector<Scattered<CShortVertex>> keys;
  for (int k = 0; k < o->nKeys; k++) keys.emplace_back(spread ? o->Keys[k] : nullptr, n, s.keys[(size_t)k]);
  int sizes[kBuckets];
  SlicePlaces(
      n, threads, [&](int i) { return range.Bucket(Coord(o->Vertices[i].Stok, axis)); }, sizes, s.bucket, s.dest,
      [&](int i, int d) {
        vertices.Place(i, d);
        for (Scattered<CShortVertex>& k : keys) k.Place(i, d);
      });
  const std::vector<int>& newIndex = s.dest;
  if (!spread) {
    PermuteInPlace(o->Vertices, newIndex, s.seen);
    for (int k = 0; k < o->nKeys; k++)
      if (o->Keys[k]) PermuteInPlace(o->Keys[k], newIndex, s.seen);
  }
  // The vertices go back and the faces take their new numbers and links,
  // both over the same chunks of their own arrays.
  CVertex* v = o->Vertices;
  const int nf = o->nFaces;
  const int rows = std::max(n, nf);
  OnChunks(rows, threads, [&](int, int first, int end) {
    vertices.Back(std::min(first, n), std::min(end, n));
    for (Scattered<CShortVertex>& k : keys) k.Back(std::min(first, n), std::min(end, n));
    for (int i = first; i < end && i < nf; i++) {
      CFace& f = o->Faces[i];
      f.n0 = newIndex[f.n0];
      f.n1 = newIndex[f.n1];
      f.n2 = newIndex[f.n2];
      f.v0 = v + f.n0;
      f.v1 = v + f.n1;
      f.v2 = v + f.n2;
    }
  });
  return *std::max_element(sizes, sizes + kBuckets);
}

int CObject3D::ReorderY() {
  if (nVertices < 256) return nVertices;
  int axis = MeshOrderAxis(this);
  float kmin = 1e7f, kmax = -1e7f;
  {
    qor::ThreadLease lease(OrderThreadsWanted(nFaces));
    KeyRange(nFaces, lease.threads(), kmin, kmax, [&](int i) {
      CFace& f = Faces[i];
      f.coef = (Coord(f.v1->Stok, axis) + Coord(f.v0->Stok, axis) + Coord(f.v2->Stok, axis)) * 0.33333334f;
      return f.coef;
    });
  }
  if (!(kmax - kmin > SMALLF2)) return nVertices;
  ReorderFacesBySlice(this, SliceRange(kmin, kmax), nullptr);
  return ReorderVerticesBySlice(this, axis);
}

// ---- the windowed weld -------------------------------------------------------

namespace {

// Open-addressing map from a spatial cell to the newest vertex in it; the
// vertices of a cell are chained newest first through next[]. Cells are
// told apart by a 64-bit hash of their coordinates: two cells that share a
// hash only share a chain, and the distance test still decides. The table
// is kept per thread; a generation number empties it between welds.
struct CellMap {
  struct Slot {
    uint64_t key;
    int head;
    uint32_t gen;
  };
  std::vector<Slot> slots;
  uint64_t mask = 0;
  uint32_t gen = 0;

  void Reset(size_t n) {
    size_t cap = 16;
    while (cap < n * 2) cap <<= 1;
    if (slots.size() < cap) {
      slots = std::vector<Slot>();
      slots.reserve(cap);
      AdviseHugePages(slots.data(), cap * sizeof(Slot));
      slots.assign(cap, Slot{0, -1, 0});
      gen = 0;
    }
    mask = cap - 1;
    if (++gen == 0) {
      for (Slot& sl : slots) sl.gen = 0;
      gen = 1;
    }
  }
  static uint64_t Hash(int64_t x, int64_t y, int64_t z) {
    uint64_t h = (uint64_t)x * 0x9E3779B97F4A7C15ull ^ (uint64_t)y * 0xC2B2AE3D27D4EB4Full ^
                 (uint64_t)z * 0x165667B19E3779F9ull;
    return h ^ (h >> 31);
  }
  // The slot of a cell; an empty slot (head -1) when the cell holds nothing.
  Slot& Find(uint64_t key) {
    for (uint64_t i = key & mask;; i = (i + 1) & mask) {
      Slot& sl = slots[i];
      if (sl.gen != gen) {
        sl = Slot{key, -1, gen};
        return sl;
      }
      if (sl.key == key) return sl;
    }
  }
  int Head(uint64_t key) const {
    for (uint64_t i = key & mask;; i = (i + 1) & mask) {
      const Slot& sl = slots[i];
      if (sl.gen != gen) return -1;
      if (sl.key == key) return sl.head;
    }
  }
};

struct WeldScratch {
  CellMap map;
  std::vector<int> next, nanVerts, remap;
  std::vector<uint8_t> keep;
};
thread_local WeldScratch t_weld;

struct WeldSearch {
  const CVertex* V;
  const WeldRule& rule;
  double inv;    // 1 / cell size
  double reach;  // query half-width, slightly above the tolerance radius

  // The rule's tests of candidate k for vertex j (the window and the
  // representative test are the caller's).
  bool Passes(int j, int k) const {
    const CVertex& a = V[j];
    const CVertex& b = V[k];
    if (rule.seeks && !rule.seeks[j]) return false;
    if (rule.cls && rule.cls[j] != rule.cls[k]) return false;
    float d2 = (a.Stok - b.Stok).NormeCarree();
    if (rule.posSqrt ? std::sqrt(d2) >= rule.posDist : d2 >= rule.posTol2) return false;
    if (rule.mapTol2 >= 0) {
      float du = a.Map.x - b.Map.x, dv = a.Map.y - b.Map.y;
      if (du * du + dv * dv >= rule.mapTol2) return false;
    }
    if (rule.map2Tol2 >= 0) {
      float du = a.Map2.x - b.Map2.x, dv = a.Map2.y - b.Map2.y;
      if (du * du + dv * dv >= rule.map2Tol2) return false;
    }
    return true;
  }
  static int64_t CellIndex(double c) {
    double f = std::floor(c);
    if (f > 4e18) return (int64_t)4e18;
    if (f < -4e18) return (int64_t)-4e18;
    return (int64_t)f;
  }
};

inline bool Finite(const CVector& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
inline bool HasNaN(const CVector& p) { return p.x != p.x || p.y != p.y || p.z != p.z; }

}  // namespace

namespace {

// The lowest earlier vertex of the window around j that the query finds in
// the map or among the NaN vertices, for a finite position p.
template <class Accept>
int LowestInCells(const WeldSearch& s, const CellMap& map, const std::vector<int>& next, int offset,
                  const std::vector<int>& nanVerts, const CVector& p, int j, int lo, Accept accept) {
  int best = -1;
  int64_t x0 = WeldSearch::CellIndex((p.x - s.reach) * s.inv), x1 = WeldSearch::CellIndex((p.x + s.reach) * s.inv);
  int64_t y0 = WeldSearch::CellIndex((p.y - s.reach) * s.inv), y1 = WeldSearch::CellIndex((p.y + s.reach) * s.inv);
  int64_t z0 = WeldSearch::CellIndex((p.z - s.reach) * s.inv), z1 = WeldSearch::CellIndex((p.z + s.reach) * s.inv);
  for (int64_t x = x0; x <= x1; x++)
    for (int64_t y = y0; y <= y1; y++)
      for (int64_t z = z0; z <= z1; z++)
        for (int k = map.Head(CellMap::Hash(x, y, z)); k >= lo; k = next[k - offset])
          if ((best < 0 || k < best) && accept(k) && s.Passes(j, k)) best = k;
  for (auto it = std::lower_bound(nanVerts.begin(), nanVerts.end(), lo); it != nanVerts.end() && *it < j; ++it)
    if ((best < 0 || *it < best) && accept(*it) && s.Passes(j, *it)) best = *it;
  return best;
}

// Puts vertex j in the map (chains run newest first) or in the NaN list.
void InsertVertex(const WeldSearch& s, CellMap& map, std::vector<int>& next, int offset, std::vector<int>& nanVerts,
                  const CVector& p, int j) {
  if (HasNaN(p)) {
    nanVerts.push_back(j);
  } else if (Finite(p)) {
    CellMap::Slot& c = map.Find(CellMap::Hash(WeldSearch::CellIndex(p.x * s.inv), WeldSearch::CellIndex(p.y * s.inv),
                                              WeldSearch::CellIndex(p.z * s.inv)));
    next[j - offset] = c.head;
    c.head = j;
  }
}

int LowestInWindow(const WeldSearch& s, int j, int lo, const std::vector<int>& rep, bool onlyReps) {
  for (int k = lo; k < j; k++)
    if ((!onlyReps || rep[k] < 0) && s.Passes(j, k)) return k;
  return -1;
}

// Below this many vertices the weld runs on its calling thread.
constexpr int kParallelWeld = 1 << 16;

// For every j of [first, end): the lowest earlier vertex of its window that
// passes the rule, representative or not (-1 for none). The chunk builds a
// map of its own, starting span vertices before it.
void LowestCandidates(const WeldSearch& s, int span, int first, int end, std::vector<int>& best) {
  const int from = std::max(0, first - span);
  CellMap map;
  map.Reset((size_t)(end - from));
  std::vector<int> next((size_t)(end - from), -1), nanVerts, none;
  const CVertex* V = s.V;
  auto any = [](int) { return true; };
  for (int j = from; j < end; j++) {
    const CVector& p = V[j].Stok;
    if (j >= first) {
      const int lo = std::max(0, j - span);
      best[j] = Finite(p) ? LowestInCells(s, map, next, from, nanVerts, p, j, lo, any)
                          : LowestInWindow(s, j, lo, none, false);
    }
    InsertVertex(s, map, next, from, nanVerts, p, j);
  }
}

// The weld of a large mesh on several threads: the candidate searches run
// on chunks of the vertex range at once; the joins, which depend on earlier
// joins, are then resolved in order. The lowest passing candidate is the one
// the sequential scan finds, unless only representatives may be joined and
// it has joined another: such a vertex searches again among the
// representatives alone.
int WeldInParallel(const WeldSearch& s, int n, int span, int threads, std::vector<int>& rep) {
  std::vector<int> best((size_t)n, -1);
  OnChunks(n, threads, [&](int, int first, int end) { LowestCandidates(s, span, first, end, best); });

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
  WeldSearch s{V, rule, 1.0 / cell, radius * 1.001 + 1e-30};
  int span = window > (n >> 1) ? n : 2 * window;

  // Chunks are worth it when each is well longer than the window it
  // repeats.
  if (n >= kParallelWeld && span < n / 8) {
    qor::ThreadLease lease(std::min(qor::thread_budget(), n / kParallelWeld));
    if (lease.threads() > 1) return WeldInParallel(s, n, span, lease.threads(), rep);
  }

  WeldScratch& ws = t_weld;
  CellMap& map = ws.map;
  map.Reset((size_t)n);
  std::vector<int>& next = ws.next;
  next.assign((size_t)n, -1);
  std::vector<int>& nanVerts = ws.nanVerts;  // candidates whose distance to anything is NaN
  nanVerts.clear();
  int nRep = 0;
  auto candidate = [&](int k) { return !rule.onlyRepresentatives || rep[k] < 0; };

  for (int j = 0; j < n; j++) {
    const int lo = std::max(0, j - span);
    const CVector& p = V[j].Stok;
    // Distances from a non-finite position are NaN or infinite: the whole
    // window is looked at.
    int best = Finite(p) ? LowestInCells(s, map, next, 0, nanVerts, p, j, lo, candidate)
                         : LowestInWindow(s, j, lo, rep, rule.onlyRepresentatives);
    if (best >= 0) rep[j] = rep[best] >= 0 ? rep[best] : best;
    else nRep++;
    if (rule.onlyRepresentatives && rep[j] >= 0) continue;
    InsertVertex(s, map, next, 0, nanVerts, p, j);
  }
  return nRep;
}

CObject3D* BuildWelded(CObject3D* src, const std::vector<int>& rep, int nRep, const WeldBuild& how) {
  CObject3D* r = new CObject3D;
  const int n = src->nVertices;
  CVertex* V = src->Vertices;
  std::vector<int>& remap = t_weld.remap;
  remap.resize((size_t)n);
  r->Init(nRep, 0);
  r->nFaces = 0;
  int at = 0;
  for (int j = 0; j < n; j++) {
    int m = rep[j];
    V[j].mark = m < 0 ? 1 : 0;
    memcpy(&V[j].Mass, &m, 4);
    if (m >= 0) continue;
    remap[j] = at;
    V[j].Fixed = at;
    r->Vertices[at++] = V[j];
  }
  for (int j = 0; j < n; j++)
    if (rep[j] >= 0) remap[j] = remap[rep[j]];

  int kept = 0;
  std::vector<uint8_t>& keep = t_weld.keep;
  keep.assign((size_t)src->nFaces, 1);
  for (int i = 0; i < src->nFaces; i++) {
    const CFace& f = src->Faces[i];
    int a = remap[f.n0], b = remap[f.n1], c = remap[f.n2];
    if (how.dropCollapsed && (a == b || b == c || a == c)) keep[i] = 0;
    kept += keep[i];
  }
  if (kept > 0) r->Faces = NewMeshArray<CFace>(kept);
  for (int i = 0, o = 0; i < src->nFaces; i++) {
    if (!keep[i]) continue;
    CFace& f = r->Faces[o++];
    f = src->Faces[i];
    f.n0 = remap[f.n0];
    f.n1 = remap[f.n1];
    f.n2 = remap[f.n2];
    if (how.clearCornerMaps) memset(&f.mp0, 0, 3 * sizeof(CVector2));
  }
  r->nFaces = kept;
  r->SetFaces();

  if (how.carryKeys && src->nKeys > 0 && nRep > 0) {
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
  return r;
}

CObject3D* CObject3D::ConvertLinearFull(float distance, float mapping) {
  int w = ReorderY();
  bool anyTag = false;
  for (int i = 0; i < nFaces && !anyTag; i++) anyTag = Faces[i].tag != 0;
  // Vertices of untagged faces get a class of their own when some face is
  // tagged, so that only vertices of tagged faces merge.
  std::vector<int> cls((size_t)nVertices, 0);
  if (anyTag) {
    for (int i = 0; i < nVertices; i++) cls[i] = -1 - i;
    for (int i = 0; i < nFaces; i++)
      if (Faces[i].tag != 0) cls[Faces[i].n0] = cls[Faces[i].n1] = cls[Faces[i].n2] = 0;
  }
  WeldRule rule;
  rule.posTol2 = distance * distance;
  rule.mapTol2 = mapping < 0 ? -1.0f : mapping * mapping;
  rule.cls = cls.data();
  std::vector<int> rep;
  int nRep = WeldVertices(this, w, rule, rep);
  WeldBuild how;
  how.dropCollapsed = false;
  how.carryKeys = true;
  CObject3D* r = BuildWelded(this, rep, nRep, how);
  if (r->nFaces == 0) {
    r->Free();
    delete r;
    return nullptr;
  }
  naming(r->Name, Name);
  r->InheritSettings(this);
  return r;
}
