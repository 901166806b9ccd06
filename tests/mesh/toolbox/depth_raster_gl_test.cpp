// The depth grid against Mesa: the same constant-depth triangles drawn into
// a depth-only target (EGL, orthographic, GL_LESS for the nearest and
// GL_GREATER for the farthest) and read back. The edge rules differ (the
// grid's cells are whole cells from the truncated corners, the GPU samples
// cell centres), so depths are compared where every triangle either covers
// the cell's whole 3 x 3 neighbourhood or none of it, and the covered
// counts within the triangle's perimeter.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "mesh/toolbox/depth_raster.h"
#include "platform/gl/glcontext.h"
#include "tests/support/gl_target.h"
#include "tests/support/support.h"

namespace depth_raster_gl_test {

constexpr int N = 128;

struct Target {
  std::unique_ptr<GLContext> context{gl_create_egl_context(64, 64, false)};
  std::optional<GlTarget> target;
  GLuint prog = 0, vao = 0, vbo = 0;
  bool ok = false;
  Target() {
    if (!context || !context->make_current()) return;
    // A colour target the draw never writes (colour mask off): only the
    // depth test and writes cost.
    target.emplace(N, N, GL_RGBA8, GL_DEPTH_COMPONENT32F);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    const char* vs =
        "#version 450 core\nlayout(location=0) in vec3 p;\nuniform vec2 n;\n"
        "void main(){ gl_Position = vec4(2.0*p.x/n.x-1.0, 2.0*p.y/n.x-1.0, 2.0*p.z-1.0, 1.0); }\n";
    const char* fs = "#version 450 core\nvoid main(){}\n";
    prog = glCreateProgram();
    for (auto [kind, text] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
      GLuint s = glCreateShader(kind);
      glShaderSource(s, 1, &text, nullptr);
      glCompileShader(s);
      glAttachShader(prog, s);
    }
    glLinkProgram(prog);
    glUseProgram(prog);
    glUniform2f(glGetUniformLocation(prog, "n"), float(N), 0.0f);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(CVector), nullptr);
    glEnableVertexAttribArray(0);
    glViewport(0, 0, N, N);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    ok = target->Complete();
  }
  ~Target() {
    if (!ok) return;
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(prog);
  }
  // Row j of the result is grid row j (the GPU's bottom row is y = 0).
  std::vector<float> Draw(const std::vector<CVector>& tris, bool nearest) {
    glDepthFunc(nearest ? GL_LESS : GL_GREATER);
    glClearDepth(nearest ? 1.0 : 0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(tris.size() * sizeof(CVector)), tris.data(), GL_STATIC_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(tris.size()));
    std::vector<float> out(size_t(N) * N);
    glReadPixels(0, 0, N, N, GL_DEPTH_COMPONENT, GL_FLOAT, out.data());
    return out;
  }
};

std::vector<float> Raster(const std::vector<CVector>& tris, int mode, float clear) {
  std::vector<float> g(size_t(N) * N, clear);
  for (size_t t = 0; t + 2 < tris.size(); t += 3) TriZ(tris[t], tris[t + 1], tris[t + 2], g.data(), N, mode, 0);
  return g;
}

TEST(DepthRasterGL, NearestAndFarthestEqualMesaInsideTheTriangles) {
  Target gl;
  if (!gl.ok) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> at(0, N - 1);
  std::uniform_real_distribution<float> depth(0.05f, 0.95f);
  std::vector<CVector> tris;
  for (int t = 0; t < 12; t++) {
    const float z = depth(rng);
    for (int k = 0; k < 3; k++) tris.push_back({float(at(rng)), float(at(rng)), z});
  }
  // Each triangle alone: its coverage on the grid and on the GPU.
  std::vector<std::vector<bool>> inside, inside_gpu;
  for (size_t t = 0; t < tris.size(); t += 3) {
    const std::vector<CVector> one(tris.begin() + long(t), tris.begin() + long(t) + 3);
    const auto cpu = Raster(one, TRIZ_NEAREST, 1.0f), gpu = gl.Draw(one, true);
    std::vector<bool> in(cpu.size()), in_gpu(cpu.size());
    long ours = 0, theirs = 0;
    for (size_t k = 0; k < cpu.size(); k++) {
      in[k] = cpu[k] < 1.0f, in_gpu[k] = gpu[k] < 1.0f;
      ours += in[k], theirs += in_gpu[k];
    }
    const auto len = [](const CVector& a, const CVector& b) { return std::hypot(a.x - b.x, a.y - b.y); };
    const double perimeter = len(one[0], one[1]) + len(one[1], one[2]) + len(one[2], one[0]);
    EXPECT_LE(std::fabs(double(ours - theirs)), perimeter) << "triangle " << t / 3;
    inside.push_back(in);
    inside_gpu.push_back(in_gpu);
  }
  // Every triangle covers the cell's whole neighbourhood on both sides,
  // or none of it on both.
  const auto clear_cell = [&](int i, int j) {
    for (size_t t = 0; t < inside.size(); t++) {
      int n = 0, m = 0;
      for (int dj = -1; dj <= 1; dj++)
        for (int di = -1; di <= 1; di++) {
          n += inside[t][size_t((j + dj) * N + (i + di))];
          m += inside_gpu[t][size_t((j + dj) * N + (i + di))];
        }
      if (!((n == 0 && m == 0) || (n == 9 && m == 9))) return false;
    }
    return true;
  };
  for (bool nearest : {true, false}) {
    const auto cpu = Raster(tris, nearest ? TRIZ_NEAREST : TRIZ_FARTHEST, nearest ? 1.0f : 0.0f);
    const auto gpu = gl.Draw(tris, nearest);
    int compared = 0;
    for (int j = 1; j < N - 1; j++)
      for (int i = 1; i < N - 1; i++) {
        if (!clear_cell(i, j)) continue;
        compared++;
        ASSERT_NEAR(cpu[size_t(j * N + i)], gpu[size_t(j * N + i)], 1e-6) << i << "," << j << " " << nearest;
      }
    EXPECT_GT(compared, N * N / 2);
  }
}

}  // namespace depth_raster_gl_test
