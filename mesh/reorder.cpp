// Slice ordering of a mesh (ReorderY): vertices and faces sorted into 512
// slices along the longest axis, on one thread or on the job pool.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "foundation/threadbudget.h"
#include "mesh/alloc.h"
#include "mesh/chunks.h"
#include "mesh/object3d.h"
#include "mesh/weld.h"


namespace {

constexpr int kBuckets = 512;
// Meshes from this many vertices (or faces) per thread order on several
// threads; every step gives what the one-thread ordering gives.
constexpr int kParallelOrder = 1 << 16;
// Meshes from this many vertices (or faces) take the fused ordering on one
// thread too.
constexpr int kFusedOrder = 1 << 14;

inline float Coord(const CVector& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// A face takes its corners' new numbers and the vertices they now name.
inline void Renumber(CFace& f, const int* newIndex, CVertex* v) {
  f.n0 = newIndex[f.n0];
  f.n1 = newIndex[f.n1];
  f.n2 = newIndex[f.n2];
  f.v0 = v + f.n0;
  f.v1 = v + f.n1;
  f.v2 = v + f.n2;
}

// The places of a stable counting sort into the 512 slices: count holds
// each chunk's slice counts (chunk after chunk) and becomes each chunk's
// first place in each slice, a slice's places handed out in chunk order;
// sizes, when given, receives the slice sizes.
void FirstPlaces(std::vector<int>& count, int threads, int* sizes) {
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
  FirstPlaces(count, threads, sizes);
  OnChunks(n, threads, [&](int t, int first, int end) {
    int* c = &count[(size_t)t * kBuckets];
    for (int i = first; i < end; i++) {
      const int d = c[bucket[i]]++;
      dest[i] = d;
      moved(i, d);
    }
  });
}

// A spare array of records that an ordering on several threads fills in the
// new order. It is made with new[] as the mesh's own arrays are, so the two
// can change places: the filled spare becomes the mesh's array and the
// mesh's old array the spare for the next ordering, pages and all.
template <class T>
struct Room {
  std::unique_ptr<T[]> items;
  size_t size = 0;  // records the spare holds
};

// Index arrays of the orderings and the spare arrays, kept per thread so
// that repeated orderings reuse memory that is already mapped.
struct OrderScratch {
  std::vector<uint16_t> bucket, faceBucket;
  std::vector<int> dest, faceDest;
  // The threaded ordering's copies of the vertex coordinates (one run of n
  // per axis) and of the face keys, read in place of the whole records.
  std::vector<float> coords, faceKeys;
  std::vector<uint8_t> seen;
  Room<CFace> faces;
  Room<CVertex> vertices;
  std::vector<Room<CShortVertex>> keys;
};
thread_local OrderScratch t_order;

// Moves every item i to place dest[i], cycle by cycle, in the array itself.
// Each step of a cycle needs the place the previous one read, so a scout
// walks the cycle kAhead places in front and asks for the records it
// reaches: the cache misses of a large array then overlap instead of
// coming one after another.
// fix(T&) is called on every record once, as it reaches its place.
template <class T, class Fix>
void PermuteInPlace(T* a, const std::vector<int>& dest, std::vector<uint8_t>& seen, Fix fix) {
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
    if (seen[i]) continue;
    if (to[i] == i) {
      fix(a[i]);
      continue;
    }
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
      fix(carry);
      a[j] = carry;
      carry = t;
      seen[j] = 1;
    }
    fix(carry);
    a[i] = carry;
  }
}

template <class T>
void PermuteInPlace(T* a, const std::vector<int>& dest, std::vector<uint8_t>& seen) {
  PermuteInPlace(a, dest, seen, [](T&) {});
}

// The same move on several threads: every item is copied to its place in a
// spare array as soon as the place is known, and the spare takes the
// array's place when all are placed.
template <class T>
struct Scattered {
  static_assert(std::is_trivially_copyable_v<T>, "items are moved as bytes");
  T** array = nullptr;  // the mesh's pointer to the array
  T* items = nullptr;
  T* spare = nullptr;
  Room<T>* room = nullptr;
  size_t n = 0;

