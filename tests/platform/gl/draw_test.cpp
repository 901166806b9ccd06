// Draw kinds, passes, texture binding, buffers and textures.
#include "platform/gl/metal_renderer.h"
#include "draw_helpers.h"

using DrawTest = GLTest;

TEST_F(DrawTest, LinesTrianglesRangesAndStrips) {
  TestEffect e;
  make_colour_effect(e);
  // Four vertices: a quad as a strip (0 1 3 2) and as two listed triangles.
  TestMesh m;
  m.vb.format = 2;
  m.pos = {-1, -1, 0.5f, -1, 1, 0.5f, 1, -1, 0.5f, 1, 1, 0.5f};
  m.col.assign(16, 1.0f);
  m.idx = {0, 1, 3, 0, 3, 2, 0, 1, 2, 3};
  m.upload();
  attach(e, m);

  MTLBegin();
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLSetZBufferStencil(1, 0);
  // Indices 0..5: the two triangles; range 3..6 draws only the second.
  MTLDrawPrimitivesRangePass(0, &m.vb, 0, 0, 3, 6, &m.vb);
  EXPECT_RGBA(screen(30, 30), 255, 255, 255, 255);  // lower right
  EXPECT_RGBA(screen(1, 1), 0, 0, 0, 255);          // upper left: first triangle
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLDrawPrimitivesRangePassStrip(0, &m.vb, 0, 0, 6, 10, &m.vb);
  EXPECT_RGBA(screen(1, 1), 255, 255, 255, 255);
  EXPECT_RGBA(screen(30, 30), 255, 255, 255, 255);
  // A whole list draws the index count in use.
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  m.vb.index_count = 3;
  MTLDrawPrimitives(&m.vb, &m.vb);
  EXPECT_RGBA(screen(1, 1), 255, 255, 255, 255);
  EXPECT_RGBA(screen(30, 30), 0, 0, 0, 255);
  // Lines: vertices (0, 1) and (2, 3) give the left and right edges.
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  TestMesh l;
  l.vb.format = 2;
  l.pos = {-0.5f, -1, 0.5f, -0.5f, 1, 0.5f, 0.5f, 1, 0.5f, 0.5f, -1, 0.5f};
  l.col.assign(16, 1.0f);
  l.upload();
  l.vb.program = &e.program;
  l.vb.effect_slot = m.vb.effect_slot;
  l.vb.shares_program = true;
  l.vb.dirty = 1;
  MTLDrawPrimitivesLines(&l.vb, &l.vb);
  int lit = 0;
  for (int x = 0; x < kW; x++) lit += screen(x, 16).r > 128;
  EXPECT_EQ(lit, 2);
  EXPECT_EQ(kernelMETALRender->statelinetri, -1);
  // A range outside the index buffer draws nothing.
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLDrawPrimitivesRangePass(0, &m.vb, 0, 0, 6, 50, &m.vb);
  EXPECT_RGBA(screen(1, 1), 0, 0, 0, 255);
  MTLFlipDoubleBuffer();
}

TEST_F(DrawTest, EachPassDrawsWithItsOwnFunctions) {
  TestEffect e;
  make_colour_effect(e, 2);
  e.program.states[1].blend_enable = 509;
  TestMesh m;
  quad(m, -1, -1, 1, 1, 0.5f, kRed);
  m.idx.insert(m.idx.end(), {1, 2, 0, 3});  // the same quad as a strip at 6..10
  m.vb.index_capacity = m.vb.index_count = 10;
  m.vb.indices = m.idx.data();
  MTLUpdateIndexBuffer(&m.vb);
  attach(e, m);
  MTLBegin();
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLSetZBufferStencil(1, 0);
  MTLDrawPrimitivesRangePass(0, &m.vb, 0, 0, 0, 6, &m.vb);
  EXPECT_RGBA(screen(16, 16), 255, 0, 0, 255);
  MTLDrawPrimitivesRangePass(1, &m.vb, 0, 0, 0, 6, &m.vb);
  EXPECT_RGBA(screen(16, 16), 0, 255, 0, 255);
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLDrawPrimitivesRangePassStrip(1, &m.vb, 0, 0, 6, 10, &m.vb);
  EXPECT_RGBA(screen(16, 16), 0, 255, 0, 255);
  // A pass the effect does not have draws nothing.
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLDrawPrimitivesRangePass(2, &m.vb, 0, 0, 0, 6, &m.vb);
  EXPECT_RGBA(screen(16, 16), 0, 0, 0, 255);
  MTLFlipDoubleBuffer();
}

