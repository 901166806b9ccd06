// Formula functions, samplers and inside tests.
#include "mesh/procedural/proc_functions.h"

#include <cmath>

#include "mesh/object3d.h"

float modulo1(float x) {
  const float t = std::trunc(x);
  return x > 0 ? x - t : x + 1 - t;
}

int bilinear(int p00, int p10, int p01, int p11, float tx, float ty) {
  const int top = (int)(p00 + tx * (p10 - p00));
  const int bottom = (int)(p01 + tx * (p11 - p01));
  return (int)(top + ty * (bottom - top));
}

float ProcSup(float f, float s) { return f > s ? 1.0f : 0.0f; }
float ProcInf(float f, float s) { return f < s ? 1.0f : 0.0f; }
float ProcInterval(float f, float a, float b) { return a < f && f < b ? 1.0f : 0.0f; }
float ProcClamp(float f, float a, float b) { return std::fmin(std::fmax(a, f), b); }

float ProcMod(float f, float m) {
  if (m == 0 || !std::isfinite(f / m)) return 0;
  return f - std::trunc(std::trunc(f / m) * m);
}

float ProcFact(float f) {
  if (!(f >= 2)) return 1.0f;
  const int n = f > 1000 ? 1000 : (int)f;
  uint32_t p = 1;
  for (int k = 2; k < n; k++) p *= (uint32_t)k;
  return (float)(int32_t)p;
}

float ProcAbs(float f) { return std::fmax(-f, f); }
float ProcFloor(float f) { return std::trunc(f); }
float ProcPow(float f, float e) { return std::exp(e * std::log(f)); }
float ProcInv(float f) { return 1.0f / f; }
float ProcSat(float f, float s) { return std::fmin(f, s); }

float ProcSquare(float f) {
  const float t = std::trunc(f);
  if (f > 0) return f - t < 0.5f ? 1.0f : 0.0f;
  return t - f >= 0.5f ? 1.0f : 0.0f;
}

float ProcTriangular(float f) {
  const float d = std::fabs(f - std::trunc(f));
  return d < 0.5f ? 2 * d : 2 - 2 * d;
}

float ProcDirac(float f, float offset, float len) { return std::fabs(f - offset) < 0.5f * len ? 1.0f : 0.0f; }
float ProcRound(float f) { return std::round(f); }
int ProcRgb(int r, int g, int b) { return (int)(((uint32_t)r << 16) + ((uint32_t)g << 8) + (uint32_t)b); }

