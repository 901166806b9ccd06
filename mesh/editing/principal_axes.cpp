// The principal axes of a mesh through the covariance of its face corners.
#include "mesh/editing/principal_axes.h"

#include <algorithm>
#include <cmath>

#include "foundation/matrix.h"
#include "mesh/object3d.h"

namespace {

bool linked(const CObject3D* m, const CFace& f) {
  for (int v : {f.n0, f.n1, f.n2})
    if (v < 0 || v >= m->nVertices) return false;
  return true;
}

// The three outputs from axes U and half extents E: the three tests in
// order, a later one that holds overwriting the earlier result.
void order_axes(const CVector U[3], const float E[3], CVector& first, CVector& second, CVector& third) {
  if (E[0] >= E[1] && E[0] >= E[2]) {
    second = U[0] * E[0];
    third = U[1] * E[1];
    first = U[2] * E[2];
  }
  if (E[0] <= E[1] && E[1] >= E[2]) {
    second = U[1] * E[1];
    third = U[2] * E[2];
    first = U[0] * E[0];
  }
  if (E[0] <= E[2] && E[2] >= E[1]) {
    second = U[2] * E[2];
    third = U[0] * E[0];
    first = U[1] * E[1];
  }
}

bool same(const CVector& a, const CVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// At least three distinct corners among the faces.
bool three_distinct(const CObject3D* m) {
  const CVector* a = nullptr;
  const CVector* b = nullptr;
  for (int f = 0; f < m->nFaces; f++) {
    const CFace& F = m->Faces[f];
    if (!linked(m, F)) continue;
    for (int v : {F.n0, F.n1, F.n2}) {
      const CVector& p = m->Vertices[v].Stok;
      if (!a) {
        a = &p;
      } else if (!b) {
        if (!same(p, *a)) b = &p;
      } else if (!same(p, *a) && !same(p, *b)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

void CalcJacobiAxes(CObject3D* mesh, CVector& first, CVector& second, CVector& third) {
  first = second = third = CVector{0, 0, 0};
  if (!mesh) return;
  for (int f = 0; f < mesh->nFaces; f++) mesh->Faces[f].tag = 0;
  CVector U[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  float E[3] = {0, 0, 0};
  if (!three_distinct(mesh)) {
    // No plane to fit: the coordinate axes with the half extents of the
    // vertices' box.
    if (mesh->nVertices > 0) {
      CVector lo = mesh->Vertices[0].Stok, hi = lo;
      for (int i = 1; i < mesh->nVertices; i++) {
        const CVector& p = mesh->Vertices[i].Stok;
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
      }
      E[0] = (hi.x - lo.x) * 0.5f;
      E[1] = (hi.y - lo.y) * 0.5f;
      E[2] = (hi.z - lo.z) * 0.5f;
    }
    order_axes(U, E, first, second, third);
    return;
  }
  // Centroid and covariance of the face corners (a corner counts once per
  // face that names it), summed in double.
  double g[3] = {0, 0, 0};
  long corners = 0;
  for (int f = 0; f < mesh->nFaces; f++) {
    const CFace& F = mesh->Faces[f];
    if (!linked(mesh, F)) continue;
    for (int v : {F.n0, F.n1, F.n2}) {
      const CVector& p = mesh->Vertices[v].Stok;
      g[0] += p.x;
      g[1] += p.y;
      g[2] += p.z;
      corners++;
    }
  }
  for (double& c : g) c /= double(corners);
  double c[3][3] = {};
  for (int f = 0; f < mesh->nFaces; f++) {
    const CFace& F = mesh->Faces[f];
    if (!linked(mesh, F)) continue;
    for (int v : {F.n0, F.n1, F.n2}) {
      const CVector& p = mesh->Vertices[v].Stok;
      const double d[3] = {p.x - g[0], p.y - g[1], p.z - g[2]};
      for (int j = 0; j < 3; j++)
        for (int k = j; k < 3; k++) c[j][k] += d[j] * d[k];
    }
  }
  CMatrix cov;
  cov.Id();
  for (int j = 0; j < 3; j++)
    for (int k = j; k < 3; k++) cov.m[4 * j + k] = cov.m[4 * k + j] = float(c[j][k] / double(corners));
  CMatrix vectors;
  vectors.Jacobi(cov);
  for (int k = 0; k < 3; k++) {
    U[k] = vectors.row(k);
    U[k].Normalise();
  }
  // A right-handed frame: the third axis along the cross product of the
  // first two.
  if (dot(cross(U[0], U[1]), U[2]) < 0) U[2] = U[2] * -1.0f;
  // Half ranges of the corners' projections, started from the first corner
  // (a fixed start value would clip meshes far from the centroid).
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool started = false;
  for (int f = 0; f < mesh->nFaces; f++) {
    const CFace& F = mesh->Faces[f];
    if (!linked(mesh, F)) continue;
    for (int v : {F.n0, F.n1, F.n2}) {
      const CVector& p = mesh->Vertices[v].Stok;
      const CVector d{float(p.x - g[0]), float(p.y - g[1]), float(p.z - g[2])};
      for (int k = 0; k < 3; k++) {
        const float t = dot(d, U[k]);
        if (!started || t < lo[k]) lo[k] = t;
        if (!started || t > hi[k]) hi[k] = t;
      }
      started = true;
    }
  }
  for (int k = 0; k < 3; k++) E[k] = (hi[k] - lo[k]) * 0.5f;
  order_axes(U, E, first, second, third);
}
