// A frame of 10,000 small coloured 2D quads, once through the render API's
// quad batch (Render.Quad, 512 quads a draw) and twice in plain GL on the same
// context: the same vertices written on the CPU, one buffer upload, draws of
// 512 quads over a shared index buffer. The first plain frame uses a minimal
// program of its own with vertex attributes into a colour-only target; the
// second uses the API's own quad program, its constants and a target with
// depth and stencil like the API's, so it measures the API's own overhead.
//
// On llvmpipe the API frame can spend most of its time in the allocator,
// which is not its own doing: llvmpipe takes and frees 64 KB blocks at every
// draw and at the clear, glibc gives the freed top of the heap back to the
// system at the clear (systrim) and the next draws fault it in again. The
// plain frames, with the same draws, keep their heap top. To compare what
// the frames themselves cost, run the benchmark with glibc's thresholds
// raised for its process only, for example
// GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=67108864
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/checked.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/metal_renderer.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "render/api/builtin_effects.h"
#include "bench/in_turns.h"
#include "bench/smoke.h"

namespace {

constexpr int kSide = 512;
constexpr int kQuads = 10000, kPerRow = 100, kPerDraw = 512;

struct QuadShape {
  float x, y, w, h, r, g, b;
};

QuadShape quad_shape(int i) {
  return {float(i % kPerRow) * 5 + 3, float(i / kPerRow) * 5 + 3, 4, 4, float(i % 7) / 6,
          float(i % 11) / 10, float(i % 13) / 12};
}

GLContext* api_context = nullptr;

bool ready() {
  static bool ok = [] {
    GLContext* c = gl_create_egl_context(kSide, kSide, false);
    if (!c || !MTLCreateRenderer(c)) return false;
    api_context = c;
    Render.InitVideoWindowed(kSide, kSide, 0);
    Render.InitViewport();
    return true;
  }();
  return ok;
}

size_t lit_pixels(const uint8_t* px) {
  size_t lit = 0;
  for (size_t i = 0; i < size_t(kSide) * kSide * 4; i += 4) lit += (px[i] | px[i + 1] | px[i + 2]) ? 1 : 0;
  return lit;
}

double api_ns = 0, plain_ns = 0, same_ns = 0;
size_t api_lit = 0, plain_lit = 0, same_lit = 0;

// The 10,000 quads through the render API, finished.
void api_frame() {
  Render.BEGIN();
  Render.ClearVideoAndZBuffer(0, 0, 0, 1);
  for (int i = 0; i < kQuads; i++) {
    const QuadShape q = quad_shape(i);
    Render.Quad(q.x, q.y, q.w, q.h, 0, 0, 1, 1, q.r, q.g, q.b);
  }
  Render.END();
  glFinish();
  Render.FlipDoubleBuffer();
}

void BM_QuadsThroughTheApi(benchmark::State& state) {
  if (!ready()) {
    state.SkipWithError("no GL 4.5 context");
    return;
  }
  Render.SetTexture(RS_NO_TEXTURE);
  Render.SetParams(PARAM_BLEND, 0);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) api_frame();
  api_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
           double(state.iterations());
  uint8_t* px = MTLGetRawScreen();
  api_lit = px ? lit_pixels(px) : 0;
  free(px);
}

const char* kVertex = R"(#version 450 core
layout(location = 0) in vec3 p;
layout(location = 1) in vec4 c;
layout(location = 2) in vec2 t;
uniform vec2 scale;
out vec4 colour;
out vec2 uv;
void main() {
  gl_Position = vec4(p.x * scale.x - 1.0, 1.0 - p.y * scale.y, p.z, 1.0);
  colour = c;
  uv = t;
}
)";

const char* kFragment = R"(#version 450 core
in vec4 colour;
in vec2 uv;
layout(binding = 0) uniform sampler2D tex;
out vec4 result;
void main() { result = texture(tex, uv) * colour; }
)";

GLuint compile(GLenum kind, const char* text) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  return s;
}

