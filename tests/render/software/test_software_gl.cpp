// The rasteriser against Mesa's llvmpipe: the same triangles drawn by
// CSoftwareRenderer and by GL into a framebuffer read back, equal in
// coverage but for pixels next to an edge, and in depth within one unit of
// a 16-bit depth buffer (the renderer's depth weight is GL's window depth
// under a perspective projection with the renderer's near and far). The
// renderer carries depth linearly along the edges and its weight linearly
// along the rows, GL its weight everywhere, and a row's first pixel takes
// the depth of the edge's exact x; with vertex depths within 5 % the two
// stay within two units.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "platform/gl/glcontext.h"
#include "render/software/software_renderer.h"
#include "tests/support/gl_target.h"
#include "tests/support/support.h"

namespace {

constexpr int kW = 96, kH = 80;

struct Tri {
  CVector p, q, r;
};

GLuint Compile(GLenum kind, const char* text) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  return s;
}

// GL's coverage (1 drawn) and window depth of the triangles, row 0 at the
// top; empty when no context could be made.
bool DrawWithGL(const std::vector<Tri>& tris, float znear, float zfar, float shift, std::vector<uint8_t>& covered,
                std::vector<float>& depth) {
  static std::unique_ptr<GLContext> context(gl_create_egl_context(kW, kH, false));
  if (!context || !context->make_current()) return false;
  GlTarget target(kW, kH, GL_RGBA8, GL_DEPTH_COMPONENT16);
  const char* vs =
      "#version 450 core\nlayout(location=0) in vec3 p;\nuniform vec2 size;\n"
      "void main(){ gl_Position = vec4(2.0*p.x/size.x-1.0, 1.0-2.0*p.y/size.y, 2.0*p.z-1.0, 1.0); }\n";
  const char* fs = "#version 450 core\nout vec4 c;\nvoid main(){ c = vec4(1.0); }\n";
  GLuint prog = glCreateProgram();
  glAttachShader(prog, Compile(GL_VERTEX_SHADER, vs));
  glAttachShader(prog, Compile(GL_FRAGMENT_SHADER, fs));
  glLinkProgram(prog);
  glUseProgram(prog);
  glUniform2f(glGetUniformLocation(prog, "size"), float(kW), float(kH));
  // Positions in pixels (corners on pixel corners), z as the window depth.
  std::vector<float> v;
  auto weight = [&](float d) { return (1.0f / d - 1.0f / znear) / (1.0f / zfar - 1.0f / znear); };
  for (const Tri& t : tris)
    for (const CVector* c : {&t.p, &t.q, &t.r}) v.insert(v.end(), {float(int(c->x)) + shift, float(int(c->y)) + shift, weight(c->z)});
  GLuint vao, vbo;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
  glEnableVertexAttribArray(0);
  glViewport(0, 0, kW, kH);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDisable(GL_CULL_FACE);
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(v.size() / 3));
  std::vector<uint8_t> px(size_t(kW) * kH * 4);
  std::vector<float> zb(size_t(kW) * kH);
  glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glReadPixels(0, 0, kW, kH, GL_DEPTH_COMPONENT, GL_FLOAT, zb.data());
  covered.assign(size_t(kW) * kH, 0);
  depth.assign(size_t(kW) * kH, 1);
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      const size_t gl = size_t(kH - 1 - y) * kW + size_t(x), at = size_t(y) * kW + size_t(x);
      covered[at] = px[4 * gl] > 0;
      depth[at] = zb[gl];
    }
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(prog);
  return true;
}

// Distance from the pixel centre to the nearest edge of any triangle.
float EdgeDistance(const std::vector<Tri>& tris, float px, float py) {
  float best = 1e9f;
  for (const Tri& t : tris) {
    const CVector c[3] = {t.p, t.q, t.r};
    for (int e = 0; e < 3; e++) {
      const float ax = float(int(c[e].x)), ay = float(int(c[e].y));
      const float bx = float(int(c[(e + 1) % 3].x)), by = float(int(c[(e + 1) % 3].y));
      const float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
      float s = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
      s = std::fmax(0, std::fmin(1, s));
      best = std::fmin(best, std::hypot(px - (ax + s * dx), py - (ay + s * dy)));
    }
  }
  return best;
}

TEST(SoftwareGL, CoverageAndDepthAgainstLlvmpipe) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> ux(-10, kW + 10), uy(-10, kH + 10), uz(1.0f, 1.05f);
  std::vector<Tri> tris;
  CSoftwareRenderer r;
  r.SetScreen(kW, kH);
  r.AddSurface();
  r.SetRenderTarget(0);
  r.SetParams(1, 0);
  r.Clear(0, r.zfar);
  while (tris.size() < 10) {
    Tri t{{ux(rng), uy(rng), uz(rng)}, {ux(rng), uy(rng), uz(rng)}, {ux(rng), uy(rng), uz(rng)}};
    // The renderer draws one winding; GL is given the triangles it draws.
    const float cross = (float(int(t.q.x)) - float(int(t.p.x))) * (float(int(t.r.y)) - float(int(t.p.y))) -
                        (float(int(t.q.y)) - float(int(t.p.y))) * (float(int(t.r.x)) - float(int(t.p.x)));
    if (cross <= 200) std::swap(t.q, t.r);
    if (std::fabs(cross) <= 200) continue;
    tris.push_back(t);
    r.PrimitiveFlatZ(t.p, t.q, t.r, 1);
  }
  // Coverage as drawn; depth with GL's pixel centres moved onto the
  // renderer's samples (the top-left corner of each pixel).
  std::vector<uint8_t> covered, unused;
  std::vector<float> depth, unusedDepth;
  if (!DrawWithGL(tris, r.znear, r.zfar, 0.0f, covered, unusedDepth) ||
      !DrawWithGL(tris, r.znear, r.zfar, 0.5f, unused, depth))
    QOR_SKIP_OR_FAIL("no GL 4.5 context");
  int compared = 0, drawn = 0, worst_cover = 0;
  float worst_depth = 0;
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      if (EdgeDistance(tris, float(x) + 0.5f, float(y) + 0.5f) < 1.5f) continue;
      compared++;
      const bool ours = r.GetValue(x, y) != 0;
      drawn += ours;
      worst_cover += ours != (covered[size_t(y) * kW + size_t(x)] != 0);
      if (ours) {
        const float w = (1.0f / r.GetZ(x, y) - 1.0f / r.znear) / (1.0f / r.zfar - 1.0f / r.znear);
        worst_depth = std::fmax(worst_depth, std::fabs(w - depth[size_t(y) * kW + size_t(x)]));
      }
    }
  EXPECT_GT(compared, kW * kH / 3);
  EXPECT_GT(drawn, kW * kH / 5);
  EXPECT_EQ(worst_cover, 0) << "pixels away from the edges covered differently";
  EXPECT_LE(worst_depth, 2.0f / 65535.0f) << "depth beyond two units of a 16-bit buffer";
}

}  // namespace
