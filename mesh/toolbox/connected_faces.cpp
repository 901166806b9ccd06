#include "mesh/toolbox/connected_faces.h"

#include <vector>

#include "mesh/object3d.h"
#include "mesh/toolbox/face_groups.h"

namespace {

constexpr float kDegenerateNormal2 = 0.01f;
constexpr float kFlatCrossing = 0.9f;
constexpr float kSteepCrossing = 0.5f;

bool face_of(const CObject3D* o, int f) { return o && o->Faces && f >= 0 && f < o->nFaces; }

int corner_of(const CFace& f, int c) { return c == 0 ? f.n0 : c == 1 ? f.n1 : f.n2; }

}  // namespace

void TagCloseToCloseFaces(CObject3D* o, int face) {
  if (!face_of(o, face)) return;
  o->Faces[face].tag = 1;
  std::vector<int> queue;
  for (int i = 0; i < o->nFaces; i++)
    if (o->Faces[i].tag == 1) queue.push_back(i);
  face_groups::Spread(o, queue, 1);
}

void TAGCLOSE(CObject3D* o, int face, int exact) {
  if (!face_of(o, face)) return;
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag3 = 0;
  o->Faces[face].tag3 = 1;
  if (exact) o->SetF012();
  else o->SetF012Near();
  for (int i = 0; i < o->nFaces; i++)
    if (o->Faces[i].tag3) return TagCloseToCloseFaces(o, i);
}

void TagCoplanarFaces4(CObject3D* o, int face, int ref) {
  if (!face_of(o, face) || !face_of(o, ref)) return;
  const CVector n = o->Faces[ref].Norm;
  // Depth first as the recursive walk goes: f01's region, then f12's, then
  // on along f20. The stack holds the faces still to visit, last pushed
  // first.
  std::vector<int> stack{face};
  while (!stack.empty()) {
    int f = stack.back();
    stack.pop_back();
    while (f >= 0) {
      CFace& F = o->Faces[f];
      if (F.tag3 != 0) break;
      const bool flat = dot(F.Norm, n) > 1.0f - SMALLF2;
      if (!flat && !(F.Norm.NormeCarree() < kDegenerateNormal2)) break;
      F.tag3 = 1;
      const int a = face_groups::Neighbour(o, f, 0), b = face_groups::Neighbour(o, f, 1);
      const int c = face_groups::Neighbour(o, f, 2);
      // f01 first: it is the face taken now, f12 and f20 wait below it.
      if (c >= 0) stack.push_back(c);
      if (b >= 0) stack.push_back(b);
      f = a;
      if (f < 0) break;
    }
  }
}

int Concav(CObject3D* o, int a, int edge, int b, float side, float pa, float pb, float pc, float pd) {
  if (!face_of(o, a) || !face_of(o, b) || edge < 0 || edge > 2) return 1;
  const CFace& A = o->Faces[a];
  const CFace& B = o->Faces[b];
  const int p = corner_of(A, edge), q = corner_of(A, (edge + 1) % 3);
  int far = -1;
  for (int e = 0; e < 3; e++)
    if (corner_of(B, e) == q && corner_of(B, (e + 1) % 3) == p) far = corner_of(B, (e + 2) % 3);
  if (far < 0 || far >= o->nVertices) return 1;
  const float d = dot(B.Norm, A.Norm);
  if (d > kFlatCrossing) return 0;
  if (d <= kSteepCrossing) return 1;
  const CVector& P = o->Vertices[far].Stok;
  return side * (pa * P.x + pb * P.y + pc * P.z + pd) > 0 ? 1 : 0;
}

void selectTaggedFaces(CObject3D* o, int face, CVector&, float side) {
  if (!face_of(o, face)) return;
  std::vector<int> stack{face};
  while (!stack.empty()) {
    int f = stack.back();
    stack.pop_back();
    while (f >= 0) {
      CFace& F = o->Faces[f];
      if (F.tag != 1) {
        F.tag = 0;
        break;
      }
      F.tag = 0;
      F.tagSel = 1;
      const CVector n = F.Norm;
      const float e = dot(n, o->Vertices[F.n0].Stok);
      const int link[3] = {face_groups::Neighbour(o, f, 0), face_groups::Neighbour(o, f, 1),
                           face_groups::Neighbour(o, f, 2)};
      bool pass[3];
      for (int k = 0; k < 3; k++) pass[k] = link[k] >= 0 && Concav(o, f, k, link[k], side, n.x, n.y, n.z, -e) == 0;
      // Visiting order of the recursive walk: f01's region, f12's, then on
      // along f20; the tests were all taken on the links as read here.
      int next = -1;
      if (pass[2]) stack.push_back(link[2]);
      if (pass[1]) stack.push_back(link[1]);
      if (pass[0]) next = link[0];
      else if (pass[1]) next = stack.back(), stack.pop_back();
      else if (pass[2]) next = stack.back(), stack.pop_back();
      f = next;
    }
  }
}
