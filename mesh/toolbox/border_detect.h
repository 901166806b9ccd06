#pragma once
// Tile border regularisation of a roughly rectangular horizontal patch (a
// terrain tile in the x-z plane, y up): the open border pushed onto the four
// sides of the box, the vertices near the corners pinned to the corners at
// one height, and the profiles of the minimum-x and minimum-z sides copied
// from the maximum-x and maximum-z sides.
class CObject3D;

// One pass. keep 0 moves the border onto the box sides; any other value
// leaves it where it is. `level` is not read.
void BordersDetectLow(CObject3D* o, float level, int keep);
// Eight passes, each from the result of the one before.
void BordersDetect(CObject3D* o, float level, int keep);
