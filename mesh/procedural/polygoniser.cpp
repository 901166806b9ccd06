#include "mesh/procedural/polygoniser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/hugepages.h"
#include "foundation/maths.h"
#include "mesh/procedural/crossing_search.h"

CPolygoniser::CPolygoniser() {
  memcpy(X, X0, sizeof X);
  memcpy(Y, Y0, sizeof Y);
  memcpy(Z, Z0, sizeof Z);
}

CPolygoniser::~CPolygoniser() {
  if (built) mesh.Free();
}

int64_t CPolygoniser::CheckedCellCount() const {
  int64_t cells = 1;
  for (int a = 0; a < 3; a++) {
    int64_t n = (int64_t)end[a] - start[a];
    if (n <= 0 || n > MAX_AXIS_CELLS) return -1;
    cells *= n;
  }
  return cells > MAX_CELLS ? -1 : cells;
}

bool CPolygoniser::ValidateQuad(int, int, int, int) { return true; }

// A corner at the level counts as above it, here and in the cube test: a
// corner that straddled nothing left the faces round it without the
// crossings their neighbours make, a hole in the surface.
bool CPolygoniser::straddle(int x, int y) const { return (value[x] >= L) != (value[y] >= L); }

bool CPolygoniser::OrientationHolds(int corner) const {
  return orientation == (int)((mirror == 1) == (value[corner] >= L));
}

void CPolygoniser::UploadTriangle(int corner, int p0, int p1, int p2) {
  bool keep = OrientationHolds(corner);
  triangles.push_back(p0);
  triangles.push_back(keep ? p1 : p2);
  triangles.push_back(keep ? p2 : p1);
}

void CPolygoniser::UploadQuad(int corner, int p0, int p1, int p2, int p3) {
  UploadTriangle(corner, p0, p1, p2);
  UploadTriangle(corner, p0, p2, p3);
}

void CPolygoniser::chg(int a, int b) {
  std::swap(X[a], X[b]);
  std::swap(Y[a], Y[b]);
  std::swap(Z[a], Z[b]);
}

namespace {
size_t WeldSlot(uint64_t key, size_t mask) { return (size_t)((key * 0x9E3779B97F4A7C15ull) >> 24) & mask; }
}  // namespace

void CPolygoniser::WeldCells::clear() {
  slots.clear();
  count = 0;
}

void CPolygoniser::WeldCells::reset(size_t n) {
  size_t size = 1024;
  while (size < 2 * n) size *= 2;
  slots.assign(size, Slot{0, -1});
  count = 0;
}

int CPolygoniser::WeldCells::find(uint64_t key) const {
  if (slots.empty()) return -1;
  const size_t mask = slots.size() - 1;
  for (size_t h = WeldSlot(key, mask);; h = (h + 1) & mask) {
    if (slots[h].value < 0) return -1;
    if (slots[h].key == key) return slots[h].value;
  }
}

int CPolygoniser::WeldCells::push(uint64_t key, int v) {
  if (2 * (count + 1) > slots.size()) {
    std::vector<Slot> grown(std::max<size_t>(1024, 2 * slots.size()), Slot{0, -1});
    const size_t mask = grown.size() - 1;
    for (const Slot& o : slots) {
      if (o.value < 0) continue;
      size_t h = WeldSlot(o.key, mask);
      while (grown[h].value >= 0) h = (h + 1) & mask;
      grown[h] = o;
    }
    slots.swap(grown);
  }
  const size_t mask = slots.size() - 1;
  size_t h = WeldSlot(key, mask);
  for (; slots[h].value >= 0; h = (h + 1) & mask)
    if (slots[h].key == key) {
      const int old = slots[h].value;
      slots[h].value = v;
      return old;
    }
  slots[h] = Slot{key, v};
  count++;
  return -1;
}

uint64_t CPolygoniser::WeldKey(int64_t x, int64_t y, int64_t z) const {
  return (uint64_t)x * 73856093u ^ (uint64_t)y * 19349663u ^ (uint64_t)z * 83492791u;
}

void CPolygoniser::WeldLattice(const CVector& p, int64_t& x, int64_t& y, int64_t& z) const {
  // Far or non-finite positions share one cell: they are still compared
  // by distance, only less quickly.
  auto cell = [&](float c) {
    double q = floor((double)c / (double)weldCell);
    return std::isfinite(q) && fabs(q) < 1e15 ? (int64_t)q : 0;
  };
  x = cell(p.x), y = cell(p.y), z = cell(p.z);
}

// The lattice cells a weld of p looks in. A partner lies in p's lattice
// cell or, per axis, in the neighbour on the side of p's nearer cell face,
// and only when that face is within the welding distance (with a margin
// for rounding; a NaN distance looks there too): one cell mostly, at most
// 8.
CPolygoniser::WeldProbe CPolygoniser::Probe(const CVector& p) const {
  WeldProbe q;
  WeldLattice(p, q.cx, q.cy, q.cz);
  const double w = (double)weldCell, reach = 1.01 * (double)weldReach;
  auto side = [&](float c, int64_t cell, int8_t& s) {
    const double f = (double)c - (double)cell * w;
    s = f < 0.5 * w ? -1 : 1;
    const double face = s < 0 ? f : w - f;
    return (uint8_t)!(face >= reach);
  };
  q.nx = side(p.x, q.cx, q.sx), q.ny = side(p.y, q.cy, q.sy), q.nz = side(p.z, q.cz, q.sz);
  return q;
}

