#include "effects/sprites.h"

#include <cmath>
#include <cstring>

SpriteRecord SpriteList[SPRITE_MAX];
int32_t nSpriteList = 0;

namespace {

constexpr float kDegToRad = 0.017453294f;

// The name as stored: at most 63 characters.
void copy_name(char* dst, const char* src) {
  size_t n = 0;
  while (src && n < SPRITE_NAME - 1 && src[n]) n++;
  std::memcpy(dst, src, n);
  std::memset(dst + n, 0, SPRITE_NAME - n);
}

}  // namespace

uint32_t SpriteNameKey(const char* name) {
  uint32_t key = 0;
  bool ended = !name;
  for (int i = 0; i < 4; i++) {
    const uint8_t c = ended ? 0 : uint8_t(name[i]);
    if (c == 0) ended = true;
    key = (key << 8) | c;
  }
  return key;
}

int SpriteAdd(const char* name, int nt, float u1, float v1, float u2, float v2) {
  if (nSpriteList < 0 || nSpriteList >= SPRITE_MAX) return -1;
  SpriteRecord& s = SpriteList[nSpriteList];
  s = SpriteRecord{};
  copy_name(s.name, name);
  s.nameKey = SpriteNameKey(s.name);
  s.texture = nt;
  s.texU1 = u1;
  s.texV1 = v1;
  s.texU2 = u2;
  s.texV2 = v2;
  return nSpriteList++;
}

int getSpriteNum(const char* name) {
  if (!name) return -1;
  char cut[SPRITE_NAME];
  copy_name(cut, name);
  const uint32_t key = SpriteNameKey(cut);
  for (int i = 0; i < nSpriteList; i++)
    if (SpriteList[i].nameKey == key && std::strcmp(SpriteList[i].name, cut) == 0) return i;
  return -1;
}

const SpriteRecord* SpriteById(int id) { return id >= 0 && id < nSpriteList ? &SpriteList[id] : nullptr; }

int SpriteBend(const SpriteRecord& s, float x, float y, int def, float R, float wide, float angle, float rot,
               int first, SpriteQuad* out, int cap) {
  if (def <= 0 || first < 0 || first >= def || cap <= 0) return 0;
  const float sg = angle < 0 ? -1.0f : 1.0f;
  const float A = std::fabs(angle) * kDegToRad;
  const float ox = x - sg * R;
  const float ri = R - wide / 2.0f, ro = R + wide / 2.0f;
  const float step = A / float(def);
  const float cr = std::cos(rot * kDegToRad), sr = std::sin(rot * kDegToRad);
  auto point = [&](float th, float rho, float& px, float& py) {
    const float lx = ox + sg * rho * std::cos(th) - x;
    const float ly = -rho * std::sin(th);
    px = x + lx * cr + ly * sr;
    py = y - lx * sr + ly * cr;
  };
  const int n = def - first < cap ? def - first : cap;
  for (int q_at = 0; q_at < n; q_at++) {
    const int i = first + q_at;
    const float t0 = float(i) * step, t1 = float(i + 1) * step;
    SpriteQuad& q = out[q_at];
    // Inner and outer edges swap on the mirrored side so the image is not
    // mirrored.
    const float r0 = sg > 0 ? ri : ro, r1 = sg > 0 ? ro : ri;
    point(t1, r0, q.x[0], q.y[0]);
    point(t1, r1, q.x[1], q.y[1]);
    point(t0, r1, q.x[2], q.y[2]);
    point(t0, r0, q.x[3], q.y[3]);
    q.u1 = s.texU1;
    q.u2 = s.texU2;
    q.v1 = s.texV2 + (s.texV1 - s.texV2) * float(i + 1) / float(def);
    q.v2 = s.texV2 + (s.texV1 - s.texV2) * float(i) / float(def);
  }
  return n;
}
