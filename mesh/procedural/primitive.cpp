#include "mesh/procedural/primitive.h"

#include <cstring>

#include "foundation/textbuf.h"

namespace prim {

void Begin(CObject3D* o, int nv, int nf, const char* name) {
  // A generator may run on an object that already holds a mesh: release it
  // instead of overwriting (and leaking) its arrays.
  if (o->Vertices || o->Faces || o->Packed) o->Free();
  o->Init(nv, nf);
  // Slots a shape does not fill (colours, unused texture pairs) read zero.
  if (o->Vertices) memset(o->Vertices, 0, sizeof(CVertex) * (size_t)o->nVertices);
  if (o->Faces) memset(o->Faces, 0, sizeof(CFace) * (size_t)o->nFaces);
  if (name) qor::str_copy(o->Name, name);
}

bool BeginCounted(CObject3D* o, int64_t nv, int64_t nf, bool sound) {
  if (!sound || nv < 0 || nf < 0 || nv > MAX_VERTICES || nf > MAX_FACES) {
    Begin(o, 0, 0, "OBJ");
    return false;
  }
  Begin(o, (int)nv, (int)nf, "OBJ");
  return true;
}

void FinishNormals(CObject3D* o) {
  o->SetFaces();
  o->CalculateNormals(-1);
}

void Finish(CObject3D* o) {
  FinishNormals(o);
  o->SetRefTexture();
}

void FinishSmooth(CObject3D* o) {
  o->SetFaces();
  o->CalculateNormals2(-1);
  o->SetRefTexture();
}

void QuadSplitCorners(CFace& first, CFace& second) {
  first.mp0.Init(0, 0);
  first.mp1.Init(1, 0);
  first.mp2.Init(1, 1);
  second.mp0.Init(0, 0);
  second.mp1.Init(1, 1);
  second.mp2.Init(0, 1);
}

}  // namespace prim

// ---- face writers -----------------------------------------------------------

void CObject3D::Triangle(int i, int a, int b, int c) {
  Faces[i].Init(a, b, c);
  Faces[i].tag = 0;
}

void CObject3D::Carre(int i, int a, int b, int c, int d) {
  Triangle(i, a, b, c);
  Triangle(i + 1, a, c, d);
  prim::QuadSplitCorners(Faces[i], Faces[i + 1]);
}

void CObject3D::Carrei(int i, int a, int b, int c, int d) { Carre(i, d, c, b, a); }

void CObject3D::Carre2(int i, int a, int b, int c, int d) {
  Triangle(i, a, b, c);
  Triangle(i + 1, a, c, d);
  Vertices[a].Map.Init(0, 0);
  Vertices[b].Map.Init(1, 0);
  Vertices[c].Map.Init(1, 1);
  Vertices[d].Map.Init(0, 1);
}
