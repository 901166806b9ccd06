// Piece numbering by breadth-first fills over the face neighbour indices.
#include "mesh/toolbox/pieces.h"

#include "mesh/object3d.h"
#include "mesh/toolbox/face_groups.h"

int NumberPieces(CObject3D* o) {
  if (!o || o->nFaces <= 0) return 0;
  o->SetF012Near();
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
  int p = 1;
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag == 0) TagCloseToCloseFacesA(o, f, p++);
  return p - 1;
}

void MarkPieceVertices(CObject3D* o, int p) {
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (F.tag == p) o->Vertices[F.n0].tag = o->Vertices[F.n1].tag = o->Vertices[F.n2].tag = 1;
  }
}
