// Collision preparation: face data and the collision mesh record.
#include "mesh/bsp/collisionmesh.h"

#include <cmath>
#include <unordered_set>
#include <vector>

#include "mesh/object3d.h"

namespace {

CMatrix PlacementOf(const CObject3D* o) {
  CMatrix m;
  m.Id();
  m.RotationDegre(o->Rot.x, o->Rot.y, o->Rot.z);
  m.Translation(o->Coo.x, o->Coo.y, o->Coo.z);
  return m;
}

CMatrix WithoutTranslation(CMatrix m) {
  m.m[12] = m.m[13] = m.m[14] = 0;
  return m;
}

bool Linked(const CObject3D* o, const CFace& f) {
  return f.n0 >= 0 && f.n1 >= 0 && f.n2 >= 0 && f.n0 < o->nVertices && f.n1 < o->nVertices && f.n2 < o->nVertices;
}

// Centre and per-axis half-extents of a face's calculated corners.
void FaceBox(CFace& f) {
  const CVector &a = f.v0->Calc, &b = f.v1->Calc, &c = f.v2->Calc;
  const CVector M = (a + b + c) * 0.33333334f;
  CVector h;
  const float* ax[3] = {&a.x, &b.x, &c.x};
  float* out[3] = {&h.x, &h.y, &h.z};
  const float mc[3] = {M.x, M.y, M.z};
  for (int k = 0; k < 3; k++) {
    float lo = ax[0][k], hi = ax[0][k];
    for (int i = 1; i < 3; i++) {
      lo = std::fmin(lo, ax[i][k]);
      hi = std::fmax(hi, ax[i][k]);
    }
    *out[k] = std::fmax(hi - mc[k], mc[k] - lo);
  }
  f.colCenter = M;
  f.colHalf = h;
}

}  // namespace

void CCollisionMesh::Bind(CObject3D* mesh, float r, float f) {
  initialised = true;
  response = r;
  friction = f;
  object = mesh;
}

void CCollisionMesh::Init(CObject3D* mesh, float r, float f, int depth) {
  Bind(mesh, r, f);
  ortho.Build(depth, mesh);
  mesh->Calculate();
  matrix = PlacementOf(mesh);
}

void CCollisionMesh::Init2(CObject3D* mesh, float r, float f, int depth) {
  Bind(mesh, r, f);
  ortho.BuildWithFigures(depth, mesh);
  mesh->Calculate();
  matrix = PlacementOf(mesh);
}

void CCollisionMesh::Init3(CObject3D* mesh, float r, float f, int depth) {
  Bind(mesh, r, f);
  ortho.BuildWithFigures2(depth, mesh);
  mesh->Calculate();
  matrix = PlacementOf(mesh);
}

void CCollisionMesh::OwnerMatrix(CMatrix m) {
  matrix = m;
  ownerMatrix = true;
}

void CCollisionMesh::Actualise(int) {
  CObject3D* o = object;
  if (!o) return;
  const bool keysUsable = o->nKeys > 0 && o->Key1 >= 0 && o->Key1 < o->nKeys && o->Key2 >= 0 &&
                          o->Key2 < o->nKeys && o->Keys[o->Key1] && o->Keys[o->Key2];
  if (!keysUsable) {
    if (ownerMatrix) {
      const CMatrix R = WithoutTranslation(matrix);
      o->Calculate(&matrix, &R);
    } else {
      o->Calculate();
      matrix = PlacementOf(o);
    }
  } else {
    CMatrix R;
    if (ownerMatrix) {
      R = WithoutTranslation(matrix);
    } else {
      R.Id();
      R.RotationDegre(o->Rot.x, o->Rot.y, o->Rot.z);
      matrix = R;
      matrix.Translation(o->Coo.x, o->Coo.y, o->Coo.z);
    }
    const CShortVertex* a = o->Keys[o->Key1];
    const CShortVertex* b = o->Keys[o->Key2];
    const float s = o->Interpolant;
    for (int k = 0; k < o->nVertices; k++) {
      CVertex& v = o->Vertices[k];
      v.Calc = (a[k].Stok + s * (b[k].Stok - a[k].Stok)) * matrix;
      v.NormCalc = (a[k].Norm + s * (b[k].Norm - a[k].Norm)) * R;
    }
    for (int i = 0; i < o->nFaces; i++) {
      CFace& f = o->Faces[i];
      if (!Linked(o, f)) continue;
      CVector n = f.v0->NormCalc + f.v1->NormCalc + f.v2->NormCalc;
      n.Normalise();
      f.NormCalc = n;
    }
  }
  halfSize = {-10000000.0f, -10000000.0f, -10000000.0f};
  for (int k = 0; k < o->nVertices; k++) {
    const CVector& p = o->Vertices[k].Stok;
    halfSize = {std::fmax(halfSize.x, std::fabs(p.x)), std::fmax(halfSize.y, std::fabs(p.y)),
                std::fmax(halfSize.z, std::fabs(p.z))};
  }
  radius = halfSize.Norme();
  for (float* c : {&halfSize.x, &halfSize.y, &halfSize.z})
    if (!(*c >= SMALLF2)) *c = SMALLF2;
  actualised = true;
  if (o->nFaces <= 0) return;
  CVector lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    if (!Linked(o, f)) continue;
    FaceBox(f);
    for (const CVertex* v : {f.v0, f.v1, f.v2}) {
      const CVector& p = v->Calc;
      lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
      hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
  }
  boxMin = lo;
  boxMax = hi;
}

