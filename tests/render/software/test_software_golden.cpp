// Exact pixels of the software rasteriser: every triangle variant, over
// textures of power-of-two and other sides, wrapped and negative mapping
// coordinates, clipped triangles and each depth mode, drawn from fixed
// random triangles and reduced to one checksum of values and depths per
// case. A change of any pixel or depth bit changes its checksum; the
// checksums were taken from the plain per-pixel filler, so the fast paths
// of the filler are held to its results bit for bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "render/software/software_renderer.h"

namespace {

enum Kind { kFlat, kFlatZ, kMapping, kRGB, kBlend, kBlendDZ, kShade };

struct Case {
  const char* what;
  Kind kind;
  int tw, th;       // texture sides (0: none bound)
  float spread;     // mapping coordinates in -spread..spread
  int zmode;
  bool coo;         // a coordinate buffer installed
  uint64_t golden;  // checksum of values and depth bits
};

uint64_t Checksum(const CSoftwareRenderer& r) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint32_t v) {
    for (int k = 0; k < 4; k++) h = (h ^ ((v >> (8 * k)) & 255)) * 1099511628211ull;
  };
  for (int y = 0; y < r.height; y++)
    for (int x = 0; x < r.width; x++) {
      mix(r.GetValue(x, y));
      const float z = r.GetZ(x, y);
      uint32_t bits;
      memcpy(&bits, &z, 4);
      mix(bits);
      if (r.coo) {
        const CVector2 c = r.GetCoo(x, y);
        memcpy(&bits, &c.x, 4), mix(bits);
        memcpy(&bits, &c.y, 4), mix(bits);
      }
    }
  return h;
}

struct Drawn {
  uint64_t checksum;
  int changed;  // pixels whose value or depth the triangles changed
};

Drawn Draw(const Case& c) {
  constexpr int kW = 97, kH = 83;
  CSoftwareRenderer r;
  r.SetScreen(kW, kH);
  r.AddSurface();
  r.SetRenderTarget(0);
  r.SetParams(1, c.zmode);
  if (c.coo) r.coo = new CVector2[size_t(kW) * kH];
  r.Clear(0, c.zmode == 1 ? 0.5f : r.zfar);
  r.zmin = 1.2f, r.zmax = 2.6f;
  std::mt19937 rng(23);
  std::vector<uint8_t> texels(size_t(std::max(c.tw * c.th, 1)) * 4);
  for (uint8_t& t : texels) t = uint8_t(rng());
  // Some fully opaque and fully clear texels, for the alpha rules' ends.
  for (size_t k = 0; k < texels.size(); k += 7) texels[k] = k % 2 ? 255 : 0;
  if (c.tw > 0) r.texture = texels.data(), r.tex_w = c.tw, r.tex_h = c.th;
  std::uniform_real_distribution<float> px(-20, kW + 20), py(-20, kH + 20), pz(0.3f, 3.0f), d(-30, 30);
  std::uniform_real_distribution<float> t(-c.spread, c.spread), col(0, 1);
  for (int i = 0; i < 400; i++) {
    const float cx = px(rng), cy = py(rng);
    CVector p{cx, cy, pz(rng)}, q{cx + d(rng), cy + d(rng), pz(rng)}, s{cx + d(rng), cy + d(rng), pz(rng)};
    // A few depths at or behind the eye, and both windings.
    if (i % 37 == 0) p.z = 0;
    if (i % 41 == 0) q.z = -0.5f;
    if (i % 2) std::swap(q, s);
    const CVector2 tp{t(rng), t(rng)}, tq{t(rng), t(rng)}, ts{t(rng), t(rng)};
    const int value = int(rng());
    switch (c.kind) {
      case kFlat: r.Flat({p.x, p.y}, {q.x, q.y}, {s.x, s.y}, value, p.z); break;
      case kFlatZ: r.PrimitiveFlatZ(p, q, s, value); break;
      case kMapping: r.PrimitiveFlatMapping(p, q, s, tp, tq, ts, -1); break;
      case kRGB: r.PrimitiveFlatMappingRGB(p, q, s, tp, tq, ts, -1); break;
      case kBlend: r.PrimitiveFlatMappingRGBBlend(p, q, s, tp, tq, ts, -1); break;
      case kBlendDZ: r.PrimitiveFlatMappingRGBBlendDZ(p, q, s, tp, tq, ts, -1); break;
      case kShade: {
        // Drawn one by one: the order in which a call's arguments are
        // evaluated is the compiler's choice, and every compiler must draw
        // the same colours. The last corner's colour is drawn first.
        const CVector cs{col(rng), col(rng), col(rng)};
        const CVector cq{col(rng), col(rng), col(rng)};
        const CVector cp{col(rng), col(rng), col(rng)};
        r.PrimitiveRGBBlendDZ(p, q, s, cp, cq, cs, 0);
        break;
      }
    }
  }
  int changed = 0;
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) changed += r.GetZ(x, y) != (c.zmode == 1 ? 0.5f : r.zfar) || r.GetValue(x, y) != 0;
  return {Checksum(r), changed};
}

