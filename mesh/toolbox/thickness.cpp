// Thickness completion from the open border inwards.
#include "mesh/toolbox/thickness.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/maths.h"
#include "mesh/editing/repair.h"
#include "mesh/editing/smooth.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/rings.h"
#include "mesh/toolbox/small.h"

namespace {

constexpr float kMappingIgnored = 100.0f;
constexpr float kPushScale = 1.75f;
constexpr float kAlongPush = 0.8f;
constexpr float kStepCap = 16.0f;

int corner(const CFace& F, int c) { return c == 0 ? F.n0 : c == 1 ? F.n1 : F.n2; }
float axis_of(const CVector& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
float& axis_of(CVector& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Face centres and coefficients (half the largest squared edge).
void face_sizes(CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    const CVector& a = o->Vertices[F.n0].Stok;
    const CVector& b = o->Vertices[F.n1].Stok;
    const CVector& c = o->Vertices[F.n2].Stok;
    F.adjCenter = (a + b + c) * (1.0f / 3.0f);
    F.coef = std::max(0.0f, 0.5f * std::max({(a - b).NormeCarree(), (b - c).NormeCarree(), (c - a).NormeCarree()}));
  }
}

// The depth of vertex l from the nearby vertices of the previous ring.
void push_from_previous_ring(CObject3D* o, int l, int k, int s, int axis) {
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].mark = 0;
  float size = 0.0f;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (F.n0 != l && F.n1 != l && F.n2 != l) continue;
    o->Vertices[F.n0].mark = o->Vertices[F.n1].mark = o->Vertices[F.n2].mark = 1;
    size = F.coef;
    setTemp(o, f, size);
    for (int nb : {F.nf01, F.nf12, F.nf20})
      if (nb >= 0 && nb < o->nFaces) setTemp(o, nb, size);
  }
  const float A = size * float(s) / 3.0f, B = size * kStepCap;
  CVector d{0, 0, 0};
  axis_of(d, axis) = float(s);
  CVertex& L = o->Vertices[l];
  for (int q = 0; q < o->nVertices; q++) {
    const CVertex& Q = o->Vertices[q];
    if (!Q.mark || Q.tag != k - 1) continue;
    CVector e = Q.Stok - L.Stok;
    e.Normalise();
    const float h = float(s) * (axis_of(Q.Stok, axis) - axis_of(L.Stok, axis));
    float x = h > 0.0f && d.dot(e) > kAlongPush ? A : h;
    x = std::min(x, B);
    if (Q.Mass + x > L.Mass) L.Mass = Q.Mass + x;
  }
}

}  // namespace

int ThicknessPushSign(const CObject3D& o, int axis) {
  int below = 0;
  for (int i = 0; i < o.nVertices; i++) below += axis_of(o.Vertices[i].Norm, axis) < 0.0f;
  return below > o.nVertices / 2 ? 1 : -1;
}

void MarkOpenBorder(CObject3D* o) {
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const int nb[3] = {F.nf01, F.nf12, F.nf20};
    for (int e = 0; e < 3; e++)
      if (nb[e] < 0) o->Vertices[corner(F, e)].tag = o->Vertices[corner(F, (e + 1) % 3)].tag = 1;
  }
}

int RingLevels(CObject3D* o) {
  int L = 1;
  while (SelectCloseTag(o, L) != 0) L++;
  return L;
}

void setTemp(CObject3D* copy, int f, float& size) {
  if (!copy || f < 0 || f >= copy->nFaces) return;
  const CFace& F = copy->Faces[f];
  const float r = F.coef;
  const CVector M = F.adjCenter;
  for (int g : {F.nf01, F.nf12, F.nf20}) {
    if (g < 0 || g >= copy->nFaces) continue;
    const CFace& G = copy->Faces[g];
    size = (size + G.coef) * 0.5f;
    for (int c = 0; c < 3; c++) {
      CVertex& v = copy->Vertices[corner(G, c)];
      if ((v.Stok - M).NormeCarree() < r) v.mark = 1;
    }
  }
}

