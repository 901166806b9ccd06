// Ground placement: objects rested on the ground below them, and a jittered
// grid of model copies stood on a ground's top surface.
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/random.h"
#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/face_tag_reset.h"
#include "mesh/toolbox/xz_grid.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/builtins/toolbox/toolbox_scatter.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace {

int clamp_count(int n) { return n < 0 ? 0 : n > QOR_MAX_OBJECTS ? QOR_MAX_OBJECTS : n; }

CObject3D* added_at(QOR& s, int i) {
  return i >= 0 && i < clamp_count(s.nbAddedObjects) ? s.AddedObjects[i] : nullptr;
}

// The last hit of the segment over the ground's faces in face order.
void last_hit(CObject3D* ground, const CVector& A, const CVector& B, float& h) {
  ground->Calculate();
  for (int f = 0; f < ground->nFaces; f++)
    if (ground->IntersectFace(A, B, &ground->Faces[f])) h = ground->hitPoint.y;
}

// A column or row count: the extent over the spacing, truncated; -1 when it
// does not fit an int, 0 for an empty or negative extent.
int64_t cells(float extent, float spacing) {
  const double n = std::trunc(double(extent) / double(spacing));
  if (!(n < 2147483648.0)) return -1;
  return n > 0 ? int64_t(n) : 0;
}

}  // namespace

float ResetToGround(QOR& s, CObject3D* obj) {
  if (!obj) return 0;
  CObject3D* shape = obj;
  if (obj->Impostor >= 0)
    if (CObject3D* base = added_at(s, obj->Impostor)) shape = base;
  shape->Calculate();
  CVector mini, maxi;
  Box(shape, mini, maxi);
  const CVector P = obj->Coo;
  const float r = obj->CalculateRadius();
  const CVector A{P.x, P.y - r, P.z}, B{P.x, P.y + 1000, P.z};
  float h = P.y;
  const bool added = TOGGLE_ADDED != 0;
  CObject3D** table = added ? s.AddedObjects : s.WorldObjects;
  if (TOGGLE_SELECTION) {
    std::vector<uint8_t> picked(WorldObjectSelected, WorldObjectSelected + QOR_MAX_OBJECTS);
    for (int i = 0; i < clamp_count(added ? s.nbAddedObjects : s.nbWorldObjects); i++)
      if (picked[size_t(i)] && table[i]) last_hit(table[i], A, B, h);
  } else {
    const int i = s.SelectedObject;
    if (i >= 0 && i < clamp_count(added ? s.nbAddedObjects : s.nbWorldObjects) && table[i]) last_hit(table[i], A, B, h);
  }
  obj->Coo.y = h - maxi.y;
  return obj->Coo.y;
}

void ResetToGround(QOR& s) {
  const int n = clamp_count(s.nbAddedObjects);
  if (n < 1) return;
  std::vector<uint8_t> moves(size_t(n), 0);
  for (int i = 0; i < n; i++) {
    const CObject3D* o = s.AddedObjects[i];
    if (!o || o->Impostor < 0) continue;
    moves[size_t(i)] = 1;
    if (o->Impostor < n) moves[size_t(o->Impostor)] = 1;
  }
  for (int i = 0; i < n && i < clamp_count(s.nbAddedObjects); i++) {
    CObject3D* o = s.AddedObjects[i];
    if (!o || !moves[size_t(i)]) continue;
    if (TOGGLE_SELECTION) {
      if (!WorldObjectSelected[i]) ResetToGround(s, o);
    } else if (TOGGLE_ADDED) {
      if (i != s.SelectedObject) ResetToGround(s, o);
    } else {
      ResetToGround(s, o);
    }
  }
}

bool GeneratePopulated(QOR& s, int added, int slot, CObject3D* model) {
  if (!model) return false;
  CObject3D* G = nullptr;
  float normalSign = -1;
  if (added) {
    G = added_at(s, slot);
    if (!G || G->Impostor >= 0) return false;
  } else {
    G = slot >= 0 && slot < clamp_count(s.nbWorldObjects) ? s.WorldObjects[slot] : nullptr;
    if (!G) return false;
    normalSign = G->Status == 0 ? -1.0f : 1.0f;
  }
  const int target = clamp_count(s.nbAddedObjects);
  if (target >= QOR_MAX_OBJECTS) return false;
  CVector gmin, gmax, mmin, mmax;
  BoxCalc(G, gmin, gmax);
  Box(model, mmin, mmax);
  const float sx = 0.4f * (mmax.x - mmin.x), sz = 0.4f * (mmax.z - mmin.z);
  if (!(sx > 0) || !(sz > 0)) return false;
  const int64_t nc = cells(gmax.x - gmin.x, sx), nr = cells(gmax.z - gmin.z, sz);
  if (nc < 0 || nr < 0) return false;
  const int64_t copies = nc * nr;
  const int64_t nv = copies * model->nVertices, nf = copies * model->nFaces;
  if (copies > INT32_MAX || nv > INT32_MAX || nf > INT32_MAX) return false;
  CGenerator gen{int(nv), int(nf)};
  // The segments are vertical: only the faces whose x-z extent holds the
  // segment can be met, and the grid gives them in face order.
  const XZGrid faces(FaceRects(*G));
  for (int64_t i = 0; i < nc; i++)
    for (int64_t j = 0; j < nr; j++) {
      const float a1 = float(DudedIzov::alea() % 10000) * 0.0001f - 0.5f;
      const float x = gmin.x + (gmax.x - gmin.x) * float(i) / float(nc) + a1 * sx;
      const float a2 = float(DudedIzov::alea() % 10000) * 0.0001f - 0.5f;
      const float z = gmin.z + (gmax.z - gmin.z) * float(j) / float(nr) + a2 * sz;
      const CVector A{x, gmin.y - 10, z}, B{x, gmax.y + 10, z};
      float b = gmax.y + 10;
      // A cell met only at the segment's end stands its copy along up.
      CVector N = up;
      bool hit = false;
      const int *first, *last;
      faces.Candidates(x, z, first, last);
      for (const int* it = first; it != last; it++) {
        const int f = *it;
        if (!G->IntersectFace(A, B, &G->Faces[f])) continue;
        hit = true;
        if (G->hitPoint.y < b) b = G->hitPoint.y, N = G->Faces[f].NormCalc * normalSign;
      }
      if (!hit) continue;
      CMatrix M;
      M.Id();
      M.Orientation_y(CVector{0, 0, 0}, N);
      const CMatrix Mn = M;
      M.Translation(x, b, z);
      model->Calculate(&M, &Mn);
      gen.AddCalc(model);
    }
  CObject3D* o = gen.pResObjet();
  naming(o->Name, "POPULATED");
  o->nGroup = CurrentSceneGroup;
  resetobjecttags(o);
  o->Status = 2;
  o->Modified = 1;
  s.AddedObjects[target] = o;
  s.SelectedObject = target;
  s.nbAddedObjects = target + 1;
  return true;
}
