#include "mesh/bsp/plane_cut.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/work_stop.h"
#include "mesh/bsp/bspvolumic.h"
#include "mesh/bsp/edge_points.h"
#include "mesh/bsp/flat_table.h"
#include "mesh/bsp/optimize.h"
#include "mesh/bsp/plane_cut_internal.h"
#include "mesh/bsp/seam_stitch.h"
#include "mesh/editing/generator.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

namespace {

using namespace plane_cut_parts;

constexpr int kJunctionPasses = 64;
// The repair splits each face at most once a pass: it ends once the faces
// have doubled, which no closing of a cut's seams needs.
constexpr size_t kJunctionGrowth = 2;
constexpr int kJunctionStall = 4;
// Faces a repair pass splits between two reads of the stop request.
constexpr size_t kStopStride = 256;
// The largest mesh a plane cut takes on, and the working maps its booleans
// may hold for each face they are given (with a floor for small meshes):
// a cut past either gives up and leaves its mesh whole. A cut of a closed
// mesh needs a few maps a face; booleans of meshes whose faces lie on one
// another in folds have been seen to ask for millions from a few thousand
// faces (738 MB in one growth of the maps).
constexpr int kMaxCutFaces = 1 << 18;
constexpr int64_t kCutMapsPerFace = 64;
constexpr int64_t kCutMapsFloor = int64_t(1) << 16;

int64_t cut_map_limit(const CObject3D* a, const CObject3D* b) {
  return std::max(kCutMapsFloor, kCutMapsPerFace * (int64_t(a->nFaces) + b->nFaces));
}

// The connected parts of a mesh (faces sharing a vertex) numbered 1, 2, ...
// in face order into the faces' lightmap numbers; every face tag cleared.
void number_parts(CObject3D* o) {
  std::vector<int> up(size_t(o->nVertices));
  std::iota(up.begin(), up.end(), 0);
  auto root = [&](int v) {
    while (up[size_t(v)] != v) v = up[size_t(v)] = up[size_t(up[size_t(v)])];
    return v;
  };
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const int a = root(F.n0);
    up[size_t(root(F.n1))] = a;
    up[size_t(root(F.n2))] = a;
  }
  std::unordered_map<int, int> number;
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    auto it = number.emplace(root(F.n0), int(number.size()) + 1).first;
    F.nL = it->second;
    F.tag = 0;
  }
}

void fill_cap_holes(CObject3D*& o, const CVector& N, float eps);

// Drops, in place, the slivers kept once too often: a face thinner than
// eps each of whose edges (between corners at the same places) is met once
// more in its own direction than the other way. Without it every such edge
// is met as often each way, so the surface closes there and loses a sliver
// of no thickness; no other edge changes. Where the plane passes within a
// hair of a mesh corner the cap and the side both keep the same sliver, or
// the cap keeps it twice. Repeated while one is found: dropping a sliver
// can leave its neighbour one of the kind.
void drop_extra_slivers(CObject3D* o, float eps) {
  std::unordered_map<CutPos, int, CutPosHash> ids;
  std::vector<int> pid(size_t(o->nVertices));
  for (int v = 0; v < o->nVertices; v++) {
    const CVector& p = o->Vertices[v].Stok;
    pid[size_t(v)] = ids.emplace(CutPos{p.x + 0.0f, p.y + 0.0f, p.z + 0.0f}, int(ids.size())).first->second;
  }
  auto corners = [&](const CFace& F, int c[3]) { c[0] = pid[size_t(F.n0)], c[1] = pid[size_t(F.n1)], c[2] = pid[size_t(F.n2)]; };
  FlatEdgeUses count(size_t(o->nFaces));
  for (int f = 0; f < o->nFaces; f++) {
    int c[3];
    corners(o->Faces[f], c);
    count.add(c);
  }
  auto excess = [&](int a, int b) { return count.uses(a, b) - count.uses(b, a); };
  auto thin = [&](const CFace& F) {
    return sliver(o->Vertices[F.n0].Stok, o->Vertices[F.n1].Stok, o->Vertices[F.n2].Stok, eps);
  };
  std::vector<uint8_t> drop(size_t(o->nFaces), 0);
  int dropped = 0;
  for (bool again = true; again;) {
    again = false;
    for (int f = 0; f < o->nFaces; f++) {
      if (drop[size_t(f)]) continue;
      int c[3];
      corners(o->Faces[f], c);
      if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) continue;
      bool extra = true;
      for (int e = 0; e < 3 && extra; e++) extra = excess(c[e], c[(e + 1) % 3]) >= 1;
      if (!extra || !thin(o->Faces[f])) continue;
      drop[size_t(f)] = 1;
      count.add(c, -1);
      dropped++;
      again = true;
    }
  }
  keep_unmarked_faces(o, drop, dropped);
}