TEST(SoftwareGolden, EveryVariantPixelForPixel) {
  const Case cases[] = {
      {"flat", kFlat, 0, 0, 0, 0, false, 0x27c21c431feb222eull},
      {"flat, always", kFlat, 0, 0, 0, 2, false, 0xfd6ab48916229b24ull},
      {"flat z", kFlatZ, 0, 0, 0, 0, false, 0xf67db10eb6246096ull},
      {"flat z, greater", kFlatZ, 0, 0, 0, 1, false, 0x6a11220842d0cf6dull},
      {"flat z under a bound texture", kFlatZ, 8, 8, 0, 0, false, 0xdcaf61518b3f5621ull},
      {"alpha map 16 x 16", kMapping, 16, 16, 2, 2, false, 0xc28b8ae4da9d0d3dull},
      {"alpha map 5 x 3, wide coordinates", kMapping, 5, 3, 40, 0, false, 0xf4a01fa3239e687eull},
      {"alpha map, no texture", kMapping, 0, 0, 2, 0, false, 0x9022626a1980432cull},
      {"colour 64 x 64", kRGB, 64, 64, 1, 0, false, 0x69d5de6d1c0e5599ull},
      {"colour 64 x 64, always", kRGB, 64, 64, 3, 2, false, 0xdb7c43539989d5aaull},
      {"colour 13 x 7", kRGB, 13, 7, 3, 0, false, 0x6ecb4b07313b9951ull},
      {"colour 1 x 1", kRGB, 1, 1, 1, 0, false, 0xf3c34fa16e380d48ull},
      {"colour, far coordinates", kRGB, 32, 16, 5e4f, 0, false, 0xa4f7da38109a016bull},
      {"colour, coordinates past the int range", kRGB, 32, 16, 1e8f, 0, false, 0x0b1cd103157cb5a2ull},
      {"colour into a coordinate buffer", kRGB, 16, 16, 2, 0, true, 0x0f9f157668da76e7ull},
      {"average 64 x 64", kBlend, 64, 64, 2, 0, false, 0x00a63fea2bc10d2bull},
      {"average 6 x 10, greater", kBlend, 6, 10, 2, 1, false, 0x72a7132b96d01d80ull},
      {"average in a depth range", kBlendDZ, 64, 64, 2, 0, false, 0xfb8b8522eb549fd5ull},
      {"shaded in a depth range", kShade, 0, 0, 0, 0, false, 0x879f46efa8ebccbeull},
      {"shaded under a bound texture", kShade, 4, 4, 0, 2, false, 0x1f0e8eacdf33027aull},
  };
  for (const Case& c : cases) {
    const Drawn got = Draw(c);
    char hex[32];
    snprintf(hex, sizeof hex, "0x%016llx", (unsigned long long)got.checksum);
    EXPECT_EQ(got.checksum, c.golden) << c.what << ": " << hex;
    EXPECT_GT(got.changed, 1000) << c.what;
  }
}

}  // namespace
