#pragma once
// Box tests and small mesh routines of the toolbox: the overlap of two
// axis-aligned boxes, boxes over vertex subsets, the vertical drop of the
// selected vertices, a wrap into one period, a copy without fringe faces
// and the largest edge-connected patch.
#include "foundation/maths.h"

class CObject3D;

// False when on some axis both corners of B lie strictly above A's maximum
// or strictly below A's minimum. Touching boxes overlap; B's corners may
// come in either order, A's may not. _BoxBox and _BoxBoxK are the same test.
bool TBoxBox(const CVector& minA, const CVector& maxA, const CVector& minB, const CVector& maxB);
bool _BoxBox(const CVector& minA, const CVector& maxA, const CVector& minB, const CVector& maxB);
bool _BoxBoxK(const CVector& minA, const CVector& maxA, const CVector& minB, const CVector& maxB);

// The object's box (XMin .. ZMax) grown to hold p.
void GrowBox(CObject3D* o, const CVector& p);

// The box of the model positions of the vertices with a nonzero mark, with
// model y below `limit`, with model y above `limit`. The empty box is
// min (1e7, 1e7, 1e7), max (-1e7, -1e7, -1e7).
void BoxTag(CObject3D* o, CVector& mini, CVector& maxi);
void BoxY(CObject3D* o, CVector& mini, CVector& maxi, float limit);
void BoxYP(CObject3D* o, CVector& mini, CVector& maxi, float limit);

// Moves the selected vertices vertically, together, so that the lowest of
// them comes to the object's lowest level.
void SetToUpper(CObject3D* o);

// The value wrapped into one period: a value >= 0 into [0, period] (a
// positive multiple gives the period), a negative one into [0, period).
// A period that is not positive, a value or period that is not a number,
// and a value so far beyond the period that a step of it changes nothing
// answer the value as it is.
float modulo(float value, float period);

// A new object without the faces that have two or three open edges; a
// plain copy when that leaves nothing. Sets o's face tags and neighbours.
CObject3D* Cleaner(CObject3D* o);

// Numbers the edge-connected patches 1, 2 ... in the face tags (and their
// low 16 bits in the group numbers), marks the vertices of the largest one
// (the first of equals) and answers its number; -1 without faces.
int TagWithNeartoNear(CObject3D* o);
