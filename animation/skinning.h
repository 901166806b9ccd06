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
#include "mesh/skin_bones.h"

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

// The blend of one vertex: out = p x B and the normal through B's 3 x 3
// part, B the weighted sum of the four whole matrices (straight-line code
// the compiler turns into vector multiply-adds). A vertex naming a bone
// past the palette is written unskinned. Inline: the loops over meshes of
// other layouts (SkinVerticesWith) share it.
template <bool Normals>
inline void SkinOne(const SkinWeights& s, const CVector& p, const CVector& n, const CMatrix* palette, int nbMatrices,
                    CVector& outP, CVector& outN) {
  if ((s.bone[0] >= nbMatrices) | (s.bone[1] >= nbMatrices) | (s.bone[2] >= nbMatrices) |
      (s.bone[3] >= nbMatrices)) {
    outP = p;
    if (Normals) outN = n;
    return;
  }
  const float* m0 = palette[s.bone[0]].m;
  const float* m1 = palette[s.bone[1]].m;
  const float* m2 = palette[s.bone[2]].m;
  const float* m3 = palette[s.bone[3]].m;
  float b[16];
  for (int k = 0; k < 16; k++)
    b[k] = s.weight[0] * m0[k] + s.weight[1] * m1[k] + s.weight[2] * m2[k] + s.weight[3] * m3[k];
  const CVector q = p;
  outP = {q.x * b[0] + q.y * b[4] + q.z * b[8] + b[12], q.x * b[1] + q.y * b[5] + q.z * b[9] + b[13],
          q.x * b[2] + q.y * b[6] + q.z * b[10] + b[14]};
  if (Normals) {
    const CVector m = n;
    outN = {m.x * b[0] + m.y * b[4] + m.z * b[8], m.x * b[1] + m.y * b[5] + m.z * b[9],
            m.x * b[2] + m.y * b[6] + m.z * b[10]};
  }
}

// The same blend over records of a mesh in place: for each v of 0 .. count
// - 1, at(v) gives the record, weightsOf(record) its cleaned weights, and
// the record's position and normal (pos, nor members) are blended into
// its transformed ones (outPos, outNor members).
template <class Record, class Weights>
void SkinRecords(Record* records, int count, Weights&& weightsOf, const CMatrix* palette, int nbMatrices,
                 CVector Record::*pos, CVector Record::*nor, CVector Record::*outPos, CVector Record::*outNor) {
  for (int v = 0; v < count; v++) {
    Record& r = records[v];
    SkinOne<true>(weightsOf(r), r.*pos, r.*nor, palette, nbMatrices, r.*outPos, r.*outNor);
  }
}
