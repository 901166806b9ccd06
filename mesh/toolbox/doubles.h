#pragma once
// Duplicate faces of a mesh and its horizontal centring.
#include "foundation/maths.h"

class CObject3D;

// True when faces a and b are one triangle: three of the nine corner index
// pairs equal, or else three of the nine corner pairs with equal last
// vertex words (Mass, bit for bit) and positions closer than SMALLF
// (squared). False for a face index outside the mesh.
bool doublons(const CObject3D* o, int a, int b);
// Selects one face of each pair of doubles of the weld of the mesh (at
// SMALLF, mapping within 100): in mode 0 faces with the same corners in
// the same cyclic order, the later face selected; otherwise back-to-back
// faces (reverse order), the one whose transformed normal has y >= 0
// selected (the earlier one when both have). Every other face ends
// unselected, those the weld drops included. Face tags are overwritten.
void SelectDoublonsVertical(CObject3D* o, int mode);
// The centre of the vertices' x-z box, y = 0 ((0, 0, 0) without vertices).
CVector BoundingCenterH(const CObject3D* o);
// Moves the vertices and every morph key so that centre comes to the
// origin; sets the modified flag.
void BoundingCenteredH(CObject3D* o);
