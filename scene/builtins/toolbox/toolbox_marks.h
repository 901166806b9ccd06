#pragma once
// The scene side of the skeleton extractions, the selection boxes and the
// attribute lines: marks and boxes appended to the scene's tables, each
// append checked for room (a full table takes nothing more).
class CObject3D;
class QOR;

// The skeleton of mesh by edge flips (mesh/toolbox/medial_axis.h): each
// segment whose half-length passes the middle of the shortest and longest
// gets a "POINTER" added object. Returns the number of segments.
int ObjectMedialAxis(QOR& s, CObject3D* mesh, int inside, bool shift);
// The skeleton by vertex removal, merged when merge is on: each segment
// longer than a seventh of the longest (with shift: than (4 x shortest +
// longest) / 5) gets a "POINTER" and a "NODE" added object. Returns the
// number of segments.
int ObjectMedialAxis2(QOR& s, CObject3D* mesh, int inside, bool merge, bool shift);

// The selection boxes of mesh o (mesh/toolbox/selection_boxes.h) with the
// scene's selection unit (FaceSelectionMode); a world object's box is seen
// from inside when o has a state. With shift the box goes to the end of the
// world table (no box when it is full) and o stays.
enum class SelectionBoxKind { Axis, Oriented, Horizontal };
void PastaBox(QOR& s, CObject3D* o, SelectionBoxKind kind, bool shift);
// The point cloud's selected points leave it into a box appended to the
// added table; nothing changes when the table is full.
void PCPastaBox(QOR& s, CObject3D* o);

// Adds line to the attribute text of every added object whose first face
// has texture `texture`, unless it already holds it. A text that would
// outgrow 4,095 characters stays as it is (logged).
void AddStr2AnimScript(QOR& s, int texture, const char* line);
