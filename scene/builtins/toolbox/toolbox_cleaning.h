#pragma once
// The cleaning toolbox over the scene's tables: coplanar conflicts between
// selected objects, edge extrusion of the current object and its split into
// separate elements.
class QOR;

// Five passes over every pair of selected objects (WorldObjectSelected) of
// the world or added table: the later object of a pair with a coplanar face
// pair moves CONST_REPLACEMENT_CONFLICT_COPLANAR back along the earlier
// one's face normal.
void DissociateCoplanarsWorld(QOR& s);
void DissociateCoplanarsAdded(QOR& s);
// ExtrudeEdgesMesh on the current object of the active table.
void ExtrudeEdges(QOR& s);
// The current object (or, with multiple selection, every selected object,
// as the deletion takes them) replaced by one object "ELEMENTS" per group
// of faces touching through coincident vertices, welded first; the new
// objects are appended, selected, and multiple selection is on. When the
// elements would not fit in the table once the deletion is done, nothing
// changes.
void DissociateElements(QOR& s);
