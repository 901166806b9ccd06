// Box navigation meshes and the names that tie them to their sources.
#include "scene/builtins/toolbox/toolbox_navmesh.h"

#include <algorithm>
#include <cstring>

#include "foundation/matrix.h"
#include "foundation/reserved.h"
#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "mesh/editing/pobfit.h"
#include "mesh/toolbox/face_tag_reset.h"
#include "mesh/toolbox/small.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace {

constexpr float kNavFar = 10000000.0f;
constexpr float kNavMargin = 0.1f;
constexpr int kNavOrientedSelected = -777;
constexpr int kNavExchanged = -666;
constexpr float kNavRadToDeg = 57.295776f;

int nav_count(int n) { return std::clamp(n, 0, QOR_MAX_OBJECTS); }

// The geometry a navigation mesh is fitted to, transformed into the world:
// the source itself, or for an added instance the object it shows, placed
// by the instance. Null when the source or its geometry slot is empty.
CObject3D* nav_geometry(QOR& s, int kind, int k) {
  if (kind == 0) {
    if (k < 0 || k >= nav_count(s.nbWorldObjects) || !s.WorldObjects[k]) return nullptr;
    CObject3D* g = s.WorldObjects[k];
    g->Calculate();
    return g;
  }
  const int n = nav_count(s.nbAddedObjects);
  if (k < 0 || k >= n || !s.AddedObjects[k]) return nullptr;
  CObject3D* src = s.AddedObjects[k];
  if (src->Impostor == -1) {
    src->Calculate();
    return src;
  }
  const int g = src->Impostor;
  if (g < 0 || g >= n || !s.AddedObjects[g]) return nullptr;
  CMatrix R, M;
  R.Id();
  R.RotationDegre(src->Rot);
  M = R;
  M.Translation(src->Coo);
  s.AddedObjects[g]->Calculate(&M, &R);
  return s.AddedObjects[g];
}

// The selection state of the negative modes: vertex marks and face tags
// from the selected faces, every face when none is selected. The model
// bounds of the vertices come back in lo, hi.
}  // namespace

void NavMeshPrepareSelection(CObject3D* g, CVector& lo, CVector& hi) {
  lo = {kNavFar, kNavFar, kNavFar};
  hi = {-kNavFar, -kNavFar, -kNavFar};
  for (int i = 0; i < g->nVertices; i++) {
    CVertex& v = g->Vertices[i];
    lo = {std::min(lo.x, v.Stok.x), std::min(lo.y, v.Stok.y), std::min(lo.z, v.Stok.z)};
    hi = {std::max(hi.x, v.Stok.x), std::max(hi.y, v.Stok.y), std::max(hi.z, v.Stok.z)};
    v.tag = 0;
  }
  bool any = false;
  for (int f = 0; f < g->nFaces; f++) {
    CFace& F = g->Faces[f];
    F.tag = F.tag2;
    if (F.tag2) F.v0->tag = F.v1->tag = F.v2->tag = 1, any = true;
  }
  if (any) return;
  for (int i = 0; i < g->nVertices; i++) g->Vertices[i].tag = 1;
  for (int f = 0; f < g->nFaces; f++) g->Faces[f].tag = 1;
}

bool AppendNavMesh(QOR& s, CObject3D* o, bool kindAdded, int k) {
  const int count = nav_count(s.nbAddedObjects);
  if (count >= QOR_MAX_OBJECTS) {
    DisposeObject(o);
    return false;
  }
  qor::str_format(o->Name, sizeof o->Name, kindAdded ? "NAVADD%d" : "NAV%d", k);
  s.AddedObjects[count] = o;
  o->nGroup = CurrentSceneGroup;
  resetobjecttags(o);
  o->Status = 2;
  s.nbAddedObjects = count + 1;
  return true;
}

