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
  // Groups the nodes from `first` on into a hierarchy: the nodes of each
  // level are paired with their nearest free neighbour (a lone last node
  // joins the last pair), each group gets a parent sphere that bounds its
  // children, appended to the array (which grows: parents never overrun
  // it), until one node is left. Returns the number of levels. Child
  // numbers are 16-bit: grouping stops before the array passes 32,767
  // nodes.
  int Recurs(int first, int level);
  void Free();
};

// The smallest sphere around two spheres.
void SphereAround(const CVector& c1, float r1, const CVector& c2, float r2, CVector* c, float* r);

// The mesh's tree when it is its own (no physics engine installed to own
// it): freed with the mesh.
void FreeSphereTree(CSphereTree* tree);
