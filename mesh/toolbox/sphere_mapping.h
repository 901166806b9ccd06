#pragma once
// Spherical flattening of a mesh's mapping with seam splitting, and the
// small mapping tools beside it: box mappings, fitting into a rectangle,
// splitting marked vertices, the longest mapping edge of a face and a
// circle-circle point.
class CObject3D;

// New texture coordinates from the vertices' directions around the origin
// about `axis` (0 x, 1 y, 2 z), the faces straddling the seam given copies
// of their vertices shifted by one turn, relaxed into an even layout for
// variant 1 (organic; 0 is the plain sphere), then scaled into the unit
// square; the mesh is compacted. An axis other than 0, 1, 2 changes no
// mapping.
void MapAplatir(CObject3D* o, int axis, int variant);
// Every vertex's Map from its direction p (Stok) seen from the origin, the
// coordinates taken as (P, Q, R) = (z, y, x), (x, z, y) or (y, x, z) for
// axis 0, 1, 2: u = asin(Q / |p|) / pi + 1/2, v = the longitude of (P, R)
// over 2 pi. A vertex at the origin gets (0.5, 0); another axis changes
// nothing.
void MappingBdCyl(CObject3D* o, int axis);
// The longitude in [0, 2 pi) of the point (P, R): atan(P / R) (a turn
// added when negative) for R > 0, pi/2 or 3 pi/2 for R = 0 (P > 0 or not),
// pi - atan(P / -R) for R < 0.
float MappingLongitude(float P, float R);
// Gives every face corner that sits on the far side of a jump of more
// than 0.75 in u or v (the first corner above 0.75) a copy of its vertex
// shifted by -1; true when a copy was made.
bool DoubleVerticesTagDegen(CObject3D* o);
// Splits every vertex whose tag is 2 or more once: the first face corner
// using it takes a copy (both end with tag 1).
void DoubleVerticesTag(CObject3D* o);
// Box mapping over the bounding box: kind 0 (y, z), 1 (x, z), 2 (x, y),
// each normalised to [0, 1]; an axis without extent gives 0; another kind
// changes nothing.
void MappingBd(CObject3D* o, int kind);
// The mapping's bounding rectangle mapped onto the rectangle of corner
// (u, v), width w and height h; a coordinate without extent goes to the
// corner.
void MappingCooOfs(CObject3D* o, float u, float v, float w, float h);
// The longest of face f's three edges in mapping coordinates (0 for a face
// that does not exist).
float lenFace(CObject3D* o, int f);
// One of the two points the circle routine finds for centres (X1, Y1),
// (X2, Y2) and radii R1, R2, from the line 2 dx u + 2 dy w = K with
// K = dx^2 + dy^2 - R1^2 - R2^2 and the first circle: the second point
// when (A x + B y + C) S > 0, else the first.
void CercleCercle(float X1, float Y1, float X2, float Y2, float R1, float R2, float* x, float* y, float A, float B,
                  float C, float S);
