#pragma once
// The GPU peer of the CPU depth rasters: triangles drawn by the system GL
// driver into a depth-only target (a colour target the draw never writes,
// colour mask off), depth test LESS, no culling. Both benchmarks that time
// a CPU depth raster against llvmpipe set it up through this.
#include "platform/gl/gl.h"

#include <optional>
#include <vector>

#include "foundation/maths.h"
#include "tests/support/gl_target.h"

class GlDepthPeer {
 public:
  // A side x side target and the program `vertex_shader` (which places
  // location 0, a vec3) over `points` (three a triangle).
  GlDepthPeer(int side, const char* vertex_shader, const std::vector<CVector>& points)
      : count_(GLsizei(points.size())) {
    target_.emplace(side, side, GL_RGBA8, GL_DEPTH_COMPONENT32F);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    prog_ = glCreateProgram();
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertex_shader);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, "#version 450 core\nvoid main(){}\n");
    glAttachShader(prog_, vs);
    glAttachShader(prog_, fs);
    glLinkProgram(prog_);
    glDeleteShader(vs);
    glDeleteShader(fs);
    glUseProgram(prog_);
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(points.size() * sizeof(CVector)), points.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(CVector), nullptr);
    glEnableVertexAttribArray(0);
    glViewport(0, 0, side, side);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
  }
  GlDepthPeer(const GlDepthPeer&) = delete;
  GlDepthPeer& operator=(const GlDepthPeer&) = delete;
  ~GlDepthPeer() {
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(prog_);
  }

  // Clears the depths to 1 and draws every triangle.
  void Draw() const {
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, count_);
  }

 private:
  static GLuint Compile(GLenum kind, const char* text) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
  }
  GLsizei count_;
  std::optional<GlTarget> target_;
  GLuint prog_ = 0, vao_ = 0, vbo_ = 0;
};
