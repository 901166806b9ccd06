// The transforms the editing commands call with values from the command
// line: moves and rotations of the current object, group rotations of the
// multiple selection and moves of the tagged vertices of one object. They
// read the selection state the interpreter reads (TOGGLE_ADDED,
// TOGGLE_SELECTION, WorldObjectSelected, SelectedObject, VertexSelectionMode).
#pragma once

#include "foundation/maths.h"
#include "foundation/matrix.h"

class QOR;
class CObject3D;

// The current object of the active table when SelectedObject lies inside
// it, else null (also for a null entry).
CObject3D* EditCurrentObject(QOR* scene);

// Vegetation mode (TOGGLE_GREEN): the current tree's position moves;
// otherwise the current object's, which is marked modified. A negative
// SelectedObject changes nothing.
void script_MoveSelectedWO(QOR* scene, float dx, float dy, float dz);
// Vertex mode: the tagged vertices of the current object turn about their
// mean; otherwise the object's rotation grows by the angles (degrees).
// The object is marked modified either way.
void script_RotSelectedWO(QOR* scene, int ax, int ay, int az);
// Turns the selected objects of the active table as one group about the
// middle of their box (degrees), baking the turn into their vertices: each
// ends with rotation (0, 0, 0).
void script_RotSelectedWOm(QOR* scene, float ax, float ay, float az);
// Moves the tagged vertices by a quarter of d, and the same vertices of
// every morph key in the key's own normal frame. The object is not marked.
void script_MoveVertices(CObject3D* o, CVector d);
// The tagged vertices of o, model positions times m (row vectors, w = 1).
// False, with nothing changed, when no vertex is tagged.
bool TransformTaggedVertices(CObject3D* o, const CMatrix& m);
// The mean model position of the tagged vertices; false when none is.
bool TaggedCentre(const CObject3D* o, CVector& centre);
