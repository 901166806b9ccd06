#pragma once
// Work on the connected pieces (elements) of an object: selecting the
// elements as large as the selected one, a cylindrical mapping of its own
// for each selected element, mending the seams of each element's mapping,
// and reordering the faces by height or distance.
class CObject3D;
struct CMatrix;

// Kinds of SortingFaces.
enum : int { SORT_FACES_HIGHEST = 0, SORT_FACES_LOWEST = 1, SORT_FACES_FARTHEST = 2 };

// Every element with as many faces as are selected (tolerance nonzero:
// one fewer or one more too) is added to the selection (tag2). Face tags
// end as element numbers (1 the selection, others from 2).
void TagObjSameElements(CObject3D* o, int tolerance);
// Every selected element mapped around the vertical axis through its
// centre; vertices split where corners disagree.
void CylindricalMappingTagSameElements(CObject3D* o);
// The corner coordinates of the faces tagged k: u the longitude of the
// corner (Stok x M) around y over one turn, v its height normalised over
// the element (0 when it has no height). Writes the corner coordinates,
// which share their storage with the neighbour links.
void CylindricalMapping22(CObject3D* o, int k, const CMatrix& M);
// The seams of every selected element's mapping mended by AdjustMapping.
void AdjustMappingTagSameElements(CObject3D* o);
// On the faces tagged k, a corner coordinate more than the mean corner
// difference away from the one before it is pulled to 0.025 past it.
void AdjustMapping(CObject3D* o, int k);
// Faces reordered (whole records), largest key first: kind 0 by height
// from the bottom (highest first), 1 by depth from the top (lowest first),
// 2 by distance from the origin (farthest first). Keys over a flat object
// are 0; other kinds change nothing. Neighbour links are stale afterwards.
void SortingFaces(CObject3D* o, int kind);
