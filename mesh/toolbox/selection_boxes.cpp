// Selection boxes over meshes and point clouds.
#include "mesh/toolbox/selection_boxes.h"

#include <cmath>

#include "mesh/editing/pobfit.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/plane_fit.h"
#include "mesh/toolbox/small.h"

namespace {

constexpr float kStartMin = 10000000.0f, kStartMax = -10000000.0f;

struct Range3 {
  CVector lo{kStartMin, kStartMin, kStartMin}, hi{kStartMax, kStartMax, kStartMax};
  bool any = false;
  void grow(const CVector& p) {
    any = true;
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  CVector size() const { return hi - lo; }
  CVector mid() const { return (lo + hi) * 0.5f; }
};

bool finite(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool any_vertex_selected(const CObject3D* o) {
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].Fixed) return true;
  return false;
}

bool any_face_selected(const CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag2) return true;
  return false;
}

void tag_faces_with_member(CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    if (o->Vertices[F.n0].tag || o->Vertices[F.n1].tag || o->Vertices[F.n2].tag) F.tag = 1;
  }
}

void mark_selected_faces(CObject3D* o) {
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    F.tag = F.tag2;
    if (F.tag2) o->Vertices[F.n0].tag = o->Vertices[F.n1].tag = o->Vertices[F.n2].tag = 1;
  }
}

// The members of the fitted frames: the selected vertices, else the
// corners of the selected faces, else everything. Vertices outside the
// selection are cleared first, so an earlier operation's marks never join.
void frame_members(CObject3D* o) {
  CleanNaN(o);
  if (any_vertex_selected(o)) {
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = o->Vertices[i].Fixed;
    tag_faces_with_member(o);
  } else if (any_face_selected(o)) {
    mark_selected_faces(o);
  } else {
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 1;
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 1;
  }
}

void frame_of(const CVector& N, CMatrix& frame) {
  CVector e0, e1;
  e0.Base(N, 0);
  e1.Base(N, 1);
  frame.Id();
  const CVector rows[3] = {e1, N, e0};
  for (int r = 0; r < 3; r++) {
    frame.m[r * 4 + 0] = rows[r].x;
    frame.m[r * 4 + 1] = rows[r].y;
    frame.m[r * 4 + 2] = rows[r].z;
  }
}

CObject3D* new_box(const CVector& size) {
  auto* B = new CObject3D;
  B->Cube(size.x, size.y, size.z);
  for (int i = 0; i < B->nVertices; i++) B->Vertices[i].Fixed = 1;
  return B;
}

// The common end: the box handed back in keep mode, else the kept faces
// plus the box in place of the mesh.
CObject3D* finish(CObject3D* o, CObject3D* B, CObject3D* K, const SelectionBoxCall& call) {
  if (call.seenFromInside) B->InverseOrientation();
  if (call.keep) {
    if (K) DisposeObject(K);
    return B;
  }
  CObject3D* result = B;
  if (K) {
    for (int i = 0; i < K->nVertices; i++) K->Vertices[i].Fixed = 0;
    K->Add(B);
    DisposeObject(B);
    result = K;
  }
  AdoptMeshOf(o, result);
  o->Modified = 1;
  return nullptr;
}

}  // namespace

bool PlaneSelected(CObject3D* o, CMatrix& frame) {
  if (!o) return false;
  frame_members(o);
  float abc[3];
  CVector N;
  if (!FitPlaneMarked(*o, abc, N)) return false;
  frame_of(N, frame);
  return true;
}

bool NormalsSelected(CObject3D* o, CMatrix& frame) {
  if (!o) return false;
  frame_members(o);
  CVector N{0, 0, 0};
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].tag) N += o->Vertices[i].Norm;
  if (!(N.Norme() > 0.0f) || !finite(N)) return false;
  N.Normalise();
  frame_of(N, frame);
  return true;
}

CObject3D* PastaBox(CObject3D* o, const SelectionBoxCall& call) {
  if (!o || !MeshFacesSound(o)) return nullptr;
  Range3 r;
  if (call.faceMode) {
    for (int f = 0; f < o->nFaces; f++) {
      const CFace& F = o->Faces[f];
      if (!F.tag2) continue;
      r.grow(o->Vertices[F.n0].Stok), r.grow(o->Vertices[F.n1].Stok), r.grow(o->Vertices[F.n2].Stok);
    }
  } else {
    for (int i = 0; i < o->nVertices; i++)
      if (o->Vertices[i].Fixed) r.grow(o->Vertices[i].Stok);
  }
  if (!r.any || !finite(r.size())) return nullptr;
  if (call.faceMode)
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = o->Faces[f].tag2;
  CObject3D* K = call.keep ? nullptr : o->DuplicateSelected2(0);
  CObject3D* B = new_box(r.size());
  const CVector c = r.mid();
  for (int i = 0; i < B->nVertices; i++) B->Vertices[i].Stok += c;
  return finish(o, B, K, call);
}

