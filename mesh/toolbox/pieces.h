#pragma once
// Face flood fills over the neighbour indices (nf01, nf12, nf20, as
// SetF012 or SetF012Near leave them) and the numbering of a mesh's pieces.
class CObject3D;

// Gives tag t to the start face, then to every face reachable from a face
// tagged t (the start face and any tagged t before) through untagged
// neighbours. A work list, never the call stack.
void TagCloseToCloseFacesA(CObject3D* o, int face, int t);
// The same fill from the start face alone; nothing when it is tagged.
void TagCloseToCloseFacesX(CObject3D* o, int face, int t);
// Links faces across coincident positions (SetF012Near), clears the face
// tags and numbers the connected pieces 1..G in the order of their lowest
// face; returns G (0 for a mesh without faces).
int NumberPieces(CObject3D* o);
// Vertex marks (tag) 1 on the corners of the faces tagged p, 0 elsewhere.
void MarkPieceVertices(CObject3D* o, int p);
