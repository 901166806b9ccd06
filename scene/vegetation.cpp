// The scene's trees: each stored record grows a near tree (variant 0) and a
// far one (variant 1), or clones the trees of the last earlier entry with
// the same shape; and the vegetation drawing of the frame.
#include <cmath>
#include <cstring>

#include "foundation/textbuf.h"
#include "render/api/vegetal_draw.h"
#include "scene/classQOR.h"
#include "scene/load_flags.h"
#include "scene/vegetal.h"
#include "scene/vegetation.h"

namespace {

constexpr float NEAR_TREE_DISTANCE = 40.0f;  // the frame's pass
constexpr float GREEN_NEAR_DISTANCE = 25.0f;
constexpr int CULL_CCW = 5;  // SetParams(PARAM_CULL, ...): counter-clockwise

// A number stored as a float, truncated toward zero; false when it is not
// a finite int.
bool truncated(float v, int32_t* out) {
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return false;
  *out = (int32_t)v;
  return true;
}

// The generator's parameters from a record; null, or why the record grows
// no tree.
const char* params_of(const VegetalRecord& r, CVegetalParams& p) {
  p.levels = r.i(0);
  p.spare = r.f(1);
  p.lengthRatio = r.f(2);
  p.radiusRatio = r.f(3);
  p.branching = r.f(4);
  p.leafSize = r.f(5);
  if (!truncated(r.f(6), &p.sides) || !truncated(r.f(7), &p.angle)) return "a tree's parameters are not finite";
  p.branchStart = r.f(8);
  p.random = &hazard;
  p.woodLevels = r.i(10);
  p.arcDetail = r.f(11);
  for (int k = 0; k < 6; k++) p.carried[k] = r.i(12 + k);
  if (!std::isfinite(r.f(9))) return "a tree's parameters are not finite";
  return VegetalParamsFault(p);
}

void build_tree(QOR& s, int k, int* randomStart) {
  const VegetalRecord& rec = *s.VegetalData[k];
  CVegetalParams* p = new CVegetalParams;
  const char* fault = params_of(rec, *p);
  CVegetal* pair[2] = {new CVegetal, new CVegetal};
  for (CVegetal* t : pair) {
    t->device = s.RenderApi;
    t->blend = s.VegetalBlend[k];
    if (s.SunLight == 1) t->setMode(1);
    t->setTex(rec.i(18), rec.i(19), rec.i(20), rec.i(21), rec.i(22));
    t->setBump(rec.i(23), rec.i(24), rec.i(25), rec.i(26), rec.i(27));
    t->position = s.VegetalPositions[k];
    t->params = p;
    if (!s.SettingsExtension) t->metaballTrunk = 0;
  }
  s.Vegetals[k][0] = pair[0];
  s.Vegetals[k][1] = pair[1];
  if (fault) {
    qor::str_copy(s.LoadNote, sizeof s.LoadNote, fault);
    *randomStart += 3;  // not a clone: it counts like a generated tree
    return;
  }
  const float length = rec.f(9);
  int source = -1;
  for (int j = 0; j < k; j++) {
    const CVegetal* near = s.Vegetals[j][0];
    if (near && s.VegetalData[j] && CVegetal::isClone(p, length, near->params, s.VegetalData[j]->f(9))) source = j;
  }
  if (source >= 0) {
    pair[0]->clone(p, s.Vegetals[source][0]);
    pair[1]->clone(p, s.Vegetals[source][1]);
    for (CVegetal* t : pair) t->position = s.VegetalPositions[k];
    return;
  }
  for (int variant = 0; variant < 2; variant++) {
    CVegetal* t = pair[variant];
    if (!t->gen(p, length, *randomStart, variant)) continue;
    if (s.RenderApi) VegetalUpload(*t);
  }
  *randomStart += 3;
}

void place(QOR& s, const CVector& at) {
  CMatrix m;
  m.Id();
  m.Translation(at.x, at.y, at.z);
  s.RenderApi->LoadWorldMatrix(m);
}

}  // namespace

void FreeVegetalTrees(QOR& s, int k) {
  if (k < 0 || k >= QOR_MAX_OBJECTS) return;
  CVegetalParams* p = s.Vegetals[k][0] ? s.Vegetals[k][0]->params : nullptr;
  // The clones of a tree share its meshes and buffers, so the order of
  // deletion does not matter.
  for (CVegetal*& t : s.Vegetals[k]) {
    delete t;
    t = nullptr;
  }
  delete p;
}

void BuildVegetation(QOR& s, uint32_t flags) {
  if (flags & LOAD_SECONDARY) return;
  const int n = s.nbVegetals < QOR_MAX_OBJECTS ? s.nbVegetals : QOR_MAX_OBJECTS;
  // Each generated entry before this one moves the random start by 3.
  int randomStart = 0;
  for (int k = 0; k < n; k++) {
    if (!s.VegetalData[k]) continue;
    if (!s.Vegetals[k][0]) build_tree(s, k, &randomStart);
    else if (!s.Vegetals[k][0]->cloneFlag) randomStart += 3;
  }
}

namespace {

// Each tree placed at its position: near while `near` says so, else far.
template <class Near>
void draw_trees(QOR& s, const CVector& eye, Near near) {
  if (!s.RenderApi) return;
  const int n = s.nbVegetals < QOR_MAX_OBJECTS ? s.nbVegetals : QOR_MAX_OBJECTS;
  for (int i = 0; i < n; i++) {
    CVegetal* first = s.Vegetals[i][0];
    if (!first) continue;
    place(s, first->position);
    s.RenderApi->SetParams(PARAM_CULL, CULL_CCW);
    CVegetal* t = near((eye - first->position).Norme()) ? first : s.Vegetals[i][1];
    if (t) VegetalDraw(*t, eye, s.SunDirection);
  }
}

}  // namespace

void DrawVegetals(QOR& s, const CVector& camera) {
  draw_trees(s, camera, [](float d) { return d < NEAR_TREE_DISTANCE; });
}

void DrawGreen(QOR& s, CVector eye) {
  draw_trees(s, eye, [](float d) { return d < GREEN_NEAR_DISTANCE; });
}
