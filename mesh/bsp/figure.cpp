// Contours of mesh vertices.
#include "mesh/bsp/figure.h"

#include <cmath>

#include "mesh/bsp/bsp2d.h"
#include "mesh/bsp/triangularisation.h"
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

void CFigure::InvCopy(CFigure* other) {
  std::vector<int> p = other->Points();
  SetPoints(std::vector<int>(p.rbegin(), p.rend()));
}

bool CFigure::Add(int position, CFigure* other, int start) {
  std::vector<int> mine = Points(), hole = other->Points();
  if (position < 0 || position >= (int)mine.size() || start < 0 || start >= (int)hole.size()) return false;
  std::vector<int> out(mine.begin(), mine.begin() + position + 1);
  for (int i = start; i < (int)hole.size(); i++) out.push_back(hole[i]);
  for (int i = 0; i <= start; i++) out.push_back(hole[i]);
  out.push_back(mine[position]);
  out.insert(out.end(), mine.begin() + position + 1, mine.end());
  SetPoints(out);
  return true;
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

namespace {

CVector Unit(CVector v) {
  const float n = v.Norme();
  return n > 0 ? v * (1.0f / n) : CVector{0, 0, 0};
}

std::vector<int> HullPass(std::vector<int> p, const CVertex* v, const CVector& N) {
  const float tol = SMALLF_TRIANGULARISATION;
  size_t i = 0;
  while (i < p.size()) {
    const int a = p[i], b = p[(i + 1) % p.size()];
    const CVector& Pa = v[a].Stok;
    const CVector& Pb = v[b].Stok;
    const CVector m = Unit(cross(N, Pb - Pa));
    const float d = dot(m, Pb);
    bool plus = false, minus = false;
    for (int k : p) {
      if (k == a || k == b) continue;
      const float s = dot(m, v[k].Stok) - d;
      if (s > tol) plus = true;
      if (!(s >= -tol)) minus = true;
    }
    if (plus && minus) p.erase(p.begin() + (long)i);
    else i++;
  }
  return p;
}

float Len(const CVector& a) { return a.Norme(); }

}  // namespace

bool CFigure::ConvexHull(const CVertex* v, const CVector& normal) {
  std::vector<int> p = Points();
  if (p.empty()) return false;
  SetPoints(HullPass(p, v, normal));
  return true;
}

bool CFigure::Sens(int sign, const CVertex* v, const CVector& normal) const {
  std::vector<int> p = Points();
  if (p.empty()) return false;
  p = HullPass(p, v, normal);
  const size_t k = p.size();
  const CVector& P0 = v[p[0]].Stok;
  const CVector& Pl = v[p[(k - 1) % k]].Stok;
  const CVector& P1 = v[p[k > 1 ? 1 : 0]].Stok;
  return (float)sign * dot(cross(P0 - Pl, P1 - P0), normal) > 0;
}

bool CFigure::Disjoint(const CVertex* v, int nVertices, const CVector& normal, CFigure* other) const {
  CBSP2D bsp;
  if (!bsp.Build(this, v, nVertices, normal)) return true;
  bool inside = false;
  for (CElement<int>* e = other->List.first; e && !inside; e = e->next)
    if (e->data >= 0 && e->data < nVertices) inside = bsp.Inside(v[e->data].Stok);
  bsp.Free();
  return !inside;
}

namespace {

// The single forward pass; keep(a, p, b) may veto a removal up front.
template <class Keep>
std::vector<int> OptimizePass(std::vector<int> p, const CVertex* v, Keep keep) {
  if (p.size() < 3) return p;
  const float eps = SMALLF * COEF_MUL_OPTIMIZEFROM_LOCAL;
  const float limit = 1.0f - SMALLF * COEF_MUL_OPTIMIZEFROM;
  size_t i = 0;
  while (i < p.size()) {
    const size_t n = p.size();
    const int ia = p[(i + n - 1) % n], ip = p[i], ib = p[(i + 1) % n];
    if (keep(ia, ip, ib)) {
      i++;
      continue;
    }
    const CVector& P = v[ip].Stok;
    const float h = Len(v[ib].Stok - P);
    bool drop = false;
    if (!(h >= eps)) {
      drop = true;
    } else {
      const float a = Len(v[ia].Stok - P);
      if (a > eps) drop = std::fabs(dot(v[ia].Stok - P, v[ib].Stok - P) / (a * h)) > limit;
    }
    if (drop) p.erase(p.begin() + (long)i);
    else i++;
  }
  return p;
}

}  // namespace

void CFigure::OptimizeFromPreserve(const CVertex* v) {
  SetPoints(OptimizePass(Points(), v, [v](int a, int p, int b) {
    const int pa = v[a].Fixed, pp = v[p].Fixed, pb = v[b].Fixed;
    const bool same = (pa == 1 && pp == 1 && pb == 1) || (pa == 0 && pp == 0 && pb == 0);
    return !same;
  }));
}

void CFigure::preOptimizeFrom(const CVertex* v) {
  std::vector<int> p = Points();
  if (p.empty()) return;
  for (size_t i = 0; i < p.size();) {
    if ((v[p[(i + 1) % p.size()]].Stok - v[p[i]].Stok).NormeCarree() < SMALLF * SMALLF) p.erase(p.begin() + (long)i);
    else i++;
  }
  for (size_t j = 0; j < p.size();) {
    const size_t n = p.size();
    const CVector& P = v[p[j]].Stok;
    const CVector u = v[p[(j + n - 1) % n]].Stok - P, w = v[p[(j + 1) % n]].Stok - P;
    const float r = Len(w);
    bool drop = r < SMALLF;
    if (!drop) {
      const float lu = Len(u);
      const float k = std::fmin(1.0f, 1.0f / (lu + r));
      const float c = dot(u, w) / (lu * r);
      drop = lu > 0 && std::fabs(c) > 1 - k * SMALLF;
    }
    if (drop) p.erase(p.begin() + (long)j);
    else j++;
  }
  SetPoints(p);
}

void CFigure::OptimizeHugeFrom(const CVertex* v) {
  std::vector<int> p = Points();
  if (p.empty()) return;
  for (size_t i = 0; i < p.size();) {
    const size_t n = p.size();
    const CVector& P = v[p[i]].Stok;
    const CVector& A = v[p[(i + n - 1) % n]].Stok;
    const CVector& B = v[p[(i + 1) % n]].Stok;
    CVector a = A - P, b = B - P;
    const CVector e = A - B;
    const float la = Len(a), lb = Len(b);
    bool drop;
    if (lb < SMALLF2) {
      drop = true;
    } else {
      a = Unit(a);
      b = Unit(b);
      const float D = dot(a, b), w = SMALLF3 / (la + lb);
      if (D > 1 - w) drop = true;
      else if (D >= w - 1) drop = false;
      else drop = Len(e) < SMALLF2;
    }
    if (drop) p.erase(p.begin() + (long)i);
    else i++;
  }
  SetPoints(p);
}
