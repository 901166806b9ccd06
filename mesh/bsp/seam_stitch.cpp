#include "mesh/bsp/seam_stitch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/matrix.h"
#include "mesh/alloc.h"
#include "mesh/bsp/flat_table.h"
#include "mesh/object3d.h"

namespace {

using mesh_bsp::FlatTable;

struct SeamPos {
  float x, y, z;
  bool operator==(const SeamPos& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator<(const SeamPos& o) const {
    if (x != o.x) return x < o.x;
    if (y != o.y) return y < o.y;
    return z < o.z;
  }
};

SeamPos PosOf(const CVector& v) { return {v.x + 0.0f, v.y + 0.0f, v.z + 0.0f}; }  // -0 reads as 0

uint64_t BitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

struct SeamPosHash {
  size_t operator()(const SeamPos& p) const {
    uint64_t h = BitsOf(p.x) * 0x9E3779B97F4A7C15ull;
    h ^= BitsOf(p.y) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    h ^= BitsOf(p.z) + 0x85EBCA77C2B2AE63ull + (h << 6) + (h >> 2);
    return (size_t)h;
  }
};

struct SeamEdge {
  SeamPos a, b;  // a < b
  bool operator==(const SeamEdge& o) const { return a == o.a && b == o.b; }
};

struct SeamEdgeHash {
  size_t operator()(const SeamEdge& e) const { return SeamPosHash()(e.a) * 31 + SeamPosHash()(e.b); }
};

SeamEdge EdgeOf(const CVector& p, const CVector& q) {
  SeamPos a = PosOf(p), b = PosOf(q);
  if (b < a) std::swap(a, b);
  return {a, b};
}

// How often each undirected edge (by position) is met.
class EdgeCounts {
 public:
  void clear() {
    table_.clear();
    count_.clear();
  }
  void reserve(size_t n) { table_.reserve(n); }
  void add(const SeamEdge& e) {
    bool added;
    const int i = table_.insert(e, added);
    if (added) count_.push_back(0);
    count_[(size_t)i]++;
  }
  // The times e is met (0: never).
  int count(const SeamEdge& e) const {
    const int i = table_.find(e);
    return i < 0 ? 0 : count_[(size_t)i];
  }
  // Calls visit(edge) for every edge met once.
  template <class Visit>
  void open(Visit visit) const {
    for (size_t i = 0; i < count_.size(); i++)
      if (count_[i] == 1) visit(table_.keys()[i]);
  }

