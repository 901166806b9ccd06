// A frame of one lit, textured mesh of 100,000 triangles: once through the
// render API (DrawVertexBuffer choosing the lit built-in effect, eight
// nearest lights, camera and texture bound from the API's state), once in
// plain GL on the same context with the same program, buffers, texture and
// constants, the two frames alternating. Prints the ratio of the median
// frame times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/frame_timing.h"
#include "foundation/keepmemory.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/metal_renderer.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "render/api/builtin_effects.h"
#include "bench/smoke.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kGrid = 224;  // 224 x 224 quads: 100,352 triangles

struct Scene {
  GLContext* context = nullptr;
  CVertexBuffer mesh;
  int texture = -1;
  bool ok = false;

  Scene() {
    context = gl_create_egl_context(kWidth, kHeight, false);
    if (!context || !MTLCreateRenderer(context)) return;
    Render.InitVideoWindowed(kWidth, kHeight, 0);
    build_mesh();
    std::vector<uint8_t> px(64 * 64 * 4);
    for (size_t i = 0; i < px.size(); i++) px[i] = uint8_t(64 + (i * 7) % 192);
    texture = Render.AddTexture(64, px.data(), 64, 1);
    CMatrix proj, view, world;
    MatrixPerspectiveFovLH(&proj, 0.9f, float(kWidth) / float(kHeight), 0.1f, 100.0f);
    Render.LoadProjMatrix(proj);
    view.Id();
    Render.LoadViewMatrix(view);
    world.Id();
    world.Rotation(0.6f, 0.0f, 0.0f);
    world.Translation(0, 0, 2.0f);
    Render.LoadWorldMatrix(world);
    for (int i = 0; i < 4; i++) {
      Render.SetLightPoint(i, {-2.0f + 1.3f * float(i), -1.5f, -1.0f}, 0.5f, 0.45f, 0.4f, 1, 1000);
      Render.EnableLight(i);
    }
    Render.SetAmbient(0.1f, 0.1f, 0.1f);
    Render.SetParams(PARAM_LIGHTING, 1);
    Render.SetParams(PARAM_SPECULAR, 0);
    ok = true;
  }

