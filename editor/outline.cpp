#include "editor/outline.h"

#include <cmath>
#include <vector>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/scene_run.h"

int32_t TMPSELWO = -1;
int32_t STATE_TOGGLE_ADDED = 0;
int32_t KRCT = 2;
float KT = 0.0f;

namespace {

constexpr float kBandHeight = 0.003125f;  // of the surface width
constexpr float kDashUnit = 0.0015625f;   // of the surface width
constexpr float kTooClose = 0.2f;         // of the radius
constexpr float kFarOff = 1e8f;           // screen values are kept within this

CVector4 divided(const CVector4& v) {
  if (v.w == 0) return v;
  return {v.x / v.w, v.y / v.w, v.z / v.w, 1};
}

// A world point through the view (its z the view depth), projection and
// viewport matrices, each divided by w; no world matrix.
CVector4 world_to_screen(const CVector& p, float* depth) {
  CVector4 v = CVector4{p.x, p.y, p.z, 1} * Render.ViewMatrix;
  *depth = v.z;
  v = divided(v);
  v = divided(v * Render.ProjMatrix);
  return divided(v * Render.ViewportMatrix);
}

bool affine(const CMatrix& m) { return m.m[3] == 0 && m.m[7] == 0 && m.m[11] == 0 && m.m[15] == 1; }

// world_to_screen for many points: with an affine view and viewport (as the
// API builds them) one product of the three matrices and one division.
struct ScreenOf {
  explicit ScreenOf(const C3DAPIBASE& api)
      : V(api.ViewMatrix),
        M(api.ViewMatrix * api.ProjMatrix * api.ViewportMatrix),
        fused(affine(api.ViewMatrix) && affine(api.ViewportMatrix)) {}
  CVector4 operator()(const CVector& p, float* depth) const {
    if (!fused) return world_to_screen(p, depth);
    const float* v = V.m;
    *depth = p.x * v[2] + p.y * v[6] + p.z * v[10] + v[14];
    const float* m = M.m;
    const float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    const float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    const float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    if (w == 0) return {x, y, 0, 1};
    const float k = 1.0f / w;
    return {x * k, y * k, 0, 1};
  }
  CMatrix V, M;
  bool fused;
};

int clamp_to_int(float v) { return trunc_to_int32(v < -kFarOff ? -kFarOff : (v > kFarOff ? kFarOff : v)); }

// Cuts the segment to the box [0, w] x [0, h] (Liang-Barsky); false when
// nothing of it is inside.
bool clip(float& x1, float& y1, float& x2, float& y2, float w, float h) {
  const float dx = x2 - x1, dy = y2 - y1;
  float t0 = 0, t1 = 1;
  const float p[4] = {-dx, dx, -dy, dy};
  const float q[4] = {x1, w - x1, y1, h - y1};
  for (int k = 0; k < 4; k++) {
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const float t = q[k] / p[k];
    if (p[k] < 0) t0 = std::fmax(t0, t);
    else t1 = std::fmin(t1, t);
  }
  if (!(t0 <= t1)) return false;
  const float ax = x1 + t0 * dx, ay = y1 + t0 * dy;
  x2 = x1 + t1 * dx, y2 = y1 + t1 * dy;
  x1 = ax, y1 = ay;
  return true;
}

bool refused(const CObject3D* object) {
  float D = 0;
  world_to_screen(object->Coo, &D);
  const int limit = KRCT != 0 ? RENDERX / KRCT : RENDERX;
  return !(D > kTooClose * object->Radius) || object->Radius * Render.FocalDistance / D >= float(limit);
}

void outline(CObject3D* object, bool calculate) {
  if (!object || object->nVertices <= 0 || refused(object)) return;
  if (calculate) object->Calculate();
  OutlineBands bands;
  if (!OutlineBandsOf(object, bands)) return;
  const std::vector<int>& left = bands.left;
  const std::vector<int>& right = bands.right;
  const int B = bands.B, H = bands.H;
  constexpr float r = 1, g = 0.5f, b = 0;
  int top = -1, bottom = -1;
  for (int l = 0; l <= B - 2; l++) {
    if (left[size_t(l)] >= right[size_t(l)]) continue;
    const float y0 = float(l * H), y1 = float((l + 1) * H);
    PLine(float(left[size_t(l)]), y0, float(left[size_t(l + 1)]), y1, r, g, b);
    PLine(float(right[size_t(l)]), y0, float(right[size_t(l + 1)]), y1, r, g, b);
    if (top < 0) top = l;
    bottom = l + 1;
  }
  for (int cap : {top, bottom}) {
    if (cap < 0 || left[size_t(cap)] <= 0 || right[size_t(cap)] >= RENDERX) continue;
    PLine(float(left[size_t(cap)]), float(cap * H), float(right[size_t(cap)]), float(cap * H), r, g, b);
  }
}

}  // namespace