// One side of the cut closed by the cap, cleaned and centred, with the
// source's placement and settings; null when nothing is left.
CObject3D* make_piece(CGenerator& g, CObject3D* cap, CObject3D*& side, const CObject3D* S, short texture2,
                      const CVector& N, float eps) {
  g.nVertices = g.nFaces = 0;
  g.Add(cap);
  if (has_faces(side)) g.Add(side);
  CObject3D* Q = g.pResObjet();
  CObject3D* piece = nullptr;
  if (has_faces(Q)) piece = PostBoolCP(Q);
  destroy(Q);
  // A cut asked to end makes no piece: each step reads the request first.
  if (piece && has_faces(piece) && !qor::WorkStopRequested()) {
    piece->Calculate();
    StitchSeams(piece, nullptr);
    if (!qor::WorkStopRequested()) drop_extra_slivers(piece, eps);
    if (!qor::WorkStopRequested()) fill_cap_holes(piece, N, eps);
    drop_unused_vertices(piece);
  }
  destroy(side);
  if (piece && (!has_faces(piece) || qor::WorkStopRequested())) destroy(piece);
  if (!piece) return nullptr;
  for (int v = 0; v < piece->nVertices; v++) piece->Vertices[v].tag = 0;
  for (int f = 0; f < piece->nFaces; f++) piece->Faces[f].nT2 = texture2;
  piece->Env = S->Env;
  // The centre moves into the position, turned by the source's rotation so
  // that the piece stays where it was cut.
  const CVector k = piece->Center();
  piece->Centered();
  CMatrix R;
  R.Id();
  R.RotationDegre(S->Rot.x, S->Rot.y, S->Rot.z);
  piece->Coo = S->Coo + k * R;
  piece->Rot = S->Rot;
  std::memcpy(piece->Name, S->Name, sizeof piece->Name);
  piece->Status = S->Status;
  return piece;
}