// The shared index pattern and the target of the plain frames.
struct PlainTarget {
  GLuint fbo = 0, colour = 0, depth = 0, white = 0, vao = 0, vbo = 0, ibo = 0;
  PlainTarget(bool with_depth) {
    glCreateTextures(GL_TEXTURE_2D, 1, &colour);
    glTextureStorage2D(colour, 1, GL_RGBA8, kSide, kSide);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, colour, 0);
    if (with_depth) {
      glCreateTextures(GL_TEXTURE_2D, 1, &depth);
      glTextureStorage2D(depth, 1, GL_DEPTH32F_STENCIL8, kSide, kSide);
      glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, depth, 0);
    }
    const uint8_t one[4] = {255, 255, 255, 255};
    glCreateTextures(GL_TEXTURE_2D, 1, &white);
    glTextureStorage2D(white, 1, GL_RGBA8, 1, 1);
    glTextureSubImage2D(white, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, one);
    std::vector<uint32_t> indices(6 * kPerDraw);
    for (uint32_t k = 0; k < uint32_t(kPerDraw); k++) {
      const uint32_t q[6] = {4 * k, 4 * k + 1, 4 * k + 2, 4 * k, 4 * k + 2, 4 * k + 3};
      memcpy(&indices[6 * k], q, sizeof q);
    }
    glCreateBuffers(1, &ibo);
    glNamedBufferStorage(ibo, GLsizeiptr(indices.size() * 4), indices.data(), 0);
    glCreateBuffers(1, &vbo);
    glCreateVertexArrays(1, &vao);
    glVertexArrayElementBuffer(vao, ibo);
  }
  ~PlainTarget() {
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &colour);
    if (depth) glDeleteTextures(1, &depth);
    glDeleteTextures(1, &white);
  }
  size_t lit() const {
    std::vector<uint8_t> px(size_t(kSide) * kSide * 4);
    glGetTextureImage(colour, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(px.size()), px.data());
    return lit_pixels(px.data());
  }
};

const GLsizeiptr kVertexBytes = GLsizeiptr(kQuads) * 4 * 9 * sizeof(float);

// Writes the 10,000 quads as (x, y, z, r, g, b, a, u, v) corners, shifted
// by (dx, dy), uploads them and draws them in batches.
void plain_frame(PlainTarget& t, std::vector<float>& vertices, float dx, float dy) {
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glViewport(0, 0, kSide, kSide);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | (t.depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
  for (int i = 0; i < kQuads; i++) {
    const QuadShape q = quad_shape(i);
    const float cx[4] = {q.x, q.x + q.w, q.x + q.w, q.x}, cy[4] = {q.y, q.y, q.y + q.h, q.y + q.h};
    const float cu[4] = {0, 1, 1, 0}, cv[4] = {0, 0, 1, 1};
    float* v = &vertices[size_t(i) * 36];
    for (int k = 0; k < 4; k++, v += 9) {
      const float corner[9] = {cx[k] + dx, cy[k] + dy, 1.0f, q.r, q.g, q.b, 1.0f, cu[k], cv[k]};
      memcpy(v, corner, sizeof corner);
    }
  }
  glNamedBufferData(t.vbo, kVertexBytes, nullptr, GL_STREAM_DRAW);  // orphan the last frame's copy
  glNamedBufferSubData(t.vbo, 0, kVertexBytes, vertices.data());
  glBindVertexArray(t.vao);
  glBindTextureUnit(0, t.white);
  glBindTextureUnit(1, t.white);
  for (int first = 0; first < kQuads; first += kPerDraw) {
    const int n = kQuads - first < kPerDraw ? kQuads - first : kPerDraw;
    glDrawElementsBaseVertex(GL_TRIANGLES, 6 * n, GL_UNSIGNED_INT, nullptr, 4 * first);
  }
  glFinish();
}

double run_plain(benchmark::State& state, PlainTarget& t, float dx, float dy) {
  std::vector<float> vertices(size_t(kQuads) * 36);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) plain_frame(t, vertices, dx, dy);
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
         double(state.iterations());
}

// A minimal program of its own, vertex attributes, a colour-only target,
// bound in the current context.
struct PlainProgram {
  GLuint program = 0;
  PlainTarget t{false};
  std::vector<float> vertices = std::vector<float>(size_t(kQuads) * 36);
  bool linked = false;
  PlainProgram() {
    program = glCreateProgram();
    GLuint vs = compile(GL_VERTEX_SHADER, kVertex), fs = compile(GL_FRAGMENT_SHADER, kFragment);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    glDeleteShader(vs);
    glDeleteShader(fs);
    linked = ok != 0;
    glNamedBufferData(t.vbo, kVertexBytes, nullptr, GL_STREAM_DRAW);
    glVertexArrayVertexBuffer(t.vao, 0, t.vbo, 0, 9 * sizeof(float));
    const GLint sizes[3] = {3, 4, 2};
    GLuint offset = 0;
    for (GLuint a = 0; a < 3; a++) {
      glEnableVertexArrayAttrib(t.vao, a);
      glVertexArrayAttribFormat(t.vao, a, sizes[a], GL_FLOAT, GL_FALSE, offset * sizeof(float));
      glVertexArrayAttribBinding(t.vao, a, 0);
      offset += GLuint(sizes[a]);
    }
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "scale"), 2.0f / kSide, 2.0f / kSide);
  }
  ~PlainProgram() { glDeleteProgram(program); }
  void frame() { plain_frame(t, vertices, 0, 0); }
};

