#pragma once
// Thickness for open surfaces: an inside-out copy pushed along one axis by
// a depth that grows ring by ring from the open border, whose border stays
// on the surface's own border, then welded to it.
class CObject3D;

// The completed solid (copy, welds, smoothing, mapping kept) replaces o's
// arrays in place; name and placement stay. An axis outside 0..2, or a
// step that leaves no face, changes nothing.
void CompleteThickness(CObject3D* o, int axis);
// Appends the pushed inside-out copy of o to o (no weld).
void MakeThicknessScanLess(CObject3D* o, int axis);
// Short tags (mark) 1 on the corners of f's neighbours that lie within
// f's coefficient of its centre; size averaged over those neighbours.
void setTemp(CObject3D* copy, int f, float& size);

// The inside-out copy pushed frontier by frontier from the border (an
// initial 0.3 x mean border edge, then 0.8, 0.72, ... of each frontier's
// distance from its border vertex; mode as MoveLevel takes it) and
// appended; MakeThicknessScan leaves the copy's faces and interior
// vertices selected and o's own cleared.
void MakeThicknessScan(CObject3D* o, int axis, int mode);
void MakeThicknessScanLessOld(CObject3D* o, int axis);

// A new object: the welded surface, its copy moved t along the normals
// (t = k times the shortest edge above SMALLF3) and turned inside out (the
// selected faces), and two rim faces for every open edge. Null when the
// weld leaves no face. o's face corner mapping is refreshed.
CObject3D* MakeThickNessRaw(CObject3D* o, float k);
// The same after turning o inside out when its state field is 0; o is
// turned back when there is no result.
CObject3D* MakeThickNess(CObject3D* o, float k);

// The shared steps of the thickness builders.
// +1 when more than half of o's vertex normals point towards -axis, else -1.
int ThicknessPushSign(const CObject3D& o, int axis);
// Vertex marks (tag) 0, then 1 on both ends of every open edge (a negative
// neighbour index; the links must be set).
void MarkOpenBorder(CObject3D* o);
// Levels 2, 3, ... from the border marks (the selection rings of
// mesh/toolbox/rings); returns the last level called
// (0 when no vertex is marked).
int RingLevels(CObject3D* o);
