// Ear clipping of one contour. One clipper serves the three variants; they
// differ in what they copy, which ears they accept and how long they search.
#include "mesh/bsp/triangularisation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "mesh/bsp/triangulation_tests.h"

namespace {

struct ClipMode {
  bool copyVertices = true;  // faces in output numbering, vertices copied
  bool smallCases = true;    // 3 and 4 points written directly
  bool pointInside = true;   // an ear must hold no other point
  bool tagRule = false;      // an ear's corners carry mixed marks
  int laps = 2;              // laps without an ear before the fan closes
  int maxSteps = 0;          // 0: no step limit
  bool checkFan = true;      // a fan triangle against the contour fails
};

// Working arrays of the contour grid, kept per thread so that a run of
// triangulations reuses memory it already holds.
struct GridScratch {
  struct EdgeRecord {
    int p, q;
    CVector P, Q;  // the positions of p and q, read in the crossing test
  };
  struct Node {
    int edge, next;
  };
  struct Block {
    CVector lo{0, 0, 0}, hi{0, 0, 0};
    int live = 0;  // places of the block still in the ring
  };
  std::vector<float> u, v;                      // projected position per ring place
  // A point in a cell: its position and vertex number, -1 once its place
  // has left the ring.
  struct Entry {
    CVector p;
    int x;
  };
  std::vector<int> cellStart, cellAt;  // where each cell's points start in cellPts
  std::vector<Entry> cellPts;          // the points cell by cell, read in the point test
  std::vector<int> cellSlot;           // per place: its entry in cellPts
  std::vector<EdgeRecord> records;
  // Per record: the last query that tested it, or GONE once the edge has
  // left the ring. A small dense array, read for every list node before
  // the record itself.
  std::vector<uint32_t> seen;
  std::vector<int> head;       // per cell: first node of its edge list, -1 for none
  std::vector<Node> nodes;
  std::vector<size_t> pathCells;  // the cells the last crossing test walked
  std::vector<Block> blocks, cellBoxes;         // per block of 4 x 4 cells, per cell
  std::vector<int> blockStart, placeBlock, placeCell;
  std::vector<int> cellFirst;     // per cell: where its points start in blockPts
  std::vector<Entry> blockPts;    // the points block by block, read in the hull test
  std::vector<int> next, back, edgeOf;  // the ring, and the record of the edge leaving each place
  std::vector<uint8_t> gone;
  std::vector<CVector> plane;  // per place: the edge plane of its leaving edge
  std::vector<uint8_t> planeSet;
};
thread_local GridScratch t_grid;
thread_local uint32_t t_firstStamp = 0;  // where a new grid's query stamps start

// A uniform grid over the contour's points and edges, projected on the
// plane's two axes off its normal, so the ear tests of a long contour look
// only at what lies near the ear. The answers are those of the full scans:
// the tests are "is there any", and every point or edge that could count
// lies in the cells the grid walks. A segment is walked column by column
// over the cells it passes, a triangle over the cells it covers, both
// widened by a margin that covers rounding and the contour's distance from
// a plane (the tests project along the normal, the grid along an axis).
// Places are positions in the contour's point list; the tests themselves
// take vertex numbers.
class ContourGrid {
 public:
  using Scratch = GridScratch;

  ContourGrid(const tri::Contour& c, const std::vector<int>& pts) : c_(c), s_(t_grid), pts_(pts) {
    const size_t np = pts.size();
    Project(c.normal, np);
    FillCells(np);
    s_.records.clear();
    s_.seen.clear();
    s_.nodes.clear();
    // Each cut adds one edge: at most twice the points' edges are ever made.
    s_.records.reserve(2 * np);
    s_.seen.reserve(2 * np);
    s_.head.assign((size_t)side_ * (size_t)side_, -1);
    FillBlocks(np);
  }
  ContourGrid(const ContourGrid&) = delete;
  ContourGrid& operator=(const ContourGrid&) = delete;

  // The same answer as tri::HullEdge over the points still in the contour,
  // for the edge from place pa to place pb, whose edge plane is given. The
  // ring's next points on either side, the likeliest to stand in front of
  // an edge that is not on the hull, are tried first.
  bool HullEdge(int pa, int pb, const CVector& plane) const {
    const int a = pts_[(size_t)pa], b = pts_[(size_t)pb];
    const float small = c_.prm.small;
    const int near[2] = {s_.back[(size_t)pa], s_.next[(size_t)pb]};
    for (int place : near) {
      const int x = pts_[(size_t)place];
      if (x != a && x != b && c_.Side(plane, a, x) > small) return false;
    }
    const CVector& A = c_.P(a);
    const CVector sizes{std::fabs(plane.x), std::fabs(plane.y), std::fabs(plane.z)};
    const size_t nb = s_.blocks.size();
    for (size_t bi = 0; bi < nb; bi++) {
      if (Behind(s_.blocks[bi], plane, sizes, A, small)) continue;
      // Then the block's cells, each with the box of its own points.
      const int ci = (int)(bi / (size_t)blockSide_) * 4, cj = (int)(bi % (size_t)blockSide_) * 4;
      for (int i = ci; i < std::min(ci + 4, side_); i++)
        for (int j = cj; j < std::min(cj + 4, side_); j++) {
          const size_t cell = (size_t)i * (size_t)side_ + (size_t)j;
          if (Behind(s_.cellBoxes[cell], plane, sizes, A, small)) continue;
          const int first = s_.cellFirst[cell], last = first + s_.cellStart[cell + 1] - s_.cellStart[cell];
          for (int q = first; q < last; q++) {
            // Side(plane, a, x) over the entry's copy of the position.
            const GridScratch::Entry& e = s_.blockPts[(size_t)q];
            if (e.x >= 0 && e.x != a && e.x != b && dot(plane, e.p - A) > small) return false;
          }
        }
    }
    return true;
  }

