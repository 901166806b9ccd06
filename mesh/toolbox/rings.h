#pragma once
// Vertex mark rings: the open border marked, marks grown ring by ring
// across the faces touching them (by position, so across texture seams),
// rings numbered, and marked vertices or rings moved along an axis. The
// neighbour links must have been computed by the caller.
class CObject3D;

// tag = 1 - tag on every vertex.
void SelectInvert(CObject3D* o);
// Clears every vertex tag, then marks the corners of every open edge with
// their own index + 1 (SelectEdges) or with 1 (SelectEdgesOne).
void SelectEdges(CObject3D* o);
void SelectEdgesOne(CObject3D* o);
// Copies tag into Fixed, then every vertex marked m in the copy gives m to
// the other two corners of each face touching its position: one ring.
void SelectClose(CObject3D* o);
// The unmarked vertices next to those marked t get t + 1; returns their
// count.
int SelectCloseTag(CObject3D* o, int t);
// Adds d to coordinate `axis` (0..2) of every marked vertex.
void MoveSelected(CObject3D* o, int axis, float d);
// Lifts the ring around the marked region along `axis` by its distance to
// the border vertex its mark names (mode even: straight, odd: along the
// axis; mode 2 or more: clamped to 0.8 of the largest) times scale. Returns
// 1 when a ring vertex was met. Marks outside 1..vertex count name no
// border vertex and are skipped.
int MoveLevel(CObject3D* o, int axis, float scale, int mode);
// A new mesh in which the faces whose three corners are selected (Fixed)
// form a piece of their own, with the border vertices doubled; the piece
// stays selected. A plain copy when no face, or every face, is selected.
// The source keeps its geometry; its face tags and vertex tags are
// overwritten. Null for a missing or empty mesh.
CObject3D* DoubleVerticesSelected(CObject3D* o);
