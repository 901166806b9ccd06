// Piece-wise random moves and stretches.
#include "mesh/toolbox/alter.h"

#include "foundation/matrix.h"
#include "foundation/random.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/pieces.h"

namespace {

float random_step(float amplitude) { return float(DudedIzov::alea() % 20 - 10) * amplitude; }

}  // namespace

void AlterWorldObject(CObject3D* o, float amplitude, CVector direction) {
  if (!o) return;
  const int G = NumberPieces(o);
  for (int p = 1; p <= G; p++) {
    const float h = random_step(amplitude);
    MarkPieceVertices(o, p);
    for (int i = 0; i < o->nVertices; i++)
      if (o->Vertices[i].tag == 1) o->Vertices[i].Stok += h * direction;
  }
  o->Modified = 1;
}

void AlterScaleWorldObject(CObject3D* o, float amplitude, CVector direction) {
  if (!o) return;
  const int G = NumberPieces(o);
  // A frame whose z axis is the direction; with no direction there is no
  // axis to stretch along.
  const bool axis = direction.NormeCarree() > 0.0f;
  CMatrix M, Mi;
  M.Id();
  if (axis) M.Orientation_z({0, 0, 0}, direction);
  Mi.Inverse4x4(M);
  for (int p = 1; p <= G; p++) {
    const float s = random_step(amplitude);
    if (!axis) continue;
    CMatrix S;
    S.Id();
    S.Scaling(1.0f, 1.0f, 1.0f + s);
    const CMatrix T = Mi * S * M;
    MarkPieceVertices(o, p);
    for (int i = 0; i < o->nVertices; i++)
      if (o->Vertices[i].tag == 1) o->Vertices[i].Stok = o->Vertices[i].Stok * T;
  }
  o->Modified = 1;
}
