#pragma once
// Splitting an object into separate objects, by connected parts or by
// quadrants around its centre, and removing the objects that hold no
// geometry. The parts are appended to the table of the object they come
// from, which is then deleted. Whatever fails (no object at the number, a
// copy that cannot be made, no room for every part) leaves the source as
// it was.
class QOR;
class CObject3D;

// The current object of the active table (added while TOGGLE_ADDED is set)
// replaced by one object per connected part, parts meeting where their
// edge ends coincide; the parts, named "DETACH" and in the scene group
// CurrentSceneGroup, are then the multiple selection (WorldObjectSelected).
void DetachAllFacesGroupingSelected(QOR& s);

// Object n of the added table (added non-zero) or of the world table
// replaced by up to four objects, one per quadrant (x and z of the face
// centres about the centre of its box) widened along the planes that cross
// quadrants, each placed at the box centre.
void DetachQuads(QOR& s, int n, int added);

// Deletes every world object without vertices and faces and every added
// object without faces; answers the added count left.
int CleanAll(QOR& s);

// The neighbour numbers of every face into its corner area (nf01, nf12,
// nf20), as FaceClose_01, _12 and _20 find them: the lowest other face
// holding the edge reversed with ends within SMALLF2 in position. Faces
// must name vertices the mesh has.
void SetFaceCloseNeighbours(CObject3D* o);
