// Headless contexts share the driver's one display: ending one leaves the
// others drawing.
#include <cstdint>

#include "platform/gl/gl.h"
#include "gl_fixture.h"

namespace {

// The colour a cleared 4 x 4 render target of the current context reads
// back as, or 0 when the context cannot be made current.
uint32_t cleared_pixel(GLContext* c, float red) {
  if (!c || !c->make_current()) return 0;
  GLuint texture = 0, frame = 0;
  glCreateTextures(GL_TEXTURE_2D, 1, &texture);
  glTextureStorage2D(texture, 1, GL_RGBA8, 4, 4);
  glCreateFramebuffers(1, &frame);
  glNamedFramebufferTexture(frame, GL_COLOR_ATTACHMENT0, texture, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, frame);
  glClearColor(red, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  uint32_t pixel = 0;
  glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &frame);
  glDeleteTextures(1, &texture);
  return pixel;
}

TEST(HeadlessContexts, EndingOneLeavesTheOthersDrawing) {
  GLContext* first = gl_create_egl_context(4, 4, false);
  GLContext* second = gl_create_egl_context(4, 4, false);
  if (!first || !second) {
    delete first;
    delete second;
    QOR_SKIP_OR_FAIL("no headless GL context");
  }
  EXPECT_EQ(cleared_pixel(first, 1.0f), 0xff0000ffu);
  delete first;
  EXPECT_EQ(cleared_pixel(second, 1.0f), 0xff0000ffu) << "the second context lost its display";
  delete second;
  // A context made after every other ended starts the display again.
  GLContext* third = gl_create_egl_context(4, 4, false);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(cleared_pixel(third, 1.0f), 0xff0000ffu);
  delete third;
  if (test_context_slot()) test_context_slot()->make_current();
}

}  // namespace
