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

namespace {

// The sphere around two: centre halfway along their centres' line, moved
// toward the larger one by half the difference of the radii.
void Enclose(const CSphereTreeNode& L, const CSphereTreeNode& W, CVector* c, float* r) {
  CVector u = W.centre - L.centre;
  const float len = u.Norme();
  u = len > 0 ? u * (1.0f / len) : CVector{0, 0, 0};
  *c = ((W.centre + L.centre) + u * (W.radius - L.radius)) * 0.5f;
  *r = std::fmax(std::fmax((W.centre - *c).Norme() + W.radius, (L.centre - *c).Norme() + L.radius), 0.0f);
}

constexpr float kFar = 10000.0f;

}  // namespace

bool CSphereTree::Room() {
  if (nb < capacity) return true;
  if (nb >= kMostNodes) return false;
  const int want = nb * 2 + 1 > kMostNodes ? kMostNodes : nb * 2 + 1;
  return Reserve(want) && nb < capacity;
}

int CSphereTree::Recurs(int first, int level) { return Group(first, level, false); }

int CSphereTree::Group(int first, int D, bool unbounded) {
  const int n = nb;
  if (!nodes || first < 0 || first > n || D > 120) return D;
  const uint8_t d = uint8_t(D);
  int k = 0;
  for (int i = first; i < n; i++) {
    if (nodes[i].level != 0) continue;
    if (nodes[i].radius > 0) k++;
    else nodes[i].level = 255;
  }
  if (k >= 4) {
    int made = 0;
    for (int i = first; i < n; i++) {
      if (nodes[i].level != 0) continue;
      CSphereTreeNode& L = nodes[i];
      int best = -1;
      float bestD = 0;
      for (int j = first; j < n; j++) {
        if (j == i || nodes[j].level != 0) continue;
        const float dist = (nodes[j].centre - L.centre).Norme();
        const bool near = unbounded || (dist < 2 * (L.radius + nodes[j].radius) && dist < kFar);
        if (near && (best < 0 || dist < bestD)) {
          best = j;
          bestD = dist;
        }
      }
      if (best >= 0) {
        if (!Room()) return D;  // the room is full: the build stops here
        CSphereTreeNode& W = nodes[best];
        CSphereTreeNode& Li = nodes[i];  // Room may have moved the array
        CSphereTreeNode p = Node({0, 0, 0}, 0);
        Enclose(Li, W, &p.centre, &p.radius);
        p.child[0] = int16_t(i);
        p.child[1] = int16_t(best);
        Li.level = W.level = d;
        nodes[nb++] = p;
        made++;
        continue;
      }
      int parent = -1;
      for (int j = n; j < nb; j++) {
        if (nodes[j].child[2] != -1) continue;
        const float dist = (nodes[j].centre - L.centre).Norme();
        if ((unbounded || dist < kFar) && (parent < 0 || dist < bestD)) {
          parent = j;
          bestD = dist;
        }
      }
      if (parent >= 0) {
        CSphereTreeNode& P = nodes[parent];
        CVector c;
        float r;
        Enclose(L, P, &c, &r);
        P.child[P.child[1] == -1 ? 1 : 2] = int16_t(i);
        P.centre = c;
        P.radius = r;
        L.level = d;
        continue;
      }
      // Nothing within reach: the node gets a parent of its own, which
      // later lone nodes may join.
      if (!Room()) return D;
      CSphereTreeNode p = Node(nodes[i].centre, nodes[i].radius);
      p.child[0] = int16_t(i);
      nodes[i].level = d;
      nodes[nb++] = p;
      made++;
    }
    // A pass that grouped nothing (every node far from the others) is run
    // again without the distance bounds, so the build always ends.
    return Group(n, D + 1, made >= k);
  }
  if (k == 1) {
    for (int i = first; i < n; i++)
      if (nodes[i].level == 0) {
        nodes[i].level = 255;
        break;
      }
    return D + 1;
  }
  // The root over the usable nodes of the range (none: a zero sphere).
  int use[3] = {-1, -1, -1};
  for (int i = first, m = 0; i < n && m < k; i++)
    if (nodes[i].level == 0) use[m++] = i;
  CSphereTreeNode root = Node({0, 0, 0}, 0);
  if (k == 2) {
    CVector c;
    float r;
    Enclose(nodes[use[0]], nodes[use[1]], &c, &r);
    root.centre = c;
  } else if (k == 3) {
    CVector sum{0, 0, 0};
    float w = 0;
    for (int m = 0; m < 3; m++) {
      sum = sum + nodes[use[m]].centre * nodes[use[m]].radius;
      w += nodes[use[m]].radius;
    }
    root.centre = sum * (1.0f / w);
  }
  float R = 0;
  for (int m = 0; m < k; m++) R = std::fmax(R, (nodes[use[m]].centre - root.centre).Norme() + nodes[use[m]].radius);
  root.radius = R;
  for (int m = 0; m < 3; m++) root.child[m] = int16_t(use[m]);
  root.level = uint8_t(D + 1);
  if (!Room()) return D;
  nodes[nb++] = root;
  for (int i = first; i < n; i++)
    if (nodes[i].level == 0) nodes[i].level = d;
  return D + 1;
}

void CSphereTree::Free() {
  free(nodes);
  nodes = nullptr;
  nb = 0;
  capacity = 0;
}

void FreeSphereTree(CSphereTree* tree) { delete tree; }