TEST_F(DrawTest, AnEffectSlotOfMinusOneDrawsNothing) {
  TestEffect e;
  make_colour_effect(e);
  TestMesh m;
  quad(m, -1, -1, 1, 1, 0.5f, kRed);
  attach(e, m);
  int slot = m.vb.effect_slot;
  m.vb.effect_slot = -1;
  MTLBegin();
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLDrawPrimitives(&m.vb, &m.vb);
  MTLDrawPrimitivesLines(&m.vb, &m.vb);
  MTLDrawPrimitivesRangePass(0, &m.vb, 0, 0, 0, 6, &m.vb);
  MTLDrawPrimitivesRangePassStrip(0, &m.vb, 0, 0, 0, 4, &m.vb);
  EXPECT_RGBA(screen(16, 16), 0, 0, 0, 255);
  MTLFlipDoubleBuffer();
  m.vb.effect_slot = slot;
}

// Texture ids: handles, -1..-24 for the targets, anything else the default
// (white) texture, never a read outside the tables.
TEST_F(DrawTest, TextureIdsOutsideTheTablesBindTheDefaultTexture) {
  TestEffect e;
  make_texture_effect(e);
  TestMesh m;
  textured_quad(m, -1, -1, 1, 1);
  attach(e, m);
  const uint8_t blue[4] = {0, 0, 255, 255};
  int handle = MTLAddTexture(blue, 1, 1);
  ASSERT_GE(handle, 0);
  MTLSetupRenderToTexture(23, 2, 2);
  struct Case {
    int id;
    RGBA want;
  } cases[] = {{handle, kBlue}, {-24, {0, 0, 0, 0}}, {-555, {255, 255, 255, 255}},
               {-25, {255, 255, 255, 255}}, {-33, {255, 255, 255, 255}},
               {99999, {255, 255, 255, 255}}, {handle + 1, {255, 255, 255, 255}}};
  MTLBegin();
  MTLSetRenderTarget(50061);
  MTLClearVideoAndZbuffer(0, 0, 0, 0);
  MTLSetRenderTarget(13);
  for (const Case& c : cases) {
    MTLClearVideoAndZbuffer(0.5f, 0.5f, 0.5f, 1);
    texture_param(e, c.id);
    m.vb.dirty = 1;
    MTLDrawPrimitives(&m.vb, &m.vb);
    EXPECT_RGBA(screen(16, 16), c.want.r, c.want.g, c.want.b, c.want.a) << "id " << c.id;
  }
  MTLFlipDoubleBuffer();
}

TEST_F(DrawTest, TexturesKeepTopRowFirstWithMipmapsAndSubUpdates) {
  TestEffect e;
  make_texture_effect(e);
  TestMesh m;
  textured_quad(m, -1, -1, 1, 1);
  attach(e, m);
  // 16 x 16: top half red, bottom half blue.
  std::vector<uint8_t> px(16 * 16 * 4);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      uint8_t* p = &px[(y * 16 + x) * 4];
      p[0] = y < 8 ? 255 : 0;
      p[2] = y < 8 ? 0 : 255;
      p[3] = 255;
    }
  int plain = MTLAddTexture(px.data(), 16, 16);
  int mip = MTLAddTextureMipMap(px.data(), 16, 16, 1);
  ASSERT_EQ(mip, plain + 1);
  EXPECT_TRUE(kernelMETALRender->textures[mip]._mipmap);

  auto draw = [&](int id) {
    texture_param(e, id);
    m.vb.dirty = 1;
    MTLDrawPrimitives(&m.vb, &m.vb);
  };
  MTLBegin();
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLSetZBufferStencil(1, 0);
  draw(plain);
  EXPECT_RGBA(screen(16, 2), 255, 0, 0, 255);
  EXPECT_RGBA(screen(16, 29), 0, 0, 255, 255);
  // Drawn into a single pixel, the mipmapped texture reads its 1 x 1 level.
  MTLSetViewport(0, 0, 1, 1);
  draw(mip);
  RGBA c = screen(0, 0);
  EXPECT_NEAR(c.r, 128, 12);
  EXPECT_NEAR(c.b, 128, 12);
  // A sub-image update turns the bottom half red; the mipmaps follow.
  std::vector<uint8_t> red(16 * 8 * 4);
  for (size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
  MTLUpdateTexture(mip, 0, 8, 16, 8, red.data());
  MTLUpdateTexture(mip, 0, 0, 0, 8, red.data());    // width 0: nothing
  MTLUpdateTexture(mip, 10, 10, 16, 8, red.data());  // outside: nothing
  draw(mip);
  EXPECT_RGBA(screen(0, 0), 255, 0, 0, 255);
  MTLFlipDoubleBuffer();
  // A freed handle is taken again by the next texture.
  MTLFreeTexture(plain);
  EXPECT_EQ(MTLAddTexture(px.data(), 16, 16), plain);
}

