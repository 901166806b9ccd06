#pragma once
// The engine's bitmap font. A font is cut from a glyph strip (one RGBA image
// with the glyphs side by side, in the order of a character list, separated
// by empty columns), packed into texture pages 2048 wide of a render API
// and drawn as one batched quad per glyph. All 2D text goes through it.
#include <cstdint>

class C3DAPIBASE;

constexpr int FONTE_GLYPHS = 256;          // list positions, one record each
constexpr int FONTE_LIST_BYTES = 512;      // the stored list, NUL included
constexpr int FONTE_PAGE_SIDE = 2048;      // texture page side in pixels
constexpr int FONTE_MAX_RUN = FONTE_PAGE_SIDE - 1;  // widest glyph kept, in columns
constexpr int FONTE_MAX_PAGES = 64;        // pages of MemLoad and sMemLoad
constexpr int FONTE_MAX_PAGES_FILE = 16;   // pages of Load

// Where one list position's glyph lies in the strip and in its page.
struct FonteGlyph {
  int32_t x;        // first strip column
  int32_t width;    // columns
  int32_t tx, ty;   // top-left pixel in its page
  int32_t texture;  // texture number of its page
};

class Fonte {
 public:
  C3DAPIBASE* api = nullptr;
  uint8_t* pixels = nullptr;  // the strip while a load runs
  int32_t width = 0;          // W of the last strip
  int32_t height = 0;         // H of the last strip: every glyph's height
  int32_t first_texture = 0;
  int32_t pages = 0;
  float espacement = 1.0f;    // glyph spacing: extra advance after every glyph
  float espace = 4.0f;        // blank width
  char list[FONTE_LIST_BYTES] = {};
  FonteGlyph glyphs[FONTE_GLYPHS] = {};
  int32_t background[4] = {};
  float alpha = 1.0f;
  int32_t map[256] = {};
  int32_t cell = -1;          // monospace cell, computed by LenStringW
  // Rows of each page's texture (FONTE_PAGE_SIDE columns): the bands it
  // holds and a blank row, as a power of two.
  int32_t page_rows[FONTE_MAX_PAGES] = {};

  void SetAPI(C3DAPIBASE* a) { api = a; }
  void SetEspace(float w) { espace = w; }
  void SetEspacement(float s) { espacement = s; }
  void SetAlpha(float a) { alpha = a; }
  void SetBackgroundColor(int r, int g, int b, int a);
  int RechercheCarac(char c) const { return map[uint8_t(c)]; }
  const FonteGlyph& glyph(char c) const { return glyphs[map[uint8_t(c)]]; }
  // The height of the glyph's page, which its texture rows are divided by.
  float page_height(const FonteGlyph& g) const {
    const int p = g.texture - first_texture;
    return p >= 0 && p < FONTE_MAX_PAGES && p < pages && page_rows[p] > 0 ? float(page_rows[p])
                                                                           : float(FONTE_PAGE_SIDE);
  }
  // Characters in the stored list.
  int count() const;

  // Loaders: they replace the glyphs (without releasing the pages of an
  // earlier load) and free `pixels` (malloc'd by the caller) before they
  // return. A null list is the default list 0x21..0xFF.
  void MemLoad(char* pixels, int width, int height, const char* list, int firstTexture);
  void sMemLoad(char* pixels, int width, int height, const char* list, int firstTexture);
  void Load(const char* path, const char* list, int firstTexture);
  void Free();

  // Widths, drawing nothing.
  float LenString(const char* s) const;
  float LenStrings(const char* s, float scale) const;
  float LenStringW(const char* s);

  // One glyph at (x, y), y growing downwards; each returns its advance.
  float AffCaractere(float x, float y, char c, float r, float g, float b);
  float AffCaractere1(float x, float y, char c, float scale, float r, float g, float b);
  int AffCaractere1a(float x, float y, char c, float scale, float r, float g, float b);
  float AffCaractere1i(float x, float y, char c, float scale, float r, float g, float b);
  float AffCaractere2(float x, float y, int pos, int limit, char c, float r, float g, float b);
  float AffCaractereYY(float x, float y, char c, float r, float g, float b);
  float AffCaractereYY2(float x, float y, char c, float scale, float r, float g, float b);
  float AffCaractereW(float x, float y, char c, float r, float g, float b);
  float AffCaractereW2(float x, float y, char c, float scale, float r, float g, float b);

  // Texts, byte after byte up to the NUL.
  void AffString(float x, float y, const char* s, float r, float g, float b);
  void AffString2(float x, float y, const char* s, float scale, float r, float g, float b);
  void AffString_c(float x, float y, const char* s, float r, float g, float b);
  void AffString_c2(float x, float y, const char* s, float scale, float r, float g, float b);
  void AffStringW(float x, float y, const char* s, float r, float g, float b);
  void AffStringW2(float x, float y, const char* s, float scale, float r, float g, float b);
  void AffStringYY(float x, float y, const char* s, float r, float g, float b);
  void AffStringYY2(float x, float y, const char* s, float scale, float r, float g, float b);
  void AffString_portion(float x, float y, float fraction, const char* s, float r, float g, float b);
  void AffString_c_portion(float x, float y, float fraction, const char* s, float r, float g, float b);

 private:
  enum class Assign { Mem, sMem, FileAlpha, FileKey };
  void load_strip(char* px, int w, int h, const char* lst, int firstTexture, Assign how, int maxPages);
  // Half-pixel offsets of the current surface (odd sides).
  float offset_x() const;
  float offset_y() const;
  // The batched quad of glyph g, `cols` columns of it, scaled; quad_at
  // takes a position the half-pixel offsets are already added to.
  void quad(const FonteGlyph& g, float x, float y, float cols, float scale, float r, float g_, float b,
            float a);
  void quad_at(const FonteGlyph& g, float x, float y, float cols, float scale, float r, float g_, float b,
               float a);
};

// The default character list: 0x21..0xFF (223 bytes) and a NUL.
const char* FonteDefaultList();
