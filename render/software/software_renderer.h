#pragma once
// An off-screen rasteriser on the CPU: up to 16 surfaces of pixels (a
// value and a depth each), one of them the drawing target, filled
// triangles in seven variants over one span filler, a square dot, lines
// and text in a built-in 7 x 9 font. It never touches the 3D API; the
// bakers of vegetation shadow maps and height maps draw with it.
#include <array>
#include <cstdint>

#include "foundation/maths.h"

struct SoftPixel {
  uint32_t value;  // a colour: alpha 24-31, red 16-23, green 8-15, blue 0-7; or a plain number
  float z;         // depth of what was drawn last
};

// Flags of the span filler.
enum : int {
  FILL_COORDS = 0x1,
  FILL_COLOURS = 0x8,
  FILL_WEIGHTED = 0x10,
  FILL_ALPHAMAP = 0x20,
  FILL_AVERAGE = 0x40,
  FILL_ZRANGE = 0x80,
  FILL_SHADE = 0x100,
};

constexpr int SOFT_SURFACES = 16;

// The kinds of SetParams(kind, value) and the depth modes kind
// SOFT_PARAM_DEPTH takes.
enum : int { SOFT_PARAM_DEPTH = 1 };
enum : int { SOFT_DEPTH_LESS = 0, SOFT_DEPTH_GREATER = 1, SOFT_DEPTH_ALWAYS = 2 };

class CSoftwareRenderer {
 public:
  SoftPixel* surfaces[SOFT_SURFACES] = {};
  SoftPixel* target = nullptr;
  CVector2* coo = nullptr;  // width x height pairs an owner may install; freed by Free
  int width = 0, height = 0;
  int zmode = 0;  // 0 less, 1 greater, 2 always
  float znear = 0.01f, zfar = 100.0f;
  const uint8_t* texture = nullptr;
  int tex_w = 0, tex_h = 0;
  float zmin = 0, zmax = 0;

  CSoftwareRenderer() = default;
  ~CSoftwareRenderer() { Free(); }
  CSoftwareRenderer(const CSoftwareRenderer&) = delete;
  CSoftwareRenderer& operator=(const CSoftwareRenderer&) = delete;

  // Sets the size; refused (nothing changes) while surfaces exist, whose
  // pixels keep the size they were made with.
  void SetScreen(int w, int h);
  // A new surface in the lowest free slot; -1 when all 16 are taken.
  int AddSurface();
  // The surface of that slot becomes the target; a slot outside 0..15
  // selects no target.
  void SetRenderTarget(int slot);
  void SetParams(int kind, int value);
  void Clear(int value, float z);
  void Free();
  uint32_t GetValue(int x, int y) const;
  void SetValue(int x, int y, uint32_t value);
  float GetZ(int x, int y) const;
  float GetZaround(int x, int y) const;
  CVector2 GetCoo(int x, int y) const;
  void borders();
  void Line(int x0, int y0, int x1, int y1, int r, int g, int b);
  void Print(int x, int y, const char* text, int r, int g, int b);

  // ---- triangles, dot and runs (software_fill.cpp) ----
  void Flat(const CVector2& p, const CVector2& q, const CVector2& r, int value, float z);
  void PrimitiveFlatZ(const CVector& p, const CVector& q, const CVector& r, int value);
  void PrimitiveFlatMapping(const CVector& p, const CVector& q, const CVector& r, const CVector2& tp,
                            const CVector2& tq, const CVector2& tr, int value);
  void PrimitiveFlatMappingRGB(const CVector& p, const CVector& q, const CVector& r, const CVector2& tp,
                               const CVector2& tq, const CVector2& tr, int value);
  void PrimitiveFlatMappingRGBBlend(const CVector& p, const CVector& q, const CVector& r, const CVector2& tp,
                                    const CVector2& tq, const CVector2& tr, int value);
  void PrimitiveFlatMappingRGBBlendDZ(const CVector& p, const CVector& q, const CVector& r, const CVector2& tp,
                                      const CVector2& tq, const CVector2& tr, int value);
  void PrimitiveRGBBlendDZ(const CVector& p, const CVector& q, const CVector& r, const CVector& cp,
                           const CVector& cq, const CVector& cr, int unused);
  void PrimitiveFlatDot(const CVector& pt, uint32_t value, int size);
  void Fill(int y, int xa, int xb, int value, float z);
  void Fill(int y, int xa, int xb, int ca, int cb, float za, float zb, float wa, float wb, const CVector2& ta,
            const CVector2& tb, const CVector2& unused1, const CVector2& unused2, const CVector2& unused3,
            const CVector2& unused4, int flags);

 private:
  // One vertex of the edge walker: position and what travels with it.
  struct WalkVertex {
    float x, y, z, u, v, r, g, b;
  };
  void Walk(const WalkVertex& p, const WalkVertex& q, const WalkVertex& r, int value, int flags, bool flatDepth,
            bool skipNonPositive);
};

// The glyph number of ch in the built-in font: ch - 32 for 32..126, else 0.
int schr(char ch);
// The 95 glyphs, 63 cells each (9 rows of 7, 1 ink, 0 paper).
extern const std::array<uint8_t, 95 * 63> softrenderbinaryfont;
