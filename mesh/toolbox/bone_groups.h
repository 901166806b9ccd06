#pragma once
// Rigid pieces of a skinned mesh: every vertex of a piece bound with full
// weight to the bone most of the piece's corners use (ties to the lowest
// bone; bones 1024 and above are not counted; bone 0 when nothing counts).
// Both operations first reset every vertex's binding: bones 1 to 3 become
// 0 and the weights (Diffuse) (1, 0, 0, 0). Both set Modified.
class CObject3D;

// The pieces are the connected face groups, numbered in tag: mode 0 over
// the neighbour links of SetF012, mode 2 over those of SetF012Near plus
// faces sharing a vertex, any other mode over SetF012Near's links. Each
// corner of each face of a group counts once.
void RecalculateIndexAndWeightsGroups(CObject3D* o, int mode);

// One piece: with flag nonzero the corners of the selected faces (tag2),
// with flag 0 the selected vertices (Fixed), marked in the vertex tag.
void RecalculateIndexAndWeightsMore(CObject3D* o, int flag);
