// Solid BSP volumes of closed meshes: the build from coplanar groups, the
// point and face descents and the plane list.
#include "mesh/bsp/bspvolumic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>

#include "foundation/work_stop.h"
#include "mesh/object3d.h"

namespace {

struct Group {
  std::vector<CTriangle> triangles;
  CVector normal;
};

struct Piece {
  CTriangle t;
  bool front;
};

// The pieces of t on each side of the plane: whole, or cut at the lone
// point's two edges. Nothing when no point qualifies as the lone one.
int SplitSolid(float tol, const CTriangle& t, const CPlane& p, Piece out[3]) {
  const float e = tol * SMALLF;
  const CVector P[3] = {t.p0, t.p1, t.p2};
  float d[3];
  int n = 0;
  for (int i = 0; i < 3; i++) {
    d[i] = p.Distance(P[i]);
    n += d[i] > e;
  }
  if (n == 3 || n == 0) {
    out[0] = {t, n == 3};
    return 1;
  }
  const float s = n == 1 ? 1.0f : -1.0f;
  int L = -1;
  for (int i = 0; i < 3 && L < 0; i++)
    if (s * d[i] > s * e) L = i;
  if (L < 0) return 0;
  const int A = (L + 1) % 3, B = (L + 2) % 3;
  const float t1 = d[L] / (d[L] - d[A]), t2 = d[L] / (d[L] - d[B]);
  const bool loneFront = n == 1;
  if ((t1 < SMALLF2 && t2 < SMALLF2) || (1 - t1 < SMALLF2 && t2 < SMALLF2) || (t1 < SMALLF2 && 1 - t2 < SMALLF2)) {
    out[0] = {t, !loneFront};
    return 1;
  }
  if (1 - t1 < SMALLF2 && 1 - t2 < SMALLF2) {
    out[0] = {t, loneFront};
    return 1;
  }
  auto at = [&](int end, float k) {
    if (k < SMALLF2) return P[L];
    if (k > 1 - SMALLF2) return P[end];
    return P[L] + k * (P[end] - P[L]);
  };
  const CVector P1 = at(A, t1), P2 = at(B, t2);
  out[0] = {{P[L], P1, P2}, loneFront};
  out[1] = {{P1, P[A], P[B]}, !loneFront};
  out[2] = {{P1, P[B], P2}, !loneFront};
  return 3;
}

// The side SplitSolid gives a triangle with every corner on one side of the
// plane (1 in front, 0 behind), found without copying it; -1 when the
// corners straddle the plane and SplitSolid has to cut it.
inline int WholeSide(float tol, const CTriangle& t, const CPlane& p) {
  const float e = tol * SMALLF;
  const int n = int(p.Distance(t.p0) > e) + int(p.Distance(t.p1) > e) + int(p.Distance(t.p2) > e);
  return n == 3 ? 1 : n == 0 ? 0 : -1;
}

CBSPNode* Leaf(int type) {
  CBSPNode* n = new CBSPNode;
  n->type = type;
  return n;
}

// A triangle of a group being built: the groups of one cell lie in one
// flat array, each group's triangles together, in group order.
struct Tri {
  CTriangle t;
  int group;  // index into the normals
};

// Edges longer than SMALLF2 and no corner within a few degrees of straight.
bool NotSliver(const CVector& P0, const CVector& P1, const CVector& P2) {
  CVector e01 = P1 - P0, e12 = P2 - P1, e20 = P0 - P2;
  float l01 = e01.Norme(), l12 = e12.Norme(), l20 = e20.Norme();
  if (!(l01 > SMALLF2 && l12 > SMALLF2 && l20 > SMALLF2)) return false;
  e01 = e01 * (1 / l01);
  e12 = e12 * (1 / l12);
  e20 = e20 * (1 / l20);
  const float lim = 1 - SMALLF3;
  return dot(e01, e12) < lim && dot(e12, e20) < lim && dot(e20, e01) < lim;
}

// Plain comparisons: std::fmin and std::fmax are library calls here, and
// the positions are finite.
inline float Lo(float a, float b) { return b < a ? b : a; }
inline float Hi(float a, float b) { return a < b ? b : a; }

float Coord(const CVector& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// Buffers AxisSplit reuses from cell to cell of one build.
struct AxisScratch {
  std::vector<CVector> centres;
  std::vector<float> keys, lows, highs;
};

// An axis plane for a cell of more than a few triangles: near the median of
// their centres along the axis of widest spread, and kept clear of every
// corner of the cell's triangles. The clearance (tolerances and a little
// over the cut's snap fraction of the triangle's own extent) means a cut
// never snaps a piece across the plane and never moves a corner, and a
// point of the surface within the query tolerance of the plane lies on a
// triangle that has pieces on both sides. False when no such plane leaves
// each side clearly fewer triangles than the cell.
bool AxisSplit(const std::vector<Tri>& tris, float tol, AxisScratch& scratch, int* axisOut, float* posOut) {
  const size_t n = tris.size();
  CVector lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  std::vector<CVector>& centres = scratch.centres;
  centres.resize(n);
  for (size_t i = 0; i < n; i++) {
    const CTriangle& t = tris[i].t;
    const CVector c = (t.p0 + t.p1 + t.p2) * (1.0f / 3);
    centres[i] = c;
    lo = {Lo(lo.x, c.x), Lo(lo.y, c.y), Lo(lo.z, c.z)};
    hi = {Hi(hi.x, c.x), Hi(hi.y, c.y), Hi(hi.z, c.z)};
  }
  const CVector ext = hi - lo;
  const int axis = ext.x >= ext.y && ext.x >= ext.z ? 0 : ext.y >= ext.z ? 1 : 2;
  if (!(Coord(ext, axis) > 0)) return false;
  std::vector<float>& keys = scratch.keys;
  keys.resize(n);
  for (size_t i = 0; i < n; i++) keys[i] = Coord(centres[i], axis);
  std::nth_element(keys.begin(), keys.begin() + (ptrdiff_t)(n / 2), keys.end());
  const float median = keys[n / 2];
  // The intervals no plane may fall in, one about each corner: from the
  // median, the nearest free position found by stepping past the
  // intervals that hold it, a few steps each way.
  const float base = 4 * Hi(1.0f, std::fabs(tol)) * SMALLF;
  std::vector<float>& lows = scratch.lows;
  std::vector<float>& highs = scratch.highs;
  lows.resize(3 * n);
  highs.resize(3 * n);
  for (size_t i = 0; i < n; i++) {
    const CTriangle& t = tris[i].t;
    const float c[3] = {Coord(t.p0, axis), Coord(t.p1, axis), Coord(t.p2, axis)};
    const float w = Hi(Hi(c[0], c[1]), c[2]) - Lo(Lo(c[0], c[1]), c[2]);
    for (int k = 0; k < 3; k++) {
      const float r = Hi(Hi(base, 0.0011f * w), 1e-5f * std::fabs(c[k]));
      lows[3 * i + k] = c[k] - r;
      highs[3 * i + k] = c[k] + r;
    }
  }
  auto step = [&](float x, bool up, float* out) {
    for (int tries = 0; tries < 6; tries++) {
      bool held = false;
      float next = x;
      for (size_t k = 0; k < lows.size(); k++)
        if (lows[k] < x && x < highs[k]) {
          held = true;
          next = up ? Hi(next, highs[k]) : Lo(next, lows[k]);
        }
      if (!held) {
        *out = x;
        return true;
      }
      x = next;
    }
    return false;
  };
  float up = 0, down = 0;
  const bool okUp = step(median, true, &up);
  const bool okDown = (!okUp || up > median) && step(median, false, &down);
  if (!okUp && !okDown) return false;
  const float best = !okDown || (okUp && up - median <= median - down) ? up : down;
  size_t front = 0, back = 0;
  for (const Tri& tr : tris) {
    const float c[3] = {Coord(tr.t.p0, axis), Coord(tr.t.p1, axis), Coord(tr.t.p2, axis)};
    front += c[0] > best || c[1] > best || c[2] > best;
    back += c[0] < best || c[1] < best || c[2] < best;
  }
  const size_t most = n - n / 8;
  if (front == 0 || back == 0 || front > most || back > most) return false;
  *axisOut = axis;
  *posOut = best;
  return true;
}

// Queries answered while the tree for queries is built (see BuildTree).
struct QueryBatch {
  const CBSPQuery* queries;
  float x;
  std::vector<int> order;  // query numbers, parted cell by cell
  std::vector<uint8_t>& in;

  // The side query q takes at a split node: FaceInside's test of the
  // centre, or InsideBySide's where the query leans.
  bool Front(const CBSPNode& n, int q) const {
    const CBSPQuery& Q = queries[q];
    const float d = n.Distance(Q.centre);
    bool front = d > x * SMALLF;
    if (Q.leans && std::fabs(d) <= SMALLF) {
      const CVector pn{n.a, n.b, n.c};
      const float along = dot(pn, Q.lean), pl = pn.Norme();
      if (std::fabs(along) >= 0.999f * pl) front = along > 0;
    }
    return front;
  }
};

// The solid tree of the triangles: a cell of more than `leaf` triangles is
// halved by an axis plane where one can be placed (AxisSplit), any other
// cell is split by the plane of its first triangle's group, whose own
// triangles go to neither side. An empty side of a group's plane is a leaf:
// in behind the plane, out in front. Axis planes always leave triangles on
// both sides, so every empty cell borders a piece of the surface and takes
// its side from it, as in a tree of group planes alone.
//
// With a batch of queries, a cell is built only when some query reaches
// it: each node's queries are parted by the side they take, a query that
// reaches a leaf gets its answer, and a side no query takes is left null.
// Every node built is the node the whole build makes (a cell's subtree
// depends on its triangles alone), so the answers are the whole tree's.
// The state of one build: the cells still to build, the recycled triangle
// arrays and the batch of queries, if any.
class TreeBuilder {
 public:
  TreeBuilder(const std::vector<CVector>& normals, float tol, size_t leaf, QueryBatch* batch)
      : normals_(normals), tol_(tol), leaf_(leaf), batch_(batch), axes_(leaf != SIZE_MAX),
        onPlane_(std::fabs(tol) * SMALLF) {}

  CBSPNode* Build(std::vector<Tri> all) {
    CBSPNode* result = nullptr;
    const size_t nq = batch_ ? batch_->order.size() : 0;
    if (!all.empty() && (!batch_ || nq > 0)) stack_.push_back({std::move(all), &result, leaf_, 0, nq});
    // A batch of a million queries parts them at every node of a long
    // chain: the thread's stop request is read node by node, and a build
    // asked to end leaves the cells still pending unbuilt (their queries
    // unanswered), which its caller, asked too, throws away.
    while (!stack_.empty() && !(batch_ && qor::WorkStopRequested())) {
      Work w = std::move(stack_.back());
      stack_.pop_back();
      // Where no axis plane fits, the cells split from this one by group
      // planes try again once they are half its size.
      if (w.tris.size() > w.axisBelow) {
        int axis = 0;
        float pos = 0;
        if (!AxisSplit(w.tris, tol_, scratch_, &axis, &pos)) w.axisBelow = std::max(leaf_, w.tris.size() / 2);
        else if (SplitByAxis(w, axis, pos)) continue;
      }
      SplitByGroup(w);
    }
    return result;
  }

 private:
  struct Work {
    std::vector<Tri> tris;
    CBSPNode** slot;
    size_t axisBelow;  // an axis plane is tried for cells above this size
    size_t q0, q1;     // the batch's queries in this cell: order[q0..q1)
  };

  // With axis planes (a tree of bounded depth), the cells' triangle arrays
  // are recycled: a spent array goes back to the spares and the next side
  // of a cut takes the smallest spare that holds the cell it was cut from,
  // so the build allocates (and the system maps and faults in) a few large
  // arrays rather than one per cell. A chain of face planes can be as deep
  // as the mesh has faces: its arrays grow as filled and are freed, so the
  // pending cells hold no more than their triangles.
  std::vector<Tri> Take(size_t want) {
    std::vector<Tri> v;
    if (!axes_) return v;
    if (spares_.empty()) {
      v.reserve(want);
      return v;
    }
    size_t pick = 0;
    for (size_t i = 1; i < spares_.size(); i++) {
      const size_t c = spares_[i].capacity(), best = spares_[pick].capacity();
      if (best < want ? c > best : c >= want && c < best) pick = i;
    }
    v = std::move(spares_[pick]);
    spares_[pick] = std::move(spares_.back());
    spares_.pop_back();
    v.reserve(want);
    return v;
  }
  void Give(std::vector<Tri>& v) {
    v.clear();
    if (axes_ && spares_.size() < 32) spares_.push_back(std::move(v));
    v = std::vector<Tri>();
  }

  // The queries of a node's cell parted: front ones first; the split point.
  size_t Part(const CBSPNode& node, const Work& w) {
    if (!batch_) return w.q0;
    auto mid = std::partition(batch_->order.begin() + (ptrdiff_t)w.q0, batch_->order.begin() + (ptrdiff_t)w.q1,
                              [&](int q) { return batch_->Front(node, q); });
    return (size_t)(mid - batch_->order.begin());
  }
  void Answer(size_t q0, size_t q1, bool in) {
    if (batch_)
      for (size_t k = q0; k < q1; k++) batch_->in[(size_t)batch_->order[k]] = in;
  }
  // A side holding triangles: its cell goes on the stack unless a batch
  // has no query there.
  void Pending(std::vector<Tri>& tris, CBSPNode** slot, size_t axisBelow, size_t q0, size_t q1) {
    if (batch_ && q0 == q1) Give(tris);
    else stack_.push_back({std::move(tris), slot, axisBelow, q0, q1});
  }

  // Halves the cell by the axis plane; false, with the cell untouched, when
  // the plane leaves one side empty.
  bool SplitByAxis(Work& w, int axis, float pos) {
    const CPlane plane{axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f, -pos};
    std::vector<Tri> front = Take(w.tris.size()), back = Take(w.tris.size());
    for (const Tri& tr : w.tris) {
      if (const int side = WholeSide(tol_, tr.t, plane); side >= 0) {
        (side ? front : back).push_back(tr);
        continue;
      }
      Piece pieces[3];
      int np = SplitSolid(tol_, tr.t, plane, pieces);
      for (int i = 0; i < np; i++) (pieces[i].front ? front : back).push_back({pieces[i].t, tr.group});
    }
    if (front.empty() || back.empty()) {
      Give(front);
      Give(back);
      return false;
    }
    CBSPNode* node = new CBSPNode;
    node->type = BSPV_SPLIT;
    node->a = plane.a, node->b = plane.b, node->c = plane.c, node->d = plane.d;
    *w.slot = node;
    Give(w.tris);
    const size_t mid = Part(*node, w);
    Pending(back, &node->right, leaf_, mid, w.q1);
    Pending(front, &node->left, leaf_, w.q0, mid);
    return true;
  }

  // With axis planes, a triangle or a piece of a cut can be a thin strip
  // along a group plane's line, all corners within the tolerance of the
  // plane though the strip is not parallel to it: it would count as
  // behind the plane and split a cell it does not bound, so it is left out
  // (a tree of whole faces meets none: a neighbour's far corner is off the
  // plane, and the cut snaps its pieces to the corners).
  static bool Across(const CVector& m, const CVector& n) {
    const float c = dot(m, n);
    return c * c < (1 - 1e-6f) * dot(m, m) * dot(n, n);
  }

  // Splits the cell by the plane of its first triangle's group, whose own
  // triangles go to neither side; an empty side is a leaf.
  void SplitByGroup(Work& w) {
    const int first = w.tris[0].group;
    const CVector& n = normals_[(size_t)first];
    CBSPNode* node = new CBSPNode;
    node->type = BSPV_SPLIT;
    node->a = n.x, node->b = n.y, node->c = n.z;
    node->d = -dot(n, w.tris[0].t.p0);
    *w.slot = node;
    const CPlane plane{node->a, node->b, node->c, node->d};
    std::vector<Tri> front = Take(w.tris.size()), back = Take(w.tris.size() / 4);
    for (const Tri& tr : w.tris) {
      if (tr.group == first) continue;
      const bool across = axes_ && Across(normals_[(size_t)tr.group], n);
      auto flat = [&](const CTriangle& t) {
        return across && std::fabs(plane.Distance(t.p0)) <= onPlane_ && std::fabs(plane.Distance(t.p1)) <= onPlane_ &&
               std::fabs(plane.Distance(t.p2)) <= onPlane_;
      };
      if (const int side = WholeSide(tol_, tr.t, plane); side >= 0) {
        if (!flat(tr.t)) (side ? front : back).push_back(tr);
        continue;
      }
      Piece pieces[3];
      int np = SplitSolid(tol_, tr.t, plane, pieces);
      for (int i = 0; i < np; i++) {
        const CTriangle& t = pieces[i].t;
        if (flat(t)) continue;
        (pieces[i].front ? front : back).push_back({t, tr.group});
      }
    }
    Give(w.tris);
    const size_t mid = Part(*node, w);
    if (back.empty()) {
      node->right = Leaf(BSPV_IN);
      Answer(mid, w.q1, true);
      Give(back);
    } else Pending(back, &node->right, w.axisBelow, mid, w.q1);
    if (front.empty()) {
      node->left = Leaf(BSPV_OUT);
      Answer(w.q0, mid, false);
      Give(front);
    } else Pending(front, &node->left, w.axisBelow, w.q0, mid);
  }

  const std::vector<CVector>& normals_;
  const float tol_;
  const size_t leaf_;
  QueryBatch* const batch_;
  const bool axes_;
  const float onPlane_;
  std::vector<std::vector<Tri>> spares_;
  std::vector<Work> stack_;
  AxisScratch scratch_;
};

CBSPNode* BuildTree(std::vector<Tri> all, const std::vector<CVector>& normals, float tol, size_t leaf,
                    QueryBatch* batch = nullptr) {
  return TreeBuilder(normals, tol, leaf, batch).Build(std::move(all));
}

CBSPNode* BuildGroups(std::vector<Group> start, float tol) {
  std::vector<CVector> normals;
  std::vector<Tri> all;
  for (const Group& g : start) {
    for (const CTriangle& t : g.triangles) all.push_back({t, (int)normals.size()});
    normals.push_back(g.normal);
  }
  return BuildTree(std::move(all), normals, tol, SIZE_MAX);
}

// Every edge of the mesh, corners matched by transformed position, is met
// as often in one direction as in the other.
bool ClosedByPosition(const CObject3D* M) {
  // Vertices of one position share an id, ids rising with the position
  // (x, then y, then z; the zeros' signs dropped). The positions are sorted
  // in a compact copy: the vertex records are far apart in memory.
  struct Key {
    float x, y, z;
    int vertex;
    bool operator<(const Key& o) const { return std::tie(x, y, z) < std::tie(o.x, o.y, o.z); }
    bool operator!=(const Key& o) const { return x != o.x || y != o.y || z != o.z; }
  };
  std::vector<Key> order((size_t)M->nVertices);
  for (int i = 0; i < M->nVertices; i++) {
    const CVector& p = M->Vertices[i].Calc;
    order[(size_t)i] = {p.x + 0.0f, p.y + 0.0f, p.z + 0.0f, i};
  }
  std::sort(order.begin(), order.end());
  std::vector<uint32_t> id((size_t)M->nVertices);
  uint32_t next = 0;
  for (size_t k = 0; k < order.size(); k++) {
    if (k > 0 && order[k] != order[k - 1]) next++;
    id[(size_t)order[k].vertex] = next;
  }
  // Each edge once, keyed by its unordered corner pair with its direction
  // in the lowest bit (ids are below 2^31): one sort, then every pair must
  // be met as often each way.
  std::vector<uint64_t> edges;
  edges.reserve(3 * (size_t)M->nFaces);
  for (int f = 0; f < M->nFaces; f++) {
    const CFace& F = M->Faces[f];
    const int c[3] = {F.n0, F.n1, F.n2};
    for (int e = 0; e < 3; e++) {
      const int a = c[e], b = c[(e + 1) % 3];
      if (a < 0 || b < 0 || a >= M->nVertices || b >= M->nVertices) return false;
      const uint64_t ia = id[(size_t)a], ib = id[(size_t)b];
      if (ia == ib) continue;
      edges.push_back(ia < ib ? ia << 33 | ib << 1 : ib << 33 | ia << 1 | 1);
    }
  }
  std::sort(edges.begin(), edges.end());
  for (size_t k = 0; k < edges.size();) {
    const uint64_t pair = edges[k] >> 1;
    size_t balance = 0, end = k;
    for (; end < edges.size() && edges[end] >> 1 == pair; end++) balance += (edges[end] & 1) ? 1 : 0;
    if (2 * balance != end - k) return false;
    k = end;
  }
  return true;
}

int LeafOf(const CBSPNode* n, const CVector& p, float threshold) {
  while (n && n->type == BSPV_SPLIT) n = n->Distance(p) > threshold ? n->left : n->right;
  return n ? n->type : 0;
}

}  // namespace

namespace {

// The planar groups of the faces whose tag is 0, in seed order: each seed
// face's coplanar patch (`grouped`) or the face alone, tagged with its
// group number; slivers left out of the triangles. The triangles of all
// groups lie in one array, each group's together in face order; a group
// left without triangles takes no normal.
struct Groups {
  std::vector<Tri> tris;
  std::vector<CVector> normals;
};

Groups CollectGroups(CObject3D* M, float o, bool grouped, bool prepared = false) {
  if (!prepared) {
    M->Calculate();
    M->SetF012();
  }
  if (!grouped)
    for (int i = 0; i < M->nFaces; i++)
      if (M->Faces[i].Norm.NormeCarree() < 0.25f) M->Faces[i].tag = -1;
  // The fills only take faces still at tag 0, so a group's faces are the
  // faces its fill tagged, whenever they are gathered: all tags first, then
  // one counting pass to gather them in face order.
  std::vector<int> seeds;  // face of each group number - 1
  for (int seed = 0; seed < M->nFaces; seed++) {
    CFace& S = M->Faces[seed];
    if (S.tag != 0 || (grouped && S.Norm.NormeCarree() < 0.25f)) continue;
    const int g = (int)seeds.size() + 1;
    if (grouped) M->TagSetHCoplanarFaces(seed, seed, g);
    S.tag = g;
    seeds.push_back(seed);
  }
  const size_t ng = seeds.size();
  std::vector<size_t> start(ng + 1, 0);  // group k's faces: members[start[k] .. start[k + 1])
  std::vector<int> members;
  if (grouped) {
    auto group = [&](int i) {
      const int t = M->Faces[i].tag;
      return t >= 1 && (size_t)t <= ng ? (size_t)t : 0;
    };
    for (int i = 0; i < M->nFaces; i++)
      if (const size_t g = group(i)) start[g]++;
    for (size_t k = 0; k < ng; k++) start[k + 1] += start[k];
    members.resize(start[ng]);
    std::vector<size_t> fill(start.begin(), start.end() - 1);
    for (int i = 0; i < M->nFaces; i++)
      if (const size_t g = group(i)) members[fill[g - 1]++] = i;
  } else {
    members = seeds;
    for (size_t k = 0; k <= ng; k++) start[k] = k;
  }
  Groups out;
  out.tris.reserve(members.size());
  for (size_t k = 0; k < ng; k++) {
    const int number = (int)out.normals.size();
    bool any = false;
    for (size_t m = start[k]; m < start[k + 1]; m++) {
      const CFace& F = M->Faces[members[m]];
      const CVector &P0 = F.v0->Calc, &P1 = F.v1->Calc, &P2 = F.v2->Calc;
      if (!NotSliver(P0, P1, P2)) continue;
      out.tris.push_back({o >= 0 ? CTriangle{P0, P2, P1} : CTriangle{P0, P1, P2}, number});
      any = true;
    }
    if (any) out.normals.push_back(M->Faces[seeds[k]].NormCalc * o);
  }
  return out;
}

// Cells of more triangles than kQueryLeaf are halved by axis planes in the
// tree for queries; the trees of meshes of fewer than kQueryAxesFrom
// triangles are built of group planes alone. Larger leaves mean fewer cuts
// (each cut of a triangle makes three pieces) and longer descents.
constexpr size_t kQueryLeaf = 64;
constexpr size_t kQueryAxesFrom = 64;

}  // namespace

void CBSPVolumic::Build(CObject3D* M, float o, float tol) {
  Groups g = CollectGroups(M, o, grouped);
  root = BuildTree(std::move(g.tris), g.normals, tol, SIZE_MAX);
}

namespace {

CBSPNode* QueryTree(CObject3D* M, float o, float tol, bool grouped, bool prepared, QueryBatch* batch) {
  Groups g = CollectGroups(M, o, grouped, prepared);
  const bool axes = g.tris.size() >= kQueryAxesFrom && ClosedByPosition(M);
  return BuildTree(std::move(g.tris), g.normals, tol, axes ? kQueryLeaf : SIZE_MAX, batch);
}

}  // namespace

void CBSPVolumic::BuildForQueries(CObject3D* M, float o, float tol, bool prepared) {
  root = QueryTree(M, o, tol, grouped, prepared, nullptr);
}

void CBSPVolumic::AnswerQueries(CObject3D* M, float o, float tol, bool prepared, const std::vector<CBSPQuery>& queries,
                                float x, std::vector<uint8_t>& in) {
  Free();
  in.assign(queries.size(), 0);
  QueryBatch batch{queries.data(), x, std::vector<int>(queries.size()), in};
  for (size_t k = 0; k < queries.size(); k++) batch.order[k] = (int)k;
  // The tree is partial (sides no query took are null): no use past here.
  FreeNode(QueryTree(M, o, tol, grouped, prepared, &batch));
}

CBSPNode* CBSPVolumic::BuildNode(CList<CTriangles>* list, float tol) {
  std::vector<Group> groups;
  for (CElement<CTriangles>* e = list ? list->first : nullptr; e; e = e->next) {
    Group g{{}, e->data.normal};
    for (CElement<CTriangle>* t = e->data.triangles.first; t; t = t->next) g.triangles.push_back(t->data);
    if (!g.triangles.empty()) groups.push_back(std::move(g));
  }
  return BuildGroups(std::move(groups), tol);
}

bool CBSPVolumic::Inside(const CVector& p) const { return root && LeafOf(root, p, -SMALLF) == BSPV_IN; }

bool CBSPVolumic::Outside(const CVector& p) const { return root && LeafOf(root, p, -SMALLF) != BSPV_IN; }

bool CBSPVolumic::FaceInside(CBSPNode* start, const CFace* f, float tol) {
  if (!start) return false;
  CBSPNode* n = start;
  while (n->type == BSPV_SPLIT) {
    if (n == root) centre = (f->v0->Calc + f->v1->Calc + f->v2->Calc) * 0.33333334f;
    n = n->Distance(centre) > tol * SMALLF ? n->left : n->right;
    if (!n) return false;
  }
  return n->type == BSPV_IN;
}

bool CBSPVolumic::ShortFaceInside(const CBSPNode* start, const CShortFaceMap* f) const {
  const CVector c0 = vertexMaps[f->index[0]].calc, c1 = vertexMaps[f->index[1]].calc,
                c2 = vertexMaps[f->index[2]].calc;
  const CBSPNode* n = start;
  while (n && n->type == BSPV_SPLIT) {
    CVector nrm{n->a, n->b, n->c};
    float s = dot(nrm, c0 + c1 + c2) * 0.33333334f + n->d;
    n = s > 0 ? n->left : n->right;
  }
  return n && n->type == BSPV_IN;
}

void CBSPVolumic::ListePlans(const CBSPNode* node) {
  std::vector<const CBSPNode*> stack;
  if (node) stack.push_back(node);
  while (!stack.empty()) {
    const CBSPNode* n = stack.back();
    stack.pop_back();
    if (n->type != BSPV_SPLIT) continue;
    bool known = false;
    for (CElement<CPlane>* e = plans.first; e && !known; e = e->next) {
      const CPlane& q = e->data;
      float dn = n->a * q.a + n->b * q.b + n->c * q.c;
      known = (dn > 1 - SMALLF && std::fabs(n->d - q.d) < SMALLF) || (dn < SMALLF - 1 && std::fabs(n->d + q.d) < SMALLF);
    }
    if (!known) {
      CPlane p{n->a, n->b, n->c, n->d};
      p.Normalise();
      plans.Add(p);
    }
    if (n->right) stack.push_back(n->right);
    if (n->left) stack.push_back(n->left);
  }
}

void CBSPVolumic::FreeNode(CBSPNode* node) {
  std::vector<CBSPNode*> stack;
  if (node) stack.push_back(node);
  while (!stack.empty()) {
    CBSPNode* n = stack.back();
    stack.pop_back();
    if (n->type == BSPV_SPLIT) {
      if (n->left) stack.push_back(n->left);
      if (n->right) stack.push_back(n->right);
    }
    delete n;
  }
}

void CBSPVolumic::Free() {
  plans.Free();
  FreeNode(root);
  root = nullptr;
}

void DecoupeTRIANGLE(float tol, const CTriangle* t, float a, float b, float c, float d, CList<CTriangle>* front,
                     CList<CTriangle>* back) {
  Piece pieces[3];
  int n = SplitSolid(tol, *t, CPlane{a, b, c, d}, pieces);
  for (int i = 0; i < n; i++) (pieces[i].front ? front : back)->Add(pieces[i].t);
}
