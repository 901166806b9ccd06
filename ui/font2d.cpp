// The font atlas generator: faces, the coverage image of a text, the strip.
#include "ui/font2d.h"

#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

constexpr int kThreshold = 120;
constexpr uint8_t kBody = 255, kRing = 128;

// 26.6 values to whole pixels.
int floor64(long v) { return int(v >= 0 ? v / 64 : -((-v + 63) / 64)); }
int ceil64(long v) { return int(v >= 0 ? (v + 63) / 64 : -((-v) / 64)); }

struct GeneratorText {
  char text[223 * 3 + 1];
  GeneratorText() {
    for (int i = 0; i < 223; i++) {
      text[3 * i] = char(0x21 + i);
      text[3 * i + 1] = text[3 * i + 2] = ' ';
    }
    text[223 * 3] = 0;
  }
};

// One byte's pen step in 1/64 pixel, from the loaded glyph's metrics.
long pen_step(const FT_Glyph_Metrics& m, uint8_t c, int bold, int bold_advance) {
  const long extra = m.width != 0 ? 128L * ceil64(m.width) + 128 : 384;
  long step = (m.horiAdvance + extra) / 3;
  if (bold != 0) step += bold_advance;
  if (c == ' ') step += 640;
  return step + 320;
}

void unpack(unsigned v, int32_t* rgb) {
  rgb[0] = int32_t(v & 0xFF);
  rgb[1] = int32_t((v >> 8) & 0xFF);
  rgb[2] = int32_t((v >> 16) & 0xFF);
}

// The first x in [x, end) whose byte is not zero, or end: the work images
// are mostly empty, so zero bytes are passed eight at a time.
int next_ink(const uint8_t* row, int x, int end) {
  while (x + 8 <= end) {
    uint64_t v;
    memcpy(&v, row + x, 8);
    if (v != 0) break;
    x += 8;
  }
  while (x < end && row[x] == 0) x++;
  return x;
}

// Every value adds its left neighbour's, `times` times, saturating. Ink
// spreads one column to the right a pass, so each stretch of ink (inked
// columns less than `times` + 1 apart) is smeared on its own with the
// `times` columns after it: the empty columns beyond stay zero and are not
// visited, and the rows of a strip are mostly empty.
void smear_row(uint8_t* row, int width, int times) {
  times = std::min(times, width);  // more passes change nothing
  if (times <= 0) return;
  for (int first = next_ink(row, 0, width); first < width;) {
    int last = first, after = width;
    for (int x = next_ink(row, first + 1, width); x < width; x = next_ink(row, x + 1, width)) {
      if (x - last - 1 > times) {
        after = x;
        break;
      }
      last = x;
    }
    const int end = std::min(width, last + 1 + times);
    for (int t = 0; t < times; t++) {
      uint8_t left = row[first];  // the column before `first` is empty (or none)
      for (int x = first + 1; x < end; x++) {
        const uint8_t v = row[x];
        row[x] = uint8_t(std::min(255, v + left));
        left = v;
      }
    }
    first = after;
  }
}

// A glyph of a rendered text: its metrics, pen step and bitmap, whose rows
// are kept in one byte store shared by the text's glyphs.
struct Loaded {
  bool loaded = false, rendered = false;
  FT_Glyph_Metrics metrics{};
  long step = 0;
  int horiBearingY = 0, rows = 0, width = 0, bitmap_left = 0;
  bool has_buffer = false;
  size_t at = 0;  // first byte in the store, rows of `width` bytes
};

// Whether the 8 bytes at p are all zero.
bool zero8(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v == 0;
}

// One work pixel as the four bytes R, G, B, A in memory order.
uint32_t rgba(int r, int g, int b, int a) {
  const uint8_t p[4] = {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)};
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// Calls visit(x) for every x in [0, end) of each group of eight bytes of
// `row` that holds a non-zero byte (and of the last, shorter group).
template <typename Visit>
void for_inked_groups(const uint8_t* row, int end, Visit visit) {
  for (int x0 = 0; x0 < end; x0 += 8) {
    const int x1 = std::min(x0 + 8, end);
    if (x1 - x0 == 8 && zero8(row + x0)) continue;
    for (int x = x0; x < x1; x++) visit(x);
  }
}

bool fits_pixels(long w, long h) { return w > 0 && h > 0 && w * h <= FONT2D_MAX_PIXELS; }

}  // namespace

const char* Font2DText() {
  static const GeneratorText t;
  return t.text;
}

int readbit(const unsigned char* data, int bit, int index) {
  return (data[bit / 8 + index] >> (bit % 8)) & 1;
}

