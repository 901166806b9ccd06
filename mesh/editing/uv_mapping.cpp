// Whole-mesh texture mappings: planar (per coplanar group, per dominant
// axis in the box, in the principal frame, between two corners), spherical
// and cylindrical about the centre, and the map transforms. Each writes the
// three corner coordinates of every face and the coordinates of the
// vertices they use.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/editing/modelling.h"
#include "mesh/object3d.h"

namespace {

// Writes face i's corners and their vertices' coordinates.
void SetCorners(CObject3D& o, int i, const CVector2 m[3]) {
  CFace& f = o.Faces[i];
  f.mp0 = m[0];
  f.mp1 = m[1];
  f.mp2 = m[2];
  o.Vertices[f.n0].Map = m[0];
  o.Vertices[f.n1].Map = m[1];
  o.Vertices[f.n2].Map = m[2];
}

// Calls fn(face, corner positions) for every sound face.
template <class Fn>
void EachFace(CObject3D& o, bool calc, Fn fn) {
  if (!o.Faces || !o.Vertices) return;
  for (int i = 0; i < o.nFaces; i++) {
    const CFace& f = o.Faces[i];
    if (!FaceCornersValid(o, f)) continue;
    const CVertex* v = o.Vertices;
    const CVector p[3] = {calc ? v[f.n0].Calc : v[f.n0].Stok, calc ? v[f.n1].Calc : v[f.n1].Stok,
                          calc ? v[f.n2].Calc : v[f.n2].Stok};
    fn(i, p);
  }
}

float Ratio(float x, float lo, float hi) { return hi - lo > 0.0f ? (x - lo) / (hi - lo) : 0.0f; }

// The axis (0 x, 1 y, 2 z) the face's normal most faces.
int Dominant(const CVector& n) {
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  return ax >= ay && ax >= az ? 0 : ay >= az ? 1 : 2;
}

float Axis(const CVector& p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; }

// Planar on the dominant axis plane of each face, scaled to [lo, hi].
void AxisPlanar(CObject3D& o, bool calc, const CVector& lo, const CVector& hi) {
  EachFace(o, calc, [&](int i, const CVector* p) {
    const int k = Dominant(o.Faces[i].Norm);
    const int a = k == 0 ? 2 : 0, b = k == 1 ? 2 : 1;
    CVector2 m[3];
    for (int c = 0; c < 3; c++)
      m[c] = {Ratio(Axis(p[c], a), Axis(lo, a), Axis(hi, a)), Ratio(Axis(p[c], b), Axis(lo, b), Axis(hi, b))};
    SetCorners(o, i, m);
  });
}

// A face whose corners straddle the seam (u spread over a half turn) has
// its low corners moved a turn up.
void Seam(CVector2 m[3]) {
  const float lo = std::fmin(m[0].x, std::fmin(m[1].x, m[2].x));
  const float hi = std::fmax(m[0].x, std::fmax(m[1].x, m[2].x));
  if (hi - lo <= 0.5f) return;
  for (int c = 0; c < 3; c++)
    if (m[c].x < 0.5f) m[c].x += 1.0f;
}

// The angle about the vertical axis as u, worked in double: near the poles
// float rounding of the direction moves the angles visibly.
float Longitude(double x, double z) { return float(0.5 + std::atan2(z, x) / (2 * 3.14159265358979323846)); }

// Eigenvectors of the symmetric 3 x 3 covariance by Jacobi rotations.
void PrincipalAxes(const CObject3D& o, CVector axes[3]) {
  double c[3][3] = {}, mean[3] = {};
  const int n = o.nVertices;
  for (int i = 0; i < n; i++) {
    const CVector& p = o.Vertices[i].Stok;
    mean[0] += p.x, mean[1] += p.y, mean[2] += p.z;
  }
  for (double& m : mean) m /= n > 0 ? n : 1;
  for (int i = 0; i < n; i++) {
    const CVector& p = o.Vertices[i].Stok;
    const double d[3] = {p.x - mean[0], p.y - mean[1], p.z - mean[2]};
    for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++) c[a][b] += d[a] * d[b];
  }
  double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int sweep = 0; sweep < 32; sweep++)
    for (int p = 0; p < 2; p++)
      for (int q = p + 1; q < 3; q++) {
        if (std::fabs(c[p][q]) < 1e-12) continue;
        const double th = 0.5 * std::atan2(2 * c[p][q], c[q][q] - c[p][p]);
        const double cs = std::cos(th), sn = std::sin(th);
        for (int k = 0; k < 3; k++) {
          const double kp = c[k][p], kq = c[k][q];
          c[k][p] = cs * kp - sn * kq;
          c[k][q] = sn * kp + cs * kq;
        }
        for (int k = 0; k < 3; k++) {
          const double pk = c[p][k], qk = c[q][k];
          c[p][k] = cs * pk - sn * qk;
          c[q][k] = sn * pk + cs * qk;
        }
        for (int k = 0; k < 3; k++) {
          const double kp = v[k][p], kq = v[k][q];
          v[k][p] = cs * kp - sn * kq;
          v[k][q] = sn * kp + cs * kq;
        }
      }
  for (int a = 0; a < 3; a++) axes[a] = {float(v[0][a]), float(v[1][a]), float(v[2][a])};
}

}  // namespace

