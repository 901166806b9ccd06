#pragma once
// The quickball draw and its rows: the spheres of the list laid as soft
// sprites into a density image on secondary surface 6, then one screen
// quad per sphere, nearest last, through a look effect that turns the
// density's gradient into a normal and a texture offset.
#include "foundation/maths.h"

// The quad batch and the three look effects, made once.
void QuickballsDrawInit();
// Draws the list with look 0 (plain), 1 (smoke), 2 (cloud) or -1 - n
// (script effect slot n), colour texture nt, light direction and alpha a.
// The number of quads queued; 0 (nothing drawn) without secondary surface 6.
int DrawQuickballs(int look, int nt, const CVector& light, float a);
// Binds quickballDraw, quickballSmokeDraw, quickballCloudDraw and
// quickballOwnerDraw.
void QuickballDrawBuiltinsInstall();
