// The player's fonts.
#include "player/fonts.h"

#include <cstdlib>
#include <cstring>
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

void LoadPlayerFonts() {
  load_builtin(font, kFontTexture, false);
  load_builtin(fontz, kFontzTexture, true);
}

void MakeRfont() {
  Rfont.SetAPI(&Render);
  if (rfont_strip.empty() && !generate_rfont()) {
    // No font file renders: the frame-rate text uses the built-in strip.
    load_builtin(Rfont, kRfontTexture, false);
    Rfont.SetEspace(4);
    Rfont.SetEspacement(1);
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

void DrawNoticeText(const char* text) {
  const float width = float(Render.GetWidth());
  const float len = Rfont.LenString(text);
  const float scale = len > width - 8 && len > 0 ? (width - 8) / len : 1.0f;
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetParams(PARAM_BLEND, 1);
  Rfont.AffString2(4, 4, text, scale, 1, 1, 0);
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
