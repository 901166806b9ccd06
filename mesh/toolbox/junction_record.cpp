// The junction record: loading a mesh's selected open border into it as
// edge records and closed loops, and the lookups the stitching makes on them.
#include <cmath>

#include "mesh/object3d.h"
#include "mesh/toolbox/junction.h"
#include "mesh/toolbox/junction_passes.h"
#include "mesh/toolbox/junction_grid.h"

Junction JUNK;

using junction::Same;
using junction::Dist;
using junction::Unit;
using junction::CornerCalc;
using junction::EdgeLink;
using junction::CornerIndex;

namespace {

constexpr float kSearchStart = 1000000.0f;





bool selected(const CObject3D* o, int v) { return o->Vertices[v].Fixed != 0; }

}  // namespace

// Walks the free records from the loop's current end until it closes on its
// first point. The loop keeps one slot free past its points, so that the
// stitching can repeat its first two points after dropping the closing one.
static bool walk_loop(Junction& J, int side, int chain, int steps, bool& full) {
  CVector* pts = J.Pts[side][chain];
  CVector* nrm = J.Nrm[side][chain];
  int& n = J.nPts[side][chain];
  const CVector start = pts[0];
  for (int step = 0; step < steps; step++) {
    int found = -1;
    for (int r = 0; r < J.nArr && found < 0; r++) {
      JunctionEdge& e = J.Arr[r];
      if (e.used) continue;
      if (Same(e.P0, pts[n - 1])) J.Cur = e.P1, found = r;
      else if (Same(e.P1, pts[n - 1])) J.Cur = e.P0, found = r;
    }
    if (found < 0) return false;
    if (n >= JUNCTION_POINTS - 2) {
      full = true;
      return false;
    }
    J.CurN = J.Arr[found].N;
    J.Arr[found].used = 1;
    J.Arr[found].chain = chain;
    pts[n] = J.Cur;
    nrm[n] = J.CurN;
    n++;
    if (Same(J.Cur, start)) return true;
  }
  return false;
}

static void start_loop(Junction& J, int side, int chain, int record) {
  JunctionEdge& e = J.Arr[record];
  e.used = 1;
  e.chain = chain;
  J.Pts[side][chain][0] = e.P0;
  J.Pts[side][chain][1] = e.P1;
  J.Nrm[side][chain][0] = J.Nrm[side][chain][1] = e.N;
  J.nPts[side][chain] = 2;
}

int Junction::ARRupload(CObject3D* o, int side, float s) {
  if (!o || side < 0 || side > 1) return 0;
  const int first = nArr;
  o->Calculate();
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    const int v[3] = {F.n0, F.n1, F.n2};
    F.tag = (selected(o, v[0]) || selected(o, v[1]) || selected(o, v[2])) ? 1 : 0;
    for (int e = 0; e < 3; e++) {
      const int a = v[e], b = v[(e + 1) % 3];
      if (EdgeLink(F, e) >= 0 || !selected(o, a) || !selected(o, b)) continue;
      // A border beyond the record's room is refused whole.
      if (nArr >= JUNCTION_EDGES) {
        nArr = first;
        return 0;
      }
      JunctionEdge& r = Arr[nArr++];
      r.P0 = s < 0 ? o->Vertices[a].Calc : o->Vertices[b].Calc;
      r.P1 = s < 0 ? o->Vertices[b].Calc : o->Vertices[a].Calc;
      r.N = F.NormCalc;
      r.used = 0;
      r.chain = -1;
      r.side = side;
    }
  }
  const int added = nArr - first;
  if (added == 0) return 0;
  // A loop beyond a chain's room is refused whole too: the record's counts
  // go back to what they were.
  const int before[2] = {nPts[side][0], nPts[side][1]};
  bool full = false;
  auto refuse = [&] {
    if (full) nArr = first, nPts[side][0] = before[0], nPts[side][1] = before[1];
    return 0;
  };
  start_loop(*this, side, 0, first);
  nPts[side][1] = 0;
  if (!walk_loop(*this, side, 0, 2 * added, full)) return refuse();
  int next = -1;
  for (int r = first; r < nArr && next < 0; r++)
    if (!Arr[r].used) next = r;
  if (next < 0) return 1;
  start_loop(*this, side, 1, next);
  return walk_loop(*this, side, 1, 2 * added, full) ? 2 : refuse();
}

void Junction::CalcNormals(CObject3D* o, int side, int chain) {
  if (!o) return;
  const float sign = o->Status == 0 ? 1.0f : -1.0f;
  for (int i = 0; i < nPts[side][chain]; i++) {
    CVector sum{0, 0, 0};
    const CVector& p = Pts[side][chain][i];
    for (int v = 0; v < o->nVertices; v++)
      if (o->Vertices[v].Fixed != 0 && Same(o->Vertices[v].Calc, p)) sum += o->Vertices[v].NormCalc;
    Nrm[side][chain][i] = Unit(sum) * sign;
  }
}

