#pragma once
// Vertex selections that prepare the edge and border tools: a band of the
// mapping, the open border, and one ring of face neighbours. They change
// only the vertex selection (Fixed) and the work marks (tag).
class CObject3D;

// Selects (never unselects) the vertices whose v lies above 0.75 (side 1,
// wide) or 0.95 (side 1), below 0.25 (other side, wide) or 0.05. Answers
// the vertex count.
int MapCoordSelect(CObject3D* o, int side, int wide);
// The selection becomes the ends of the open edges (faces linked through
// coincident positions) of every face, or of the selected faces (tag2) when
// onlySelected is 1: with mode 1 every open edge, with mode 0 those that
// pass CheckFaceEdge, with any other mode none.
void FlattenEdgesSelect(CObject3D* o, int mode, int onlySelected);
// Adds the vertices sharing a face with a selected position.
void JustCloseEdgesSelect(CObject3D* o);
// The selection becomes those neighbours, without the vertices selected
// before.
void JustOnlyCloseEdgesSelect(CObject3D* o);