// A boolean's pieces meet at T-junctions: a corner of one face lies inside
// an edge of its neighbour, so that edge has no twin and the surface is not
// closed. Each edge without a twin (between corners at the same places) is
// split at the nearest corner lying on it, until every edge has one or no
// corner lies on any. Only corners of twinless edges can lie on one.
namespace junctions {

// Corners closer than eps take one place (the first one's), whatever
// their groups: the two sides of a cut meet at corners computed twice.
void SnapCloseCorners(std::vector<CVertex>& verts, float eps) {
  const float g = 4 * eps;
  std::unordered_map<uint64_t, std::vector<int>> grid;
  auto cell_of = [g](float c) { return int64_t(std::floor(c / g)); };
  auto key3 = [](int64_t x, int64_t y, int64_t z) {
    return (uint64_t(x & 0x1FFFFF) << 42) | (uint64_t(y & 0x1FFFFF) << 21) | uint64_t(z & 0x1FFFFF);
  };
  for (size_t v = 0; v < verts.size(); v++) {
    CVector& p = verts[v].Stok;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
    const int64_t cx = cell_of(p.x), cy = cell_of(p.y), cz = cell_of(p.z);
    bool snapped = false;
    for (int64_t dx = -1; dx <= 1 && !snapped; dx++)
      for (int64_t dy = -1; dy <= 1 && !snapped; dy++)
        for (int64_t dz = -1; dz <= 1 && !snapped; dz++) {
          auto it = grid.find(key3(cx + dx, cy + dy, cz + dz));
          if (it == grid.end()) continue;
          for (int k : it->second)
            if ((verts[size_t(k)].Stok - p).NormeCarree() < eps * eps) {
              p = verts[size_t(k)].Stok;
              snapped = true;
              break;
            }
        }
    if (!snapped) grid[key3(cx, cy, cz)].push_back(int(v));
  }
}

// A face whose corners lie on one line covers no surface: dropped, its
// long edge's neighbour is split at the middle corner later. True when
// any went.
bool DropFlatFaces(const std::vector<CVertex>& verts, std::vector<CFace>& faces, float eps) {
  auto flat = [&](const CFace& f) {
    const CVector a = verts[size_t(f.n0)].Stok, b = verts[size_t(f.n1)].Stok, c = verts[size_t(f.n2)].Stok;
    const float longest = std::max({(b - a).Norme(), (c - b).Norme(), (a - c).Norme()});
    return !(cross(b - a, c - a).Norme() > eps * longest);
  };
  const size_t before = faces.size();
  faces.erase(std::remove_if(faces.begin(), faces.end(), flat), faces.end());
  return faces.size() != before;
}

// One pass of splits: the places of the corners, the edge counts of the
// pass's start and the places at an end of a twinless edge.
class SplitPass {
 public:
  SplitPass(std::vector<CVertex>& verts, std::vector<CFace>& faces, float eps)
      : verts_(verts), faces_(faces), eps_(eps), pid_(verts.size()), count_(faces.size()) {
    std::unordered_map<CutPos, int, CutPosHash> ids;
    for (size_t v = 0; v < verts.size(); v++) {
      const CVector& p = verts[v].Stok;
      auto it = ids.emplace(CutPos{p.x, p.y, p.z}, int(first_.size()));
      if (it.second) first_.push_back(int(v));
      pid_[v] = it.first->second;
    }
    for (const CFace& f : faces) {
      const int c[3] = {pid_[size_t(f.n0)], pid_[size_t(f.n1)], pid_[size_t(f.n2)]};
      count_.add(c);
    }
    std::vector<uint8_t> open(first_.size(), 0);
    std::vector<int> openIds;
    for (const CFace& f : faces) {
      const int c[3] = {pid_[size_t(f.n0)], pid_[size_t(f.n1)], pid_[size_t(f.n2)]};
      for (int e = 0; e < 3; e++)
        if (!count_.uses(c[(e + 1) % 3], c[e])) {
          openEdges_++;
          for (int k : {c[e], c[(e + 1) % 3]})
            if (!open[size_t(k)]) open[size_t(k)] = 1, openIds.push_back(k);
        }
    }
    std::vector<CVector> places;
    places.reserve(openIds.size());
    for (int k : openIds) places.push_back(verts[size_t(first_[size_t(k)])].Stok);
    openPlaces_.Build(places, openIds);
  }

  // The edge uses without a twin at the pass's start.
  size_t OpenEdges() const { return openEdges_; }

  // Splits each face once at its first twinless edge that an open corner
  // lies on; true when any face was split.
  bool Run() {
    bool split = false;
    const size_t nf = faces_.size();
    for (size_t fi = 0; fi < nf; fi++) {
      // Asked to end, the pass stops where it is; the faces split so far
      // are whole faces, and the cut reading the request drops them.
      if (fi % kStopStride == 0 && qor::WorkStopRequested()) break;
      for (int e = 0; e < 3; e++)
        if (SplitEdge(fi, e)) {
          split = true;
          // The edge counts are those of the pass's start: f's new edge
          // m-c has its twin in g, yet reads as twinless there, and
          // splitting f again in this pass (without g) made the same sliver
          // twice along fans of nearly collinear corners. The face's other
          // edges wait for the next pass, which counts again.
          break;
        }
    }
    PlaneCutPointTests.fetch_add(tested_, std::memory_order_relaxed);
    return split;
  }

 private:
  // The open place nearest a on the edge a-b (within eps of it, away from
  // its ends), or -1.
  int NearestOnEdge(int a, int b) {
    return openPlaces_.NearestAlong(verts_[size_t(a)].Stok, verts_[size_t(b)].Stok, eps_, pid_[size_t(a)],
                                    pid_[size_t(b)], &tested_);
  }

  // Splits face fi's edge e where an open corner lies on it, if its edge
  // is twinless: f becomes a, m, c and a new face m, b, c.
  bool SplitEdge(size_t fi, int e) {
    CFace& f = faces_[fi];
    int* n[3] = {&f.n0, &f.n1, &f.n2};
    const int a = *n[e], b = *n[(e + 1) % 3];
    if (count_.uses(pid_[size_t(b)], pid_[size_t(a)])) return false;
    const int best = NearestOnEdge(a, b);
    if (best < 0) return false;
    // The new corner is a copy of a with the place found; both halves
    // keep the face's attributes.
    CVertex nv = verts_[size_t(a)];
    nv.Stok = verts_[size_t(first_[size_t(best)])].Stok;
    verts_.push_back(nv);
    pid_.push_back(best);
    const int m = int(verts_.size()) - 1;
    CFace g = f;
    *n[(e + 1) % 3] = m;
    int* gn[3] = {&g.n0, &g.n1, &g.n2};
    *gn[e] = m;
    faces_.push_back(g);  // f is not used past this: the push may move it
    return true;
  }

