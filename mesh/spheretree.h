#pragma once
// The sphere tree of a solid body: leaves that fill the body, and parent
// spheres, appended after them, each bounding two or three children. The
// physics engine takes the record over as the collision shape of solid
// bodies (it lives here, below the physics library, so both the mesh code
// that builds it and the physics engine that reads it can hold it).
#include <cstdint>

#include "foundation/maths.h"

struct CSphereTreeNode {
  CVector centre;
  float radius;
  int16_t child[3];  // -1: none
  uint8_t level;     // 0 until the node is grouped; 255 left out
  uint8_t physics[33];  // the physics engine's own bytes
};
static_assert(sizeof(CSphereTreeNode) == 56, "56-byte nodes");

class CSphereTree {
 public:
  int nb = 0;                        // nodes in use
  CSphereTreeNode* nodes = nullptr;  // malloc'd
  int levels = 0;
  int capacity = 0;  // nodes the array holds

  CSphereTree() = default;
  ~CSphereTree() { Free(); }
  CSphereTree(const CSphereTree&) = delete;
  CSphereTree& operator=(const CSphereTree&) = delete;

  // An empty array of n nodes; false when it cannot be had.
  bool Reserve(int n);
  // Appends a leaf (children -1, level 0); false when the array is full.
  bool AddLeaf(const CVector& centre, float radius);
  // Builds the levels above the nodes from `first` to the end (level 0
  // each, leaves with children -1) and returns the root's level: usable
  // nodes (radius above 0) pair with their nearest neighbour within twice
  // the sum of the radii, or join the nearest parent of the pass that has
  // room for a third child, or take a parent of their own; two or three
  // nodes get the root (level D + 1); one usable node is the root itself
  // (level 255); nodes of radius 0 or below get level 255 and no parent.
  // The array grows as parents are added, never past 32,767 nodes: a full
  // room stops the build there.
  int Recurs(int first, int level);
  void Free();

 private:
  bool Room();
  int Group(int first, int level, bool unbounded);
};

// The smallest sphere around two spheres.
void SphereAround(const CVector& c1, float r1, const CVector& c2, float r2, CVector* c, float* r);

// The mesh's tree when it is its own (no physics engine installed to own
// it): freed with the mesh.
void FreeSphereTree(CSphereTree* tree);
