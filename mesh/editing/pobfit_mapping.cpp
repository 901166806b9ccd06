// The planar mapping across an oriented box fitted to the mapped faces.
#include <cmath>

#include "mesh/editing/pobfit.h"
#include "mesh/object3d.h"

void CObject3D::PlanarMappingBoundOrtho() {
  bool any = false;
  for (int i = 0; i < nFaces; i++) any |= Faces[i].tag2 != 0;
  for (int i = 0; i < nFaces; i++) Faces[i].tag = any ? Faces[i].tag2 : 1;
  // The fit marks (vertex tag) the corners of the faces tagged 1: those
  // are the mapped vertices.
  CPOBGenerator gen;
  CPOB* box = gen.POBFrom2(this, 1, 0);
  for (int i = 0; i < nVertices; i++) Vertices[i].tag = 0;
  for (int i = 0; i < nFaces; i++)
    if (Faces[i].tag == 1) Vertices[Faces[i].n0].tag = Vertices[Faces[i].n1].tag = Vertices[Faces[i].n2].tag = 1;
  CVector a1{1, 0, 0}, a2{0, 1, 0}, a3{0, 0, 1};
  if (box) {
    a1 = box->axisX;
    a2 = box->axisY;
    a3 = box->axisZ;
    delete box;
  }
  const CVector w = a2.y > a3.y ? a2 : a3;
  auto proj = [](const CVector& p, const CVector& a) { return (p.x * a.x + p.y * a.y) + p.z * a.z; };
  float lo1 = 10000000.0f, hi1 = -10000000.0f, low = 10000000.0f, hiw = -10000000.0f;
  for (int i = 0; i < nVertices; i++) {
    if (!Vertices[i].tag) continue;
    const float p1 = proj(Vertices[i].Stok, a1), pw = proj(Vertices[i].Stok, w);
    if (p1 < lo1) lo1 = p1;
    if (p1 > hi1) hi1 = p1;
    if (pw < low) low = pw;
    if (pw > hiw) hiw = pw;
  }
  // A box without extent along an axis maps that axis to 0.
  auto inv = [](float d) { return d != 0 && std::isfinite(d) ? 1.0f / d : 0.0f; };
  const float i1 = inv(hi1 - lo1), iw = inv(hiw - low);
  auto clean = [](float f) { return std::isfinite(f) ? f : 0.0f; };
  for (int i = 0; i < nVertices; i++) {
    if (!Vertices[i].tag) continue;
    const CVector& p = Vertices[i].Stok;
    Vertices[i].Map.Init(clean((proj(p, a1) - lo1) * i1), clean((proj(p, w) - low) * iw));
  }
  for (int i = 0; i < nFaces; i++) Faces[i].tag = 0;
  for (int i = 0; i < nVertices; i++) Vertices[i].tag = 0;
}