CFont2DGenerator::~CFont2DGenerator() {
  clean();
  if (library) FT_Done_FreeType(library);
}

void CFont2DGenerator::init() {
  if (library_ready) return;
  if (FT_Init_FreeType(&library) == 0) library_ready = 1;
}

void CFont2DGenerator::setParams(unsigned code, unsigned value) {
  switch (code) {
    case 1: unpack(value, body_top); unpack(value, body_bottom); break;
    case 2: size = int32_t(value); break;
    case 3: unpack(value, body_top); break;
    case 4: unpack(value, body_bottom); break;
    case 5: outline_passes = int32_t(value); break;
    case 6:
      shadow_x = int32_t(value & 0xFFFF);
      shadow_y = int32_t(value >> 16);
      shadow_on = 1;
      break;
    case 8: unpack(value, outline_top); unpack(value, outline_bottom); break;
    case 9: unpack(value, outline_top); break;
    case 10: unpack(value, outline_bottom); break;
    case 11: bold = int32_t(value); break;
    case 12:
      bitmap_width = int32_t(value & 0xFFFF);
      bitmap_height = int32_t(value >> 16);
      break;
    case 13: shadow_alpha = int32_t(value); break;
    default: break;
  }
}

bool CFont2DGenerator::opened() {
  // Sizes beyond what FreeType's 26.6 sizes hold are refused with the face.
  if (size < 1 || size > 4096 || FT_Set_Char_Size(face, FT_F26Dot6(size) * 128, 0, 0, 0) != 0) {
    FT_Done_Face(face);
    face = nullptr;
    return false;
  }
  vertical_scale = int32_t(face->size->metrics.y_scale);
  ascender = int32_t((FT_MulFix(face->bbox.yMax, vertical_scale) + 63) >> 6);
  bold_advance = int32_t(double(face->size->metrics.y_ppem) * 0.64 * double(bold));
  return true;
}

bool CFont2DGenerator::load(const char* path) {
  if (!library_ready || !path) return false;
  FT_Face f = nullptr;
  if (FT_New_Face(library, path, 0, &f) != 0) return false;
  clean();
  face = f;
  return opened();
}

bool CFont2DGenerator::memload(const char* data, int length) {
  if (!library_ready || !data || length <= 0) return false;
  FT_Face f = nullptr;
  if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data), length, 0, &f) != 0) return false;
  clean();
  face = f;
  return opened();
}

void CFont2DGenerator::clean() {
  if (face) FT_Done_Face(face);
  face = nullptr;
}

uint8_t* CFont2DGenerator::string(const char* text) { return render(text); }

