#pragma once
// Vertex marks (Fixed) from a view or from the slope of the faces, and the
// deeper selection: a face selection grown by the connected regions around
// it that lie on the deeper side along the direction those regions spread.
class CObject3D;

// Fixed 1 on the corners of A's faces inside the frustum of interest of B
// (width factor k), 0 on every other vertex; the number of such faces.
int TagObjectFromFrustum(CObject3D* A, CObject3D* B, float k);
// The same for faces inside the frustum that are nearly level
// (|Norm.y| > 0.7).
int TagObjectFromFrustumOnlyPlane(CObject3D* A, CObject3D* B, float k);
// Fixed 1 on the corners of A's nearly level faces (|Norm.y| > 0.7), of
// faces nearly level or nearly upright (|Norm.y| < 0.2 or > 0.8), or of
// steep faces (|Norm.y| < 0.4); the number of A's faces. B and the float
// are not used beyond placing B.
int TagObjectFromForm(CObject3D* A, CObject3D* B, float unused);
int TagObjectFromForm2(CObject3D* A, CObject3D* B, float unused);
int TagObjectFromForm3(CObject3D* A, CObject3D* B, float unused);
// The selection (tag2) grows by each region of unselected faces around it
// whose centre lies deeper than its ring next to the selection, along the
// axis of the selection's box across which the regions spread most. With
// nothing selected nothing changes. Uses tag and nL as scratch.
void SelectDeeper(CObject3D* o);
