// Extrusion of selected edges into strips, and the removal of faces with
// impossible corners.
#include "mesh/toolbox/extrude.h"

#include <cmath>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

namespace {

bool CornerOutside(const CObject3D* o, int n) { return n < 0 || n >= o->nVertices; }

CVector2 operator+(const CVector2& a, const CVector2& b) { return {a.x + b.x, a.y + b.y}; }

struct ExtrudedEdge {
  int a, b;
};

}  // namespace

void CleanFacesDegen(CObject3D* o) {
  if (!o || o->nFaces <= 0 || !o->Faces) return;
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    f.tag = (CornerOutside(o, f.n0) || CornerOutside(o, f.n1) || CornerOutside(o, f.n2)) ? 1 : 0;
  }
  CObject3D* k = o->DuplicateSelected2(0);
  if (!k) return;
  AdoptMeshOf(o, k);
}

CVector2 DistanceMapping(CObject3D* o) {
  CVector2 r{0, 0};
  if (!o) return r;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    if (CornerOutside(o, f.n0) || CornerOutside(o, f.n1) || CornerOutside(o, f.n2)) continue;
    const CVertex* c[3] = {&o->Vertices[f.n0], &o->Vertices[f.n1], &o->Vertices[f.n2]};
    if (!c[0]->Fixed && !c[1]->Fixed && !c[2]->Fixed) continue;
    for (int e = 0; e < 3; e++) {
      const CVector2 &p = c[e]->Map, &q = c[(e + 1) % 3]->Map;
      r.x = std::fmax(r.x, std::fabs(q.x - p.x));
      r.y = std::fmax(r.y, std::fabs(q.y - p.y));
    }
  }
  return r;
}

void ExtrudeEdgesMesh(CObject3D* o) {
  if (!o) return;
  CleanFacesDegen(o);
  o->SetMappingFacesFromVertices();
  const int V = o->nVertices, F = o->nFaces;
  if (V <= 0 || F <= 0) return;
  std::vector<int> twin(size_t(V), -1);
  CVector D{0, 0, 0};
  int M = 0;
  for (int k = 0; k < V; k++)
    if (o->Vertices[k].Fixed) {
      twin[size_t(k)] = V + M++;
      D += o->Vertices[k].Norm;
    }
  if (M < 2) return;
  const short T = o->Faces[0].nT;
  D.Normalise();

  std::vector<ExtrudedEdge> edges;
  const auto sel = [&](int v) { return twin[size_t(v)] >= 0; };
  for (int i = 0; i < F; i++) {
    const int c[3] = {o->Faces[i].n0, o->Faces[i].n1, o->Faces[i].n2};
    for (int e = 0; e < 3; e++)
      if (sel(c[e]) && sel(c[(e + 1) % 3])) edges.push_back({c[e], c[(e + 1) % 3]});
  }
  const int E = int(edges.size());

  CObject3D* n = new CObject3D;
  n->Init(V + M, F + 2 * E);
  for (int k = 0; k < V; k++) {
    n->Vertices[k] = o->Vertices[k];
    if (sel(k)) {
      CVertex& t = n->Vertices[twin[size_t(k)]];
      t = o->Vertices[k];
      t.Norm = D;
    }
  }
  for (int i = 0; i < F; i++) n->Faces[i] = o->Faces[i];
  for (int e = 0; e < E; e++) {
    const int A = edges[size_t(e)].a, B = edges[size_t(e)].b;
    const int A2 = twin[size_t(A)], B2 = twin[size_t(B)];
    const CVector2 ma = o->Vertices[A].Map, mb = o->Vertices[B].Map;
    const CVector2 s{-(mb.y - ma.y), mb.x - ma.x};
    CFace& f1 = n->Faces[F + 2 * e];
    f1.Init(A, A2, B);
    f1.mp0 = ma, f1.mp1 = ma + s, f1.mp2 = mb;
    f1.Norm = D;
    CFace& f2 = n->Faces[F + 2 * e + 1];
    f2.Init(A2, B2, B);
    f2.mp0 = ma + s, f2.mp1 = mb + s, f2.mp2 = mb;
    f2.Norm = D;
  }
  for (int i = 0; i < F + 2 * E; i++) {
    CFace& f = n->Faces[i];
    f.tag2 = 0, f.tag = 0, f.flag = 0;
    if (i >= F) f.nT = T;
  }
  for (int k = 0; k < V + M; k++) n->Vertices[k].Fixed = k >= V ? 1 : 0;
  AdoptMeshOf(o, n);
  o->SetMappingVerticesFromFaces();
}