void MakeThicknessScanLess(CObject3D* o, int axis) {
  if (!o || axis < 0 || axis > 2 || o->nFaces <= 0) return;
  CObject3D* copy = o->Inverse2();
  if (!copy) return;
  copy->SetF012Near();
  const int s = ThicknessPushSign(*o, axis);
  MarkOpenBorder(copy);
  const int Lmax = RingLevels(copy);
  for (int i = 0; i < copy->nVertices; i++) copy->Vertices[i].Mass = 0.0f, copy->Vertices[i].mark = 0;
  face_sizes(copy);
  for (int k = 2; k <= Lmax + 1; k++)
    for (int l = 0; l < copy->nVertices; l++)
      if (copy->Vertices[l].tag == k) push_from_previous_ring(copy, l, k, s, axis);
  MarkOpenBorder(copy);
  for (int i = 0; i < copy->nVertices; i++) {
    CVertex& v = copy->Vertices[i];
    if (v.tag == 0) axis_of(v.Stok, axis) += v.Mass * kPushScale * float(s);
  }
  o->Add(copy);
  DisposeObject(copy);
  o->Modified = 1;
}

namespace {

constexpr float kInitialOffset = 0.3f;
constexpr float kFirstFrontier = 0.8f;
constexpr float kFrontierShrink = 0.9f;

// The inside-out copy pushed frontier by frontier; with `select` the
// copy's faces and interior vertices end selected and o's own cleared.
void thickness_scan(CObject3D* o, int axis, int mode, bool select) {
  if (!o || axis < 0 || axis > 2 || o->nFaces <= 0) return;
  CObject3D* copy = o->Inverse2();
  if (!copy) return;
  copy->SetF012Near();
  const int s = ThicknessPushSign(*o, axis);
  SelectEdges(copy);
  double sum = 0.0;
  int count = 0;
  for (int f = 0; f < copy->nFaces; f++) {
    const CFace& F = copy->Faces[f];
    if (!copy->Vertices[F.n0].tag && !copy->Vertices[F.n1].tag && !copy->Vertices[F.n2].tag) continue;
    const CVector &a = copy->Vertices[F.n0].Stok, &b = copy->Vertices[F.n1].Stok, &c = copy->Vertices[F.n2].Stok;
    sum += (a - b).Norme() + (b - c).Norme() + (c - a).Norme();
    count += 3;
  }
  // Without an open edge there is no border to measure: no initial offset.
  const float mean = count ? float(sum / count) : 0.0f;
  for (int i = 0; i < copy->nVertices; i++)
    if (copy->Vertices[i].tag == 0) axis_of(copy->Vertices[i].Stok, axis) += kInitialOffset * mean * float(s);
  float g = kFirstFrontier;
  for (;;) {
    const int r = MoveLevel(copy, axis, g * float(s), mode);
    SelectClose(copy);
    g *= kFrontierShrink;
    if (!r) break;
  }
  if (select) {
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag2 = 0;
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Fixed = 0;
    SelectEdges(copy);
    for (int f = 0; f < copy->nFaces; f++) copy->Faces[f].tag2 = 1;
    for (int i = 0; i < copy->nVertices; i++) copy->Vertices[i].Fixed = copy->Vertices[i].tag == 0 ? 1 : 0;
  }
  o->Add(copy);
  DisposeObject(copy);
  o->Modified = 1;
}

}  // namespace

void MakeThicknessScan(CObject3D* o, int axis, int mode) { thickness_scan(o, axis, mode, true); }
void MakeThicknessScanLessOld(CObject3D* o, int axis) { thickness_scan(o, axis, 0, false); }

void CompleteThickness(CObject3D* o, int axis) {
  if (!o || axis < 0 || axis > 2 || o->nFaces <= 0) return;
  o->SetMappingFacesFromVertices();
  CObject3D* w1 = ConvertLinear(o, SMALLF, kMappingIgnored, 1);
  if (!w1) return;
  MakeThicknessScanLess(w1, axis);
  CObject3D* w2 = ConvertLinear(w1, SMALLF, kMappingIgnored, 1);
  DisposeObject(w1);
  if (!w2) return;
  w2->SetMappingVerticesFromFaces();
  CObject3D* w3 = nurbslow(w2);
  DisposeObject(w2);
  if (!w3) return;
  CObject3D* w4 = ConvertLinear(w3, SMALLF, SMALLF2, 1);
  DisposeObject(w3);
  if (!w4) return;
  // The rebuilt mesh's keys come with it (its vertices are new ones).
  AdoptMeshOf(o, w4);
  o->Modified = 1;
}
