#pragma once
// Vertex-level edits: moves of the tagged vertices (along a vector, or in
// their own normal frame) carried into the morph keys, the drag of the
// untagged ring with the left Shift key, the extrusion of the selected
// faces into a raised cap, the averaged normals of marked coincident
// vertices and the origin moved to the top or bottom of a mesh.
#include "foundation/maths.h"

class CObject3D;

// How a move reaches the morph keys: with Shift held only key currentKey
// moves (none when it is outside 0 .. nKeys - 1) and, on a mesh without
// keys, the untagged vertices that share a face with a tagged one are
// dragged along by a fraction of the move; without Shift every key moves.
struct VertexMoveKeys {
  bool shift = false;
  int currentKey = -1;
};

// The tagged vertices move by d / 4 in their normal frame (d.x along the
// first base axis, d.y along the normal, d.z along the second): the normal
// of the selected faces a vertex lies on (or coincides with) while faces
// are selected, else the vertex normal. Normals are computed again; the
// mesh is marked modified.
void MoveVerticesN(CObject3D* o, CVector d, VertexMoveKeys keys = {});
// The quarter move alone: the tagged vertices move by d / 4 and the keys
// that `keys` reaches move their vertex by the same move expressed in the
// vertex's frame and re-applied in the key's frame. No ring, no normals,
// the mesh is not marked; a mesh without faces moves too.
void MoveTaggedQuarter(CObject3D* o, CVector d, VertexMoveKeys keys = {});
// The tagged vertices move by d / 4; each key moves its vertex by the same
// move expressed in the vertex's frame and re-applied in the key's frame.
// The ring is dragged by d / 8. Vertex tags are kept.
void MoveVertices(CObject3D* o, CVector d, VertexMoveKeys keys = {});

// The mean normal of the vertices marked 777 (mark) whose second position
// (Calc2) lies within SMALLF2 of vertex a's; without one, of every vertex
// there. (0, 0, 0) when nothing is found or a names no vertex.
CVector NormalTemp777(const CObject3D* o, int a);
// The same first pass over the normals of morph key `key`; (0, 0, 0) when
// nothing is found or the key or vertex does not exist.
CVector NormalTemp777K(const CObject3D* o, int key, int a);

// A new mesh: the selected faces (tag2) raised onto tagged copies of their
// vertices, joined to the rest by two side faces per border edge of the
// selection. Without a selected face, a copy. o's corner mappings are
// taken from its vertices and its vertex marks cleared. Null for a mesh
// whose faces name missing vertices.
CObject3D* Extrude(CObject3D* o);

// The origin moved to the highest (ApplyToGround) or lowest (ApplyToTop)
// stored y of the vertices, the position raised to match, keys included.
void ApplyToGround(CObject3D* o);
void ApplyToTop(CObject3D* o);
