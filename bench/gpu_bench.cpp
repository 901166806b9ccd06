// A frame of N textured, lit triangles in M draws, once through the MTL
// bridge and once through plain GL calls on the same context, shader and
// buffers; then the time to convert and compile an effect.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/smoke.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/metal_renderer.h"
#include "platform/gl/msl/msl_to_glsl.h"
#include "platform/gl/mtl_bridge.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kTriangles = 100000, kDraws = 100;

const char* kLitText = R"(
#include <metal_stdlib>
#include <simd/simd.h>
using namespace metal;

struct constants_t
{
simd::float4x4 WORLD;
simd::float4 LightDir;
};

typedef struct
{
float4 Out[[color(0)]];
} PS_OUTPUT;

typedef struct
{
float4 p0 [[position]];
float4 v0;
float4 t0;
} VS_OUTPUT0;

typedef struct
{
packed_float3 v0;
packed_float3 v3;
packed_float2 v7;
} VS_INPUT;

vertex VS_OUTPUT0 RenderPassVS0(const device VS_INPUT *vertex_array[[buffer(0)]],
                                constant constants_t& constants[[ buffer(1) ]],
                                sampler s0[[sampler(0)]],
                                unsigned int vid[[ vertex_id ]])
{
#define indexed vertex_array[vid]
#define WORLD constants.WORLD
#define LightDir constants.LightDir
VS_OUTPUT0 o;
o.p0 = WORLD * float4(float3(indexed.v0),1.0);
o.v0 = saturate( dot( float3(indexed.v3), LightDir.xyz ) );
o.t0 = float4(float2(indexed.v7), 0.0f, 1.0f);
return o;
}

fragment float4 RenderPassPS0(VS_OUTPUT0 pixel[[stage_in]],
                             texture2d<float> Base[[texture(0)]],
                                sampler s0[[sampler(0)]],
                                sampler s1[[sampler(1)]])
{
PS_OUTPUT o;
o.Out = float4(Base.sample(s0, pixel.t0.xy)) * pixel.v0;
return float4(o.Out);
}
)";

struct Scene {
  GLContext* context = nullptr;
  const char* names[2] = {"WORLD", "LightDir"};
  int32_t types[2] = {1, 2};
  const void* values[2] = {nullptr, nullptr};
  MTLProgram program;
  ShaderParameter world, light, base;
  std::vector<float> pos, nor, tex;
  std::vector<uint32_t> idx;
  MTLVertexBuffer vb[kDraws];
  int texture = -1;
  bool ok = false;

  Scene() {
    context = gl_create_egl_context(kWidth, kHeight, false);
    if (!context || !MTLCreateRenderer(context)) return;
    program.pass_count = 1;
    program.metal_text = kLitText;
    program.constant_count = 2;
    program.constant_names = names;
    program.constant_types = types;
    program.constant_values = values;
    strcpy(world.name, "WORLD");
    world.kind = 1;
    strcpy(light.name, "LightDir");
    light.kind = 0;
    light.vector[2] = -1;
    strcpy(base.name, "Base");
    base.kind = 4;
    base.sampler_slot = 0;
    world.next = &light;
    light.next = &base;
    program.parameters = &world;
    std::vector<uint8_t> px(64 * 64 * 4);
    for (size_t i = 0; i < px.size(); i++) px[i] = uint8_t(i * 7);
    texture = MTLAddTextureMipMap(px.data(), 64, 64, 7);
    base.texture_id = texture;
    // Each draw fills one tile of a 10 x 10 grid with small triangles.
    int per_draw = kTriangles / kDraws;
    for (int t = 0; t < per_draw; t++) {
      float x = 0.2f * float(t % 40) / 40, y = 0.2f * float(t / 40 % 25) / 25;
      float v[9] = {x, y, 0.5f, x, y + 0.008f, 0.5f, x + 0.005f, y + 0.008f, 0.5f};
      pos.insert(pos.end(), v, v + 9);
      for (int k = 0; k < 3; k++) {
        nor.insert(nor.end(), {0.0f, 0.6f, -0.8f});
        tex.insert(tex.end(), {float(k & 1), float(k >> 1)});
        idx.push_back(uint32_t(idx.size()));
      }
    }
    for (int d = 0; d < kDraws; d++) {
      MTLVertexBuffer& b = vb[d];
      b.format = 5;
      b.positions = pos.data();
      b.normals = nor.data();
      b.texcoords[0] = tex.data();
      b.indices = idx.data();
      b.vertex_capacity = b.vertex_count = int(pos.size() / 3);
      b.index_capacity = b.index_count = int(idx.size());
      b.program = &program;
      MTLCreateBuffer(&b);
      MTLUpdateVertexBuffer(&b);
      MTLUpdateIndexBuffer(&b);
      b.effect_slot = d == 0 ? MTLSetProgramVertexBuffer(&b) : vb[0].effect_slot;
      b.shares_program = d > 0;
    }
    ok = vb[0].effect_slot >= 0;
  }