  std::vector<CVertex>& verts_;
  std::vector<CFace>& faces_;
  const float eps_;
  std::vector<int> pid_;
  std::vector<int> first_;  // a vertex at each place
  FlatEdgeUses count_;
  EdgePoints openPlaces_;
  size_t openEdges_ = 0;
  uint64_t tested_ = 0;
};

}  // namespace junctions

void split_t_junctions(CObject3D*& o) {
  std::vector<CVertex> verts(o->Vertices, o->Vertices + o->nVertices);
  std::vector<CFace> faces(o->Faces, o->Faces + o->nFaces);
  float r2 = 0;
  for (const CVertex& v : verts) r2 = std::max(r2, v.Stok.NormeCarree());
  const float eps = std::max(1e-6f, std::sqrt(r2) * 1e-5f);
  junctions::SnapCloseCorners(verts, eps);
  bool changed = junctions::DropFlatFaces(verts, faces, eps);
  // The passes must close edges: one that leaves as many open as before
  // it only adds faces (fans of nearly collinear corners split again and
  // again). A pass may close nothing and still let the next close more
  // (a face splits one edge a pass, its others wait), so the repair ends
  // once a few passes in a row have closed nothing.
  size_t fewest = SIZE_MAX;
  int stalled = 0;
  const size_t most = kJunctionGrowth * faces.size();
  for (int pass = 0; pass < kJunctionPasses && faces.size() <= most && stalled < kJunctionStall; pass++) {
    // A repair asked to end leaves the mesh as it is: its cut gives up.
    if (qor::WorkStopRequested()) return;
    junctions::SplitPass split(verts, faces, eps);
    const size_t open = split.OpenEdges();
    stalled = open < fewest ? 0 : stalled + 1;
    fewest = std::min(fewest, open);
    if (open == 0 || !split.Run()) break;
    changed = true;
  }
  if (!changed) return;
  CObject3D* r = new CObject3D();
  r->Init(int(verts.size()), int(faces.size()));
  std::copy(verts.begin(), verts.end(), r->Vertices);
  std::copy(faces.begin(), faces.end(), r->Faces);
  r->SetFaces();
  r->CalculateNormals(-1);
  r->InheritSettings(o);
  std::memcpy(r->Name, o->Name, sizeof r->Name);
  r->AnimString = o->AnimString;
  o->AnimString = nullptr;
  destroy(o);
  o = r;
}

// Ear clipping of a small polygon given in plane coordinates, in the
// order of its points: triangles (as indices into the loop) in the same
// turning sense; false when no ear is found.
bool clip_ears(const std::vector<CVector2>& pt, std::vector<int>& tris) {
  std::vector<int> ring(pt.size());
  std::iota(ring.begin(), ring.end(), 0);
  double area = 0;
  for (size_t i = 0; i < pt.size(); i++) {
    const CVector2 &a = pt[i], &b = pt[(i + 1) % pt.size()];
    area += double(a.x) * b.y - double(b.x) * a.y;
  }
  const double sense = area >= 0 ? 1 : -1;
  auto turn = [&](int a, int b, int c) {
    return sense * ((double(pt[b].x) - pt[a].x) * (double(pt[c].y) - pt[a].y) -
                    (double(pt[b].y) - pt[a].y) * (double(pt[c].x) - pt[a].x));
  };
  while (ring.size() > 3) {
    bool cut = false;
    for (size_t i = 0; i < ring.size() && !cut; i++) {
      const int a = ring[(i + ring.size() - 1) % ring.size()], b = ring[i], c = ring[(i + 1) % ring.size()];
      if (!(turn(a, b, c) > 0)) continue;
      bool inside = false;
      for (int k : ring) {
        if (k == a || k == b || k == c) continue;
        if (turn(a, b, k) >= 0 && turn(b, c, k) >= 0 && turn(c, a, k) >= 0) inside = true;
      }
      if (inside) continue;
      tris.insert(tris.end(), {a, b, c});
      ring.erase(ring.begin() + long(i));
      cut = true;
    }
    if (!cut) return false;
  }
  tris.insert(tris.end(), {ring[0], ring[1], ring[2]});
  return true;
}

