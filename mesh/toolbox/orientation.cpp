#include "mesh/toolbox/orientation.h"

#include <cmath>

#include "foundation/matrix.h"
#include "mesh/editing/pobfit.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/face_groups.h"

namespace {

constexpr float kStraightDown = 0.001f;
constexpr float kQuarterTurn = HALF_PI;

// The direction of the box's longest axis (up to its sign), from the two
// other axes as the pair (A, B) whose cross product gives it.
CVector longest_axis(const CPOB& box) {
  const float e[3] = {std::fabs(box.maxX), std::fabs(box.maxY), std::fabs(box.maxZ)};
  int k = 0;
  if (e[1] > e[k]) k = 1;
  if (e[2] > e[k]) k = 2;
  const CVector axes[3] = {box.axisX, box.axisY, box.axisZ};
  CVector N = cross(axes[(k + 1) % 3], axes[(k + 2) % 3]);
  N.Normalise();
  return N;
}

void straighten(CObject3D* o, int g) {
  CPOBGenerator fit;
  CPOB* box = fit.POBFrom2(o, g, 0);
  if (!box) return;
  CVector N = longest_axis(*box);
  FreePob(box);
  if (N.y > 0) N = N * -1.0f;
  CVector D{-N.z, 0, N.x};
  const float len = D.Norme();
  if (!(len > 0)) return;  // N straight down: nothing to turn
  D = D * (1.0f / len);
  const float theta = std::acos(std::fmax(-1.0f, std::fmin(1.0f, -N.y)));
  if (!(theta > kStraightDown)) return;
  CMatrix M;
  M.Id();
  M.RotationAngleVecteur(D, kQuarterTurn - theta);
  CVector P0{0, 0, 0};
  int n = 0;
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].tag) P0 += o->Vertices[i].Stok, n++;
  if (n == 0) return;
  P0 = P0 * (1.0f / float(n));
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].tag) o->Vertices[i].Stok = P0 + (o->Vertices[i].Stok - P0) * M;
}

}  // namespace

void OrientationVertical(CObject3D* o) {
  if (!o || o->nFaces <= 0 || !MeshFacesSound(o)) return;
  bool any = false;
  for (int i = 0; i < o->nFaces; i++) any |= o->Faces[i].tag2 != 0;
  if (!any)
    for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag2 = 1;
  o->SetF012();
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
  int g = 0;
  for (int i = 0; i < o->nFaces; i++)
    if (o->Faces[i].tag2 && o->Faces[i].tag == 0) TagCloseToCloseFacesX(o, i, ++g);
  for (int k = 1; k <= g; k++) straighten(o, k);
  o->Modified = 1;
}
