// Fold binding along the border edges of a cutter's selected faces.
#include "mesh/toolbox/fold_binding.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "mesh/edgelist.h"
#include "mesh/object3d.h"
#include "mesh/skin_bones.h"
#include "mesh/toolbox/cookie_cut.h"

CMatrix EFQMs[FOLD_MATRICES] = {};
float EFCBOSF = 0.0f;

namespace {

float& WeightOf(CVertex& v, int slot) {
  float* w[4] = {&v.Diffuse.r, &v.Diffuse.g, &v.Diffuse.b, &v.Diffuse.a};
  return *w[slot & 3];
}

void ResetSkin(CVertex& v) {
  const uint16_t bones[4] = {0, 0, 0, 0};
  PackBones(v.Map2, bones);
  v.Diffuse = {1, 0, 0, 0};
  v.tag = 1;
}

void ResetSkins(CObject3D* obj) {
  for (int i = 0; i < obj->nVertices; i++) ResetSkin(obj->Vertices[i]);
}

// The weight of a plane value; `absolute` takes |v / EFCBOSF|.
float FoldWeight(float v, bool absolute) {
  if (EFCBOSF == 0.0f) return 1.0f;
  float w = v / EFCBOSF;
  if (absolute) w = std::fabs(w);
  return w < 1.0f ? w : 1.0f;
}

// Takes the next free slot (bone number, weight); a vertex whose four
// slots are in use stays as it is.
void BindBone(CVertex& v, int bone, float w) {
  if (v.tag < 0 || v.tag > 3) return;
  uint16_t bones[4];
  UnpackBones(v.Map2, bones);
  bones[v.tag] = (uint16_t)bone;
  PackBones(v.Map2, bones);
  WeightOf(v, v.tag) = w;
  v.tag++;
}

void NormaliseWeights(CObject3D* obj) {
  for (int i = 0; i < obj->nVertices; i++) {
    CVertex& v = obj->Vertices[i];
    const int n = v.tag < 0 ? 0 : (v.tag > 4 ? 4 : v.tag);
    float s = 0;
    for (int k = 0; k < n; k++) s += WeightOf(v, k);
    if (s == 0) continue;
    const float inv = 1.0f / s;
    for (int k = 0; k < 4; k++) WeightOf(v, k) *= inv;
  }
}

// The hinge plane of an edge: normal N x (B - A), positive beyond the edge.
struct Hinge {
  CVector A, B;
  CPlane plane;
  float Value(const CVector& X) const { return plane.a * X.x + plane.b * X.y + plane.c * X.z + plane.d; }
};

Hinge HingeOf(const CVector& N, const CVector& A, const CVector& B) {
  CVector P = cross(N, B - A);
  P.Normalise();
  return {A, B, {P.x, P.y, P.z, -dot(P, A)}};
}

void ResetMatrices(int count) {
  for (int i = 0; i < count && i < FOLD_MATRICES; i++) EFQMs[i].Id();
}

// Bones 1.. for the closed outline P[0] -> P[1] -> ... -> P[0], every vertex
// beyond an edge bound to its bone.
void EdgesFromOutline(CObject3D* obj, const CVector& N, const CVector* P, int n) {
  if (!obj || !obj->Vertices) return;
  ResetSkins(obj);
  ResetMatrices(n + 1);
  for (int e = 0; e < n; e++) {
    const CVector &A = P[e], &B = P[(e + 1) % n];
    EFQMs[e + 1] = FoldMatrix(A, B);
    const Hinge h = HingeOf(N, A, B);
    CVector a = A, b = B;
    NbVerticesObjectFarAway(obj, h.plane.a, h.plane.b, h.plane.c, h.plane.d, e + 1, a, b);
  }
  NormaliseWeights(obj);
}

// Whether the marked cutter vertices lie on one side of the hinge (the
// side test of testinterieurplan).
bool OneSide(CObject3D* cutter, const Hinge& h) {
  return testinterieurplan(cutter, h.plane.a, h.plane.b, h.plane.c, h.plane.d);
}

// The nearest edge to X other than `skip`, strictly nearer than the start
// value; -1 when none.
int NearestEdge(const std::vector<Hinge>& edges, const CVector& X, int skip, float* dist) {
  float best = 100000.0f;
  int found = -1;
  for (int i = 0; i < (int)edges.size(); i++) {
    if (i == skip) continue;
    CVector P = X, A = edges[i].A, B = edges[i].B;
    const float d = DistancePtoAB(P, A, B);
    if (d < best) best = d, found = i;
  }
  *dist = best;
  return found;
}

bool FaceOk(const CObject3D* m, const CFace& f) {
  return f.n0 >= 0 && f.n1 >= 0 && f.n2 >= 0 && f.n0 < m->nVertices && f.n1 < m->nVertices && f.n2 < m->nVertices;
}

bool Usable(const CObject3D* m) { return m && m->Vertices && (m->nFaces == 0 || m->Faces); }

}  // namespace

CMatrix FoldMatrix(const CVector& A, const CVector& B) {
  const CVector M = (A + B) * 0.5f;
  CVector axis = B - A;
  axis.Normalise();
  CMatrix m;
  m.Id();
  m.Translation(-1.0f * M);
  m.RotationAngleVecteurDegre(axis, FOLD_ANGLE_DEGREES);
  m.Translation(M);
  return m;
}

float DistancePtoAB(CVector& P, CVector& A, CVector& B) {
  CVector u = B - A;
  if (u.Norme() == 0.0f) return (A - P).Norme();
  u.Normalise();
  const float t = (dot(u, P) - dot(u, A)) / (dot(u, B) - dot(u, A));
  if (t > 0 && t < 1) return (A + t * (B - A) - P).Norme();
  if (t <= 0) return (A - P).Norme();
  return (B - P).Norme();
}

