// The open 3 x 3 column cut of an object into added objects, and the
// duplicate-face removal over the current object or the selection.
#include <algorithm>
#include <cmath>
#include <utility>

#include "mesh/editing/cut_plane.h"
#include "mesh/editing/erase_faces.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/face_tag_reset.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_booleans.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace {

void release(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

// The part of o where a x + b y + c z + d <= 0, or null when it has no face.
CObject3D* part(CObject3D* o, float a, float b, float c, float d) {
  if (!o) return nullptr;
  CObject3D r = CutPlane(o, a, b, c, d);
  if (r.nFaces <= 0) {
    r.Free();
    return nullptr;
  }
  r.Coo = o->Coo;
  r.Rot = o->Rot;
  r.Env = o->Env;
  return new CObject3D(std::move(r));
}

// A cell scaled to the target size and appended to the primary scene's
// added objects.
void append_cell(CObject3D* piece, const CObject3D* o, float sx, float sz, float e) {
  QOR& s = Scene;
  const int at = std::clamp(s.nbAddedObjects, 0, QOR_MAX_OBJECTS);
  if (at >= QOR_MAX_OBJECTS) {
    release(piece);
    return;
  }
  if (o->Status > 0) piece->InverseOrientation();
  for (int v = 0; v < piece->nVertices; v++) {
    CVector& p = piece->Vertices[v].Stok;
    p.x *= sx;
    p.z *= sz;
  }
  piece->CalculateNormals(-1);
  resetobjecttags(piece);
  piece->Status = 2;
  piece->Attribut = 2;
  piece->Coo.y -= e;
  piece->Rot = CVector{0, 0, 0};
  piece->CalculateNormals(-1);
  piece->nGroup = CurrentSceneGroup;
  piece->Modified = 1;
  s.AddedObjects[at] = piece;
  s.nbAddedObjects = at + 1;
}

void erase_in(CObject3D*& entry) {
  if (!entry) return;
  CObject3D* r = EraseBuggyFacesObject(entry);
  if (!r) return;
  r->Modified = 1;
  release(entry);
  entry = r;
}

}  // namespace

void Cutting3x3VerticalPlanes(CObject3D* o, float a, float b, float tw, float td, float e) {
  if (!o || o->nFaces <= 0 || !o->Vertices) return;
  float xmin = 1e7f, xmax = -1e7f, zmin = 1e7f, zmax = -1e7f;
  for (int v = 0; v < o->nVertices; v++) {
    const CVector& p = o->Vertices[v].Stok;
    xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
    zmin = std::min(zmin, p.z), zmax = std::max(zmax, p.z);
  }
  const float sx = tw / (xmax - xmin), sz = td / (zmax - zmin);
  // A box without width or depth has no scale to the target: no cut.
  if (!(xmax > xmin) || !(zmax > zmin) || !std::isfinite(sx) || !std::isfinite(sz)) return;
  const float cx = (xmin + xmax) * 0.5f, cz = (zmin + zmax) * 0.5f;
  const float W = (xmax - xmin) + a, D = (zmax - zmin) + b;
  const float x1 = cx - W / 6, x2 = cx + W / 6, z1 = cz - D / 6, z2 = cz + D / 6;
  CObject3D* columns[3];
  columns[0] = part(o, 1, 0, 0, -x1);
  CObject3D* right = part(o, -1, 0, 0, x1);
  columns[1] = part(right, 1, 0, 0, -x2);
  columns[2] = part(right, -1, 0, 0, x2);
  release(right);
  CObject3D* cells[9] = {};
  for (int col = 0; col < 3; col++) {
    CObject3D* c = columns[col];
    cells[col] = part(c, 0, 0, 1, -z1);
    CObject3D* upper = part(c, 0, 0, -1, z1);
    cells[3 + col] = part(upper, 0, 0, 1, -z2);
    cells[6 + col] = part(upper, 0, 0, -1, z2);
    release(upper);
    release(columns[col]);
  }
  for (CObject3D* cell : cells)
    if (cell) append_cell(cell, o, sx, sz, e);
}

void EraseBuggyFaces() { EraseBuggyFaces(Scene); }

void EraseBuggyFaces(QOR& scene) {
  int n = 0;
  CObject3D** table = ActiveTable(scene, &n);
  if (TOGGLE_SELECTION) {
    n = std::min(n, int(sizeof WorldObjectSelected));
    for (int i = 0; i < n; i++)
      if (WorldObjectSelected[i]) erase_in(table[i]);
    return;
  }
  const int i = scene.SelectedObject;
  if (i >= 0 && i < n) erase_in(table[i]);
}
