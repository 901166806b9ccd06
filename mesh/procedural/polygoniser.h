#pragma once
// The marching-tetrahedra polygoniser shared by the iso-surface classes: a
// grid of cubes, each cut into five tetrahedra, the level crossing on each
// tetrahedron edge found by false position on the field itself, crossings
// shared inside a cube through an edge cache and between cubes by a
// proximity search over the vertices of the previous column.
//
// A class derives from it, fills `grid` with the corner values of the
// index range, supplies the field (`Sample`) for the crossing search and
// turns the lists into its mesh after `Polygonise`.
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "mesh/object3d.h"

// An allocator whose resize leaves new floats unset: the corner grids are
// written whole before any is read, so clearing them first is a wasted
// pass over several megabytes.
template <class T>
struct GridAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = GridAllocator<U>;
  };
  GridAllocator() = default;
  template <class U>
  GridAllocator(const GridAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};

class CPolygoniser {
 public:
  // Widest y range the column array and the grids are built for, and the
  // most cells one run allocates for: larger requests are refused.
  static constexpr int MAX_AXIS_CELLS = 4096;
  static constexpr int64_t MAX_CELLS = int64_t(1) << 26;

  float L = 0;      // iso level
  float step = 1;   // cube edge in field units
  int start[3] = {0, 0, 0}, end[3] = {0, 0, 0};  // cubes i in [start, end)
  int X0[8] = {0, 0, 0, 0, 1, 1, 1, 1}, Y0[8] = {0, 0, 1, 1, 0, 0, 1, 1}, Z0[8] = {0, 1, 0, 1, 0, 1, 0, 1};
  int X[8], Y[8], Z[8];  // the current cube's corners after mirroring
  int mirror = 0;
  int orientation = 1;
  CVector pos[8];
  float value[8];
  size_t cornerIndex[8] = {};  // grid index of each corner of the current cube
  int cache[8][8];