// Every format code packs its arrays in the interleaved order; missing
// arrays pack zeros.
TEST_F(DrawTest, VertexFormatsPackTheirComponents) {
  struct Case {
    int code;
    bool skin;
    int stride;
    const char* layout;  // p position, c colour, n normal, 0-3 texture sets, s skin
  } cases[] = {{0, false, 36, "pc0"},       {1, false, 20, "p0"},     {2, false, 28, "pc"},
               {3, false, 36, "pc0"},       {4, false, 44, "pc01"},   {5, false, 32, "pn0"},
               {6, false, 44, "pc01"},      {7, false, 52, "pc012"},  {9, false, 72, "pnc0123"},
               {10, false, 60, "pc0123"},   {37, false, 32, "pn0"},   {5, true, 48, "psn0"}};
  for (const Case& c : cases) {
    TestMesh m;
    m.vb.format = c.code;
    m.vb.skinning = c.skin;
    // Each component of vertex i holds 100 * i + a code of the component.
    auto fill = [](std::vector<float>& v, int n, float tag) {
      v.clear();
      for (int i = 0; i < 3; i++)
        for (int k = 0; k < n; k++) v.push_back(100.0f * i + tag + k * 0.1f);
    };
    fill(m.pos, 3, 1);
    fill(m.col, 4, 2);
    fill(m.nor, 3, 3);
    for (int t = 0; t < 4; t++) fill(m.tex[t], 2, 4 + t);
    fill(m.skin, 4, 8);
    m.idx = {0, 1, 2};
    m.upload();
    EXPECT_EQ(m.vb.packed_size, c.stride * 3) << c.code;
    const float* f = reinterpret_cast<const float*>(m.vb.packed);
    for (int i = 0; i < 3; i++) {
      const float* v = f + i * c.stride / 4;
      for (const char* l = c.layout; *l; l++) {
        float tag = *l == 'p' ? 1 : *l == 'c' ? 2 : *l == 'n' ? 3 : *l == 's' ? 8 : 4 + (*l - '0');
        int n = (*l == 'c' || *l == 's') ? 4 : (*l == 'p' || *l == 'n') ? 3 : 2;
        for (int k = 0; k < n; k++) EXPECT_FLOAT_EQ(*v++, 100.0f * i + tag + k * 0.1f) << c.code << " " << *l;
      }
    }
  }
}

TEST_F(DrawTest, BufferSlotsAreTheLowestFree) {
  TestMesh a, b, c, d;
  for (TestMesh* m : {&a, &b, &c}) {
    m->pos.assign(9, 0);
    m->idx = {0, 1, 2};
    m->upload();
  }
  EXPECT_EQ(a.vb.slot_vertex, 0);
  EXPECT_EQ(a.vb.slot_index, 1);
  EXPECT_EQ(c.vb.slot_vertex, 4);
  kernelMETALRender->bufferKill(&a.vb);
  EXPECT_EQ(a.vb.slot_vertex, -1);
  EXPECT_EQ(a.vb.slot_index, -1);
  d.pos.assign(9, 0);
  d.upload();
  EXPECT_EQ(d.vb.slot_vertex, 0);
  EXPECT_EQ(d.vb.slot_index, 1);
  // Freeing a buffer twice leaves alone the slots another buffer took since.
  kernelMETALRender->bufferKill(&a.vb);
  EXPECT_NE(kernelMETALRender->MTL_Buffers[d.vb.slot_vertex], 0u);
  // Code 5 with two morph streams takes four slots.
  TestMesh morph;
  morph.vb.format = 5;
  morph.pos.assign(9, 0);
  morph.mpos.assign(2, std::vector<float>(9, 0));
  morph.mnor.assign(2, std::vector<float>(9, 0));
  morph.upload();
  EXPECT_EQ(morph.vb.slot_vertex, 6);
  EXPECT_EQ(morph.vb.morph_slots[1], 9);
}