namespace {

bool nav_usable(const CObject3D* g, int mode) {
  if (g->nFaces <= 0 || g->nVertices <= 0) return false;
  if (mode < 0) return true;
  for (int f = 0; f < g->nFaces; f++)
    if (g->Faces[f].nT != mode) return true;
  return false;
}

CPOB* nav_box(CObject3D* g, int mode) {
  if (mode >= 0) return genPob.POBFromEvictNT(g, mode);
  CVector lo, hi;
  NavMeshPrepareSelection(g, lo, hi);
  if (mode == kNavOrientedSelected) return genPob.POBFrom2zero(g, 1, 0);
  CPOB* b = new CPOB();
  b->maxX = hi.x, b->maxY = hi.y, b->maxZ = hi.z;
  b->minX = lo.x, b->minY = lo.y, b->minZ = lo.z;
  return b;
}

// The box mesh O of step 3 to 6: corners pulled in by the margins, placed
// and turned as the box, then re-based into the frame turned by g's angle
// about y at the box centre.
CObject3D* nav_mesh_of_box(CObject3D* g, CPOB* b, int mode) {
  const CVector size{b->maxX - b->minX, b->maxY - b->minY, b->maxZ - b->minZ};
  const CVector margin = mode == kNavExchanged ? size : size * kNavMargin;
  auto* o = new CObject3D();
  o->CubeWorld(b->minX + margin.x, b->minY + margin.y, b->minZ + margin.z, b->maxX - margin.x,
               b->maxY - margin.y, b->maxZ - margin.z);
  o->Coo = b->centre;
  CMatrix axes;
  axes.Id();
  const CVector rows[3] = {b->axisX, b->axisY, b->axisZ};
  for (int r = 0; r < 3; r++) axes.m[4 * r] = rows[r].x, axes.m[4 * r + 1] = rows[r].y, axes.m[4 * r + 2] = rows[r].z;
  float ex = 0, ey = 0, ez = 0;
  axes.Eulers(&ex, &ey, &ez);
  o->Rot = CVector{ex, ey, ez} * kNavRadToDeg;
  if (mode == kNavExchanged) o->Rot = {0, -g->Rot.y, 0};
  else o->Rot.x = o->Rot.z = 0;
  g->Modified = 1;
  o->SetTexture(TEXTURE_WHITE);
  o->Modified = 1;
  o->Calculate();
  o->InverseOrientation();
  CMatrix N;
  N.Id();
  N.RotationDegre(0, g->Rot.y, 0);
  N.Translation(o->Coo);
  const CMatrix inv = N.Inverse4x4();
  for (int i = 0; i < o->nVertices; i++) {
    o->Vertices[i].Stok = o->Vertices[i].Calc * inv;
    o->Vertices[i].Norm = o->Vertices[i].NormCalc;
  }
  for (int f = 0; f < o->nFaces; f++) {
    o->Faces[f].Norm = o->Faces[f].NormCalc;
    o->Faces[f].flag = 1;
  }
  o->Coo = g->Coo;
  o->Rot = {0, g->Rot.y, 0};
  return o;
}

bool name_is(const CObject3D* o, const char* name) { return o && std::strcmp(o->Name, name) == 0; }

// The rule over one table: `form` is "NAV%d" or "NAVADD%d".
void manage_when_deleted(CObject3D** table, int count, int n, const char* form) {
  const int N = nav_count(count);
  if (N <= 0 || n < 0 || n >= N) return;
  char last[32], gone[32], trash[32];
  qor::str_format(last, sizeof last, form, N - 1);
  qor::str_format(gone, sizeof gone, form, n);
  qor::str_format(trash, sizeof trash, "TRASH%d", n);
  if (name_is(table[N - 1], last)) {
    qor::str_copy(table[N - 1]->Name, "TRASH");
    return;
  }
  for (int i = 0; i < N; i++) {
    if (i == n || !table[i]) continue;
    if (name_is(table[i], gone) || (i != N - 1 && name_is(table[i], last))) qor::str_copy(table[i]->Name, trash);
  }
}

}  // namespace

int NavMesh(QOR& s, int kind, int k, int mode) {
  const int count = nav_count(s.nbAddedObjects);
  CObject3D* g = nav_geometry(s, kind, k);
  if (!g || !nav_usable(g, mode) || count >= QOR_MAX_OBJECTS) return count;
  CPOB* b = nav_box(g, mode);
  if (!b) return count;
  CObject3D* o = nav_mesh_of_box(g, b, mode);
  FreePob(b);
  AppendNavMesh(s, o, kind == 1, k);
  return nav_count(s.nbAddedObjects);
}

int NavigationMeshes(QOR& s, int mode) {
  const int kind = TOGGLE_ADDED ? 1 : 0;
  const auto table_count = [&] { return nav_count(kind ? s.nbAddedObjects : s.nbWorldObjects); };
  if (TOGGLE_SELECTION) {
    for (int i = 0; i < table_count() && i < int(sizeof WorldObjectSelected); i++)
      if (WorldObjectSelected[i]) NavMesh(s, kind, i, mode);
    return table_count();
  }
  const int cur = s.SelectedObject;
  if (cur < 0 || cur >= table_count()) return table_count();
  return NavMesh(s, kind, cur, mode);
}

int WorldObjectNearest(QOR& s, int n, const CVector& p) {
  const bool added = TOGGLE_ADDED != 0;
  CObject3D** table = added ? s.AddedObjects : s.WorldObjects;
  const int count = nav_count(added ? s.nbAddedObjects : s.nbWorldObjects);
  float best = kNavFar;
  int found = -1;
  for (int i = 0; i < count; i++) {
    if ((added && i == n) || !table[i]) continue;
    const float d = (table[i]->Coo - p).Norme();
    if (d < best) best = d, found = i;
  }
  return found;
}

void WorldManageNavMeshWhenDeleted(QOR& s, int n) { manage_when_deleted(s.WorldObjects, s.nbWorldObjects, n, "NAV%d"); }

void AddedManageNavMeshWhenDeleted(QOR& s, int n) {
  manage_when_deleted(s.AddedObjects, s.nbAddedObjects, n, "NAVADD%d");
}
