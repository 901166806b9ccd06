#pragma once
// Removal of the faces that no view of a set sees. Each view turns the
// object so that the viewing direction is the frame's y axis, draws every
// face into a 4096 x 4096 depth grid over the x-z extent keeping the
// nearest depth, and marks as seen every face that shows at least one cell
// at that depth; then only the seen faces remain, with the vertices they
// use (nothing changes when no face is seen). In the first view the faces
// turned away (culled by the cull sign) are kept as well. A view in which
// the object has no extent (or no finite extent) along a grid axis sees
// nothing.
#include "foundation/matrix.h"

class CObject3D;

// The views of the multi-view pass: view n is the base matrix times the
// rotation of these angles in degrees (view 0 and those past the table
// use the base matrix alone).
constexpr int UNSEEN_VIEWS = 37;
extern const float UnseenViewAngles[UNSEEN_VIEWS][3];

// Views 0 .. count - 1 with base matrix M.
void OptimizeUnseenProj(CObject3D* o, const CMatrix& M, float cull, int count);
void OptimizeUnseenProj(CObject3D* o, const CMatrix& M, float cull);
// M = the rotation of the three angles in degrees.
void OptimizeUnseenProj(CObject3D* o, float ax, float ay, float az, float cull);
// The first view alone.
void OptimizeUnseenProj2(CObject3D* o, const CMatrix& M, float cull);
void OptimizeVerticalUpper(CObject3D* o, float cull);
// The frame whose y axis is the direction d (the camera's line of sight:
// normalised target - camera), all views or the first alone.
void OptimizeVerticalUpperView(CObject3D* o, float cull, const CVector& d);
void OptimizeVerticalUpperView2(CObject3D* o, float cull, const CVector& d);
// Six passes from directions around and above the object, then one from
// above: a face stays only if every pass sees it.
void OptimizeVerticalUpperAround(CObject3D* o, float cull);
// The frame of the object's thinnest direction (its oriented box), turned
// toward the side most faces look to.
void OptimizeVerticalUpperOrientation(CObject3D* o, float cull);
// 256 views around the object on a 2048 x 2048 grid, both facings drawn.
// The two last arguments are not used.
void OptimizeVerticalUpper360(CObject3D* o, float unused, int unused2);

// The frame in which direction d is the y axis: positions times it are
// expressed along d.
CMatrix FrameAlong(const CVector& d);
