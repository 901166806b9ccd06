// Oriented boxes of tagged face groups.
#include "mesh/toolbox/group_boxes.h"

#include <cmath>
#include <vector>

#include "foundation/matrix.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/jacobi.h"

namespace {

constexpr float kExtentStart = 10000;

// Corner sums of one tag, then its covariance about the centroid.
struct Moments {
  double sum[3] = {0, 0, 0};
  double cov[3][3] = {};
  int faces = 0;
  CVector mean{0, 0, 0};
  CVector hi{-kExtentStart, -kExtentStart, -kExtentStart};
  CVector lo{kExtentStart, kExtentStart, kExtentStart};
};

bool valid_face(const CObject3D* o, const CFace& f) {
  return f.n0 >= 0 && f.n0 < o->nVertices && f.n1 >= 0 && f.n1 < o->nVertices && f.n2 >= 0 && f.n2 < o->nVertices;
}

const CVector& corner(const CObject3D* o, const CFace& f, int k) {
  return o->Vertices[k == 0 ? f.n0 : k == 1 ? f.n1 : f.n2].Stok;
}

// The tag of face f when it takes part: 1 .. n - 1, else -1.
int group_of(const CObject3D* o, const CFace& f, int n) {
  return valid_face(o, f) && f.tag >= 1 && f.tag < n ? f.tag : -1;
}

void add_corners(const CObject3D* o, const CFace& f, Moments& m) {
  for (int k = 0; k < 3; k++) {
    const CVector& p = corner(o, f, k);
    m.sum[0] += p.x, m.sum[1] += p.y, m.sum[2] += p.z;
  }
  m.faces++;
}

void set_mean(Moments& m) {
  if (m.faces == 0) return;
  const double c = 3.0 * m.faces;
  m.mean = {float(m.sum[0] / c), float(m.sum[1] / c), float(m.sum[2] / c)};
}

void add_covariance(const CObject3D* o, const CFace& f, Moments& m) {
  for (int k = 0; k < 3; k++) {
    const CVector& p = corner(o, f, k);
    const double d[3] = {double(p.x) - m.mean.x, double(p.y) - m.mean.y, double(p.z) - m.mean.z};
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) m.cov[r][c] += d[r] * d[c];
  }
}

CVector unit_row(const CMatrix& V, int r) {
  CVector a = V.row(r);
  a.Normalise();
  return a;
}

// Axes and centre of the box from the moments; a group without faces keeps
// the unit axes at the origin.
void set_axes(Moments& m, CPOB& box) {
  box.kind = POB_CLOSING;
  box.sub = box.left = box.right = nullptr;
  box.axisX = {1, 0, 0}, box.axisY = {0, 1, 0}, box.axisZ = {0, 0, 1};
  box.centre = m.mean;
  if (m.faces == 0) return;
  CMatrix C;
  C.Id();
  const double c = 3.0 * m.faces;
  for (int r = 0; r < 3; r++)
    for (int k = 0; k < 3; k++) C.m[4 * r + k] = float(m.cov[r][k] / c);
  const CMatrix V = JacobiResolve(C);
  box.axisX = unit_row(V, 0), box.axisY = unit_row(V, 1), box.axisZ = unit_row(V, 2);
}

void widen(Moments& m, const CPOB& box, const CVector& p) {
  const CVector d = p - m.mean;
  const float t[3] = {dot(d, box.axisX), dot(d, box.axisY), dot(d, box.axisZ)};
  float* hi = &m.hi.x;
  float* lo = &m.lo.x;
  for (int a = 0; a < 3; a++) {
    if (t[a] > hi[a]) hi[a] = t[a];
    if (t[a] < lo[a]) lo[a] = t[a];
  }
}

// Half extents from the projections; the centre moves to their middle.
void set_extents(const Moments& m, CPOB& box) {
  if (m.faces == 0) {
    box.maxX = box.maxY = box.maxZ = box.minX = box.minY = box.minZ = 0;
    return;
  }
  const float* hi = &m.hi.x;
  const float* lo = &m.lo.x;
  float* half[3] = {&box.maxX, &box.maxY, &box.maxZ};
  float* neg[3] = {&box.minX, &box.minY, &box.minZ};
  const CVector* axes[3] = {&box.axisX, &box.axisY, &box.axisZ};
  CVector centre = m.mean;
  for (int a = 0; a < 3; a++) {
    *half[a] = (hi[a] - lo[a]) / 2;
    *neg[a] = -*half[a];
    centre += *axes[a] * ((hi[a] + lo[a]) / 2);
  }
  box.centre = centre;
}

// Steps shared by the two single-tag fits: the corner marks, the moments
// and the axes.
CPOB* raw_box(CObject3D* o, int tag, Moments& m) {
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].mark = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (F.tag != tag || !valid_face(o, F)) continue;
    o->Vertices[F.n0].mark = o->Vertices[F.n1].mark = o->Vertices[F.n2].mark = 1;
    add_corners(o, F, m);
  }
  set_mean(m);
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag == tag && valid_face(o, o->Faces[f])) add_covariance(o, o->Faces[f], m);
  CPOB* box = new CPOB;
  set_axes(m, *box);
  return box;
}

}  // namespace

CPOB* POBFromBaseRaw(CObject3D* o, int tag) {
  Moments m;
  return raw_box(o, tag, m);
}

CPOB* POBFromBase(CObject3D* o, int tag) {
  Moments m;
  CPOB* box = raw_box(o, tag, m);
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].mark == 1) widen(m, *box, o->Vertices[i].Stok);
  set_extents(m, *box);
  return box;
}

CPOB* POBsFromBase(CObject3D* o, int n) {
  if (n < 1) return nullptr;
  std::vector<Moments> m(static_cast<size_t>(n));
  CPOB* boxes = new CPOB[size_t(n)];
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const int t = group_of(o, F, n);
    if (t < 0) continue;
    o->Vertices[F.n0].tag = o->Vertices[F.n1].tag = o->Vertices[F.n2].tag = t;
    add_corners(o, F, m[size_t(t)]);
  }
  for (auto& g : m) set_mean(g);
  for (int f = 0; f < o->nFaces; f++) {
    const int t = group_of(o, o->Faces[f], n);
    if (t >= 0) add_covariance(o, o->Faces[f], m[size_t(t)]);
  }
  for (int t = 1; t < n; t++) set_axes(m[size_t(t)], boxes[t]);
  for (int i = 0; i < o->nVertices; i++) {
    const int t = o->Vertices[i].tag;
    if (t >= 1 && t < n) widen(m[size_t(t)], boxes[t], o->Vertices[i].Stok);
  }
  for (int t = 1; t < n; t++) set_extents(m[size_t(t)], boxes[t]);
  return boxes;
}