  // The point at a place leaves the ring. Its entries stop counting; a
  // vertex that the ring visits twice keeps its other place's entries,
  // which stand where these stood (same position, same cell), so every
  // test answers as it did while both counted.
  void RemovePlace(int place) {
    const size_t cell = (size_t)s_.placeCell[(size_t)place];
    const int slot = s_.cellSlot[(size_t)place];
    s_.cellPts[(size_t)slot].x = -1;
    s_.blockPts[(size_t)(s_.cellFirst[cell] + slot - s_.cellStart[cell])].x = -1;
    s_.blocks[(size_t)s_.placeBlock[(size_t)place]].live--;
    s_.cellBoxes[(size_t)s_.placeCell[(size_t)place]].live--;
  }
  // The record of a new edge from place p to place q. A short edge never
  // crosses anything: it is recorded as removed and filed nowhere.
  int AddEdge(int p, int q) {
    const int id = NewRecord(p, q);
    if (s_.seen[(size_t)id] == GONE) return id;
    ForPath(p, q, [&](size_t cell) {
      File(id, cell);
      return false;
    });
    return id;
  }
  // The same for the segment the last crossing test walked whole (it found
  // no crossing): the edge goes into the cells that walk visited, which
  // cover it as its own walk would.
  int AddLastPath(int p, int q) {
    const int id = NewRecord(p, q);
    if (s_.seen[(size_t)id] == GONE) return id;
    for (size_t cell : s_.pathCells) File(id, cell);
    return id;
  }
  void RemoveEdge(int id) { s_.seen[(size_t)id] = GONE; }

  // Whether a live edge meets the segment between places a and b. A long
  // edge lies in many cells: each query tests it once (a stamp per edge),
  // and the cells it walks drop the edges that have left the contour. The
  // segment's edge plane is given.
  bool Crosses(int a, int b, const CVector& plane) {
    tri::Segment g = tri::PrepareSegmentWith(c_, pts_[(size_t)a], pts_[(size_t)b], plane);
    const uint32_t stamp = NextStamp();
    s_.pathCells.clear();
    return ForPath(a, b, [&](size_t cell) { return CellCrosses(g, stamp, cell); });
  }

  // Both ear tests in one walk: whether a point lies inside the ear at
  // places p0, p1, p2 (edge planes given) or a live edge crosses its new
  // edge p0 -> p2 (plane given). The ear's cells hold every point the
  // point test can count; the part of each column the new edge spans,
  // widened by the margin as its own walk would widen it, holds every edge
  // that can cross it, and those cells are the ones filing it later uses.
  // Both tests answer "is there any", so one answer for the pair is the
  // same as the two answers asked in turn.
  bool EarBlocked(int p0, int p1, int p2, const CVector planes[3], const CVector& diagonal) {
    const int i0 = pts_[(size_t)p0], i1 = pts_[(size_t)p1], i2 = pts_[(size_t)p2];
    tri::EarTriangle t = tri::PrepareTriangleWith(c_, i0, i1, i2, planes);
    if (!t.open) return Crosses(p0, p2, diagonal);
    tri::Segment g = tri::PrepareSegmentWith(c_, i0, i2, diagonal);
    const uint32_t stamp = NextStamp();
    s_.pathCells.clear();
    const int places[3] = {p0, p1, p2};
    return ForShape(places, 3, [&](size_t cell, bool onPath) {
      for (int q = s_.cellStart[cell]; q < s_.cellStart[cell + 1]; q++) {
        const GridScratch::Entry& e = s_.cellPts[(size_t)q];
        if (e.x >= 0 && tri::PointInTriangleAt(c_, t, e.x, e.p)) return true;
      }
      return onPath && CellCrosses(g, stamp, cell);
    });
  }

