// The contour and proximity selections and the face sorting of the editing
// language: SELECT CONTOURS, VERTICES CLOSE FACES and SORTING, which reorders
// an object's faces (and first those of its level-of-detail mesh) around
// its selected faces.
#include <cstring>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/contours.h"
#include "mesh/toolbox/face_sorts.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_selection_ops.h"
#include "scene/classQOR.h"

namespace edit_ops {
void (*SelectVerticesOnContours)(CObject3D*) = ::SelectVerticesOnContours;
void (*VerticesCloseToFaces)(CObject3D*, float) = ::VerticesCloseToFaces;
void (*SortByDepth)(CObject3D*) = ::SortByDepth;
void (*SortByDepthAlea)(CObject3D*) = ::SortByDepthAlea;
void (*SortByCloseClose)(CObject3D*) = ::SortByCloseClose;
}  // namespace edit_ops

namespace sorting_detail {

CVector FaceCentre(const CObject3D* o, const CFace& f) {
  const CVector sum = o->Vertices[f.n0].Stok + o->Vertices[f.n1].Stok + o->Vertices[f.n2].Stok;
  return sum * (1.0f / 3.0f);
}

struct Sort {
  void (**op)(CObject3D*);
  const char* name;
};

Sort SortOf(const char* word2) {
  if (std::strcmp(word2, "RECURS") == 0) return {&edit_ops::SortByCloseClose, "SortByCloseClose"};
  if (std::strcmp(word2, "ALEA") == 0) return {&edit_ops::SortByDepthAlea, "SortByDepthAlea"};
  return {&edit_ops::SortByDepth, "SortByDepth"};
}

void Run(const Sort& sort, CObject3D* o) {
  if (*sort.op) (*sort.op)(o);
  else NotAvailable(sort.name);
}

// The level-of-detail mesh gets one selected face, its face nearest to P
// (squared distances from 1,000,000 down, the first of equal faces), and is
// sorted around it; a mesh whose faces all lie 1,000 or more away gets none.
void SortLod(CObject3D* lod, const CVector& P, const Sort& sort) {
  if (!lod || lod->nFaces <= 0 || !MeshFacesSound(lod)) return;
  int nearest = -1;
  float best = 1000000.0f;
  for (int f = 0; f < lod->nFaces; f++) {
    lod->Faces[f].tag2 = 0;
    const float d = (FaceCentre(lod, lod->Faces[f]) - P).NormeCarree();
    if (d < best) best = d, nearest = f;
  }
  if (nearest < 0) return;
  lod->Faces[nearest].tag2 = 1;
  Run(sort, lod);
}

void Sorting(QOR& s, const char* word2) {
  CObject3D* o = CurrentObject(s);
  if (!o || o->nFaces <= 0 || !MeshFacesSound(o)) return;
  CVector sum{0, 0, 0};
  int selected = 0;
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag2) sum += FaceCentre(o, o->Faces[f]), selected++;
  if (selected == 0) return;
  const CVector P = sum * (1.0f / float(selected));
  const Sort sort = SortOf(word2);
  SortLod(o->ObjSecond, P, sort);
  Run(sort, o);
}

}  // namespace sorting_detail

bool SortingCommands(EditCall& c) {
  using namespace sorting_detail;
  const EditWords& w = c.w;
  const bool contours = w.is(1, "SELECT") && w.is(2, "CONTOURS");
  const bool close = w.is(1, "VERTICES") && w.is(2, "CLOSE") && w.is(3, "FACES");
  const bool sorting = w.is(1, "SORTING");
  if (!contours && !close && !sorting) return false;
  // Under multiple selection these match and do nothing.
  if (TOGGLE_SELECTION) return true;
  if (sorting) return Sorting(c.scene, w[2]), true;
  CObject3D* o = CurrentObject(c.scene);
  if (!o) return true;
  if (contours) {
    if (edit_ops::SelectVerticesOnContours) edit_ops::SelectVerticesOnContours(o);
    else NotAvailable("SelectVerticesOnContours");
  } else {
    if (edit_ops::VerticesCloseToFaces) edit_ops::VerticesCloseToFaces(o, 2.0f);
    else NotAvailable("VerticesCloseToFaces");
  }
  return true;
}
