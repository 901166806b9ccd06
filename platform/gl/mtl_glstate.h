#pragma once
// The GL state the back end last sent on its context. Each setter makes its
// GL call only when the value differs from what GL holds, so a draw whose
// state matches the one before costs no state call: llvmpipe re-validates
// its pipeline at every change, and the engine sets most states again at
// every draw.
//
// The record must always say what GL holds. forget() marks everything
// unknown (the next setter of each item sends it): at context creation and
// at each frame's start, since code outside the back end may use the same
// context between frames. forget_name() drops the bindings of a deleted
// buffer or texture, since GL unbinds it and reuses its name. Code of the
// back end that changes one of these states directly goes through a setter.
//
// With `enabled` false every setter sends its call, so tests can compare
// the pixels of both ways.
#include <cstdint>

#include "platform/gl/gl.h"

class MTLGLState {
 public:
  static constexpr int kUnits = 64;
  static constexpr int kUniformBindings = 3, kStorageBindings = 2;
  // A binding's size for a whole buffer (glBindBufferBase).
  static constexpr GLsizeiptr kWholeBuffer = -1;

  bool enabled = true;
  uint64_t calls = 0;  // GL calls the setters made

  void forget();
  void forget_name(GLuint name);
  void forget_program(GLuint program);

  void depth_test(bool on);
  void stencil_test(bool on);
  void depth_func(GLenum func);
  void depth_mask(bool write);
  // face 0 the front faces, 1 the back faces
  void stencil_func(int face, GLenum func, GLint ref, GLuint mask);
  void stencil_op(int face, GLenum fail, GLenum depth_fail, GLenum pass);
  void stencil_mask(int face, GLuint mask);
  void blend(bool on);
  // RGB added with the two factors, alpha the max with factors one.
  void blend_func(GLenum src, GLenum dst);
  void colour_mask(bool write);
  // 0 no culling, 1 the back faces, 2 the front faces
  void cull(int mode);
  void program(GLuint program);
  void texture(int unit, GLuint texture);
  void sampler(int unit, GLuint sampler);
  void uniform_range(int binding, GLuint buffer, GLintptr offset, GLsizeiptr size);
  void storage_range(int binding, GLuint buffer, GLintptr offset, GLsizeiptr size);
  void vertex_array(GLuint vao);
  void element_buffer(GLuint vao, GLuint buffer);
  void viewport(GLint x, GLint y, GLsizei w, GLsizei h);
  void scissor(GLint x, GLint y, GLsizei w, GLsizei h);
  // 0 switches the offset off for filled and line polygons.
  void polygon_offset(float bias);
  void polygon_mode(GLenum mode);

 private:
  template <class T>
  struct Held {
    T value{};
    bool known = false;
  };
  struct Range {
    GLuint buffer = 0;
    GLintptr offset = 0;
    GLsizeiptr size = 0;
    bool operator==(const Range&) const = default;
  };
  struct Rect {
    GLint x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
  };
  struct Func {
    GLenum func = 0;
    GLint ref = 0;
    GLuint mask = 0;
    bool operator==(const Func&) const = default;
  };
  struct Op {
    GLenum fail = 0, depth_fail = 0, pass = 0;
    bool operator==(const Op&) const = default;
  };
  struct Pair {
    GLuint a = 0, b = 0;
    bool operator==(const Pair&) const = default;
  };

  // True, with the value recorded, when `v` must be sent.
  template <class T>
  bool changes(Held<T>& held, const T& v) {
    if (enabled && held.known && held.value == v) return false;
    held.value = v;
    held.known = true;
    calls++;
    return true;
  }

  Held<bool> depth_test_, stencil_test_;
  Held<GLenum> depth_func_;
  Held<bool> depth_mask_;
  Held<Func> stencil_func_[2];
  Held<Op> stencil_op_[2];
  Held<GLuint> stencil_mask_[2];
  Held<bool> blend_;
  Held<Pair> blend_func_;
  Held<bool> colour_mask_;
  Held<int> cull_;
  Held<GLuint> program_;
  Held<GLuint> textures_[kUnits];
  Held<GLuint> samplers_[kUnits];
  Held<Range> uniforms_[kUniformBindings];
  Held<Range> storage_[kStorageBindings];
  Held<GLuint> vertex_array_;
  Held<Pair> element_buffer_;  // the vertex array and its indices
  Held<Rect> viewport_, scissor_;
  Held<float> polygon_offset_;
  Held<GLenum> polygon_mode_;
};
