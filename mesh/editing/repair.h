#pragma once
// The welding and repair services of the editing toolbox: the weld with
// chosen tolerances (its weld-and-merge rebuild Optimize is in
// mesh/bsp/optimize.h, beside the face merge it uses), the split of tagged
// vertices into one vertex per face corner, the double-sided copy of the
// selected faces and the clean edit state of an object.
//
// Every operation that returns a mesh returns a new one owned by the
// caller (null when it has no face to give) and leaves its argument in
// place, apart from the work words it writes (vertex mark, tag, Mass and
// Fixed, the vertex order that ReorderY chooses).
#include "foundation/matrix.h"

class CObject3D;

// True when every face names three vertices the mesh has: the operations
// below refuse (null) a mesh that fails this.
bool MeshFacesSound(const CObject3D* o);

// Welds the vertices closer than a whose mappings lie within b (both
// distances; b below 0 ignores the mapping). A vertex joins the first
// earlier vertex of its window that passes, or that vertex's own
// representative. While some faces are selected (tag2), only the corners
// of selected faces look for a partner. Faces whose corners merge are
// dropped. flag 0 stores in each face's tag3 the number of the face it
// came from; any other value keeps tag3. The result carries the source's
// name, placement, settings, morph keys and attribute text; null when no
// face is left.
CObject3D* ConvertLinear(CObject3D* o, float a, float b, int flag);
// The weld at SMALLF with the mapping kept to 0.001.
CObject3D* ConvertLinear(CObject3D* o);
// The weld with face tag3 kept (flag 1); the two names are one routine.
CObject3D* ConvertLinear(CObject3D* o, float a, float b);
CObject3D* ConvertLinearA(CObject3D* o, float a, float b);

// Snaps every vertex onto the first earlier vertex within a of it (or that
// vertex's own representative), looking four times as far back as the weld
// and ignoring the mapping: vertices and faces keep their numbers, a face
// goes only when two of its stored corners are equal. The mesh is cleaned
// of numbers that are not numbers first (CleanNaN). No morph keys; null
// when no face is left. `unused` is not read.
CObject3D* zConvertLinear(CObject3D* o, float a, float unused);
// Welds only the selected faces (tag2) and appends them to an unwelded copy
// of the others. Without a selected face: an unwelded copy; with every
// face selected: the weld of ConvertLinear(o, a, b). Always a new mesh
// (null only when the weld of a fully selected mesh leaves no face); each
// face's tag takes its selection mark.
CObject3D* ConvertLinearSel(CObject3D* o, float a, float b);

// The smallest and the mean face area over the calculated positions
// (Calc): 10,000,000 and NaN without a face.
float MinimumArea(const CObject3D* o);
float AverageArea(const CObject3D* o);

// Welds vertices closer than 0.0001 whose mappings lie within 0.01 into
// the first earlier vertex that is still its own; every face kept (corner
// maps, tag and lightmap cleared). Null for a mesh whose faces name
// missing vertices.
CObject3D* ConvertConnerie(CObject3D* o);

// Every tagged vertex (tag) becomes one vertex per face corner that uses
// it; a tagged vertex no face uses goes. Null without a tagged vertex.
CObject3D* ReMakeVertices(CObject3D* o);

// A copy in which every selected face (tag2) has a twin of opposite
// winding on copies of its vertices; the twins are the copy's selection
// (tag2 1) and its tagged vertices. Without a selected face, a plain copy.
CObject3D* DoubleSelectedFaces(CObject3D* o);

// Repairs numbers that are not numbers, in place: a mapping coordinate
// becomes 0; a vertex position drops the vertex with every face using it
// (the arrays rebuilt from the sound faces, unless none is left: then the
// mesh stays, every face tag 0); a placement component becomes 0. Face
// tags end 1 for sound faces, 0 for the others. 1 when anything was
// repaired.
int CleanNaN(CObject3D* o);
// o takes over the vertices, faces and morph keys of `kept` (a copy made
// from it) in place of its own, and kept is released; o's faces are
// relinked.
void AdoptMeshOf(CObject3D* o, CObject3D* kept);

// The clean edit state: modified, every face's tag and selection mark
// cleared, the stored-position box (Mini, Maxi) computed again.
void ResetWO(CObject3D* o);

// The Euler angles in degrees (CMatrix::EulersDegrees) of a matrix's
// rotation part, into the object's rotation (Rot) or into a vector.
void ConvertMatrixToEulers(CMatrix m, CObject3D* o);
void ConvertMatrixToEulersVector(CMatrix m, CVector* v);

// The box (XMin .. ZMax) of the upper slab of the vertices that faces of
// another texture than `texture` use (vertex mark 1; the others 0): y over
// all of them, x and z over those within 1.5 of the highest.
void BoundsDown(CObject3D* o, int texture);

// True when both meshes have the same stream flag, counts, corner indices
// and textures, and bit-for-bit the same stored positions (a comparison
// with a number that is not a number counts as equal).
bool OBJ_Compare(const CObject3D* a, const CObject3D* b);
// Bakes the placement into the vertices, records the box (UnitMin,
// UnitMax, UnitCentre) and maps every vertex into the unit box about the
// origin; an axis of zero extent is only centred.
void OBJScale(CObject3D* o);
// Maps the calculated positions of o back through the box that OBJScale
// recorded on ref, then centres o: its position becomes the average of the
// vertices, which is returned.
CVector OBJRestore(CObject3D* o, const CObject3D* ref);
