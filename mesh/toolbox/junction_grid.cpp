// The junction's uniform grid over both meshes' faces and the kept
// triangles.
#include "mesh/toolbox/junction_grid.h"

#include <algorithm>
#include <cmath>

#include "mesh/object3d.h"
#include "mesh/toolbox/junction_passes.h"

using junction::Same;
using junction::Dist;
using junction::Unit;
using junction::CornerCalc;
using junction::EdgeLink;
using junction::CornerIndex;

namespace {

constexpr int kMaxCellsPerAxis = 48;

CVector lower(const CVector& a, const CVector& b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
CVector upper(const CVector& a, const CVector& b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }


}  // namespace

JunctionGrid::JunctionGrid(const CObject3D* a, const CObject3D* b, const Junction& J) : mesh_{a, b}, record_(&J) {
  reach_ = std::sqrt(std::max(SMALLF, 0.0f)) * 1.01f + 1e-7f;
  corner_cell_ = std::max(0.01f, 2.5f * reach_);
  for (int r = 0; r < J.nArr; r++) {
    enter_point(ends_, J.Arr[r].P0, r);
    enter_point(ends_, J.Arr[r].P1, r);
  }
  CVector lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  int faces = 0;
  for (const CObject3D* o : mesh_) {
    for (int v = 0; v < o->nVertices; v++) lo = lower(lo, o->Vertices[v].Calc), hi = upper(hi, o->Vertices[v].Calc);
    faces += o->nFaces;
  }
  if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z)) lo = hi = CVector{0, 0, 0};
  const CVector ext = hi - lo;
  const float big = std::max({ext.x, ext.y, ext.z, 1e-3f});
  pad_ = big * 1e-4f + 1e-3f;
  lo_ = lo - CVector{pad_, pad_, pad_};
  // About two faces a cell, cells roughly cubic.
  const float volume = std::max(ext.x, big * 0.02f) * std::max(ext.y, big * 0.02f) * std::max(ext.z, big * 0.02f);
  const float side = std::cbrt(volume / float(std::max(1, faces / 2)));
  const float e[3] = {ext.x, ext.y, ext.z};
  float sz[3];
  for (int k = 0; k < 3; k++) {
    const float span = e[k] + 2 * pad_;
    n_[k] = std::clamp(int(span / std::max(side, 1e-6f)) + 1, 1, kMaxCellsPerAxis);
    sz[k] = span / float(n_[k]);
  }
  size_ = {sz[0], sz[1], sz[2]};
  const size_t cells = size_t(n_[0]) * size_t(n_[1]) * size_t(n_[2]);
  for (int k = 0; k < 3; k++) cells_[k].resize(cells);
  for (int s = 0; s < 2; s++) {
    const CObject3D* o = mesh_[s];
    seen_[s].assign(size_t(o->nFaces), 0);
    for (int f = 0; f < o->nFaces; f++) {
      const CFace& F = o->Faces[f];
      enter(s, f, box_of(CornerCalc(o, F, 0), CornerCalc(o, F, 1), CornerCalc(o, F, 2)));
    }
  }
}

JunctionGrid::Box JunctionGrid::box_of(const CVector& a, const CVector& b, const CVector& c) const {
  const CVector p{pad_, pad_, pad_};
  const CVector l = lower(lower(a, b), c) - p - lo_, h = upper(upper(a, b), c) + p - lo_;
  auto cell = [&](float v, float s, int n) {
    const float k = std::floor(v / s);
    if (!(k >= 0)) return 0;  // below the grid or not a number
    return k >= float(n - 1) ? n - 1 : int(k);
  };
  return {cell(l.x, size_.x, n_[0]), cell(l.y, size_.y, n_[1]), cell(l.z, size_.z, n_[2]),
          cell(h.x, size_.x, n_[0]), cell(h.y, size_.y, n_[1]), cell(h.z, size_.z, n_[2])};
}

void JunctionGrid::enter(int kind, int item, const Box& b) {
  for (int z = b.z0; z <= b.z1; z++)
    for (int y = b.y0; y <= b.y1; y++)
      for (int x = b.x0; x <= b.x1; x++) cells_[kind][(size_t(z) * size_t(n_[1]) + size_t(y)) * size_t(n_[0]) + size_t(x)].push_back(item);
}

template <class Test>
bool JunctionGrid::any_near(int kind, const Box& b, Test&& test) const {
  if (++clock_ == 0) {
    for (auto& s : seen_) std::fill(s.begin(), s.end(), 0);
    clock_ = 1;
  }
  for (int z = b.z0; z <= b.z1; z++)
    for (int y = b.y0; y <= b.y1; y++)
      for (int x = b.x0; x <= b.x1; x++)
        for (int item : cells_[kind][(size_t(z) * size_t(n_[1]) + size_t(y)) * size_t(n_[0]) + size_t(x)]) {
          uint32_t& mark = seen_[kind][size_t(item)];
          if (mark == clock_) continue;
          mark = clock_;
          if (test(item)) return true;
        }
  return false;
}

bool JunctionGrid::Crosses(int side, const CVector& a, const CVector& b, const CVector& c) const {
  const CObject3D* o = mesh_[side];
  return any_near(side, box_of(a, b, c), [&](int f) {
    const CFace& F = o->Faces[f];
    const CVector &f0 = CornerCalc(o, F, 0), &f1 = CornerCalc(o, F, 1), &f2 = CornerCalc(o, F, 2);
    return Junction::Intersect3(f0, f1, f2, a, b) || Junction::Intersect3(f0, f1, f2, b, c) ||
           Junction::Intersect3(f0, f1, f2, c, a) || Junction::Intersect3(a, b, c, f0, f1) ||
           Junction::Intersect3(a, b, c, f1, f2) || Junction::Intersect3(a, b, c, f2, f0);
  });
}

bool JunctionGrid::Conflicts(const CVector& a, const CVector& b, const CVector& c) const {
  return any_near(2, box_of(a, b, c), [&](int k) {
    const CVector* t = &kept_[size_t(3 * k)];
    return Junction::TriTri(t[0], t[1], t[2], a, b, c);
  });
}

void JunctionGrid::Keep(const JunctionTri& t) {
  const int k = int(kept_.size() / 3);
  kept_.insert(kept_.end(), {t[0], t[1], t[2]});
  seen_[2].push_back(0);
  enter(2, k, box_of(t[0], t[1], t[2]));
  for (int c = 0; c < 3; c++) enter_point(corners_, t[c], k);
  corner_seen_.push_back(0);
}

void JunctionGrid::enter_point(std::unordered_map<uint64_t, std::vector<int>>& map, const CVector& p, int k) {
  std::vector<int>& at = map[key(cell_of(p.x), cell_of(p.y), cell_of(p.z))];
  if (at.empty() || at.back() != k) at.push_back(k);
}

// Every coincidence that getArr counts involves p or q: the records with
// an end near either are all the candidates; the lowest matching wins.
int JunctionGrid::EdgeRecord(const CVector& p, const CVector& q) const {
  int best = -1;
  auto test = [&](int r) {
    if (best >= 0 && r >= best) return false;
    const JunctionEdge& e = record_->Arr[r];
    const int hits = junction::Same(q, e.P1) + junction::Same(q, e.P0) + junction::Same(p, e.P1) + junction::Same(p, e.P0);
    if (hits == 2) best = r;
    return false;
  };
  any_at(ends_, p, test);
  any_at(ends_, q, test);
  return best;
}