 private:
  // Projects the points on the two axes off the normal and sizes the grid
  // over them. The positions are finite (the caller checks): plain min and
  // max.
  void Project(const CVector& n, size_t np) {
    float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int drop = (ax >= ay && ax >= az) ? 0 : (ay >= az ? 1 : 2);
    u_ = drop == 0 ? 1 : 0;
    v_ = drop == 2 ? 1 : 2;
    s_.u.resize(np);
    s_.v.resize(np);
    lo_[0] = lo_[1] = 1e30f;
    float hi[2] = {-1e30f, -1e30f};
    float big = 0;
    const float nl = std::sqrt(n.NormeCarree());
    const CVector unit = nl > 0 ? n * (1.0f / nl) : CVector{0, 0, 0};
    float hlo = 1e30f, hhi = -1e30f;
    for (size_t i = 0; i < np; i++) {
      const CVector& p = c_.P(pts_[i]);
      const float x = Axis(p, u_), y = Axis(p, v_);
      s_.u[i] = x;
      s_.v[i] = y;
      lo_[0] = std::min(lo_[0], x);
      hi[0] = std::max(hi[0], x);
      lo_[1] = std::min(lo_[1], y);
      hi[1] = std::max(hi[1], y);
      big = std::max(big, std::max(std::fabs(p.x), std::max(std::fabs(p.y), std::fabs(p.z))));
      const float h = dot(unit, p);
      hlo = std::min(hlo, h);
      hhi = std::max(hhi, h);
    }
    // About four points a cell: finer cells make each segment and triangle
    // walk more of them, for little fewer entries in each.
    side_ = std::max(1, (int)std::ceil(0.5 * std::sqrt((double)np)));
    for (int k = 0; k < 2; k++) {
      float span = hi[k] - lo_[k];
      inv_[k] = span > 0 && std::isfinite(span) ? (float)side_ / span : 0.0f;
      width_[k] = inv_[k] > 0 ? span / (float)side_ : 0.0f;
    }
    // The margin: twice the contour's thickness along the normal (a point's
    // axis projection moves at most 0.82 times its height), plus rounding.
    margin_ = 2.0f * (hhi - hlo) + 1e-5f * (big + (hi[0] - lo_[0]) + (hi[1] - lo_[1])) + 1e-30f;
  }

  // Each cell's points, in point order; cellSlot keeps where each place went.
  void FillCells(size_t np) {
    const size_t cells = (size_t)side_ * (size_t)side_;
    s_.cellStart.assign(cells + 1, 0);
    s_.cellAt.resize(np);
    s_.placeBlock.resize(np);
    s_.placeCell.resize(np);
    blockSide_ = (side_ + 3) / 4;
    for (size_t i = 0; i < np; i++) {
      const int ci = Index(s_.u[i], 0), cj = Index(s_.v[i], 1);
      const size_t cell = (size_t)ci * (size_t)side_ + (size_t)cj;
      s_.placeBlock[i] = (int)BlockOf(ci, cj);
      s_.placeCell[i] = (int)cell;
      s_.cellAt[i] = (int)cell;
      s_.cellStart[cell + 1]++;
    }
    for (size_t k = 0; k < cells; k++) s_.cellStart[k + 1] += s_.cellStart[k];
    s_.cellPts.resize(np);
    std::vector<int>& fill = s_.head;  // borrowed as the running cursor
    fill.assign(s_.cellStart.begin(), s_.cellStart.end() - 1);
    s_.cellSlot.resize(np);
    for (size_t i = 0; i < np; i++) {
      const size_t at = (size_t)fill[(size_t)s_.cellAt[i]]++;
      s_.cellPts[at] = {c_.P(pts_[i]), pts_[i]};
      s_.cellSlot[i] = (int)at;
    }
  }

