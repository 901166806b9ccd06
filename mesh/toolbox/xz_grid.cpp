// The x-z grid of rectangles.
#include "mesh/toolbox/xz_grid.h"

#include <algorithm>
#include <cmath>

#include "mesh/object3d.h"

namespace {
constexpr int kMaxSide = 1024;
}

XZGrid::XZGrid(const std::vector<XZRect>& rects, int perCell) {
  float maxX = -INFINITY, maxZ = -INFINITY;
  minX_ = minZ_ = INFINITY;
  for (const XZRect& r : rects) {
    if (!(r.minX <= r.maxX && r.minZ <= r.maxZ)) continue;
    minX_ = std::min(minX_, r.minX), maxX = std::max(maxX, r.maxX);
    minZ_ = std::min(minZ_, r.minZ), maxZ = std::max(maxZ, r.maxZ);
  }
  if (!(minX_ <= maxX && minZ_ <= maxZ) || !std::isfinite(maxX - minX_) || !std::isfinite(maxZ - minZ_)) return;
  const double cells = std::max(1.0, double(rects.size()) / std::max(1, perCell));
  const int side = int(std::clamp(std::ceil(std::sqrt(cells)), 1.0, double(kMaxSide)));
  nx_ = nz_ = side;
  maxX_ = maxX, maxZ_ = maxZ;
  stepX_ = std::max((maxX - minX_) / float(nx_), 1e-30f);
  stepZ_ = std::max((maxZ - minZ_) / float(nz_), 1e-30f);
  std::vector<int> count(size_t(nx_) * size_t(nz_) + 1, 0);
  const auto each = [&](const XZRect& r, auto&& f) {
    if (!(r.minX <= r.maxX && r.minZ <= r.maxZ)) return;
    const int x0 = Cell(r.minX, minX_, stepX_, nx_), x1 = Cell(r.maxX, minX_, stepX_, nx_);
    const int z0 = Cell(r.minZ, minZ_, stepZ_, nz_), z1 = Cell(r.maxZ, minZ_, stepZ_, nz_);
    for (int z = z0; z <= z1; z++)
      for (int x = x0; x <= x1; x++) f(size_t(z) * size_t(nx_) + size_t(x));
  };
  for (const XZRect& r : rects) each(r, [&](size_t c) { count[c + 1]++; });
  for (size_t c = 1; c < count.size(); c++) count[c] += count[c - 1];
  start_ = count;
  items_.resize(size_t(count.back()));
  for (size_t i = 0; i < rects.size(); i++) each(rects[i], [&](size_t c) { items_[size_t(count[c]++)] = int(i); });
}

int XZGrid::Cell(float v, float lo, float step, int n) const {
  const float k = std::floor((v - lo) / step);
  if (!(k > 0)) return 0;
  return k >= float(n - 1) ? n - 1 : int(k);
}

void XZGrid::Candidates(float x, float z, const int*& first, const int*& last) const {
  first = last = items_.data();
  if (nx_ == 0 || !(x >= minX_ && x <= maxX_ && z >= minZ_ && z <= maxZ_))
    return;
  const size_t c = size_t(Cell(z, minZ_, stepZ_, nz_)) * size_t(nx_) + size_t(Cell(x, minX_, stepX_, nx_));
  first = items_.data() + start_[c];
  last = items_.data() + start_[c + 1];
}

std::vector<XZRect> FaceRects(const CObject3D& o) {
  std::vector<XZRect> out(size_t(o.nFaces), XZRect{1, 0, 1, 0});
  for (int f = 0; f < o.nFaces; f++) {
    const CFace& face = o.Faces[f];
    if (face.n0 < 0 || face.n0 >= o.nVertices || face.n1 < 0 || face.n1 >= o.nVertices || face.n2 < 0 ||
        face.n2 >= o.nVertices)
      continue;
    const CVector &a = o.Vertices[face.n0].Calc, &b = o.Vertices[face.n1].Calc, &c = o.Vertices[face.n2].Calc;
    XZRect r{std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}), std::min({a.z, b.z, c.z}),
             std::max({a.z, b.z, c.z})};
    const float pad = 1e-5f * (1 + std::max({std::fabs(r.minX), std::fabs(r.maxX), std::fabs(r.minZ), std::fabs(r.maxZ)}));
    r.minX -= pad, r.maxX += pad, r.minZ -= pad, r.maxZ += pad;
    out[size_t(f)] = r;
  }
  return out;
}
