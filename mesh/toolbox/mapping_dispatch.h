#pragma once
// Mapping variation group by group: the edge-connected groups of the
// selected faces shifted at random by whole units of the texture.
#include "foundation/maths.h"

class CObject3D;

// A new mesh: the unselected faces unchanged, then each group of selected
// faces with its mapping moved by (1 when a draw % 1000 passes the
// threshold, else 0) along u and along v; two draws a group. Without a
// selected face, a plain copy. Marks, selections and tags end cleared.
// The source's face tags are overwritten.
CObject3D* DispatchMapCoord(CObject3D* o, int threshold);
// The same with one axis a group: u while the largest u is below 1.1,
// else v.
CObject3D* DispatchMapCoord1(CObject3D* o, int threshold);
// Selects (tag2) the faces of the pieces of at most maxFaces faces.
void Isolated(CObject3D* o, int maxFaces);
// Moves by s * D, once, every unmarked vertex of selection value `group`
// lying at P.
void Decalouze(CObject3D* o, CVector P, CVector D, float s, int group);