  // Blocks of 4 x 4 cells with the 3D box of their points, for the hull
  // test: a block whose box lies wholly behind the edge plane holds no
  // point in front of it (the side is linear in the position).
  void FillBlocks(size_t np) {
    const size_t cells = (size_t)side_ * (size_t)side_;
    const size_t nb = (size_t)blockSide_ * (size_t)blockSide_;
    s_.blocks.assign(nb, GridScratch::Block{});
    s_.cellBoxes.assign(cells, GridScratch::Block{});
    s_.blockStart.assign(nb + 1, 0);
    for (int i = 0; i < side_; i++)
      for (int j = 0; j < side_; j++) {
        const size_t cell = (size_t)i * (size_t)side_ + (size_t)j;
        s_.blockStart[BlockOf(i, j) + 1] += s_.cellStart[cell + 1] - s_.cellStart[cell];
      }
    for (size_t k = 0; k < nb; k++) s_.blockStart[k + 1] += s_.blockStart[k];
    s_.blockPts.resize(np);
    s_.cellFirst.resize(cells);
    for (int i = 0; i < side_; i++)
      for (int j = 0; j < side_; j++) {
        const size_t cell = (size_t)i * (size_t)side_ + (size_t)j;
        const size_t b = BlockOf(i, j);
        GridScratch::Block& k = s_.blocks[b];
        for (int q = s_.cellStart[cell]; q < s_.cellStart[cell + 1]; q++) {
          const CVector& p = s_.cellPts[(size_t)q].p;
          Grow(k, p);
          Grow(s_.cellBoxes[cell], p);
        }
      }
    std::vector<int>& fill = s_.cellAt;  // no longer needed: the cursor per block
    fill.assign(s_.blockStart.begin(), s_.blockStart.end() - 1);
    for (int i = 0; i < side_; i++)
      for (int j = 0; j < side_; j++) {
        const size_t cell = (size_t)i * (size_t)side_ + (size_t)j;
        const size_t b = BlockOf(i, j);
        s_.cellFirst[cell] = fill[b];
        for (int q = s_.cellStart[cell]; q < s_.cellStart[cell + 1]; q++)
          s_.blockPts[(size_t)fill[b]++] = s_.cellPts[(size_t)q];
      }
  }
  static constexpr uint32_t GONE = 0xffffffffu;
  // The crossing test over one cell's edge list, which drops the removed
  // edges it passes; the cell joins the walked path.
  bool CellCrosses(const tri::Segment& g, uint32_t stamp, size_t cell) {
    s_.pathCells.push_back(cell);
    uint32_t* seen = s_.seen.data();
    int* link = &s_.head[cell];
    while (*link >= 0) {
      GridScratch::Node& nd = s_.nodes[(size_t)*link];
      uint32_t& mark = seen[(size_t)nd.edge];
      // Stamps never reach GONE: a mark at or above the stamp is either
      // this query's (tested already) or a removed edge's.
      if (mark >= stamp) {
        if (mark == GONE) *link = nd.next;
        else link = &nd.next;
        continue;
      }
      link = &nd.next;
      mark = stamp;
      const GridScratch::EdgeRecord& e = s_.records[(size_t)nd.edge];
      if (tri::LongEdgeCrossesAt(c_, g, e.p, e.q, e.P, e.Q)) return true;
    }
    return false;
  }
  // A fresh query stamp. Before the stamps would reach GONE the live
  // records' marks start again from 0, so no stamp is ever taken for an
  // earlier query's.
  uint32_t NextStamp() {
    if (query_ == GONE - 1) {
      for (uint32_t& m : s_.seen)
        if (m != GONE) m = 0;
      query_ = 0;
    }
    return ++query_;
  }
  int NewRecord(int p, int q) {
    const int a = pts_[(size_t)p], b = pts_[(size_t)q];
    s_.records.push_back({a, b, c_.P(a), c_.P(b)});
    s_.seen.push_back(tri::ShortEdge(c_, c_.P(a), c_.P(b)) ? GONE : 0);
    return (int)s_.records.size() - 1;
  }
  // Files an edge at the head of a cell's list.
  void File(int id, size_t cell) {
    s_.nodes.push_back({id, s_.head[cell]});
    s_.head[cell] = (int)s_.nodes.size() - 1;
  }
  static void Grow(GridScratch::Block& k, const CVector& p) {
    if (k.live == 0) k.lo = k.hi = p;
    k.live++;
    k.lo = {std::min(k.lo.x, p.x), std::min(k.lo.y, p.y), std::min(k.lo.z, p.z)};
    k.hi = {std::max(k.hi.x, p.x), std::max(k.hi.y, p.y), std::max(k.hi.z, p.z)};
  }
  // A box with no point left, or lying wholly behind the edge plane through
  // A (the side is linear in the position): none of its points is in front.
  // The margin covers the rounding of the box and of the side values.
  static bool Behind(const GridScratch::Block& k, const CVector& plane, const CVector& sizes, const CVector& A,
                     float small) {
    if (k.live == 0) return true;
    CVector centre = (k.lo + k.hi) * 0.5f, half = (k.hi - k.lo) * 0.5f;
    float reach = dot(plane, centre - A) + sizes.x * half.x + sizes.y * half.y + sizes.z * half.z;
    return reach <= small - 1e-4f * (std::fabs(reach) + 1.0f);
  }
  static float Axis(const CVector& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }
  int Index(float x, int k) const {
    float f = (x - lo_[k]) * inv_[k];
    if (!(f > 0)) return 0;  // also NaN
    return f >= (float)side_ ? side_ - 1 : (int)f;
  }
  size_t Cell(float x, float y) const { return (size_t)Index(x, 0) * (size_t)side_ + (size_t)Index(y, 1); }
  size_t BlockOf(int i, int j) const { return (size_t)(i / 4) * (size_t)blockSide_ + (size_t)(j / 4); }

