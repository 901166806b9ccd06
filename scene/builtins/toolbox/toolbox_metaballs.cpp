#include "scene/builtins/toolbox/toolbox_metaballs.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "mesh/editing/pobfit.h"
#include "mesh/toolbox/pob_choice.h"
#include "physics/body.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace metaball_tools {

constexpr int kAddingBall = 666, kSubtractingBall = 667;
constexpr int kGatherCap = 8192;

int world_count(const QOR& s) { return std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS); }
bool world_room(const QOR& s, int n) { return world_count(s) + n <= QOR_MAX_OBJECTS; }
bool link_room(const QOR& s) { return s.nbLinks >= 0 && s.nbLinks < QOR_MAX_LINKS; }

int append_ball(QOR& s, const CVector& centre, float radius, bool adding) {
  if (!world_room(s, 1)) return -1;
  const int slot = world_count(s);
  CObject3D* o = new CObject3D;
  o->OpenSphereTri(radius, 6);
  qor::str_copy(o->Name, adding ? "BALL +" : "BALL -");
  o->SetRefTexture();
  o->Rot = CVector{0, 0, 0};
  o->Coo = centre;
  o->Status = adding ? kAddingBall : kSubtractingBall;
  o->nGroup = CurrentSceneGroup;
  ResetRefTagA(o);
  s.WorldObjects[slot] = o;
  s.nbWorldObjects = slot + 1;
  return slot;
}

// Box coordinates to world: rows the box's unit axes, the centre, then the
// mesh's rotation and position.
CMatrix box_matrix(const CObject3D* mesh, const CPOB* box) {
  CVector u[3] = {box->axisX, box->axisY, box->axisZ};
  for (CVector& a : u) a.Normalise();
  CMatrix W;
  W.Id();
  for (int r = 0; r < 3; r++) {
    W.m[4 * r] = u[r].x;
    W.m[4 * r + 1] = u[r].y;
    W.m[4 * r + 2] = u[r].z;
  }
  W.Translation(box->centre);
  W.RotationDegre(mesh->Rot);
  W.Translation(mesh->Coo);
  return W;
}

// The tube of 33.188: two balls and a new record owned by the second.
void tube_step(QOR& s, const CVector& p1, float s1, const CVector& p2, float s2) {
  if (!world_room(s, 2) || !link_room(s)) return;
  const int n = AddMetaBall(s, p1, s1);
  AddMetaBall(s, p2, s2);
  QORLink& L = s.Links[s.nbLinks++];
  L = QORLink{};
  L.owner = int16_t(n + 1);
  L.value = 1;
  L.linked[0] = int16_t(n);
  L.offsets[0] = p1;
  L.count = 1;
}

}  // namespace metaball_tools
using namespace metaball_tools;

int AddMetaBall(QOR& s, const CVector& centre, float radius) { return append_ball(s, centre, radius, true); }
int SubMetaBall(QOR& s, const CVector& centre, float radius) { return append_ball(s, centre, radius, false); }

void AddMetaBallTube(QOR& s, const CVector& a, const CVector& b, float radius) {
  if (!world_room(s, 2) || !link_room(s)) return;
  const int n = AddMetaBall(s, a, radius);
  AddMetaBall(s, b, radius);
  s.setlink(n, n + 1, CVector{0, 0, 0}, 1.0f);
}

void AddMetaballTube(QOR& s, CVector A, CVector B, float rA, float rB) {
  tube_step(s, A, rA * 0.33333334f, B, rB * 0.33333334f);
}

void ResetRefTagA(CObject3D* obj) {
  if (!obj) return;
  for (int i = 0; i < obj->nVertices; i++) obj->Vertices[i].tag = obj->Vertices[i].Fixed = 0;
  for (int i = 0; i < obj->nFaces; i++) {
    CFace& F = obj->Faces[i];
    F.tag = 0;
    F.tag2 = 0;
    F.flag = 0;
  }
}

void OrientedVectors(CObject3D* obj, CVector* centre, CVector* ax0, CVector* ax1, CVector* ax2) {
  CMatrix R;
  R.Id();
  R.RotationDegre(obj->Rot);
  for (int i = 0; i < obj->nVertices; i++) obj->Vertices[i].tag = 1;
  for (int i = 0; i < obj->nFaces; i++) obj->Faces[i].tag = 1;
  CPOBGenerator fit;
  CPOB* B = fit.POBFrom2(obj, 1, 0);
  if (!B) {
    *centre = obj->Coo;
    *ax0 = *ax1 = *ax2 = CVector{0, 0, 0};
    return;
  }
  *ax0 = Rotated(B->axisX, R) * B->maxX;
  *ax1 = Rotated(B->axisY, R) * B->maxY;
  *ax2 = Rotated(B->axisZ, R) * B->maxZ;
  *centre = obj->Coo + Rotated(B->centre, R);
  FreePob(B);
}

