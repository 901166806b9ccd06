#pragma once
// Boxes, light words and ray tests of the scene's objects.
#include "foundation/maths.h"
#include "mesh/bounds.h"

class CObject3D;

// The light block of a mesh (CObject3D::Params): six light numbers for
// static lighting, three forced-light words, six near lights of an added
// object. -1 is no light, -666 the sun.
constexpr int LIGHT_BLOCK_WORDS = 32;
constexpr int LIGHT_BLOCK_LIGHTS = 0;
constexpr int LIGHT_BLOCK_FORCED = 6;
constexpr int LIGHT_BLOCK_NEAR = 9;
constexpr int LIGHTS_PER_OBJECT = 6;
constexpr int LIGHT_NONE = -1;
constexpr int LIGHT_SUN = -666;

// Distance from `from` along the ray towards `to` to the first face of o
// (its calculated positions); FIRST_HIT_MISS when there is none.
constexpr float FIRST_HIT_MISS = 10000.0f;
float FirstHit(const CObject3D* o, const CVector& from, const CVector& to);

