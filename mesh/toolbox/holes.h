#pragma once
// Hole closing and border-loop bridging on the open borders of a mesh.
//
// An open edge is one whose neighbour index (after SetF012Near, which finds
// neighbours by position) is -1. Outlines are chained from the open edges
// by the nearest-start walk: from the current end, the free edge whose
// first vertex lies nearest is taken next, so small gaps and split vertices
// are crossed; the outline closes when the first edge's start is the
// nearest start left.
//
// Vertex fields: Fixed is the vertex mark (non-zero takes part), Calc the
// saved position while a hole is flattened and the transformed position
// read by the bridge.
class CObject3D;
struct CFigure;
struct CVector;

// Closes the hole outlined by the marked vertices' open edges with a patch
// of separate vertices (Fixed 1, faces tag2 1, the border faces' texture)
// appended to the mesh. The outline is flattened onto the plane of the
// border faces' thinnest box axis, turned by the sign of s, first; with keep
// the border stays flattened, else it and the patch take their positions
// back. 0 when patched; 1 when nothing was done (fewer than three marked
// vertices, no marked open edge, s == 0, an outline that does not close, a
// refused or failed triangulation), the geometry then as it was.
int CloseObjectSelectedVertex(CObject3D* object, float s, bool keep);

// Chains every open edge of the mesh into one closed outline of vertex
// indices (emptied first); false when there is no open edge or the outline
// does not close. Clears the face tags.
bool CalculateFigureClosingEdges(CObject3D* object, CFigure* figure);

// The bridge between the closed border outlines of a and b (transformed
// positions, which must be current), triangulated as one ring seen along
// -n; a new mesh, or null when an outline does not close or the
// triangulation fails or does not fit.
CObject3D* CalulatejonctionReplace(CObject3D* a, CObject3D* b, const CVector& n);

// Removes the faces with two or three open edges (and the vertices only
// they use). Sets Modified.
void DeleteDoubleEdgesVoid(CObject3D* object);

// Marks (Fixed 1, all others 0) the vertices on the boundary between the
// faces with a non-zero tag and the rest, on both sides of it.
void Tag2VerticesWithSelected(CObject3D* object);
