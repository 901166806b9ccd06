#include "mesh/toolbox/kept_faces.h"

#include <cstring>

#include "mesh/object3d.h"

bool KeepTaggedFaces(CObject3D* o, int tag) {
  if (!o || o->nFaces <= 0) return false;
  CObject3D* kept = o->DuplicateSelected2(tag);
  if (!kept) return false;
  delete[] o->Vertices;
  delete[] o->Faces;
  o->Vertices = kept->Vertices, o->nVertices = kept->nVertices;
  o->Faces = kept->Faces, o->nFaces = kept->nFaces;
  kept->Vertices = nullptr, kept->Faces = nullptr;
  kept->nVertices = kept->nFaces = 0;
  // Morph keys hold one record per vertex: the copy's keys follow its
  // vertices.
  if (o->nKeys > 0) {
    o->FreeKeys();
    std::memcpy(o->Keys, kept->Keys, sizeof o->Keys);
    o->nKeys = kept->nKeys;
    std::memset(kept->Keys, 0, sizeof kept->Keys);
    kept->nKeys = 0;
  }
  kept->Free();
  delete kept;
  o->SetFaces();
  o->Modified = 1;
  return true;
}