TEST_F(DrawTest, AFullBufferTableRefusesInsteadOfOverrunning) {
  METALRenderer& r = *kernelMETALRender;
  for (int i = 0; i < MTL_BUFFER_SLOTS - 1; i++) r.MTL_tabBuffers[i] = 1;
  r.nMTL_tabBuffers = MTL_BUFFER_SLOTS - 1;
  TestMesh m;
  m.pos.assign(9, 0);
  m.idx = {0, 1, 2};
  m.upload();
  EXPECT_EQ(m.vb.slot_vertex, MTL_BUFFER_SLOTS - 1);
  EXPECT_EQ(m.vb.slot_index, -1);
  r.bufferKill(&m.vb);
  m.vb.slot_vertex = -1;
  memset(r.MTL_tabBuffers, 0, sizeof r.MTL_tabBuffers);
  r.nMTL_tabBuffers = 0;
  // A full texture table gives -1.
  for (METALTexture& t : r.textures) t._texture = 1;
  const uint8_t px[4] = {};
  EXPECT_EQ(MTLAddTexture(px, 1, 1), -1);
  for (METALTexture& t : r.textures) t._texture = 0;
}

TEST_F(DrawTest, ABufferReplacedMidFrameLivesUntilThePresent) {
  TestEffect e;
  make_colour_effect(e);
  TestMesh m;
  quad(m, -1, -1, 1, 1, 0.5f, kRed);
  attach(e, m);
  MTLBegin();
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLSetZBufferStencil(1, 0);
  MTLDrawPrimitives(&m.vb, &m.vb);
  for (int i = 0; i < 16; i += 4) m.col[i] = 0, m.col[i + 1] = 1;  // green
  MTLUpdateVertexBuffer(&m.vb);
  MTLUpdateVertexBuffer(&m.vb);
  // The first replacement retires the buffer's own object; the later ones
  // stream through the ring and make none.
  EXPECT_EQ(kernelMETALRender->nMTL_BuffersforRelease, 1);
  // The earlier draw kept its red; a new draw reads the green copy.
  EXPECT_RGBA(screen(16, 16), 255, 0, 0, 255);
  MTLSetViewport(0, 0, 16, 32);
  MTLDrawPrimitives(&m.vb, &m.vb);
  EXPECT_RGBA(screen(4, 16), 0, 255, 0, 255);
  EXPECT_RGBA(screen(28, 16), 255, 0, 0, 255);
  MTLFlipDoubleBuffer();
  EXPECT_EQ(kernelMETALRender->nMTL_BuffersforRelease, 0);
  // Outside a frame a replaced buffer goes at once.
  MTLUpdateVertexBuffer(&m.vb);
  EXPECT_EQ(kernelMETALRender->nMTL_BuffersforRelease, 0);
}

// A buffer refilled between draws streams through the ring: each draw reads
// the upload before it, also when the ranged draw repeats the same buffer and
// effect, and once the ring has written over its place the buffer still
// draws its last upload.
TEST_F(DrawTest, AStreamedBufferDrawsItsLastUpload) {
  TestEffect e;
  make_colour_effect(e);
  TestMesh m;
  quad(m, -1, -1, 1, 1, 0.5f, kRed);
  attach(e, m);
  auto paint = [&](RGBA c) {
    for (size_t i = 0; i < m.col.size(); i += 4) {
      m.col[i] = c.r / 255.0f;
      m.col[i + 1] = c.g / 255.0f;
      m.col[i + 2] = c.b / 255.0f;
    }
    MTLUpdateVertexBuffer(&m.vb);
  };
  MTLBegin();
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLSetZBufferStencil(1, 0);
  MTLDrawPrimitivesRangePass(0, &m.vb, 0, 0, 0, 6, &m.vb);
  const RGBA colours[] = {kGreen, kBlue, kRed};
  for (RGBA c : colours) {
    paint(c);
    MTLDrawPrimitivesRangePass(0, &m.vb, 0, 0, 0, 6, &m.vb);
    EXPECT_RGBA(screen(16, 16), c.r, c.g, c.b, 255);
  }
  METALRenderer& r = *kernelMETALRender;
  ASSERT_GE(r.MTL_BufferStream[m.vb.slot_vertex], 0);
  paint(kBlue);
  // More than a lap of other data goes through the ring.
  std::vector<uint8_t> junk(r.stream.segment(), 0x7F);
  for (int i = 0; i <= MTLStreamRing::kSegments; i++) r.stream.write(junk.data(), junk.size(), 256);
  MTLDrawPrimitivesRangePass(0, &m.vb, 0, 0, 0, 6, &m.vb);
  EXPECT_RGBA(screen(16, 16), 0, 0, 255, 255);
  MTLDrawPrimitives(&m.vb, &m.vb);
  EXPECT_RGBA(screen(16, 16), 0, 0, 255, 255);
  MTLFlipDoubleBuffer();
}

