// Texture-coordinate mirroring.
#include "mesh/object3d.h"

void CObject3D::InvertXMap() {
  bool shortTags = false;
  for (int i = 0; i < nFaces; i++) shortTags |= Faces[i].tag2 != 0;
  for (int i = 0; i < nFaces; i++) Faces[i].tag = shortTags ? Faces[i].tag2 : 1;
  for (int i = 0; i < nVertices; i++) Vertices[i].tag = 0;
  for (int i = 0; i < nFaces; i++) {
    const CFace& f = Faces[i];
    if (f.tag == 0) continue;
    Vertices[f.n0].tag = Vertices[f.n1].tag = Vertices[f.n2].tag = 1;
  }
  for (int i = 0; i < nVertices; i++)
    if (Vertices[i].tag) Vertices[i].Map.x = 1.0f - Vertices[i].Map.x;
}
