#pragma once
// Work inside the connected face groups of a mesh (every leaf of a plant,
// every stone of a wall): group-local mapping, and scaling or turning each
// group about its own pivot. The scaling operations split the mesh into
// the selected part (grouped and changed) and the kept part, and merge them
// back with the kept faces first.

class CObject3D;

// Planar coordinates 0..1 per group in the frame of its longest box axis
// (turned upward) and its face normal: into the texture coordinates for
// mode 0, into the second position (Calc2, with z 0) otherwise. A negative
// mode groups through coincident positions, any other through shared
// vertices; only selected faces when some are. The local positions are
// left in Calc. A group without extent across one axis gets 0 there, and
// vertices in no group keep what they had. Answers G + 1.
int MappingInsideGroups(CObject3D* o, int mode);
// Pulls every group's texture coordinates toward their average by SMALLF2,
// to keep clear of the edges of a clamped tile.
void AdaptToClamp2(CObject3D* o);

// Scales each group by s about its pivot: mode 0 the vertex centroid, mode
// 3 the corner centroid of its faces, modes 1 and 2 the centroid of its
// vertices whose texture v (mode 2: group-local height) passes 0.94 in its
// tile, face by face (a group without such vertices stays).
void BasicScaleInsideObjects(CObject3D* o, float s, int mode);
// The same with a factor per group of 0.5 s (1 + k / 1000), k drawn from
// the shared random table (G + 2 draws).
void BasicScaleInsideObjectsRandom(CObject3D* o, float s, int mode);
// Scales each group by s about (centroid x, lowest y when `end` is
// nonzero, else highest y, centroid z).
void BasicScaleInsideObjectsVertical(CObject3D* o, float s, int end);
void BasicScaleInsideObjectsRandomVertical(CObject3D* o, float s, int end);
// Turns each group of a welded copy about the vertical through its vertex
// centroid by (1 + k / 1000) x angle / 2 degrees, or with perVertex each
// vertex by the turn that lays its normal flat (about normal x flattened
// normal, the axis as it comes).
void BasicRotationInsideObjectsRandom(CObject3D* o, float angle, int perVertex);
// Moves each selected group by what its pivot (the mean of its vertices
// with v below 0.05 when `low` is set) gets when the mesh is stretched so
// that its farthest vertex moves out by dx, dy, dz; groups keep their size.
// Nothing or everything selected: nothing changes.
void ScaleKeepingInsideObjectsBasic(CObject3D* o, float dx, float dy, float dz, int low);
// Tilts each group with selected faces about its texture-top end, halfway
// toward its face normal (only its top vertices when topOnly is set).
void HorizontalInsideGroups(CObject3D* o, int topOnly);