void genPOBMeta(QOR& s, CObject3D* mesh, CPOB* box, bool shift) {
  if (!mesh || !box) return;
  const CVector q = CVector{box->maxX, box->maxY, box->maxZ} * 0.25f;
  if (q.x < SMALLF3 || q.y < SMALLF3 || q.z < SMALLF3) return;
  const float ql = q.Norme();
  const bool compact = std::fabs(q.x) >= 0.25f * ql && std::fabs(q.y) >= 0.25f * ql && std::fabs(q.z) >= 0.25f * ql;
  const CMatrix W = box_matrix(mesh, box);
  const float stretch = shift ? 0.7f : compact ? 1.25f : 2.0f;
  const float ex = box->maxX, ey = box->maxY, ez = box->maxZ;
  int k = 0;
  float e = ex;
  if (ex <= ey && ey >= ez) k = 1, e = ey;
  if (ex <= ez && ey <= ez) k = 2, e = ez;
  const CVector T = W.getTranslation();
  const CVector d = W.row(k) * (0.5f * stretch * e);
  const CVector p1 = T + d, p2 = T - d;
  if (compact && !shift) {
    if (!world_room(s, 2)) return;
    AddMetaBall(s, p1, 0.25f * ql);
    AddMetaBall(s, p2, 0.25f * ql);
    return;
  }
  const float r = 0.4f * e * 0.33333334f;
  tube_step(s, p1, r, p2, r);
}

void ApproximateForMetaballs(QOR& s, CObject3D* obj, int, bool, bool shift) {
  if (!obj || obj->nFaces <= 0) return;
  bool any = false;
  for (int i = 0; i < obj->nVertices; i++) obj->Vertices[i].tag = 0;
  for (int i = 0; i < obj->nFaces; i++) {
    CFace& F = obj->Faces[i];
    F.tag = F.tag2;
    if (F.tag2) {
      any = true;
      F.v0->tag = F.v1->tag = F.v2->tag = 1;
    }
  }
  if (!any) {
    for (int i = 0; i < obj->nVertices; i++) obj->Vertices[i].tag = 1;
    for (int i = 0; i < obj->nFaces; i++) obj->Faces[i].tag = 1;
  }
  CPOBGenerator fit;
  CPOB* root = fit.POBFrom2(obj, 1, 4);
  for (CPOB* b : ChoosePOBBoxes(root, !shift)) genPOBMeta(s, obj, b, shift);
  FreePob(root);
}

void MegaFunction(QOR& s, bool shift) {
  if (!TOGGLE_SELECTION) {
    if (TOGGLE_TREEEDIT) return;
    CObject3D* o = CurrentObject(s);
    if (!o) return;
    if (!TOGGLE_ADDED && s.WorldTrees[s.SelectedObject]) return;
    CALC_METABALLS = 1;
    ApproximateForMetaballs(s, o, 0, false, shift);
    return;
  }
  int n = 0;
  CObject3D** table = ActiveTable(s, &n);
  n = std::min(n, kGatherCap);
  struct Gathered {
    CVector c, a[3];
  };
  std::vector<Gathered> boxes;
  for (int j = 0; j < n; j++) {
    if (!WorldObjectSelected[j] || !table[j]) continue;
    Gathered g;
    OrientedVectors(table[j], &g.c, &g.a[0], &g.a[1], &g.a[2]);
    boxes.push_back(g);
  }
  for (Gathered& g : boxes) {
    float l[3];
    CVector u[3];
    for (int i = 0; i < 3; i++) {
      l[i] = g.a[i].Norme();
      u[i] = g.a[i];
      u[i].Normalise();
    }
    int k = 2;
    if (l[0] > l[1] && l[0] > l[2]) k = 0;
    else if (l[1] > l[0] && l[1] > l[2]) k = 1;
    const float a = l[(k + 1) % 3], b = l[(k + 2) % 3];
    const float sz = std::sqrt(a * a + b * b);
    if (l[k] > 1.5f * sz)
      AddMetaBallTube(s, g.c - u[k] * l[k], g.c + u[k] * l[k], 0.5f * sz);
    else
      AddMetaBall(s, g.c, 0.5f * sz);
  }
  CALC_METABALLS = 1;
}
