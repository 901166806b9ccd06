#pragma once
// A framebuffer of a colour and a depth renderbuffer, for the tests and
// benchmarks that draw with GL themselves (the peers of the engine's own
// rasters). Made and bound at construction on the current context, deleted
// with the object; the caller sets the viewport, masks and tests it wants.
#include "platform/gl/gl.h"

class GlTarget {
 public:
  GlTarget(int width, int height, GLenum colourFormat, GLenum depthFormat) {
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    colour_ = Attach(colourFormat, GL_COLOR_ATTACHMENT0, width, height);
    depth_ = Attach(depthFormat, GL_DEPTH_ATTACHMENT, width, height);
  }
  ~GlTarget() {
    glDeleteRenderbuffers(1, &depth_);
    glDeleteRenderbuffers(1, &colour_);
    glDeleteFramebuffers(1, &fbo_);
  }
  GlTarget(const GlTarget&) = delete;
  GlTarget& operator=(const GlTarget&) = delete;

  bool Complete() const { return glCheckNamedFramebufferStatus(fbo_, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

 private:
  static GLuint Attach(GLenum format, GLenum attachment, int width, int height) {
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, rb);
    return rb;
  }

  GLuint fbo_ = 0, colour_ = 0, depth_ = 0;
};
