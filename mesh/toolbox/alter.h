#pragma once
// Random alteration of the connected pieces of one mesh (bricks of a wall,
// stones of a pile): each piece moved, or stretched about the model origin,
// along a direction by its own random step of the shared random table.
#include "foundation/maths.h"

class CObject3D;

// Each piece p = 1..G, in the order of its lowest face, draws r and moves
// by ((r mod 20) - 10) * amplitude * direction.
void AlterWorldObject(CObject3D* o, float amplitude, CVector direction);
// Each piece draws r and is stretched by 1 + ((r mod 20) - 10) * amplitude
// along the direction, through the model origin. A zero direction stretches
// nothing (the draws are still taken).
void AlterScaleWorldObject(CObject3D* o, float amplitude, CVector direction);