CObject3D* PastaBoxOriented(CObject3D* o, const SelectionBoxCall& call) {
  if (!o || !MeshFacesSound(o)) return nullptr;
  CMatrix F;
  if (!(call.keep ? NormalsSelected(o, F) : PlaneSelected(o, F))) return nullptr;
  CMatrix G;
  G.Inverse4x4(F);
  Range3 r;
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].tag) r.grow(o->Vertices[i].Stok * G);
  if (!r.any || !finite(r.size())) return nullptr;
  CObject3D* B = new_box(r.size());
  const CVector m = r.mid();
  for (int i = 0; i < B->nVertices; i++) B->Vertices[i].Stok = (B->Vertices[i].Stok + m) * F;
  // The box's normals turn with it.
  for (int i = 0; i < B->nVertices; i++) B->Vertices[i].Norm = Rotated(B->Vertices[i].Norm, F);
  for (int f = 0; f < B->nFaces; f++) B->Faces[f].Norm = Rotated(B->Faces[f].Norm, F);
  CObject3D* K = call.keep ? nullptr : o->DuplicateSelected2(0);
  return finish(o, B, K, call);
}

CObject3D* PastaBoxHorizontalOriented(CObject3D* o, const SelectionBoxCall& call) {
  if (!o || !MeshFacesSound(o)) return nullptr;
  if (call.faceMode) {
    mark_selected_faces(o);
  } else {
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = o->Vertices[i].Fixed;
    tag_faces_with_member(o);
  }
  bool members = false;
  for (int i = 0; i < o->nVertices && !members; i++) members = o->Vertices[i].tag != 0;
  if (!members) return nullptr;
  CPOBGenerator fit;
  CPOB* box = fit.POBFrom2(o, 1, 0);
  if (!box) return nullptr;
  const CVector a = box->axisX;
  FreePob(box);
  const CVector up{0, -1, 0};
  CVector A1 = cross(a, up);
  if (!(A1.Norme() > 0.0f) || !finite(A1)) return nullptr;  // a vertical: no horizontal direction
  A1.Normalise();
  CVector A2 = cross(up, A1);
  A2.Normalise();
  Range3 r;  // x: along A2, y: height, z: along A1
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& P = o->Vertices[i].Stok;
    if (o->Vertices[i].tag) r.grow({P.dot(A2), P.y, P.dot(A1)});
  }
  if (!finite(r.size())) return nullptr;
  CObject3D* B = new_box(r.size());
  // Rows A2, up, A1 make a rotation (A2 = up x A1); the box is symmetric,
  // so up in place of +y gives the same box with its winding kept.
  CMatrix T;
  T.Id();
  const CVector rows[3] = {A2, up, A1};
  for (int k = 0; k < 3; k++) T.m[k * 4 + 0] = rows[k].x, T.m[k * 4 + 1] = rows[k].y, T.m[k * 4 + 2] = rows[k].z;
  const CVector m = r.mid();
  const CVector centre = A2 * m.x + CVector{0, m.y, 0} + A1 * m.z;
  for (int i = 0; i < B->nVertices; i++) {
    CVertex& V = B->Vertices[i];
    V.Stok = Rotated(V.Stok, T) + centre;
    V.Norm = Rotated(V.Norm, T);
  }
  for (int f = 0; f < B->nFaces; f++) B->Faces[f].Norm = Rotated(B->Faces[f].Norm, T);
  CObject3D* K = call.keep ? nullptr : o->DuplicateSelected2(0);
  return finish(o, B, K, call);
}

void PCDeleteVertices(CObject3D* o) {
  if (!o) return;
  int kept = 0;
  for (int i = 0; i < o->nVertices; i++) kept += o->Vertices[i].Fixed == 0;
  if (kept == 0) return;
  // The unselected vertices move down in order; the array keeps its size.
  int at = 0;
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].Fixed == 0) o->Vertices[at++] = o->Vertices[i];
  o->nVertices = kept;
  o->Modified = 1;
}

CObject3D* PCPastaBox(CObject3D* o) {
  if (!o) return nullptr;
  Range3 r;
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& V = o->Vertices[i];
    V.tag = finite(V.Stok) ? 1 : 0;
    if (V.Fixed && V.tag) r.grow(V.Stok);
  }
  if (!r.any) return nullptr;
  CObject3D* B = new_box(r.size());
  B->Coo = r.mid();
  B->Rot = {0, 0, 0};
  PCDeleteVertices(o);
  return B;
}
