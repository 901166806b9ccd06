// Writes the player's built-in glyph strip: the 223 characters 0x21..0xFF
// of a font file at 11 pixels per em, one every 40 columns, white with the
// coverage as alpha, baseline at the font's ascender, as one PNG.
//   make_glyph_strip FONT.ttf OUT.png
// The checked-in strip (player/glyph_strip.png) is made from DejaVuSansMono.
#include <cstdio>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "formats/image.h"
#include "formats/png.h"

namespace {

// 256 cells of 40 columns; the 223 characters fill the first ones.
constexpr int kPixels = 11, kCell = 40, kCells = 256, kChars = 223;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: make_glyph_strip FONT.ttf OUT.png\n");
    return 2;
  }
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[1], 0, &face) || FT_Set_Pixel_Sizes(face, 0, kPixels)) {
    fprintf(stderr, "make_glyph_strip: cannot open %s\n", argv[1]);
    return 1;
  }
  const int ascender = int(face->size->metrics.ascender >> 6);
  const int height = ascender + int((-face->size->metrics.descender) >> 6);
  const int width = kCell * kCells;
  std::vector<unsigned char> px(size_t(width) * size_t(height) * 4, 0);
  for (int i = 0; i < kChars; i++) {
    const int code = 0x21 + i;
    bool inked = false;
    if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER) == 0) {
      const FT_GlyphSlot g = face->glyph;
      const FT_Bitmap& b = g->bitmap;
      for (int y = 0; y < int(b.rows); y++)
        for (int x = 0; x < int(b.width); x++) {
          const int sx = kCell * i + (g->bitmap_left > 0 ? g->bitmap_left : 0) + x;
          const int sy = ascender - g->bitmap_top + y;
          const unsigned char v = b.buffer[y * b.pitch + x];
          if (v == 0 || sy < 0 || sy >= height || x >= kCell) continue;
          unsigned char* p = &px[(size_t(sy) * size_t(width) + size_t(sx)) * 4];
          p[0] = p[1] = p[2] = 255;
          p[3] = v;
          inked = true;
        }
    }
    // A glyph without ink (the no-break space) still needs its own run.
    if (!inked) px[(size_t(ascender - 1) * size_t(width) + size_t(kCell * i)) * 4 + 3] = 1;
  }
  IMAGE_DATAS img;
  img.data = px.data();
  img.width = width;
  img.height = height;
  img.alpha = 1;
  const int rc = SAVE_PNG(argv[2], &img, 0);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  if (rc != 0) {
    fprintf(stderr, "make_glyph_strip: cannot write %s: %s\n", argv[2], IMAGE_Error());
    return 1;
  }
  return 0;
}