int Junction::ARRgetCloserNADX(int side, int chain, const CVector& from, const CVector& normal,
                               const CVector& towards, const JunctionTri*, int) const {
  const CVector dir = Unit(towards - from);
  float best = kSearchStart;
  int at = -1;
  for (int i = 0; i < nPts[side][chain]; i++) {
    const CVector& p = Pts[side][chain][i];
    if (normal.dot(Nrm[side][chain][i]) <= -0.5f) continue;
    if (Unit(p - from).dot(dir) >= 0.97f) continue;
    const float d = (p - from).NormeCarree();
    if (d < best) best = d, at = i;
  }
  return at;
}

int Junction::ARRgetCloserTag(int side, int chain, const CVector& p) const {
  float best = kSearchStart;
  int at = -1;
  for (int i = 0; i < nPts[side][chain]; i++) {
    if (Flag[side][chain][i] == 0) continue;
    const float d = (Pts[side][chain][i] - p).NormeCarree();
    if (d < best) best = d, at = i;
  }
  return at;
}

int Junction::Closest(int side, int chain, const CVector& p) const {
  float best = kSearchStart;
  int at = -1;
  for (int i = 0; i < nPts[side][chain]; i++) {
    const float d = (Pts[side][chain][i] - p).NormeCarree();
    if (d < best) best = d, at = i;
  }
  return at;
}

int Junction::getArr(const CVector& p, const CVector& q) const {
  if (Grid) return Grid->EdgeRecord(p, q);
  for (int r = 0; r < nArr; r++) {
    const JunctionEdge& e = Arr[r];
    const int hits = Same(q, e.P1) + Same(q, e.P0) + Same(p, e.P1) + Same(p, e.P0);
    if (hits == 2) return r;
  }
  return -1;
}

// ---- triangle tests ----

CVector Junction::Norm(const CVector& p, const CVector& q, const CVector& r) { return Unit(cross(q - p, r - p)); }

static bool segment_through(const CVector& a, const CVector& b, const CVector& c, const CVector& d, const CVector& e,
                            float margin) {
  const CVector n = Junction::Norm(a, b, c);
  const float k = n.dot(a);
  const float dd = n.dot(d) - k, de = n.dot(e) - k;
  if (!(dd * de < 0)) return false;
  const float t = dd / (dd - de);
  const CVector x = d + (e - d) * t;
  const CVector* T[3] = {&a, &b, &c};
  for (int i = 0; i < 3; i++) {
    const CVector& ti = *T[i];
    const CVector& tj = *T[(i + 1) % 3];
    if (!(n.dot(cross(x - ti, tj - ti)) < -margin)) return false;
  }
  return true;
}

bool Junction::Intersect3(const CVector& a, const CVector& b, const CVector& c, const CVector& d, const CVector& e) {
  return segment_through(a, b, c, d, e, SMALLF);
}

bool Junction::TriArr(const CVector& a, const CVector& b, const CVector& c, const CVector& d, const CVector& e) {
  return segment_through(a, b, c, d, e, SMALLF2);
}

bool Junction::TriTri(const CVector& a0, const CVector& a1, const CVector& a2, const CVector& b0, const CVector& b1,
                      const CVector& b2) {
  const CVector* A[3] = {&a0, &a1, &a2};
  const CVector* B[3] = {&b0, &b1, &b2};
  int hits = 0;
  for (auto* p : A)
    for (auto* q : B) hits += Same(*p, *q);
  if (hits == 3) return true;
  return TriArr(a0, a1, a2, b0, b1) || TriArr(a0, a1, a2, b1, b2) || TriArr(a0, a1, a2, b2, b0) ||
         TriArr(b0, b1, b2, a0, a1) || TriArr(b0, b1, b2, a1, a2) || TriArr(b0, b1, b2, a2, a0);
}

bool Junction::Tri2Tri(const CVector& a, const CVector& b, const CVector& c, const CVector& d, const CVector& e) {
  const CVector* T[3] = {&a, &b, &c};
  for (int i = 0; i < 3; i++) {
    const CVector& u = *T[i];
    const CVector& v = *T[(i + 1) % 3];
    if ((Same(d, u) && Same(e, v)) || (Same(d, v) && Same(e, u))) return true;
  }
  return false;
}

// The six segment tests of one face against one triangle.
static bool face_crosses(const CVector& f0, const CVector& f1, const CVector& f2, const CVector& a, const CVector& b,
                         const CVector& c) {
  return Junction::Intersect3(f0, f1, f2, a, b) || Junction::Intersect3(f0, f1, f2, b, c) ||
         Junction::Intersect3(f0, f1, f2, c, a) || Junction::Intersect3(a, b, c, f0, f1) ||
         Junction::Intersect3(a, b, c, f1, f2) || Junction::Intersect3(a, b, c, f2, f0);
}

