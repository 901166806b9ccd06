#include "mesh/stroke_shapes.h"

#include <cmath>

#include "foundation/maths.h"

namespace qor::stroke {

namespace {

bool finite(std::initializer_list<float> values) {
  for (float f : values)
    if (!std::isfinite(f)) return false;
  return true;
}

Tri flat(float ax, float ay, float bx, float by, float cx, float cy) {
  Tri t;
  t.x[0] = ax, t.y[0] = ay, t.x[1] = bx, t.y[1] = by, t.x[2] = cx, t.y[2] = cy;
  return t;
}

// The unit direction from P1 to P2; false for a segment of no length (or
// one whose length squared is not a finite number).
bool direction(float x1, float y1, float x2, float y2, float& ux, float& uy) {
  const float dx = x2 - x1, dy = y2 - y1, l2 = dx * dx + dy * dy;
  if (!(l2 > 0.0f) || !std::isfinite(l2)) return false;
  const float inv = rsqrt_refined(l2);
  ux = dx * inv, uy = dy * inv;
  return true;
}

}  // namespace

int CapTriangles(float R, float R2) {
  const float n = std::fmax(R2, R) * 0.125f + 4.0f;
  if (!(n < float(kMaxCapTriangles))) return kMaxCapTriangles;
  return n < 1.0f ? 1 : int(n);
}

bool RoundStroke(float x1, float y1, float x2, float y2, float R, float R2, std::vector<Tri>& out) {
  if (!finite({x1, y1, x2, y2, R, R2})) return false;
  float ux = 1, uy = 0;
  if (!direction(x1, y1, x2, y2, ux, uy)) R = R2 = std::fmax(R, R2);
  const float px = -uy, py = ux;
  out.push_back(flat(x1 + R * px, y1 + R * py, x2 - R2 * px, y2 - R2 * py, x2 + R2 * px, y2 + R2 * py));
  out.push_back(flat(x1 + R * px, y1 + R * py, x1 - R * px, y1 - R * py, x2 - R2 * px, y2 - R2 * py));
  const int n = CapTriangles(R, R2);
  const double step = M_PI / n;
  for (int i = 0; i < n; i++) {
    const double a0 = i * step - M_PI / 2, a1 = (i + 1) * step - M_PI / 2;
    const float c0 = float(std::cos(a0)), s0 = float(std::sin(a0));
    const float c1 = float(std::cos(a1)), s1 = float(std::sin(a1));
    // u turned by a0 and by a1
    const float r0x = c0 * ux - s0 * uy, r0y = s0 * ux + c0 * uy;
    const float r1x = c1 * ux - s1 * uy, r1y = s1 * ux + c1 * uy;
    out.push_back(flat(x2, y2, x2 + R2 * r0x, y2 + R2 * r0y, x2 + R2 * r1x, y2 + R2 * r1y));
    out.push_back(flat(x1, y1, x1 - R * r0x, y1 - R * r0y, x1 - R * r1x, y1 - R * r1y));
  }
  return true;
}

bool Band(float x1, float y1, float x2, float y2, float R, float R2, bool across, bool lengthened,
          std::vector<Tri>& out) {
  if (!finite({x1, y1, x2, y2, R, R2})) return false;
  float ux, uy;
  if (!direction(x1, y1, x2, y2, ux, uy)) return true;
  const float px = -uy, py = ux;
  const float ex = lengthened ? R * ux : 0.0f, ey = lengthened ? R * uy : 0.0f;
  // Corners: P1 + R p, P1 - R p, P2 + R2 p, P2 - R2 p.
  const float cx[4] = {x1 + R * px - ex, x1 - R * px - ex, x2 + R2 * px + ex, x2 - R2 * px + ex};
  const float cy[4] = {y1 + R * py - ey, y1 - R * py - ey, y2 + R2 * py + ey, y2 - R2 * py + ey};
  const float along_u[4] = {0, 0, 1, 1}, along_v[4] = {0, 1, 0, 1};
  const float* cu = across ? along_v : along_u;
  const float* cv = across ? along_u : along_v;
  // (P1 + R p, P2 - R2 p, P2 + R2 p) and (P1 + R p, P1 - R p, P2 - R2 p)
  static const int kCorners[2][3] = {{0, 3, 2}, {0, 1, 3}};
  for (const auto& k : kCorners) {
    Tri t;
    for (int c = 0; c < 3; c++) t.x[c] = cx[k[c]], t.y[c] = cy[k[c]], t.u[c] = cu[k[c]], t.v[c] = cv[k[c]];
    out.push_back(t);
  }
  return true;
}

bool CirclePoints(float x, float y, float R, std::vector<float>& xy) {
  if (!finite({x, y, R})) return false;
  for (int i = 0; i <= 64; i++) {
    const double a = i * M_PI / 32;
    xy.push_back(x + R * float(std::cos(a)));
    xy.push_back(y + R * float(std::sin(a)));
  }
  return true;
}

bool Disc(float x, float y, float R, std::vector<Tri>& out) {
  std::vector<float> p;
  if (!CirclePoints(x, y, R, p)) return false;
  for (int i = 0; i < 64; i++) out.push_back(flat(p[2 * i], p[2 * i + 1], p[2 * i + 2], p[2 * i + 3], x, y));
  return true;
}

}  // namespace qor::stroke