void PlanarMappingBound(CObject3D& o) {
  CVector lo, hi;
  Box(&o, lo, hi);
  AxisPlanar(o, false, lo, hi);
}

void PlanarMappingBoundXYZ(CObject3D& o, const CVector& mini, const CVector& maxi) { AxisPlanar(o, true, mini, maxi); }

void PlanarMappingBoundOrtho(CObject3D& o) {
  if (o.nVertices <= 0 || !o.Vertices) return;
  CVector ax[3];
  PrincipalAxes(o, ax);
  // Positions in the principal frame, boxed, then mapped as the box mapping
  // does with the normals in that frame.
  std::vector<CVector> stok(size_t(o.nVertices));
  CVector lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (int i = 0; i < o.nVertices; i++) {
    const CVector& p = o.Vertices[i].Stok;
    stok[size_t(i)] = p;
    const CVector q{dot(p, ax[0]), dot(p, ax[1]), dot(p, ax[2])};
    o.Vertices[i].Stok = q;
    lo = {std::fmin(lo.x, q.x), std::fmin(lo.y, q.y), std::fmin(lo.z, q.z)};
    hi = {std::fmax(hi.x, q.x), std::fmax(hi.y, q.y), std::fmax(hi.z, q.z)};
  }
  std::vector<CVector> norms(size_t(o.nFaces > 0 ? o.nFaces : 0));
  for (int i = 0; i < o.nFaces; i++) {
    const CVector n = o.Faces[i].Norm;
    norms[size_t(i)] = n;
    o.Faces[i].Norm = {dot(n, ax[0]), dot(n, ax[1]), dot(n, ax[2])};
  }
  AxisPlanar(o, false, lo, hi);
  for (int i = 0; i < o.nVertices; i++) o.Vertices[i].Stok = stok[size_t(i)];
  for (int i = 0; i < o.nFaces; i++) o.Faces[i].Norm = norms[size_t(i)];
}

namespace {

// The groups of connected coplanar faces, each with the plane frame of its
// first face's normal and the extent of its corners in that frame (world
// units). Groups are numbered from 1; the face tags are 0 afterwards.
struct Charts {
  std::vector<int> group;  // per face
  int count = 0;
  std::vector<CVector> t0, t1;
  std::vector<CVector2> lo, hi;
  CVector2 At(int g, const CVector& p) const { return {dot(p, t0[size_t(g)]), dot(p, t1[size_t(g)])}; }
};

Charts CoplanarCharts(CObject3D& o) {
  Charts c;
  for (int i = 0; i < o.nFaces; i++) o.Faces[i].tag = 0;
  for (int i = 0; i < o.nFaces; i++) {
    if (o.Faces[i].tag != 0) continue;
    o.TagCoplanarFaces(i, i, ++c.count);
    if (o.Faces[i].tag == 0) o.Faces[i].tag = c.count;
  }
  c.group.resize(size_t(o.nFaces));
  for (int i = 0; i < o.nFaces; i++) c.group[size_t(i)] = o.Faces[i].tag, o.Faces[i].tag = 0;
  const size_t n = size_t(c.count + 1);
  c.t0.resize(n), c.t1.resize(n);
  c.lo.assign(n, {1e30f, 1e30f}), c.hi.assign(n, {-1e30f, -1e30f});
  std::vector<bool> seen(n, false);
  EachFace(o, false, [&](int i, const CVector* p) {
    const int g = c.group[size_t(i)];
    if (g < 1 || g > c.count) return;
    if (!seen[size_t(g)]) {
      c.t0[size_t(g)].Base(o.Faces[i].Norm, 0);
      c.t1[size_t(g)].Base(o.Faces[i].Norm, 1);
      seen[size_t(g)] = true;
    }
    for (int k = 0; k < 3; k++) {
      const CVector2 q = c.At(g, p[k]);
      CVector2& lo = c.lo[size_t(g)];
      CVector2& hi = c.hi[size_t(g)];
      lo = {std::fmin(lo.x, q.x), std::fmin(lo.y, q.y)};
      hi = {std::fmax(hi.x, q.x), std::fmax(hi.y, q.y)};
    }
  });
  return c;
}

// Every face's corners through fn(group, plane coordinates).
template <class Fn>
void WriteCharts(CObject3D& o, const Charts& c, Fn fn) {
  EachFace(o, false, [&](int i, const CVector* p) {
    const int g = c.group[size_t(i)];
    if (g < 1 || g > c.count) return;
    CVector2 m[3];
    for (int k = 0; k < 3; k++) m[k] = fn(g, c.At(g, p[k]));
    SetCorners(o, i, m);
  });
}

}  // namespace

