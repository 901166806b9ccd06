// Preset skeletons stretched to an object's box.
#include "scene/builtins/toolbox/toolbox_skeletons.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "animation/tree.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"

namespace {

constexpr float kSkelFar = 10000000.0f;
constexpr float kSkelWide = 0.95f;
constexpr float kSkelNarrow = 0.11875f;
constexpr float kSkelBottom = 0.475f;
constexpr float kSkelDrop = 0.6666667f;

struct Extent {
  CVector lo{kSkelFar, kSkelFar, kSkelFar}, hi{-kSkelFar, -kSkelFar, -kSkelFar};
  CVector size() const { return hi - lo; }
};

// A pivot extreme the stretch may divide by.
bool usable(float v) { return std::isfinite(v) && v != 0.0f && std::fabs(v) < kSkelFar; }

Extent tree_extent(CTree& t) {
  Extent e;
  t.GetMax_x(t.root, &e.hi.x), t.GetMax_y(t.root, &e.hi.y), t.GetMax_z(t.root, &e.hi.z);
  t.GetMin_x(t.root, &e.lo.x), t.GetMin_y(t.root, &e.lo.y), t.GetMin_z(t.root, &e.lo.z);
  return e;
}

// The common start: the object and its model box, and a new preset tree
// placed at the object; null object when nothing may be made.
CObject3D* start(QOR& s, std::unique_ptr<CTree>& tree, Extent& box, bool biped) {
  const int n = s.SelectedObject;
  if (n < 0 || n >= std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS)) return nullptr;
  CObject3D* o = s.WorldObjects[n];
  if (!o || s.WorldTrees[n] || o->nVertices <= 0) return nullptr;
  tree = std::make_unique<CTree>();
  tree->ResetFlags();
  if (biped) tree->Biped();
  else tree->Quadriped();
  tree->position = o->Coo;
  tree->rotation = {0, 0, 0};
  o->Calculate();
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    box.lo = {std::min(box.lo.x, p.x), std::min(box.lo.y, p.y), std::min(box.lo.z, p.z)};
    box.hi = {std::max(box.hi.x, p.x), std::max(box.hi.y, p.y), std::max(box.hi.z, p.z)};
  }
  return o;
}

}  // namespace

void NewBiped(QOR& s) {
  std::unique_ptr<CTree> tree;
  Extent box;
  if (!start(s, tree, box, true)) return;
  const Extent t = tree_extent(*tree);
  for (float v : {t.lo.x, t.lo.y, t.lo.z, t.hi.x, t.hi.y, t.hi.z})
    if (!usable(v)) return;
  const bool alongX = box.hi.x - box.lo.x > box.hi.z - box.lo.z;
  const float fx = alongX ? kSkelWide : kSkelNarrow, fz = alongX ? kSkelNarrow : kSkelWide;
  tree->ScaleY(box.lo.x * fx / t.lo.x, box.lo.y * kSkelBottom / t.lo.y, box.lo.z * fz / t.lo.z, box.hi.x * fx / t.hi.x,
               box.hi.y * kSkelWide / t.hi.y, box.hi.z * fz / t.hi.z);
  s.WorldTrees[s.SelectedObject] = tree.release();
}

void NewQuadriped(QOR& s) {
  std::unique_ptr<CTree> tree;
  Extent box;
  if (!start(s, tree, box, false)) return;
  const CVector te = tree_extent(*tree).size(), e = box.size();
  for (float v : {te.x, te.y, te.z})
    if (!usable(v)) return;
  tree->Scale(e.x * kSkelWide / te.x, e.y * kSkelWide / te.y, e.z * kSkelWide / te.z);
  tree->Translate(0, -kSkelDrop * e.y, 0);
  s.WorldTrees[s.SelectedObject] = tree.release();
}
