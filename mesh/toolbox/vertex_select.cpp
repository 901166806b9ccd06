// Vertex selection by mapping band, open border and neighbourhood.
#include "mesh/toolbox/vertex_select.h"

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/flatten_edges.h"

namespace {

bool Coincide(const CVector& a, const CVector& b) { return (a - b).NormeCarree() < SMALLF; }

// Marks (tag 1) the other two corners of every face with a corner at the
// position of a selected vertex.
void MarkNeighbours(CObject3D* o) {
  CVertex* V = o->Vertices;
  for (int v = 0; v < o->nVertices; v++) V[v].tag = 0;
  for (int s = 0; s < o->nVertices; s++) {
    if (!V[s].Fixed) continue;
    const CVector ps = V[s].Stok;
    for (int i = 0; i < o->nFaces; i++) {
      const CFace& f = o->Faces[i];
      if (Coincide(ps, V[f.n2].Stok)) V[f.n0].tag = V[f.n1].tag = 1;
      else if (Coincide(ps, V[f.n1].Stok)) V[f.n0].tag = V[f.n2].tag = 1;
      else if (Coincide(ps, V[f.n0].Stok)) V[f.n1].tag = V[f.n2].tag = 1;
    }
  }
}

bool Usable(const CObject3D* o) { return o && o->Vertices && MeshFacesSound(o); }

}  // namespace

int MapCoordSelect(CObject3D* o, int side, int wide) {
  if (!o || !o->Vertices) return 0;
  for (int v = 0; v < o->nVertices; v++) {
    const float t = o->Vertices[v].Map.y;
    const bool in = side == 1 ? (wide ? t > 0.75f : t > 0.95f) : (wide ? t < 0.25f : t < 0.05f);
    if (in) o->Vertices[v].Fixed = 1;
  }
  return o->nVertices;
}

void FlattenEdgesSelect(CObject3D* o, int mode, int onlySelected) {
  if (!Usable(o)) return;
  o->SetF012Near();
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].tag = 0, o->Vertices[v].Fixed = 0;
  if (mode != 0 && mode != 1) return;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    if (onlySelected == 1 && f.tag2 == 0) continue;
    const int c[3] = {f.n0, f.n1, f.n2};
    const int nb[3] = {f.nf01, f.nf12, f.nf20};
    for (int e = 0; e < 3; e++) {
      if (nb[e] >= 0) continue;
      CVertex &a = o->Vertices[c[e]], &b = o->Vertices[c[(e + 1) % 3]];
      if (mode == 1 || CheckFaceEdge(o, a.Stok, b.Stok, i)) a.Fixed = b.Fixed = 1;
    }
  }
}

void JustCloseEdgesSelect(CObject3D* o) {
  if (!Usable(o)) return;
  MarkNeighbours(o);
  for (int v = 0; v < o->nVertices; v++)
    if (o->Vertices[v].tag) o->Vertices[v].Fixed = 1;
}

void JustOnlyCloseEdgesSelect(CObject3D* o) {
  if (!Usable(o)) return;
  MarkNeighbours(o);
  for (int v = 0; v < o->nVertices; v++) {
    CVertex& x = o->Vertices[v];
    x.Fixed = (x.tag != 0 && x.Fixed == 0) ? 1 : 0;
  }
}
