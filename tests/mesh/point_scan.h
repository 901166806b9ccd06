// The closest-vertex tree's reference: a scan of every vertex, for the tree's
// test and its fuzz harness.
#pragma once

#include <vector>

#include "mesh/object3d.h"

namespace point_scan {

// The smallest float squared distance below limit, the lowest number on a
// tie; -1 when none is below it.
inline int Nearest(const std::vector<CVertex>& v, const CVector& p, float limit, bool calc) {
  float best = limit;
  int found = -1;
  for (size_t i = 0; i < v.size(); i++) {
    const CVector d = p - (calc ? v[i].Calc : v[i].Stok);
    const float s = d.dot(d);
    if (s < best) best = s, found = int(i);
  }
  return found;
}

}  // namespace point_scan