  // Work lists: they grow as the surface needs, since a cell may emit
  // several triangles.
  std::vector<CVector> vertices;
  std::vector<int16_t> tags;
  std::vector<int> triangles;  // three indices per triangle
  std::vector<int> columnStart;
  // A slot of the open-addressing tables: a key and what it maps to, read
  // together.
  struct Slot {
    uint64_t key;
    int32_t value;
  };
  // The vertices by a hash of their position on a lattice of the welding
  // distance, so a weld looks at the 8 lattice cells nearest a crossing
  // instead of every vertex of the window.
  // Each cell holds its newest vertex; weldNext chains to older ones.
  // An open-addressing table from a cell key to the cell's newest vertex
  // (-1 marks a free slot), at most half full.
  struct WeldCells {
    std::vector<Slot> slots;  // value: the cell's newest vertex, -1 free
    size_t count = 0;
    void clear();
    // Empties the table, sized for n cells without growing.
    void reset(size_t n);
    // The newest vertex of the cell, or -1.
    int find(uint64_t key) const;
    // Makes v the cell's newest vertex; returns the one it replaces, or -1.
    int push(uint64_t key, int v);
  };
  WeldCells weldCells;
  std::vector<int> weldNext;
  std::vector<uint64_t> weldKeys;  // each vertex's cell key
  float weldCell = 0;
  float weldReach = 0;  // the welding distance, sqrt(SMALLF)
  // The crossed grid edges, by their two corners' grid indices (lower one
  // in the high half): an open-addressing table from the key to the
  // edge's entry, key 0 marking a free slot, its size a power of two kept
  // at most half full. Entry e holds the vertex first given to the edge
  // and, for a pure field, the crossing position the search found.
  std::vector<Slot> crossingSlots;  // value: the entry
  std::vector<int> crossingVertex;
  std::vector<CVector> crossingAt;
  // The vertex normal sums FillMesh gathers, one per vertex.
  std::vector<CVector> normalSums;
  // Where a weld of a position looks: its lattice cell and, per axis,
  // whether (n) and on which side (s) the neighbour cell is searched too.
  struct WeldProbe {
    int64_t cx, cy, cz;
    int8_t sx, sy, sz;
    uint8_t nx, ny, nz;
  };
  std::vector<WeldProbe> crossingProbe;  // with crossingAt, for the lattice
  // A pure field's crossing lying far from both ends of its segment (see
  // IsolatedCrossing) can only weld to the vertices made for its own
  // segment: per entry, whether it is so, and the newest vertex made for it
  // by a cube of even and of odd k (the cubes meeting a segment have at
  // most two k, one of each parity).
  std::vector<uint8_t> crossingIsolated;
  std::vector<std::array<int32_t, 2>> crossingNewest;
  bool isolationHolds = false;  // the step is wide enough for the test
  std::vector<uint64_t> crossingKeyOf;  // each entry's key
  size_t crossingCount = 0;  // entries
  size_t tableCount = 0;     // keys in the table
  // The entries of the edges of the cubes Polygonise walks, found by
  // place instead of by hash: per grid point of two neighbouring slabs of
  // x (its parity picks the slab), in order of y then z, six slots for the
  // edges whose lowest corner it is: along x, y, z, and the one diagonal of
  // each face (xy, xz, yz) at it. A slot holds the last entry put there.
  // An edge whose lowest x is g is met only by the cubes of slabs g - 1
  // and g, so the entry is the edge's own when it was made from slab g - 1
  // on: older ones belong to the edge two slabs back (edgeLayerFirst holds
  // each parity's first valid entry). Used when the two slabs' slots take
  // at most EDGE_SLOTS_MAX; the hash otherwise, and for any other pair of
  // corners.
  static constexpr size_t EDGE_SLOTS_MAX = size_t(1) << 22;
  std::vector<int32_t> edgeSlots;
  int32_t edgeLayerFirst[2] = {0, 0};
  bool useEdgeSlots = true;  // off: every edge through the hash (tests compare)
  bool edgeSlotsOn = false;  // the slots serve the current run
  bool hashedEntries = false;  // some entry of the run went through the hash
  int cubeAt[3] = {0, 0, 0};  // the cube Cube works, from start
  bool cubePlaced = false;    // Cube is working cubeAt
  // Per column (i, j) of cubes, in walk order, a bit per cube k that has
  // corners on both sides of the level: words per column, bit k % 64 of
  // word k / 64.
  std::vector<uint64_t> straddleBits;
  int window = 0;
  int16_t tag = 0;
  bool pureField = false;  // PureField() of the current run
  // Set by a class that calculates again and again: Polygonise then keeps
  // the column bits' memory for the next run (ReleaseLists gives it back).
  bool keepWorkLists = false;
  // Corner values: (end - start + 1) points per axis, point (gx, gy, gz) at
  // gx + nx1 * (gy + ny1 * gz); a resize leaves new values unset.
  std::vector<float, GridAllocator<float>> grid;

  int K = 3;          // refinement samples of the crossing search
  float T = 0.00001f;  // tolerance of the crossing search

  int built = 0;
  CObject3D mesh;

  CPolygoniser();
  virtual ~CPolygoniser();
  CPolygoniser(const CPolygoniser&) = delete;
  CPolygoniser& operator=(const CPolygoniser&) = delete;

  int VertexCount() const { return (int)vertices.size(); }
  int TriangleCount() const { return (int)(triangles.size() / 3); }
  // Cells per axis of the index range.
  int Cells(int axis) const { return end[axis] - start[axis]; }
  // Product of the cells per axis; -1 when an axis is empty or inverted,
  // wider than MAX_AXIS_CELLS, or the product passes MAX_CELLS.
  int64_t CheckedCellCount() const;