  // The range of y over the part of the segment (ax, ay)-(bx, by) whose x
  // lies in [x0, x1]; false when none does.
  static bool SpanOver(float ax, float ay, float bx, float by, float x0, float x1, float& ylo, float& yhi) {
    if (bx < ax) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    const float s0 = std::max(x0, ax), s1 = std::min(x1, bx);
    if (s0 > s1) return false;
    float y0 = ay, y1 = by;
    if (bx - ax > 0) {
      const float slope = (by - ay) / (bx - ax);
      y0 = ay + (s0 - ax) * slope;
      y1 = ay + (s1 - ax) * slope;
      // Rounding must not leave the segment's own range.
      const float lo = std::min(ay, by), hi = std::max(ay, by);
      y0 = std::min(std::max(y0, lo), hi);
      y1 = std::min(std::max(y1, lo), hi);
    }
    ylo = std::min(ylo, std::min(y0, y1));
    yhi = std::max(yhi, std::max(y0, y1));
    return true;
  }

  // Calls f(cell, onPath) for every cell within the margin of the polygon
  // of the given places (a segment or a triangle), column by column; stops
  // at the first true. onPath tells the cells within the margin of the
  // closing edge (last place to first), found by the same widening; for a
  // segment, every cell.
  template <class F>
  bool ForShape(const int* places, int count, F f) const {
    const float m = margin_;
    float xlo = 1e30f, xhi = -1e30f;
    for (int k = 0; k < count; k++) {
      xlo = std::min(xlo, s_.u[(size_t)places[k]]);
      xhi = std::max(xhi, s_.u[(size_t)places[k]]);
    }
    xlo -= m;
    xhi += m;
    const size_t first = (size_t)places[0], last = (size_t)places[count - 1];
    const int i0 = Index(xlo, 0), i1 = Index(xhi, 0);
    if (i1 - i0 < 2) {
      // One or two columns: the shape's box, cheaper than its outline.
      float ylo = 1e30f, yhi = -1e30f;
      for (int k = 0; k < count; k++) {
        ylo = std::min(ylo, s_.v[(size_t)places[k]]);
        yhi = std::max(yhi, s_.v[(size_t)places[k]]);
      }
      const int j0 = Index(ylo - m, 1), j1 = Index(yhi + m, 1);
      // The closing edge's own box, within the shape's.
      const int e0 = Index(std::min(s_.v[first], s_.v[last]) - m, 1);
      const int e1 = Index(std::max(s_.v[first], s_.v[last]) + m, 1);
      for (int i = i0; i <= i1; i++)
        for (int j = j0; j <= j1; j++)
          if (f((size_t)i * (size_t)side_ + (size_t)j, j >= e0 && j <= e1)) return true;
      return false;
    }
    for (int i = i0; i <= i1; i++) {
      // The column's x range, widened by the margin (its cells' points may
      // round across its bounds), within the shape's.
      float x0 = i == i0 ? xlo : lo_[0] + (float)i * width_[0] - m;
      float x1 = i == i1 ? xhi : lo_[0] + (float)(i + 1) * width_[0] + m;
      x0 = std::max(x0, xlo);
      x1 = std::min(x1, xhi);
      float ylo = 1e30f, yhi = -1e30f;
      bool any = false;
      for (int k = 0; k + 1 < count; k++) {
        const size_t a = (size_t)places[k], b = (size_t)places[k + 1];
        // The segment widened along x by the margin: its points within m of x.
        any |= SpanOver(s_.u[a], s_.v[a], s_.u[b], s_.v[b], x0 - m, x1 + m, ylo, yhi);
      }
      // The closing edge last, its span kept apart (for a segment, the
      // segment itself: spans do not depend on the direction).
      float elo = 1e30f, ehi = -1e30f;
      const bool edge = count > 2 && SpanOver(s_.u[last], s_.v[last], s_.u[first], s_.v[first], x0 - m, x1 + m, elo, ehi);
      if (count > 2) {
        ylo = std::min(ylo, elo);
        yhi = std::max(yhi, ehi);
      }
      if (!(any || edge)) continue;
      const int j0 = Index(ylo - m, 1), j1 = Index(yhi + m, 1);
      int e0 = j0, e1 = j1;
      if (count > 2) {
        e0 = edge ? Index(elo - m, 1) : 1;
        e1 = edge ? Index(ehi + m, 1) : 0;
      }
      const size_t row = (size_t)i * (size_t)side_;
      for (int j = j0; j <= j1; j++)
        if (f(row + (size_t)j, j >= e0 && j <= e1)) return true;
    }
    return false;
  }
  template <class F>
  bool ForPath(int a, int b, F f) const {
    const int places[2] = {a, b};
    return ForShape(places, 2, [&](size_t cell, bool) { return f(cell); });
  }
  const tri::Contour& c_;
  GridScratch& s_;
  const std::vector<int>& pts_;
  int u_ = 0, v_ = 1, side_ = 1;
  float lo_[2], inv_[2], width_[2];
  float margin_ = 0;
  uint32_t query_ = t_firstStamp;
  int blockSide_ = 1;
};

// Output slots of the input vertices a contour names. Every entry reads -1
// between contours (a clipper puts back the entries it set), so a contour
// costs its own length, not the input's vertex count: a merge refills many
// small regions of one large mesh.
struct SlotScratch {
  std::vector<int> slot;
  bool busy = false;
};
thread_local SlotScratch t_slots;

// Contours this long use the grid; shorter ones scan.
constexpr size_t GRID_MIN_POINTS = 64;

class EarClipper {
 public:
  EarClipper(TriInput in, std::vector<int>& pts, const CVector& normal, const TriParams& prm,
             TriOutput& out, const TriAttributes& attr, ClipMode mode)
      : in_(in), pts_(pts), c_{in.vertices, pts, normal, prm}, out_(out), attr_(attr), mode_(mode) {}
  ~EarClipper() {
    if (!slots_) return;
    for (int i : named_) map_[i] = -1;
    slots_->busy = false;
  }
  EarClipper(const EarClipper&) = delete;
  EarClipper& operator=(const EarClipper&) = delete;

