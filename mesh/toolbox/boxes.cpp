#include "mesh/toolbox/boxes.h"

#include <cmath>
#include <vector>

#include "mesh/object3d.h"

namespace {

constexpr float kEmpty = 10000000.0f;

// B's two values on one axis lie strictly on one side of A's range.
bool apart(float lowA, float highA, float b0, float b1) {
  return (b0 > highA && b1 > highA) || (b0 < lowA && b1 < lowA);
}

template <class Keep>
void box_of(CObject3D* o, CVector& mini, CVector& maxi, Keep keep) {
  maxi = {-kEmpty, -kEmpty, -kEmpty};
  mini = {kEmpty, kEmpty, kEmpty};
  if (!o) return;
  o->awake();
  for (int i = 0; i < o->nVertices; i++) {
    const CVertex& v = o->Vertices[i];
    if (!keep(v)) continue;
    mini = {std::fmin(mini.x, v.Stok.x), std::fmin(mini.y, v.Stok.y), std::fmin(mini.z, v.Stok.z)};
    maxi = {std::fmax(maxi.x, v.Stok.x), std::fmax(maxi.y, v.Stok.y), std::fmax(maxi.z, v.Stok.z)};
  }
}

}  // namespace

bool TBoxBox(const CVector& minA, const CVector& maxA, const CVector& minB, const CVector& maxB) {
  return !(apart(minA.x, maxA.x, minB.x, maxB.x) || apart(minA.y, maxA.y, minB.y, maxB.y) ||
           apart(minA.z, maxA.z, minB.z, maxB.z));
}
bool _BoxBox(const CVector& minA, const CVector& maxA, const CVector& minB, const CVector& maxB) {
  return TBoxBox(minA, maxA, minB, maxB);
}
bool _BoxBoxK(const CVector& minA, const CVector& maxA, const CVector& minB, const CVector& maxB) {
  return TBoxBox(minA, maxA, minB, maxB);
}

void BoxTag(CObject3D* o, CVector& mini, CVector& maxi) {
  box_of(o, mini, maxi, [](const CVertex& v) { return v.tag != 0; });
}
void BoxY(CObject3D* o, CVector& mini, CVector& maxi, float limit) {
  box_of(o, mini, maxi, [limit](const CVertex& v) { return v.Stok.y < limit; });
}
void BoxYP(CObject3D* o, CVector& mini, CVector& maxi, float limit) {
  box_of(o, mini, maxi, [limit](const CVertex& v) { return v.Stok.y > limit; });
}

void SetToUpper(CObject3D* o) {
  if (!o || o->nVertices <= 0) return;
  float low = kEmpty, lowSel = kEmpty;
  bool any = false;
  for (int i = 0; i < o->nVertices; i++) {
    const CVertex& v = o->Vertices[i];
    if (v.Stok.y < low) low = v.Stok.y;
    if (v.Fixed && v.Stok.y < lowSel) lowSel = v.Stok.y, any = true;
  }
  if (!any) return;
  const float shift = low - lowSel;
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].Fixed) o->Vertices[i].Stok.y += shift;
}

float modulo(float value, float period) {
  if (!(period > 0) || std::isnan(value) || std::isinf(period)) return value;
  if (value >= 0) {
    if (value - period == value) return value;  // no step would change it
    if (value <= period) return value;
    const float r = std::fmod(value, period);
    return r == 0 ? period : r;
  }
  if (value + period == value) return value;
  const float r = std::fmod(value, period);  // in (-period, 0]
  return r == 0 ? 0.0f : r + period;
}

CObject3D* Cleaner(CObject3D* o) {
  if (!o) return nullptr;
  o->SetF012();
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const int open = (F.nf01 == -1) + (F.nf12 == -1) + (F.nf20 == -1);
    o->Faces[f].tag = open >= 2 ? 1 : 0;
  }
  CObject3D* kept = o->DuplicateSelected2(0);
  return kept ? kept : o->Duplicate2();
}

int TagWithNeartoNear(CObject3D* o) {
  if (!o) return -1;
  o->SetF012();
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
  int patches = 0;
  for (int next = 0; next < o->nFaces; next++)
    if (o->Faces[next].tag == 0) o->TagCloseToCloseFaces2(next, next, ++patches);
  // Patch sizes, then the first strict maximum.
  std::vector<int> size(size_t(patches) + 1, 0);
  for (int f = 0; f < o->nFaces; f++) {
    const int t = o->Faces[f].tag;
    if (t > 0 && t <= patches) size[size_t(t)]++;
  }
  int best = -1, bestCount = 0;
  for (int n = 1; n <= patches; n++)
    if (size[size_t(n)] > bestCount) bestCount = size[size_t(n)], best = n;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  if (o->nFaces <= 0) return -1;
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    F.tag3 = short(F.tag & 0xffff);
    if (F.tag != best) continue;
    for (int v : {F.n0, F.n1, F.n2})
      if (v >= 0 && v < o->nVertices) o->Vertices[v].tag = 1;
  }
  return best;
}

void GrowBox(CObject3D* o, const CVector& p) {
  if (p.x < o->XMin) o->XMin = p.x;
  if (p.x > o->XMax) o->XMax = p.x;
  if (p.y < o->YMin) o->YMin = p.y;
  if (p.y > o->YMax) o->YMax = p.y;
  if (p.z < o->ZMin) o->ZMin = p.z;
  if (p.z > o->ZMax) o->ZMax = p.z;
}