bool Junction::Intersect(const CObject3D* o, const CVector& a, const CVector& b, const CVector& c) {
  if (!o) return false;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (face_crosses(CornerCalc(o, F, 0), CornerCalc(o, F, 1), CornerCalc(o, F, 2), a, b, c)) return true;
  }
  return false;
}

// The holders of edge p-q among the first n triangles: their count and the
// first one. With the grid of the running call (whose list this is) only
// the triangles with a corner near p are looked at.
struct Holders {
  int count = 0;
  int first = -1;
};

static Holders holders(const JunctionGrid* grid, const JunctionTri* list, int n, const CVector& p, const CVector& q) {
  Holders h;
  auto see = [&](int i) {
    if (i >= n || !Junction::Tri2Tri(list[i][0], list[i][1], list[i][2], p, q)) return;
    if (h.count++ == 0 || i < h.first) h.first = i;
  };
  if (grid) {
    grid->EachCornerAt(p, see);
  } else {
    for (int i = 0; i < n; i++) see(i);
  }
  return h;
}

// Two different triangles hold the edges (x0, x1) and (y0, y1).
static bool two_holders(const JunctionGrid* grid, const JunctionTri* list, int n, const CVector& x0,
                        const CVector& x1, const CVector& y0, const CVector& y1) {
  if (grid) {
    const Holders hx = holders(grid, list, n, x0, x1), hy = holders(grid, list, n, y0, y1);
    return hx.count > 0 && hy.count > 0 && !(hx.count == 1 && hy.count == 1 && hx.first == hy.first);
  }
  for (int i = 0; i < n; i++) {
    if (!Junction::Tri2Tri(list[i][0], list[i][1], list[i][2], x0, x1)) continue;
    for (int j = 0; j < n; j++)
      if (j != i && Junction::Tri2Tri(list[j][0], list[j][1], list[j][2], y0, y1)) return true;
  }
  return false;
}

bool Junction::incorrect(const JunctionTri* list, int n, const CVector& a, const CVector& b, const CVector& d) const {
  // For each border edge of the candidate, its two other edges X and Y.
  if (getArr(a, b) >= 0 && two_holders(Grid, list, n, a, d, b, d)) return false;
  if (getArr(b, d) >= 0 && two_holders(Grid, list, n, a, b, a, d)) return false;
  if (getArr(d, a) >= 0 && two_holders(Grid, list, n, d, b, a, b)) return false;
  return true;
}

bool Junction::complet(const JunctionTri* list, int n, const CVector& a, const CVector& b, const CVector& d) const {
  // For each candidate edge in the order AB, BD, DA: its two other edges.
  const CVector* E[3][2] = {{&a, &b}, {&b, &d}, {&d, &a}};
  const CVector* X[3][2] = {{&a, &d}, {&a, &b}, {&d, &b}};
  const CVector* Y[3][2] = {{&b, &d}, {&a, &d}, {&a, &b}};
  int c1 = 0, c2 = 0;
  for (int s = 0; s < 3; s++) {
    if (n <= 0 || getArr(*E[s][0], *E[s][1]) < 0) continue;
    const int hx = holders(Grid, list, n, *X[s][0], *X[s][1]).count;
    const int hy = holders(Grid, list, n, *Y[s][0], *Y[s][1]).count;
    c1 += hx;
    c2 += hy;
    if (c1 < 2 && c2 < 2 && n >= 2 && (hx > 0 || hy > 0)) return false;
  }
  return true;
}

bool Junction::triexist(const JunctionTri* list, int n) const {
  const CVector& a = list[n][0];
  const CVector& b = list[n][1];
  const CVector& c = list[n][2];
  if (CrossesObjects(a, b, c)) return true;
  // With the grid of the running call, the list is the call's own and the
  // grid holds its first n triangles.
  if (Grid) {
    if (Grid->Conflicts(a, b, c)) return true;
  } else {
    for (int i = 0; i < n; i++)
      if (TriTri(list[i][0], list[i][1], list[i][2], a, b, c)) return true;
  }
  return Same(a, b) || Same(b, c) || Same(c, a);
}

bool Junction::CrossesObject(int side, const CVector& a, const CVector& b, const CVector& c) const {
  if (Grid) return Grid->Crosses(side, a, b, c);
  return Intersect(side == 0 ? ObjA : ObjB, a, b, c);
}

void Junction::Keep(const JunctionTri& t) {
  if (Grid) Grid->Keep(t);
}

bool Junction::CrossesObjects(const CVector& a, const CVector& b, const CVector& c) const {
  return CrossesObject(1, a, b, c) || CrossesObject(0, a, b, c);
}
