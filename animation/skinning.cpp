#include "animation/skinning.h"

#include <cmath>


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

void SkinMesh(const SkinInput& in, const CMatrix* palette, int nbMatrices, CVector* outPosition, CVector* outNormal) {
  if (outNormal && in.normal) {
    for (int v = 0; v < in.count; v++)
      SkinOne<true>(in.weights[v], in.position[v], in.normal[v], palette, nbMatrices, outPosition[v], outNormal[v]);
    return;
  }
  CVector unused;
  for (int v = 0; v < in.count; v++)
    SkinOne<false>(in.weights[v], in.position[v], in.position[v], palette, nbMatrices, outPosition[v], unused);
}
