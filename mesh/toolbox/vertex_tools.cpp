// Vertex nudge, inflate, merge, warp and unwelded copy.
#include "mesh/toolbox/vertex_tools.h"

#include <vector>

#include "foundation/matrix.h"
#include "mesh/object3d.h"

namespace {

float Dist2(const CVector& a, const CVector& b) {
  const CVector d = a - b;
  return dot(d, d);
}

bool HasVertices(const CObject3D* o) { return o && o->Vertices && o->nVertices > 0; }

}  // namespace

void Decalouz(CObject3D* obj, CVector P, CVector D, float s) {
  if (!HasVertices(obj)) return;
  for (int i = 0; i < obj->nVertices; i++)
    if (Dist2(obj->Vertices[i].Stok, P) < SMALLF) obj->Vertices[i].Stok += s * D;
}

void InflateObj(CObject3D* obj, CVector O, float R, float A) {
  if (!obj) return;
  if (HasVertices(obj) && R > 0) {
    obj->Calculate();
    const int n = obj->nVertices;
    for (int i = 0; i < n; i++) {
      const float g = (obj->Vertices[i].Calc - O).Norme();
      if (!(g < R)) continue;
      float f = A * (1 - g / R);
      const float lo = A < 0 ? A : 0, hi = A < 0 ? 0 : A;
      f = f < lo ? lo : (f > hi ? hi : f);
      const CVector push = f * obj->Vertices[i].Norm;
      const CVector Pi = obj->Vertices[i].Stok;
      for (int j = 0; j < n; j++)
        if (Dist2(obj->Vertices[j].Stok, Pi) < SMALLF) obj->Vertices[j].Stok += push;
    }
  }
  obj->Modified = 1;
}

void AddCalc(CObject3D* T, CObject3D* S) {
  if (!T || !S) return;
  CMatrix M, Mr;
  M.Id();
  M.RotationDegre(T->Rot);
  M.Translation(T->Coo);
  Mr.Id();
  Mr.RotationDegre(T->Rot);
  const CMatrix Minv = M.Inverse4x4(), Mrinv = Mr.Inverse4x4();
  S->Calculate();
  for (int i = 0; i < S->nVertices; i++) {
    CVertex& v = S->Vertices[i];
    v.Stok = v.Calc * Minv;
    v.Norm = Rotated(v.NormCalc, Mrinv);
  }
  for (int i = 0; i < S->nFaces; i++) S->Faces[i].Norm = Rotated(S->Faces[i].NormCalc, Mrinv);
  T->Add(S);
}

bool XZWarpObject(CObject3D* obj, CVector& A, CVector& B, int kind) {
  if (!obj) return false;
  const float R = obj->Radius;
  CVector& c = obj->Coo;
  switch (kind) {
    case 0:
      if (!(c.x < B.x && B.x < c.x + R)) return false;
      c.x += A.x - B.x;
      return true;
    case 1:
      if (!(A.x < c.x && c.x - R < A.x)) return false;
      c.x += B.x - A.x;
      return true;
    case 2:
      if (!(c.z < B.z && B.z < c.z + R)) return false;
      c.z += A.z - B.z;
      return true;
    case 3:
      if (!(A.z < c.z && c.z - R < A.z)) return false;
      c.z += B.z - A.z;
      return true;
    default:
      return false;
  }
}

CObject3D* FacesVertices(CObject3D* S) {
  if (!S || !S->Vertices || !S->Faces || S->nFaces <= 0) return nullptr;
  CObject3D* r = new CObject3D;
  r->Init(3 * S->nFaces, S->nFaces);
  for (int i = 0; i < S->nFaces; i++) {
    const CFace& f = S->Faces[i];
    const int c[3] = {f.n0, f.n1, f.n2};
    for (int k = 0; k < 3; k++)
      if (c[k] >= 0 && c[k] < S->nVertices) r->Vertices[3 * i + k] = S->Vertices[c[k]];
    CFace& g = r->Faces[i];
    g.Init(3 * i, 3 * i + 1, 3 * i + 2);
    g.nT = f.nT;
    g.flag = f.flag;
    g.tag = 0, g.tag2 = 0;
  }
  r->SetFaces();
  r->CalculateNormals(-1);
  r->InheritSettings(S);
  return r;
}
