#pragma once
// Vertex selection along the edge flow of a mesh: the closed loop of edges
// through a vertex that turns least on the surface (started in the most
// horizontal or the most vertical direction), and the open-border
// vertices. The ring tools read the transformed positions and normals
// (Calculate first); the vertex selection is Fixed, the walk's marks tag.
#include "foundation/maths.h"

class CObject3D;
class EdgeList;

// The entries a walk holds: it never goes deeper than RING_CAPACITY - 1.
constexpr int RING_CAPACITY = 4096;

// One search's state: the path being walked (entry d is the vertex at
// depth d) and the longest closed path found so far.
struct RingSearch {
  int ring[RING_CAPACITY];
  int retainedring[RING_CAPACITY];
  int maxring = 0;  // entries of retainedring in use (0: none)
};

// Adds to the selection the loop through vertex v, started toward the
// neighbour with the least height difference (RingY: the nearest one in
// plan with the most). A vertex number outside the mesh does nothing.
void SelectVerticesRing(CObject3D* o, int v);
void SelectVerticesRingY(CObject3D* o, int v);
// The selection becomes the vertices on an open edge (face links through
// coincident positions).
void SelectVerticesCut(CObject3D* o);

// The walk from `current` at `depth`, arriving along `direction`: each step
// goes on along an edge whose direction in the tangent plane stays within
// about 26 degrees of the previous one (or its reverse); a path back to
// `start` longer than the kept one is kept. Depth first in edge-list order,
// on an explicit stack.
void recursEdges(RingSearch& r, int depth, CObject3D* o, int start, int current, EdgeList* edges,
                 CVector direction);
// The first steps: ring[0] = s, s marked; the unmarked neighbour with the
// least |dy| (-1 when none), or the one nearest in plan with the largest
// |dy| (s itself when none rises).
int StartingPointRingY(RingSearch& r, CObject3D* o, int s, EdgeList* edges);
int StartingPointRingYM(RingSearch& r, CObject3D* o, int s, EdgeList* edges);
