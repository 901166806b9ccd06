#include "mesh/toolbox/pattern_quads.h"

#include <algorithm>
#include <vector>

#include "mesh/editing/generator.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/face_groups.h"
#include "mesh/toolbox/kept_faces.h"
#include "mesh/toolbox/small.h"

namespace {

bool face_in_range(const CObject3D* o, int f) { return o && f >= 0 && f < o->nFaces && o->Faces; }

// The third corner's vertex index of face f when it holds the edge b -> a;
// -1 otherwise, or when the face names a missing vertex.
int completion_vertex(const CObject3D* o, int f, int a, int b) {
  if (!face_in_range(o, f)) return -1;
  const CFace& face = o->Faces[f];
  int third = -1;
  if (face.n0 == b && face.n1 == a) third = face.n2;
  else if (face.n1 == b && face.n2 == a) third = face.n0;
  else if (face.n2 == b && face.n0 == a) third = face.n1;
  return third >= 0 && third < o->nVertices ? third : -1;
}

// The faces of each group number 1 .. groups, in face order.
std::vector<std::vector<int>> faces_by_group(const CObject3D* o, int groups) {
  std::vector<std::vector<int>> out(size_t(groups) + 1);
  for (int f = 0; f < o->nFaces; f++) {
    const int t = o->Faces[f].tag;
    if (t >= 1 && t <= groups) out[size_t(t)].push_back(f);
  }
  return out;
}

struct Placement {
  CVector mini, maxi, size;
  int scale;
  bool shiftHeld;
};

// Bends the pattern copy P (saved positions in Calc2, mappings in Map2)
// onto the quad A B C D.
void place_pattern(CObject3D* P, const Placement& pl, const CVector (&q)[4], const CVector2& shift) {
  const CVector &A = q[0], &B = q[1], &C = q[2], &D = q[3];
  if (pl.shiftHeld) {
    CVector lift{0, q[0].y, 0};
    for (const CVector& c : q) lift.x += c.x * 0.25f, lift.z += c.z * 0.25f, lift.y = std::max(lift.y, c.y);
    for (int i = 0; i < P->nVertices; i++) P->Vertices[i].Stok = P->Vertices[i].Calc2 + lift;
    return;
  }
  CVector n = cross(C - D, B - D);
  n.Normalise();
  const float Z = pl.scale ? std::max((B - D).Norme(), (C - D).Norme()) / pl.size.Norme() : 1.0f;
  for (int i = 0; i < P->nVertices; i++) {
    CVertex& v = P->Vertices[i];
    const CVector& p = v.Calc2;
    const float s = (p.x - pl.mini.x) / (pl.maxi.x - pl.mini.x);
    const float u = (p.z - pl.mini.z) / (pl.maxi.z - pl.mini.z);
    const CVector L = D + u * (A - D), R = C + u * (B - C);
    v.Stok = L + s * (R - L) + (p.y * Z) * n;
    v.Map = CVector2{v.Map2.x + shift.x, v.Map2.y + shift.y};
  }
}

bool any_selected(const CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag2) return true;
  return false;
}

}  // namespace

CVector FaceCompletion(CObject3D* o, int f, int a, int b) {
  const int v = completion_vertex(o, f, a, b);
  return v < 0 ? CVector{0, 0, 0} : o->Vertices[v].Stok;
}

CVector2 FaceCompletionMap(CObject3D* o, int f, int a, int b) {
  const int v = completion_vertex(o, f, a, b);
  return v < 0 ? CVector2{0, 0} : o->Vertices[v].Map;
}

