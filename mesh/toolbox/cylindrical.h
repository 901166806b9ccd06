#pragma once
// Cylindrical texture coordinates for the selected faces of a mesh (all
// faces when none is selected), around an axis the operations choose.

class CObject3D;

// u = the angle of the vertex normal around the coordinate axis along
// which the selection is longest (the first of tied axes), v = the
// position along it; both stretched to 0..1 over the selection, the seam
// faces wrapped. A coordinate without range over the selection gets 0.
void OrientedNorms(CObject3D* o);
// Splits the selection with an oriented-box tree (four segments for depth
// 1, else two), orders the segments along the main axis and maps each
// around its own axis into its own band of v; u stays when keepU is set.
// The boxes used are shown in the box overlay's slots 0 to 4
// (mesh/toolbox/box_overlay.h).
void OrientedCyli(CObject3D* o, int depth, bool keepU);
