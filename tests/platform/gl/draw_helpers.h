#pragma once
// Small effects and quads for the rendering tests.
#include "gl_fixture.h"

// Colour effect: position (format code 2: position, colour), WORLD applied.
inline void make_colour_effect(TestEffect& e, int passes = 1) {
  PassText p;
  p.inputs = {"packed_float3 v0;", "packed_float4 v5;"};
  p.outputs = {"float4 v0;"};
  p.vertex = {"o.p0 = WORLD * float4(float3(indexed.v0),1.0);", "o.v0 = float4(indexed.v5);"};
  p.pixel = {"o.Out = pixel.v0;"};
  std::vector<PassText> all(passes, p);
  // Later passes paint a fixed green, so a test can tell which pass drew.
  for (int i = 1; i < passes; i++) all[i].pixel = {"o.Out = float4(0.0f, 1.0f, 0.0f, 1.0f);"};
  e.text = metal_text({"WORLD"}, {}, {}, all);
  e.names = {"WORLD"};
  e.types = {1};
  e.values = {nullptr};
  e.finish(passes);
}

// Textured effect: position and first texture coordinates (format code 1).
inline void make_texture_effect(TestEffect& e) {
  PassText p;
  p.inputs = {"packed_float3 v0;", "packed_float2 v7;"};
  p.outputs = {"float4 t0;"};
  p.vertex = {"o.p0 = WORLD * float4(float3(indexed.v0),1.0);",
              "o.t0 = float4(float2(indexed.v7), 0.0f, 1.0f);"};
  p.pixel = {"o.Out = float4(Base.sample(s0, pixel.t0.xy));"};
  p.textures = {"Base"};
  e.text = metal_text({"WORLD"}, {}, {}, {p});
  e.names = {"WORLD"};
  e.types = {1};
  e.values = {nullptr};
  e.finish(1);
}

inline void identity(float* m) {
  for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Attaches the effect to the mesh and sets WORLD to the identity.
inline void attach(TestEffect& e, TestMesh& m) {
  m.vb.program = &e.program;
  m.vb.effect_slot = MTLSetProgramVertexBuffer(&m.vb);
  identity(e.param("WORLD", 1).matrix);
  m.vb.dirty = 1;
}

// A rectangle in clip space (y up), two triangles clockwise on the target
// unless `ccw`.
inline void quad(TestMesh& m, float x0, float y0, float x1, float y1, float z, RGBA c,
                 bool ccw = false) {
  m.vb.format = 2;
  m.pos = {x0, y0, z, x0, y1, z, x1, y1, z, x1, y0, z};
  for (int i = 0; i < 4; i++) {
    m.col.push_back(c.r / 255.0f);
    m.col.push_back(c.g / 255.0f);
    m.col.push_back(c.b / 255.0f);
    m.col.push_back(c.a / 255.0f);
  }
  m.idx = ccw ? std::vector<uint32_t>{0, 2, 1, 0, 3, 2} : std::vector<uint32_t>{0, 1, 2, 0, 2, 3};
  m.upload();
}

inline void textured_quad(TestMesh& m, float x0, float y0, float x1, float y1) {
  m.vb.format = 1;
  m.pos = {x0, y0, 0.5f, x0, y1, 0.5f, x1, y1, 0.5f, x1, y0, 0.5f};
  // v = 0 at the top edge (y1), as Metal samples row 0 there.
  m.tex[0] = {0, 1, 0, 0, 1, 0, 1, 1};
  m.idx = {0, 1, 2, 0, 2, 3};
  m.upload();
}

inline void texture_param(TestEffect& e, int id) {
  ShaderParameter& p = e.param("Base", 4);
  p.sampler_slot = 0;
  p.texture_id = id;
}

constexpr RGBA kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};