bool QuadFromSelectedTag(CObject3D* o, int t, CVector* A, CVector* B, CVector* C, CVector* D, CVector2* shift) {
  if (shift) *shift = CVector2{0, 0};
  if (!MeshFacesSound(o)) return false;
  int f1 = -1, f2 = -1;
  for (int f = 0; f < o->nFaces && f2 < 0; f++)
    if (o->Faces[f].tag == t) (f1 < 0 ? f1 : f2) = f;
  if (f2 < 0) return false;
  const CFace& face = o->Faces[f1];
  const int P0 = face.n0, P1 = face.n1, P2 = face.n2;
  int quad[4] = {-1, -1, -1, -1};
  // The slot naming f2 decides where its opposite corner X enters; a later
  // slot replaces an earlier one.
  if (face.nf01 == f2) quad[0] = P0, quad[1] = completion_vertex(o, f2, P0, P1), quad[2] = P1, quad[3] = P2;
  if (face.nf12 == f2) quad[0] = P0, quad[1] = P1, quad[2] = completion_vertex(o, f2, P1, P2), quad[3] = P2;
  if (face.nf20 == f2) quad[0] = P0, quad[1] = P1, quad[2] = P2, quad[3] = completion_vertex(o, f2, P2, P0);
  for (int c : quad)
    if (c < 0) return false;
  CVector2 mean{0, 0};
  float v[4];
  for (int i = 0; i < 4; i++) {
    const CVector2& m = o->Vertices[quad[i]].Map;
    mean.x += m.x * 0.25f, mean.y += m.y * 0.25f;
    v[i] = m.y;
  }
  CVector2 tile{mean.x > 1 ? 1.0f : 0.0f, 0};
  if (mean.y > 1) {
    tile.y = 1;
    for (float& x : v) x -= 1;
  }
  if (shift) *shift = tile;
  for (int r = 0; r < 4; r++) {
    const int i0 = r, i1 = (r + 1) % 4, i2 = (r + 2) % 4, i3 = (r + 3) % 4;
    if (!(v[i0] < 0.5f && v[i1] < 0.5f && v[i2] > 0.5f && v[i3] > 0.5f)) continue;
    if (A) *A = o->Vertices[quad[i0]].Stok;
    if (B) *B = o->Vertices[quad[i1]].Stok;
    if (C) *C = o->Vertices[quad[i2]].Stok;
    if (D) *D = o->Vertices[quad[i3]].Stok;
    return true;
  }
  return false;
}

void ReplaceQuadsByMeshOriented(CObject3D* o, CObject3D* pattern, int scale, int inverse, bool shiftHeld) {
  if (!MeshFacesSound(o) || !MeshFacesSound(pattern) || pattern->nVertices == 0) return;
  Placement pl{};
  Box(pattern, pl.mini, pl.maxi);
  pl.size = pl.maxi - pl.mini;
  pl.scale = scale;
  pl.shiftHeld = shiftHeld;
  // Without extent in x or z the pattern has no place on a quad.
  if (!(pl.size.x > 0) || !(pl.size.z > 0)) return;
  if (!any_selected(o)) return;
  if (inverse > 0) o->InverseOrientation();

  CObject3D* P = pattern->Duplicate2();
  for (int f = 0; f < P->nFaces; f++) P->Faces[f].tag2 = 0, P->Faces[f].tag = 0;
  for (int i = 0; i < P->nVertices; i++) {
    CVertex& v = P->Vertices[i];
    v.Calc2 = v.Stok;
    v.Map2 = v.Map;
  }

  o->SetF012();
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
  int groups = 0;
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag2 && o->Faces[f].tag == 0) TagCloseToCloseFacesX(o, f, ++groups);
  const std::vector<std::vector<int>> members = faces_by_group(o, groups);
  long long quads = 0;
  for (int g = 1; g <= groups; g++) quads += members[size_t(g)].size() == 2;
  CGenerator gen(int(std::min<long long>(quads * P->nVertices, 0x7fffffff)),
                 int(std::min<long long>(quads * P->nFaces, 0x7fffffff)));
  for (int g = 1; g <= groups; g++) {
    const std::vector<int>& faces = members[size_t(g)];
    CVector q[4];
    CVector2 shift{0, 0};
    if (faces.size() == 2 && QuadFromSelectedTag(o, g, &q[0], &q[1], &q[2], &q[3], &shift)) {
      place_pattern(P, pl, q, shift);
      gen.Add(P);
    } else {
      // Not a quad, or one whose corners give no texture order: it stays.
      for (int f : faces) o->Faces[f].tag = 0;
    }
  }
  if (gen.nFaces > 0) {
    CObject3D* R = gen.pResObjet();
    o->Add(R);
    DisposeObject(R);
  }
  KeepTaggedFaces(o, 0);
  DisposeObject(P);
  if (inverse > 0) o->InverseOrientation();
}
