// Measuring and drawing text with a loaded font: one batched quad per glyph.
#include <algorithm>
#include <cmath>

#include "render/api/api.h"
#include "ui/fonte.h"

namespace {

constexpr float kPage = float(FONTE_PAGE_SIDE);
constexpr char kBlank = ' ';

}  // namespace

float Fonte::offset_x() const { return (api && (api->GetWidth() & 1)) ? 0.5f : 0.0f; }
float Fonte::offset_y() const { return (api && (api->GetHeight() & 1)) ? 0.5f : 0.0f; }

void Fonte::quad(const FonteGlyph& g, float x, float y, float cols, float scale, float r, float g_, float b,
                 float a) {
  if (api) quad_at(g, x + offset_x(), y + offset_y(), cols, scale, r, g_, b, a);
}

void Fonte::quad_at(const FonteGlyph& g, float x, float y, float cols, float scale, float r, float g_, float b,
                    float a) {
  api->SetTexture(g.texture);
  const float rows = page_height(g);
  api->Quad(x, y, cols * scale, float(height) * scale, float(g.tx) / kPage,
            float(g.ty) / rows, (float(g.tx) + cols) / kPage, float(g.ty + height) / rows, r, g_, b, a);
}

// ------------------------------------------------------------ widths

float Fonte::LenString(const char* s) const { return LenStrings(s, 1.0f); }

float Fonte::LenStrings(const char* s, float scale) const {
  float w = 0;
  for (; *s; s++) w += (*s == kBlank) ? espace * scale : (float(glyph(*s).width) + espacement) * scale;
  return w;
}

float Fonte::LenStringW(const char* s) {
  if (cell < 0) {
    int widest = 0;
    for (char c = '0'; c <= '9'; c++) widest = std::max(widest, glyph(c).width);
    cell = widest;
  }
  float w = 0;
  for (; *s; s++) w += (*s == kBlank) ? espace : float(cell + 1);
  return w;
}

// ------------------------------------------------------------ one glyph

float Fonte::AffCaractere(float x, float y, char c, float r, float g, float b) {
  const FonteGlyph& gl = glyph(c);
  quad(gl, x, y, float(gl.width), 1.0f, r, g, b, alpha);
  return float(gl.width);
}

float Fonte::AffCaractere1(float x, float y, char c, float scale, float r, float g, float b) {
  const FonteGlyph& gl = glyph(c);
  quad(gl, x, y, float(gl.width), scale, r, g, b, alpha);
  return float(gl.width) * scale;
}

int Fonte::AffCaractere1a(float x, float y, char c, float scale, float r, float g, float b) {
  if (api) api->SetParams(PARAM_BLEND, 18);
  return int(AffCaractere1(x, y, c, scale, r, g, b));
}

float Fonte::AffCaractere1i(float x, float y, char c, float scale, float r, float g, float b) {
  const FonteGlyph& gl = glyph(c);
  const float w = float(gl.width) * scale, h = float(height) * scale;
  if (api) {
    api->SetTexture(gl.texture);
    const float rows = page_height(gl);
    api->QuadTaper(x - 2 * scale + offset_x(), y + offset_y(), 5 * scale, w, h, float(gl.tx) / kPage,
                   float(gl.ty) / rows, float(gl.tx + gl.width) / kPage, float(gl.ty + height) / rows, r, g,
                   b, alpha);
  }
  return w;
}

float Fonte::AffCaractere2(float x, float y, int pos, int limit, char c, float r, float g, float b) {
  const FonteGlyph& gl = glyph(c);
  if (limit - pos > 0) quad(gl, x, y, float(std::min(gl.width, limit - pos)), 1.0f, r, g, b, alpha);
  return float(gl.width);
}

