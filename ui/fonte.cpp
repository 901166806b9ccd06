// Loading a font: runs of the strip to list positions, bands packed into
// texture pages, the character map.
#include "ui/fonte.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/image.h"
#include "formats/png.h"
#include "foundation/textbuf.h"
#include "render/api/api.h"

namespace {

struct DefaultList {
  char text[224];
  DefaultList() {
    for (int i = 0; i < 223; i++) text[i] = char(0x21 + i);
    text[223] = 0;
  }
};

// Columns of a strip, empty by alpha or by a background key. Which columns
// hold ink is read once, row by row: the strip is thousands of columns wide
// and the runs are looked for column by column twice.
class StripScan {
 public:
  StripScan(const uint8_t* px, int w, int h, const int32_t* key) : w_(w), inked_(size_t(w > 0 ? w : 0), 0) {
    for (int y = 0; y < h && px; y++) {
      const uint8_t* p = px + size_t(y) * size_t(w) * 4;
      for (int x = 0; x < w; x++, p += 4) {
        const bool ink = key ? p[0] != key[0] || p[1] != key[1] || p[2] != key[2] || p[3] != key[3] : p[3] != 0;
        if (ink) inked_[size_t(x)] = 1;
      }
    }
  }

  bool empty(int col) const { return !inked_[size_t(col)]; }

  // The next run from `col`: its first column and width; col moves to the
  // first empty column after it. False (x = W, width 0) when none is left.
  bool next(int& col, int& x, int& width) const {
    while (col < w_ && empty(col)) col++;
    if (col >= w_) {
      x = w_;
      width = 0;
      return false;
    }
    x = col;
    while (col < w_ && !empty(col)) col++;
    width = col - x;
    return true;
  }

  int count_runs() const {
    int col = 0, x = 0, width = 0, n = 0;
    while (next(col, x, width)) n++;
    return n;
  }

 private:
  int w_;
  std::vector<uint8_t> inked_;
};

}  // namespace

const char* FonteDefaultList() {
  static const DefaultList list;
  return list.text;
}

void Fonte::SetBackgroundColor(int r, int g, int b, int a) {
  background[0] = r;
  background[1] = g;
  background[2] = b;
  background[3] = a;
}

int Fonte::count() const { return int(strnlen(list, FONTE_GLYPHS)); }

void Fonte::MemLoad(char* px, int w, int h, const char* lst, int firstTexture) {
  load_strip(px, w, h, lst, firstTexture, Assign::Mem, FONTE_MAX_PAGES);
}

void Fonte::sMemLoad(char* px, int w, int h, const char* lst, int firstTexture) {
  load_strip(px, w, h, lst, firstTexture, Assign::sMem, FONTE_MAX_PAGES);
}

void Fonte::Load(const char* path, const char* lst, int firstTexture) {
  IMAGE_DATAS img;
  // A file that does not open fills in no image: the font gets no glyphs
  // from an empty strip rather than reading a record that was never set.
  if (READ_PNG(path, &img, 0) != 0 && !img.data) {
    load_strip(nullptr, 0, 0, lst, firstTexture, Assign::FileAlpha, FONTE_MAX_PAGES_FILE);
    return;
  }
  load_strip(reinterpret_cast<char*>(img.data), img.width, img.height, lst, firstTexture,
             img.alpha ? Assign::FileAlpha : Assign::FileKey, FONTE_MAX_PAGES_FILE);
}

void Fonte::Free() {
  if (!api) return;
  for (int p = 0; p < pages; p++) api->FreeTexture(first_texture + p);
}

