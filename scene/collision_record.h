#pragma once
// The last collision record: what the latest collision query of a script
// found (its point, normal, face and object) and the result vector it
// computed. The collision built-ins write it; pointI, normalI, faceI,
// worldI, addedI and resultI read it back.
#include <cstdint>

#include "foundation/maths.h"

struct CollisionRecord {
  CVector point{0, 0, 0};
  CVector normal{0, 0, 0};
  int32_t face = -1;
  int32_t world = -1;  // world object hit, or -1
  int32_t added = -1;  // added object hit, or -1
  CVector result{0, 0, 0};
  float ratio = 0;  // the hit's distance from the segment start over its length
};

extern CollisionRecord LastCollision;
