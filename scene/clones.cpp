// The scene's camera and fog settings and its clone records: the pivot
// blocks clones own and the resets of one clone or of the whole table.
#include <algorithm>
#include <new>
#include <utility>

#include "scene/classQOR.h"

void QOR::SetCamera(const CVector& camera, const CVector& target) {
  DrawCamera = camera;
  DrawTarget = target;
  ViewPoint = camera;
}

void QOR::SetFog(int mode, float a, float b, float c) {
  FogMode = mode;
  FogValues[0] = a;
  FogValues[1] = b;
  FogValues[2] = c;
}

ClonePivots::ClonePivots(const ClonePivots& o) { *this = o; }

ClonePivots::ClonePivots(ClonePivots&& o) noexcept : m(o.m), count(o.count) {
  o.m = nullptr;
  o.count = 0;
}

ClonePivots& ClonePivots::operator=(const ClonePivots& o) {
  if (this == &o) return *this;
  if (!o.m || !Reset(o.count)) {
    Free();
    return *this;
  }
  std::copy(o.m, o.m + o.count, m);
  return *this;
}

ClonePivots& ClonePivots::operator=(ClonePivots&& o) noexcept {
  if (this == &o) return *this;
  Free();
  std::swap(m, o.m);
  std::swap(count, o.count);
  return *this;
}

bool ClonePivots::Reset(int32_t n) {
  Free();
  if (n < 0) return false;
  m = new (std::nothrow) CMatrix[n > 0 ? n : 1];
  if (!m) return false;
  count = n;
  for (int32_t k = 0; k < n; k++) m[k].Id();
  return true;
}

void ClonePivots::Free() {
  delete[] m;
  m = nullptr;
  count = 0;
}

// The empty clone: no object, casting shadows, drawn into environment maps,
// no effect. What the last draw pass computed (its world matrix, tag,
// visibility and outcome) and the tag recalculation request stay.
static void ResetCloneRecord(QORClone& c) {
  QORClone fresh;
  fresh.drawFlag = c.drawFlag;
  fresh.drawnLastFrame = c.drawnLastFrame;
  fresh.world = c.world;
  fresh.tag = c.tag;
  fresh.visible = c.visible;
  fresh.shadowPassFlag = c.shadowPassFlag;
  fresh.shadow = 1;
  fresh.drawEnviro = 1;
  fresh.effect = fresh.shadowEffect = -1;
  c = std::move(fresh);
}

void QOR::resetClone(int n) {
  if (n < 0 || n >= QOR_MAX_CLONES) return;
  ResetCloneRecord(Clones[n]);
}

// Only the blocks of clones built so far are walked: the others are built
// reset when first reached, so a reset does not build all 16,384 clones.
void QOR::resetClones() {
  nbClones = 0;
  Clones.each_built(ResetCloneRecord);
  Clones.set_finish(ResetCloneRecord);
}
