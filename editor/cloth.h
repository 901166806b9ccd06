#pragma once
// One frame of a piece of cloth prepared by the scene's cloth set-up: the
// pinned vertices follow the wearer's bone nearest to them, the free ones
// fall under a constant gravity, the edges are pulled back towards their
// rest lengths and vertices that end up inside the wearer's body are pushed
// out to its surface, then the cloth is drawn. The body is two depth grids
// made on the CPU (nearest and farthest depth along z over its x-y extent,
// with the body face seen there). Four sub-steps a call.
#include <cstdint>
#include <vector>

#include "foundation/matrix.h"

class CObject3D;
class CSoftwareRenderer;
class QOR;

// The body grids: target 0 the nearest depth, target 1 the farthest, 256 x
// 256 cells, made on the first call that has a wearer.
extern CSoftwareRenderer SoftRender;
constexpr int CLOTH_GRID = 256;
// The cloth's placement of the last drawing.
extern CMatrix Mobj;

// The body box of the last call with a wearer (min, max of its posed
// vertices).
struct ClothBody {
  CVector min{1000000, 1000000, 1000000}, max{-1000000, -1000000, -1000000};
};
extern ClothBody ClothBodyBox;

// The contact marks of the cloth's faces (1 where a corner met a steep body
// face in the last sub-step with a wearer); the face texture numbers stay
// the cloth's own. Empty before the first step with a wearer.
const std::vector<uint8_t>& ClothContactMarks(const CObject3D* cloth);
// Forgets the marks of a cloth that is deleted.
void ForgetClothMarks(const CObject3D* cloth);

void do_clothing(QOR& scene, CObject3D* cloth);
