#include "scene/tree_pose.h"

#include <cmath>
#include <cstdint>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"

namespace {

// 1 / sqrt(s) refined by one Newton step.
float inverse_length(float s) {
  float r = 1.0f / std::sqrt(s);
  r = r * -0.5f * (s * r * r - 3.0f);
  return r;
}

}  // namespace

int TreePoseEntries(CTree* t) {
  if (!t || !t->root || !t->matrices) return 0;
  int n = 0;
  t->GetNbEntries(t->root, &n);
  return n < t->nbMatrices ? n : t->nbMatrices;
}

void TreeDeformMesh(CObject3D* o, const CTree* t, int n) {
  for (int k = 0; k < o->nVertices; k++) {
    CVertex& v = o->Vertices[k];
    uint16_t bones[4];
    UnpackBones(v.Map2, bones);
    const CMatrix& b1 = t->matrices[bones[0] < n ? bones[0] : 0];
    const CMatrix& b2 = t->matrices[bones[1] < n ? bones[1] : 0];
    const float w = v.Diffuse.r;
    const CVector p1 = v.Stok * b1, p2 = v.Stok * b2;
    v.Calc = (p1 - p2) * w + p2;
    const CVector n1 = Rotated(v.Norm, b1), n2 = Rotated(v.Norm, b2);
    CVector nc = (n1 - n2) * w + n2;
    const float s = nc.x * nc.x + nc.y * nc.y + nc.z * nc.z;
    if (s > 0) nc = nc * inverse_length(s);
    v.NormCalc = nc;
  }
  for (int f = 0; f < o->nFaces; f++) FaceNormalePrecalcBase2(&o->Faces[f], o);
  o->Modified.Touch();  // the calculated positions moved: the face tree is stale
}

void PoseTreeMesh(CObject3D* o, CTree* t, const CMatrix& m, int n) {
  if (!o || !t || !t->root || n <= 0 || n > t->nbMatrices) return;
  t->CalcMatrix(m, t->root);
  TreeDeformMesh(o, t, n);
}

bool PoseWorldObjectTree(int i, const CMatrix& m) {
  if (i < 0 || i >= Scene.nbWorldObjects || i >= QOR_MAX_OBJECTS) return false;
  CObject3D* o = Scene.WorldObjects[i];
  CTree* t = Scene.WorldTrees[i];
  const int n = TreePoseEntries(t);
  if (!o || n <= 0) return false;
  t->CalcMatrix(m, t->root);
  TreeDeformMesh(o, t, n);
  return true;
}

void AltDOFrame(int i) {
  if (i < 0 || i >= Scene.nbWorldObjects || i >= QOR_MAX_OBJECTS || !Scene.WorldObjects[i]) return;
  const CObject3D* o = Scene.WorldObjects[i];
  CMatrix m;
  m.Id();
  m.RotationDegre(o->Rot);
  m.Translation(o->Coo.x, o->Coo.y, o->Coo.z);
  PoseWorldObjectTree(i, m);
}
