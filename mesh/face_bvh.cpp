#include "mesh/face_bvh.h"

#include <algorithm>
#include <cmath>

namespace face_tree {

namespace {

// Faces a leaf holds at most.
constexpr uint32_t LEAF_FACES = 4;
// The deepest a tree of halved ranges gets for 2^32 faces is 32 levels;
// the traversal stack holds one pending child a level.
constexpr int STACK_DEPTH = 64;

struct FaceBox {
  float lo[3], hi[3], c[3];
};

bool finite(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void grow(float lo[3], float hi[3], const CVector& p) {
  const float q[3] = {p.x, p.y, p.z};
  for (int k = 0; k < 3; k++) {
    lo[k] = std::min(lo[k], q[k]);
    hi[k] = std::max(hi[k], q[k]);
  }
}

struct Builder {
  std::vector<FaceBox>& boxes;
  std::vector<uint32_t>& order;
  std::vector<FaceBVH::Node>& nodes;

  // Fills node n with the faces order[first, first + count), splitting at
  // the median centroid of the widest axis until a range fits in a leaf.
  // Ranges halve at each level, so the recursion is at most 32 deep.
  void build(uint32_t n, uint32_t first, uint32_t count) {
    FaceBVH::Node node;
    float clo[3], chi[3];
    for (int k = 0; k < 3; k++) {
      node.lo[k] = clo[k] = INFINITY;
      node.hi[k] = chi[k] = -INFINITY;
    }
    for (uint32_t i = first; i < first + count; i++) {
      const FaceBox& b = boxes[order[i]];
      for (int k = 0; k < 3; k++) {
        node.lo[k] = std::min(node.lo[k], b.lo[k]);
        node.hi[k] = std::max(node.hi[k], b.hi[k]);
        clo[k] = std::min(clo[k], b.c[k]);
        chi[k] = std::max(chi[k], b.c[k]);
      }
    }
    if (count <= LEAF_FACES) {
      node.first = first;
      node.count = count;
      nodes[n] = node;
      return;
    }
    int axis = 0;
    for (int k = 1; k < 3; k++)
      if (chi[k] - clo[k] > chi[axis] - clo[axis]) axis = k;
    const uint32_t half = count / 2;
    std::nth_element(order.begin() + first, order.begin() + first + half, order.begin() + first + count,
                     [&](uint32_t a, uint32_t b) {
                       const float ca = boxes[a].c[axis], cb = boxes[b].c[axis];
                       return ca < cb || (ca == cb && a < b);
                     });
    const uint32_t left = (uint32_t)nodes.size();
    nodes.emplace_back();
    nodes.emplace_back();
    node.first = left;
    node.count = 0;
    nodes[n] = node;
    build(left, first, half);
    build(left + 1, first + half, count - half);
  }
};

// The distances along dir at which the ray from A enters and leaves the
// box, clipped to [0, far]; false when it misses within them. An axis the
// ray runs parallel to only checks that A lies within the slab.
bool slab(const FaceBVH::Node& n, const float A[3], const float inv[3], const bool flat[3], float far, float& enter) {
  float t0 = 0.0f, t1 = far;
  for (int k = 0; k < 3; k++) {
    if (flat[k]) {
      if (A[k] < n.lo[k] || A[k] > n.hi[k]) return false;
      continue;
    }
    float a = (n.lo[k] - A[k]) * inv[k], b = (n.hi[k] - A[k]) * inv[k];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  enter = t0;
  return true;
}

}  // namespace

void FaceBVH::Build(const CObject3D& o) {
  nodes_.clear();
  order_.clear();
  std::vector<FaceBox> boxes(o.nFaces > 0 ? (size_t)o.nFaces : 0);
  float extent = 0.0f;
  for (int i = 0; i < o.nFaces; i++) {
    const CFace& f = o.Faces[i];
    if (!f.v0 || !f.v1 || !f.v2) continue;
    if (!finite(f.v0->Calc) || !finite(f.v1->Calc) || !finite(f.v2->Calc)) continue;
    FaceBox& b = boxes[i];
    for (int k = 0; k < 3; k++) {
      b.lo[k] = INFINITY;
      b.hi[k] = -INFINITY;
    }
    grow(b.lo, b.hi, f.v0->Calc);
    grow(b.lo, b.hi, f.v1->Calc);
    grow(b.lo, b.hi, f.v2->Calc);
    for (int k = 0; k < 3; k++) {
      b.c[k] = 0.5f * (b.lo[k] + b.hi[k]);
      extent = std::max(extent, std::max(std::fabs(b.lo[k]), std::fabs(b.hi[k])));
    }
    order_.push_back((uint32_t)i);
  }
  // Boxes grow by a margin well above the rounding of the face test, so a
  // hit on a face's edge or corner always lies inside its leaf's box.
  const float margin = extent * 1e-5f + 1e-6f;
  for (uint32_t i : order_)
    for (int k = 0; k < 3; k++) {
      boxes[i].lo[k] -= margin;
      boxes[i].hi[k] += margin;
    }
  nodes_.reserve(order_.empty() ? 1 : 2 * ((order_.size() + LEAF_FACES - 1) / LEAF_FACES));
  nodes_.emplace_back();
  Builder{boxes, order_, nodes_}.build(0, 0, (uint32_t)order_.size());
  changes_ = o.Modified.Changes();
  vertices_ = o.Vertices;
  faces_ = o.Faces;
  nv_ = o.nVertices;
  nf_ = o.nFaces;
  builds_++;
}

bool FaceBVH::Fresh(const CObject3D& o) const {
  return builds_ > 0 && changes_ == o.Modified.Changes() && vertices_ == o.Vertices && faces_ == o.Faces &&
         nv_ == o.nVertices && nf_ == o.nFaces;
}

bool FaceBVH::Nearest(const CObject3D& o, const CVector& A, const CVector& B, float max_ratio,
                      RayHit& hit) const {
  const CVector d = B - A;
  const float L = std::sqrt(d.dot(d));
  if (!(L > 0.0f) || !std::isfinite(L) || !finite(A) || order_.empty()) return false;
  const CVector dir = d * (1.0f / L);
  const float a[3] = {A.x, A.y, A.z}, w[3] = {dir.x, dir.y, dir.z};
  float inv[3];
  bool flat[3];
  for (int k = 0; k < 3; k++) {
    flat[k] = w[k] == 0.0f;
    inv[k] = flat[k] ? 0.0f : 1.0f / w[k];
  }
  float best = max_ratio;
  int found = -1;
  float found_t = 0.0f;
  // Nodes whose entry lies beyond the best hit so far are skipped; the bound
  // is widened a little so that a face at an equal ratio is still tested
  // (the lower face wins ties).
  auto reach = [&]() { return std::isfinite(best) ? best * L * 1.0001f + 1e-6f : INFINITY; };
  // Pending nodes with the distance at which the ray enters them.
  struct Pending {
    uint32_t node;
    float enter;
  } stack[STACK_DEPTH];
  int top = 0;
  float enter;
  if (!slab(nodes_[0], a, inv, flat, reach(), enter)) return false;
  stack[top++] = {0, enter};
  while (top > 0) {
    const Pending p = stack[--top];
    if (p.enter > reach()) continue;
    const Node& n = nodes_[p.node];
    if (n.count > 0) {
      for (uint32_t i = n.first; i < n.first + n.count; i++) {
        const uint32_t f = order_[i];
        float t;
        if (!RayFace(o.Faces[f], A, dir, t)) continue;
        const float ratio = t / L;
        if (ratio < best || (ratio == best && found >= 0 && (int)f < found)) {
          best = ratio;
          found = (int)f;
          found_t = t;
        }
      }
      continue;
    }
    const float far = reach();
    float e0, e1;
    const bool h0 = slab(nodes_[n.first], a, inv, flat, far, e0);
    const bool h1 = slab(nodes_[n.first + 1], a, inv, flat, far, e1);
    // The nearer child goes on top, to be visited first.
    if (h0 && h1) {
      if (e0 <= e1) {
        stack[top++] = {n.first + 1, e1};
        stack[top++] = {n.first, e0};
      } else {
        stack[top++] = {n.first, e0};
        stack[top++] = {n.first + 1, e1};
      }
    } else if (h0) {
      stack[top++] = {n.first, e0};
    } else if (h1) {
      stack[top++] = {n.first + 1, e1};
    }
  }
  if (found < 0) return false;
  hit.face = found;
  hit.t = found_t;
  hit.ratio = best;
  return true;
}

const FaceBVH& FaceTreeOf(CObject3D& o) {
  if (!o.FaceTree) o.FaceTree.reset(new FaceBVH);
  if (!o.FaceTree->Fresh(o)) o.FaceTree->Build(o);
  return *o.FaceTree;
}

void FaceTreeRelease::operator()(FaceBVH* t) const { delete t; }

}  // namespace face_tree