void PlanarMapping(CObject3D& o) {
  if (!o.Faces || !o.Vertices || o.nFaces <= 0) return;
  const Charts c = CoplanarCharts(o);
  WriteCharts(o, c, [&](int g, CVector2 q) {
    const CVector2& lo = c.lo[size_t(g)];
    const CVector2& hi = c.hi[size_t(g)];
    return CVector2{Ratio(q.x, lo.x, hi.x), Ratio(q.y, lo.y, hi.y)};
  });
}

void MappingCharts(CObject3D* o) {
  if (!o || !o->Faces || !o->Vertices || o->nFaces <= 0) return;
  const Charts c = CoplanarCharts(*o);
  // Shelf packing of the charts' rectangles, tallest first, in rows about
  // as wide as the square their areas fill; a gap between charts keeps
  // their texels apart. The whole is scaled into 0..1 keeping proportions.
  std::vector<int> byHeight;
  double area = 0, widest = 0;
  for (int g = 1; g <= c.count; g++) {
    const double w = c.hi[size_t(g)].x - c.lo[size_t(g)].x, h = c.hi[size_t(g)].y - c.lo[size_t(g)].y;
    if (!(w >= 0) || !(h >= 0)) continue;
    byHeight.push_back(g);
    area += w * h;
    widest = std::fmax(widest, w);
  }
  std::sort(byHeight.begin(), byHeight.end(), [&](int a, int b) {
    const float ha = c.hi[size_t(a)].y - c.lo[size_t(a)].y, hb = c.hi[size_t(b)].y - c.lo[size_t(b)].y;
    return ha != hb ? ha > hb : a < b;
  });
  const double rowWidth = std::fmax(widest, std::sqrt(area) * 1.2);
  const double gap = rowWidth * 0.01;
  std::vector<CVector2> origin(size_t(c.count + 1), {0, 0});
  double x = 0, y = 0, rowHeight = 0, usedWidth = 0;
  for (int g : byHeight) {
    const double w = c.hi[size_t(g)].x - c.lo[size_t(g)].x, h = c.hi[size_t(g)].y - c.lo[size_t(g)].y;
    if (x > 0 && x + w > rowWidth) {
      y += rowHeight + gap;
      x = rowHeight = 0;
    }
    origin[size_t(g)] = {float(x), float(y)};
    x += w + gap;
    rowHeight = std::fmax(rowHeight, h);
    usedWidth = std::fmax(usedWidth, x - gap);
  }
  const double side = std::fmax(usedWidth, y + rowHeight);
  const float k = side > 0 ? float(1.0 / side) : 0.0f;
  WriteCharts(*o, c, [&](int g, CVector2 q) {
    const CVector2& lo = c.lo[size_t(g)];
    const CVector2& at = origin[size_t(g)];
    return CVector2{std::fmin(1.0f, (q.x - lo.x + at.x) * k), std::fmin(1.0f, (q.y - lo.y + at.y) * k)};
  });
}

void SphericalMapping(CObject3D& o) {
  const CVector centre = o.nVertices > 0 ? o.Center() : CVector{0, 0, 0};
  EachFace(o, false, [&](int i, const CVector* p) {
    CVector2 m[3];
    for (int c = 0; c < 3; c++) {
      const double x = double(p[c].x) - centre.x, y = double(p[c].y) - centre.y, z = double(p[c].z) - centre.z;
      const double l = std::sqrt(x * x + y * y + z * z);
      const double h = l > 0 ? std::fmax(-1.0, std::fmin(1.0, y / l)) : 1.0;
      m[c] = {Longitude(x, z), float(0.5 - std::asin(h) / 3.14159265358979323846)};
    }
    Seam(m);
    SetCorners(o, i, m);
  });
}

void CylindricalMapping(CObject3D& o) {
  if (o.nVertices <= 0) return;
  const CVector centre = o.Center();
  CVector lo, hi;
  Box(&o, lo, hi);
  EachFace(o, false, [&](int i, const CVector* p) {
    CVector2 m[3];
    for (int c = 0; c < 3; c++)
      m[c] = {Longitude(double(p[c].x) - centre.x, double(p[c].z) - centre.z), Ratio(p[c].y, lo.y, hi.y)};
    Seam(m);
    SetCorners(o, i, m);
  });
}

namespace {

template <class Fn>
void Remap(CObject3D& o, Fn fn) {
  if (!o.Faces || !o.Vertices) return;
  for (int i = 0; i < o.nFaces; i++) {
    CFace& f = o.Faces[i];
    f.mp0 = fn(f.mp0);
    f.mp1 = fn(f.mp1);
    f.mp2 = fn(f.mp2);
  }
  for (int i = 0; i < o.nVertices; i++) o.Vertices[i].Map = fn(o.Vertices[i].Map);
}

}  // namespace

void RotateLeftMap(CObject3D& o) {
  Remap(o, [](CVector2 m) { return CVector2{m.y, 1.0f - m.x}; });
}

void RotateRightMap(CObject3D& o) {
  Remap(o, [](CVector2 m) { return CVector2{1.0f - m.y, m.x}; });
}

void MappingScale(CObject3D& o, float su, float sv) {
  Remap(o, [su, sv](CVector2 m) { return CVector2{m.x * su, m.y * sv}; });
}