uint8_t* CFont2DGenerator::render(const char* text) {
  cells = 0;
  if (!face || !text) return nullptr;
  // A text is at most FONT2D_TEXT_MAX bytes: the rest is not rendered.
  const int n = int(strnlen(text, FONT2D_TEXT_MAX));
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);

  // Each glyph is loaded and rendered once: the measuring walk keeps its
  // bitmap for the placing walk, and a byte met again (the generator's text
  // is mostly blanks) takes the first load's metrics and bitmap.
  std::vector<Loaded> glyphs(static_cast<size_t>(n));
  std::vector<uint8_t> ink;
  // A '"' of a plain face is bridged by the bold smear across its middle
  // row, once, on its kept bitmap.
  auto load = [&](uint8_t c, Loaded& g) {
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, c), 0) != 0) return;
    g.loaded = true;
    FT_GlyphSlot slot = face->glyph;
    g.metrics = slot->metrics;
    g.step = pen_step(g.metrics, c, bold, bold_advance);
    g.horiBearingY = int(g.metrics.horiBearingY);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
    const FT_Bitmap& bm = slot->bitmap;
    g.rendered = true;
    g.rows = int(bm.rows);
    g.width = int(bm.width);
    g.bitmap_left = slot->bitmap_left;
    g.has_buffer = bm.buffer != nullptr;
    g.at = ink.size();
    if (!bm.buffer) return;
    for (int y = 0; y < g.rows; y++) {
      const uint8_t* src = bm.buffer + ptrdiff_t(y) * ptrdiff_t(bm.pitch);
      ink.insert(ink.end(), src, src + g.width);
    }
    if (c == '"' && bold == 0 && bold_advance >= 64 && outline_passes < bold_advance / 64 && size / 10 < g.rows)
      smear_row(ink.data() + g.at + size_t(size / 10) * size_t(g.width), g.width, bold_advance / 64);
  };
  int first_of[256];
  std::fill(std::begin(first_of), std::end(first_of), -1);
  long pen = 1280;
  int left = 2024, right = -2024, bottom = 2024;
  for (int i = 0; i < n; i++) {
    Loaded& g = glyphs[size_t(i)];
    if (first_of[bytes[i]] >= 0) {
      g = glyphs[size_t(first_of[bytes[i]])];
    } else {
      first_of[bytes[i]] = i;
      load(bytes[i], g);
    }
    if (!g.loaded) continue;
    const FT_Glyph_Metrics& m = g.metrics;
    const int gl = floor64(m.horiBearingX) + int(pen / 64);
    left = std::min(left, gl);
    right = std::max(right, gl + ceil64(m.width));
    bottom = std::min(bottom, floor64(m.horiBearingY) - ceil64(m.height));
    pen += g.step;
  }
  if (right < left) return nullptr;  // nothing measured: an empty text
  long w = std::max(long(pen / 64), long(right)) - left + 2;
  long h = long(ascender) - bottom + 1;
  if (shadow_on) {
    w += shadow_x;
    h += shadow_y;
  }
  w += w & 1;
  h += h & 1;
  if (!fits_pixels(w, h)) return nullptr;
  auto* img = static_cast<uint8_t*>(calloc(size_t(w) * size_t(h), 1));
  if (!img) return nullptr;

  pen = 1280 - 64L * left;
  for (int i = 0; i < n; i++) {
    const Loaded& g = glyphs[size_t(i)];
    if (!g.loaded) continue;
    if (!g.rendered) {
      pen += g.step;
      continue;
    }
    const uint8_t* buffer = g.has_buffer ? ink.data() + g.at : nullptr;
    const int col = int(pen / 64) + g.bitmap_left + 1;
    const int row = ascender - floor64(g.horiBearingY);
    if (buffer)
      for (int y = 0; y < g.rows; y++) {
        const int iy = row + y;
        if (iy < 0 || iy >= h) continue;
        const uint8_t* src = buffer + size_t(y) * size_t(g.width);
        for (int x = 0; x < g.width; x++) {
          const int ix = col + x;
          if (ix >= 0 && ix < w && src[x]) img[size_t(iy) * size_t(w) + size_t(ix)] = src[x];
        }
      }
    if (bytes[i] != ' ' && cells < FONT2D_TEXT_MAX) {
      cell_start[cells] = col;
      cell_end[cells] = col + g.width;
      cells++;
    }
    pen += g.step;
  }
  if (bold != 0 && bold_advance >= 64 && w >= 2)
    for (long y = 0; y < h; y++) smear_row(img + size_t(y) * size_t(w), int(w), bold_advance / 64);
  image_width = int32_t(w);
  image_height = int32_t(h);
  return img;
}

uint8_t* CFont2DGenerator::makeOutline(uint8_t* mask, int width, int height) {
  auto* out = static_cast<uint8_t*>(calloc(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) + 1, 1));
  for (int y = 1; y + 1 < height; y++) {
    const uint8_t* row = mask + size_t(y) * size_t(width);
    const uint8_t* up = row - size_t(width);
    const uint8_t* down = row + size_t(width);
    for (int x = 1; x + 1 < width;) {
      // Eight pixels with no ink among them and their neighbours stay empty
      // (the output is zeroed): the mask of a strip is mostly empty.
      if (x + 9 <= width && zero8(up + x) && zero8(down + x) && zero8(row + x - 1) && zero8(row + x + 1)) {
        x += 8;
        continue;
      }
      const size_t i = size_t(y) * size_t(width) + size_t(x);
      if (mask[i] == kBody)
        out[i] = kBody;
      else if (mask[i - 1] || mask[i + 1] || mask[i - size_t(width)] || mask[i + size_t(width)])
        out[i] = kRing;
      x++;
    }
  }
  free(mask);
  return out;
}

