// Vertex records in the drawing program's layout: a buffer packed in another
// layout is packed again for the program (white for a missing colour), kept
// until its data changes; a draw that would read past its stream is refused.
#include <string>

#include "platform/gl/metal_renderer.h"
#include "draw_helpers.h"

namespace {

using InputTest = GLTest;

// Colour times texture: the record of position, colour and texture coordinates.
void make_colour_texture_effect(TestEffect& e) {
  PassText p;
  p.inputs = {"packed_float3 v0;", "packed_float4 v5;", "packed_float2 v7;"};
  p.outputs = {"float4 v0;", "float4 t0;"};
  p.vertex = {"o.p0 = WORLD * float4(float3(indexed.v0),1.0);", "o.v0 = float4(indexed.v5);",
              "o.t0 = float4(float2(indexed.v7), 0.0f, 1.0f);"};
  p.pixel = {"o.Out = pixel.v0 * float4(Base.sample(s0, pixel.t0.xy));"};
  p.textures = {"Base"};
  e.text = metal_text({"WORLD"}, {}, {}, {p});
  e.names = {"WORLD"};
  e.types = {1};
  e.values = {nullptr};
  e.finish(1);
}

// A full-screen quad of the format; every vertex samples at u.
void screen_quad(TestMesh& m, int format, float u) {
  m.vb.format = format;
  m.pos = {-1, -1, 0.5f, -1, 1, 0.5f, 1, 1, 0.5f, 1, -1, 0.5f};
  if (format == 2 || format == 3) m.col.assign(16, 0.5f);
  if (format == 5) m.nor.assign(12, 0.0f);
  if (format != 0 && format != 2)
    for (int i = 0; i < 4; i++) m.tex[0].insert(m.tex[0].end(), {u, 0.5f});
  m.idx = {0, 1, 2, 0, 2, 3};
  m.upload();
}

// Red on the left texel, green on the right.
int two_texels() {
  const uint8_t px[8] = {255, 0, 0, 255, 0, 255, 0, 255};
  return MTLAddTexture(px, 2, 1);
}

void draw_once(TestMesh& m) {
  MTLClearVideoAndZbuffer(0, 0, 1, 1);
  m.vb.dirty = 1;
  MTLDrawPrimitives(&m.vb, &m.vb);
}

}  // namespace

TEST_F(InputTest, BufferIsPackedInTheProgramsLayout) {
  TestEffect e;
  make_colour_texture_effect(e);
  const int tex = two_texels();
  ASSERT_GE(tex, 0);
  struct Case {
    int format;
    RGBA want;
  } cases[] = {
      {1, {255, 0, 0, 255}},    // position, texture: the colour reads white
      {5, {255, 0, 0, 255}},    // position, normal, texture: the normal is skipped
      {0, {128, 128, 0, 255}},  // position only: white, coordinates 0 (between the texels)
      {3, {128, 0, 0, 128}},    // the program's own layout: the buffer's colour
  };
  MTLBegin();
  MTLSetZBufferStencil(1, 0);
  for (const Case& c : cases) {
    TestMesh m;
    screen_quad(m, c.format, 0.25f);
    attach(e, m);
    texture_param(e, tex);
    MTLClearVideoAndZbuffer(0, 0, 1, 1);
    MTLDrawPrimitives(&m.vb, &m.vb);
    EXPECT_RGBA(screen(16, 16), c.want.r, c.want.g, c.want.b, c.want.a) << "format " << c.format;
    MTLFreeProgramVertexBuffer(&m.vb);
  }
  MTLFlipDoubleBuffer();
}

TEST_F(InputTest, RepackIsKeptUntilTheBufferDataChanges) {
  TestEffect e;
  make_colour_texture_effect(e);
  const int tex = two_texels();
  TestMesh m;
  screen_quad(m, 1, 0.25f);
  attach(e, m);
  texture_param(e, tex);
  METALRenderer& r = *kernelMETALRender;
  MTLBegin();
  MTLSetZBufferStencil(1, 0);
  draw_once(m);
  const GLuint first = r.repacked[m.vb.slot_vertex][0].buffer;
  ASSERT_NE(first, 0u);
  draw_once(m);
  EXPECT_EQ(r.repacked[m.vb.slot_vertex][0].buffer, first) << "no repack while the data stays";
  EXPECT_EQ(r.repacked[m.vb.slot_vertex][1].buffer, 0u);
  EXPECT_RGBA(screen(16, 16), 255, 0, 0, 255);
  // New coordinates reach the program's copy.
  for (int i = 0; i < 4; i++) m.tex[0][2 * i] = 0.75f;
  MTLUpdateVertexBuffer(&m.vb);
  draw_once(m);
  EXPECT_RGBA(screen(16, 16), 0, 255, 0, 255);
  MTLFlipDoubleBuffer();
  MTLFreeProgramVertexBuffer(&m.vb);
}

TEST_F(InputTest, DrawsReadingPastTheStreamAreRefusedOnce) {
  // A record longer than the block the caller writes (code 8, 56 bytes).
  TestEffect wide;
  PassText p;
  p.inputs = {"packed_float3 v0;", "packed_float3 v3;", "packed_float4 v5;", "packed_float4 v6;",
              "packed_float2 v7;", "packed_float2 v8;", "packed_float2 v9;", "packed_float2 v10;"};
  p.outputs = {"float4 v0;"};
  p.vertex = {"o.p0 = WORLD * float4(float3(indexed.v0),1.0);", "o.v0 = float4(indexed.v5);"};
  p.pixel = {"o.Out = pixel.v0;"};
  wide.text = metal_text({"WORLD"}, {}, {}, {p});
  wide.names = {"WORLD"};
  wide.types = {1};
  wide.values = {nullptr};
  wide.finish(1);
  TestEffect colour;
  make_colour_effect(colour);

  TestMesh block;  // four caller-written vertices of 44 bytes: two records of 88
  block.vb.format = 2;
  block.vb.skinning = true;
  block.pos.assign(12, 0.0f);
  block.idx = {0, 1, 2, 0, 2, 3};
  block.upload();
  attach(wide, block);
  TestMesh far;  // an index past the four vertices
  quad(far, -1, -1, 1, 1, 0.5f, kRed);
  far.idx = {0, 1, 2, 0, 2, 9};
  far.upload();
  attach(colour, far);

  MTLBegin();
  MTLSetZBufferStencil(1, 0);
  for (TestMesh* m : {&block, &far}) {
    testing::internal::CaptureStderr();
    draw_once(*m);
    draw_once(*m);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_RGBA(screen(16, 16), 0, 0, 255, 255) << "nothing drawn";
    EXPECT_NE(err.find("draw refused"), std::string::npos) << err;
    EXPECT_EQ(err.find("draw refused"), err.rfind("draw refused")) << "one message: " << err;
  }
  // A range that stays inside the stream still draws.
  MTLClearVideoAndZbuffer(0, 0, 1, 1);
  MTLDrawPrimitivesRangePass(0, &far.vb, 0, 0, 0, 3, &far.vb);
  EXPECT_RGBA(screen(2, 2), 255, 0, 0, 255);
  MTLFlipDoubleBuffer();
  MTLFreeProgramVertexBuffer(&block.vb);
  MTLFreeProgramVertexBuffer(&far.vb);
}
