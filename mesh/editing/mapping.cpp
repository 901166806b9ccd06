// Texture-coordinate mirroring.
#include "mesh/object3d.h"

// Tags the faces to mirror (by their short tags when any is set, else all)
// and marks every vertex of a tagged face.
static void TagMirroredVertices(CObject3D* o) {
  bool shortTags = false;
  for (int i = 0; i < o->nFaces; i++) shortTags |= o->Faces[i].tag2 != 0;
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = shortTags ? o->Faces[i].tag2 : 1;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    if (f.tag == 0) continue;
    o->Vertices[f.n0].tag = o->Vertices[f.n1].tag = o->Vertices[f.n2].tag = 1;
  }
}

void CObject3D::InvertXMap() {
  TagMirroredVertices(this);
  for (int i = 0; i < nVertices; i++)
    if (Vertices[i].tag) Vertices[i].Map.x = 1.0f - Vertices[i].Map.x;
}

void CObject3D::InvertYMap() {
  TagMirroredVertices(this);
  for (int i = 0; i < nVertices; i++)
    if (Vertices[i].tag) Vertices[i].Map.y = 1.0f - Vertices[i].Map.y;
}
