#pragma once
// Straightening pieces of a mesh: each connected group holding selected
// faces is fitted with an oriented box and turned about its centre so that
// the box's longest axis lies in the horizontal plane.
class CObject3D;

// Without a selected face every face is selected first (and stays so).
// When two or three half extents tie for the largest, the first of them in
// axis order counts as the longest.
void OrientationVertical(CObject3D* o);
