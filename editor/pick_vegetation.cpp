// Trees are not scene meshes: the vegetation pick tests a box around each.
#include <algorithm>
#include <cmath>

#include "editor/picking.h"
#include "mesh/object3d.h"
#include "mesh/procedural/vegetal.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"

CObject3D* CubeVegetal(CVegetal* tree) {
  if (!tree) return nullptr;
  CVector lo = tree->position, hi = tree->position;
  const int last = tree->params ? std::min(tree->params->levels, VEGETAL_LEVELS - 1) : -1;
  for (int level = 0; level <= last; level++) {
    const CObject3D* m = tree->meshes[level];
    if (!m) continue;
    for (int i = 0; i < m->nVertices; i++) {
      const CVector p = tree->position + 1.05f * m->Vertices[i].Stok;
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  }
  CObject3D* box = new CObject3D();
  box->Cube(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
  box->Coo = 0.5f * (lo + hi);
  box->Rot = {0, 0, 0};
  return box;
}

int GetVegetalMouseCloser(QOR& scene) {
  const PickLine L = PickLineOfSight();
  StartPick(true);
  const int n = std::min(scene.nbVegetals, QOR_MAX_OBJECTS);
  float best = PICK_BEST_START;
  int result = -1;
  for (int i = 0; i < n; i++) {
    CObject3D* box = CubeVegetal(scene.Vegetals[i][0]);
    if (!box) continue;
    const float d = PickLineDistance(L, box->Coo);
    const float r = box->CalculateRadius();
    box->Calculate();
    if (d < r) {
      for (int f = 0; f < box->nFaces; f++) {
        const CFace& face = box->Faces[f];
        CVector p;
        if (!PickCandidate(face.NormCalc, L.D, 1.0f) || !PickFace(scene, L, face, p)) continue;
        RecordHit(p);
        const float e = (p - Camera).Norme();
        if (e < best) {
          FACE = f;
          if (std::fabs(face.NormCalc.y) < 0.1f) Pointer = p;
          best = e;
          result = i;
        }
        break;
      }
    }
    box->Free();
    delete box;
  }
  return result;
}