 private:
  FlatTable<SeamEdge, SeamEdgeHash> table_;
  std::vector<int> count_;
};

void CountEdges(const CObject3D* o, EdgeCounts& uses) {
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const CVector* c[3] = {&o->Vertices[F.n0].Calc, &o->Vertices[F.n1].Calc, &o->Vertices[F.n2].Calc};
    for (int k = 0; k < 3; k++) uses.add(EdgeOf(*c[k], *c[(k + 1) % 3]));
  }
}

// The edges met once: a table far smaller than the counts, for the lookups
// of every face's edges.
using OpenEdges = FlatTable<SeamEdge, SeamEdgeHash>;

void FindOpenEdges(const EdgeCounts& uses, OpenEdges& open) {
  open.clear();
  bool added;
  uses.open([&](const SeamEdge& e) { open.insert(e, added); });
}

// The open edges' corners, each place once, in position order.
std::vector<SeamPos> OpenCorners(const EdgeCounts& uses) {
  std::vector<SeamPos> corners;
  uses.open([&](const SeamEdge& e) { corners.push_back(e.a), corners.push_back(e.b); });
  std::sort(corners.begin(), corners.end());
  corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
  return corners;
}

double Dist2(const SeamPos& p, const SeamPos& q) {
  const double dx = (double)p.x - q.x, dy = (double)p.y - q.y, dz = (double)p.z - q.z;
  return dx * dx + dy * dy + dz * dz;
}

// The model position of a calculated one, through the mesh's placement.
struct Unplace {
  bool identity;
  CMatrix inv;
  explicit Unplace(const CObject3D* o) {
    identity = o->Rot.x == 0 && o->Rot.y == 0 && o->Rot.z == 0 && o->Coo.x == 0 && o->Coo.y == 0 && o->Coo.z == 0;
    if (!identity) inv.Inverse4x4(o->PlacementMatrix());
  }
  CVector operator()(const CVector& c) const { return identity ? c : c * inv; }
};

bool Stitchable(const CObject3D* o) { return o && o->nKeys == 0 && o->nFaces > 0 && o->Vertices && o->Faces; }

// Open corners within tol of an earlier one take its position (in both
// meshes, every vertex at the moved position). Returns the moves.
int SnapOpenCorners(CObject3D* const* meshes, int n, const EdgeCounts& uses, double tol) {
  const std::vector<SeamPos> corners = OpenCorners(uses);
  // Sweep along x: each corner joins the first earlier representative within
  // tol (representatives are never moved, so the clusters do not chain).
  std::unordered_map<SeamPos, SeamPos, SeamPosHash> moved;
  std::vector<SeamPos> reps;
  const double tol2 = tol * tol;
  size_t lo = 0;
  for (const SeamPos& p : corners) {
    while (lo < reps.size() && reps[lo].x < p.x - tol) lo++;
    bool joined = false;
    for (size_t r = lo; r < reps.size(); r++)
      if (Dist2(reps[r], p) < tol2) {
        moved.emplace(p, reps[r]);
        joined = true;
        break;
      }
    if (!joined) reps.push_back(p);  // reps stay sorted by x: corners are
  }
  if (moved.empty()) return 0;
  int moves = 0;
  for (int m = 0; m < n; m++) {
    CObject3D* o = meshes[m];
    const Unplace unplace(o);
    for (int i = 0; i < o->nVertices; i++) {
      CVertex& v = o->Vertices[i];
      auto it = moved.find(PosOf(v.Calc));
      if (it == moved.end()) continue;
      v.Calc.Init(it->second.x, it->second.y, it->second.z);
      v.Stok = unplace(v.Calc);
      moves++;
    }
  }
  return moves;
}

// The open corner strictly inside segment p-q (within tol of it and farther
// than tol from both ends) nearest to p, or -1.
int PointOnEdge(const std::vector<SeamPos>& pts, const SeamPos& p, const SeamPos& q, double tol, double& tOut) {
  const double lo = std::min(p.x, q.x) - tol, hi = std::max(p.x, q.x) + tol;
  auto first = std::lower_bound(pts.begin(), pts.end(), lo, [](const SeamPos& s, double x) { return s.x < x; });
  const double dx = (double)q.x - p.x, dy = (double)q.y - p.y, dz = (double)q.z - p.z;
  const double len2 = dx * dx + dy * dy + dz * dz;
  if (!(len2 > 4 * tol * tol)) return -1;
  const double tol2 = tol * tol;
  int best = -1;
  double bestT = 2;
  for (auto it = first; it != pts.end() && it->x <= hi; ++it) {
    const SeamPos& s = *it;
    if (s.y < std::min(p.y, q.y) - tol || s.y > std::max(p.y, q.y) + tol) continue;
    if (s.z < std::min(p.z, q.z) - tol || s.z > std::max(p.z, q.z) + tol) continue;
    if (Dist2(s, p) < tol2 || Dist2(s, q) < tol2) continue;
    const double t = (((double)s.x - p.x) * dx + ((double)s.y - p.y) * dy + ((double)s.z - p.z) * dz) / len2;
    if (t <= 0 || t >= 1) continue;
    const double ex = p.x + t * dx - s.x, ey = p.y + t * dy - s.y, ez = p.z + t * dz - s.z;
    if (ex * ex + ey * ey + ez * ez >= tol2) continue;
    if (t < bestT) bestT = t, best = (int)(it - pts.begin());
  }
  tOut = bestT;
  return best;
}

CVector2 Lerp2(const CVector2& a, const CVector2& b, float t) {
  CVector2 r;
  r.Init(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
  return r;
}

CVector Lerp3(const CVector& a, const CVector& b, float t) {
  CVector r;
  r.Init(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
  return r;
}

// One face being split: its corners, their texture coordinates, and which
// of its edges lie on an open edge of the input.
struct SeamTri {
  int v[3];
  CVector2 mp[3];
  int open;  // bit k: edge v[k]-v[k+1]
};

// Splits the open edges of o at the open corners lying on them. Returns the
// number of splits.
int SplitOpenEdges(CObject3D* o, const OpenEdges& open, const std::vector<SeamPos>& pts, double tol) {
  // The working arrays are copied from o's at the first split; until then
  // o's own arrays are read (a face without a split stays as it is).
  std::vector<CVertex> verts;
  std::vector<CFace> faces;
  bool copied = false;
  auto calc = [&](int i) -> const CVector& { return copied ? verts[(size_t)i].Calc : o->Vertices[i].Calc; };
  const Unplace unplace(o);
  int splits = 0;
  std::vector<SeamTri> work;
  const size_t originalFaces = (size_t)o->nFaces;
  for (size_t f = 0; f < originalFaces; f++) {
    const CFace F = copied ? faces[f] : o->Faces[f];
    SeamTri t{{F.n0, F.n1, F.n2}, {F.mp0, F.mp1, F.mp2}, 0};
    for (int k = 0; k < 3; k++) {
      if (open.find(EdgeOf(calc(t.v[k]), calc(t.v[(k + 1) % 3]))) >= 0) t.open |= 1 << k;
    }
    if (!t.open) continue;
    work.assign(1, t);
    bool first = true;
    while (!work.empty()) {
      SeamTri cur = work.back();
      work.pop_back();
      int k = 0, at = -1;
      double s = 0;
      for (; k < 3 && at < 0; k++)
        if (cur.open & (1 << k)) at = PointOnEdge(pts, PosOf(calc(cur.v[k])), PosOf(calc(cur.v[(k + 1) % 3])), tol, s);
      if (at >= 0) {
        if (!copied) {
          verts.assign(o->Vertices, o->Vertices + o->nVertices);
          faces.assign(o->Faces, o->Faces + o->nFaces);
          copied = true;
        }
        k--;
        const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
        const CVertex& A = verts[cur.v[k]];
        const CVertex& B = verts[cur.v[k1]];
        const float u = (float)s;
        CVertex X = A;
        X.Calc.Init(pts[at].x, pts[at].y, pts[at].z);
        X.Stok = unplace(X.Calc);
        X.Calc2 = Lerp3(A.Calc2, B.Calc2, u);
        X.Norm = Lerp3(A.Norm, B.Norm, u);
        X.NormCalc = Lerp3(A.NormCalc, B.NormCalc, u);
        X.Map = Lerp2(A.Map, B.Map, u);
        X.Map2 = Lerp2(A.Map2, B.Map2, u);
        X.Diffuse = {A.Diffuse.r + (B.Diffuse.r - A.Diffuse.r) * u, A.Diffuse.g + (B.Diffuse.g - A.Diffuse.g) * u,
                     A.Diffuse.b + (B.Diffuse.b - A.Diffuse.b) * u, A.Diffuse.a + (B.Diffuse.a - A.Diffuse.a) * u};
        const int x = (int)verts.size();
        verts.push_back(X);
        const CVector2 mx = Lerp2(cur.mp[k], cur.mp[k1], u);
        const auto bit = [&](int e) { return (cur.open >> e) & 1; };
        SeamTri t1{{cur.v[k], x, cur.v[k2]}, {cur.mp[k], mx, cur.mp[k2]}, 1 | bit(k2) << 2};
        SeamTri t2{{x, cur.v[k1], cur.v[k2]}, {mx, cur.mp[k1], cur.mp[k2]}, 1 | bit(k1) << 1};
        work.push_back(t2);
        work.push_back(t1);
        splits++;
        continue;
      }
      CFace N = F;
      N.n0 = cur.v[0], N.n1 = cur.v[1], N.n2 = cur.v[2];
      N.mp0 = cur.mp[0], N.mp1 = cur.mp[1], N.mp2 = cur.mp[2];
      if (first) {
        if (copied) faces[f] = N;
        first = false;
      } else {
        faces.push_back(N);
      }
    }
  }
  if (!splits) return 0;
  CVertex* nv = NewMeshArray<CVertex>(verts.size());
  CFace* nf = NewMeshArray<CFace>(faces.size());
  std::copy(verts.begin(), verts.end(), nv);
  std::copy(faces.begin(), faces.end(), nf);
  delete[] o->Vertices;
  delete[] o->Faces;
  o->Vertices = nv;
  o->Faces = nf;
  o->nVertices = (int)verts.size();
  o->nFaces = (int)faces.size();
  o->SetFaces();
  o->Modified = 1;
  return splits;
}

// Keeps the faces of o for which keep(f) holds, in order.
template <class Keep>
int KeepFaces(CObject3D* o, Keep keep) {
  int n = 0;
  for (int f = 0; f < o->nFaces; f++)
    if (keep(f)) {
      if (n != f) o->Faces[n] = o->Faces[f];
      n++;
    }
  const int dropped = o->nFaces - n;
  if (!dropped || n == 0) return 0;
  std::memset(static_cast<void*>(o->Faces + n), 0, (size_t)dropped * sizeof(CFace));
  o->nFaces = n;
  o->SetFaces();
  o->Modified = 1;
  return dropped;
}

// Drops the faces that fold onto themselves: those with two corners at one
// place, and pairs of faces of one mesh on the same three corners wound
// opposite ways (a fin of no thickness, left where slivers of two cuts
// meet). Each of their edges is met once each way by the faces dropped, so
// the rest stays as closed as it was, and the enclosed volume is unchanged;
// a fin's edges would otherwise be shared by four or six faces. Returns the
// faces dropped.
int DropFolds(CObject3D* o) {
  struct Corners {
    SeamPos p[3];
    bool operator==(const Corners& c) const { return p[0] == c.p[0] && p[1] == c.p[1] && p[2] == c.p[2]; }
  };
  struct CornersHash {
    size_t operator()(const Corners& c) const {
      return SeamPosHash()(c.p[0]) * 961 + SeamPosHash()(c.p[1]) * 31 + SeamPosHash()(c.p[2]);
    }
  };
  std::vector<uint8_t> drop((size_t)o->nFaces, 0);
  // Faces by their corners in sorted order, with the winding as the parity
  // of the sort: a face waits for a partner of the other parity. The faces
  // waiting on one corner set and parity form a stack (the latest on top),
  // chained through `below`.
  FlatTable<Corners, CornersHash> sets;
  sets.reserve((size_t)o->nFaces);
  std::vector<int> top[2];
  std::vector<int> below((size_t)o->nFaces, -1);
  int folds = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    Corners c{{PosOf(o->Vertices[F.n0].Calc), PosOf(o->Vertices[F.n1].Calc), PosOf(o->Vertices[F.n2].Calc)}};
    if (c.p[0] == c.p[1] || c.p[1] == c.p[2] || c.p[2] == c.p[0]) {
      drop[(size_t)f] = 1;
      folds++;
      continue;
    }
    int parity = 0;
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 2 - i; j++)
        if (c.p[j + 1] < c.p[j]) std::swap(c.p[j], c.p[j + 1]), parity ^= 1;
    bool added;
    const size_t set = (size_t)sets.insert(c, added);
    if (added) top[0].push_back(-1), top[1].push_back(-1);
    int& partner = top[parity ^ 1][set];
    if (partner >= 0) {
      drop[(size_t)partner] = 1;
      drop[(size_t)f] = 1;
      partner = below[(size_t)partner];
      folds += 2;
      continue;
    }
    below[(size_t)f] = top[parity][set];
    top[parity][set] = f;
  }
  if (!folds) return 0;
  return KeepFaces(o, [&](int f) { return !drop[(size_t)f]; });
}

// v moved k float steps up (k > 0) or down.
float FloatSteps(float v, int k) {
  for (; k > 0; k--) v = std::nextafter(v, INFINITY);
  for (; k < 0; k++) v = std::nextafter(v, -INFINITY);
  return v;
}

// A model position that the mesh's placement turns into exactly w (the
// same float operations as Calculate), searched within two float steps of
// the inverse's answer on each axis.
bool ModelPositionFor(const CMatrix& place, const CVector& guess, const CVector& w, CVector& out) {
  auto hits = [&](const CVector& s) {
    const CVector c = s * place;
    return c.x == w.x && c.y == w.y && c.z == w.z;
  };
  if (hits(guess)) return out = guess, true;
  for (int dx = -2; dx <= 2; dx++)
    for (int dy = -2; dy <= 2; dy++)
      for (int dz = -2; dz <= 2; dz++) {
        const CVector s{FloatSteps(guess.x, dx), FloatSteps(guess.y, dy), FloatSteps(guess.z, dz)};
        if (hits(s)) return out = s, true;
      }
  return false;
}

// The seam's corners are matched on the calculated positions; a placed
// mesh (moved or turned) gets its calculated positions back from its model
// positions through its placement whenever it is calculated again, and
// the inverse does not always come back to the same float, nor do two
// vertices of one place given model positions apart. Every place a vertex
// of a placed mesh holds gets model positions that calculate back to it
// exactly, in each mesh; a place a placed mesh cannot reach moves to a
// nearby one every mesh holding it reaches. One mesh placed, that always
// succeeds (its own placement's result is such a place). Both placed, the
// two meshes' calculated positions may lie on grids of floats that share
// no point near the place (an offset of 0.1 gives odd multiples of 2^-27,
// one of 0.4 multiples of 2^-25): such a place is left as it is. Returns
// the places left.
int SettlePlacedSeam(CObject3D* const* meshes, int n) {
  bool placed[2] = {};
  CMatrix M[2];
  bool any = false;
  for (int m = 0; m < n; m++) {
    const CObject3D* o = meshes[m];
    placed[m] = !(o->Rot.x == 0 && o->Rot.y == 0 && o->Rot.z == 0 && o->Coo.x == 0 && o->Coo.y == 0 && o->Coo.z == 0);
    if (placed[m]) M[m] = o->PlacementMatrix();
    any |= placed[m];
  }
  if (!any) return 0;
  struct Holder {
    std::vector<int> list[2];
  };
  std::unordered_map<SeamPos, Holder, SeamPosHash> at;
  for (int m = 0; m < n; m++)
    for (int i = 0; i < meshes[m]->nVertices; i++) at[PosOf(meshes[m]->Vertices[i].Calc)].list[m].push_back(i);
  int unsettled = 0;
  CVector model[2];
  // Whether every mesh holding the place reaches w, with the model
  // positions that do.
  auto reach = [&](const Holder& h, const CVector& w) {
    for (int m = 0; m < n; m++) {
      if (h.list[m].empty()) continue;
      if (!placed[m]) {
        model[m] = w;
        continue;
      }
      if (!ModelPositionFor(M[m], meshes[m]->Vertices[h.list[m][0]].Stok, w, model[m])) return false;
    }
    return true;
  };
  for (const auto& [p, h] : at) {
    if (!(placed[0] && !h.list[0].empty()) && !(n > 1 && placed[1] && !h.list[1].empty())) continue;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
    // The place itself, then what each placed mesh makes of its model
    // position (a place it reaches), then places a few float steps around
    // these, nearest first.
    CVector bases[3] = {{p.x, p.y, p.z}};
    int nb = 1;
    for (int m = 0; m < n; m++)
      if (placed[m] && !h.list[m].empty()) bases[nb++] = meshes[m]->Vertices[h.list[m][0]].Stok * M[m];
    CVector target;
    bool done = false;
    for (int r = 0; r <= 2 && !done; r++)
      for (int b = 0; b < nb && !done; b++)
        for (int dx = -r; dx <= r && !done; dx++)
          for (int dy = -r; dy <= r && !done; dy++)
            for (int dz = -r; dz <= r && !done; dz++) {
              if (std::max({std::abs(dx), std::abs(dy), std::abs(dz)}) != r) continue;
              const CVector& w = bases[b];
              target = {FloatSteps(w.x, dx), FloatSteps(w.y, dy), FloatSteps(w.z, dz)};
              done = reach(h, target);
            }
    if (!done) {
      unsettled++;
      continue;
    }
    for (int m = 0; m < n; m++)
      for (int i : h.list[m]) {
        CVertex& v = meshes[m]->Vertices[i];
        v.Stok = model[m];
        v.Calc = target;
      }
  }
  return unsettled;
}

}  // namespace

