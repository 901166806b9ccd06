// Least-squares planes over marked vertices and the levelling, marker and
// flattening operations built on them.
#include "mesh/toolbox/plane_fit.h"

#include <cmath>
#include <cstring>

#include "foundation/matrix.h"
#include "foundation/matrixmxn.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

namespace {

// Vertex selection first, then face selection, else the whole object:
// vertex marks (tag) and face tags say which part takes part.
void mark_for_orientation(CObject3D* o) {
  bool vsel = false, fsel = false;
  for (int i = 0; i < o->nVertices; i++) vsel |= o->Vertices[i].Fixed != 0;
  for (int f = 0; f < o->nFaces; f++) fsel |= o->Faces[f].tag2 != 0;
  if (vsel) {
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = o->Vertices[i].Fixed;
    for (int f = 0; f < o->nFaces; f++) {
      const CFace& F = o->Faces[f];
      if (o->Vertices[F.n0].tag || o->Vertices[F.n1].tag || o->Vertices[F.n2].tag) o->Faces[f].tag = 1;
    }
  } else if (fsel) {
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
    for (int f = 0; f < o->nFaces; f++) {
      CFace& F = o->Faces[f];
      F.tag = F.tag2;
      if (F.tag2) o->Vertices[F.n0].tag = o->Vertices[F.n1].tag = o->Vertices[F.n2].tag = 1;
    }
  } else {
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 1;
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 1;
  }
}

// The selected vertices, or all of them when none is selected.
void mark_for_flattening(CObject3D* o) {
  bool vsel = false;
  for (int i = 0; i < o->nVertices; i++) vsel |= o->Vertices[i].Fixed != 0;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = vsel ? o->Vertices[i].Fixed : 1;
}

// The determinant of the symmetric 3x3 normal matrix is tiny against the
// product of its diagonal (which bounds it) exactly when the points lie on
// a line or in a plane holding the z direction.
bool normal_matrix_sound(const CMatrix_MxN& P) {
  double m[3][3];
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) m[r][c] = P.at(r, c);
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  const double diag = m[0][0] * m[1][1] * m[2][2];
  return std::isfinite(det) && diag > 0.0 && std::fabs(det) > 1e-6 * diag;
}

// The rotation (degrees) that turns n into +Y: the inverse of the frame
// whose rows are Base(n, 1), n and Base(n, 0).
CVector levelling_angles(const CVector& n) {
  CVector e0, e1;
  e0.Base(n, 0);
  e1.Base(n, 1);
  CMatrix M;
  M.Id();
  const CVector rows[3] = {e1, n, e0};
  for (int r = 0; r < 3; r++) {
    M.m[r * 4 + 0] = rows[r].x;
    M.m[r * 4 + 1] = rows[r].y;
    M.m[r * 4 + 2] = rows[r].z;
  }
  CMatrix R;
  R.Inverse4x4(M);
  CVector a;
  R.EulersDegrees(&a.x, &a.y, &a.z);
  return a;
}

bool finite(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

bool FitPlaneMarked(const CObject3D& o, float abc[3], CVector& n) {
  int k = 0;
  for (int i = 0; i < o.nVertices; i++) k += o.Vertices[i].tag != 0;
  if (k < 3) return false;
  CMatrix_MxN A, t;
  A.Init(k, 3);
  t.Init(k, 1);
  int row = 0;
  for (int i = 0; i < o.nVertices; i++) {
    const CVertex& v = o.Vertices[i];
    if (!v.tag) continue;
    A.at(row, 0) = v.Stok.x;
    A.at(row, 1) = v.Stok.y;
    A.at(row, 2) = 1.0f;
    t.at(row, 0) = v.Stok.z;
    row++;
  }
  CMatrix_MxN* At = A.Transpose();
  CMatrix_MxN P, S, u;
  P.Mul(*At, A);
  bool ok = normal_matrix_sound(P);
  if (ok) {
    CMatrix_MxN* Q = P.Inverse();
    S.Mul(*Q, *At);
    u.Mul(S, t);
    Q->Free();
    delete Q;
  }
  At->Free();
  delete At;
  if (!ok) return false;
  const float a = u.at(0, 0), b = u.at(1, 0), c = u.at(2, 0);
  CVector m{a, b, -1.0f};
  m.Normalise();
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !finite(m)) return false;
  abc[0] = a, abc[1] = b, abc[2] = c;
  n = m;
  return true;
}

void OrientationPlane(CObject3D* o) {
  if (!o) return;
  CleanNaN(o);
  mark_for_orientation(o);
  float abc[3];
  CVector n;
  if (!FitPlaneMarked(*o, abc, n)) return;
  if (n.y < 0.0f) n.neg();
  const CVector angles = levelling_angles(n);
  if (!finite(angles)) return;
  o->Rot = angles;
  o->Modified = 1;
}

CObject3D* OrientationPlaneMarker(CObject3D* o) {
  if (!o) return nullptr;
  CleanNaN(o);
  mark_for_orientation(o);
  float abc[3];
  CVector n;
  if (!FitPlaneMarked(*o, abc, n) || abc[1] == 0.0f) return nullptr;
  const CVector angles = levelling_angles(n);
  CVector lo, hi;
  Box(o, lo, hi);
  const float cx = (lo.x + hi.x) * 0.5f, cz = (lo.z + hi.z) * 0.5f;
  const float y0 = (cz - (abc[0] * cx + abc[2])) / abc[1];
  if (!finite(angles) || !std::isfinite(y0)) return nullptr;
  const float r = o->CalculateRadius();
  auto* m = new CObject3D;
  m->Quad({-r, 0, -r}, {r, 0, -r}, {r, 0, r}, {-r, 0, r});
  std::strncpy(m->Name, "PLANE", sizeof m->Name - 1);
  m->Name[sizeof m->Name - 1] = '\0';
  m->SetRefTexture();
  m->Rot = angles;
  m->Coo = o->Coo + CVector{cx, y0, cz};
  m->Status = 2;
  for (int i = 0; i < m->nVertices; i++) m->Vertices[i].tag = m->Vertices[i].Fixed = 0;
  for (int f = 0; f < m->nFaces; f++) m->Faces[f].tag = m->Faces[f].tag2 = 0, m->Faces[f].flag = 0;
  return m;
}

namespace {

// Moves every marked vertex towards the plane through their centroid
// across n: keep 1 leaves it, keep 0 puts it on the plane.
void flatten_towards(CObject3D* o, const CVector& n, float keep) {
  int k = 0;
  CVector g{0, 0, 0};
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].tag) g += o->Vertices[i].Stok, k++;
  if (!k) return;
  g = g * (1.0f / float(k));
  const float d = n.dot(g);
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    if (!v.tag) continue;
    const float s = n.dot(v.Stok) - d;
    v.Stok = keep * v.Stok + (1.0f - keep) * (v.Stok - s * n);
  }
  o->Modified = 1;
}

}  // namespace

void AveragePlaneNoNormals(CObject3D* o, float keep) {
  if (!o) return;
  CleanNaN(o);
  mark_for_flattening(o);
  float abc[3];
  CVector n;
  if (!FitPlaneMarked(*o, abc, n)) return;
  flatten_towards(o, n, keep);
}

void AveragePlane(CObject3D* o, float keep) {
  if (!o) return;
  CleanNaN(o);
  mark_for_flattening(o);
  CVector n{0, 0, 0};
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].tag) n += o->Vertices[i].Norm;
  if (n.NormeCarree() > 0.0f) n.Normalise();
  flatten_towards(o, n, keep);
}
