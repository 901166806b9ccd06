#pragma once
// A back end on an EGL context without any window, the Metal text of small
// effects in the translator's flat form, and geometry records to draw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "tests/support/support.h"

constexpr int kW = 32, kH = 32;

// The one context of a test process. It is destroyed when the tests end, so
// the driver's render threads are gone before the leak checker runs.
inline GLContext*& test_context_slot() {
  static GLContext* context = nullptr;
  return context;
}

inline GLContext* test_context() {
  static bool made = false;
  if (!made) {
    made = true;
    test_context_slot() = gl_create_egl_context(kW, kH, true);
    if (test_context_slot()) gl_enable_debug_output();
  }
  return test_context_slot();
}

struct GLContextTeardown : ::testing::Environment {
  void TearDown() override {
    delete test_context_slot();
    test_context_slot() = nullptr;
  }
};
inline const bool gl_context_teardown_registered =
    (::testing::AddGlobalTestEnvironment(new GLContextTeardown), true);

struct RGBA {
  int r, g, b, a;
};

// One effect declared the way the translator declares it.
struct TestEffect {
  std::string text;
  std::vector<const char*> names;
  std::vector<int32_t> types;
  std::vector<const void*> values;
  std::vector<const char*> ps_vectors;
  MTLProgram program;
  std::vector<std::unique_ptr<ShaderParameter>> params;

  void finish(int passes) {
    program.pass_count = passes;
    program.metal_text = text.c_str();
    program.constant_count = int(names.size());
    program.constant_names = names.data();
    program.constant_types = types.data();
    program.constant_values = values.data();
    program.ps_vector_count = int(ps_vectors.size());
    program.ps_vector_names = ps_vectors.data();
  }
  ShaderParameter& param(const char* name, int kind) {
    for (auto& p : params)
      if (strcmp(p->name, name) == 0) return *p;
    params.push_back(std::make_unique<ShaderParameter>());
    ShaderParameter& p = *params.back();
    strncpy(p.name, name, sizeof p.name - 1);
    p.kind = kind;
    if (params.size() > 1) params[params.size() - 2]->next = &p;
    program.parameters = params.front().get();
    return p;
  }
};

// Pieces of the Metal text of a pass in the flat form.
struct PassText {
  std::vector<std::string> inputs;    // VS_INPUT field lines
  std::vector<std::string> outputs;   // VS_OUTPUT fields besides p0
  std::vector<std::string> vertex;    // vertex statements
  std::vector<std::string> pixel;     // pixel statements
  std::vector<std::string> textures;  // pixel textures in order
};

inline std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// Builds the whole Metal text of one or more passes sharing the headers.
inline std::string metal_text(const std::vector<std::string>& matrices,
                              const std::vector<std::string>& vectors,
                              const std::vector<std::string>& ps_vectors,
                              const std::vector<PassText>& passes) {
  std::vector<std::string> l = {"", "#include <metal_stdlib>", "#include <simd/simd.h>",
                                "using namespace metal;", "", "// VERTEXBUFFER FORMAT : ", "",
                                "struct constants_t", "{"};
  for (auto& m : matrices) l.push_back("simd::float4x4 " + m + ";");
  for (auto& v : vectors) l.push_back("simd::float4 " + v + ";");
  l.insert(l.end(), {"};", ""});
  if (!ps_vectors.empty()) {
    l.insert(l.end(), {"struct constants_ps", "{"});
    for (auto& v : ps_vectors) l.push_back("simd::float4 " + v + ";");
    l.insert(l.end(), {"};", ""});
  }
  l.insert(l.end(), {"", "", "typedef struct", "{", "float4 Out[[color(0)]];", "} PS_OUTPUT;", ""});
  for (size_t p = 0; p < passes.size(); p++) {
    l.insert(l.end(), {"typedef struct", "{", "float4 p0 [[position]];"});
    for (auto& o : passes[p].outputs) l.push_back(o);
    l.push_back("} VS_OUTPUT" + std::to_string(p) + ";");
    l.insert(l.end(), {"", ""});
  }
  l.insert(l.end(), {"", "typedef struct", "{"});
  for (auto& i : passes[0].inputs) l.push_back(i);
  l.insert(l.end(), {"} VS_INPUT;", ""});
  const std::string pad(32, ' '), pad29(29, ' ');
  for (size_t p = 0; p < passes.size(); p++) {
    std::string n = std::to_string(p);
    l.push_back("vertex VS_OUTPUT" + n + " RenderPassVS" + n +
                "(const device VS_INPUT *vertex_array[[buffer(0)]],");
    l.push_back(pad + "constant constants_t& constants[[ buffer(1) ]],");
    l.push_back(pad + "sampler s0[[sampler(0)]],");
    l.push_back(pad + "unsigned int vid[[ vertex_id ]])");
    l.push_back("{");
    l.push_back("#define indexed vertex_array[vid]");
    for (auto& m : matrices) l.push_back("#define " + m + " constants." + m);
    for (auto& v : vectors) l.push_back("#define " + v + " constants." + v);
    l.push_back("");
    l.push_back("VS_OUTPUT" + n + " o;");
    for (auto& s : passes[p].vertex) l.push_back(s);
    l.insert(l.end(), {"return o;", "}", ""});
    l.push_back("fragment float4 RenderPassPS" + n + "(VS_OUTPUT" + n + " pixel[[stage_in]],");
    if (!ps_vectors.empty()) l.push_back(pad29 + "constant constants_ps& constants[[ buffer(0) ]],");
    for (size_t t = 0; t < passes[p].textures.size(); t++)
      l.push_back(pad29 + "texture2d<float> " + passes[p].textures[t] + "[[texture(" + std::to_string(t) + ")]],");
    l.push_back(pad + "sampler s0[[sampler(0)]],");
    l.push_back(pad + "sampler s1[[sampler(1)]])");
    for (auto& v : ps_vectors) l.push_back("#define " + v + " constants." + v);
    l.insert(l.end(), {"{", "PS_OUTPUT o;"});
    for (auto& s : passes[p].pixel) l.push_back(s);
    l.insert(l.end(), {"return float4(o.Out);", "}", ""});
  }
  return join(l);
}

