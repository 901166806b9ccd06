#pragma once
// Face patches: same-form selection (every connected patch about as large
// as the current selection gets selected), the selection copied into the
// working tags, the inner-face test and the collapse of the first small
// inner face of a mesh.
class CObject3D;

// Builds the neighbours through coincident positions, numbers the patches
// 1, 2, ... in the face tags and selects (tag2 1) every patch whose face
// count differs from the selected count s by less than s / 20. Answers the
// face count.
int SelectGroupSameForms(CObject3D* o);
// Every face's tag takes its selection mark; answers the selected count.
int setTagsBeforeApply(CObject3D* o);
// 1 when face f, its three neighbours and every face around its corners
// all have a neighbour across each edge (by shared vertex numbers), else 0.
int insideobject(const CObject3D* o, int f);
// Welds o at SMALLF (mapping 0.001), then collapses the first inner face
// with at most one edge of length x or more to its centre and merges the
// coincident vertices; o takes the result in place. Answers the collapsed
// face's number in the welded copy, -1 (o unchanged) when none qualifies.
int MergeSingle(CObject3D* o, float x);
