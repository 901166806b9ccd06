// The scene's part of a frame: the object sort and the late flat objects.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"

void qor_draw::QuickSort(QOR::sort_value* e, int first, int last) {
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
        const QOR::sort_value t = e[i];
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

void qor_draw::DrawFlatAtEnd(QOR& s) {
  if (!s.RenderApi) return;
  for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++)
    if (s.AddedObjects[i] && s.AddedDrawFlat[i]) DrawAddedFlat(s, i, true, &s);
  s.RenderApi->LoadWorldMatrixId();
}