// One buffer refilled for each of several draws of a frame, read back only
// at the end: every draw shows its own upload (places and colours), by the
// whole-list draw and by the ranged one alike.
TEST_F(DrawTest, SeveralUploadsOfOneBufferInAFrameEachShow) {
  TestEffect e;
  make_colour_effect(e);
  TestMesh m;
  quad(m, -1, -1, 0, 0, 0.5f, kRed);
  attach(e, m);
  const struct {
    float x0, y0;
    RGBA c;
    int px, py;  // a pixel inside, row 0 at the top
  } quads[] = {{-1, 0, kRed, 8, 8}, {0, 0, kGreen, 24, 8}, {-1, -1, kBlue, 8, 24}, {0, -1, RGBA{255, 255, 255, 255}, 24, 24}};
  MTLBegin();
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLSetZBufferStencil(1, 0);
  for (int round = 0; round < 2; round++) {
    for (const auto& q : quads) {
      const float x0 = q.x0 + 0.1f, y0 = q.y0 + 0.1f, x1 = q.x0 + 0.9f, y1 = q.y0 + 0.9f;
      m.pos = {x0, y0, 0.5f, x0, y1, 0.5f, x1, y1, 0.5f, x1, y0, 0.5f};
      for (size_t i = 0; i < m.col.size(); i += 4) {
        m.col[i] = q.c.r / 255.0f;
        m.col[i + 1] = q.c.g / 255.0f;
        m.col[i + 2] = q.c.b / 255.0f;
      }
      m.bind();
      MTLUpdateVertexBuffer(&m.vb);
      if (round == 0) MTLDrawPrimitives(&m.vb, &m.vb);
      else MTLDrawPrimitivesRangePass(0, &m.vb, 0, 0, 0, 6, &m.vb);
    }
    for (const auto& q : quads) EXPECT_RGBA(screen(q.px, q.py), q.c.r, q.c.g, q.c.b, 255) << "round " << round;
    EXPECT_RGBA(screen(16, 16), 0, 0, 0, 255) << "between the quads";
    MTLClearVideoAndZbuffer(0, 0, 0, 1);
  }
  MTLFlipDoubleBuffer();
}

// Indices refilled between draws go through the ring too: each draw uses
// the indices of its own upload, also once the ring has moved on.
TEST_F(DrawTest, IndicesRefilledBetweenDrawsStream) {
  TestEffect e;
  make_colour_effect(e);
  TestMesh m;
  quad(m, -1, -1, 1, 1, 0.5f, kRed);
  attach(e, m);
  METALRenderer& r = *kernelMETALRender;
  auto triangles = [&](std::vector<uint32_t> idx) {
    m.idx = idx;
    m.vb.indices = m.idx.data();
    MTLUpdateIndexBuffer(&m.vb);
  };
  MTLBegin();
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLSetZBufferStencil(1, 0);
  triangles({0, 1, 2, 0, 1, 2});  // the top-left half twice
  MTLDrawPrimitivesRangePass(0, &m.vb, 0, 0, 0, 6, &m.vb);
  EXPECT_RGBA(screen(4, 4), 255, 0, 0, 255);
  EXPECT_RGBA(screen(28, 28), 0, 0, 0, 255);
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  triangles({0, 2, 3, 0, 2, 3});  // the bottom-right half
  EXPECT_GE(r.MTL_BufferStream[m.vb.slot_index], 0) << "drawn indices are replaced through the ring";
  MTLDrawPrimitivesRangePass(0, &m.vb, 0, 0, 3, 6, &m.vb);
  EXPECT_RGBA(screen(4, 4), 0, 0, 0, 255);
  EXPECT_RGBA(screen(28, 28), 255, 0, 0, 255);
  // More than a lap of other data: the indices go up again from the record.
  std::vector<uint8_t> junk(r.stream.segment(), 0x7F);
  for (int i = 0; i <= MTLStreamRing::kSegments; i++) r.stream.write(junk.data(), junk.size(), 256);
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLDrawPrimitives(&m.vb, &m.vb);
  EXPECT_RGBA(screen(4, 4), 0, 0, 0, 255);
  EXPECT_RGBA(screen(28, 28), 255, 0, 0, 255);
  MTLFlipDoubleBuffer();
}