  bool Run() {
    size_t n = pts_.size();
    if (n <= 2) return true;
    if (!Reserve()) return false;
    if (mode_.smallCases && n == 3) {
      Face(pts_[0], pts_[1], pts_[2]);
      pts_.clear();
      return true;
    }
    if (mode_.smallCases && n == 4) {
      int p0 = pts_[0], p1 = pts_[1], p2 = pts_[2], p3 = pts_[3];
      if (tri::PointsInsideTriangle(c_, p0, p1, p2) || tri::PointsInsideTriangle(c_, p0, p2, p3)) {
        Face(p0, p1, p3);
        Face(p1, p2, p3);
      } else {
        Face(p0, p1, p2);
        Face(p0, p2, p3);
      }
      pts_.clear();
      return true;
    }
    ClipEars();
    return CloseFan();
  }

 private:
  // Refuses a contour that names a vertex outside the input or whose result
  // (at most n - 2 faces, one vertex per distinct index) does not fit.
  bool Reserve() {
    if (!tri::IndicesValid(in_, pts_)) return Refuse();
    long long faces = (long long)pts_.size() - 2;
    if (faces > (long long)out_.faceCapacity - out_.faceCount || !out_.faces) return Refuse();
    if (!mode_.copyVertices) return true;
    const int top = *std::max_element(pts_.begin(), pts_.end());
    slots_ = t_slots.busy ? &own_ : &t_slots;
    slots_->busy = true;
    if (slots_->slot.size() <= (size_t)top) slots_->slot.resize((size_t)top + 1, -1);
    map_ = slots_->slot.data();
    // The distinct indices in the order they are first met.
    for (int i : pts_)
      if (map_[i] == -1) {
        map_[i] = 0;
        named_.push_back(i);
      }
    if ((long long)named_.size() > (long long)out_.vertexCapacity - out_.vertexCount || !out_.vertices)
      return Refuse();
    for (int i : named_) {
      CopyVertex(in_.vertices[i], out_.vertices[out_.vertexCount]);
      map_[i] = out_.vertexCount++;
    }
    return true;
  }

  bool Refuse() {
    out_.refused = true;
    return false;
  }

  static void CopyVertex(const CVertex& s, CVertex& d) {
    d.Stok = s.Stok;
    d.Calc = s.Calc;
    d.Norm = s.Norm;
    d.Map = s.Map;
    d.Diffuse = s.Diffuse;
    d.Map2 = s.Map2;
    d.Fixed = s.Fixed;
  }

  void Face(int a, int b, int c) {
    CShortFace& f = out_.faces[out_.faceCount++];
    if (!mode_.copyVertices) {
      f.vertex0 = a;
      f.vertex1 = b;
      f.vertex2 = c;
      return;
    }
    f.vertex0 = map_[a];
    f.vertex1 = map_[b];
    f.vertex2 = map_[c];
    f.nT = (short)attr_.nT;
    f.nT2 = (short)attr_.nT2;
    f.nL = attr_.nL;
    f.tag = (short)attr_.tag;
    f.flags = attr_.flags;
  }

  bool MarksMixed(int prev, int cur, int succ) const {
    int mc = in_.vertices[cur].tag, ms = in_.vertices[succ].tag, mp = in_.vertices[prev].tag;
    return (mc == 0 && ms == 0 && mp == 1) || (mc == 1 && ms == 1 && mp == 0);
  }

  // The ear at vertices prev, cur, succ.
  bool IsEar(int prev, int cur, int succ) {
    CVector plane = c_.EdgePlane(cur, succ);
    if (c_.Side(plane, cur, prev) > 0) return false;  // reflex corner at cur
    // The tests only answer yes or no: the point test goes before the
    // crossing test.
    if (mode_.pointInside && tri::PointsInsideTriangle(c_, prev, cur, succ)) return false;
    if (tri::SegmentCrosses(c_, prev, succ, false)) return false;
    return !mode_.tagRule || MarksMixed(prev, cur, succ);
  }

