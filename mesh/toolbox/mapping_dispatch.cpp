// Whole-unit mapping shifts over groups of selected faces.
#include "mesh/toolbox/mapping_dispatch.h"

#include <vector>

#include "foundation/random.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/small.h"

namespace {

constexpr int kDrawRange = 1000;
constexpr float kWideMapping = 1.1f;

enum class Shift { Both, OneAxis };

CObject3D* dispatch(CObject3D* o, int threshold, Shift mode) {
  if (!o) return nullptr;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = o->Faces[f].tag2;
  CObject3D* S = o->nFaces > 0 ? o->DuplicateSelected2(1) : nullptr;
  CObject3D* U = o->nFaces > 0 ? o->DuplicateSelected2(0) : nullptr;
  if (!S) {
    DisposeObject(U);
    return o->Duplicate2();
  }
  const int G = S->TagSelectingFacesClose();
  float maxU = 0.0f;
  for (int i = 0; i < S->nVertices; i++) {
    S->Vertices[i].tag = 0;
    if (S->Vertices[i].Map.x > maxU) maxU = S->Vertices[i].Map.x;
  }
  const bool horizontal = maxU < kWideMapping;
  std::vector<int> A(size_t(G > 0 ? G : 1), 0), B(A.size(), 0);
  for (int g = 1; g < G; g++) {
    const bool d1 = DudedIzov::alea() % kDrawRange > threshold;
    const bool d2 = DudedIzov::alea() % kDrawRange > threshold;
    A[g] = mode == Shift::Both ? d1 : horizontal && d1;
    B[g] = mode == Shift::Both ? d2 : !horizontal && d2;
  }
  for (int f = 0; f < S->nFaces; f++) {
    const CFace& F = S->Faces[f];
    const int g = F.tag;
    if (g < 1 || g >= G) continue;
    for (int c : {F.n0, F.n1, F.n2}) {
      CVertex& v = S->Vertices[c];
      if (v.tag != 0) continue;
      v.tag = 1;
      v.Map.x += float(A[g]);
      v.Map.y += float(B[g]);
    }
  }
  CObject3D* r = S;
  if (U) {
    U->Add(S);
    DisposeObject(S);
    r = U;
  }
  for (int i = 0; i < r->nVertices; i++) r->Vertices[i].tag = r->Vertices[i].Fixed = 0;
  for (int f = 0; f < r->nFaces; f++) r->Faces[f].tag2 = 0, r->Faces[f].tag = 0;
  r->Modified = 1;
  return r;
}

}  // namespace

CObject3D* DispatchMapCoord(CObject3D* o, int threshold) { return dispatch(o, threshold, Shift::Both); }
CObject3D* DispatchMapCoord1(CObject3D* o, int threshold) { return dispatch(o, threshold, Shift::OneAxis); }

void Isolated(CObject3D* o, int maxFaces) {
  if (!o || o->nFaces <= 0) return;
  const int G = o->TagSelectingFacesCloseNear();
  std::vector<int> K(size_t(G > 0 ? G : 1), 0);
  for (int f = 0; f < o->nFaces; f++) {
    const int t = o->Faces[f].tag;
    if (t >= 0 && t < int(K.size())) K[size_t(t)]++;
  }
  for (int f = 0; f < o->nFaces; f++) {
    const int t = o->Faces[f].tag;
    o->Faces[f].tag2 = t >= 0 && t < int(K.size()) && K[size_t(t)] <= maxFaces ? 1 : 0;
  }
}

void Decalouze(CObject3D* o, CVector P, CVector D, float s, int group) {
  if (!o) return;
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    if (v.Fixed != group || v.tag != 0) continue;
    if ((v.Stok - P).NormeCarree() < SMALLF) {
      v.Stok += s * D;
      v.tag = 1;
    }
  }
}