bool testinterieurplan(CObject3D* obj, float a, float b, float c, float d) {
  if (!obj || !obj->Vertices) return true;
  int above = 0, other = 0;
  for (int i = 0; i < obj->nVertices; i++) {
    const CVertex& v = obj->Vertices[i];
    if (v.mark == 0) continue;
    if (a * v.Calc.x + b * v.Calc.y + c * v.Calc.z + d > 1) above++;
    else other++;
  }
  return above == 0 || other == 0;
}

int NbVerticesObjectFarAway(CObject3D* obj, float a, float b, float c, float d, int bone, CVector&, CVector&) {
  if (!obj || !obj->Vertices) return 0;
  int n = 0;
  for (int i = 0; i < obj->nVertices; i++) {
    CVertex& v = obj->Vertices[i];
    const float s = a * v.Calc.x + b * v.Calc.y + c * v.Calc.z + d;
    if (s > 0) {
      BindBone(v, bone, FoldWeight(s, false));
      n++;
    }
  }
  return n;
}

void VerticesObjectFarAway(CObject3D* obj, int vertex, float a, float b, float c, float d, int bone) {
  if (!obj || !obj->Vertices || vertex < 0 || vertex >= obj->nVertices) return;
  CVertex& v = obj->Vertices[vertex];
  const float s = a * v.Calc.x + b * v.Calc.y + c * v.Calc.z + d;
  if (s > 0) BindBone(v, bone, FoldWeight(s, true));
}

bool EdgesForCutByObjSelectedFacesTag(CObject3D* obj, CObject3D* cutter, int tag) {
  if (!Usable(obj) || !Usable(cutter)) return false;
  EdgeListD list;
  list.Init(3 * (cutter->nFaces > 0 ? cutter->nFaces : 1));
  for (int i = 0; i < cutter->nVertices; i++) cutter->Vertices[i].mark = 0;
  CVector N{0, 0, 0};
  for (int j = 0; j < cutter->nFaces; j++) {
    CFace& f = cutter->Faces[j];
    if (f.tag != tag || !FaceOk(cutter, f)) continue;
    list.AddEdge(f.n0, f.n1);
    list.AddEdge(f.n1, f.n2);
    list.AddEdge(f.n2, f.n0);
    cutter->Vertices[f.n0].mark = cutter->Vertices[f.n1].mark = cutter->Vertices[f.n2].mark = 1;
    N = f.NormCalc;
  }
  const int E = list.nItems;
  // One matrix per border edge after the identity: no room, no binding.
  if (E > FOLD_MATRICES - 1) return false;
  ResetSkins(obj);
  ResetMatrices(FOLD_MATRICES);
  std::vector<Hinge> edges;
  for (int i = 0; i < E; i++) {
    const CVector A = cutter->Vertices[list.Items[i].a].Calc, B = cutter->Vertices[list.Items[i].b].Calc;
    edges.push_back(HingeOf(N, A, B));
    EFQMs[i + 1] = FoldMatrix(A, B);
  }
  for (int i = 0; i < obj->nVertices; i++) {
    CVertex& v = obj->Vertices[i];
    const CVector X = v.Calc;
    float d1, d2;
    const int i1 = NearestEdge(edges, X, -1, &d1);
    if (i1 < 0) continue;
    const float v1 = edges[i1].Value(X);
    if (v1 > 0) BindBone(v, i1 + 1, FoldWeight(v1, true));
    const int i2 = NearestEdge(edges, X, i1, &d2);
    // Both distances 0 (a corner shared by the two edges) go on.
    if (i2 < 0 || (d1 > 0 && d2 / d1 >= 1.5f)) continue;
    if (!OneSide(cutter, edges[i1]) && !OneSide(cutter, edges[i2])) continue;
    const float v2 = edges[i2].Value(X);
    if (v2 > 0) BindBone(v, i2 + 1, FoldWeight(v2, true));
  }
  NormaliseWeights(obj);
  return true;
}

bool EdgesForCutByObjSelectedFaces(CObject3D* obj, CObject3D* cutter) {
  return EdgesForCutByObjSelectedFacesTag(obj, cutter, 1);
}

void EdgesFromQuad(CObject3D* obj, CObject3D*, CVector& N, CVector& A, CVector& B, CVector& C, CVector& D) {
  const CVector P[4] = {A, B, C, D};
  EdgesFromOutline(obj, N, P, 4);
}

void EdgesFromTri(CObject3D* obj, CObject3D*, CVector& N, CVector& A, CVector& B, CVector& C) {
  const CVector P[3] = {A, B, C};
  EdgesFromOutline(obj, N, P, 3);
}

void oldEdgesForCutByObjSelectedFaces(CObject3D* obj, CObject3D* cutter) {
  if (!Usable(obj) || !Usable(cutter)) return;
  for (int j = 0; j < cutter->nFaces; j++) cutter->Faces[j].tag3 = 0;
  for (int j = 0; j < cutter->nFaces; j++) {
    CFace& f = cutter->Faces[j];
    if (f.tag != 1 || f.tag3 != 0 || !FaceOk(cutter, f)) continue;
    CVector q[4];
    int partner = -1;
    CVector N = f.NormCalc;
    if (JoinCoplanarQuad(cutter, j, q, &partner)) {
      f.tag3 = 1;
      cutter->Faces[partner].tag3 = 1;
      EdgesFromQuad(obj, cutter, N, q[0], q[1], q[2], q[3]);
    } else {
      f.tag3 = 1;
      CVector a = f.v0->Calc, b = f.v1->Calc, c = f.v2->Calc;
      EdgesFromTri(obj, cutter, N, a, b, c);
    }
  }
}