  // The same tests asking the grid, for the ear at places a, b, c, with the
  // edge planes of a -> b and b -> c; the new edge's plane (a -> c) goes to
  // `diagonal`. The point test looks at the points of the ear's cells, the
  // crossing test at every edge meeting the cells of the new edge.
  bool IsEarOnGrid(int a, int b, int c, const CVector& ab, const CVector& bc, CVector& diagonal) {
    const int prev = pts_[(size_t)a], cur = pts_[(size_t)b], succ = pts_[(size_t)c];
    if (c_.Side(bc, cur, prev) > 0) return false;  // reflex corner at cur
    diagonal = c_.EdgePlane(prev, succ);
    if (mode_.pointInside) {
      // c -> a's plane is a -> c's turned over: the same values negated.
      const CVector planes[3] = {ab, bc, diagonal * -1.0f};
      if (grid_->EarBlocked(a, b, c, planes, diagonal)) return false;
    } else if (grid_->Crosses(a, c, diagonal)) {
      return false;
    }
    return !mode_.tagRule || MarksMixed(prev, cur, succ);
  }

  // The edge plane of the ring edge leaving a place, computed once until a
  // cut changes that edge.
  const CVector& LeavingPlane(size_t place) {
    GridScratch& g = t_grid;
    if (!g.planeSet[place]) {
      g.plane[place] = c_.EdgePlane(pts_[place], pts_[(size_t)g.next[place]]);
      g.planeSet[place] = 1;
    }
    return g.plane[place];
  }

  // Walks the contour cutting ears until it shows only hull edges (it is
  // convex) or the lap limit passes without an ear. A long contour, whose
  // tests ask the grid, is walked as a ring of links over its first
  // positions (a cut unlinks one, where erasing moved every later point),
  // and what is left goes back into pts_ in its first order.
  void ClipEars() {
    if (pts_.size() < GRID_MIN_POINTS || !Finite()) return ClipEarsScanning();
    grid_ = std::make_unique<ContourGrid>(c_, pts_);
    GridScratch& g = t_grid;
    const size_t total = pts_.size();
    g.next.resize(total);
    g.back.resize(total);
    g.edgeOf.resize(total);
    g.gone.assign(total, 0);
    g.plane.resize(total);
    g.planeSet.assign(total, 0);
    std::vector<int>& next = g.next;
    std::vector<int>& back = g.back;
    std::vector<int>& edgeOf = g.edgeOf;
    for (size_t i = 0; i < total; i++) {
      next[i] = (int)((i + 1) % total);
      back[i] = (int)((i + total - 1) % total);
      edgeOf[i] = grid_->AddEdge((int)i, next[i]);
    }
    size_t n = total;
    size_t cur = 0;
    size_t h = n, m = n;
    bool failed = false;
    size_t j = 0;
    long steps = 0;
    while (n >= 3 && h > 1 && j < (size_t)mode_.laps * m) {
      if (mode_.maxSteps && steps++ >= mode_.maxSteps) break;
      size_t succ = (size_t)next[cur];
      const CVector bc = LeavingPlane(cur);
      if (!failed && grid_->HullEdge((int)cur, (int)succ, bc)) {
        h--;
        cur = succ;
        j++;
        continue;
      }
      size_t prev = (size_t)back[cur];
      CVector diagonal;
      if (IsEarOnGrid((int)prev, (int)cur, (int)succ, LeavingPlane(prev), bc, diagonal)) {
        Face(pts_[prev], pts_[cur], pts_[succ]);
        grid_->RemoveEdge(edgeOf[prev]);
        grid_->RemoveEdge(edgeOf[cur]);
        edgeOf[prev] = grid_->AddLastPath((int)prev, (int)succ);
        grid_->RemovePlace((int)cur);
        next[prev] = (int)succ;
        back[succ] = (int)prev;
        g.plane[prev] = diagonal;
        g.gone[cur] = 1;
        n--;
        failed = false;
        j = 0;
        h = m = n;
        cur = prev;
      } else {
        failed = true;
        h = m = n;
        cur = succ;
      }
      j++;
    }
    grid_.reset();  // before pts_ changes: it clears its marks by pts_
    if (n == total) return;
    size_t at = 0;
    for (size_t i = 0; i < total; i++)
      if (!g.gone[i]) pts_[at++] = pts_[i];
    pts_.resize(at);
  }

  // Every position finite: the grid's cells hold what the tests can count
  // only then (a NaN point counts inside every ear).
  bool Finite() const {
    for (int i : pts_) {
      const CVector& p = c_.P(i);
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    }
    return std::isfinite(c_.normal.x) && std::isfinite(c_.normal.y) && std::isfinite(c_.normal.z);
  }

