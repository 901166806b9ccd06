// The face tree: boxes split at the median centre along their longest
// axis down to leaves of a few faces; queries walk it on an explicit stack.
#include "mesh/face_boxes.h"

#include <algorithm>
#include <cmath>

#include "mesh/object3d.h"

namespace {

constexpr int LEAF_FACES = 4;

struct Item {
  CVector lo, hi, centre;
  int32_t face;
};

float axis(const CVector& v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }

void grow(CVector& lo, CVector& hi, const CVector& p) {
  lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
  hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
}

// Builds the node for items [b, e) and its children; the depth is that of
// median splits, about log2 of the face count.
int32_t build(std::vector<FaceBoxTree::Node>& nodes, std::vector<Item>& items, int b, int e) {
  const int32_t me = (int32_t)nodes.size();
  nodes.emplace_back();
  CVector lo = items[(size_t)b].lo, hi = items[(size_t)b].hi, clo = items[(size_t)b].centre, chi = clo;
  for (int i = b; i < e; i++) {
    grow(lo, hi, items[(size_t)i].lo);
    grow(lo, hi, items[(size_t)i].hi);
    grow(clo, chi, items[(size_t)i].centre);
  }
  nodes[(size_t)me].lo = lo;
  nodes[(size_t)me].hi = hi;
  if (e - b <= LEAF_FACES) {
    nodes[(size_t)me].first = b;
    nodes[(size_t)me].count = e - b;
    return me;
  }
  const CVector ext = chi - clo;
  const int a = ext.x >= ext.y && ext.x >= ext.z ? 0 : (ext.y >= ext.z ? 1 : 2);
  const int mid = b + (e - b) / 2;
  std::nth_element(items.begin() + b, items.begin() + mid, items.begin() + e,
                   [a](const Item& p, const Item& q) { return axis(p.centre, a) < axis(q.centre, a); });
  build(nodes, items, b, mid);
  const int32_t right = build(nodes, items, mid, e);
  nodes[(size_t)me].right = right;
  return me;
}

bool finite(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The slab test of the segment A + t (B - A), t in [0, 1], against a box.
bool segment_meets(const CVector& A, const CVector& inv, const bool* flat, const CVector& lo, const CVector& hi) {
  float t0 = 0.0f, t1 = 1.0f;
  const float a[3] = {A.x, A.y, A.z}, iv[3] = {inv.x, inv.y, inv.z};
  const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
  for (int k = 0; k < 3; k++) {
    if (flat[k]) {
      if (a[k] < l[k] || a[k] > h[k]) return false;
      continue;
    }
    float u = (l[k] - a[k]) * iv[k], v = (h[k] - a[k]) * iv[k];
    if (u > v) std::swap(u, v);
    // Plain comparisons (the library's fmin and fmax are calls).
    if (u > t0) t0 = u;
    if (v < t1) t1 = v;
    if (!(t0 <= t1)) return false;
  }
  return true;
}

template <class Meets>
void walk(const FaceBoxTree& t, Meets meets, std::vector<int32_t>& faces) {
  faces.clear();
  if (t.nodes.empty()) return;
  int32_t stack[128];
  int n = 0;
  stack[n++] = 0;
  while (n > 0) {
    const FaceBoxTree::Node& node = t.nodes[(size_t)stack[--n]];
    if (!meets(node.lo, node.hi)) continue;
    if (node.right < 0) {
      for (int i = node.first; i < node.first + node.count; i++)
        if (meets(t.lo[(size_t)i], t.hi[(size_t)i])) faces.push_back(t.order[(size_t)i]);
      continue;
    }
    const int32_t left = (int32_t)(&node - t.nodes.data()) + 1;
    if (n + 2 > 128) return;  // deeper than median splits can make
    stack[n++] = node.right;
    stack[n++] = left;
  }
  std::sort(faces.begin(), faces.end());
}

}  // namespace

bool FaceBoxTree::Build(const CObject3D& o, Source source) {
  nodes.clear();
  order.clear();
  lo.clear();
  hi.clear();
  std::vector<Item> items;
  items.reserve((size_t)std::max(o.nFaces, 0));
  for (int i = 0; i < o.nFaces && o.Faces; i++) {
    const CFace& f = o.Faces[i];
    if (!f.v0 || !f.v1 || !f.v2) continue;
    const bool stored = source == Source::Stored;
    const CVector& p0 = stored ? f.v0->Stok : f.v0->Calc;
    const CVector& p1 = stored ? f.v1->Stok : f.v1->Calc;
    const CVector& p2 = stored ? f.v2->Stok : f.v2->Calc;
    if (!finite(p0) || !finite(p1) || !finite(p2)) return false;
    Item it{p0, p0, (p0 + p1 + p2) * (1.0f / 3.0f), i};
    grow(it.lo, it.hi, p1);
    grow(it.lo, it.hi, p2);
    items.push_back(it);
  }
  if (items.empty()) return false;
  nodes.reserve(items.size() / 2 + 8);
  build(nodes, items, 0, (int)items.size());
  order.resize(items.size());
  lo.resize(items.size());
  hi.resize(items.size());
  for (size_t i = 0; i < items.size(); i++) {
    order[i] = items[i].face;
    lo[i] = items[i].lo;
    hi[i] = items[i].hi;
  }
  return true;
}

void FaceBoxTree::Segment(const CVector& A, const CVector& B, std::vector<int32_t>& faces) const {
  const CVector d = B - A;
  const bool flat[3] = {d.x == 0.0f, d.y == 0.0f, d.z == 0.0f};
  const CVector inv{flat[0] ? 0.0f : 1.0f / d.x, flat[1] ? 0.0f : 1.0f / d.y, flat[2] ? 0.0f : 1.0f / d.z};
  walk(*this, [&](const CVector& lo, const CVector& hi) { return segment_meets(A, inv, flat, lo, hi); }, faces);
}

void FaceBoxTree::Box(const CVector& qlo, const CVector& qhi, std::vector<int32_t>& faces) const {
  walk(*this,
       [&](const CVector& lo, const CVector& hi) {
         return qlo.x <= hi.x && qhi.x >= lo.x && qlo.y <= hi.y && qhi.y >= lo.y && qlo.z <= hi.z && qhi.z >= lo.z;
       },
       faces);
}
