#include "effects/quickballs.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "render/api/api.h"

QuickBall QuickBalls[QUICKBALLS_MAX];
int32_t nQuickBalls = 0;
CVector QB_VolumMin{100000, 100000, 100000}, QB_VolumMax{-100000, -100000, -100000};
CVector CST_QUICKBALLS{0.0075f, 0.35f, 0.0f};
float SCALE_QUICKBALLS = 1.0f;
int32_t texture_sprite_quickballs = -1;
float QUICKBALLS_f = 0.15f, QUICKBALLS_a = 1.0f;
int32_t QUICKBALLS_DrawSilhouette = 1, ENVIRONMENT_QUICKBALLS = 0, DiffuseQuickBalls = 0;
int32_t QUICKBALLS_ShaderBlack = -1, QUICKBALLS_ShaderBlackMorph = -1;
int32_t qbtab[QUICKBALLS_MAX];
float qbtabz[QUICKBALLS_MAX];

int QuickBallAdd(float x, float y, float z, float R) {
  if (nQuickBalls < 0 || nQuickBalls >= QUICKBALLS_MAX) return -1;
  QuickBalls[nQuickBalls] = {x, y, z, R};
  const float c[3] = {x, y, z};
  float* lo[3] = {&QB_VolumMin.x, &QB_VolumMin.y, &QB_VolumMin.z};
  float* hi[3] = {&QB_VolumMax.x, &QB_VolumMax.y, &QB_VolumMax.z};
  for (int k = 0; k < 3; k++) {
    if (c[k] < *lo[k]) *lo[k] = c[k];
    if (c[k] > *hi[k]) *hi[k] = c[k];
  }
  nQuickBalls++;
  return 0;
}

void QuickBallReset(float param, bool box) {
  CST_QUICKBALLS = {0.0075f, 0.35f, param};
  nQuickBalls = 0;
  if (box) {
    QB_VolumMin = {100000, 100000, 100000};
    QB_VolumMax = {-100000, -100000, -100000};
  }
}

int QuickBallsKeep(const CMatrix& V, float znear) {
  int n = 0;
  for (int i = 0; i < nQuickBalls; i++) {
    const QuickBall& b = QuickBalls[i];
    const CVector p = CVector{b.x, b.y, b.z} * V;
    if (!(p.z > znear) || !std::isfinite(p.z) || !std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    if (!(b.R > 0.0f) || !std::isfinite(b.R)) continue;
    qbtab[n] = i;
    qbtabz[n] = p.z;
    n++;
  }
  return n;
}

namespace {

// A float's bits turned so that unsigned order is numeric order.
uint32_t key_of(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

}  // namespace

// A stable least-significant-digit radix sort in three passes of 11 bits.
void QZ_Sort(int n) {
  if (n < 2) return;
  static std::vector<uint32_t> keys, keys2;
  static std::vector<int32_t> idx2;
  static std::vector<float> z2;
  keys.resize(size_t(n));
  keys2.resize(size_t(n));
  idx2.resize(size_t(n));
  z2.resize(size_t(n));
  for (int i = 0; i < n; i++) keys[size_t(i)] = key_of(qbtabz[i]);
  uint32_t* kin = keys.data();
  uint32_t* kout = keys2.data();
  int32_t* iin = qbtab;
  int32_t* iout = idx2.data();
  float* zin = qbtabz;
  float* zout = z2.data();
  for (int shift = 0; shift < 33; shift += 11) {
    uint32_t count[2049] = {};
    for (int i = 0; i < n; i++) count[((kin[i] >> shift) & 2047u) + 1]++;
    for (int b = 0; b < 2048; b++) count[b + 1] += count[b];
    for (int i = 0; i < n; i++) {
      const uint32_t at = count[(kin[i] >> shift) & 2047u]++;
      kout[at] = kin[i];
      iout[at] = iin[i];
      zout[at] = zin[i];
    }
    std::swap(kin, kout);
    std::swap(iin, iout);
    std::swap(zin, zout);
  }
  // Three passes leave the result in the scratch tables.
  std::memcpy(qbtab, iin, size_t(n) * 4);
  std::memcpy(qbtabz, zin, size_t(n) * 4);
}

void QuickBallFalloff(uint8_t* rgba) {
  for (int j = 0; j < QUICKBALL_SPRITE_SIZE; j++)
    for (int i = 0; i < QUICKBALL_SPRITE_SIZE; i++) {
      const float a = float(i) / 255.0f - 1.0f, b = float(j) / 255.0f - 1.0f;
      const float d = std::sqrt(a * a + b * b);
      const float q = std::sin((d < 1.0f ? d : 1.0f) * PI / 2.0f);
      const float e = 1.0f - q;
      const uint8_t g = uint8_t(int(255.0f * e * e * e));
      uint8_t* px = rgba + (size_t(j) * QUICKBALL_SPRITE_SIZE + size_t(i)) * 4;
      px[0] = px[1] = px[2] = g;
      px[3] = 255;
    }
}

void INIT_QUICKBALLS(C3DAPI& api) {
  if (api.IsActiveTexture(QUICKBALL_FALLOFF_TEXTURE)) return;
  std::vector<uint8_t> px(size_t(QUICKBALL_SPRITE_SIZE) * QUICKBALL_SPRITE_SIZE * 4);
  QuickBallFalloff(px.data());
  api.CreateTexture(QUICKBALL_FALLOFF_TEXTURE, QUICKBALL_SPRITE_SIZE, QUICKBALL_SPRITE_SIZE, px.data(),
                    QUICKBALL_SPRITE_SIZE, QUICKBALL_SPRITE_SIZE, 0);
}