// Welds p to the newest vertex of the window with the current or the
// previous tag closer than SMALLF (squared), or appends it.
int CPolygoniser::UploadVertices(const CVector& p) {
  if (weldCell > 0) return Weld(p, Probe(p));
  int best = -1;
  for (int v = (int)vertices.size() - 1; v >= window && best < 0; v--) {
    if ((uint16_t)(tag - tags[v]) > 1) continue;
    float dx = vertices[v].x - p.x, dy = vertices[v].y - p.y, dz = vertices[v].z - p.z;
    if (dx * dx + dy * dy + dz * dz < SMALLF) best = v;
  }
  if (best >= 0) return best;
  vertices.push_back(p);
  tags.push_back(tag);
  return (int)vertices.size() - 1;
}

// UploadVertices through the lattice, q being p's probe.
int CPolygoniser::Weld(const CVector& p, const WeldProbe& q) {
  int best = -1;
  for (int ix = 0; ix <= (int)q.nx; ix++)
    for (int iy = 0; iy <= (int)q.ny; iy++)
      for (int iz = 0; iz <= (int)q.nz; iz++) {
        const int head = weldCells.find(WeldKey(q.cx + ix * q.sx, q.cy + iy * q.sy, q.cz + iz * q.sz));
        for (int v = head; v >= window && v > best; v = weldNext[(size_t)v]) {
          if ((uint16_t)(tag - tags[(size_t)v]) > 1) continue;
          const CVector& o = vertices[(size_t)v];
          float dx = o.x - p.x, dy = o.y - p.y, dz = o.z - p.z;
          if (dx * dx + dy * dy + dz * dz < SMALLF) best = v;
        }
      }
  if (best >= 0) return best;
  vertices.push_back(p);
  tags.push_back(tag);
  const int index = (int)vertices.size() - 1;
  const uint64_t key = WeldKey(q.cx, q.cy, q.cz);
  weldKeys.push_back(key);
  weldNext.push_back(weldCells.push(key, index));
  return index;
}

// Vertices made by WeldIsolated are in no lattice cell.
static constexpr int OFF_LATTICE = -2;

// Two crossings closer than the welding distance r lie on one segment or
// on two segments of the grid's edges and face diagonals: segments that
// share no end are at least half a step apart, and for two that share an
// end (at 45 degrees or more) both crossings lie within r * sqrt(2) of it.
// A crossing at least 2r from both ends of its segment (the step above 8r)
// has only the crossings of its own segment within r, and a pure field
// gives all of those its one position.
bool CPolygoniser::IsolatedCrossing(const CVector& p, const CVector& a, const CVector& b) const {
  const double reach = 2.0 * (double)weldReach;
  auto far = [&](const CVector& c) {
    const double dx = (double)p.x - c.x, dy = (double)p.y - c.y, dz = (double)p.z - c.z;
    return dx * dx + dy * dy + dz * dz >= reach * reach;  // false for NaN
  };
  return far(a) && far(b);
}

// Weld finds the newest vertex of the window with the current or the
// previous tag within the welding distance: here the newest such among the
// entry's own vertices (all at its position). Those made by cubes of one k
// share a tag, so the newest of each parity decides.
int CPolygoniser::WeldIsolated(size_t e) {
  std::array<int32_t, 2>& newest = crossingNewest[e];
  int best = -1;
  for (const int32_t v : newest)
    if (v >= window && v > best && (uint16_t)(tag - tags[(size_t)v]) <= 1) best = v;
  if (best >= 0) return best;
  vertices.push_back(crossingAt[e]);
  tags.push_back(tag);
  const int index = (int)vertices.size() - 1;
  weldKeys.push_back(0);
  weldNext.push_back(OFF_LATTICE);
  newest[(size_t)(tag & 1)] = index;
  return index;
}

int CPolygoniser::EquiPotentielle(CVector& p1, CVector& p2, float f1, float f2) {
  return UploadVertices(Crossing(p1, p2, f1, f2));
}

CVector CPolygoniser::Crossing(const CVector& p1, const CVector& p2, float f1, float f2) {
  return FalsePositionCrossing(p1, p2, f1, f2, L, K, T, [this](const CVector& x) { return Sample(x); });
}

static size_t CrossingSlot(uint64_t key, size_t mask) { return (size_t)((key * 0x9E3779B97F4A7C15ull) >> 20) & mask; }

int CPolygoniser::CrossingEntry(uint64_t key, bool& fresh) {
  if (2 * (tableCount + 1) > crossingSlots.size()) {
    std::vector<Slot> grown(std::max<size_t>(1024, 2 * crossingSlots.size()), Slot{0, 0});
    const size_t mask = grown.size() - 1;
    for (const Slot& o : crossingSlots) {
      if (!o.key) continue;
      size_t h = CrossingSlot(o.key, mask);
      while (grown[h].key) h = (h + 1) & mask;
      grown[h] = o;
    }
    crossingSlots.swap(grown);
  }
  const size_t mask = crossingSlots.size() - 1;
  size_t h = CrossingSlot(key, mask);
  for (; crossingSlots[h].key; h = (h + 1) & mask)
    if (crossingSlots[h].key == key) {
      fresh = false;
      return crossingSlots[h].value;
    }
  crossingSlots[h] = Slot{key, (int)crossingCount};
  crossingVertex.push_back(-1);
  crossingKeyOf.push_back(key);
  tableCount++;
  hashedEntries = true;
  fresh = true;
  return (int)crossingCount++;
}