static void FaceCenters(CObject3D* o, bool calculated) {
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    if (!Linked(o, f)) continue;
    const CVector& a = calculated ? o->Vertices[f.n0].Calc : o->Vertices[f.n0].Stok;
    const CVector& b = calculated ? o->Vertices[f.n1].Calc : o->Vertices[f.n1].Stok;
    const CVector& c = calculated ? o->Vertices[f.n2].Calc : o->Vertices[f.n2].Stok;
    f.adjCenter = (a + b + c) * 0.33333334f;
  }
}

void CalculateFaceCenter(CObject3D* o) { FaceCenters(o, false); }

void CalculateFaceCenterCalc(CObject3D* o) { FaceCenters(o, true); }

void CalculateSphereFaceOnCoef1(CObject3D* o) {
  o->Calculate();
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    if (!Linked(o, f)) continue;
    const CVector &a = o->Vertices[f.n0].Stok, &b = o->Vertices[f.n1].Stok, &c = o->Vertices[f.n2].Stok;
    const CVector G = (a + b + c) * 0.33333334f;
    float r2 = 0;
    for (const CVector* p : {&a, &b, &c}) r2 = std::fmax(r2, (*p - G).NormeCarree());
    f.coef = std::sqrt(r2);
    FaceBox(f);
  }
  if (o->EdgesD) {
    o->EdgesD->Free();
    delete o->EdgesD;
  }
  o->EdgesD = new EdgeListD;
  o->EdgesD->Init(3 * o->nFaces);
  // Each vertex takes the last earlier representative within sqrt(SMALLF).
  std::vector<int> rep((size_t)o->nVertices);
  for (int i = 0; i < o->nVertices; i++) {
    rep[i] = i;
    for (int j = 0; j < i; j++)
      if (rep[j] == j && (o->Vertices[i].Stok - o->Vertices[j].Stok).NormeCarree() < SMALLF) rep[i] = j;
  }
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    if (!Linked(o, f)) continue;
    const int a = rep[f.n0], b = rep[f.n1], c = rep[f.n2];
    o->EdgesD->AddEdge3(a, b);
    o->EdgesD->AddEdge3(b, c);
    o->EdgesD->AddEdge3(c, a);
  }
  std::unordered_set<uint64_t> directed;
  for (int k = 0; k < o->EdgesD->nItems; k++)
    directed.insert((uint64_t)(uint32_t)o->EdgesD->Items[k].a << 32 | (uint32_t)o->EdgesD->Items[k].b);
  auto held = [&directed](int a, int b) { return directed.count((uint64_t)(uint32_t)a << 32 | (uint32_t)b) ? 1 : 0; };
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    if (!Linked(o, f)) continue;
    const int a = rep[f.n0], b = rep[f.n1], c = rep[f.n2];
    const int flags[3] = {held(a, b), held(b, c), held(c, a)};
    f.colEdge[0] = flags[0], f.colEdge[1] = flags[1], f.colEdge[2] = flags[2];
  }
}