  // A rippled square of kGrid x kGrid quads, 2 x 2 units, textured 0..4.
  void build_mesh() {
    const int side = kGrid + 1;
    mesh.Type = VB_POSITION | VB_NORMAL | VB_TEX0;
    mesh.Init(side * side, 6 * kGrid * kGrid);
    for (int j = 0; j < side; j++)
      for (int i = 0; i < side; i++) {
        const float u = float(i) / kGrid, v = float(j) / kGrid;
        const float x = 2 * u - 1, y = 2 * v - 1;
        const float z = 0.05f * std::sin(9 * x) * std::cos(7 * y);
        CVector n{-0.45f * std::cos(9 * x) * std::cos(7 * y), 0.35f * std::sin(9 * x) * std::sin(7 * y), -1};
        n.Normalise();
        mesh.SetVertex(j * side + i, x, y, z);
        mesh.SetNormal(j * side + i, n);
        mesh.SetTexCoo(j * side + i, 4 * u, 4 * v);
      }
    int t = 0;
    for (int j = 0; j < kGrid; j++)
      for (int i = 0; i < kGrid; i++) {
        const int a = j * side + i, b = a + 1, c = a + side + 1, d = a + side;
        mesh.SetIndices(t++, a, b, c);
        mesh.SetIndices(t++, a, c, d);
      }
    mesh.UnlockVertices();
    mesh.UnlockIndices();
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

size_t lit_pixels(const uint8_t* px) {
  size_t lit = 0;
  for (size_t i = 0; i < size_t(kWidth) * kHeight * 4; i += 4) lit += (px[i] | px[i + 1] | px[i + 2]) > 8 ? 1 : 0;
  return lit;
}

void api_frame(Scene& s) {
  Render.BEGIN();
  Render.ClearVideoAndZBuffer(0, 0, 0, 1);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetTexture(0, s.texture);
  Render.SetVertexBuffer(&s.mesh);
  Render.DrawVertexBuffer();
  Render.END();
  Render.FlipDoubleBuffer();
}

// The same frame by hand: the program the back end made for the lit effect,
// its constants as they were last sent, the mesh's buffers and the texture.
struct PlainFrame {
  Scene& s;
  METALRenderer& r = *kernelMETALRender;
  MTLEffect* fx = nullptr;
  std::vector<float> vs, ps;
  GLuint ubo[2] = {0, 0};
  GLuint vao = 0, tex = 0, fbo = 0;

  explicit PlainFrame(Scene& scene) : s(scene) {
    CVertexBuffer& e = effect_hll_TNL;
    fx = e.mtl.effect_slot >= 0 ? r.effectsstack[e.mtl.effect_slot] : nullptr;
    if (!fx) return;
    vs = fx->_vertexOffset;
    ps = fx->_fragmentOffset;
    glCreateBuffers(2, ubo);
    glNamedBufferStorage(ubo[0], GLsizeiptr(vs.size() * 4 + 16), nullptr, GL_DYNAMIC_STORAGE_BIT);
    glNamedBufferStorage(ubo[1], GLsizeiptr(ps.size() * 4 + 16), nullptr, GL_DYNAMIC_STORAGE_BIT);
    glCreateVertexArrays(1, &vao);
    glVertexArrayElementBuffer(vao, r.MTL_Buffers[s.mesh.mtl.slot_index]);
    tex = r.texture_of(Render.Textures->get(s.texture)->getApiID());
    fbo = r._view->drawable.fbo;
  }
  ~PlainFrame() {
    glBindVertexArray(r.vao);
    glEnable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    if (vao) glDeleteVertexArrays(1, &vao);
    if (ubo[0]) glDeleteBuffers(2, ubo);
    // The back end's record of sent state no longer matches GL: start over.
    r.vbeffprev = nullptr;
  }
  void draw() {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glUseProgram(fx->programs[0]);
    glBindVertexArray(vao);
    // The constants change every frame in a real scene: send them each time.
    glNamedBufferSubData(ubo[0], 0, GLsizeiptr(fx->sizeVertexParameters), vs.data());
    if (fx->sizeFragmentParameters) glNamedBufferSubData(ubo[1], 0, GLsizeiptr(fx->sizeFragmentParameters), ps.data());
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, ubo[0]);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo[1]);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, r.MTL_Buffers[s.mesh.mtl.slot_vertex]);
    glBindTextureUnit(0, tex);
    glBindTextureUnit(1, tex);
    glBindSampler(0, r.samplerlinear);
    glBindSampler(1, r.samplerpoint);
    glDrawElements(GL_TRIANGLES, s.mesh.nIndices, GL_UNSIGNED_INT, nullptr);
    s.context->present(fbo, kWidth, kHeight);
  }
};

double api_ms = 0, plain_ms = 0;
bool frames_differ = false;

void BM_FrameApiAgainstPlainGL(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ok) {
    state.SkipWithError("no GL context");
    return;
  }
  api_frame(s);  // compiles the effect and fills its constants
  glFinish();
  PlainFrame plain(s);
  if (!plain.fx) {
    state.SkipWithError("the lit effect did not compile");
    return;
  }
  AlternateFrames(
      state, [&] { api_frame(s); glFinish(); }, [&] { plain.draw(); glFinish(); }, "api_ms", "plain_ms", &api_ms,
      &plain_ms);
  std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, plain.fbo);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  const size_t plain_lit = lit_pixels(px.data());
  api_frame(s);
  uint8_t* shot = MTLGetRawScreen();
  frames_differ = lit_pixels(shot) != plain_lit;
  free(shot);
}

BENCHMARK(BM_FrameApiAgainstPlainGL)->Unit(benchmark::kMillisecond)->MinTime(qor_bench::Size(4.0, 1e-6));

}  // namespace

int main(int argc, char** argv) {
  // Measured as the player draws: with its allocator tuning.
  KeepFreedMemoryInProcess();
  qor_bench::Initialize(&argc, argv);
  qor_bench::RunSpecified();
  if (api_ms > 0 && plain_ms > 0)
    printf("%d triangles, one lit textured mesh: DrawVertexBuffer / plain GL = %.3f (%.2f ms vs %.2f ms)%s\n",
           2 * kGrid * kGrid, api_ms / plain_ms, api_ms, plain_ms, frames_differ ? " -- the two frames differ!" : "");
  benchmark::Shutdown();
  Render.FreeVideo();
  MTLDestroyRenderer();
  return qor_bench::Exit();
}