namespace {

bool usable(const RgbaImage& im) { return im.pixels && im.w > 0 && im.h > 0; }

// Pixel (x, y) of the image rows starting at row `base`, channel c.
int px(const RgbaImage& im, int base, int x, int y, int c) {
  return im.pixels[4 * ((size_t)(base + y) * im.w + x) + c];
}

// Bilinear value inside a w x h window of rows from `base`.
int sample(const RgbaImage& im, int base, int w, int h, int c, float fx, float fy) {
  const int ix = (int)std::fmod(std::trunc(fx), (float)w), iy = (int)std::fmod(std::trunc(fy), (float)h);
  const float tx = fx - std::trunc(fx), ty = fy - std::trunc(fy);
  const int x1 = ix + 1 < w ? ix + 1 : 0, y1 = iy + 1 < h ? iy + 1 : 0;
  return bilinear(px(im, base, ix, iy, c), px(im, base, x1, iy, c), px(im, base, ix, y1, c), px(im, base, x1, y1, c),
                  tx, ty);
}

bool finite3(float x, float y, float z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

}  // namespace

int Sample2D(const RgbaImage& im, int c, float x, float y) {
  if (!usable(im) || c < 0 || c > 3 || !finite3(x, y, 0)) return 0;
  return sample(im, 0, im.w, im.h, c, modulo1(x) * im.w, modulo1(y) * im.h);
}

int Sample3D(const RgbaImage& im, int c, float x, float y, float z) {
  if (!usable(im) || c < 0 || c > 3 || !finite3(x, y, z)) return 0;
  const int W = im.w;
  if ((int64_t)im.h != (int64_t)W * W) return 255;
  const float fx = modulo1(x) * W, fy = modulo1(y) * W, fz = modulo1(z) * W;
  const int iz = (int)std::fmod(std::trunc(fz), (float)W);
  const float tz = fz - std::trunc(fz);
  const int S0 = sample(im, iz * W, W, W, c, fx, fy);
  const int S1 = sample(im, (iz + 1 < W ? iz + 1 : 0) * W, W, W, c, fx, fy);
  return (int)(S0 + tz * (S1 - S0));
}

namespace {

constexpr int MAX_CROSSINGS = 8192;

float component(const CVector& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The edge test's slack for one mesh, as a distance outside an edge: 1 %
// of the mesh's largest side.
float tolerance_of(CObject3D* o) {
  CVector lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Calc;
    lo.Init(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
    hi.Init(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
  }
  const float side = std::fmax(hi.x - lo.x, std::fmax(hi.y - lo.y, hi.z - lo.z));
  return 0.01f * side;
}

bool inside_along(CObject3D* o, int axis, const CVector& P, bool reversed, float tol) {
  Crossings c;
  for (int f = 0; f < o->nFaces; f++) RaycastHorizontal(o, f, axis, P, reversed, tol, c);
  // Sort by coordinate, signs carried along.
  const size_t n = c.at.size();
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; i++) order[i] = i;
  for (size_t i = 0; i < n; i++)
    for (size_t j = i + 1; j < n; j++)
      if (c.at[order[j]] < c.at[order[i]]) std::swap(order[i], order[j]);
  std::vector<float> at;
  std::vector<int> sign;
  for (size_t i : order) at.push_back(c.at[i]), sign.push_back(c.sign[i]);
  // Same-sign neighbours: the second of two +1, the first of two -1 goes.
  for (size_t k = 0; k + 1 < at.size();) {
    if (sign[k] != sign[k + 1]) {
      k++;
      continue;
    }
    const size_t drop = sign[k] > 0 ? k + 1 : k;
    at.erase(at.begin() + drop);
    sign.erase(sign.begin() + drop);
  }
  const float p = component(P, axis);
  for (size_t k = 0; k + 1 < at.size(); k += 2)
    if (at[k] < p && p < at[k + 1]) return true;
  return false;
}

}  // namespace

int RaycastHorizontal(CObject3D* o, int face, int axis, const CVector& P, bool reversed, float tolerance,
                      Crossings& out) {
  if (!o || face < 0 || face >= o->nFaces || axis < 0 || axis > 2) return (int)out.at.size();
  const CFace& F = o->Faces[face];
  if (!F.v0 || !F.v1 || !F.v2) return (int)out.at.size();
  const CVector n = F.NormCalc;
  const CVector c[3] = {F.v0->Calc, F.v1->Calc, F.v2->Calc};
  const float d = n.dot(c[0]);
  CVector A = P, B = P;
  (axis == 0 ? A.x : axis == 1 ? A.y : A.z) = -1000000.0f;
  (axis == 0 ? B.x : axis == 1 ? B.y : B.z) = 1000000.0f;
  const float a = n.dot(A) - d, b = n.dot(B) - d;
  if (!(a * b < 0)) return (int)out.at.size();
  // The crossing solved on the axis line itself: A + t (B - A) over a
  // 2,000,000-long segment keeps only about 0.06 of the coordinate.
  CVector Q = P;
  const float na = component(n, axis);
  (axis == 0 ? Q.x : axis == 1 ? Q.y : Q.z) = component(P, axis) + (d - n.dot(P)) / na;
  // The edge test takes the corners in the turning sense of the normal:
  // the engine's faces may wind either way about it.
  CVector w;
  w.cross(c[1] - c[0], c[2] - c[0]);
  const float turn = w.dot(n) < 0 ? -1.0f : 1.0f;
  for (int e = 0; e < 3; e++) {
    CVector x;
    x.cross(c[(e + 1) % 3] - c[e], Q - c[e]);
    // n . (edge x (Q - c)) is the edge's length times Q's distance inside
    // it: at most 0.1 in those units, and at most `tolerance` outside.
    const float edge = (c[(e + 1) % 3] - c[e]).Norme();
    if (turn * n.dot(x) < -std::fmin(0.1f, tolerance * edge)) return (int)out.at.size();
  }
  o->hitPoint = Q;
  o->hitNormal = n;
  if ((int)out.at.size() >= MAX_CROSSINGS) return (int)out.at.size();
  int s = component(n, axis) < 0 ? 1 : -1;
  if (reversed) s = -s;
  out.at.push_back(component(Q, axis));
  out.sign.push_back(s);
  return (int)out.at.size();
}

float Interior(CObject3D* o, const CVector& P, bool reversed) {
  if (!o || o->nFaces <= 0 || !finite3(P.x, P.y, P.z)) return 0;
  const float tol = tolerance_of(o);
  for (int axis = 0; axis < 3; axis++)
    if (inside_along(o, axis, P, reversed, tol)) return 1;
  return 0;
}

float InteriorOf(CObject3D* const* objects, int count, int n, const CVector& P, bool worldObjects) {
  auto one = [&](CObject3D* o) { return o ? Interior(o, P, worldObjects && o->Status == 0) : 0.0f; };
  if (n == -1) {
    float r = 0;
    for (int i = 0; i < count; i++)
      if (one(objects[i]) > 0) r = 1;
    return r;
  }
  if (n < 0 || n >= count) return 0;
  return one(objects[n]);
}
