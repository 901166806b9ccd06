#pragma once
// Selections from the shape of a mesh: regions of faces whose normals turn
// little from face to face, the largest of them selected, and the vertices
// outside them (creases, rims, small details) selected as contours.
class CObject3D;

// Grows region t from `face` across neighbours whose normals agree (dot
// product above 0.94), then gives t to every neighbour of a face of t in
// one pass in face order.
void TagFacesNormals(CObject3D* o, int face, int t);
// Numbers every region, then selects (tag2) the faces of the largest ones
// down to the first that is a quarter of the one before it or below a
// sixteenth of the faces; every region when no such cut exists. The links
// must have been computed.
void TagWithNormals(CObject3D* o);
// Fixed = 1 on the vertices of the faces outside the large smooth regions
// of a welded copy (a vertex merged into another by the weld stays 0).
void SelectVerticesOnContours(CObject3D* o);
// The face selection spread across edges whose texture coordinates agree;
// returns the face count.
int MappingCoordClosed(CObject3D* o);
// tag 1 on every vertex whose position has no NaN component, else 0.
void CleanNaNVertices(CObject3D* o);
