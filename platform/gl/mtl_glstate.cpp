// The GL state the back end last sent: calls made only on a change.
#include "platform/gl/mtl_glstate.h"

#include "foundation/checked.h"

void MTLGLState::forget() {
  const uint64_t made = calls;
  const bool on = enabled;
  *this = MTLGLState();
  calls = made;
  enabled = on;
}

void MTLGLState::forget_name(GLuint name) {
  if (!name) return;
  for (Held<GLuint>& t : textures_)
    if (t.value == name) t.known = false;
  for (Held<Range>& r : uniforms_)
    if (r.value.buffer == name) r.known = false;
  for (Held<Range>& r : storage_)
    if (r.value.buffer == name) r.known = false;
  if (element_buffer_.value.b == name) element_buffer_.known = false;
}

void MTLGLState::forget_program(GLuint p) {
  if (program_.value == p) program_.known = false;
}

namespace {
void enable(GLenum cap, bool on) {
  if (on) glEnable(cap);
  else glDisable(cap);
}
}  // namespace

void MTLGLState::depth_test(bool on) {
  if (changes(depth_test_, on)) enable(GL_DEPTH_TEST, on);
}

void MTLGLState::stencil_test(bool on) {
  if (changes(stencil_test_, on)) enable(GL_STENCIL_TEST, on);
}

void MTLGLState::depth_func(GLenum func) {
  if (changes(depth_func_, func)) glDepthFunc(func);
}

void MTLGLState::depth_mask(bool write) {
  if (changes(depth_mask_, write)) glDepthMask(write ? GL_TRUE : GL_FALSE);
}

namespace {
GLenum face_name(int face) { return face == 0 ? GL_FRONT : GL_BACK; }
}  // namespace

void MTLGLState::stencil_func(int face, GLenum func, GLint ref, GLuint mask) {
  if (!qor::in_range(face, 2)) return;
  if (changes(stencil_func_[face], Func{func, ref, mask})) glStencilFuncSeparate(face_name(face), func, ref, mask);
}

void MTLGLState::stencil_op(int face, GLenum fail, GLenum depth_fail, GLenum pass) {
  if (!qor::in_range(face, 2)) return;
  if (changes(stencil_op_[face], Op{fail, depth_fail, pass}))
    glStencilOpSeparate(face_name(face), fail, depth_fail, pass);
}

void MTLGLState::stencil_mask(int face, GLuint mask) {
  if (!qor::in_range(face, 2)) return;
  if (changes(stencil_mask_[face], mask)) glStencilMaskSeparate(face_name(face), mask);
}

void MTLGLState::blend(bool on) {
  if (changes(blend_, on)) enable(GL_BLEND, on);
}

void MTLGLState::blend_func(GLenum src, GLenum dst) {
  if (!changes(blend_func_, Pair{src, dst})) return;
  glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
  glBlendFuncSeparate(src, dst, GL_ONE, GL_ONE);
}

void MTLGLState::colour_mask(bool write) {
  if (!changes(colour_mask_, write)) return;
  const GLboolean m = write ? GL_TRUE : GL_FALSE;
  glColorMask(m, m, m, m);
}

void MTLGLState::cull(int mode) {
  if (!changes(cull_, mode)) return;
  if (mode == 0) {
    glDisable(GL_CULL_FACE);
    return;
  }
  glEnable(GL_CULL_FACE);
  glCullFace(mode == 1 ? GL_BACK : GL_FRONT);
}

void MTLGLState::program(GLuint p) {
  if (changes(program_, p)) glUseProgram(p);
}

void MTLGLState::texture(int unit, GLuint t) {
  if (!qor::in_range(unit, kUnits)) return;
  if (changes(textures_[unit], t)) glBindTextureUnit(GLuint(unit), t);
}

void MTLGLState::sampler(int unit, GLuint s) {
  if (!qor::in_range(unit, kUnits)) return;
  if (changes(samplers_[unit], s)) glBindSampler(GLuint(unit), s);
}

void MTLGLState::uniform_range(int binding, GLuint buffer, GLintptr offset, GLsizeiptr size) {
  if (!qor::in_range(binding, kUniformBindings)) return;
  if (changes(uniforms_[binding], Range{buffer, offset, size}))
    glBindBufferRange(GL_UNIFORM_BUFFER, GLuint(binding), buffer, offset, size);
}

void MTLGLState::storage_range(int binding, GLuint buffer, GLintptr offset, GLsizeiptr size) {
  if (!qor::in_range(binding, kStorageBindings)) return;
  if (!changes(storage_[binding], Range{buffer, offset, size})) return;
  if (size == kWholeBuffer) glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(binding), buffer);
  else glBindBufferRange(GL_SHADER_STORAGE_BUFFER, GLuint(binding), buffer, offset, size);
}

void MTLGLState::vertex_array(GLuint vao) {
  if (changes(vertex_array_, vao)) glBindVertexArray(vao);
}

void MTLGLState::element_buffer(GLuint vao, GLuint buffer) {
  if (changes(element_buffer_, Pair{vao, buffer})) glVertexArrayElementBuffer(vao, buffer);
}

void MTLGLState::viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  if (changes(viewport_, Rect{x, y, w, h})) glViewport(x, y, w, h);
}

void MTLGLState::scissor(GLint x, GLint y, GLsizei w, GLsizei h) {
  if (changes(scissor_, Rect{x, y, w, h})) glScissor(x, y, w, h);
}

void MTLGLState::polygon_offset(float bias) {
  if (!changes(polygon_offset_, bias)) return;
  if (bias == 0.0f) {
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
    return;
  }
  glEnable(GL_POLYGON_OFFSET_FILL);
  glEnable(GL_POLYGON_OFFSET_LINE);
  glPolygonOffset(bias, bias);
}

void MTLGLState::polygon_mode(GLenum mode) {
  if (changes(polygon_mode_, mode)) glPolygonMode(GL_FRONT_AND_BACK, mode);
}