  void set_world(int d, float* m) {
    memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1;
    m[12] = -1 + 0.2f * float(d % 10);
    m[13] = -1 + 0.2f * float(d / 10);
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

double bridge_ns = 0, plain_ns = 0;
size_t bridge_lit = 0, plain_lit = 0;

// Both frames must draw the same image: the count of pixels not black.
size_t lit_pixels(const uint8_t* px) {
  size_t lit = 0;
  for (size_t i = 0; i < size_t(kWidth) * kHeight * 4; i += 4) lit += (px[i] | px[i + 1] | px[i + 2]) ? 1 : 0;
  return lit;
}

void BM_FrameThroughBridge(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ok) {
    state.SkipWithError("no GL context or effect");
    return;
  }
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    MTLBegin();
    MTLClearVideoAndZbuffer(0, 0, 0, 1);
    MTLSetZBufferStencil(1, 1);
    for (int d = 0; d < kDraws; d++) {
      s.set_world(d, s.world.matrix);
      s.vb[d].dirty = 1;
      MTLDrawPrimitives(&s.vb[d], &s.vb[d]);
    }
    MTLEnd();
    MTLFlipDoubleBuffer();
    glFinish();
  }
  bridge_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
              double(state.iterations());
  uint8_t* px = MTLGetRawScreen();
  bridge_lit = lit_pixels(px);
  free(px);
}

// The same frame by hand: one program, the constants in a persistent ring,
// the same buffers and texture.
void BM_FramePlainGL(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ok) {
    state.SkipWithError("no GL context or effect");
    return;
  }
  METALRenderer& r = *kernelMETALRender;
  MTLEffect* fx = r.effectsstack[s.vb[0].effect_slot];
  GLuint program = fx->programs[0];
  GLuint fbo = 0, colour = 0, depth = 0;
  glCreateTextures(GL_TEXTURE_2D, 1, &colour);
  glTextureStorage2D(colour, 1, GL_RGBA8, kWidth, kHeight);
  glCreateTextures(GL_TEXTURE_2D, 1, &depth);
  glTextureStorage2D(depth, 1, GL_DEPTH32F_STENCIL8, kWidth, kHeight);
  glCreateFramebuffers(1, &fbo);
  glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, colour, 0);
  glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, depth, 0);
  GLuint ring = 0;
  const size_t ring_size = 8u << 20;
  const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
  glCreateBuffers(1, &ring);
  glNamedBufferStorage(ring, ring_size, nullptr, flags);
  uint8_t* memory = static_cast<uint8_t*>(glMapNamedBufferRange(ring, 0, ring_size, flags));
  GLuint vao = 0;
  glCreateVertexArrays(1, &vao);
  size_t head = 0;
  float constants[20];
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glUseProgram(program);
    glBindVertexArray(vao);
    glBindTextureUnit(0, r.texture_of(s.texture));
    glBindSampler(0, r.samplerlinear);
    for (int d = 0; d < kDraws; d++) {
      s.set_world(d, constants);
      memcpy(constants + 16, s.light.vector, 16);
      if (head + 256 > ring_size) {
        glFinish();
        head = 0;
      }
      memcpy(memory + head, constants, sizeof constants);
      glBindBufferRange(GL_UNIFORM_BUFFER, 1, ring, head, sizeof constants);
      head += 256;
      glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, r.MTL_Buffers[s.vb[d].slot_vertex]);
      glVertexArrayElementBuffer(vao, r.MTL_Buffers[s.vb[d].slot_index]);
      glDrawElements(GL_TRIANGLES, s.vb[d].index_count, GL_UNSIGNED_INT, nullptr);
    }
    glFlush();
    glFinish();
  }
  std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  plain_lit = lit_pixels(px.data());
  plain_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
             double(state.iterations());
  glBindVertexArray(r.vao);
  glEnable(GL_STENCIL_TEST);
  glEnable(GL_SCISSOR_TEST);
  glUnmapNamedBuffer(ring);
  glDeleteBuffers(1, &ring);
  glDeleteVertexArrays(1, &vao);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &colour);
  glDeleteTextures(1, &depth);
}

void BM_ConvertEffect(benchmark::State& state) {
  for (auto _ : state) {
    MSLConversion c;
    benchmark::DoNotOptimize(msl_to_glsl(kLitText, 1, c));
  }
}

void BM_ConvertAndCompileEffect(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ok) {
    state.SkipWithError("no GL context");
    return;
  }
  for (auto _ : state) {
    int slot = kernelMETALRender->createEffect(&s.program);
    glFinish();
    kernelMETALRender->releaseEffect(slot);
  }
}

BENCHMARK(BM_FramePlainGL)->Unit(benchmark::kMillisecond)->MinTime(qor_bench::Size(2.0, 1e-6));
BENCHMARK(BM_FrameThroughBridge)->Unit(benchmark::kMillisecond)->MinTime(qor_bench::Size(2.0, 1e-6));
BENCHMARK(BM_ConvertEffect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertAndCompileEffect)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  qor_bench::RunSpecified();
  if (bridge_ns > 0 && plain_ns > 0)
    printf("%d triangles in %d draws: bridge / plain GL = %.3f (%.2f ms vs %.2f ms)%s\n", kTriangles,
           kDraws, bridge_ns / plain_ns, bridge_ns / 1e6, plain_ns / 1e6,
           bridge_lit == plain_lit ? "" : " -- the two frames differ!");
  benchmark::Shutdown();
  MTLDestroyRenderer();
  return qor_bench::Exit();
}
