// The scene's part of a frame: the camera, clone resets, fog settings, the
// object sort and the late flat objects.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "mesh/object3d.h"
#include "render/api/api.h"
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

void QOR::resetClone(int n) {
  if (n < 0 || n >= QOR_MAX_CLONES) return;
  Clones[n] = QORClone{};
}

void QOR::resetClones() {
  nbClones = 0;
  for (int i = 0; i < QOR_MAX_CLONES; i++) resetClone(i);
}

void QOR::QuickSort(sort_value* e, int first, int last) {
  for (int i = first; i <= last; i++)
    if (std::isnan(e[i].key)) e[i].key = 0;
  // Iterative, on an explicit stack: a long sorted run cannot exhaust the
  // call stack.
  int stack[128];
  int top = 0;
  if (first < last) {
    stack[top++] = first;
    stack[top++] = last;
  }
  while (top > 0) {
    const int hi = stack[--top];
    const int lo = stack[--top];
    const float pivot = e[(lo + hi) / 2].key;
    int i = lo, j = hi;
    while (i <= j) {
      while (e[i].key > pivot) i++;
      while (e[j].key < pivot) j--;
      if (i <= j) {
        const sort_value t = e[i];
        e[i] = e[j];
        e[j] = t;
        i++;
        j--;
      }
    }
    // The smaller side goes on the stack last, so it is sorted first and
    // the stack stays within log2(n) pairs.
    const bool left_smaller = (j - lo) < (hi - i);
    if (left_smaller) {
      if (i < hi) stack[top++] = i, stack[top++] = hi;
      if (lo < j) stack[top++] = lo, stack[top++] = j;
    } else {
      if (lo < j) stack[top++] = lo, stack[top++] = j;
      if (i < hi) stack[top++] = i, stack[top++] = hi;
    }
  }
}

void QOR::DrawFlatAtEnd() {
  if (!RenderApi) return;
  for (int i = 0; i < nbAddedObjects && i < QOR_MAX_OBJECTS; i++)
    if (AddedObjects[i] && AddedDrawFlat[i]) DrawAddedFlat(i, true, this);
  RenderApi->LoadWorldMatrixId();
}