int CPolygoniser::EdgeEntry(int a, int b, uint64_t key, bool& fresh) {
  // Slot by the axes the edge runs along (bit 0 x, 1 y, 2 z): the three
  // axes, the three face diagonals; none for a diagonal of the cube.
  static constexpr int8_t SLOT_OF_AXES[8] = {-1, 0, 1, 3, 2, 4, 5, -1};
  const int slot = SLOT_OF_AXES[(X[a] != X[b]) | (Y[a] != Y[b]) << 1 | (Z[a] != Z[b]) << 2];
  if (!edgeSlotsOn || !cubePlaced || slot < 0) return CrossingEntry(key, fresh);
  const size_t ny1 = (size_t)Cells(1) + 1, nz1 = (size_t)Cells(2) + 1;
  const size_t x = (size_t)(cubeAt[0] + std::min(X[a], X[b])), y = (size_t)(cubeAt[1] + std::min(Y[a], Y[b])),
               z = (size_t)(cubeAt[2] + std::min(Z[a], Z[b]));
  int32_t& at = edgeSlots[(((x & 1) * ny1 + y) * nz1 + z) * 6 + (size_t)slot];
  if (at >= edgeLayerFirst[x & 1]) {
    fresh = false;
    return at;
  }
  at = (int32_t)crossingCount;
  crossingVertex.push_back(-1);
  crossingKeyOf.push_back(key);
  fresh = true;
  return (int)crossingCount++;
}

// Every cube meeting a grid edge takes its crossing at one position. The
// weld alone does not ensure it: a crossing welded to a neighbour in one
// cube's window may be appended anew, or welded elsewhere, by a cube whose
// window differs, and the two cubes' faces then part along a crack.
// For a pure field the search runs once per grid edge: the other cubes
// meeting the edge weld the position it found, as their own search would
// have found it again.
int CPolygoniser::CalculateIntersectionSegment(int a, int b) {
  if (cache[a][b] >= 0) return cache[a][b];
  const uint64_t lo = std::min(cornerIndex[a], cornerIndex[b]), hi = std::max(cornerIndex[a], cornerIndex[b]);
  if (lo == hi) {  // corners not placed on the grid (a tetrahedron worked alone)
    const int w = EquiPotentielle(pos[a], pos[b], value[a], value[b]);
    cache[a][b] = cache[b][a] = w;
    return w;
  }
  bool fresh = false;
  const int e = EdgeEntry(a, b, lo << 32 | hi, fresh);
  const size_t before = vertices.size();
  int w;
  if (!pureField) {
    w = EquiPotentielle(pos[a], pos[b], value[a], value[b]);
  } else if (weldCell > 0) {
    // The position and its lattice cells, found once per edge.
    if (fresh) {
      const CVector p = Crossing(pos[a], pos[b], value[a], value[b]);
      const bool isolated = isolationHolds && IsolatedCrossing(p, pos[a], pos[b]);
      crossingAt.push_back(p);
      crossingProbe.push_back(isolated ? WeldProbe{} : Probe(p));
      crossingIsolated.push_back(isolated);
      crossingNewest.push_back({-1, -1});
    }
    w = crossingIsolated[(size_t)e] ? WeldIsolated((size_t)e) : Weld(crossingAt[(size_t)e], crossingProbe[(size_t)e]);
  } else {
    if (fresh) crossingAt.push_back(Crossing(pos[a], pos[b], value[a], value[b]));
    w = UploadVertices(crossingAt[(size_t)e]);
  }
  if (fresh) crossingVertex[(size_t)e] = w;
  const int r = crossingVertex[(size_t)e];
  if (r != w) {
    const CVector& first = vertices[(size_t)r];
    const CVector& now = vertices[(size_t)w];
    if (!(first.x == now.x && first.y == now.y && first.z == now.z)) {
      if ((size_t)w >= before) vertices[(size_t)w] = first;  // appended for this edge alone
      else w = r;
    }
  }
  cache[a][b] = cache[b][a] = w;
  return w;
}

