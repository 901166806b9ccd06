// Targets of the inside-group scaling and turning.
#include "scene/edit/group_scaling.h"

#include <algorithm>
#include <functional>

#include "foundation/matrix.h"
#include "foundation/random.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/groups.h"
#include "scene/edit/edit_command.h"
#include "scene/preview_buffers.h"
#include "scene/classQOR.h"

namespace {

// A factor drawn from the shared random table: 0.5 (1 + k / 1000).
float random_half() { return 0.5f * (1 + float(DudedIzov::alea() % 1000) / 1000); }

// How a whole selected object is centred before it changes.
enum class Centre { Mean, Lowest, Highest };

// The object centred (its position takes the offset so that it stays in
// place), changed by M about its centre, normals recomputed.
void whole_object(CObject3D* o, Centre centre, const CMatrix& M, const CMatrix& MR) {
  const CVector k = centre == Centre::Mean ? o->Centered() : o->CenteredVertical(centre == Centre::Lowest);
  o->Coo += k;
  o->Apply(M, MR);
  o->CalculateNormals(-1);
  o->Modified = 1;
}

CMatrix uniform(float f) {
  CMatrix M;
  M.Id();
  M.Scaling(f, f, f);
  return M;
}

// Every selected object of the active table under multiple selection
// (true), else nothing (false).
bool each_selected(QOR& scene, const std::function<void(CObject3D*)>& f) {
  if (!TOGGLE_SELECTION) return false;
  int n = 0;
  CObject3D** table = ActiveTable(scene, &n);
  n = std::min(n, int(sizeof WorldObjectSelected));
  for (int i = 0; i < n; i++)
    if (WorldObjectSelected[i] && table[i]) f(table[i]);
  return true;
}

void scale_targets(QOR& scene, float s, bool random, Centre centre, const std::function<void(CObject3D*)>& inside) {
  const bool whole = each_selected(scene, [&](CObject3D* o) {
    const CMatrix M = uniform(random ? s * random_half() : s);
    CMatrix I;
    I.Id();
    whole_object(o, centre, M, I);
  });
  if (whole) return;
  if (CObject3D* o = CurrentObject(scene)) inside(o);
}

}  // namespace

void BasicScaleInsideObjects(QOR& scene, float s, int mode) {
  scale_targets(scene, s, false, Centre::Mean, [&](CObject3D* o) { BasicScaleInsideObjects(o, s, mode); });
}

void BasicScaleInsideObjectsRandom(QOR& scene, float s, int mode) {
  scale_targets(scene, s, true, Centre::Mean, [&](CObject3D* o) { BasicScaleInsideObjectsRandom(o, s, mode); });
}

void BasicScaleInsideObjectsVertical(QOR& scene, float s, int end) {
  scale_targets(scene, s, false, end == 1 ? Centre::Lowest : Centre::Highest,
                [&](CObject3D* o) { BasicScaleInsideObjectsVertical(o, s, end); });
}

void BasicScaleInsideObjectsRandomVertical(QOR& scene, float s, int end) {
  scale_targets(scene, s, true, end == 1 ? Centre::Lowest : Centre::Highest,
                [&](CObject3D* o) { BasicScaleInsideObjectsRandomVertical(o, s, end); });
}

void BasicRotationInsideObjectsRandom(QOR& scene, float angle, int perVertex) {
  const bool whole = each_selected(scene, [&](CObject3D* o) {
    CMatrix R;
    R.Id();
    R.RotationDegre(0, (1 + float(DudedIzov::alea() % 1000) / 1000) * angle / 2, 0);
    CMatrix I;
    I.Id();
    whole_object(o, Centre::Mean, R, I);
  });
  if (whole) return;
  if (CObject3D* o = CurrentObject(scene)) BasicRotationInsideObjectsRandom(o, angle, perVertex);
}

void ScaleKeepingInsideObjects(QOR& scene, float dx, float dy, float dz, int low) {
  CObject3D* o = CurrentObject(scene);
  if (!o) return;
  ScaleKeepingInsideObjectsBasic(o, dx, dy, dz, low);
  if (o->ObjSecond) ScaleKeepingInsideObjectsBasic(o->ObjSecond, dx, dy, dz, low);
}