// A block the caller writes itself (format 8) draws what was last uploaded:
// changing it without an upload changes nothing, also once streamed data
// has to go up again because the ring moved on.
TEST_F(DrawTest, ACallerWrittenBlockDrawsItsLastUpload) {
  TestEffect e;
  make_colour_effect(e);
  TestMesh m;
  m.vb.format = 2;  // skinned codes other than 5 go up as the caller wrote them
  m.vb.skinning = true;
  m.pos = {-1, -1, 0.5f, -1, 1, 0.5f, 1, 1, 0.5f, 1, -1, 0.5f};
  m.idx = {0, 1, 2, 0, 2, 3};
  m.bind();
  MTLCreateBuffer(&m.vb);
  ASSERT_NE(m.vb.packed, nullptr);
  // Records of position and colour, as the colour effect reads them.
  auto write = [&](RGBA c) {
    float* f = reinterpret_cast<float*>(m.vb.packed);
    for (int i = 0; i < 4; i++, f += 7) {
      memcpy(f, &m.pos[size_t(i) * 3], 3 * sizeof(float));
      f[3] = c.r / 255.0f, f[4] = c.g / 255.0f, f[5] = c.b / 255.0f, f[6] = 1;
    }
  };
  write(kRed);
  MTLUpdateVertexBuffer(&m.vb);
  MTLUpdateIndexBuffer(&m.vb);
  attach(e, m);
  METALRenderer& r = *kernelMETALRender;
  MTLBegin();
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLSetZBufferStencil(1, 0);
  MTLDrawPrimitivesRangePass(0, &m.vb, 0, 0, 0, 6, &m.vb);
  EXPECT_RGBA(screen(16, 16), 255, 0, 0, 255);
  write(kGreen);
  MTLUpdateVertexBuffer(&m.vb);
  ASSERT_GE(r.MTL_BufferStream[m.vb.slot_vertex], 0);
  MTLDrawPrimitivesRangePass(0, &m.vb, 0, 0, 0, 6, &m.vb);
  EXPECT_RGBA(screen(16, 16), 0, 255, 0, 255);
  write(kBlue);  // no upload
  MTLDrawPrimitivesRangePass(0, &m.vb, 0, 0, 0, 6, &m.vb);
  EXPECT_RGBA(screen(16, 16), 0, 255, 0, 255);
  std::vector<uint8_t> junk(r.stream.segment(), 0x7F);
  for (int i = 0; i <= MTLStreamRing::kSegments; i++) r.stream.write(junk.data(), junk.size(), 256);
  MTLDrawPrimitivesRangePass(0, &m.vb, 0, 0, 0, 6, &m.vb);
  EXPECT_RGBA(screen(16, 16), 0, 255, 0, 255);
  MTLFlipDoubleBuffer();
}

// Writes start aligned, a write with no room before the end starts the next
// lap at offset 0, and data counts as drawable until the writes after it
// leave the next segment.
TEST_F(DrawTest, TheStreamRingAlignsWrapsAndAgesItsData) {
  MTLStreamRing ring;
  ASSERT_TRUE(ring.create(4096));  // segments of 1024
  const std::vector<uint8_t> bytes(1000, 1);
  EXPECT_EQ(ring.write(bytes.data(), 600, 256), 0u);
  EXPECT_EQ(ring.write(bytes.data(), 600, 256), 768u);
  EXPECT_TRUE(ring.intact(0));
  const uint64_t third = ring.write(bytes.data(), 1000, 256);
  EXPECT_EQ(third, 1536u);
  EXPECT_FALSE(ring.intact(0));  // the writes left segment 1
  EXPECT_TRUE(ring.intact(third));
  EXPECT_EQ(ring.write(bytes.data(), 1000, 256), 2560u);
  EXPECT_FALSE(ring.intact(third));
  EXPECT_EQ(ring.write(bytes.data(), 1000, 256), 4096u);  // 3584 + 1000 > 4096
  EXPECT_EQ(ring.offset(4096), 0u);
  ring.release();
}