// Tetrahedron (a, b, c, d) seen from a: the single-corner case, and with
// `pairs` the two-two case.
void CPolygoniser::Tetrahedron(int a, int b, int c, int d, bool pairs, bool validate) {
  bool sab = straddle(a, b), sac = straddle(a, c), sad = straddle(a, d);
  int n = sab + sac + sad;
  if (n == 3) {
    int p0 = CalculateIntersectionSegment(a, b);
    int p1 = CalculateIntersectionSegment(a, c);
    int p2 = CalculateIntersectionSegment(a, d);
    if (!validate || ValidateQuad(a, p0, p1, p2)) UploadTriangle(a, p0, p1, p2);
    return;
  }
  if (n != 2 || !pairs) return;
  int wx = sab && sac ? b : sac && sad ? c : d, ex = sab && sac ? c : sac && sad ? d : b;
  int w = CalculateIntersectionSegment(a, wx);
  int e = CalculateIntersectionSegment(a, ex);
  bool sbc = straddle(b, c), scd = straddle(c, d), sdb = straddle(d, b);
  int q0, q1, r0, r1, ref;
  if (sbc && scd) q0 = b, q1 = c, r0 = c, r1 = d, ref = c;
  else if (scd && sdb) q0 = c, q1 = d, r0 = d, r1 = b, ref = d;
  else if (sdb && sbc) q0 = d, q1 = b, r0 = b, r1 = c, ref = b;
  else return;
  int q = CalculateIntersectionSegment(q0, q1);
  int r = CalculateIntersectionSegment(r0, r1);
  if (!validate || ValidateQuad(ref, w, e, q)) UploadQuad(ref, w, e, q, r);
}

void CPolygoniser::CalcTetrahedron(int a, int b, int c, int d) { Tetrahedron(a, b, c, d, true, false); }

void CPolygoniser::CalcTetrahedronTri(int a, int b, int c, int d) { Tetrahedron(a, b, c, d, false, false); }

void CPolygoniser::MirrorCorners(int i, int j, int k) {
  int flip = 4 * (i & 1) + 2 * (j & 1) + (k & 1);
  for (int c = 0; c < 8; c++) {
    X[c] = X0[c ^ flip];
    Y[c] = Y0[c ^ flip];
    Z[c] = Z0[c ^ flip];
  }
  mirror = ((i & 1) + (j & 1) + (k & 1)) & 1;
}

// The five tetrahedra of a cube: the central one and those at corners 0, 5,
// 3 and 6, each given as seen from its first corner.
static const int TETRAHEDRA[5][4] = {{4, 1, 7, 2}, {0, 1, 4, 2}, {5, 7, 4, 1}, {3, 1, 2, 7}, {6, 2, 4, 7}};

namespace {
// What the twenty tetrahedron cases of a cube do, by the corners at or
// above the level (bit c for corner c): the edges searched in order and
// the triangle or quad emitted from them, as Tetrahedron decides.
struct CubeStep {
  uint8_t kind;  // 0: two edges only, 1: a triangle of three, 2: a quad of four
  uint8_t ref;   // the corner the winding is decided by
  uint8_t edge[4][2];
};
struct CubeCase {
  int n = 0;
  CubeStep step[20];
};

const CubeCase* CubeCases() {
  static const std::vector<CubeCase> cases = [] {
    std::vector<CubeCase> all(256);
    for (int mask = 0; mask < 256; mask++) {
      if (mask == 0 || mask == 255) continue;
      CubeCase& cc = all[(size_t)mask];
      auto straddle = [&](int x, int y) { return ((mask >> x) & 1) != ((mask >> y) & 1); };
      auto tetra = [&](int a, int b, int c, int d, bool pairs) {
        bool sab = straddle(a, b), sac = straddle(a, c), sad = straddle(a, d);
        int n = sab + sac + sad;
        CubeStep st{};
        auto edge = [&](int k, int x, int y) { st.edge[k][0] = (uint8_t)x, st.edge[k][1] = (uint8_t)y; };
        if (n == 3) {
          st.kind = 1, st.ref = (uint8_t)a;
          edge(0, a, b), edge(1, a, c), edge(2, a, d);
          cc.step[cc.n++] = st;
          return;
        }
        if (n != 2 || !pairs) return;
        int wx = sab && sac ? b : sac && sad ? c : d, ex = sab && sac ? c : sac && sad ? d : b;
        edge(0, a, wx), edge(1, a, ex);
        bool sbc = straddle(b, c), scd = straddle(c, d), sdb = straddle(d, b);
        int q0, q1, r0, r1, ref;
        if (sbc && scd) q0 = b, q1 = c, r0 = c, r1 = d, ref = c;
        else if (scd && sdb) q0 = c, q1 = d, r0 = d, r1 = b, ref = d;
        else if (sdb && sbc) q0 = d, q1 = b, r0 = b, r1 = c, ref = b;
        else {
          st.kind = 0;
          cc.step[cc.n++] = st;
          return;
        }
        st.kind = 2, st.ref = (uint8_t)ref;
        edge(2, q0, q1), edge(3, r0, r1);
        cc.step[cc.n++] = st;
      };
      for (const int* t : TETRAHEDRA) {
        int a = t[0], b = t[1], c = t[2], d = t[3];
        tetra(a, b, c, d, true);
        tetra(b, c, a, d, false);
        tetra(c, d, a, b, false);
        tetra(d, a, c, b, false);
      }
    }
    return all;
  }();
  return cases.data();
}
}  // namespace