uint8_t* CFont2DGenerator::work_image(const uint8_t* mask, bool gradient_only, const uint8_t* coverage) {
  const int w = image_width, h = image_height;
  auto* px = static_cast<uint8_t*>(calloc(size_t(w) * size_t(h) * 4, 1));
  if (!px) return nullptr;
  // Only inked mask pixels write anything outside the gradient-only image,
  // so those passes skip eight empty mask bytes at a time and write the
  // pixels of the other groups of eight without a branch each.
  if (shadow_on && shadow_x < w) {
    const uint32_t shade = rgba(0, 0, 0, shadow_alpha);
    for (int y = shadow_y; y < h; y++) {
      const uint8_t* src = mask + size_t(y - shadow_y) * size_t(w);
      uint8_t* dst = px + (size_t(y) * size_t(w) + size_t(shadow_x)) * 4;
      // The image is still zero here: an empty source byte writes a zero.
      for_inked_groups(src, w - shadow_x, [&](int x) {
        const uint32_t v = src[x] ? shade : 0;
        memcpy(dst + size_t(x) * 4, &v, 4);
      });
    }
  }
  const bool tiled = bitmap && bitmap_width > 0 && bitmap_height > 0;
  if (!gradient_only && !tiled) {
    for (int y = 0; y < h; y++) {
      const RowColours c = row_colours(y);
      const uint32_t body = rgba(c.body[0], c.body[1], c.body[2], 255);
      const uint32_t ring = rgba(c.ring[0], c.ring[1], c.ring[2], 255);
      const uint8_t* row = mask + size_t(y) * size_t(w);
      uint8_t* dst = px + size_t(y) * size_t(w) * 4;
      for_inked_groups(row, w, [&](int x) {
        uint32_t v;
        memcpy(&v, dst + size_t(x) * 4, 4);
        v = row[x] == kBody ? body : row[x] == kRing ? ring : v;
        memcpy(dst + size_t(x) * 4, &v, 4);
      });
    }
    return px;
  }
  for (int y = 0; y < h; y++) {
    const RowColours colours = row_colours(y);
    const int* body = colours.body;
    const int* ring = colours.ring;
    const uint8_t* row = mask + size_t(y) * size_t(w);
    for (int x = gradient_only ? 0 : next_ink(row, 0, w); x < w; x = gradient_only ? x + 1 : next_ink(row, x + 1, w)) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      uint8_t* p = px + i * 4;
      const int* rgb = body;
      int tile[3];
      if (tiled) {
        const uint8_t* t = bitmap + (size_t(y % bitmap_height) * size_t(bitmap_width) + size_t(x % bitmap_width)) * 4;
        tile[0] = t[0], tile[1] = t[1], tile[2] = t[2];
        rgb = tile;
      }
      if (gradient_only) {
        p[0] = uint8_t(rgb[0]), p[1] = uint8_t(rgb[1]), p[2] = uint8_t(rgb[2]);
        p[3] = coverage[i];
      } else if (mask[i] == kBody) {
        p[0] = uint8_t(rgb[0]), p[1] = uint8_t(rgb[1]), p[2] = uint8_t(rgb[2]), p[3] = 255;
      } else if (mask[i] == kRing) {
        p[0] = uint8_t(ring[0]), p[1] = uint8_t(ring[1]), p[2] = uint8_t(ring[2]), p[3] = 255;
      }
    }
  }
  return px;
}

CFont2DGenerator::RowColours CFont2DGenerator::row_colours(int y) const {
  const int h = image_height;
  RowColours c;
  for (int k = 0; k < 3; k++) {
    c.body[k] = body_top[k] + (body_bottom[k] - body_top[k]) * y / h;
    c.ring[k] = outline_top[k] + (outline_bottom[k] - outline_top[k]) * y / h;
  }
  return c;
}

// Each character is one run of the strip: gaps inside its cell are bridged
// and an empty cell gets a mark, both with pixels of alpha 1, so the loaders
// give every character its own glyph (a double quote is not two glyphs).
// `inked` holds, per column, whether any of its pixels has alpha; a mark
// inks its column.
void CFont2DGenerator::mark_cells(uint8_t* strip, int w, uint8_t* inked) const {
  auto empty = [&](int x) { return inked[x] == 0; };
  auto mark = [&](int x) {
    uint8_t* p = strip + size_t(x) * 4;  // row 0
    if (p[3] == 0) p[3] = 1;
    inked[x] = 1;
  };
  for (int i = 0; i < cells; i++) {
    // Halfway to the neighbours' ink, in strip columns.
    const int lo = i == 0 ? 0 : (cell_end[i - 1] + cell_start[i]) / 4;
    const int hi = i + 1 == cells ? w : std::min(w, (cell_end[i] + cell_start[i + 1]) / 4);
    int first = -1, last = -1;
    for (int x = std::max(lo, 0); x < hi; x++)
      if (!empty(x)) {
        if (first < 0) first = x;
        last = x;
      }
    if (first < 0) {
      const int x = std::clamp(cell_start[i] / 2, std::max(lo, 0), std::max(hi - 1, 0));
      if (x < w) mark(x);
      continue;
    }
    for (int x = first + 1; x < last; x++)
      if (empty(x)) mark(x);
  }
}

uint8_t* CFont2DGenerator::generate() { return generate(Font2DText()); }

