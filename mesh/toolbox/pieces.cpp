// Piece numbering by breadth-first fills over the face neighbour indices.
#include "mesh/toolbox/pieces.h"

#include <vector>

#include "mesh/object3d.h"

namespace {

// Takes faces from the front of the list and tags their untagged
// neighbours, appending them.
void fill_from(CObject3D* o, std::vector<int>& list, int t) {
  for (size_t head = 0; head < list.size(); head++) {
    const CFace& F = o->Faces[list[head]];
    for (int nb : {F.nf01, F.nf12, F.nf20}) {
      if (nb < 0 || nb >= o->nFaces || o->Faces[nb].tag != 0) continue;
      o->Faces[nb].tag = t;
      list.push_back(nb);
    }
  }
}

}  // namespace

void TagCloseToCloseFacesA(CObject3D* o, int face, int t) {
  if (!o || face < 0 || face >= o->nFaces) return;
  o->Faces[face].tag = t;
  std::vector<int> list;
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag == t) list.push_back(f);
  fill_from(o, list, t);
}

void TagCloseToCloseFacesX(CObject3D* o, int face, int t) {
  if (!o || face < 0 || face >= o->nFaces || o->Faces[face].tag != 0) return;
  o->Faces[face].tag = t;
  std::vector<int> list{face};
  fill_from(o, list, t);
}

int NumberPieces(CObject3D* o) {
  if (!o || o->nFaces <= 0) return 0;
  o->SetF012Near();
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
  int p = 1;
  std::vector<int> list;
  for (int f = 0; f < o->nFaces; f++) {
    if (o->Faces[f].tag != 0) continue;
    // The seed is the only face tagged p, so this is the A fill.
    o->Faces[f].tag = p;
    list.assign(1, f);
    fill_from(o, list, p);
    p++;
  }
  return p - 1;
}

void MarkPieceVertices(CObject3D* o, int p) {
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (F.tag == p) o->Vertices[F.n0].tag = o->Vertices[F.n1].tag = o->Vertices[F.n2].tag = 1;
  }
}