void CPolygoniser::Cube(int i, int j, int k, bool validate) {
  int nx1 = Cells(0) + 1, ny1 = Cells(1) + 1, mask = 0;
  MirrorCorners(i, j, k);
  cubeAt[0] = i - start[0], cubeAt[1] = j - start[1], cubeAt[2] = k - start[2];
  for (int c = 0; c < 8; c++) {
    int gx = i + X[c], gy = j + Y[c], gz = k + Z[c];
    pos[c].Init((float)gx * step, (float)gy * step, (float)gz * step);
    cornerIndex[c] = (size_t)(gx - start[0]) + (size_t)nx1 * ((size_t)(gy - start[1]) + (size_t)ny1 * (size_t)(gz - start[2]));
    value[c] = grid[cornerIndex[c]];
    mask |= (value[c] >= L) << c;
  }
  if (mask == 0 || mask == 255) return;
  memset(cache, -1, sizeof cache);
  cubePlaced = true;
  // The tetrahedra's cases (Tetrahedron for each, in the same order).
  const CubeCase& cc = CubeCases()[mask];
  for (int s = 0; s < cc.n; s++) {
    const CubeStep& st = cc.step[s];
    int v[4];
    const int edges = st.kind == 0 ? 2 : st.kind == 1 ? 3 : 4;
    for (int e = 0; e < edges; e++) v[e] = CalculateIntersectionSegment(st.edge[e][0], st.edge[e][1]);
    if (st.kind == 1) {
      if (!validate || ValidateQuad(st.ref, v[0], v[1], v[2])) UploadTriangle(st.ref, v[0], v[1], v[2]);
    } else if (st.kind == 2) {
      if (!validate || ValidateQuad(st.ref, v[0], v[1], v[2])) UploadQuad(st.ref, v[0], v[1], v[2], v[3]);
    }
  }
  cubePlaced = false;
}

// Most cubes lie wholly on one side. Their eight corner values (the same
// points in any mirroring) are read here in the grid's order, a row of x
// at a time, instead of a cube at a time down the walk's columns of z,
// which cross the grid a slice apart.
void CPolygoniser::MarkStraddlingCubes() {
  // An empty or inverted axis walks no cube.
  const size_t nx = (size_t)std::max(0, Cells(0)), ny = (size_t)std::max(0, Cells(1)), nz = (size_t)std::max(0, Cells(2));
  const size_t nx1 = nx + 1, ny1 = ny + 1, words = (nz + 63) / 64;
  straddleBits.assign(nx * ny * words, 0);
  if (straddleBits.empty()) return;
  // Per grid point of the row, how many of the four rows' values are at or
  // above the level; 16 bytes past the row for the wide reads below.
  std::vector<uint8_t> above(nx1 + 16, 0);
  for (size_t z = 0; z < nz; z++)
    for (size_t y = 0; y < ny; y++) {
      const float* r00 = grid.data() + nx1 * (y + ny1 * z);
      const float* r10 = r00 + nx1;
      const float* r01 = r00 + nx1 * ny1;
      const float* r11 = r01 + nx1;
      size_t x = 0;
#if defined(__SSE2__)
      // The ordered comparison: a NaN is below the level, as with >=.
      const __m128 level = _mm_set1_ps(L);
      for (; x + 4 <= nx1; x += 4) {
        auto at = [&](const float* r) { return _mm_castps_si128(_mm_cmpge_ps(_mm_loadu_ps(r + x), level)); };
        const __m128i minus = _mm_add_epi32(_mm_add_epi32(at(r00), at(r10)), _mm_add_epi32(at(r01), at(r11)));
        __m128i count = _mm_sub_epi32(_mm_setzero_si128(), minus);
        count = _mm_packus_epi16(_mm_packs_epi32(count, count), count);
        const int32_t four = _mm_cvtsi128_si32(count);
        memcpy(above.data() + x, &four, 4);
      }
#endif
      for (; x < nx1; x++)
        above[x] = (uint8_t)((r00[x] >= L) + (r10[x] >= L) + (r01[x] >= L) + (r11[x] >= L));
      const uint64_t bit = 1ull << (z & 63);
      uint64_t* column = straddleBits.data() + y * words + z / 64;
      x = 0;
#if defined(__SSE2__)
      // Sixteen cubes at a time: those with corners on both sides.
      for (; x < nx; x += 16) {
        const __m128i n = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(above.data() + x)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(above.data() + x + 1)));
        const __m128i one_side = _mm_or_si128(_mm_cmpeq_epi8(n, _mm_setzero_si128()), _mm_cmpeq_epi8(n, _mm_set1_epi8(8)));
        unsigned crossed = ~(unsigned)_mm_movemask_epi8(one_side) & 0xFFFFu;
        if (nx - x < 16) crossed &= (1u << (nx - x)) - 1;
        for (; crossed; crossed &= crossed - 1) column[(x + (size_t)__builtin_ctz(crossed)) * ny * words] |= bit;
      }
#else
      for (; x < nx; x++) {
        const int n = above[x] + above[x + 1];
        if (n != 0 && n != 8) column[x * ny * words] |= bit;
      }
#endif
    }
}

