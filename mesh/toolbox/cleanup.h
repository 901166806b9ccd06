#pragma once
// Clean-up and measures of one mesh in place: unused vertices removed,
// thin parts marked, a NaN placement reset, nearly coincident vertices
// snapped together, the faces of marked vertices deleted, the radially
// inverted copy and the shortest edge.
class CObject3D;

// Removes the vertices no face uses; the others keep their order and get
// their new index in tag (mark 1). Faces are renumbered and relinked, the
// morph keys follow the vertices and Modified is set. A mesh whose faces
// name missing vertices is left alone.
void CleanVertices(CObject3D* o);

// Marks (Fixed 1, others 0) every vertex with another vertex of its grid
// cell closer than r whose normal points the opposite way (dot product
// below -0.9): both sides of a thin wall. The vertices are put in ReorderY
// order and paired only within twice its half-width; each vertex's tag
// holds its cell of the 8 x 8 x 8 grid over the radius (every vertex in
// one cell when all lie at the origin); mark is cleared.
void SelectVerticesFromRadiusCLoseAndCompletion(CObject3D* o, float r);

// Resets the NaN components of the placement (Coo, Rot) to 0 and, when
// there was one, repairs the mesh with CleanNaN. True when the placement
// held a NaN; otherwise nothing is touched.
bool CleanNaNCoo(CObject3D* o);

// Snaps, in ReorderY order, every vertex of a window onto an earlier-visited
// vertex closer than 0.94 times the shortest face edge longer than SMALLF3
// (9,400 without faces). Modified is set.
void FitCloseVertices(CObject3D* o);

// Deletes every face that has a corner with a nonzero Fixed, and the
// vertices no kept face uses. When every face would go the mesh stays.
void DeleteVerticesSelected(CObject3D* o);

// A new inside-out copy (Inverse2) whose vertices are moved along their
// direction from the origin to m + (R - d) / (R - m), with d the vertex's
// distance (kept in Mass), R the largest and m the smallest: the outermost
// come to m, the innermost to m + 1. With R equal to m the copy is not
// moved; a vertex at the origin stays there. Null for null.
CObject3D* NegativeMesh(CObject3D* o);

// The shortest face edge longer than SMALLF; 100,000 when there is none.
float minDistanceVerticesFaces(CObject3D* o);
