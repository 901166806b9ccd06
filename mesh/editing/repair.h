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

// The clean edit state: modified, every face's tag and selection mark
// cleared, the stored-position box (Mini, Maxi) computed again.
void ResetWO(CObject3D* o);