  // The same walk for a short contour, whose tests scan pts_ itself: a cut
  // erases its point there.
  void ClipEarsScanning() {
    size_t cur = 0;
    size_t h = pts_.size(), m = pts_.size();
    bool failed = false;
    size_t j = 0;
    long steps = 0;
    while (pts_.size() >= 3 && h > 1 && j < (size_t)mode_.laps * m) {
      if (mode_.maxSteps && steps++ >= mode_.maxSteps) break;
      size_t n = pts_.size();
      size_t succ = (cur + 1) % n;
      if (!failed && tri::HullEdge(c_, pts_[cur], pts_[succ])) {
        h--;
        cur = succ;
        j++;
        continue;
      }
      size_t prev = (cur + n - 1) % n;
      if (IsEar(pts_[prev], pts_[cur], pts_[succ])) {
        Face(pts_[prev], pts_[cur], pts_[succ]);
        pts_.erase(pts_.begin() + (long)cur);
        failed = false;
        j = 0;
        h = m = pts_.size();
        cur = prev > cur ? prev - 1 : prev;
      } else {
        failed = true;
        h = m = pts_.size();
        cur = succ;
      }
      j++;
    }
  }

  bool Sliver(int a, int b, int c) const {
    const int k[3] = {a, b, c};
    CVector dir[3];
    for (int e = 0; e < 3; e++) {
      CVector d = c_.P(k[(e + 1) % 3]) - c_.P(k[e]);
      float l = d.NormeCarree();
      if (l < c_.prm.small) return true;
      dir[e] = d * (1.0f / std::sqrt(l));
    }
    for (int e = 0; e < 3; e++)
      if (std::fabs(dot(dir[e], dir[(e + 1) % 3])) > 0.999f) return true;
    return false;
  }

  size_t FanRoot() const {
    size_t m = pts_.size();
    for (size_t r = 0; r + 2 <= m; r++) {
      bool good = true;
      for (size_t k = 1; k + 1 < m && good; k++)
        good = !Sliver(pts_[r], pts_[(r + k) % m], pts_[(r + k + 1) % m]);
      if (good) return r;
    }
    return 0;
  }

  bool CloseFan() {
    size_t m = pts_.size();
    bool ok = true;
    if (m >= 3) {
      size_t r = (mode_.checkFan && c_.prm.forDegen) ? FanRoot() : 0;
      const float s2 = c_.prm.small2;
      for (size_t k = 1; k + 1 < m; k++) {
        int a = pts_[r], b = pts_[(r + k) % m], c = pts_[(r + k + 1) % m];
        Face(a, b, c);
        if (!mode_.checkFan) continue;
        CVector w = cross(c_.P(c) - c_.P(a), c_.P(b) - c_.P(a));
        if (w.NormeCarree() > s2 * s2 && dot(w, c_.normal) < 0) ok = false;
      }
    }
    pts_.clear();
    return ok;
  }

  TriInput in_;
  std::vector<int>& pts_;
  tri::Contour c_;
  TriOutput& out_;
  const TriAttributes& attr_;
  ClipMode mode_;
  // Output slot per input vertex: the thread's table, or a table of this
  // clipper's own while another clipper on the thread holds that one.
  SlotScratch own_;
  SlotScratch* slots_ = nullptr;
  int* map_ = nullptr;
  std::vector<int> named_;  // the entries of map_ this clipper set
  std::unique_ptr<ContourGrid> grid_;
};

// `refused` tells a refusal from a fan that turned the wrong way.
bool Clip(TriInput in, CFigure* figure, const CVector& normal, TriOutput& out, const TriAttributes& attr,
          const TriParams& prm, ClipMode mode, bool* refused = nullptr) {
  std::vector<int> pts = figure->Points();
  bool before = out.refused;
  out.refused = false;
  EarClipper clip(in, pts, normal, prm, out, attr, mode);
  bool ok = clip.Run();
  bool now = out.refused;
  out.refused = before || now;
  if (refused) *refused = now;
  if (!now) figure->SetPoints(pts);
  return ok;
}

}  // namespace

void tri::SetFirstCrossingStamp(uint32_t stamp) { t_firstStamp = stamp; }

bool TriangularisationSimple(TriInput in, CFigure* figure, const CVector& normal, TriOutput& out,
                             const TriAttributes& attr, const TriParams& prm) {
  return Clip(in, figure, normal, out, attr, prm, ClipMode{});
}

bool TriangularisationSimpleTag(TriInput in, CFigure* figure, const CVector& normal, TriOutput& out,
                                const TriAttributes& attr, const TriParams& prm) {
  ClipMode mode;
  mode.tagRule = true;
  mode.laps = 20;
  return Clip(in, figure, normal, out, attr, prm, mode);
}

bool TriangularisationSimplePreserve(TriInput in, CFigure* figure, const CVector& normal, TriOutput& out,
                                     const TriParams& prm) {
  ClipMode mode;
  mode.copyVertices = false;
  mode.smallCases = false;
  mode.pointInside = false;
  mode.maxSteps = 500;
  mode.checkFan = false;
  TriAttributes none;
  bool refused = false;
  Clip(in, figure, normal, out, none, prm, mode, &refused);
  return !refused;
}
