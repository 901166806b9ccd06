#pragma once
// Small vertex tools of the editor: a nudge of one welded corner, an
// inflate with a linear fall-off, the merge of a placed mesh into another's
// frame, the wrap-around placement over a repeating range, and the
// unwelded copy.
#include "foundation/maths.h"

class CObject3D;

// Every vertex whose Stok lies within squared distance SMALLF of P moves by
// s D. Normals and Modified stay.
void Decalouz(CObject3D* obj, CVector P, CVector D, float s);
// Vertices whose world position lies within R of O push out along their
// normals by A (1 - g / R); coincident vertices (squared distance below
// SMALLF) take every push of their group. Modified is set, normals stay.
void InflateObj(CObject3D* obj, CVector O, float R, float A);
// The added mesh S, placed in the world, expressed in T's frame and
// appended to T. S is changed and stays the caller's.
void AddCalc(CObject3D* T, CObject3D* S);
// Kind 0 / 1: a wrap along x at the range end B / start A; 2 / 3 the same
// along z. True when the object moved by one period.
bool XZWarpObject(CObject3D* obj, CVector& A, CVector& B, int kind);
// A new mesh whose every face has three vertices of its own (whole copies
// of its corners), with the source's placement and settings.
CObject3D* FacesVertices(CObject3D* S);
