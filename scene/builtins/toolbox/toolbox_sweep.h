#pragma once
// Added objects along the shaping path: a copy of a model at the start of
// every segment, or a cross-section figure swept into one tube. New objects
// go to the end of the added table (state 2, the scene group, face tags
// cleared) and are the only ones flagged in WorldObjectSelected; the
// current object does not change. Appends stop when the table is full.
#include "foundation/list.h"
#include "foundation/maths.h"

class CObject3D;
class QOR;

// One copy "SMAPLE%d" (the added count at the call) per segment at its
// start, its up axis across the segment; an inside-out copy for a world
// model whose state is not 0. TOGGLE_SELECTION becomes 1, also when
// nothing was made.
void CreateShapedObjectSampled(QOR& s, const CList<CVector>& path, CObject3D* model);
// The figure (a points in its own plane, x and y across the path) swept
// along the path into "SHAPEDFIG": a ring at every path point but the
// last, joined into a loop when the path ends at its start, else capped at
// both ends (a of 3 or more). The caller's figure is not written. A figure
// of fewer than 2 points makes nothing; a path of fewer than 2 points an
// object without vertices or faces.
void GenerateShapedObjectFromFig(QOR& s, const CList<CVector>& path, const CVector* figure, int a);
