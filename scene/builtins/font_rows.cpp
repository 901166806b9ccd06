// Font built-ins: 16 script fonts rendered from font files through the
// glyph-strip generator or cut from a glyph-strip picture, the selected
// font's measures, and texts and single characters drawn at once over the
// frame. Font files are looked for among the running scene's embedded
// files, then in the bundle's fonts folder (whose DejaVu face stands in for
// a name that is not there); a name with a folder part is refused.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/checked.h"
#include "formats/png.h"
#include "render/api/api.h"
#include "scene/builtins/media_files.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/text_rows.h"
#include "scene/classQOR.h"
#include "script/runtime/builtin_kit.h"
#include "ui/builtins/script_draw.h"
#include "ui/font2d.h"
#include "ui/fonte.h"

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

namespace {

constexpr int kFontTextures = 1600, kTexturesPerFont = 16;
constexpr int kNoMipmaps = 16, kMipmaps = 15;
constexpr int kDepthOff = 0, kDepthOn = 1;
constexpr int kBlendOff = 0, kBlendOn = 1, kBlendAdd = 104;
// A line of a multi-line text holds at most this many characters.
constexpr int kLineChars = 1022;

int I(const Variable* v, int k) { return v[k].value_int; }
float F(const Variable* v, int k) { return v[k].value_float; }
const char* T(const Variable* v, int k) { return v[k].text ? v[k].text : ""; }

Fonte* font_slot(int f) { return qor::slot(fonts, f); }

int32_t create_font(Variable* v) {
  const int f = I(v, 0);
  Fonte* font = font_slot(f);
  const char* name = v[1].text;
  if (!font || !name || !name[0] || std::strchr(name, '/') || std::strchr(name, '\\') || std::strstr(name, ".."))
    return -1;
  const int size = I(v, 8), force = I(v, 11);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, kNoMipmaps);
  CFont2DGenerator gen;
  gen.init();
  gen.setParams(1, unsigned(I(v, 2) + 256 * I(v, 3) + 65536 * I(v, 4)));
  gen.setParams(8, unsigned(I(v, 5) + 256 * I(v, 6) + 65536 * I(v, 7)));
  gen.setParams(2, unsigned(std::min(size, 64)));
  gen.setParams(11, unsigned(std::min(I(v, 9), 16)));
  gen.setParams(5, unsigned(I(v, 10)));
  const int s = (force * size) / 255;
  gen.setParams(6, unsigned(s + 65536 * s));
  gen.setParams(13, unsigned(force));
  std::vector<uint8_t> embedded;
  const QORFile* inside = builtins::ActingScene() ? builtins::ActingScene()->LoadingInsideFile(name) : nullptr;
  if (inside && inside->data && inside->size > 0) {
    embedded.assign(inside->data, inside->data + inside->size);
    gen.memload(reinterpret_cast<const char*>(embedded.data()), int(embedded.size()));
  } else {
    char path[4096];
    gen.load(FontFilePath(name, path, sizeof path));
  }
  if (uint8_t* strip = gen.generate()) {
    font->Free();
    font->SetAPI(&Render);
    font->MemLoad(reinterpret_cast<char*>(strip), gen.image_width, gen.image_height, nullptr,
                  kFontTextures + kTexturesPerFont * f);
    font->SetEspace(float(size / 2));
    font->SetEspacement(float(size / 10));
  }
  gen.clean();
  Render.SetParams(PARAM_TEXTURE_OPTIONS, kMipmaps);
  return 0;
}

int32_t create_font_from_image(Variable* v) {
  const int f = I(v, 0);
  Fonte* font = font_slot(f);
  const char* corres = v[2].text;
  const size_t n = corres ? std::strlen(corres) : 0;
  if (!font || n == 0 || n >= size_t(FONTE_LIST_BYTES)) return -1;
  std::vector<uint8_t> file;
  if (MediaNameRefused(v[1].text)) return -1;
  // A missing picture decodes as the PNG reader's stand-in, as a damaged one does.
  ReadMediaFile(v[1].text, file);
  IMAGE_DATAS im;
  READ_PNG_FROM_MEM(file.data(), file.size(), &im, 0);
  if (!im.data || im.grayscale == 1) {
    std::free(im.data);
    return -1;
  }
  font->Free();
  font->SetAPI(&Render);
  const int w = im.width;
  font->MemLoad(reinterpret_cast<char*>(im.data), w, im.height, corres, kFontTextures + kTexturesPerFont * f);
  font->SetEspace(0.4f * float(w) / float(n));
  font->SetEspacement(0.08f * float(w) / float(n));
  Render.SetParams(PARAM_TEXTURE_OPTIONS, kMipmaps);
  return 0;
}

