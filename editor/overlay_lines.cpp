#include "editor/overlay_lines.h"

#include <cmath>

#include "editor/editor_input.h"
#include "editor/overlay_project.h"
#include "render/api/api.h"

namespace {

constexpr float kHalf22 = 0.5f, kHalf2 = 0.1f, kHalf3 = 0.2f;
constexpr float kCircleScale = 32.0f;
constexpr int kCircleBase = 16, kCircleExtra = 16;
const float kHalo[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

void cross(const CVector& p, float h, float r, float g, float b) {
  const CVector axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const CVector& e : axes) Render.Line(p - e * h, p + e * h, r, g, b);
}

void glow_line(float x1, float y1, float x2, float y2, const float (&inner)[3]) {
  Render.Line(x1 + 2, y1 - 2, x2 - 2, y2 - 2, 0, 0, 1);
  Render.Line(x1 + 2, y1 + 2, x2 - 2, y2 + 2, 0, 0, 1);
  Render.Line(x1 + 1, y1 - 1, x2 - 1, y2 - 1, inner[0], inner[1], inner[2]);
  Render.Line(x1 + 1, y1 + 1, x2 - 1, y2 + 1, inner[0], inner[1], inner[2]);
  Render.Line(x1, y1, x2, y2, 1, 1, 1);
}

}  // namespace

OverlayPoint OverlayProject(const C3DAPIBASE& api, const CVector& p, float bias) {
  CVector4 v{p.x, p.y, p.z, 1};
  v = v * api.WorldMatrixCopy;
  v = v * api.ViewMatrix;
  OverlayPoint o;
  o.depth = v.z;
  CVector4 s = v * api.ProjMatrix;
  s = s * api.ViewportMatrix;
  o.x = s.x;
  o.y = s.y;
  o.z = s.z;
  if (bias == 0.0f) {
    o.biased = s.z;
  } else {
    CVector4 b{v.x, v.y, v.z - bias, 1};
    b = b * api.ProjMatrix;
    b = b * api.ViewportMatrix;
    o.biased = b.z;
  }
  return o;
}

void DrawPoint22(const CVector& p, float r, float g, float b) { cross(p, kHalf22, r, g, b); }
void DrawPoint2(const CVector& p, float r, float g, float b) { cross(p, kHalf2, r, g, b); }
void DrawPoint3(const CVector& p, float r, float g, float b) { cross(p, kHalf3, r, g, b); }

void DrawLine(float x1, float y1, float x2, float y2) { glow_line(x1, y1, x2, y2, {0, 1, 1}); }
void DrawLineSel(float x1, float y1, float x2, float y2) { glow_line(x1, y1, x2, y2, {1, 0, 1}); }

void DrawLine2(const CVector& a, const CVector& b, float r, float g, float b_, float bias) {
  const OverlayPoint pa = OverlayProject(Render, a, bias), pb = OverlayProject(Render, b, bias);
  Render.Line(pa.x, pa.y, pa.biased, 1, pb.x, pb.y, pb.biased, 1, r, g, b_);
}

void DrawStrongLine(const CVector& a, const CVector& b, float r, float g, float b_) {
  const OverlayPoint pa = OverlayProject(Render, a), pb = OverlayProject(Render, b);
  if (!(pa.depth > 0) || !(pb.depth > 0)) return;
  for (const auto& o : kHalo)
    Render.Line(pa.x + o[0], pa.y + o[1], pa.z + SMALLF, 1, pb.x + o[0], pb.y + o[1], pb.z + SMALLF, 1, 0.5f * r,
                0.5f * g, 0.5f * b_);
  Render.Line(pa.x, pa.y, pa.z, 1, pb.x, pb.y, pb.z, 1, r, g, b_);
}

int OverlayCircleSegments(float R, int width) {
  // A radius that is negative or not a number draws nothing; the count is
  // taken only from a finite, non-negative quotient.
  if (!(R >= 0) || width <= 0) return 0;
  const float q = kCircleScale * std::sqrt(R / float(width));
  const int k = q >= float(kCircleExtra) ? kCircleExtra : int(q);
  return kCircleBase + k;
}

float DrawCircle(const CVector& centre, float radius, float r, float g, float b, float bias) {
  const OverlayPoint c = OverlayProject(Render, centre, bias);
  if (!(c.depth > 0)) return OVERLAY_NOTHING;
  const float R = radius * Render.FocalDistance / c.depth;
  const float dx = c.x - float(*EditorInput.mouseX), dy = c.y - float(*EditorInput.mouseY);
  const float answer = std::sqrt(dx * dx + dy * dy) < R ? c.depth : OVERLAY_NOTHING;
  const int n = OverlayCircleSegments(R, Render.GetWidth());
  if (n == 0) return answer;
  const float step = TWO_PI / float(n);
  auto ring = [&](float ox, float oy, float back, float cr, float cg, float cb) {
    for (int j = 0; j < n; j++) {
      const float a0 = step * float(j), a1 = step * float(j + 1);
      Render.Line(c.x + ox + R * std::cos(a0), c.y + oy + R * std::sin(a0), c.biased + back, 1,
                  c.x + ox + R * std::cos(a1), c.y + oy + R * std::sin(a1), c.biased, 1, cr, cg, cb);
    }
  };
  for (const auto& o : kHalo) ring(o[0], o[1], SMALLF, 0, 0, 0);
  ring(0, 0, 0, r, g, b);
  return answer;
}
