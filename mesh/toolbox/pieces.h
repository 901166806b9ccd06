#pragma once
// Face flood fills over the neighbour indices (nf01, nf12, nf20, as
// SetF012 or SetF012Near leave them) and the numbering of a mesh's pieces.
class CObject3D;

// Links faces across coincident positions (SetF012Near), clears the face
// tags and numbers the connected pieces 1..G in the order of their lowest
// face; returns G (0 for a mesh without faces).
int NumberPieces(CObject3D* o);
// Vertex marks (tag) 1 on the corners of the faces tagged p, 0 elsewhere.
void MarkPieceVertices(CObject3D* o, int p);
