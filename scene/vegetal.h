#pragma once
// A tree of the scene's vegetation as the lighting sees it: where it
// stands, its level meshes with their textures, its parameters and its
// box. The vegetation generator fills these from the package's
// VegetalRecord; the lighting reads them and keeps the box.
#include <cstdint>

#include "foundation/maths.h"

class CObject3D;

constexpr int VEGETAL_LEVELS = 10;

// The per-tree parameters: the level count first, the shadow field sixth
// (positive for trees that cast shadows), the size the shadow maps compare
// with 3.0 and the texture number of each level.
struct CVegetalParams {
  int32_t Levels = 0;
  float Height = 0, Width = 0, Density = 0, Spread = 0;
  float Shadow = 0;
  float Size = 0;
  int32_t LevelTextures[VEGETAL_LEVELS] = {};
};

class CVegetal {
 public:
  CVector Position{0, 0, 0};
  CObject3D* Levels[VEGETAL_LEVELS] = {};
  CVegetalParams Params;
  CVector BoxMin{0, 0, 0}, BoxMax{0, 0, 0}, Centre{0, 0, 0};
  CVector OffsetMin{0, 0, 0}, OffsetMax{0, 0, 0};  // the box relative to Position
  uint8_t BoxReady = 0;                             // 1 while the box is current
  int32_t NoShadow = 0;                             // 1: left out of the sun's shadows
};