bool OutlineBandsOf(CObject3D* object, OutlineBands& out) {
  if (!object || object->nVertices <= 0 || refused(object)) return false;
  // Bands of at least one pixel: a surface under 320 pixels wide would
  // give bands of height 0.
  int H = trunc_to_int32(kBandHeight * float(Render.GetWidth()));
  if (H < 1) H = 1;
  std::vector<int>& left = out.left;
  std::vector<int>& right = out.right;
  left.assign(OUTLINE_BANDS, RENDERX);
  right.assign(OUTLINE_BANDS, 0);
  // The per-call screen data lives beside the mesh, which stays unchanged;
  // its room is kept from call to call (the tools run on one thread).
  static std::vector<OutlineVertex> at;
  if (at.size() < size_t(object->nVertices)) at.resize(size_t(object->nVertices));
  int M = 0;
  const ScreenOf screen(Render);
  for (int v = 0; v < object->nVertices; v++) {
    float depth = 0;
    const CVector4 s = screen(object->Vertices[v].Calc, &depth);
    OutlineVertex& p = at[size_t(v)];
    p = {clamp_to_int(s.x), clamp_to_int(s.y / float(H)), depth};
    if (p.band > M) M = p.band;
  }
  for (int f = 0; f < object->nFaces; f++) {
    const CFace& face = object->Faces[f];
    const int c[3] = {face.n0, face.n1, face.n2};
    bool front = true;
    for (int k : c) front = front && k >= 0 && k < object->nVertices && at[size_t(k)].depth > 0;
    if (!front) continue;
    for (int e = 0; e < 3; e++) linic(at[size_t(c[e])], at[size_t(c[(e + 1) % 3])], left.data(), right.data());
  }
  const int B = M < OUTLINE_BANDS ? M : OUTLINE_BANDS;
  out.B = B;
  out.H = H;
  if (B < 2) return false;
  // Every band a line can end on is clamped, the last pair's far band too.
  for (int l = 0; l <= B - 1; l++) {
    if (left[size_t(l)] < 0) left[size_t(l)] = 0;
    if (right[size_t(l)] > RENDERX) right[size_t(l)] = RENDERX;
  }
  return true;
}

void linic(const OutlineVertex& a, const OutlineVertex& b, int* left, int* right) {
  const float db = float(b.band) - float(a.band), dx = float(b.x) - float(a.x);
  int n = trunc_to_int32(std::fabs(db));
  if (n > OUTLINE_BANDS) n = OUTLINE_BANDS;
  for (int m = 0; m < n; m++) {
    const int band = trunc_to_int32(float(a.band) + db * float(m) / float(n));
    if (band < 0 || band >= OUTLINE_BANDS) continue;
    const int x = trunc_to_int32(float(a.x) + dx * float(m) / float(n));
    if (x < left[band]) left[band] = x;
    if (x > right[band]) right[band] = x;
  }
}

std::vector<CVector4> PLineDashes(float x1, float y1, float x2, float y2) {
  std::vector<CVector4> dashes;
  const float w = float(RENDERX), h = float(RENDERY);
  if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 > w && x2 > w) || (y1 > h && y2 > h)) return dashes;
  // A line that crosses the render area is dashed only where it lies in it:
  // an edge of a large object can run millions of dash units off screen.
  if (!clip(x1, y1, x2, y2, w, h)) return dashes;
  const float unit = kDashUnit * float(Render.GetWidth());
  if (!(unit > 0)) return dashes;
  const float dx = x2 - x1, dy = y2 - y1;
  const float length = std::sqrt(dx * dx + dy * dy);
  const int n = trunc_to_int32(length / unit);
  for (int i = 0; i < n; i += 2) {
    const float a = (float(i) + KT) / float(n), e = (float(i + 1) + KT) / float(n);
    dashes.push_back({x1 + a * dx, y1 + a * dy, x1 + e * dx, y1 + e * dy});
  }
  return dashes;
}

void PLine(float x1, float y1, float x2, float y2, float r, float g, float b) {
  for (const CVector4& d : PLineDashes(x1, y1, x2, y2)) Render.Line(d.x, d.y, d.z, d.w, r, g, b);
}

void DrawCircle(CObject3D* object) { outline(object, true); }

void DrawCircleTree(CObject3D* object, int) { outline(object, false); }
