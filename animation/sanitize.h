#pragma once
// The repair of a skinned mesh's bone numbers against its skeleton.
class CObject3D;
class CTree;

// Every vertex whose first bone number names no node of the tree (at or
// past the id bound) takes the node whose pivot is nearest (squared
// distance below 10,000,000, the lower id on a tie), or the first bone of
// a nearer vertex with a valid one among its neighbours in slice order
// (the vertices are put in slice order first, ReorderY). Passes repeat
// while one repairs a vertex: a vertex that lies out of every node's reach
// can take a neighbour's bone once that neighbour is repaired, and one
// that never can keeps its invalid number. Last, every other bone number
// past the bound becomes the vertex's first one.
void Sanitizer(CObject3D* o, CTree* tree);