// Geometry with its arrays.
struct TestMesh {
  MTLVertexBuffer vb;
  std::vector<float> pos, col, nor, tex[4], skin;
  std::vector<uint32_t> idx;
  std::vector<std::vector<float>> mpos, mnor;
  std::vector<const float*> mpos_p, mnor_p;
  std::vector<int32_t> mslots;

  void bind() {
    vb.positions = pos.empty() ? nullptr : pos.data();
    vb.colours = col.empty() ? nullptr : col.data();
    vb.normals = nor.empty() ? nullptr : nor.data();
    for (int i = 0; i < 4; i++) vb.texcoords[i] = tex[i].empty() ? nullptr : tex[i].data();
    vb.skin = skin.empty() ? nullptr : skin.data();
    vb.indices = idx.empty() ? nullptr : idx.data();
    vb.index_capacity = vb.index_count = int(idx.size());
    vb.vertex_capacity = vb.vertex_count = int(pos.size() / 3);
    if (!mpos.empty()) {
      mpos_p.clear();
      mnor_p.clear();
      for (auto& m : mpos) mpos_p.push_back(m.data());
      for (auto& m : mnor) mnor_p.push_back(m.data());
      mslots.assign(mpos.size(), -1);
      vb.morph_count = int(mpos.size());
      vb.morph_positions = mpos_p.data();
      vb.morph_normals = mnor_p.data();
      vb.morph_slots = mslots.data();
    }
  }
  // Creates the GPU buffers and uploads everything.
  void upload() {
    bind();
    MTLCreateBuffer(&vb);
    MTLUpdateVertexBuffer(&vb);
    MTLUpdateIndexBuffer(&vb);
    for (int k = 0; k < vb.morph_count; k++) MTLUpdateStreamVertexBuffer(&vb, k);
  }
  // Frees the buffers only: the effect stays with whoever made it.
  ~TestMesh() {
    if (vb.slot_vertex < 0) return;
    const int effect = vb.effect_slot;
    vb.effect_slot = -1;
    MTLFreeBuffer(&vb);
    vb.effect_slot = effect;
  }
};

class GLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_context()) QOR_SKIP_OR_FAIL("no EGL context");
    gl_debug_errors = 0;
    ASSERT_TRUE(MTLCreateRenderer(test_context()));
  }
  void TearDown() override {
    if (!test_context()) return;
    glFinish();
    MTLDestroyRenderer();
    EXPECT_EQ(gl_debug_errors, 0) << "GL reported errors";
  }

  // Pixel (x, y) of a read-back block, row 0 at the top.
  static RGBA at(const uint8_t* p, int w, int x, int y) {
    const uint8_t* q = p + (size_t(y) * w + x) * 4;
    return {q[0], q[1], q[2], q[3]};
  }
  RGBA screen(int x, int y) {
    uint8_t* p = MTLGetRawScreen();
    RGBA c = at(p, MTL_primary_x, x, y);
    free(p);
    return c;
  }
};

inline ::testing::AssertionResult near_rgba(RGBA got, RGBA want) {
  auto near = [](int a, int b) { return a - b <= 2 && b - a <= 2; };
  if (near(got.r, want.r) && near(got.g, want.g) && near(got.b, want.b) && near(got.a, want.a))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ", "
                                       << got.a << ") want (" << want.r << ", " << want.g << ", "
                                       << want.b << ", " << want.a << ")";
}

#define EXPECT_RGBA(c, R, G, B, A) EXPECT_TRUE(near_rgba((c), RGBA{R, G, B, A}))
