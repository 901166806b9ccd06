// Text layout and font generation beside FreeType.
//   Layout: 10,000 glyphs of the player's built-in font measured and batched
//   (Fonte::LenString, Fonte::AffString2 into the render API's quad batch,
//   flushed) against FreeType's cache layer laying out the same characters
//   of the same face and size (FTC_CMapCache_Lookup + FTC_SBitCache_Lookup
//   per glyph, pen advanced by the cached advance, no shaping). Aim: 3x
//   faster.
//   Generation: the GUI font's strip (CFont2DGenerator::generate, DejaVu
//   Sans, size 15, shadow 3) against FreeType rendering the same 669
//   characters at the same 30 pixels per em. Aim: within 2x.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/in_turns.h"
#include "bench/time_reporter.h"
#include "formats/png.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "ui/font2d.h"
#include "ui/fonte.h"

namespace {

const char* kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kGlyphs = 10000, kLine = 100;

// 100 lines of 100 printable characters.
const std::string& text() {
  static const std::string t = [] {
    std::string s;
    for (int i = 0; i < kGlyphs; i++) s += char(0x21 + (i * 7) % 94);
    return s;
  }();
  return t;
}

bool ready() {
  static bool ok = [] {
    GLContext* c = gl_create_egl_context(1024, 1024, false);
    if (!c || !MTLCreateRenderer(c)) return false;
    Render.InitVideoWindowed(1024, 1024, 0);
    Render.InitViewport();
    return true;
  }();
  return ok;
}

void BM_FonteLayoutAndBatch(benchmark::State& state) {
  if (!ready()) {
    state.SkipWithError("no GL context");
    return;
  }
  IMAGE_DATAS img;
  if (READ_PNG(QOR_SOURCE_DIR "/player/glyph_strip.png", &img, 0) != 0) {
    state.SkipWithError("no strip");
    return;
  }
  Fonte font;
  font.SetAPI(&Render);
  font.MemLoad(reinterpret_cast<char*>(img.data), img.width, img.height, nullptr, 2013);
  char line[kLine + 1];
  Render.SetParams(PARAM_BLEND, 1);
  for (auto _ : state) {
    float width = 0;
    for (int l = 0; l < kGlyphs / kLine; l++) {
      text().copy(line, kLine, size_t(l) * kLine);
      line[kLine] = 0;
      width += font.LenString(line);
      font.AffString2(0, float(l * 10), line, 1.0f, 1, 1, 1);
    }
    Render.Flush();
    benchmark::DoNotOptimize(width);
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_FonteLayoutAndBatch)->Unit(benchmark::kMicrosecond);

FT_Error face_requester(FTC_FaceID, FT_Library lib, FT_Pointer, FT_Face* face) {
  return FT_New_Face(lib, kMono, 0, face);
}

void BM_FreeTypeCacheLayout(benchmark::State& state) {
  FT_Library lib;
  FTC_Manager manager;
  FTC_CMapCache cmaps;
  FTC_SBitCache sbits;
  FT_Init_FreeType(&lib);
  FTC_Manager_New(lib, 1, 1, 1 << 22, face_requester, nullptr, &manager);
  FTC_CMapCache_New(manager, &cmaps);
  FTC_SBitCache_New(manager, &sbits);
  FTC_ImageTypeRec type{};
  type.face_id = reinterpret_cast<FTC_FaceID>(1);
  type.width = 0;
  type.height = 11;
  type.flags = FT_LOAD_DEFAULT;
  const std::string& t = text();
  for (auto _ : state) {
    long pen = 0;
    for (int i = 0; i < kGlyphs; i++) {
      const FT_UInt g = FTC_CMapCache_Lookup(cmaps, type.face_id, 0, FT_UInt32(uint8_t(t[size_t(i)])));
      FTC_SBit sbit;
      if (FTC_SBitCache_Lookup(sbits, &type, g, &sbit, nullptr) == 0) pen += sbit->xadvance;
      if (i % kLine == kLine - 1) pen = 0;
    }
    benchmark::DoNotOptimize(pen);
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
  FTC_Manager_Done(manager);
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeCacheLayout)->Unit(benchmark::kMicrosecond);

// The GUI font's strip, made and freed.
void GenerateGuiStrip() {
  CFont2DGenerator g;
  g.init();
  const unsigned params[][2] = {{1, 0xFFFFFF}, {8, 0x323232}, {2, 15}, {11, 0}, {5, 0}, {6, 3 * 65537}, {13, 150}};
  for (const auto& p : params) g.setParams(p[0], p[1]);
  g.load(kSans);
  uint8_t* strip = g.generate();
  benchmark::DoNotOptimize(strip);
  free(strip);
}

// FreeType opening the face and rendering the strip's characters at the
// generator's size.
void FreeTypeRenderSameGlyphs() {
  FT_Library lib;
  FT_Face face;
  FT_Init_FreeType(&lib);
  FT_New_Face(lib, kSans, 0, &face);
  FT_Set_Char_Size(face, 15 * 128, 0, 0, 0);
  long ink = 0;
  for (const char* p = Font2DText(); *p; p++)
    if (FT_Load_Char(face, FT_ULong(uint8_t(*p)), FT_LOAD_RENDER) == 0) ink += face->glyph->bitmap.rows;
  benchmark::DoNotOptimize(ink);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

void BM_GuiFontGenerate(benchmark::State& state) {
  for (auto _ : state) GenerateGuiStrip();
}
BENCHMARK(BM_GuiFontGenerate)->Unit(benchmark::kMillisecond);

void BM_FreeTypeRenderSameGlyphs(benchmark::State& state) {
  for (auto _ : state) FreeTypeRenderSameGlyphs();
}
BENCHMARK(BM_FreeTypeRenderSameGlyphs)->Unit(benchmark::kMillisecond);

// FreeType's bitmap of one character of a face at a pixel size, rendered
// (null when it cannot load).
const FT_Bitmap* RenderedChar(FT_Face face, char c) {
  if (FT_Load_Char(face, FT_ULong(uint8_t(c)), FT_LOAD_RENDER) != 0) return nullptr;
  return &face->glyph->bitmap;
}

// The built-in strip is DejaVu Sans Mono at 11 pixels, a glyph as wide as
// its ink: each line's measure is the sum of FreeType's bitmap widths of
// its characters at that size plus the spacing after each.
void CheckLayoutAgainstFreeType() {
  IMAGE_DATAS img;
  if (READ_PNG(QOR_SOURCE_DIR "/player/glyph_strip.png", &img, 0) != 0) {
    qor_bench::Check(false, "text layout: no glyph strip");
    return;
  }
  Fonte font;
  font.MemLoad(reinterpret_cast<char*>(img.data), img.width, img.height, nullptr, 2013);
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, kMono, 0, &face) || FT_Set_Pixel_Sizes(face, 0, 11)) {
    qor_bench::Check(false, "text layout: FreeType cannot open %s", kMono);
    return;
  }
  int wrong = 0;
  float first_ours = 0, first_peer = 0;
  char line[kLine + 1];
  for (int l = 0; l < kGlyphs / kLine; l++) {
    text().copy(line, kLine, size_t(l) * kLine);
    line[kLine] = 0;
    float peer = 0;
    for (int i = 0; i < kLine; i++) {
      const FT_Bitmap* b = RenderedChar(face, line[i]);
      peer += float(b ? b->width : 0) + font.espacement;
    }
    const float ours = font.LenString(line);
    if (ours != peer && wrong++ == 0) first_ours = ours, first_peer = peer;
  }
  qor_bench::Check(wrong == 0, "text layout: %d of %d lines measure otherwise than FreeType's widths (first: %.1f, FreeType %.1f)",
                   wrong, kGlyphs / kLine, first_ours, first_peer);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// The GUI strip without outline or shadow holds the ink FreeType renders of
// the same characters at twice the size, reduced 2 x 2: its alpha sums to a
// quarter of FreeType's coverage.
void CheckStripAgainstFreeType() {
  CFont2DGenerator g;
  g.init();
  const unsigned params[][2] = {{1, 0xFFFFFF}, {2, 15}, {11, 0}, {5, 0}};
  for (const auto& p : params) g.setParams(p[0], p[1]);
  uint8_t* strip = g.load(kSans) ? g.generate() : nullptr;
  double ours = 0;
  for (size_t i = 0; strip && i < size_t(g.image_width) * size_t(g.image_height); i++) ours += strip[i * 4 + 3];
  free(strip);
  FT_Library lib;
  FT_Face face;
  double peer = 0;
  if (FT_Init_FreeType(&lib) == 0 && FT_New_Face(lib, kSans, 0, &face) == 0) {
    FT_Set_Char_Size(face, 15 * 128, 0, 0, 0);
    for (const char* p = Font2DText(); *p; p++)
      if (const FT_Bitmap* b = RenderedChar(face, *p))
        for (unsigned y = 0; y < b->rows; y++)
          for (unsigned x = 0; x < b->width; x++) peer += b->buffer[size_t(y) * size_t(b->pitch) + x];
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
  peer /= 4;
  // Measured: 2.2 % above FreeType's quarter (the 2 x 2 reduction's
  // rounding); a lost or doubled glyph row or character is far outside 5 %.
  qor_bench::Check(peer > 0 && std::fabs(ours - peer) <= 0.05 * peer,
                   "GUI font strip: alpha sums to %.0f, FreeType's coverage of the same glyphs to %.0f (a quarter)", ours, peer);
}

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  CheckLayoutAgainstFreeType();
  CheckStripAgainstFreeType();
  const double lay = rep.Of("BM_FonteLayoutAndBatch"), ft_lay = rep.Of("BM_FreeTypeCacheLayout");
  if (lay > 0 && ft_lay > 0) std::printf("text layout, FreeType cache / ours: %.2f (aim: at least 3)\n", ft_lay / lay);
  // The strip's figure: the two in turns (bench/in_turns.h).
  const qor_bench::Turns t = qor_bench::InTurns(
      15, [] { return qor_bench::SecondsPerCall(4, GenerateGuiStrip); },
      [] { return qor_bench::SecondsPerCall(4, FreeTypeRenderSameGlyphs); });
  if (t.ratio > 0)
    std::printf("GUI font strip, ours / FreeType rendering: %.2f (%.2f ms vs %.2f ms in turns, median of %d rounds; aim: at most 2)\n",
                t.ratio, t.ours * 1e3, t.peer * 1e3, t.rounds);
  benchmark::Shutdown();
  return qor_bench::Exit();
}