// The open edges along the plane of a cut piece, walked into loops and
// filled with faces modelled on a cap face.
class CapHoles {
 public:
  CapHoles(const CObject3D* o, const CVector& N, float eps) : o_(o), N_(N), eps_(eps) {
    for (int f = 0; f < o->nFaces; f++) capL_ = std::max(capL_, o->Faces[f].nL);
    CountEdges();
    CollectOpenEdges();
  }

  // The faces that close the holes; none when there is no hole or no cap
  // face to model them on.
  std::vector<CFace> Fill() {
    if (next_.empty()) return {};
    for (int f = 0; f < o_->nFaces && !model_; f++)
      if (o_->Faces[f].nL == capL_) model_ = &o_->Faces[f];
    if (!model_) return {};
    // Plane coordinates.
    const CVector u0 = std::fabs(N_.x) < 0.9f ? CVector{1, 0, 0} : CVector{0, 1, 0};
    U_ = cross(N_, u0);
    U_ = U_ * (1.0f / U_.Norme());
    V_ = cross(N_, U_);
    while (!next_.empty()) WalkLoops();
    return std::move(added_);
  }

 private:
  CutPos Pos(int v) const {
    const CVector& p = o_->Vertices[v].Stok;
    return CutPos{p.x + 0.0f, p.y + 0.0f, p.z + 0.0f};
  }

  // One vertex per place, a cap vertex where there is one; the edges
  // counted between those.
  void CountEdges() {
    for (int pass = 0; pass < 2; pass++)
      for (int f = 0; f < o_->nFaces; f++) {
        const CFace& F = o_->Faces[f];
        if ((F.nL == capL_) != (pass == 0)) continue;
        for (int v : {F.n0, F.n1, F.n2}) at_.emplace(Pos(v), v);
      }
    auto id = [&](int v) { return at_.at(Pos(v)); };
    for (int f = 0; f < o_->nFaces; f++) {
      const CFace& F = o_->Faces[f];
      const int c[3] = {id(F.n0), id(F.n1), id(F.n2)};
      count_.add(c);
    }
  }

  // Open edges a -> b, once per use of a -> b beyond those of b -> a: an
  // edge met twice one way and once the other is as open as one met once.
  void CollectOpenEdges() {
    auto on_plane = [&](int v) { return std::fabs(dot(N_, o_->Vertices[v].Stok)) <= eps_; };
    for (const auto& [k, n] : count_.map) {
      const int a = int(uint32_t(k >> 32)), b = int(uint32_t(k));
      if (a == b || !on_plane(a) || !on_plane(b)) continue;
      for (int i = count_.uses(b, a); i < n; i++) next_[a].push_back(b);
    }
  }

  // A walk along open edges; where it comes back to a corner it passed,
  // the edges since then close a loop of their own, filled alone (two
  // holes meeting at one corner are two loops, not one that passes the
  // corner twice).
  void WalkLoops() {
    auto it = next_.begin();
    std::vector<int> walk{it->first};
    std::unordered_map<int, size_t> at_step{{it->first, 0}};
    int cur = it->first;
    for (size_t steps = 0; steps <= count_.map.size(); steps++) {
      auto n = next_.find(cur);
      if (n == next_.end() || n->second.empty()) break;
      const int to = n->second.back();
      n->second.pop_back();
      if (n->second.empty()) next_.erase(n);
      auto seen = at_step.find(to);
      if (seen == at_step.end()) {
        at_step.emplace(to, walk.size());
        walk.push_back(to);
      } else {
        const size_t from = seen->second;
        FillLoop(std::vector<int>(walk.begin() + long(from), walk.end()));
        for (size_t k = from + 1; k < walk.size(); k++) at_step.erase(walk[k]);
        walk.resize(from + 1);
        if (from == 0 && next_.find(to) == next_.end()) break;
      }
      cur = to;
    }
  }