  // `room` is the calling thread's spare for this array; a null array (or
  // none at all) moves nothing.
  Scattered(T** a, int count, Room<T>& r) : array(a), room(&r) {
    if (!a || !*a || count <= 0) return;
    items = *a;
    n = (size_t)count;
    // A spare much larger than the mesh would stay with it as waste.
    if (r.size < n || r.size > 2 * n) {
      r.items.reset();
      r.items.reset(new T[n]);
      r.size = n;
      AdviseHugePages(r.items.get(), n * sizeof(T));
    }
    spare = r.items.get();
    // A spare kept from a larger mesh holds older records past n: they
    // become the array's tail, zeroed so that nothing reads stale data.
    if (r.size > n) memset(static_cast<void*>(spare + n), 0, (r.size - n) * sizeof(T));
  }
  void Place(int i, int d) {
    if (spare) memcpy(static_cast<void*>(spare + d), &items[i], sizeof(T));
  }
  // Item i's record, changed by fix(T&), to place d.
  template <class Fix>
  void PlaceFixed(int i, int d, Fix fix) {
    T t;
    memcpy(static_cast<void*>(&t), &items[i], sizeof(T));
    fix(t);
    memcpy(static_cast<void*>(spare + d), &t, sizeof(T));
  }
  // Every item is placed: the spare becomes the array and the old array,
  // which holds at least n records, the spare.
  void TakePlace() {
    if (!spare) return;
    room->items.release();
    room->items.reset(items);
    room->size = n;
    *array = spare;
    items = spare;
    spare = nullptr;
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

// The box of the vertex positions, NaN coordinates skipped, as one pass in
// index order finds it.
struct Box {
  float lo[3] = {1e7f, 1e7f, 1e7f}, hi[3] = {-1e7f, -1e7f, -1e7f};
  void Add(const CVector& p) {
    const float c[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; a++) {
      if (c[a] < lo[a]) lo[a] = c[a];
      if (c[a] > hi[a]) hi[a] = c[a];
    }
  }
  // Joins lows with lows and highs with highs: a chunk without a finite
  // coordinate keeps its starting values, which must not widen the box.
  void Join(const Box& b) {
    for (int a = 0; a < 3; a++) {
      if (b.lo[a] < lo[a]) lo[a] = b.lo[a];
      if (b.hi[a] > hi[a]) hi[a] = b.hi[a];
    }
  }
  // The ordering axis: the longest extent, x then y then z on equal ones.
  int Axis() const {
    float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
    if (dx >= dy && dx >= dz) return 0;
    if (dy >= dz && dy >= dx) return 1;
    return 2;
  }
};

// The box of the positions; with `coords`, also copies coordinate a of
// vertex i to coords[a * n + i].
Box PositionBox(const CObject3D* o, int threads, float* coords = nullptr) {
  std::vector<Box> boxes((size_t)threads);
  const size_t n = (size_t)o->nVertices;
  OnChunks(o->nVertices, threads, [&](int t, int first, int end) {
    Box& b = boxes[(size_t)t];
    for (int i = first; i < end; i++) {
      const CVector& p = o->Vertices[i].Stok;
      b.Add(p);
      if (coords) {
        coords[i] = p.x;
        coords[n + (size_t)i] = p.y;
        coords[2 * n + (size_t)i] = p.z;
      }
    }
  });
  Box box;
  for (const Box& b : boxes) box.Join(b);
  return box;
}

// Chunk t of n items cut into `threads` chunks, as OnChunks cuts them.
struct Cut {
  int first, end;
  Cut(int n, int threads, int t) {
    const int chunk = (n + threads - 1) / threads;
    first = std::min(n, t * chunk);
    end = std::min(n, first + chunk);
  }
};

inline float FaceKey(const CFace& f, int axis) {
  return (Coord(f.v1->Stok, axis) + Coord(f.v0->Stok, axis) + Coord(f.v2->Stok, axis)) * 0.33333334f;
}

// ReorderY on several threads. Done step by step (axis, face keys, faces,
// vertices, renumbering) it reads the vertex array five times and the
// faces as often; here each record is read twice. The pass over the
// positions gives the axis and the vertex key range at once and keeps the
// coordinates; the face keys are computed (and kept) in the pass that
// counts the vertex slices from the kept coordinates, and the face slices
// are counted from the kept keys in the pass that moves the vertices; the
// faces, moved last, take their new vertex numbers and links on the way.
// Every record goes straight to its place in a spare array, which then
// takes the old array's place; on one thread the records are moved in
// their own arrays instead (a spare would cost its first filling's page
// faults on every one-off ordering). Same result as the one-thread
// ordering.
int ReorderOnThreads(CObject3D* o, int threads) {
  const int nv = o->nVertices, nf = o->nFaces;
  OrderScratch& s = t_order;
  s.coords.resize(3 * (size_t)nv);
  s.faceKeys.resize((size_t)nf);
  const Box box = PositionBox(o, threads, s.coords.data());
  const int axis = box.Axis();
  const float* coord = s.coords.data() + (size_t)axis * (size_t)nv;
  const SliceRange vertexRange(box.lo[axis], box.hi[axis]);
  s.bucket.resize((size_t)nv);
  s.dest.resize((size_t)nv);
  s.faceBucket.resize((size_t)nf);
  std::vector<int> vertexCount((size_t)threads * kBuckets, 0), faceCount((size_t)threads * kBuckets, 0);
  std::vector<float> keyLo((size_t)threads, 1e7f), keyHi((size_t)threads, -1e7f);
  auto eachChunk = [threads](auto body) { OnChunks(threads, threads, [&](int t, int, int) { body(t); }); };
  const CVertex* V0 = o->Vertices;

  eachChunk([&](int t) {
    const Cut f(nf, threads, t);
    float lo = 1e7f, hi = -1e7f;
    for (int i = f.first; i < f.end; i++) {
      CFace& face = o->Faces[i];
      // A face whose links name its corners takes the coordinates from the
      // copy, the same values without reading the vertex records.
      const bool linked = (unsigned)face.n0 < (unsigned)nv && (unsigned)face.n1 < (unsigned)nv &&
                          (unsigned)face.n2 < (unsigned)nv && face.v0 == V0 + face.n0 && face.v1 == V0 + face.n1 &&
                          face.v2 == V0 + face.n2;
      const float key =
          linked ? (coord[face.n1] + coord[face.n0] + coord[face.n2]) * 0.33333334f : FaceKey(face, axis);
      face.coef = key;
      s.faceKeys[(size_t)i] = key;
      if (key < lo) lo = key;
      if (key > hi) hi = key;
    }
    keyLo[(size_t)t] = lo;
    keyHi[(size_t)t] = hi;
    const Cut v(nv, threads, t);
    int* c = &vertexCount[(size_t)t * kBuckets];
    for (int i = v.first; i < v.end; i++) {
      const int b = vertexRange.Bucket(coord[i]);
      s.bucket[(size_t)i] = (uint16_t)b;
      c[b]++;
    }
  });
  float kmin = 1e7f, kmax = -1e7f;
  for (int t = 0; t < threads; t++) {
    if (keyLo[(size_t)t] < kmin) kmin = keyLo[(size_t)t];
    if (keyHi[(size_t)t] > kmax) kmax = keyHi[(size_t)t];
  }
  if (!(kmax - kmin > SMALLF2)) return nv;
  const SliceRange faceRange(kmin, kmax);

  int sizes[kBuckets];
  FirstPlaces(vertexCount, threads, sizes);
  std::vector<uint8_t> moved((size_t)threads, 0);
  eachChunk([&](int t) {
    const Cut v(nv, threads, t);
    int* c = &vertexCount[(size_t)t * kBuckets];
    bool any = false;
    for (int i = v.first; i < v.end; i++) {
      const int d = c[s.bucket[(size_t)i]]++;
      s.dest[(size_t)i] = d;
      any |= d != i;
    }
    moved[(size_t)t] = any;
    const Cut f(nf, threads, t);
    int* fc = &faceCount[(size_t)t * kBuckets];
    for (int i = f.first; i < f.end; i++) {
      const int b = faceRange.Bucket(s.faceKeys[(size_t)i]);
      s.faceBucket[(size_t)i] = (uint16_t)b;
      fc[b]++;
    }
  });
  // A mesh already in slice order (one ordered before) keeps its arrays:
  // nothing is copied.
  const bool inPlace = threads == 1;
  if (inPlace) {
    PermuteInPlace(o->Vertices, s.dest, s.seen);
    for (int k = 0; k < o->nKeys; k++)
      if (o->Keys[k]) PermuteInPlace(o->Keys[k], s.dest, s.seen);
  } else if (std::find(moved.begin(), moved.end(), 1) != moved.end()) {
    Scattered<CVertex> vertices(&o->Vertices, nv, s.vertices);
    if (s.keys.size() < (size_t)o->nKeys) s.keys.resize((size_t)o->nKeys);
    std::vector<Scattered<CShortVertex>> keys;
    for (int k = 0; k < o->nKeys; k++) keys.emplace_back(&o->Keys[k], nv, s.keys[(size_t)k]);
    eachChunk([&](int t) {
      const Cut v(nv, threads, t);
      for (int i = v.first; i < v.end; i++) {
        const int d = s.dest[(size_t)i];
        vertices.Place(i, d);
        for (Scattered<CShortVertex>& k : keys) k.Place(i, d);
      }
    });
    // Every vertex is placed: the new arrays take the old ones' places.
    vertices.TakePlace();
    for (Scattered<CShortVertex>& k : keys) k.TakePlace();
  }

  // The faces, moved last, link to the new vertex array.
  FirstPlaces(faceCount, threads, nullptr);
  s.faceDest.resize((size_t)nf);
  std::fill(moved.begin(), moved.end(), 0);
  eachChunk([&](int t) {
    const Cut f(nf, threads, t);
    int* c = &faceCount[(size_t)t * kBuckets];
    bool any = false;
    for (int i = f.first; i < f.end; i++) {
      const int d = c[s.faceBucket[(size_t)i]]++;
      s.faceDest[(size_t)i] = d;
      any |= d != i;
    }
    moved[(size_t)t] = any;
  });
  CVertex* V = o->Vertices;
  const int* newIndex = s.dest.data();
  if (inPlace) {
    PermuteInPlace(o->Faces, s.faceDest, s.seen, [&](CFace& face) { Renumber(face, newIndex, V); });
    return *std::max_element(sizes, sizes + kBuckets);
  }
  if (std::find(moved.begin(), moved.end(), 1) == moved.end()) {
    OnChunks(nf, threads, [&](int, int first, int end) {
      for (int i = first; i < end; i++) Renumber(o->Faces[i], newIndex, V);
    });
    return *std::max_element(sizes, sizes + kBuckets);
  }
  Scattered<CFace> faces(&o->Faces, nf, s.faces);
  eachChunk([&](int t) {
    const Cut f(nf, threads, t);
    for (int i = f.first; i < f.end; i++)
      faces.PlaceFixed(i, s.faceDest[(size_t)i], [&](CFace& face) { Renumber(face, newIndex, V); });
  });
  faces.TakePlace();
  return *std::max_element(sizes, sizes + kBuckets);
}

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
  qor::ThreadLease lease(OrderThreadsWanted(o->nVertices));
  return PositionBox(o, lease.threads()).Axis();
}

void ReorderFacesBySlice(CObject3D* o, const SliceRange& range, int* sizes) {
  const int n = o->nFaces;
  qor::ThreadLease lease(OrderThreadsWanted(n));
  const int threads = lease.threads();
  OrderScratch& s = t_order;
  Scattered<CFace> faces(threads > 1 ? &o->Faces : nullptr, n, s.faces);
  SlicePlaces(
      n, threads, [&](int i) { return range.Bucket(o->Faces[i].coef); }, sizes, s.bucket, s.dest,
      [&](int i, int d) { faces.Place(i, d); });
  if (threads > 1) faces.TakePlace();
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
  Scattered<CVertex> vertices(spread ? &o->Vertices : nullptr, n, s.vertices);
  if (s.keys.size() < (size_t)o->nKeys) s.keys.resize((size_t)o->nKeys);
  std::vector<Scattered<CShortVertex>> keys;
  for (int k = 0; k < o->nKeys; k++) keys.emplace_back(spread ? &o->Keys[k] : nullptr, n, s.keys[(size_t)k]);
  int sizes[kBuckets];
  SlicePlaces(
      n, threads, [&](int i) { return range.Bucket(Coord(o->Vertices[i].Stok, axis)); }, sizes, s.bucket, s.dest,
      [&](int i, int d) {
        vertices.Place(i, d);
        for (Scattered<CShortVertex>& k : keys) k.Place(i, d);
      });
  const std::vector<int>& newIndex = s.dest;
  if (spread) {
    vertices.TakePlace();
    for (Scattered<CShortVertex>& k : keys) k.TakePlace();
  } else {
    PermuteInPlace(o->Vertices, newIndex, s.seen);
    for (int k = 0; k < o->nKeys; k++)
      if (o->Keys[k]) PermuteInPlace(o->Keys[k], newIndex, s.seen);
  }
  // The faces take their new numbers and links.
  CVertex* v = o->Vertices;
  const int nf = o->nFaces;
  OnChunks(nf, threads, [&](int, int first, int end) {
    for (int i = first; i < end; i++) Renumber(o->Faces[i], newIndex.data(), v);
  });
  return *std::max_element(sizes, sizes + kBuckets);
}

int CObject3D::ReorderY() {
  if (nVertices < 256) return nVertices;
  {
    qor::ThreadLease lease(OrderThreadsWanted(std::max(nVertices, nFaces)));
    if (lease.threads() > 1) return ReorderOnThreads(this, lease.threads());
  }
  // A large mesh on one thread takes the same fused passes, moving the
  // records in place: the step-by-step ordering below reads the arrays
  // five times.
  if (std::max(nVertices, nFaces) >= kFusedOrder) return ReorderOnThreads(this, 1);
  int axis = MeshOrderAxis(this);
  float kmin = 1e7f, kmax = -1e7f;
  {
    qor::ThreadLease lease(OrderThreadsWanted(nFaces));
    KeyRange(nFaces, lease.threads(), kmin, kmax, [&](int i) {
      Faces[i].coef = FaceKey(Faces[i], axis);
      return Faces[i].coef;
    });
  }
  if (!(kmax - kmin > SMALLF2)) return nVertices;
  ReorderFacesBySlice(this, SliceRange(kmin, kmax), nullptr);
  return ReorderVerticesBySlice(this, axis);
}
