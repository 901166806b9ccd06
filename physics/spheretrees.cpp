// Sphere-tree bodies against trees, spheres, cylinders and planes: walks
// from the roots down, splitting nodes whose level is at or above the
// world's sphereTreeLevel and handing the rest to the sphere and ball
// tests. Walks stop 64 levels deep; a child index outside the tree is not
// followed.
#include <cmath>

#include "mesh/spheretree.h"
#include "physics/world.h"

namespace {

constexpr int kMaxDepth = 64;

const CSphereTreeNode* NodeOf(const CPhysicBody& b, int k) {
  const CSphereTree* t = b.sphereTree;
  if (!t || !t->nodes || k < 0 || k >= t->nb) return nullptr;
  return &t->nodes[k];
}

int Level(const CSphereTreeNode& n) { return (int8_t)n.level; }

CVector WorldCentre(const CPhysicBody& b, const CSphereTreeNode& n) { return n.centre * b.worldMatrix; }

}  // namespace

int CPhysic::IsSphereTree1CollidingSphereTree2(int i1, int i2, int a, int b, int append, int slot, int depth) {
  if (depth == 0) scratch[slot].lastDepth = 0;
  const CPhysicBody &B1 = *bodies[i1], &B2 = *bodies[i2];
  const CSphereTreeNode* na = NodeOf(B1, a);
  const CSphereTreeNode* nb = NodeOf(B2, b);
  if (!na || !nb || depth >= kMaxDepth) return 0;
  const CVector c1 = WorldCentre(B1, *na), c2 = WorldCentre(B2, *nb);
  const CVector d = c2 - c1;
  const float D2 = d.NormeCarree();
  if (!(D2 < (2 * nb->radius) * (2 * nb->radius))) return 0;
  const bool splitA = Level(*na) >= sphereTreeLevel, splitB = Level(*nb) >= sphereTreeLevel;
  if (!splitA && !splitB) {
    if (append == 1) {
      const CVector u = D2 > 0 ? d * rsqrt_refined(D2) : CVector{0, 1, 0};
      contacts[slot].push_back({0.0f, u * -1.0f, c1 + u * na->radius, CONTACT_OBJECT, i2});
    }
    return 1;
  }
  const bool first = (depth % 2 == 0) ? splitA : !splitB;
  int r = 0;
  for (int16_t c : (first ? na : nb)->child) {
    if (c == -1) continue;
    r |= first ? IsSphereTree1CollidingSphereTree2(i1, i2, c, b, append, slot, depth + 1)
               : IsSphereTree1CollidingSphereTree2(i1, i2, a, c, append, slot, depth + 1);
  }
  return r;
}

// The walk of one tree against a single shape: `leaf` tests a ball, `prune`
// answers whether a node's ball can touch the shape at all.
template <class Leaf, class Prune>
static int WalkTree(const CPhysicBody& owner, int node, int level, Leaf&& leaf, Prune&& prune, int depth) {
  const CSphereTreeNode* n = NodeOf(owner, node);
  if (!n || depth >= kMaxDepth) return 0;
  const CVector w = WorldCentre(owner, *n);
  if (Level(*n) < level) return leaf(w, n->radius);
  if (!prune(w, n->radius)) return 0;
  int r = 0;
  for (int16_t c : n->child)
    if (c != -1) r |= WalkTree(owner, c, level, leaf, prune, depth + 1);
  return r;
}

int CPhysic::IsSphereTree1CollidingSphere2(int i1, int i2, int a, int append, int slot) {
  const CVector P = Seen(i2).position;
  const float R = bodies[i2]->radius;
  return WalkTree(
      *bodies[i1], a, sphereTreeLevel,
      [&](const CVector& w, float r) { return IsBall1CollidingSphere2(i1, i2, w, r, append, slot); },
      [&](const CVector& w, float r) { return (w - P).Norme() < r + R; }, 0);
}

int CPhysic::IsSphere1CollidingSphereTree2(int i1, int i2, int b, int append, int slot) {
  const CVector P = Seen(i1).position;
  const float R = bodies[i1]->radius;
  return WalkTree(
      *bodies[i2], b, sphereTreeLevel,
      [&](const CVector& w, float r) { return IsSphere1CollidingBall2(i1, i2, w, r, append, slot); },
      [&](const CVector& w, float r) { return (w - P).Norme() < r + R; }, 0);
}

int CPhysic::IsCylinder1CollidingSphereTree2(int i1, int i2, int b, int append, int slot) {
  return WalkTree(
      *bodies[i2], b, sphereTreeLevel,
      [&](const CVector& w, float r) { return IsCylinder1CollidingBall2(i1, i2, w, r, append, slot); },
      [&](const CVector& w, float r) { return IsCylinder1CollidingBall2(i1, i2, w, r, 0, slot) != 0; }, 0);
}

int CPhysic::IsSphereTree1CollidingCylinder2(int i1, int i2, int a, int append, int slot) {
  return WalkTree(
      *bodies[i1], a, sphereTreeLevel,
      [&](const CVector& w, float r) { return IsBall1CollidingCylinder2(i1, i2, w, r, append, slot); },
      [&](const CVector& w, float r) { return IsCylinder1CollidingBall2(i2, i1, w, r, 0, slot) != 0; }, 0);
}

int CPhysic::IsSphereTreeCollidingPlane(int body, int node, int plane, int append, int slot) {
  // Leaves (signed level 1 or below) meet the plane; inner nodes are not
  // tested themselves.
  return WalkTree(
      *bodies[body], node, 2,
      [&](const CVector& w, float r) { return IsBallCollidingPlane(w, r, plane, append, slot); },
      [](const CVector&, float) { return true; }, 0);
}
