// Every vertex format code drawn through an effect that reads the code's own
// vertex record: each field of the record is shown in turn by the pixel
// stage and read back from Mesa, so a field packed at the wrong place, a
// field lost or a block the caller wrote and the back end overwrote shows
// as a wrong pixel. Code 8 is the block the caller writes itself (here the
// layouts with a specular colour); every other code is packed from the
// buffer's arrays.
#include <string>
#include <vector>

#include "draw_helpers.h"

namespace {

using FormatTest = GLTest;

enum Field { Pos, Skin, Nor, Col, Specular, T0, T1, T2, T3 };

struct FieldText {
  const char* input;  // the record's field
  const char* value;  // the field as a colour
  int floats;
};
const FieldText kFields[] = {
    {"packed_float3 v0;", nullptr, 3},
    {"packed_float4 v1;", "float4(indexed.v1)", 4},
    {"packed_float3 v3;", "float4(float3(indexed.v3), 1.0)", 3},
    {"packed_float4 v5;", "float4(indexed.v5)", 4},
    {"packed_float4 v6;", "float4(indexed.v6)", 4},
    {"packed_float2 v7;", "float4(float2(indexed.v7), 0.0, 1.0)", 2},
    {"packed_float2 v8;", "float4(float2(indexed.v8), 0.0, 1.0)", 2},
    {"packed_float2 v9;", "float4(float2(indexed.v9), 0.0, 1.0)", 2},
    {"packed_float2 v10;", "float4(float2(indexed.v10), 0.0, 1.0)", 2},
};

struct Format {
  int code;
  bool skinning;
  std::vector<Field> record;  // in the order the translator declares them
};
const Format kFormats[] = {
    {0, false, {Pos, Col, T0}},
    {1, false, {Pos, T0}},
    {2, false, {Pos, Col}},
    {3, false, {Pos, Col, T0}},
    {4, false, {Pos, Col, T0, T1}},
    {5, false, {Pos, Nor, T0}},
    {5, true, {Pos, Skin, Nor, T0}},
    {6, false, {Pos, Col, T0, T1}},
    {7, false, {Pos, Col, T0, T1, T2}},
    {8, false, {Pos, Nor, Col, Specular}},  // written by the caller: 56 bytes
    {8, false, {Pos, Col, Specular, T0}},   // 52 of the block's 56
    {9, false, {Pos, Nor, Col, T0, T1, T2, T3}},
    {10, false, {Pos, Col, T0, T1, T2, T3}},
    {33, false, {Pos, T0}},                   // 32 and up: the code less 32
    {40, false, {Pos, Nor, Col, Specular}},
};

const char* const kSelectors[] = {"S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8"};

// Component c of field f, the same on every vertex: distinct per field and
// component, so that a field read from another place shows.
float value(Field f, int c) { return float((int(f) * 53 + c * 29 + 17) % 230 + 10) / 255.0f; }

// The effect reading the record; the pixel stage shows the field whose
// selector S<field> is 1.
void make_record_effect(TestEffect& e, const Format& fmt) {
  PassText p;
  std::string sum = "o.Out = float4(0.0, 0.0, 0.0, 0.0)";
  for (Field f : fmt.record) {
    p.inputs.push_back(kFields[f].input);
    if (f == Pos) continue;
    const std::string n = std::to_string(int(f));
    p.outputs.push_back("float4 f" + n + ";");
    p.vertex.push_back("o.f" + n + " = " + kFields[f].value + ";");
    sum += " + pixel.f" + n + " * S" + n;
    e.ps_vectors.push_back(kSelectors[f]);
  }
  p.vertex.insert(p.vertex.begin(), "o.p0 = WORLD * float4(float3(indexed.v0),1.0);");
  p.pixel = {sum + ";"};
  std::vector<std::string> selectors;
  for (const char* s : e.ps_vectors) selectors.push_back(s);
  e.text = metal_text({"WORLD"}, {}, selectors, {p});
  e.names = {"WORLD"};
  e.types = {1};
  e.values = {nullptr};
  e.finish(1);
}

// A full-screen quad whose vertices all carry value(f, c).
void fill_quad(TestMesh& m, const Format& fmt) {
  const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  m.vb.format = fmt.code;
  m.vb.skinning = fmt.skinning;
  m.idx = {0, 1, 2, 0, 2, 3};
  if (fmt.code % 32 == 8) {
    // The caller's own block: no arrays at all.
    m.bind();
    m.vb.vertex_capacity = m.vb.vertex_count = 4;
    MTLCreateBuffer(&m.vb);
    ASSERT_NE(m.vb.packed, nullptr);
    float* out = reinterpret_cast<float*>(m.vb.packed);
    for (const auto& xy : corners)
      for (Field f : fmt.record)
        for (int c = 0; c < kFields[f].floats; c++)
          *out++ = f == Pos ? (c < 2 ? xy[c] : 0.5f) : value(f, c);
    MTLUpdateVertexBuffer(&m.vb);
    MTLUpdateIndexBuffer(&m.vb);
    return;
  }
  for (const auto& xy : corners) {
    m.pos.insert(m.pos.end(), {xy[0], xy[1], 0.5f});
    for (Field f : fmt.record) {
      std::vector<float>* to = f == Skin ? &m.skin : f == Nor ? &m.nor : f == Col ? &m.col
                             : f >= T0  ? &m.tex[f - T0] : nullptr;
      if (to)
        for (int c = 0; c < kFields[f].floats; c++) to->push_back(value(f, c));
    }
  }
  m.upload();
}

RGBA expected(Field f) {
  auto byte = [&](int c) { return int(value(f, c) * 255.0f + 0.5f); };
  const int floats = kFields[f].floats;
  return {byte(0), byte(1), floats > 2 ? byte(2) : 0, floats > 3 ? byte(3) : 255};
}

}  // namespace

TEST_F(FormatTest, EveryCodeDrawsEveryFieldOfItsRecord) {
  MTLBegin();
  MTLSetZBufferStencil(1, 0);
  for (const Format& fmt : kFormats) {
    const std::string name = "code " + std::to_string(fmt.code) + (fmt.skinning ? " skinned" : "");
    TestEffect e;
    make_record_effect(e, fmt);
    TestMesh m;
    fill_quad(m, fmt);
    attach(e, m);
    ASSERT_GE(m.vb.effect_slot, 0) << name << ": " << MTLLastError();
    for (Field shown : fmt.record) {
      if (shown == Pos) continue;
      for (Field f : fmt.record)
        if (f != Pos) {
          const float on = f == shown ? 1.0f : 0.0f;
          float* v = e.param(kSelectors[f], 0).vector;
          v[0] = v[1] = v[2] = v[3] = on;
        }
      m.vb.dirty = 1;
      // The clear colour is no field's value: a quad not drawn shows.
      MTLClearVideoAndZbuffer(1, 0, 1, 0);
      MTLDrawPrimitives(&m.vb, &m.vb);
      const RGBA want = expected(shown);
      EXPECT_TRUE(near_rgba(screen(16, 16), want)) << name << ", field " << kFields[shown].input;
    }
    MTLFreeProgramVertexBuffer(&m.vb);
  }
  MTLFlipDoubleBuffer();
}
