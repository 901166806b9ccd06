#include "mesh/spheretree.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kMostNodes = 32767;

CSphereTreeNode Node(const CVector& c, float r) {
  CSphereTreeNode n;
  memset(&n, 0, sizeof n);
  n.centre = c;
  n.radius = r;
  n.child[0] = n.child[1] = n.child[2] = -1;
  n.level = 0;
  return n;
}

}  // namespace

bool CSphereTree::Reserve(int n) {
  if (n <= capacity) return true;
  if (n > kMostNodes + 1) n = kMostNodes + 1;
  void* p = realloc(nodes, sizeof(CSphereTreeNode) * size_t(n));
  if (!p) return false;
  nodes = static_cast<CSphereTreeNode*>(p);
  capacity = n;
  return true;
}

bool CSphereTree::AddLeaf(const CVector& centre, float radius) {
  if (nb >= capacity) return false;
  nodes[nb++] = Node(centre, radius);
  return true;
}

void SphereAround(const CVector& c1, float r1, const CVector& c2, float r2, CVector* c, float* r) {
  const CVector d = c2 - c1;
  const float len = d.Norme();
  if (len + r2 <= r1) {
    *c = c1;
    *r = r1;
    return;
  }
  if (len + r1 <= r2) {
    *c = c2;
    *r = r2;
    return;
  }
  const float R = (len + r1 + r2) * 0.5f;
  *c = c1 + d * ((R - r1) / len);
  *r = R;
}

int CSphereTree::Recurs(int first, int level) {
  const int end = nb;
  if (first < 0 || end - first <= 1 || !nodes) return level;
  const int count = end - first;
  // Parents: at most count / 2 of them.
  if (end + count / 2 > kMostNodes || !Reserve(end + count / 2)) return level;
  std::vector<uint8_t> taken(size_t(count), 0);
  int lastParent = -1;
  for (int i = first; i < end; i++) {
    if (taken[size_t(i - first)]) continue;
    int best = -1;
    float bestD = INFINITY;
    for (int j = i + 1; j < end; j++) {
      if (taken[size_t(j - first)]) continue;
      const float d = (nodes[j].centre - nodes[i].centre).NormeCarree();
      if (d < bestD) {
        bestD = d;
        best = j;
      }
    }
    taken[size_t(i - first)] = 1;
    nodes[i].level = uint8_t(level);
    if (best < 0) {
      // The lone last node joins the last parent made as its third child.
      if (lastParent < 0) return level;
      CSphereTreeNode& p = nodes[lastParent];
      SphereAround(p.centre, p.radius, nodes[i].centre, nodes[i].radius, &p.centre, &p.radius);
      p.child[2] = int16_t(i);
      continue;
    }
    taken[size_t(best - first)] = 1;
    nodes[best].level = uint8_t(level);
    CSphereTreeNode p = Node({0, 0, 0}, 0);
    SphereAround(nodes[i].centre, nodes[i].radius, nodes[best].centre, nodes[best].radius, &p.centre, &p.radius);
    p.child[0] = int16_t(i);
    p.child[1] = int16_t(best);
    lastParent = nb;
    nodes[nb++] = p;
  }
  return Recurs(end, level + 1);
}

void CSphereTree::Free() {
  free(nodes);
  nodes = nullptr;
  nb = 0;
  capacity = 0;
}

void FreeSphereTree(CSphereTree* tree) { delete tree; }
