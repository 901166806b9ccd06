#include "animation/skinning.h"

#include <cmath>
#include <cstring>

SkinWeights CleanSkinWeights(const uint16_t bones[4], const float weights[4], int nbBones) {
  SkinWeights s{};
  float sum = 0;
  for (int i = 0; i < 4; i++) {
    const float w = weights[i];
    if (bones[i] >= nbBones || !std::isfinite(w) || w <= 0) continue;
    s.bone[i] = bones[i];
    s.weight[i] = w;
    sum += w;
  }
  if (!(sum > 0) || !std::isfinite(sum)) {
    s = SkinWeights{};
    s.weight[0] = 1;
    return s;
  }
  for (float& w : s.weight) w /= sum;
  return s;
}

void PackBones(CVector2& map2, const uint16_t bones[4]) {
  static_assert(sizeof(CVector2) == 4 * sizeof(uint16_t));
  memcpy(&map2, bones, sizeof map2);
}

void UnpackBones(const CVector2& map2, uint16_t bones[4]) { memcpy(bones, &map2, sizeof map2); }

void SkinMesh(const SkinInput& in, const CMatrix* palette, int nbMatrices, CVector* outPosition, CVector* outNormal) {
  const bool normals = outNormal && in.normal;
  for (int v = 0; v < in.count; v++) {
    const SkinWeights& s = in.weights[v];
    const CVector& p = in.position[v];
    if ((s.bone[0] >= nbMatrices) | (s.bone[1] >= nbMatrices) | (s.bone[2] >= nbMatrices) |
        (s.bone[3] >= nbMatrices)) {
      outPosition[v] = p;
      if (normals) outNormal[v] = in.normal[v];
      continue;
    }
    // The weighted sum of the four whole matrices: straight-line code the
    // compiler turns into vector multiply-adds.
    const float* m0 = palette[s.bone[0]].m;
    const float* m1 = palette[s.bone[1]].m;
    const float* m2 = palette[s.bone[2]].m;
    const float* m3 = palette[s.bone[3]].m;
    float b[16];
    for (int k = 0; k < 16; k++)
      b[k] = s.weight[0] * m0[k] + s.weight[1] * m1[k] + s.weight[2] * m2[k] + s.weight[3] * m3[k];
    outPosition[v] = {p.x * b[0] + p.y * b[4] + p.z * b[8] + b[12], p.x * b[1] + p.y * b[5] + p.z * b[9] + b[13],
                      p.x * b[2] + p.y * b[6] + p.z * b[10] + b[14]};
    if (normals) {
      const CVector& n = in.normal[v];
      outNormal[v] = {n.x * b[0] + n.y * b[4] + n.z * b[8], n.x * b[1] + n.y * b[5] + n.z * b[9],
                      n.x * b[2] + n.y * b[6] + n.z * b[10]};
    }
  }
}