int32_t free_font(Variable* v) {
  Fonte* font = font_slot(I(v, 0));
  if (!font) return -1;
  font->Free();
  font->pages = 0;
  return 0;
}

int32_t set_alpha_font(Variable* v) {
  if (Fonte* font = ScriptSelectedFont()) font->SetAlpha(F(v, 0));
  return 0;
}

float len_string(Variable* v) {
  const Fonte* font = ScriptSelectedFont();
  return font ? font->LenStrings(T(v, 0), F(v, 1)) : 0.0f;
}

float height_font(Variable* v) {
  const Fonte* font = ScriptSelectedFont();
  return font ? float(font->height) * F(v, 0) : 0.0f;
}

float draw_car(Variable* v) {
  Fonte* font = ScriptSelectedFont();
  const int ch = I(v, 2);
  const float scale = F(v, 3);
  if (!font) return 0;
  if (ch == ' ') return scale * font->espace;
  Render.SetParams(PARAM_DEPTH, kDepthOff);
  Render.SetParams(PARAM_BLEND, kBlendOn);
  const float advance = font->AffCaractere1(F(v, 0), F(v, 1), char(ch), scale, F(v, 4), F(v, 5), F(v, 6));
  Render.SetParams(PARAM_BLEND, kBlendOff);
  Render.SetParams(PARAM_DEPTH, kDepthOn);
  return advance + scale * font->espacement;
}

enum class Layout { Left, Centre, Lines };

// Colours up to 1 blend normally; above 1 they add their excess as light.
void draw_text(Variable* v, Layout layout) {
  Fonte* font = ScriptSelectedFont();
  if (!font) return;
  float r = F(v, 4), g = F(v, 5), b = F(v, 6);
  Render.SetParams(PARAM_DEPTH, kDepthOff);
  if (r <= 1 && g <= 1 && b <= 1) {
    Render.SetParams(PARAM_BLEND, kBlendOn);
  } else {
    Render.SetParams(PARAM_BLEND, kBlendAdd);
    r = std::max(r - 1, 0.0f), g = std::max(g - 1, 0.0f), b = std::max(b - 1, 0.0f);
  }
  const float x = F(v, 0), y = F(v, 1), scale = F(v, 3);
  const char* s = T(v, 2);
  if (layout == Layout::Left) font->AffString2(x, y, s, scale, r, g, b);
  else if (layout == Layout::Centre) font->AffString_c2(x, y, s, scale, r, g, b);
  else DrawTextLines(*font, x, y, s, scale, r, g, b);
  Render.SetParams(PARAM_BLEND, kBlendOff);
  Render.SetParams(PARAM_DEPTH, kDepthOn);
}

int32_t draw_string(Variable* v) { return draw_text(v, Layout::Left), 0; }
int32_t draw_string_center(Variable* v) { return draw_text(v, Layout::Centre), 0; }
int32_t draw_string_multiline(Variable* v) { return draw_text(v, Layout::Lines), 0; }

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kIntRows[] = {
    {"createFont", as_int<create_font>},
    {"createFontFromImage", as_int<create_font_from_image>},
    {"freeFont", as_int<free_font>},
    {"setAlphaFont", as_int<set_alpha_font>},
    {"drawString", as_int<draw_string>},
    {"drawStringCenter", as_int<draw_string_center>},
    {"drawStringMultiline", as_int<draw_string_multiline>},
};

constexpr FloatRow kFloatRows[] = {
    {"lenString", as_float<len_string>},
    {"heightFont", as_float<height_font>},
    {"drawCar", as_float<draw_car>},
};

}  // namespace

int TextLines(const char* s, const std::function<void(const char* line)>& each) {
  int lines = 0;
  char line[kLineChars + 2];
  while (s && *s) {
    size_t n = std::strcspn(s, "\r\n");
    const size_t kept = std::min(n, size_t(kLineChars));
    std::memcpy(line, s, kept);
    line[kept] = 0;
    if (n > 0) {
      each(line);
      lines++;
    }
    s += n;
    s += std::strspn(s, "\r\n");
  }
  return lines;
}

void DrawTextLines(Fonte& font, float x, float y, const char* s, float scale, float r, float g, float b) {
  const float step = float(font.height) * scale;
  TextLines(s, [&](const char* line) {
    font.AffString2(x, y, line, scale, r, g, b);
    y += step;
  });
}

void FontBuiltinsInstall() {
  qor::registry::bind_builtins(kIntRows);
  qor::registry::bind_builtins(kFloatRows);
}
