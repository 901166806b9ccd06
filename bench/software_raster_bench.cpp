// 10,000 textured triangles into a 512 x 512 surface: the software
// rasteriser against Mesa's llvmpipe on one thread (LP_NUM_THREADS=1),
// drawing the same triangles with a 64 x 64 texture. Both are timed in the
// CPU time of the whole process (llvmpipe rasterises on a thread of its
// own), which a loaded machine distorts less than the wall clock. Prints
// the ratios and a checksum of the software picture, which speed work on
// the filler must leave as it is.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "platform/gl/glcontext.h"
#include "render/software/software_renderer.h"
#include "tests/support/gl_target.h"
#include "bench/smoke.h"

namespace {

constexpr int kSide = 512, kTriangles = 10000, kTex = 64;

struct Scene {
  std::vector<CVector> p;
  std::vector<CVector2> t;
  std::vector<uint8_t> texels;
  Scene() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0, kSide), d(-24, 24), z(1, 2), m(0, 1);
    for (int i = 0; i < kTriangles; i++) {
      const float cx = u(rng), cy = u(rng);
      CVector a{cx, cy, z(rng)}, b{cx + d(rng), cy + d(rng), z(rng)}, c{cx + d(rng), cy + d(rng), z(rng)};
      const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
      if (cross < 0) std::swap(b, c);
      p.insert(p.end(), {a, b, c});
      t.insert(t.end(), {{m(rng), m(rng)}, {m(rng), m(rng)}, {m(rng), m(rng)}});
    }
    texels.resize(kTex * kTex * 4);
    for (size_t i = 0; i < texels.size(); i++) texels[i] = uint8_t(i * 37);
  }
};

uint64_t g_checksum = 0;

const Scene& TheScene() {
  static Scene s;
  return s;
}

void BM_Software(benchmark::State& state) {
  const Scene& s = TheScene();
  CSoftwareRenderer r;
  r.SetScreen(kSide, kSide);
  r.AddSurface();
  r.SetRenderTarget(0);
  r.SetParams(1, 0);
  r.texture = s.texels.data();
  r.tex_w = r.tex_h = kTex;
  for (auto _ : state) {
    r.Clear(0, r.zfar);
    for (int i = 0; i < kTriangles; i++)
      r.PrimitiveFlatMappingRGB(s.p[3 * i], s.p[3 * i + 1], s.p[3 * i + 2], s.t[3 * i], s.t[3 * i + 1], s.t[3 * i + 2], -1);
    benchmark::DoNotOptimize(r.GetValue(1, 1));
  }
  uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < kSide; y++)
    for (int x = 0; x < kSide; x++) h = (h ^ r.GetValue(x, y)) * 1099511628211ull;
  g_checksum = h;
}
BENCHMARK(BM_Software)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

GLuint Compile(GLenum kind, const char* text) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  return s;
}

void BM_Llvmpipe(benchmark::State& state) {
  static std::unique_ptr<GLContext> context(gl_create_egl_context(kSide, kSide, false));
  if (!context || !context->make_current()) {
    state.SkipWithError("no GL 4.5 context");
    return;
  }
  const Scene& s = TheScene();
  GlTarget target(kSide, kSide, GL_RGBA8, GL_DEPTH_COMPONENT24);
  GLuint tex;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTex, kTex, 0, GL_RGBA, GL_UNSIGNED_BYTE, s.texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const char* vs =
      "#version 450 core\nlayout(location=0) in vec3 p;\nlayout(location=1) in vec2 t;\nout vec2 uv;\n"
      "void main(){ uv = t; gl_Position = vec4(2.0*p.x/512.0-1.0, 1.0-2.0*p.y/512.0, p.z-1.0, 1.0); }\n";
  const char* fs =
      "#version 450 core\nin vec2 uv;\nuniform sampler2D tex;\nout vec4 c;\nvoid main(){ c = texture(tex, uv); }\n";
  GLuint prog = glCreateProgram();
  glAttachShader(prog, Compile(GL_VERTEX_SHADER, vs));
  glAttachShader(prog, Compile(GL_FRAGMENT_SHADER, fs));
  glLinkProgram(prog);
  glUseProgram(prog);
  std::vector<float> v;
  for (int i = 0; i < 3 * kTriangles; i++) v.insert(v.end(), {s.p[i].x, s.p[i].y, s.p[i].z, s.t[i].x, s.t[i].y});
  GLuint vao, vbo;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(12));
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glViewport(0, 0, kSide, kSide);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, 3 * kTriangles);
    glFinish();
  }
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(prog);
  glDeleteTextures(1, &tex);
}
BENCHMARK(BM_Llvmpipe)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

class Ratio : public benchmark::ConsoleReporter {
 public:
  double ours = 0, gl = 0, ours_wall = 0, gl_wall = 0;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // One run each, or the median of repetitions.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      if (r.benchmark_name().find("Software") != std::string::npos)
        ours = r.GetAdjustedCPUTime(), ours_wall = r.GetAdjustedRealTime();
      if (r.benchmark_name().find("Llvmpipe") != std::string::npos)
        gl = r.GetAdjustedCPUTime(), gl_wall = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    printf("software rasteriser: %.2fx llvmpipe's CPU time on one thread (aim within 2x); wall clock %.2fx\n",
           gl > 0 ? ours / gl : 0.0, gl_wall > 0 ? ours_wall / gl_wall : 0.0);
    printf("checksum of the software picture: %016llx\n", (unsigned long long)g_checksum);
  }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "1", 1);
  qor_bench::Initialize(&argc, argv);
  Ratio reporter;
  qor_bench::RunSpecified(&reporter);
  benchmark::Shutdown();
  return qor_bench::Exit();
}