  void FillLoop(std::vector<int> loop) {
    if (loop.size() < 3) return;
    // The missing faces run the other way round.
    std::reverse(loop.begin(), loop.end());
    std::vector<CVector2> pt;
    for (int v : loop) {
      const CVector& p = o_->Vertices[v].Stok;
      pt.push_back(CVector2{float(dot(p, U_)), float(dot(p, V_))});
    }
    std::vector<int> tris;
    if (!clip_ears(pt, tris)) return;
    for (size_t t = 0; t < tris.size(); t += 3) {
      CFace F = *model_;
      F.n0 = loop[size_t(tris[t])], F.n1 = loop[size_t(tris[t + 1])], F.n2 = loop[size_t(tris[t + 2])];
      added_.push_back(F);
    }
  }

  const CObject3D* o_;
  const CVector N_;
  const float eps_;
  int capL_ = 0;
  std::unordered_map<CutPos, int, CutPosHash> at_;
  EdgeUses count_;
  std::unordered_map<int, std::vector<int>> next_;
  const CFace* model_ = nullptr;
  CVector U_, V_;
  std::vector<CFace> added_;
};

// Closes the holes a piece keeps in its cap: loops of edges without a twin
// (between corners at the same places) whose corners all lie on the
// cutting plane (through the origin, normal N) are filled with faces of
// the cap's kind on the cap's corners. They come where the plane passes
// within a hair of a corner of the mesh: the cap's cut leaves out a sliver
// the side's cut keeps, or the weld joins the sliver's corners.
void fill_cap_holes(CObject3D*& o, const CVector& N, float eps) { add_faces(o, CapHoles(o, N, eps).Fill()); }

}  // namespace

std::atomic<uint64_t> PlaneCutPointTests{0};

CObject3D* ConvertLinearTag(CObject3D* S, float d, float uvd) {
  if (!MeshFacesSound(S) || S->nVertices == 0 || S->nFaces == 0) return nullptr;
  const int nv = S->nVertices;
  CVertex* V = S->Vertices;
  for (int v = 0; v < nv; v++) V[v].tag = 0;
  for (int f = 0; f < S->nFaces; f++) {
    const CFace& F = S->Faces[f];
    V[F.n0].tag = V[F.n1].tag = V[F.n2].tag = F.tag;
  }
  float r2 = 0;
  for (int v = 0; v < nv; v++) r2 = std::max(r2, V[v].Stok.x * V[v].Stok.x + V[v].Stok.y * V[v].Stok.y + V[v].Stok.z * V[v].Stok.z);
  const float s = r2 > 0 && std::isfinite(r2) ? 256.0f / std::sqrt(r2) : 0.0f;
  // Cell coordinates clamped to the grid: a position that is not a number
  // or lies on the sphere's edge stays in a cell of its own kind.
  auto cell = [s](float c) {
    const float q = c * s + 256.0f;
    return std::isfinite(q) ? std::clamp(int(q), 0, 511) : 0;
  };
  std::vector<int> key(static_cast<size_t>(nv)), map(static_cast<size_t>(nv), -1);
  for (int v = 0; v < nv; v++)
    key[size_t(v)] = cell(V[v].Stok.x) + (cell(V[v].Stok.y) << 9) + (cell(V[v].Stok.z) << 18);
  const float d2 = d * d, m2 = uvd * uvd;
  // The earlier vertices of each cell, in index order: the scan of vertex j
  // over k < j only ever meets vertices of its own cell.
  std::unordered_map<int, std::vector<int>> cells;
  cells[key[0]].push_back(0);
  for (int j = 1; j < nv; j++) {
    std::vector<int>& same = cells[key[size_t(j)]];
    if (V[j].tag >= 0) {
      const int was = V[j].tag;
      for (size_t c = 0; c < same.size() && map[size_t(j)] == -1; c++) {
        const int k = same[c];
        const CVector dp = V[j].Stok - V[k].Stok;
        const float dx = V[j].Map.x - V[k].Map.x, dy = V[j].Map.y - V[k].Map.y;
        if (dp.x * dp.x + dp.y * dp.y + dp.z * dp.z < d2 && dx * dx + dy * dy < m2) {
          V[j].tag = -1;
          if (V[k].tag == was) map[size_t(j)] = k;
          else V[j].Stok = V[k].Stok;
        }
      }
    }
    same.push_back(j);
  }
  // A vertex no face uses is not kept (a boolean's result carries the
  // corners of every cut it made).
  std::vector<uint8_t> used(static_cast<size_t>(nv), 0);
  for (int f = 0; f < S->nFaces; f++) {
    const CFace& F = S->Faces[f];
    for (int c : {F.n0, F.n1, F.n2}) used[size_t(map[size_t(c)] == -1 ? c : map[size_t(c)])] = 1;
  }
  std::vector<int> index(static_cast<size_t>(nv), -1);
  int kept = 0;
  for (int v = 0; v < nv; v++)
    if (map[size_t(v)] == -1 && used[size_t(v)]) index[size_t(v)] = kept++;
  auto target = [&](int v) { return index[size_t(map[size_t(v)] == -1 ? v : map[size_t(v)])]; };
  int faces = 0;
  for (int f = 0; f < S->nFaces; f++) {
    const CFace& F = S->Faces[f];
    const int a = target(F.n0), b = target(F.n1), c = target(F.n2);
    if (a != b && b != c && a != c) faces++;
  }
  if (faces == 0) return nullptr;
  CObject3D* W = new CObject3D();
  W->Init(kept, faces);
  for (int v = 0; v < nv; v++)
    if (index[size_t(v)] >= 0) W->Vertices[index[size_t(v)]] = V[v];
  int n = 0;
  for (int f = 0; f < S->nFaces; f++) {
    const CFace& F = S->Faces[f];
    const int a = target(F.n0), b = target(F.n1), c = target(F.n2);
    if (a == b || b == c || a == c) continue;
    CFace& G = W->Faces[n++];
    G = F;
    G.n0 = a, G.n1 = b, G.n2 = c;
    G.tag2 = 0;
    G.mp0 = G.mp1 = G.mp2 = CVector2{0, 0};
  }
  W->SetFaces();
  W->CalculateNormals(-1);
  W->InheritSettings(S);
  std::memcpy(W->Name, S->Name, sizeof W->Name);
  W->AnimString = S->AnimString;
  S->AnimString = nullptr;
  return W;
}