void Fonte::load_strip(char* px, int w, int h, const char* lst, int firstTexture, Assign how,
                       int maxPages) {
  first_texture = firstTexture;
  // A list longer than the records is cut at their count.
  const char* source = lst ? lst : FonteDefaultList();
  const size_t n = strnlen(source, FONTE_GLYPHS);
  memcpy(list, source, n);
  memset(list + n, 0, sizeof list - n);
  const int count_ = int(n);

  // A strip without rows or columns, or one taller than a page, has no glyph.
  if (w < 1 || h < 1 || h > FONTE_PAGE_SIDE || !px) w = h = 0;
  width = w;
  height = h;
  pixels = reinterpret_cast<uint8_t*>(px);

  const StripScan scan(pixels, w, h, how == Assign::FileKey ? background : nullptr);
  const int runs = (w > 0) ? scan.count_runs() : 0;
  // Positions passed over only when the strip lacks runs for the whole list.
  int skip = -1;
  if (how == Assign::Mem && runs < count_) skip = 128;
  if (how == Assign::sMem && runs < count_) skip = 160;
  const int doubled = (how == Assign::FileAlpha && runs > count_) ? 34 : -1;

  memset(glyphs, 0, sizeof glyphs);
  int col = 0;
  for (int i = 0; i < count_; i++) {
    FonteGlyph& g = glyphs[i];
    if (i == skip) {
      // A passed-over position draws nothing and keeps its band intact.
      g.x = std::min(col, w);
      g.width = 0;
      continue;
    }
    int x = 0, wd = 0;
    if (w == 0 || !scan.next(col, x, wd)) {
      g.x = w;
      g.width = 0;
      continue;
    }
    if (i == doubled) {
      int x2 = 0, w2 = 0;
      if (scan.next(col, x2, w2)) wd = x2 + w2 - x;
    }
    g.x = x;
    g.width = std::min(wd, FONTE_MAX_RUN);
  }

  // Bands into pages, each page uploaded as soon as it is full.
  if (api) api->SetParams(PARAM_TEXTURE_OPTIONS, 16);
  // A page is as tall as its bands need, a power of two with an empty row
  // below the last band: the rows below it were blank, and a font took
  // 2048 x 2048 pixels per page (16 MB zeroed, copied and uploaded) for the
  // twenty-odd rows of a small font. Its glyphs sample the same texels,
  // their rows divided by the page's height (see page_height). A render API
  // whose textures are smaller than a page shrinks the whole page as before.
  const bool short_pages = api && api->getState(STATE_MAX_TEXTURE_SIDE) >= FONTE_PAGE_SIDE;
  // Pages hold pixels only when there is a render API to upload them to:
  // the rows written so far, grown band by band.
  std::vector<uint8_t> page;
  const size_t row_bytes = size_t(FONTE_PAGE_SIDE) * 4;
  int page_index = 0, y0 = 0, page_used = 0;
  const bool alpha_doubled = (how == Assign::Mem || how == Assign::sMem);
  auto upload = [&]() {
    int rows = FONTE_PAGE_SIDE;
    if (short_pages) {
      rows = 1;
      while (rows < page_used + 1 && rows < FONTE_PAGE_SIDE) rows *= 2;
    }
    if (page_index < FONTE_MAX_PAGES) page_rows[page_index] = rows;
    if (!api) return;
    page.resize(size_t(rows) * row_bytes, 0);
    api->CreateTexture(first_texture + page_index, FONTE_PAGE_SIDE, rows, page.data(), FONTE_PAGE_SIDE, rows, 1);
  };
  for (int32_t& r : page_rows) r = FONTE_PAGE_SIDE;
  int j = 0;
  while (j < count_) {
    const int x0 = glyphs[j].x;
    int end = j;
    while (end < count_ && glyphs[end].x + glyphs[end].width - x0 < FONTE_PAGE_SIDE && glyphs[end].x >= x0)
      end++;
    const int span = glyphs[end - 1].x + glyphs[end - 1].width - x0;
    for (int k = j; k < end; k++) {
      glyphs[k].tx = glyphs[k].x - x0;
      glyphs[k].ty = y0;
      glyphs[k].texture = first_texture + page_index;
    }
    page_used = y0 + h;
    if (api && page.size() < size_t(page_used) * row_bytes) page.resize(size_t(page_used) * row_bytes, 0);
    for (int y = 0; y < h && api; y++) {
      const uint8_t* src = pixels + (size_t(y) * size_t(w) + size_t(x0)) * 4;
      uint8_t* dst = &page[(size_t(y0 + y) * FONTE_PAGE_SIDE) * 4];
      for (int c = 0; c < span; c++, src += 4, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = src[3];
        if (alpha_doubled) {
          dst[3] = uint8_t(std::min(255, src[3] * 2));
        } else if (how == Assign::FileKey && src[0] == background[0] && src[1] == background[1] &&
                   src[2] == background[2]) {
          dst[0] = dst[1] = dst[2] = dst[3] = 0;
        }
      }
    }
    j = end;
    if (y0 + 2 * h + 1 >= FONTE_PAGE_SIDE) {
      upload();
      if (page_index + 1 >= maxPages) {
        // Out of pages: the rest of the list draws nothing.
        for (int k = j; k < count_; k++) glyphs[k] = FonteGlyph{w, 0, 0, 0, first_texture};
        page_index++;
        j = count_;
        break;
      }
      page_index++;
      page.clear();
      y0 = page_used = 0;
    } else {
      y0 += h + 1;
    }
  }
  if (page_index < maxPages) {
    upload();
    page_index++;
  }
  if (api) api->SetParams(PARAM_TEXTURE_OPTIONS, 15);
  pages = page_index;
  free(pixels);
  pixels = nullptr;

  for (int& m : map) m = 0;
  for (int i = 0; i < count_; i++) map[uint8_t(list[i])] = i;
}