// A vertex is a weld partner only inside the window, which starts no
// earlier than the previous slab of cubes (i - 1), and a grid edge is met
// only by the cubes of the two slabs beside its x: the tables keep those
// two slabs' vertices and edges alone, so they stay small and in cache.
// Cells keep their vertices in the same order (newest first), so a weld
// sees the same candidates.
void CPolygoniser::KeepFrom(size_t firstVertex, size_t firstEntry) {
  if (weldCell > 0) {
    size_t n = 0;  // the vertices on the lattice
    for (size_t v = firstVertex; v < vertices.size(); v++) n += weldNext[v] != OFF_LATTICE;
    weldCells.reset(2 * n);
    for (size_t v = firstVertex; v < vertices.size(); v++)
      if (weldNext[v] != OFF_LATTICE) weldNext[v] = weldCells.push(weldKeys[v], (int)v);
  }
  if (edgeSlotsOn && !hashedEntries) return;  // the slots need no rebuilding
  const size_t n = crossingCount - firstEntry;
  size_t size = 1024;
  while (size < 4 * n) size *= 2;
  crossingSlots.assign(size, Slot{0, 0});
  const size_t mask = size - 1;
  for (size_t e = firstEntry; e < crossingCount; e++) {
    const uint64_t key = crossingKeyOf[e];
    size_t h = CrossingSlot(key, mask);
    while (crossingSlots[h].key) h = (h + 1) & mask;
    crossingSlots[h] = Slot{key, (int)e};
  }
  tableCount = n;
}

void CPolygoniser::Polygonise(bool validate) {
  vertices.clear();
  tags.clear();
  triangles.clear();
  window = 0;
  columnStart.assign((size_t)std::max(0, Cells(1)), 0);
  weldCells.clear();
  weldNext.clear();
  weldKeys.clear();
  crossingSlots.clear();
  crossingVertex.clear();
  crossingAt.clear();
  crossingProbe.clear();
  crossingIsolated.clear();
  crossingNewest.clear();
  crossingKeyOf.clear();
  crossingCount = tableCount = 0;
  hashedEntries = false;
  cubePlaced = false;
  {
    const size_t ny1 = (size_t)std::max(0, Cells(1)) + 1, nz1 = (size_t)std::max(0, Cells(2)) + 1;
    const size_t slots = 2 * ny1 * nz1 * 6;
    // A class that frees its lists after each run gets the slots fresh
    // each time: they pay only for a grid of many cubes per slot.
    const size_t cubes = (size_t)std::max(0, Cells(0)) * (ny1 - 1) * (nz1 - 1);
    edgeSlotsOn = useEdgeSlots && slots <= EDGE_SLOTS_MAX && (keepWorkLists || 8 * slots <= cubes);
    if (edgeSlotsOn) edgeSlots.assign(slots, -1);
    else std::vector<int32_t>().swap(edgeSlots);
    edgeLayerFirst[0] = edgeLayerFirst[1] = 0;
  }
  pureField = PureField();
  MarkStraddlingCubes();
  // Room for what the straddling cubes are likely to give (about 3
  // vertices and crossed edges and 6 triangles each), so the lists do not
  // grow by copies; pages past what is written stay untouched.
  size_t straddling = 0;
  for (uint64_t w : straddleBits) straddling += (size_t)__builtin_popcountll(w);
  vertices.reserve(4 * straddling);
  tags.reserve(4 * straddling);
  weldNext.reserve(4 * straddling);
  weldKeys.reserve(4 * straddling);
  crossingKeyOf.reserve(3 * straddling);
  triangles.reserve(3 * 7 * straddling);
  crossingVertex.reserve(3 * straddling);
  if (pureField) {
    crossingAt.reserve(3 * straddling), crossingProbe.reserve(3 * straddling);
    crossingIsolated.reserve(3 * straddling), crossingNewest.reserve(3 * straddling);
  }
  // A lattice cell eight times the welding distance wide keeps every weld
  // partner among the 8 cells nearest a crossing, and most crossings lie
  // far enough from their cell's faces to look in their own cell alone.
  weldReach = SMALLF > 0 && std::isfinite(SMALLF) ? sqrtf(SMALLF) : 0;
  weldCell = 8.008f * weldReach;
  isolationHolds = weldReach > 0 && std::isfinite(step) && 0.5 * (double)step > 8.0 * (double)weldReach;
  const size_t ny = (size_t)std::max(0, Cells(1)), words = ((size_t)std::max(0, Cells(2)) + 63) / 64;
  const size_t nx1 = (size_t)std::max(0, Cells(0)) + 1, slice = nx1 * (ny + 1);
  const size_t nz1 = (size_t)std::max(0, Cells(2)) + 1;
  size_t slabVertex = 0, slabEntry = 0;  // the first of the previous slab's
  for (int i = start[0]; i < end[0]; i++) {
    if (i > start[0]) KeepFrom(slabVertex, slabEntry);
    slabVertex = vertices.size(), slabEntry = crossingCount;
    // The slab's cubes make the first entries of the edges whose lowest x
    // is i + 1; those at i stay valid from the previous slab's first on.
    edgeLayerFirst[(i - start[0] + 1) & 1] = (int32_t)crossingCount;
    for (int j = start[1]; j < end[1]; j++) {
      window = columnStart[(size_t)(j - start[1])];
      columnStart[(size_t)(j - start[1])] = (int)vertices.size();
      if (straddleBits.empty()) continue;
      const uint64_t* column = straddleBits.data() + ((size_t)(i - start[0]) * ny + (size_t)(j - start[1])) * words;
      // Cubes down a column lie a grid slice apart: the corner values of
      // the column's next straddling cube are fetched while this one is
      // worked.
      const float* base = grid.data() + (size_t)(i - start[0]) + nx1 * (size_t)(j - start[1]);
      auto fetch = [&](size_t k) {
        const float* v = base + slice * k;
        __builtin_prefetch(v), __builtin_prefetch(v + nx1), __builtin_prefetch(v + slice),
            __builtin_prefetch(v + slice + nx1);
        Prefetch(i, j, start[2] + (int)k);
        if (edgeSlotsOn) {
          const int32_t* e = edgeSlots.data() + (((size_t)(i - start[0]) & 1) * (ny + 1) + (size_t)(j - start[1])) * nz1 * 6 + 6 * k;
          const int32_t* f = edgeSlots.data() + (((size_t)(i - start[0] + 1) & 1) * (ny + 1) + (size_t)(j - start[1])) * nz1 * 6 + 6 * k;
          __builtin_prefetch(e), __builtin_prefetch(e + 6 * nz1), __builtin_prefetch(f), __builtin_prefetch(f + 6 * nz1);
        }
      };
      // The column's straddling cubes in order of k.
      size_t w = 0;
      uint64_t bits = column[0];
      auto advance = [&]() -> int {
        while (!bits)
          if (++w >= words) return -1;
          else bits = column[w];
        const int k = (int)(64 * w) + __builtin_ctzll(bits);
        bits &= bits - 1;
        return k;
      };
      int next = advance();
      if (next >= 0) fetch((size_t)next);
      while (next >= 0) {
        const int k = next;
        next = advance();
        if (next >= 0) fetch((size_t)next);
        tag = (int16_t)k;
        Cube(i, j, start[2] + k, validate);
      }
    }
  }
  if (keepWorkLists) straddleBits.clear();
  else std::vector<uint64_t>().swap(straddleBits);
}