CObject3D* PostBoolCP(CObject3D* S) {
  if (!S) return nullptr;
  for (int f = 0; f < S->nFaces; f++) S->Faces[f].tag2 = 0;
  CObject3D* O2 = Optimize(S);
  if (!O2) return nullptr;
  for (int f = 0; f < O2->nFaces; f++) {
    O2->Faces[f].tag = O2->Faces[f].nL;
    O2->Faces[f].tag2 = 0;
  }
  CObject3D* W = qor::WorkStopRequested() ? nullptr : ConvertLinearTag(O2, SMALLF, SMALLF2);
  destroy(O2);
  // The cap and the sides were cut apart: their common edges are made to
  // match, and the corners this adds are welded like the others.
  if (W && !qor::WorkStopRequested()) {
    CObject3D* was = W;
    split_t_junctions(W);
    if (W != was) {
      for (int f = 0; f < W->nFaces; f++) W->Faces[f].tag = W->Faces[f].nL;
      CObject3D* again = qor::WorkStopRequested() ? nullptr : ConvertLinearTag(W, SMALLF, SMALLF2);
      destroy(W);
      W = again;
    }
  }
  // A rebuild asked to end gives nothing: its caller gives up.
  if (W && qor::WorkStopRequested()) destroy(W);
  if (W) W->nGroup = S->nGroup;
  return W;
}

namespace {

CObject3D* boolean_cap(CObject3D* P, CObject3D* K, bool* overflowed) {
  // Everything the cut works with is its own: cuts run on many threads.
  CBSPVolumic engine;
  engine.mapLimit = cut_map_limit(P, K);
  engine.abandon = qor::WorkStopRequested;
  CObject3D* cap = engine.Boolean(P, K, 1, 1, -1, true);
  *overflowed = !cap && engine.overflow;
  engine.Free();
  return cap;
}

}  // namespace

CObject3D* (*PlaneCutBooleanCap)(CObject3D* P, CObject3D* K, bool* overflowed) = boolean_cap;

const char* PlaneCutFailure(PlaneCut r) {
  switch (r) {
    case PlaneCut::Cut:
    case PlaneCut::Misses: return "";
    case PlaneCut::Unsound: return "it has no sound faces to cut";
    case PlaneCut::NoCap:
      return "the cut's cap can be made neither from its cross-section (not closed along the plane) nor by the "
             "boolean (it runs out of room)";
    case PlaneCut::TooLarge: return "the mesh is too large to cut (too many faces, or the boolean runs out of room)";
    case PlaneCut::Stopped: return "the cut was asked to end";
  }
  return "";
}

