// The height map of a mesh: cases on the CPU rasteriser, and the bytes
// against the depth of the same mesh drawn by Mesa.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "editor/bump_from_mesh.h"
#include "platform/gl/glcontext.h"
#include "tests/mesh/toolbox/depth_fixtures.h"
#include "tests/support/gl_target.h"
#include "tests/support/support.h"

using depth_test::Dispose;
using depth_test::MakeMesh;
using depth_test::Tri;

namespace {

struct Image {
  uint8_t* p;
  explicit Image(uint8_t* q) : p(q) {}
  ~Image() { free(p); }
};

// A horizontal square (x, z in 0.25 .. 0.75) at y0 inside a frame of four
// corner triangles spanning y0 .. y0 + 1.
CObject3D* QuadInBox(float y0) {
  std::vector<CVector> p;
  std::vector<Tri> f;
  depth_test::AddSquareY(p, f, 0.25f, 0.25f, 0.5f, y0);
  const int b = int(p.size());
  p.push_back({0, y0 + 1, 0});
  p.push_back({1, y0 + 1, 1});
  p.push_back({0.01f, y0 + 1, 0.0f});
  f.push_back({b, b + 2, b + 1});
  return MakeMesh(p, f);
}

}  // namespace

TEST(BumpFromMesh, HeightsOfQuadsAndOverlaps) {
  CObject3D* o = QuadInBox(2.0f);
  Image img(CreateBumpMapFromObject(o, 16, 16));
  ASSERT_NE(img.p, nullptr);
  EXPECT_EQ(img.p[8 * 16 + 8], 255);  // the lowest surface
  EXPECT_EQ(img.p[15 * 16 + 1], 0);   // nothing there
  Dispose(o);
  // Two faces over one pixel: the lower one.
  std::vector<CVector> p;
  std::vector<Tri> f;
  depth_test::AddSquareY(p, f, 0, 0, 1, 0);
  depth_test::AddSquareY(p, f, 0, 0, 1, 4);
  depth_test::AddSquareY(p, f, 0.25f, 0.25f, 0.5f, 1);
  o = MakeMesh(p, f);
  Image two(CreateBumpMapFromObject(o, 8, 8));
  ASSERT_NE(two.p, nullptr);
  for (int i = 0; i < 64; i++) EXPECT_EQ(two.p[i], 255) << i;
  Dispose(o);
}

TEST(BumpFromMesh, OneColumnOneRowFlatAndEmpty) {
  CObject3D* o = QuadInBox(0);
  for (auto [w, h] : {std::pair{1, 9}, std::pair{9, 1}}) {
    Image img(CreateBumpMapFromObject(o, w, h));
    ASSERT_NE(img.p, nullptr) << w << "x" << h;
  }
  EXPECT_EQ(CreateBumpMapFromObject(o, 0, 4), nullptr);
  EXPECT_EQ(CreateBumpMapFromObject(nullptr, 4, 4), nullptr);
  Dispose(o);
  // No extent along y: covered pixels read 255. None along x: null.
  std::vector<CVector> p;
  std::vector<Tri> f;
  depth_test::AddSquareY(p, f, 0, 0, 1, 3);
  o = MakeMesh(p, f);
  Image flat(CreateBumpMapFromObject(o, 8, 8));
  ASSERT_NE(flat.p, nullptr);
  EXPECT_EQ(flat.p[4 * 8 + 4], 255);
  Dispose(o);
  o = MakeMesh({{1, 0, 0}, {1, 1, 0}, {1, 0, 1}}, {{0, 1, 2}});
  EXPECT_EQ(CreateBumpMapFromObject(o, 8, 8), nullptr);
  Dispose(o);
}

TEST(EditorGLBumpMap, BytesEqualMesaDepthInsideTheTriangles) {
  constexpr int N = 64;
  // A context of its own, kept for the process: ending it would end the
  // display connection that the other suites' shared context also uses.
  static GLContext* context = gl_create_egl_context(N, N, false);
  if (!context || !context->make_current()) QOR_SKIP_OR_FAIL("no GL context");
  // A gentle height field over the unit square. The rasteriser puts the
  // corners on whole pixels and weighs depths as its depth rule does, so
  // the corners sit on whole pixels (every 4th) and each triangle spans
  // little height: the weighting then stays within a fraction of a byte of
  // the GPU's linear depth.
  std::vector<CVector> p;
  std::vector<Tri> f;
  const int k = 16;
  for (int j = 0; j <= k; j++)
    for (int i = 0; i <= k; i++) {
      const float x = float(i) / k, z = float(j) / k;
      p.push_back({x, 0.1f * std::sin(2 * x) * std::cos(1.5f * z) + 0.1f * x + 0.05f * z, z});
    }
  for (int j = 0; j < k; j++)
    for (int i = 0; i < k; i++) {
      const int a = j * (k + 1) + i;
      f.push_back({a, a + 1, a + k + 2});
      f.push_back({a, a + k + 2, a + k + 1});
    }
  CObject3D* o = MakeMesh(p, f);
  Image img(CreateBumpMapFromObject(o, N, N));
  ASSERT_NE(img.p, nullptr);
  float lo = 1e9f, hi = -1e9f;
  for (const CVector& q : p) lo = std::fmin(lo, q.y), hi = std::fmax(hi, q.y);

  GlTarget target(N, N, GL_RGBA8, GL_DEPTH_COMPONENT32F);
  ASSERT_TRUE(target.Complete());
  // Corners (x, z, normalised height): x -> window x, z -> window y, the
  // height -> window depth 0 .. 0.5 (clear of the cleared 1 under GL_LESS).
  const char* vs =
      "#version 450 core\nlayout(location=0) in vec3 p;\n"
      "uniform vec2 h;\nvoid main(){ gl_Position = vec4(2.0*(p.x+h.x)-1.0, 2.0*(p.y+h.x)-1.0, p.z-1.0, 1.0); }\n";
  const char* fs = "#version 450 core\nvoid main(){}\n";
  GLuint prog = glCreateProgram();
  for (auto [kind, text] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    glAttachShader(prog, s);
  }
  glLinkProgram(prog);
  glUseProgram(prog);
  // The rasteriser samples pixel corners, the GPU pixel centres: the draw
  // moves by half a pixel so that both see the same points.
  glUniform2f(glGetUniformLocation(prog, "h"), 0.5f / N, 0.0f);
  std::vector<CVector> tris;
  for (const Tri& t : f)
    for (int c : t) tris.push_back({p[c].x, p[c].z, (p[c].y - lo) / (hi - lo)});
  GLuint vao, vbo;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(tris.size() * sizeof(CVector)), tris.data(), GL_STATIC_DRAW);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(CVector), nullptr);
  glEnableVertexAttribArray(0);
  glViewport(0, 0, N, N);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDepthFunc(GL_LESS);
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(tris.size()));
  std::vector<float> gpu(size_t(N) * N);
  glReadPixels(0, 0, N, N, GL_DEPTH_COMPONENT, GL_FLOAT, gpu.data());
  // Pixels away from the image's border, where the GPU's cell centres and
  // the rasteriser's cells cover alike.
  int compared = 0;
  for (int y = 2; y < N - 2; y++)
    for (int x = 2; x < N - 2; x++) {
      const float d = 2 * gpu[size_t(y) * N + x];
      ASSERT_LE(d, 1.0f);
      const int want = int(255.0f - 255.0f * d);
      EXPECT_NEAR(int(img.p[size_t(y) * N + x]), want, 1) << x << "," << y;
      compared++;
    }
  EXPECT_GT(compared, N * N / 2);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(prog);
  Dispose(o);
}