namespace {

// A mesh array whose records the caller zeroes one by one as it fills them
// (ZeroRecord): the bytes end as those of a zeroed array written over, in
// one pass over memory instead of a clearing pass and a filling pass.
template <class T>
T* MeshArrayForFill(size_t n) {
  static_assert(std::is_trivially_copyable_v<T>, "records are zeroed bytewise");
  T* p = new T[n];
  AdviseHugePages(p, n * sizeof(T));
  return p;
}

// Wide stores: a plain memset of a record this size becomes a string
// store whose start-up costs more than the record. The stores are written
// out one by one: GCC turns a loop of them back into that memset.
#if defined(__SSE2__)
template <size_t... I>
[[gnu::always_inline]] inline void ZeroChunks(unsigned char* p, std::index_sequence<I...>) {
  const __m128i zero = _mm_setzero_si128();
  (_mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * I), zero), ...);
}
#endif

template <class T>
[[gnu::always_inline]] inline void ZeroRecord(T& r) {
  unsigned char* p = reinterpret_cast<unsigned char*>(&r);
#if defined(__SSE2__)
  constexpr size_t wide = sizeof(T) / 16;
  ZeroChunks(p, std::make_index_sequence<wide>{});
  if constexpr (sizeof(T) % 16 != 0) memset(p + 16 * wide, 0, sizeof(T) % 16);
#else
  memset(p, 0, sizeof(T));
#endif
}

// Whether n records of T can be streamed into the array at p: whole
// 16-byte chunks, each record on a 16-byte boundary.
// Only for arrays well past the caches: a smaller one is better left in
// them for whoever reads the mesh next.
template <class T>
bool StreamsRecords(const T* p, size_t n) {
#if defined(__SSE2__)
  return n * sizeof(T) >= ((size_t)8 << 20) && sizeof(T) % 16 == 0 && alignof(T) <= 16 && ((uintptr_t)p & 15) == 0;
#else
  (void)p, (void)n;
  return false;
#endif
}

// The record's bytes, padding included.
template <class T>
[[gnu::always_inline]] inline void CopyRecord(T& to, const T& from) {
  memcpy(&to, &from, sizeof(T));
}

#if defined(__SSE2__)
template <size_t... I>
[[gnu::always_inline]] inline void StreamChunks(unsigned char* to, const unsigned char* from, std::index_sequence<I...>) {
  (_mm_stream_si128(reinterpret_cast<__m128i*>(to + 16 * I), _mm_load_si128(reinterpret_cast<const __m128i*>(from + 16 * I))),
   ...);
}
#endif

// CopyRecord with stores that bypass the caches, for StreamsRecords arrays
// and a 16-byte aligned source.
template <class T>
[[gnu::always_inline]] inline void StreamRecord(T& to, const T& from) {
#if defined(__SSE2__)
  StreamChunks(reinterpret_cast<unsigned char*>(&to), reinterpret_cast<const unsigned char*>(&from),
               std::make_index_sequence<sizeof(T) / 16>{});
#else
  CopyRecord(to, from);
#endif
}

// CVector::Normalise's operations in its order (the same bits), inline.
inline CVector UnitOf(CVector v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (l > 0.0f) {
    const float k = 1.0f / l;
    v.x *= k;
    v.y *= k;
    v.z *= k;
  }
  return v;
}

}  // namespace

