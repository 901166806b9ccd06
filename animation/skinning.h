#pragma once
// Skinning on the processor: every vertex blended by up to four bone
// matrices of a tree's palette. Used where the palette is too large for the
// skinned effect (more than SKIN_PALETTE_MAX bones) and by the player.
//
// Stored weights come from scene packages and scripts. CleanSkinWeights
// turns them into what drawing may trust: bones within the palette, finite
// non-negative weights that sum to 1. The stored values stay as they were.
#include <cstdint>

#include "foundation/maths.h"
#include "foundation/matrix.h"

// Matrices the skinned effect's palette holds.
constexpr int SKIN_PALETTE_MAX = 256;

struct SkinWeights {
  uint16_t bone[4];
  float weight[4];
};

// Bones at or past nbBones (and past 65,535) and weights that are NaN,
// infinite or negative are dropped; the rest are scaled to sum 1. With
// nothing left the vertex follows bone 0 alone.
SkinWeights CleanSkinWeights(const uint16_t bones[4], const float weights[4], int nbBones);

// The four bone indices of a skinned vertex lie in the 8 bytes of its second
// texture coordinate pair, as uint16 each.
void PackBones(CVector2& map2, const uint16_t bones[4]);
void UnpackBones(const CVector2& map2, uint16_t bones[4]);

struct SkinInput {
  const CVector* position;
  const CVector* normal;  // may be null: no normals are written
  const SkinWeights* weights;  // cleaned against the palette's size
  int count;
};

// out position = sum of w_i (p x M_i), out normal the same with the 3 x 3
// part only (not renormalised). Bones must be below nbMatrices (cleaned
// weights are); a vertex naming another is written unskinned.
void SkinMesh(const SkinInput& in, const CMatrix* palette, int nbMatrices, CVector* outPosition, CVector* outNormal);
