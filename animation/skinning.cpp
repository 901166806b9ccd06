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
  for (int v = 0; v < in.count; v++) {
    const SkinWeights& s = in.weights[v];
    // The blended upper 3 x 4 part of the four matrices.
    float b[12] = {};
    bool ok = true;
    for (int i = 0; i < 4; i++) {
      const float w = s.weight[i];
      if (w == 0) continue;
      if (s.bone[i] >= nbMatrices) {
        ok = false;
        break;
      }
      const float* m = palette[s.bone[i]].m;
      for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) b[3 * r + c] += w * m[4 * r + c];
      b[9] += w * m[12];
      b[10] += w * m[13];
      b[11] += w * m[14];
    }
    const CVector& p = in.position[v];
    if (!ok) {
      outPosition[v] = p;
      if (outNormal && in.normal) outNormal[v] = in.normal[v];
      continue;
    }
    outPosition[v] = {p.x * b[0] + p.y * b[3] + p.z * b[6] + b[9], p.x * b[1] + p.y * b[4] + p.z * b[7] + b[10],
                      p.x * b[2] + p.y * b[5] + p.z * b[8] + b[11]};
    if (outNormal && in.normal) {
      const CVector& n = in.normal[v];
      outNormal[v] = {n.x * b[0] + n.y * b[3] + n.z * b[6], n.x * b[1] + n.y * b[4] + n.z * b[7],
                      n.x * b[2] + n.y * b[5] + n.z * b[8]};
    }
  }
}