// The arrays of the last mesh filled are taken again when the mesh still
// holds them untouched since (the same arrays and change count: no Free,
// Init or other change between) and they hold the new counts without
// wasting more than half of themselves; fresh memory costs a page fault
// and a kernel clearing per page, most of the time of a large mesh.
bool CPolygoniser::TakeKeptArrays(int nv, int nt) {
  const Kept& k = kept_;
  if (!built || !k.vertices || mesh.Vertices != k.vertices || mesh.Faces != k.faces || mesh.Packed ||
      mesh.Modified.Changes() != k.changes)
    return false;
  auto fits = [](int n, int cap) { return n > 0 && n <= cap && n >= cap / 2; };
  if (!fits(nv, k.vertexCap) || !(k.faces ? fits(nt, k.faceCap) : nt == 0)) return false;
  // Everything else the mesh holds goes as in Free.
  mesh.Vertices = nullptr;
  mesh.Faces = nullptr;
  mesh.Free();
  mesh.Init(0, 0);
  mesh.Vertices = k.vertices;
  mesh.Faces = k.faces;
  return true;
}

void CPolygoniser::FillMesh(bool normals) {
  int nv = VertexCount(), nt = TriangleCount();
  if (nv <= 0) nt = 0;
  // As mesh.Init(nv, nt), with every record zeroed below before it is
  // written.
  if (!TakeKeptArrays(nv, nt)) {
    if (built) mesh.Free();
    mesh.Init(0, 0);
    if (nv > 0) {
      mesh.Vertices = MeshArrayForFill<CVertex>((size_t)nv);
      if (nt > 0) mesh.Faces = MeshArrayForFill<CFace>((size_t)nt);
      kept_ = {mesh.Vertices, mesh.Faces, nv, nt, 0};
    } else {
      kept_ = Kept{};
    }
  }
  if (nv > 0) mesh.Status = 0;
  built = 1;
  mesh.nVertices = nv;
  mesh.nFaces = nt;
  // The faces' corner links as SetFaces sets them and, when asked, the
  // normals as CalculateNormalsQuick gives them: each face's from the
  // corner positions, each vertex's the sum of its faces' in face order
  // (from zero), normalised. The sums are gathered in a compact array and
  // the vertex records written once, in order, after the faces.
  CVertex* const corners = mesh.Vertices;
  const CVector* const at = vertices.data();
  if (normals) normalSums.assign((size_t)std::max(nv, 0), CVector{0, 0, 0});
  CVector* const sums = normalSums.data();
  // Each face record is made in a local and streamed out past the caches
  // when the array allows it: tens of megabytes written once need not be
  // read in first.
  const bool stream = StreamsRecords<CFace>(mesh.Faces, (size_t)std::max(nt, 0));
  for (int t = 0; t < nt; t++) {
    alignas(16) CFace f;
    ZeroRecord(f);
    f.Init(triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]);
    f.v0 = corners + f.n0;
    f.v1 = corners + f.n1;
    f.v2 = corners + f.n2;
    if (normals) {
      const CVector &p0 = at[f.n0], &p1 = at[f.n1], &p2 = at[f.n2];
      f.Norm = cross(p2 - p0, p1 - p0);
      sums[f.n0] += f.Norm;
      sums[f.n1] += f.Norm;
      sums[f.n2] += f.Norm;
    }
    if (stream) StreamRecord(mesh.Faces[t], f);
    else CopyRecord(mesh.Faces[t], f);
  }
#if defined(__SSE2__)
  if (stream) _mm_sfence();
#endif
  for (int v = 0; v < nv; v++) {
    CVertex& r = mesh.Vertices[v];
    ZeroRecord(r);
    r.Stok = at[v];
    if (normals) r.Norm = UnitOf(sums[v]);
  }
  if (normals) normalSums.clear();
  mesh.Modified.Touch();
  kept_.changes = mesh.Modified.Changes();
}

void CPolygoniser::EmptyLists() {
  vertices.clear();
  tags.clear();
  triangles.clear();
  columnStart.clear();
  weldCells.clear();
  weldNext.clear();
  weldKeys.clear();
  crossingKeyOf.clear();
  crossingVertex.clear();
  crossingAt.clear();
  normalSums.clear();
  crossingProbe.clear();
  crossingIsolated.clear();
  crossingNewest.clear();
  crossingSlots.clear();
  straddleBits.clear();
  crossingCount = tableCount = 0;
}

void CPolygoniser::ReleaseLists() {
  std::vector<CVector>().swap(vertices);
  std::vector<int16_t>().swap(tags);
  std::vector<int>().swap(triangles);
  std::vector<int>().swap(columnStart);
  decltype(grid)().swap(grid);
  weldCells = WeldCells();
  std::vector<int>().swap(weldNext);
  std::vector<uint64_t>().swap(weldKeys);
  std::vector<uint64_t>().swap(crossingKeyOf);
  std::vector<Slot>().swap(crossingSlots);
  std::vector<int>().swap(crossingVertex);
  std::vector<CVector>().swap(crossingAt);
  std::vector<CVector>().swap(normalSums);
  std::vector<WeldProbe>().swap(crossingProbe);
  std::vector<uint8_t>().swap(crossingIsolated);
  std::vector<std::array<int32_t, 2>>().swap(crossingNewest);
  std::vector<uint64_t>().swap(straddleBits);
  std::vector<int32_t>().swap(edgeSlots);
  crossingCount = tableCount = 0;
}
