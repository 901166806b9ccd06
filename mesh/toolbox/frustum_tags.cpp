#include "mesh/toolbox/frustum_tags.h"

#include <cmath>
#include <vector>

#include "mesh/editing/pobfit.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/face_groups.h"
#include "mesh/toolbox/volumes.h"

namespace {

constexpr float kLevel = 0.7f;
constexpr float kFlatOrUpright[2] = {0.2f, 0.8f};
constexpr float kSteep = 0.4f;

enum class Pass { Frustum, FrustumLevel, Level, LevelOrUpright, Steep };

bool slope_passes(Pass p, float y) {
  const float a = std::fabs(y);
  switch (p) {
    case Pass::FrustumLevel:
    case Pass::Level: return a > kLevel;
    case Pass::LevelOrUpright: return a < kFlatOrUpright[0] || a > kFlatOrUpright[1];
    case Pass::Steep: return a < kSteep;
    case Pass::Frustum: return true;
  }
  return false;
}

// The shared walk of the five markings: both placed, the frustum of B for
// the frustum passes, marks cleared, the corners of passing faces marked.
// The number of passing faces.
int tag_faces(CObject3D* A, CObject3D* B, float k, Pass pass) {
  if (!A || !MeshFacesSound(A)) return 0;
  A->Calculate();
  if (B && MeshFacesSound(B)) B->Calculate();
  const bool frustum = pass == Pass::Frustum || pass == Pass::FrustumLevel;
  CVector points[FRUSTUM_POINTS];
  if (frustum) {
    if (!B) return 0;
    FrustumOfInterest(B, points, k);
  }
  for (int i = 0; i < A->nVertices; i++) A->Vertices[i].tag = 0, A->Vertices[i].Fixed = 0;
  int count = 0;
  for (int f = 0; f < A->nFaces; f++) {
    const CFace& F = A->Faces[f];
    if (frustum && !InsideFrustum(&F, points, 0)) continue;
    if (!slope_passes(pass, F.Norm.y)) continue;
    for (int n : {F.n0, F.n1, F.n2}) A->Vertices[n].Fixed = 1;
    count++;
  }
  return count;
}

int tag_forms(CObject3D* A, CObject3D* B, Pass pass) {
  tag_faces(A, B, 0, pass);
  return A ? A->nFaces : 0;
}

CVector face_centre(const CObject3D* o, const CFace& F) {
  return (o->Vertices[F.n0].Stok + o->Vertices[F.n1].Stok + o->Vertices[F.n2].Stok) * (1.0f / 3.0f);
}

}  // namespace

int TagObjectFromFrustum(CObject3D* A, CObject3D* B, float k) { return tag_faces(A, B, k, Pass::Frustum); }
int TagObjectFromFrustumOnlyPlane(CObject3D* A, CObject3D* B, float k) {
  return tag_faces(A, B, k, Pass::FrustumLevel);
}
int TagObjectFromForm(CObject3D* A, CObject3D* B, float) { return tag_forms(A, B, Pass::Level); }
int TagObjectFromForm2(CObject3D* A, CObject3D* B, float) { return tag_forms(A, B, Pass::LevelOrUpright); }
int TagObjectFromForm3(CObject3D* A, CObject3D* B, float) { return tag_forms(A, B, Pass::Steep); }

void SelectDeeper(CObject3D* o) {
  if (!o || o->nFaces <= 0 || !MeshFacesSound(o)) return;
  bool any = false;
  for (int f = 0; f < o->nFaces && !any; f++) any = o->Faces[f].tag2 == 1;
  if (!any) return;  // no box to measure against: nothing grows
  o->SetF012Near();
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = o->Faces[f].tag2;
  CPOBGenerator fit;
  CPOB* box = fit.POBFrom2(o, 1, 0);
  if (!box) return;
  DepthLinearTag(o);
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    F.nL = F.tag;
    F.tag = F.tag2 ? -1 : 0;
  }
  int regions = 0;
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].nL == 2 && o->Faces[f].tag == 0) TagCloseToCloseFacesX(o, f, ++regions);
  if (regions > 0) {
    // Per region: the centroid of its faces' corners and of its ring-2
    // faces' corners.
    std::vector<CVector> all(size_t(regions) + 1, CVector{0, 0, 0}), ring(size_t(regions) + 1, CVector{0, 0, 0});
    std::vector<int> nAll(size_t(regions) + 1, 0), nRing(size_t(regions) + 1, 0);
    for (int f = 0; f < o->nFaces; f++) {
      const CFace& F = o->Faces[f];
      if (F.tag < 1 || F.tag > regions) continue;
      const CVector c = face_centre(o, F);
      all[size_t(F.tag)] += c, nAll[size_t(F.tag)]++;
      if (F.nL == 2) ring[size_t(F.tag)] += c, nRing[size_t(F.tag)]++;
    }
    for (int r = 1; r <= regions; r++) {
      all[size_t(r)] = all[size_t(r)] * (1.0f / float(nAll[size_t(r)]));
      if (nRing[size_t(r)]) ring[size_t(r)] = ring[size_t(r)] * (1.0f / float(nRing[size_t(r)]));
    }
    const CVector axes[3] = {box->axisX, box->axisY, box->axisZ};
    float spread[3] = {0, 0, 0};
    for (int a = 0; a < 3; a++)
      for (int r = 1; r <= regions; r++) spread[a] = std::fmax(spread[a], std::fabs((all[size_t(r)] - box->centre).dot(axes[a])));
    CVector d{0, 1, 0};
    for (int a = 0; a < 3; a++)
      if (spread[a] > spread[(a + 1) % 3] && spread[a] > spread[(a + 2) % 3]) d = axes[a];
    const float s = box->centre.dot(d) < 0 ? -1.0f : 1.0f;
    std::vector<uint8_t> deeper(size_t(regions) + 1, 0);
    for (int r = 1; r <= regions; r++) deeper[size_t(r)] = (all[size_t(r)] - ring[size_t(r)]).dot(d) * s > 0;
    for (int f = 0; f < o->nFaces; f++) {
      CFace& F = o->Faces[f];
      if (F.tag >= 1 && F.tag <= regions && deeper[size_t(F.tag)]) F.tag2 = 1;
    }
  }
  FreePob(box);
  o->Modified = 1;
}