float Fonte::AffCaractereYY2(float x, float y, char c, float scale, float r, float g, float b) {
  const FonteGlyph& gl = glyph(c);
  if (api) {
    api->SetParams(PARAM_BLEND, 1);
    api->SetParams(PARAM_DEPTH, 0);
    api->SetTexture(gl.texture);
    const float rows = page_height(gl);
    api->QuadRot(x + offset_x() + float(height) / 2, y + offset_y() - float(gl.width) / 2,
                 float(gl.width) * scale / 2, float(height) * scale / 2, 90.0f, float(gl.tx) / kPage,
                 float(gl.ty) / rows, float(gl.tx + gl.width) / kPage, float(gl.ty + height) / rows, r, g, b,
                 1.0f);
  }
  return float(gl.width) * scale;
}

float Fonte::AffCaractereYY(float x, float y, char c, float r, float g, float b) {
  return AffCaractereYY2(x, y, c, 1.0f, r, g, b);
}

float Fonte::AffCaractereW2(float x, float y, char c, float scale, float r, float g, float b) {
  const FonteGlyph& gl = glyph(c);
  quad(gl, x + float(cell - gl.width) * scale, y, float(gl.width), scale, r, g, b, alpha);
  return float(gl.width) * scale;
}

float Fonte::AffCaractereW(float x, float y, char c, float r, float g, float b) {
  return AffCaractereW2(x, y, c, 1.0f, r, g, b);
}

// ------------------------------------------------------------ texts

void Fonte::AffString(float x, float y, const char* s, float r, float g, float b) {
  AffString2(x, y, s, 1.0f, r, g, b);
}

// The surface's offsets are read once for the whole text.
void Fonte::AffString2(float x, float y, const char* s, float scale, float r, float g, float b) {
  const float ox = offset_x(), oy = offset_y();
  for (; *s; s++) {
    if (*s == kBlank) {
      x += espace * scale;
      continue;
    }
    const FonteGlyph& gl = glyph(*s);
    if (api) quad_at(gl, x + ox, y + oy, float(gl.width), scale, r, g, b, alpha);
    x += float(gl.width) * scale + espacement * scale;
  }
}

void Fonte::AffString_c(float x, float y, const char* s, float r, float g, float b) {
  AffString(x - LenString(s) / 2, y, s, r, g, b);
}

void Fonte::AffString_c2(float x, float y, const char* s, float scale, float r, float g, float b) {
  AffString2(std::trunc(x - LenStrings(s, scale) / 2), y, s, scale, r, g, b);
}

void Fonte::AffStringW(float x, float y, const char* s, float r, float g, float b) {
  AffStringW2(x, y, s, 1.0f, r, g, b);
}

void Fonte::AffStringW2(float x, float y, const char* s, float scale, float r, float g, float b) {
  for (; *s; s++) {
    if (*s == kBlank) {
      x += espace * scale;
      continue;
    }
    AffCaractereW2(x, y, *s, scale, r, g, b);
    x += float(cell + 1) * scale;
  }
}

void Fonte::AffStringYY(float x, float y, const char* s, float r, float g, float b) {
  AffStringYY2(x, y, s, 1.0f, r, g, b);
}

void Fonte::AffStringYY2(float x, float y, const char* s, float scale, float r, float g, float b) {
  for (; *s; s++) {
    if (*s == kBlank) {
      y -= (espace + 2) * scale;
      continue;
    }
    y -= AffCaractereYY2(x, y, *s, scale, r, g, b) + espacement * scale;
  }
}

void Fonte::AffString_portion(float x, float y, float fraction, const char* s, float r, float g, float b) {
  const int limit = int(LenString(s) * fraction);
  int pen = int(x), dist = 0;
  for (; *s; s++) {
    if (*s == kBlank) {
      pen += int(espace);
      dist += int(espace);
      continue;
    }
    const int step = int(AffCaractere2(float(pen), y, dist, limit, *s, r, g, b) + espacement);
    pen += step;
    dist += step;
  }
}

void Fonte::AffString_c_portion(float x, float y, float fraction, const char* s, float r, float g, float b) {
  AffString_portion(x - LenString(s) / 2, y, fraction, s, r, g, b);
}