uint8_t* CFont2DGenerator::generate(const char* text) {
  uint8_t* mask = render(text);
  if (!mask) return nullptr;
  const int w = image_width, h = image_height;
  // Eight bytes at a time: a byte passes the threshold when its top bit is
  // set or its low seven bits plus (127 - kThreshold) carry into it.
  static_assert(kThreshold < 127 && kBody == 255, "the word-wise threshold");
  const size_t n = size_t(w) * size_t(h);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    memcpy(&v, mask + i, 8);
    if (v == 0) continue;
    const uint64_t top = 0x8080808080808080ull, low = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t add = 0x0101010101010101ull * uint64_t(127 - kThreshold);
    const uint64_t pass = ((v & top) | ((v & low) + add)) & top;
    v = (pass >> 7) * 0xFF;
    memcpy(mask + i, &v, 8);
  }
  for (; i < n; i++) mask[i] = mask[i] > kThreshold ? kBody : 0;
  for (int p = 0; p < outline_passes; p++) mask = makeOutline(mask, w, h);
  // The strip columns any of whose work pixels may be inked: those over the
  // mask's inked columns and, with a shadow, the same moved by its offset.
  // The rest of the strip is left zero.
  std::vector<uint8_t> ink_column(size_t(w), 0);
  {
    const int words = w / 8;
    std::vector<uint64_t> acc(size_t(words), 0);
    for (int y = 0; y < h; y++) {
      const uint8_t* row = mask + size_t(y) * size_t(w);
      for (int j = 0; j < words; j++) {
        uint64_t v;
        memcpy(&v, row + size_t(j) * 8, 8);
        acc[size_t(j)] |= v;
      }
      for (int x = words * 8; x < w; x++) ink_column[size_t(x)] |= row[x];
    }
    for (int j = 0; j < words; j++) {
      uint8_t b[8];
      memcpy(b, &acc[size_t(j)], 8);
      for (int k = 0; k < 8; k++) ink_column[size_t(j) * 8 + size_t(k)] = b[k];
    }
  }
  uint8_t* px = work_image(mask, false, nullptr);
  free(mask);
  if (!px) return nullptr;
  if (w <= 1 || h <= 1) return px;
  const int sw = w / 2, sh = h / 2;
  std::vector<int> spans;  // [first, end) pairs of strip columns
  for (int x = 0; x < sw; x++) {
    bool any = false;
    for (int c = 2 * x; c <= 2 * x + 1; c++)
      any = any || ink_column[size_t(c)] || (shadow_on && c >= shadow_x && ink_column[size_t(c - shadow_x)]);
    if (!any) continue;
    if (!spans.empty() && spans.back() == x) spans.back() = x + 1;
    else spans.insert(spans.end(), {x, x + 1});
  }
  auto* strip = static_cast<uint8_t*>(calloc(size_t(sw) * size_t(sh) * 4, 1));
  auto* inked = static_cast<uint8_t*>(calloc(size_t(sw), 1));
  if (strip && inked) {
    // Each strip pixel is the mean of a 2 x 2 block of the work image.
    for (int y = 0; y < sh; y++) {
      const uint8_t* r0 = px + size_t(2 * y) * size_t(w) * 4;
      const uint8_t* r1 = r0 + size_t(w) * 4;
      uint8_t* out = strip + size_t(y) * size_t(sw) * 4;
      for (size_t s = 0; s < spans.size(); s += 2)
        for (int x = spans[s]; x < spans[s + 1]; x++) {
          const uint8_t* a = r0 + size_t(x) * 8;
          const uint8_t* b = r1 + size_t(x) * 8;
          if (zero8(a) && zero8(b)) continue;
          uint8_t* o = out + size_t(x) * 4;
          for (int k = 0; k < 4; k++) o[k] = uint8_t((a[k] + a[4 + k] + b[k] + b[4 + k]) / 4);
          if (o[3]) inked[x] = 1;
        }
    }
    mark_cells(strip, sw, inked);
    image_width = sw;
    image_height = sh;
  } else {
    free(strip);
    strip = nullptr;
  }
  free(inked);
  free(px);
  return strip;
}

uint8_t* CFont2DGenerator::generate_simple() {
  static const struct Simple {
    char text[223 * 3 + 1];
    Simple() {
      memcpy(text, Font2DText(), sizeof text);
      text[('"' - 0x21) * 3] = '\'';
    }
  } simple;
  uint8_t* coverage = render(simple.text);
  if (!coverage) return nullptr;
  uint8_t* px = work_image(coverage, true, coverage);
  free(coverage);
  return px;
}
