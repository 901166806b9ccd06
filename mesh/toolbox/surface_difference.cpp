// The relief bake of one surface over another, the vertical difference of
// two height surfaces, and the point probes behind them.
#include "mesh/toolbox/surface_difference.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/matrix.h"
#include "formats/image.h"
#include "formats/png.h"
#include "mesh/object3d.h"

namespace {

constexpr float kNearestStart = 10000000.0f;
constexpr float kRatioStart = 10000.0f;
constexpr int kMaxCells = 1 << 21;  // the centre grid's cells, at most

// The nearest vertex of the mesh to p among those `take` admits, or -1.
template <class Take>
int nearest_vertex(const CObject3D* o, const CVector& p, Take take) {
  float best = kNearestStart;
  int at = -1;
  for (int v = 0; v < o->nVertices; v++) {
    if (!take(o->Vertices[v])) continue;
    const float d = (o->Vertices[v].Calc - p).Norme();
    if (d < best) best = d, at = v;
  }
  return at;
}

// The texel of texture coordinate u: trunc(u x 1024) wrapped onto 0..1023 by
// a floor modulo, which agrees with wrapping the integer on its low bits.
inline int texel(float u) {
  const float t = u * RELIEF_SIDE;
  // Ordinary values: the integer's low bits are its floor modulo.
  if (t > -1073741824.0f && t < 1073741824.0f) return int(t) & (RELIEF_SIDE - 1);
  const double w = std::trunc(double(t));
  return std::clamp(int(w - RELIEF_SIDE * std::floor(w / RELIEF_SIDE)), 0, RELIEF_SIDE - 1);
}

bool finite(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Face centres binned in cubes of the search radius, so the faces whose
// centre lies within the radius of a point come from its 27 cells.
class CentreGrid {
 public:
  CentreGrid(const std::vector<CVector>& centres, float radius)
      : centres_(centres), radius_(radius), inner_(radius * radius * (1 - 1e-5f)), outer_(radius * radius * (1 + 1e-5f)) {
    if (centres.empty() || !(radius > 0)) return;
    lo_ = hi_ = centres[0];
    for (const CVector& c : centres) {
      lo_ = {std::min(lo_.x, c.x), std::min(lo_.y, c.y), std::min(lo_.z, c.z)};
      hi_ = {std::max(hi_.x, c.x), std::max(hi_.y, c.y), std::max(hi_.z, c.z)};
    }
    // Cells of half the radius (the faces near a point come from 5 x 5 x 5
    // cells), grown until the grid fits.
    cell_ = radius / kSpan;
    for (;;) {
      for (int k = 0; k < 3; k++) dim_[k] = int(std::floor(extent(k) / cell_)) + 1;
      if (double(dim_[0]) * dim_[1] * dim_[2] <= kMaxCells) break;
      cell_ *= 2;
    }
    start_.assign(size_t(dim_[0]) * dim_[1] * dim_[2] + 1, 0);
    std::vector<int> at(centres.size());
    for (size_t f = 0; f < centres.size(); f++) start_[(at[f] = cell_of(centres[f])) + 1]++;
    for (size_t c = 1; c < start_.size(); c++) start_[c] += start_[c - 1];
    faces_.resize(centres.size());
    std::vector<int> fill(start_.begin(), start_.end() - 1);
    for (size_t f = 0; f < centres.size(); f++) faces_[fill[at[f]]++] = int(f);
  }

  // Visits, in no particular order, every face whose centre is closer to p
  // than the radius, in the cells `cell`(centre, half diagonal) keeps.
  template <class Cell, class Visit>
  void near(const CVector& p, Cell cell, Visit visit) const {
    if (faces_.empty()) return;
    int lo[3], hi[3];
    const float q[3] = {p.x - lo_.x, p.y - lo_.y, p.z - lo_.z};
    for (int k = 0; k < 3; k++) {
      const double c = std::floor(double(q[k]) / cell_);
      if (!(c >= -kSpan && c <= dim_[k] + kSpan)) return;
      lo[k] = std::max(0, int(c) - kSpan);
      hi[k] = std::min(dim_[k] - 1, int(c) + kSpan);
      if (lo[k] > hi[k]) return;
    }
    for (int z = lo[2]; z <= hi[2]; z++)
      for (int y = lo[1]; y <= hi[1]; y++)
        for (int x = lo[0]; x <= hi[0]; x++) {
          const int c = (z * dim_[1] + y) * dim_[0] + x;
          if (start_[c] == start_[c + 1]) continue;
          const CVector mid{lo_.x + (float(x) + 0.5f) * cell_, lo_.y + (float(y) + 0.5f) * cell_,
                            lo_.z + (float(z) + 0.5f) * cell_};
          if (!cell(mid, 0.8660254f * cell_)) continue;
          for (int i = start_[c]; i < start_[c + 1]; i++) {
            const int f = faces_[i];
            // Squared distances decide away from the radius; the distance
            // itself decides near it.
            const float d2 = (centres_[f] - p).NormeCarree();
            if (d2 < inner_ || (d2 <= outer_ && (centres_[f] - p).Norme() < radius_)) visit(f);
          }
        }
  }

 private:
  float extent(int k) const { return k == 0 ? hi_.x - lo_.x : k == 1 ? hi_.y - lo_.y : hi_.z - lo_.z; }
  int cell_of(const CVector& c) const {
    const float q[3] = {c.x - lo_.x, c.y - lo_.y, c.z - lo_.z};
    int i[3];
    for (int k = 0; k < 3; k++) i[k] = std::clamp(int(std::floor(q[k] / cell_)), 0, dim_[k] - 1);
    return (i[2] * dim_[1] + i[1]) * dim_[0] + i[0];
  }

  static constexpr int kSpan = 2;
  const std::vector<CVector>& centres_;
  float radius_, inner_, outer_;
  CVector lo_{0, 0, 0}, hi_{0, 0, 0};
  float cell_ = 1;
  int dim_[3] = {1, 1, 1};
  std::vector<int> start_, faces_;
};

// Interpolation over a face: a + o (b - a) + w (o (c - a) - o (b - a)).
CVector blend(const CVector& a, const CVector& b, const CVector& c, float o, float w) {
  const CVector ab = (b - a) * o;
  return a + ab + ((c - a) * o - ab) * w;
}
// One coordinate of the same interpolation, in the same order of operations.
inline float blend1(float a, float b, float c, float o, float w) {
  const float ab = (b - a) * o;
  return a + ab + ((c - a) * o - ab) * w;
}

// A face can be hit only by a line that passes within its reach of its
// centre (the farthest corner, widened for rounding): the cheap test that
// spares the exact one for most candidates.
bool may_hit(const CVector& centre, float reach, const CVector& from, const CVector& unit) {
  const CVector d = centre - from;
  const float along = d.dot(unit);
  const float off = d.NormeCarree() - along * along;
  const float r = reach + 1e-4f * (reach + std::fabs(along)) + 1e-5f;
  return !(off > r * r);
}

void sample_face(const CObject3D* w, const CentreGrid& grid, const std::vector<CVector>& centres,
                 const std::vector<float>& reach, float farthest, const CFace& F, float sign, ReliefField& out) {
  const CVector n = F.NormCalc * sign;
  const CVector& p0 = F.v0->Calc;
  const CVector& p1 = F.v1->Calc;
  const CVector& p2 = F.v2->Calc;
  const CVector2& t0 = F.v0->Map;
  const CVector2& t1 = F.v1->Map;
  const CVector2& t2 = F.v2->Map;
  for (int a = 0; a < RELIEF_SAMPLES; a++)
    for (int c = 0; c < RELIEF_SAMPLES; c++) {
      const float o = float(a) / RELIEF_SAMPLES, s = float(c) / RELIEF_SAMPLES;
      const float tu = blend1(t0.x, t1.x, t2.x, o, s), tv = blend1(t0.y, t1.y, t2.y, o, s);
      if (!std::isfinite(tu) || !std::isfinite(tv)) continue;
      const size_t at = size_t(texel(tv)) * RELIEF_SIDE + size_t(texel(tu));
      if (out.done[at]) continue;
      const CVector x = blend(p0, p1, p2, o, s);
      if (!finite(x)) continue;
      const CVector from = x - n * RELIEF_BEHIND, to = x + n * RELIEF_AHEAD;
      CVector unit = to - from;
      unit.Normalise();
      float best = kRatioStart;
      int bestFace = -1;
      CVector hitPoint{0, 0, 0};
      // A cell whose every point lies beyond the farthest reach of the line
      // holds no face the line can hit.
      auto cell = [&](const CVector& mid, float half) { return may_hit(mid, farthest + half, from, unit); };
      grid.near(x, cell, [&](int f) {
        if (!may_hit(centres[size_t(f)], reach[size_t(f)], from, unit)) return;
        MeshHit h;
        if (!w->IntersectFaceApprox(from, to, &w->Faces[f], h)) return;
        if (h.ratio < best || (h.ratio == best && f < bestFace)) best = h.ratio, bestFace = f, hitPoint = h.point;
      });
      out.dist[at] = bestFace >= 0 ? (hitPoint - x).Norme() : 0.0f;
      out.done[at] = 1;
      out.at[at] = x;
    }
}

void release(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

}  // namespace

ReliefField MeasureRelief(CObject3D* a, CObject3D* b) {
  const size_t texels = size_t(RELIEF_SIDE) * RELIEF_SIDE;
  ReliefField relief{std::vector<float>(texels, 0.0f), std::vector<uint8_t>(texels, 0),
                     std::vector<CVector>(texels, CVector{0, 0, 0})};
  if (!a || !b) return relief;
  CObject3D* w = a->Status != 0 ? a->Inverse2() : a->Duplicate2();
  if (!w) return relief;
  w->Calculate();
  b->Calculate();
  w->Radius = w->CalculateRadius();

  std::vector<CVector> centres(size_t(w->nFaces));
  std::vector<float> reach(size_t(w->nFaces));
  float longest = 0;
  for (int f = 0; f < w->nFaces; f++) {
    CFace& F = w->Faces[f];
    const CVector* c[3] = {&F.v0->Calc, &F.v1->Calc, &F.v2->Calc};
    F.adjCenter = centres[size_t(f)] = (*c[0] + *c[1] + *c[2]) * (1.0f / 3.0f);
    for (int e = 0; e < 3; e++) {
      longest = std::max(longest, (*c[e] - *c[(e + 1) % 3]).Norme());
      reach[size_t(f)] = std::max(reach[size_t(f)], (*c[e] - centres[size_t(f)]).Norme());
    }
  }
  {
    const CentreGrid grid(centres, RELIEF_REACH * longest);
    const float sign = b->Status != 0 ? -1.0f : 1.0f;
    const float farthest = reach.empty() ? 0.0f : *std::max_element(reach.begin(), reach.end());
    for (int f = 0; f < b->nFaces; f++) sample_face(w, grid, centres, reach, farthest, b->Faces[f], sign, relief);
  }
  release(w);
  return relief;
}

std::vector<unsigned char> ReliefPixels(const ReliefField& field) {
  float lo = 10000.0f, hi = -10000.0f;
  for (float v : field.dist) lo = std::min(lo, v), hi = std::max(hi, v);
  std::vector<unsigned char> pixels(field.dist.size(), 0);
  // A flat difference has no range to spread: the image stays black.
  if (hi > lo)
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = unit_to_byte((field.dist[i] - lo) / (hi - lo));
  return pixels;
}

bool SubstractDiff(CObject3D* a, CObject3D* b, const char* folder) {
  if (!a || !b || !folder) return false;
  std::vector<unsigned char> pixels = ReliefPixels(MeasureRelief(a, b));
  IMAGE_DATAS image;
  image.data = pixels.data();
  image.width = image.height = RELIEF_SIDE;
  image.alpha = 0;
  image.grayscale = 1;
  const std::string path = std::string(folder) + "/relief.png";
  return SAVE_PNG(path.c_str(), &image, 0) == 0;
}

void SubstractDiffy(CObject3D* a, CObject3D* b) {
  if (!a || !b) return;
  a->Radius = a->CalculateRadius();
  b->Radius = b->CalculateRadius();
  a->Calculate();
  b->Calculate();
  CVector lo, hi;
  BoxCalc(a, lo, hi);
  for (int v = 0; v < a->nVertices; v++) {
    CVertex& V = a->Vertices[v];
    const CVector p = V.Calc;
    const int near = nearest_vertex(b, p, [](const CVertex&) { return true; });
    float g = 0;
    if (near >= 0) {
      const float yb = b->Vertices[near].Calc.y;
      g = yb > p.y ? yb - p.y : 0.25f * (yb - p.y);
    }
    V.Calc2 = {p.x, hi.y + g, p.z};
  }
  CMatrix inverse;
  inverse.Inverse4x4(a->PlacementMatrix());
  for (int v = 0; v < a->nVertices; v++) a->Vertices[v].Stok = a->Vertices[v].Calc2 * inverse;
  a->Modified = 1;
}

bool CalcIntersection(CObject3D* o, const CVector& s, const CVector& d) {
  if (!o) return false;
  const CVector end = d * o->Radius;
  for (int f = 0; f < o->nFaces; f++)
    if (o->IntersectFace(s, end, &o->Faces[f])) return true;
  return false;
}

bool CalcCloser(CObject3D* o, const CVector& p) {
  if (!o) return true;
  const int v = nearest_vertex(o, p, [](const CVertex&) { return true; });
  if (v >= 0) {
    o->hitPoint = o->Vertices[v].Calc;
    o->hitNormal = o->Vertices[v].NormCalc;
  }
  return true;
}

int CalcCloser2(const CObject3D* o, const CVector& p) {
  if (!o) return -1;
  return nearest_vertex(o, p, [](const CVertex& v) { return v.tag == 0; });
}

void CalcTagCloser(CObject3D* o, const CVector& p, const CVector& d, float r) {
  if (!o) return;
  const CVector from = p - d * RELIEF_BEHIND, to = p + d * RELIEF_AHEAD;
  float best = kRatioStart;
  CVector kept{0, 0, 0};
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (!((F.adjCenter - p).Norme() < RELIEF_REACH * r)) continue;
    MeshHit h;
    if (o->IntersectFaceApprox(from, to, &F, h) && h.ratio < best) best = h.ratio, kept = h.point;
  }
  o->hitPoint = kept;
}