int StitchSeams(CObject3D* a, CObject3D* b) {
  CObject3D* meshes[2];
  int n = 0;
  for (CObject3D* o : {a, b})
    if (Stitchable(o) && (n == 0 || o != meshes[0])) meshes[n++] = o;
  if (!n) return 0;
  // The distance under which two corners are one point: a few float steps
  // of the largest coordinate, far below any edge a cut leaves.
  float extent = 0;
  for (int m = 0; m < n; m++)
    for (int i = 0; i < meshes[m]->nVertices; i++) {
      const CVector& c = meshes[m]->Vertices[i].Calc;
      extent = std::max({extent, std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)});
    }
  if (!std::isfinite(extent)) return 0;
  const double tol = std::max(2e-5 * extent, 1e-7);
  int changes = 0;
  // One table for every count, its room kept from pass to pass.
  EdgeCounts uses;
  size_t faces = 0;
  for (int m = 0; m < n; m++) faces += (size_t)meshes[m]->nFaces;
  uses.reserve(2 * faces);
  OpenEdges open;
  for (int pass = 0; pass < 4; pass++) {
    int made = 0;
    for (int m = 0; m < n; m++) made += DropFolds(meshes[m]);
    uses.clear();
    for (int m = 0; m < n; m++) CountEdges(meshes[m], uses);
    if (const int moves = SnapOpenCorners(meshes, n, uses, tol)) {
      // Corners moved together can leave faces folded onto themselves.
      made += moves;
      for (int m = 0; m < n; m++) made += DropFolds(meshes[m]);
      uses.clear();
      for (int m = 0; m < n; m++) CountEdges(meshes[m], uses);
    }
    const std::vector<SeamPos> pts = OpenCorners(uses);
    if (pts.empty()) {
      changes += made;
      break;
    }
    FindOpenEdges(uses, open);
    for (int m = 0; m < n; m++) made += SplitOpenEdges(meshes[m], open, pts, tol);
    changes += made;
    if (!made) break;
  }
  for (int m = 0; m < n; m++) changes += DropFolds(meshes[m]);
  SettlePlacedSeam(meshes, n);
  return changes;
}