  // The field at a point, for the crossing search.
  virtual float Sample(const CVector& p) = 0;
  // True when Sample depends on the point alone (no state a call may
  // change): the search along a grid edge then gives one position in
  // every cube that meets the edge, and runs once per edge.
  virtual bool PureField() const { return false; }
  // A hint that cube (i, j, k) is worked next: a field read from memory
  // may fetch what its samples there will read.
  virtual void Prefetch(int i, int j, int k) { (void)i, (void)j, (void)k; }
  // Decides whether a triangle (p0, p1, p2), in case-table order with its
  // reference corner, is emitted; the plain polygoniser emits all.
  virtual bool ValidateQuad(int corner, int p0, int p1, int p2);

  // Walks every cube of the index range. The grid holds the corner values;
  // `validate` runs ValidateQuad before each emission.
  void Polygonise(bool validate = false);

  void CalcTetrahedron(int a, int b, int c, int d);
  void CalcTetrahedronTri(int a, int b, int c, int d);
  int EquiPotentielle(CVector& p1, CVector& p2, float f1, float f2);
  // The crossing position EquiPotentielle welds: the false-position
  // search of crossing_search.h over Sample. A field may give the same
  // search with its sampling inlined.
  virtual CVector Crossing(const CVector& p1, const CVector& p2, float f1, float f2);
  int CalculateIntersectionSegment(int a, int b);
  int UploadVertices(const CVector& p);
  void UploadTriangle(int corner, int p0, int p1, int p2);
  void UploadQuad(int corner, int p0, int p1, int p2, int p3);
  void chg(int a, int b);

  // The common finish: frees an earlier mesh, allocates the lists' counts,
  // copies faces and positions and relinks the faces; built := 1. With
  // `normals`, also the face and vertex normals of CalculateNormalsQuick.
  void FillMesh(bool normals = false);
  // Releases the work lists and the grid.
  void ReleaseLists();
  // Empties the work lists, keeping their memory for the next run: a
  // calculation then writes into pages it already holds instead of
  // faulting in and clearing fresh ones.
  void EmptyLists();
  // Sets the working corner tables of cube (i, j, k) and the mirror flag.
  void MirrorCorners(int i, int j, int k);

 private:
  // The mesh arrays FillMesh allocated last, their sizes and the mesh's
  // change count when it finished; the mesh owns them.
  struct Kept {
    CVertex* vertices = nullptr;
    CFace* faces = nullptr;
    int vertexCap = 0, faceCap = 0;
    uint32_t changes = 0;
  };
  Kept kept_;
  bool TakeKeptArrays(int nv, int nt);

 public:

 protected:
  bool straddle(int x, int y) const;
  uint64_t WeldKey(int64_t x, int64_t y, int64_t z) const;
  // The entry of a grid edge; a new one (vertex -1) when it has none yet,
  // `fresh` then set.
  int CrossingEntry(uint64_t key, bool& fresh);
  // The entry of the edge of the current cube from corner a to b, by its
  // place when the slots serve it, else by CrossingEntry.
  int EdgeEntry(int a, int b, uint64_t key, bool& fresh);
  // Keeps in the weld and edge tables only the vertices and entries from
  // these on.
  void KeepFrom(size_t firstVertex, size_t firstEntry);
  // Sets the column bits of the cubes that straddle the level.
  void MarkStraddlingCubes();
  void WeldLattice(const CVector& p, int64_t& x, int64_t& y, int64_t& z) const;
  WeldProbe Probe(const CVector& p) const;
  int Weld(const CVector& p, const WeldProbe& q);
  // Whether crossing p of segment (a, b) lies at least twice the welding
  // distance from both ends.
  bool IsolatedCrossing(const CVector& p, const CVector& a, const CVector& b) const;
  // The weld of entry e's isolated crossing: what Weld finds among the
  // entry's own vertices, or a new vertex kept off the lattice.
  int WeldIsolated(size_t e);
  bool OrientationHolds(int corner) const;
  void Tetrahedron(int a, int b, int c, int d, bool pairs, bool validate);
  // Cube (i, j, k), known to have corners on both sides of the level.
  void Cube(int i, int j, int k, bool validate);
};
