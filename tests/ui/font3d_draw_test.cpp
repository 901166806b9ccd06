// A 3D text drawn face-on on the GPU against FreeType's own rasterisation of
// the same outline.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H
#include FT_BBOX_H

#include <vector>

#include "gl_fixture.h"
#include "mesh/object3d.h"
#include "ui/font3d.h"

namespace {

const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// FreeType's coverage of glyph c at 128 pixels per em, its box centred on
// the surface, thresholded: rows top-down.
std::vector<uint8_t> freetype_mask(char c) {
  std::vector<uint8_t> mask(size_t(kSurfaceW) * kSurfaceH, 0);
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, kSans, 0, &face)) return mask;
  FT_Set_Char_Size(face, FONT3D_CHAR_SIZE, 0, 0, 0);
  FT_Load_Glyph(face, FT_Get_Char_Index(face, uint8_t(c)), FT_LOAD_NO_BITMAP);
  FT_Outline& o = face->glyph->outline;
  FT_BBox box;
  FT_Outline_Get_BBox(&o, &box);
  FT_Outline_Translate(&o, kSurfaceW * 32 - (box.xMin + box.xMax) / 2, kSurfaceH * 32 - (box.yMin + box.yMax) / 2);
  std::vector<uint8_t> grey(size_t(kSurfaceW) * kSurfaceH, 0);
  FT_Bitmap bm;
  FT_Bitmap_Init(&bm);
  bm.rows = kSurfaceH;
  bm.width = kSurfaceW;
  bm.pitch = kSurfaceW;
  bm.buffer = grey.data();
  bm.pixel_mode = FT_PIXEL_MODE_GRAY;
  bm.num_grays = 256;
  FT_Outline_Get_Bitmap(lib, &o, &bm);
  for (size_t i = 0; i < grey.size(); i++) mask[i] = grey[i] >= 128;
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return mask;
}

class Font3DDraw : public SurfaceTest {};

TEST_F(Font3DDraw, FaceOnTextCoversWhatFreeTypeFills) {
  std::vector<uint8_t> white(8 * 8 * 4, 255);
  Render.CreateTexture(1023, 8, 8, white.data(), 8, 8, 0);
  CFont3DManager m;
  m.init(0);
  m.set(&Render);
  ASSERT_TRUE(m.load(kSans));
  for (unsigned s = 0; s < FONT3D_SLOTS; s++) m.setParams(s, 0, 1023);
  m.setParams(11, 8);  // finer arcs than the default two steps
  for (char c : {'8', 'g', 'O'}) {
    m.genString(std::string(1, c).c_str());
    ASSERT_NE(m.text_buffers[0], nullptr) << c;
    EXPECT_EQ(m.text_buffers[1], nullptr);  // no slot texture: one plain part
    // Face-on: X across, Z down the picture read back (clip y grows down it
    // on this back end), 128 pixels per em; depth from Y.
    CMatrix w;
    w.Id();
    w.m[0] = 128.0f * 2 / kSurfaceW;
    w.m[5] = 0;
    w.m[6] = 0.1f;
    w.m[9] = 128.0f * 2 / kSurfaceH;
    w.m[10] = 0;
    CMatrix id;
    id.Id();
    Render.BEGIN();
    Render.ClearVideoAndZBuffer(0, 0, 0, 1);
    Render.SetViewport(0, 0, kSurfaceW, kSurfaceH);
    Render.LoadProjMatrix(id);
    Render.LoadViewMatrix(id);
    Render.LoadWorldMatrix(w);
    Render.SetEffect(nullptr);
    Render.SetParams(PARAM_DEPTH, 0);
    Render.SetParams(PARAM_CULL, 0);
    Render.SetParams(PARAM_BLEND, 0);
    m.drawPrecalc();
    const Frame f = end();
    const std::vector<uint8_t> ref = freetype_mask(c);
    int both = 0, either = 0;
    for (int y = 0; y < kSurfaceH; y++)
      for (int x = 0; x < kSurfaceW; x++) {
        const bool ours = f.at(x, y)[0] > 128, theirs = ref[size_t(y) * kSurfaceW + size_t(x)] != 0;
        both += ours && theirs;
        either += ours || theirs;
      }
    ASSERT_GT(either, 1000) << c;
    EXPECT_GE(double(both) / either, 0.97) << c;
  }
}

}  // namespace
