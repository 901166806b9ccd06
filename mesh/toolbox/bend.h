#pragma once
// Whole-mesh deformations: a cylindrical wrap of the longer horizontal side
// and stepwise stretches of what lies above or below the selected vertices;
// and the unsetting of a mesh from its oriented box.

#include <span>

#include "foundation/maths.h"

class CObject3D;

// Centres the mesh on its box (the object's position takes the offset) and
// wraps its length along x (axisChoice x dx > axisChoice x dz) or z onto an
// arc of `angle` degrees about a horizontal axis, 33 key frames blended
// linearly; the height becomes the distance inward from the radius
// length / 3. A mesh without extent along the chosen axis does not move.
void ApplyCylindrical(CObject3D* o, float angle, int axisChoice);
// Lengthens what lies above (StretchDown) or below (StretchUp) the mean
// height of the selected vertices by 10 % per step, in up to 16 steps
// spaced a selection height apart; every vertex selection is cleared. No
// selection, or one without height, moves nothing. Answers the number of
// steps taken.
int StretchDown(CObject3D* o);
int StretchUp(CObject3D* o);

// Turns the mesh about the centre of the oriented box of its selected
// vertices (else faces, else the whole mesh) so that the box's axes become
// x, y and z; the points the caller gives (the pivots of the mesh's bone
// tree) turn with it. A mesh left without faces by the cleaning of invalid
// numbers stays, and so do the points.
void UnsetFromOrientedBox(CObject3D* o);
void UnsetFromOrientedBox(CObject3D* o, std::span<CVector* const> pivots);
