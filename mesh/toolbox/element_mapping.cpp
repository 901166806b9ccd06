#include "mesh/toolbox/element_mapping.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/matrix.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/face_groups.h"
#include "mesh/toolbox/face_sorts.h"
#include "mesh/toolbox/sphere_mapping.h"

namespace {

constexpr float kSeamStep = 0.025f;

bool usable(const CObject3D* o) { return o && o->nFaces > 0 && MeshFacesSound(o); }

// Numbers the faces whose tag is 0 by element, from `first`, in the order
// of their lowest face; the next free number.
int number_elements(CObject3D* o, int first) {
  int k = first;
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag == 0) TagCloseToCloseFacesA(o, f, k++);
  return k;
}

// The faces of each element 1 .. count - 1.
std::vector<std::vector<int>> faces_by_element(const CObject3D* o, int count) {
  std::vector<std::vector<int>> r(size_t(count > 0 ? count : 0));
  for (int f = 0; f < o->nFaces; f++) {
    const int t = o->Faces[f].tag;
    if (t > 0 && t < count) r[size_t(t)].push_back(f);
  }
  return r;
}

CVector2* corners(CFace& F, int c) { return c == 0 ? &F.mp0 : c == 1 ? &F.mp1 : &F.mp2; }

void cylinder(CObject3D* o, const std::vector<int>& faces, const CMatrix& M) {
  float lo = INFINITY, hi = -INFINITY;
  for (int f : faces) {
    CFace& F = o->Faces[f];
    const int n[3] = {F.n0, F.n1, F.n2};
    for (int c = 0; c < 3; c++) {
      const CVector p = o->Vertices[n[c]].Stok * M;
      *corners(F, c) = {MappingLongitude(p.x, p.z) / TWO_PI, p.y};
      lo = std::fmin(lo, p.y);
      hi = std::fmax(hi, p.y);
    }
  }
  const float extent = hi - lo;
  for (int f : faces)
    for (int c = 0; c < 3; c++) {
      CVector2* m = corners(o->Faces[f], c);
      m->y = extent > 0 ? (m->y - lo) / extent : 0.0f;
    }
}

// The seam rule on one coordinate of the three corners.
void adjust(float& a, float& b, float& c) {
  const float d01 = std::fabs(b - a), d12 = std::fabs(c - b), d20 = std::fabs(a - c);
  const float t = (d01 + d12 + d20) / 3.0f;
  if (d01 > t) b = a + kSeamStep;
  if (d12 > t) c = b + kSeamStep;
  if (d20 > t) a = c + kSeamStep;
}

void adjust_faces(CObject3D* o, const std::vector<int>& faces) {
  for (int f : faces) {
    CFace& F = o->Faces[f];
    adjust(F.mp0.x, F.mp1.x, F.mp2.x);
    adjust(F.mp0.y, F.mp1.y, F.mp2.y);
  }
}

std::vector<int> faces_tagged(const CObject3D* o, int k) {
  std::vector<int> r;
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag == k) r.push_back(f);
  return r;
}

// Steps shared by the two per-element mappings: elements of the selection
// numbered from 1, corners given their vertices' Map, `each` run per
// element, vertices rebuilt from the corners.
template <class Each>
void per_selected_element(CObject3D* o, Each each) {
  if (!usable(o)) return;
  o->SetF012Near();
  bool any = false;
  for (int f = 0; f < o->nFaces; f++) {
    o->Faces[f].tag = o->Faces[f].tag2 ? 0 : -1;
    any |= o->Faces[f].tag2 != 0;
  }
  if (!any) return;
  const int count = number_elements(o, 1);
  const auto elements = faces_by_element(o, count);
  o->SetMappingFacesFromVertices();
  for (int k = 1; k < count; k++) each(elements[size_t(k)]);
  o->SetMappingVerticesFromFaces();
  o->Modified = 1;
}

}  // namespace

void TagObjSameElements(CObject3D* o, int tolerance) {
  if (!usable(o)) return;
  o->SetF012Near();
  int S = 0;
  for (int f = 0; f < o->nFaces; f++) {
    o->Faces[f].tag = o->Faces[f].tag2 ? 1 : 0;
    S += o->Faces[f].tag2 ? 1 : 0;
  }
  if (S == 0) return;
  const int count = number_elements(o, 2);
  if (count == 2) return;
  std::vector<int> size(size_t(count), 0);
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag >= 2 && o->Faces[f].tag < count) size[size_t(o->Faces[f].tag)]++;
  const int slack = tolerance ? 1 : 0;
  for (int f = 0; f < o->nFaces; f++) {
    const int t = o->Faces[f].tag;
    if (t >= 2 && t < count && std::abs(size[size_t(t)] - S) <= slack) o->Faces[f].tag2 = 1;
  }
}

void CylindricalMapping22(CObject3D* o, int k, const CMatrix& M) {
  if (!usable(o)) return;
  cylinder(o, faces_tagged(o, k), M);
}

void CylindricalMappingTagSameElements(CObject3D* o) {
  per_selected_element(o, [o](const std::vector<int>& faces) {
    if (faces.empty()) return;
    CVector centre{0, 0, 0};
    for (int f : faces) {
      const CFace& F = o->Faces[f];
      centre += (o->Vertices[F.n0].Stok + o->Vertices[F.n1].Stok + o->Vertices[F.n2].Stok) * (1.0f / 3.0f);
    }
    centre = centre * (1.0f / float(faces.size()));
    CMatrix M;
    M.Id();
    M.Translation(centre * -1.0f);
    cylinder(o, faces, M);
  });
}

void AdjustMapping(CObject3D* o, int k) {
  if (!usable(o)) return;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  adjust_faces(o, faces_tagged(o, k));
}

void AdjustMappingTagSameElements(CObject3D* o) {
  per_selected_element(o, [o](const std::vector<int>& faces) {
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
    adjust_faces(o, faces);
  });
}

void SortingFaces(CObject3D* o, int kind) {
  if (!usable(o) || kind < SORT_FACES_HIGHEST || kind > SORT_FACES_FARTHEST) return;
  CVector mini, maxi;
  Box(o, mini, maxi);
  const float extent = maxi.y - mini.y;
  std::vector<sort_value_hi> keys(size_t(o->nFaces));
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const CVector c = (o->Vertices[F.n0].Stok + o->Vertices[F.n1].Stok + o->Vertices[F.n2].Stok) * (1.0f / 3.0f);
    float key;
    if (kind == SORT_FACES_FARTHEST) key = c.Norme();
    else if (!(extent > 0)) key = 0;
    else key = kind == SORT_FACES_HIGHEST ? (c.y - mini.y) / extent : (maxi.y - c.y) / extent;
    keys[size_t(f)] = {key, f};
  }
  QuickSort(keys.data(), 0, o->nFaces - 1);
  std::vector<CFace> old(o->Faces, o->Faces + o->nFaces);
  for (int p = 0; p < o->nFaces; p++) o->Faces[p] = old[size_t(keys[size_t(p)].index)];
  o->SetFaces();
  o->Modified = 1;
}
