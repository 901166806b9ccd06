#include <cmath>

#include "animation/tree.h"
#include "editor/editor_input.h"
#include "editor/picking.h"
#include "foundation/matrix.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"

int32_t FACE = -1;
CVector Pointer{0, 0, 0};
CList<PickSegment> list_seg;
CVector Intersection{0, 0, 0};

PickLine PickLineAt(float x, float y, int w, int h) {
  PickLine l;
  l.A = Camera;
  l.D = Render.PickVecteur(x, y, w, h) - Camera;
  l.B = Camera + PICK_SEGMENT_DEPTH * l.D;
  return l;
}

PickLine PickLineOfSight() {
  return PickLineAt((float)*EditorInput.mouseX, (float)*EditorInput.mouseY, RENDERX, RENDERY);
}

float PickLineDistance(const PickLine& line, const CVector& O) {
  const float dd = dot(line.D, line.D);
  const float t = dd > 0 ? dot(O - line.A, line.D) / dd : 0.0f;
  const CVector Q = line.A + t * line.D;
  return (O - Q).Norme();
}

void StartPick(bool clearHits) {
  FACE = -1;
  if (clearHits) list_seg.Free();
}

void RecordHit(const CVector& hit) { list_seg.Add(PickSegment{hit, Camera}); }

bool PickFace(QOR& scene, const PickLine& line, const CFace& face, CVector& hit) {
  if (!scene.IntersectFace(line.A, line.B, &face)) return false;
  hit = scene.HitPoint;
  return true;
}

bool IntersectFace2(CVector A, CVector B, CFace* face) {
  if (!face || !face->v0 || !face->v1 || !face->v2) return false;
  const CVector& n = face->Norm;
  const CVector c[3] = {face->v0->Stok, face->v1->Stok, face->v2->Stok};
  const float dA = dot(n, A) - dot(n, c[0]);
  const float dB = dot(n, B) - dot(n, c[0]);
  if (dA * dB >= 0) return false;
  const float t = dA / (dot(n, A) - dot(n, B));
  if (!(t > 0)) return false;
  const CVector I = A + t * (B - A);
  for (int k = 0; k < 3; k++)
    if (dot(cross(I - c[k], c[(k + 1) % 3] - c[k]), n) < 0) return false;
  Intersection = I;
  return true;
}

bool IntersectObjet(QOR& scene, CVector A, CVector B, CObject3D* obj, int skipTag) {
  if (!obj || obj->nFaces <= 0) return false;
  CMatrix M;
  M.Id();
  M.RotationDegre(obj->Rot);
  M.Translation(obj->Coo);
  for (int i = 0; i < obj->nVertices; i++) obj->Vertices[i].Calc = obj->Vertices[i].Stok * M;
  for (int f = 0; f < obj->nFaces; f++) {
    if (obj->Faces[f].tag == skipTag) continue;
    if (scene.IntersectFace(A, B, &obj->Faces[f])) return true;
  }
  return false;
}

void Precalcs(QOR& scene) {
  const int n = std::min(scene.nbWorldObjects, QOR_MAX_OBJECTS);
  for (int i = 0; i < n; i++) {
    CTree* t = scene.WorldTrees[i];
    CObject3D* o = scene.WorldObjects[i];
    if (!t || !o || !t->root) continue;
    CMatrix M;
    M.Id();
    M.RotationDegre(o->Rot);
    M.Translation(o->Coo);
    t->CalcMatrix(M, t->root);
  }
}
