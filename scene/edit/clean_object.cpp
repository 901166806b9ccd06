// The work-word reset of one scene object.
#include "scene/edit/clean_object.h"

#include "mesh/object3d.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"

void CleanObj(QOR& scene, int n) {
  int count = 0;
  CObject3D** table = ActiveTable(scene, &count);
  if (n < 0 || n >= count || !table[n]) return;
  CObject3D* o = table[n];
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].mark = 0, o->Vertices[v].tag = 0;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0, o->Faces[f].tag2 = 0;
}

void CleanObj(int n) { CleanObj(Scene, n); }