void BM_QuadsPlainGL(benchmark::State& state) {
  if (!ready()) {
    state.SkipWithError("no GL 4.5 context");
    return;
  }
  PlainProgram p;
  if (!p.linked) {
    state.SkipWithError("plain program does not link");
    return;
  }
  plain_ns = run_plain(state, p.t, 0, 0);
  plain_lit = p.t.lit();
}

// The API's own quad program and constants, its vertex layout read from a
// storage buffer, into a target with depth and stencil.
void BM_QuadsSameProgramGL(benchmark::State& state) {
  if (!ready() || api_ns <= 0) {
    state.SkipWithError("needs the API frame first");
    return;
  }
  METALRenderer& r = *kernelMETALRender;
  const MTLEffect* fx = qor::slot_value(r.effectsstack, effect_hll_quads_snd.mtl.effect_slot, static_cast<MTLEffect*>(nullptr));
  if (!fx || !fx->programs[0]) {
    state.SkipWithError("no quad program");
    return;
  }
  PlainTarget t(true);
  GLuint constants = 0;
  glCreateBuffers(1, &constants);
  glNamedBufferStorage(constants, GLsizeiptr(fx->sizeVertexParameters), fx->_vertexOffset.data(), 0);
  glBindBufferRange(GL_UNIFORM_BUFFER, 1, constants, 0, GLsizeiptr(fx->sizeVertexParameters));
  glNamedBufferData(t.vbo, kVertexBytes, nullptr, GL_STREAM_DRAW);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, t.vbo);
  glUseProgram(fx->programs[0]);
  // The API's vertices are centred on the viewport.
  same_ns = run_plain(state, t, -0.5f * kSide, -0.5f * kSide);
  same_lit = t.lit();
  glDeleteBuffers(1, &constants);
}

// The API runs first: the plain frame leaves GL state the back end does not
// know about.
BENCHMARK(BM_QuadsThroughTheApi)->Unit(benchmark::kMillisecond)->MinTime(qor_bench::Size(2.0, 1e-6));
BENCHMARK(BM_QuadsPlainGL)->Unit(benchmark::kMillisecond)->MinTime(qor_bench::Size(2.0, 1e-6));
BENCHMARK(BM_QuadsSameProgramGL)->Unit(benchmark::kMillisecond)->MinTime(qor_bench::Size(2.0, 1e-6));

// The figure of the aims table: the API's frames and the minimal program's
// in turns (bench/in_turns.h). The minimal program draws in a context of
// its own, so that neither side meets GL state the other left; the switch
// between contexts is outside the times.
qor_bench::Turns quads_in_turns(size_t& api_pixels, size_t& plain_pixels) {
  if (!ready()) return {};
  GLContext* own = gl_create_egl_context(kSide, kSide, false);
  if (!own || !own->make_current()) return {};
  qor_bench::Turns t;
  {
    PlainProgram p;
    if (p.linked) {
      t = qor_bench::InTurns(
          15,
          [&] {
            api_context->make_current();
            return qor_bench::SecondsPerCall(20, api_frame);
          },
          [&] {
            own->make_current();
            return qor_bench::SecondsPerCall(20, [&] { p.frame(); });
          });
      own->make_current();
      plain_pixels = p.t.lit();
    }
    own->make_current();
  }
  delete own;
  api_context->make_current();
  uint8_t* px = MTLGetRawScreen();
  api_pixels = px ? lit_pixels(px) : 0;
  free(px);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  qor_bench::RunSpecified();
  const struct {
    const char* what;
    double ns;
    size_t lit;
  } baselines[] = {{"plain GL, own minimal program", plain_ns, plain_lit},
                   {"plain GL, the API's quad program", same_ns, same_lit}};
  for (const auto& b : baselines)
    if (api_ns > 0 && b.ns > 0)
      printf("%d quads in batches of %d: API / %s = %.3f (%.3f ms vs %.3f ms)%s\n", kQuads, kPerDraw, b.what,
             api_ns / b.ns, api_ns / 1e6, b.ns / 1e6, api_lit == b.lit ? "" : " -- the two frames differ!");
  size_t api_pixels = 0, plain_pixels = 0;
  const qor_bench::Turns t = quads_in_turns(api_pixels, plain_pixels);
  qor_bench::Check(t.ratio == 0 || api_pixels == plain_pixels,
                   "2D quads in turns: the API's frame lights %zu pixels, the minimal program's %zu", api_pixels,
                   plain_pixels);
  if (t.ratio > 0)
    printf("%d quads in batches of %d, in turns, median of %d rounds: API / plain GL, own minimal program = %.3f (%.3f ms vs %.3f ms)\n",
           kQuads, kPerDraw, t.rounds, t.ratio, t.ours * 1e3, t.peer * 1e3);
  benchmark::Shutdown();
  MTLDestroyRenderer();
  return qor_bench::Exit();
}
