// The player's fonts.
#include "player/fonts.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/image.h"
#include "formats/png.h"
#include "foundation/textbuf.h"
#include "render/api/api.h"
#include "ui/font2d.h"

Fonte font, fontz, Rfont, Rfont2;

namespace {

constexpr int kFontTexture = 2013, kFontzTexture = 2023, kRfontTexture = 1014;

// The generated strip of Rfont, kept for later scene-texture set-ups.
std::vector<uint8_t> rfont_strip;
int rfont_w = 0, rfont_h = 0;

// The built-in strip, decoded; null when it does not decode.
uint8_t* builtin_strip(int& w, int& h) {
  IMAGE_DATAS img;
  if (READ_PNG_FROM_MEM(FILE_font5_png, FILE_font5_png_size, &img, 0) != 0 || img.grayscale) {
    free(img.data);
    return nullptr;
  }
  w = img.width;
  h = img.height;
  return img.data;
}

void load_builtin(Fonte& f, int first, bool dark) {
  int w = 0, h = 0;
  uint8_t* px = builtin_strip(w, h);
  if (px && dark)
    for (size_t i = 0, n = size_t(w) * size_t(h) * 4; i < n; i += 4)
      for (int k = 0; k < 3; k++) px[i + size_t(k)] = DarkByte(px[i + size_t(k)]);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 16);
  f.MemLoad(reinterpret_cast<char*>(px), w, h, nullptr, first);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 15);
  f.SetEspace(2);
  f.SetEspacement(0);
}

bool generate_rfont() {
  char path[4200];
  // The player's own face; the bundle's fallback stands in for it quietly.
  FontFilePathQuiet("tahoma.ttf", path, sizeof path);
  CFont2DGenerator gen;
  gen.init();
  const unsigned params[][2] = {{1, 0xFFFFFF}, {8, 0}, {2, 48}, {11, 12}, {5, 0}, {6, 0x000A000A}, {13, 150}};
  for (const auto& p : params) gen.setParams(p[0], p[1]);
  if (!gen.load(path)) return false;
  uint8_t* strip = gen.generate();
  gen.clean();
  if (!strip) return false;
  rfont_w = gen.image_width;
  rfont_h = gen.image_height;
  rfont_strip.assign(strip, strip + size_t(rfont_w) * size_t(rfont_h) * 4);
  free(strip);
  return true;
}

}  // namespace

uint8_t DarkByte(uint8_t v) { return uint8_t(~(int8_t(v) >> 2)); }

void InitPlayerFontsAPI() {
  for (Fonte* f : {&font, &fontz, &Rfont, &Rfont2}) f->SetAPI(&Render);
}

void LoadPlayerFontsInto(Fonte& f) {
  load_builtin(f, kRfontTexture, false);
  f.SetEspace(4);
  f.SetEspacement(1);
}

void LoadPlayerFonts() {
  load_builtin(font, kFontTexture, false);
  load_builtin(fontz, kFontzTexture, true);
}

void MakeRfont() {
  Rfont.SetAPI(&Render);
  if (rfont_strip.empty() && !generate_rfont()) {
    // No font file renders: the frame-rate text uses the built-in strip.
    LoadPlayerFontsInto(Rfont);
    return;
  }
  auto* copy = static_cast<uint8_t*>(malloc(rfont_strip.size()));
  if (!copy) return;
  memcpy(copy, rfont_strip.data(), rfont_strip.size());
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 16);
  Rfont.sMemLoad(reinterpret_cast<char*>(copy), rfont_w, rfont_h, nullptr, kRfontTexture);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 15);
  Rfont.SetEspace(12);
  Rfont.SetEspacement(5);
}

namespace {

// A notice line is about this many pixels tall: a font that is taller is
// drawn smaller by a whole factor (one texel row in n), never a smaller
// bitmap font shrunk, which would lose rows of its glyphs (the bars of t
// and f in the built-in strip).
constexpr int kNoticeRows = 20;
constexpr float kNoticeMargin = 4;

float notice_scale(const Fonte& f) {
  const int n = f.height > kNoticeRows ? (f.height + kNoticeRows - 1) / kNoticeRows : 1;
  return 1.0f / float(n);
}

// The bytes of text from `from` that fit in `room` pixels, broken after a
// blank where one lies in it; at least one byte.
size_t notice_line(const Fonte& f, const char* text, size_t from, float scale, float room) {
  float used = 0;
  size_t end = from, blank = 0;
  for (; text[end]; end++) {
    const char one[2] = {text[end], 0};
    const float w = f.LenStrings(one, scale);
    if (used + w > room && end > from) break;
    used += w;
    if (text[end] == ' ') blank = end + 1;
  }
  if (text[end] && blank > from) return blank - from;
  return end - from;
}

}  // namespace

void DrawNoticeText(const char* text) { DrawNoticeTextWith(Rfont, text); }

void DrawNoticeTextWith(Fonte& f, const char* text) {
  const float scale = notice_scale(f);
  const float room = float(Render.GetWidth()) - 2 * kNoticeMargin;
  const float advance = std::floor(float(f.height) * scale) + 2;
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetParams(PARAM_BLEND, 1);
  // As many lines as the frame needs, each at whole pixels.
  std::string line;
  float y = kNoticeMargin;
  for (size_t at = 0; text[at] && y + advance <= float(Render.GetHeight()) + 2; y += advance) {
    while (text[at] == ' ') at++;
    const size_t n = notice_line(f, text, at, scale, room);
    line.assign(text + at, n);
    f.AffString2(kNoticeMargin, y, line.c_str(), scale, 1, 1, 0);
    at += n;
  }
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_BLEND, 0);
}

void DrawFrameRateText(float fps) {
  char text[64];
  qor::str_format(text, sizeof text, "FPS: %d", int(fps));
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetParams(PARAM_BLEND, 1);
  Rfont.AffString2(0, float(Render.GetHeight() - Rfont.height), text, 1.0f, 1, 0, 0);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_BLEND, 0);
}
