#pragma once
// The font atlas generator: renders a font file through FreeType into a
// glyph strip that Fonte's loaders cut into glyphs. Glyphs are drawn at
// twice the wanted size with a colour gradient, an optional outline and an
// optional drop shadow, then reduced 2 x 2.
#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

constexpr int FONT2D_TEXT_MAX = 1023;  // bytes of one rendered text
// No image of the generator holds more pixels than this (2 GiB of work RGBA).
constexpr int64_t FONT2D_MAX_PIXELS = int64_t(1) << 28;

class CFont2DGenerator {
 public:
  FT_Face face = nullptr;
  FT_Library library = nullptr;
  uint8_t library_ready = 0;
  int32_t ascender = 0;      // whole pixels at the rendering size, rounded up
  int32_t bold_advance = 0;  // 1/64 pixel
  int32_t vertical_scale = 0;
  int32_t image_width = 0, image_height = 0;
  int32_t body_top[3] = {}, body_bottom[3] = {};
  int32_t outline_top[3] = {}, outline_bottom[3] = {};
  int32_t shadow_x = 0, shadow_y = 0;
  uint8_t shadow_on = 0;
  int32_t size = 0;
  int32_t outline_passes = 1;
  uint8_t* bitmap = nullptr;  // body colour source; nothing attaches one
  int32_t bitmap_width = 0, bitmap_height = 0;
  int32_t shadow_alpha = 128;
  int32_t bold = 0;

  CFont2DGenerator() = default;
  CFont2DGenerator(const CFont2DGenerator&) = delete;
  CFont2DGenerator& operator=(const CFont2DGenerator&) = delete;
  ~CFont2DGenerator();

  void init();
  void setParams(unsigned code, unsigned value);
  bool load(const char* path);
  bool memload(const char* data, int length);
  // The strip (malloc'd, the caller's), image_width x image_height RGBA;
  // null when no face is open or the text renders nothing.
  uint8_t* generate();
  uint8_t* generate(const char* text);
  uint8_t* generate_simple();
  // A coverage image (malloc'd) of the text; null as generate.
  uint8_t* string(const char* text);
  static uint8_t* makeOutline(uint8_t* mask, int width, int height);
  void clean();
  bool readScript(const char* path);

 private:
  bool opened();
  // Non-blank characters of the last `string`: the columns of the
  // coverage image between which each one's ink lies.
  int cells = 0;
  int cell_start[FONT2D_TEXT_MAX] = {}, cell_end[FONT2D_TEXT_MAX] = {};
  uint8_t* render(const char* text);
  uint8_t* work_image(const uint8_t* mask, bool gradient_only, const uint8_t* coverage);
  // The colours of work row y: the body's gradient and the outline's.
  struct RowColours {
    int body[3], ring[3];
  };
  RowColours row_colours(int y) const;
  void mark_cells(uint8_t* strip, int w, uint8_t* inked) const;
};

int readbit(const unsigned char* data, int bit, int index);
// Writes "<bundle>/Contents/Resources/Fonts" into buffer (cap bytes).
void GetDirectoryFonts(char* buffer, int cap);
// The bundle folder the fonts folder lies in; the player sets it at start.
void SetFontsBundle(const char* bundle);
// The path of a font file of the fonts folder. A name that is not there
// opens DejaVuSans.ttf of the same folder, logged once per name. The name
// is a base name: anything with a folder part is refused ("").
const char* FontFilePath(const char* name, char* buffer, int cap);
// The same without the note: for the engine's own fonts, whose fallback
// is expected where the original face is not shipped.
const char* FontFilePathQuiet(const char* name, char* buffer, int cap);
// The built-in generator text: 0x21..0xFF, each followed by two blanks.
const char* Font2DText();
