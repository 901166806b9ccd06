#pragma once
// Exterior face selection: a face is exterior when a straight line from a
// point of it toward the outside of the box, on the side it faces, passes
// no other face. For buildings and similar models whose inner faces are to
// be removed or treated apart.
class CObject3D;

// Rewrites every face's selection (tag2: 1 exterior), the face links
// (nf01, nf12, nf20) and centres (adjCenter). The facing sign is 1 for an
// added object (addedTable non-zero) or an object of Status 0, else -1.
void SelectExterior(CObject3D* o, int addedTable);
// Whether a selected face lies within 1 - depth steps of face f across the
// face links, marking (tag 1) the faces it expands; at depth > 0 the
// answer is f's own selection. Walks an explicit stack.
int RecursTagExt(int depth, CObject3D* o, int f);
