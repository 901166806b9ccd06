#pragma once
// Group pivots and group spreading over the selected objects
// (WorldObjectSelected) of the scene's tables.
class QOR;

// Give every selected object of the current table (TOGGLE_ADDED) one pivot
// without moving any vertex in the world: each object's placement becomes
// the reference point R with no rotation and its vertices are rewritten
// relative to it. R is the barycentre of the selected objects' vertices
// (with shift, the current object's position; no vertex: nothing
// changes), the centre of their box, the middle of its largest-y face or
// of its smallest-y face. CenterGroupObjects also keeps world objects'
// bones in place.
void CenterGroupObjects(QOR& s, bool shift);
void BoundCenterGroupObjects(QOR& s);
void GroundGroupObjects(QOR& s);
void UpperGroupObjects(QOR& s);
// Scale the positions of the selected objects of the world table or of the
// added table about their centroid by factor (vertices untouched).
void ScaleWorldCoo(QOR* s, float factor);
void ScaleAddedCoo(QOR* s, float factor);