PlaneCut CuttingPlane(CObject3D* S, float nx, float ny, float nz, CObject3D** p1, CObject3D** p2) {
  *p1 = *p2 = nullptr;
  if (!has_faces(S) || !MeshFacesSound(S)) return PlaneCut::Unsound;
  if (S->nFaces > kMaxCutFaces) return PlaneCut::TooLarge;
  CVector N{nx, ny, nz};
  const float len = N.Norme();
  if (!(len > 0) || !std::isfinite(len)) return PlaneCut::Unsound;
  N = N * (1.0f / len);
  const float r = S->CalculateRadius();
  CObject3D* K = S->Duplicate2();
  K->Calculate();
  number_parts(K);
  int f = 0;
  for (int k = 0; k < K->nFaces; k++) f = std::max(f, K->Faces[k].nL);
  const CFace& last = K->Faces[K->nFaces - 1];
  const short e = last.nT, t2 = last.nT2;
  const uint8_t rf = last.mark;

  // The cutting surface: one triangle through the origin, normal N, wider
  // than the mesh, of its own lightmap number.
  CMatrix M;
  M.Id();
  M.Orientation_y(CVector{0, 0, 0}, N);
  CObject3D* P = new CObject3D();
  P->EquiTriangle(r * 2.289704f);
  P->Apply(M, M);
  for (int k = 0; k < P->nFaces; k++) {
    P->Faces[k].nT = e;
    P->Faces[k].mark = rf;
    P->Faces[k].nL = f + 1;
  }
  P->Coo = K->Coo;
  P->Rot = K->Rot;

  // The cap is the triangle's part inside the mesh: made from the mesh's
  // cross-section, or where that cannot be made, by the boolean of the
  // triangle with the faces it crosses exactly (the cut closes more often
  // and runs faster than with the contact grown around them).
  CObject3D* cap = nullptr;
  bool overflowed = false;
  if (!CrossSectionCap(K, P, N, &cap) && !qor::WorkStopRequested()) cap = PlaneCutBooleanCap(P, K, &overflowed);
  if (qor::WorkStopRequested()) {
    destroy(cap);
    destroy(P);
    destroy(K);
    return PlaneCut::Stopped;
  }
  if (!has_faces(cap)) {
    destroy(cap);
    destroy(P);
    destroy(K);
    // A boolean that ran out of room says nothing of where the plane lies.
    if (overflowed) return PlaneCut::NoCap;
    *p1 = S->Duplicate2();
    return PlaneCut::Misses;
  }
  // Everything the cut works with is its own: cuts run on many threads.
  CBSPVolumic engine;
  engine.mapLimit = cut_map_limit(K, P);
  engine.abandon = qor::WorkStopRequested;
  CObject3D *A = nullptr, *B = nullptr;
  engine.Boolean2Parts(K, P, 1, 1, 0, &A, &B);
  const bool sidesRanOut = engine.overflow;
  const bool stopped = qor::WorkStopRequested();
  engine.Free();
  destroy(P);
  destroy(K);
  // Without its sides the cut would make pieces of the cap alone.
  if (sidesRanOut || stopped) {
    destroy(A);
    destroy(B);
    destroy(cap);
    return stopped ? PlaneCut::Stopped : PlaneCut::TooLarge;
  }
  const auto count = [](const CObject3D* o, bool faces) { return o ? (faces ? o->nFaces : o->nVertices) : 0; };
  CGenerator generator(cap->nVertices + std::max(count(A, false), count(B, false)),
                       cap->nFaces + std::max(count(A, true), count(B, true)));
  // A hair from the plane: the cut's corners are computed on it.
  const float onPlane = std::max(1e-6f, r * 1e-5f);
  *p1 = make_piece(generator, cap, A, S, t2, N, onPlane);
  cap->InverseOrientation();
  *p2 = make_piece(generator, cap, B, S, t2, N, onPlane);
  destroy(A);
  destroy(B);
  destroy(cap);
  if (qor::WorkStopRequested()) {
    destroy(*p1);
    destroy(*p2);
    return PlaneCut::Stopped;
  }
  return PlaneCut::Cut;
}
