// Contours of mesh vertices.
#include "mesh/bsp/figure.h"

#include <cmath>

#include "mesh/object3d.h"

float COEF_MUL_OPTIMIZEFROM_LOCAL = 1.0f;

std::vector<int> CFigure::Points() const {
  std::vector<int> p;
  p.reserve((size_t)(List.count > 0 ? List.count : 0));
  for (CElement<int>* e = List.first; e; e = e->next) p.push_back(e->data);
  return p;
}

void CFigure::SetPoints(const std::vector<int>& points) {
  List.Free();
  for (int i : points) List.Add(i);
}

void CFigure::Copy(CFigure* other) { SetPoints(other->Points()); }

void CFigure::Add(int position, CFigure* other, int start) {
  std::vector<int> mine = Points(), hole = other->Points();
  if (mine.empty() || hole.empty()) return;
  if (position < 0) position = 0;
  if (position >= (int)mine.size()) position = (int)mine.size() - 1;
  if (start < 0 || start >= (int)hole.size()) start = 0;
  std::vector<int> out(mine.begin(), mine.begin() + position + 1);
  for (int i = start; i < (int)hole.size(); i++) out.push_back(hole[i]);
  for (int i = 0; i <= start; i++) out.push_back(hole[i]);
  out.push_back(mine[position]);
  out.insert(out.end(), mine.begin() + position + 1, mine.end());
  SetPoints(out);
}

void CFigure::OptimizeFrom(const CVertex* v) {
  std::vector<int> p = Points();
  const float repeat = SMALLF * COEF_MUL_OPTIMIZEFROM_LOCAL;
  const float straight = 1.0f - SMALLF * COEF_MUL_OPTIMIZEFROM;
  bool changed = true;
  while (changed && p.size() > 3) {
    changed = false;
    for (size_t i = 0; i < p.size() && p.size() > 3; i++) {
      size_t n = p.size();
      const CVector& a = v[p[(i + n - 1) % n]].Stok;
      const CVector& b = v[p[i]].Stok;
      const CVector& c = v[p[(i + 1) % n]].Stok;
      CVector u = a - b, w = c - b;
      float lu = u.NormeCarree(), lw = w.NormeCarree();
      bool drop = std::sqrt(lw) < repeat;
      if (!drop && lu > 0 && lw > 0) drop = std::fabs(dot(u, w)) / std::sqrt(lu * lw) > straight;
      if (drop) {
        p.erase(p.begin() + (long)i);
        changed = true;
        i--;
      }
    }
  }
  SetPoints(p);
}
