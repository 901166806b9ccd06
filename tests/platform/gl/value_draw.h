#pragma once
// Draws an effect over a 1x1 viewport and reads the one pixel back: what a
// shader computes at a fragment, for the tests that check values.
#include <array>
#include <string>

#include "draw_helpers.h"

using V4 = std::array<float, 4>;

inline void set_vector(TestEffect& e, const char* name, const V4& v) {
  memcpy(e.param(name, 0).vector, v.data(), sizeof(float) * 4);
}

// A triangle over the whole target (format code 1: position and the first
// texture coordinates, all 0).
struct ValueDraw {
  TestMesh mesh;

  ValueDraw() {
    mesh.vb.format = 1;
    mesh.pos = {-1, -1, 0.5f, -1, 3, 0.5f, 3, -1, 0.5f};
    mesh.tex[0].assign(6, 0);
    mesh.idx = {0, 1, 2};
    mesh.upload();
  }
  // Gives the mesh the effect; false with the back end's message when the
  // effect does not compile.
  bool attach(TestEffect& e, std::string& error) {
    mesh.vb.program = &e.program;
    mesh.vb.effect_slot = MTLSetProgramVertexBuffer(&mesh.vb);
    if (mesh.vb.effect_slot < 0) error = MTLLastError();
    return mesh.vb.effect_slot >= 0;
  }
  // One frame: clear to `clear`, draw, read pixel (0, 0).
  RGBA draw(float clear = 0.0f) {
    mesh.vb.dirty = 1;
    MTLBegin();
    MTLClearVideoAndZbuffer(clear, clear, clear, clear);
    MTLSetViewport(0, 0, 1, 1);
    MTLSetZBufferStencil(1, 0);
    // The ranged draw binds vertex-stage textures too.
    MTLDrawPrimitivesRangePass(0, &mesh.vb, 0, 0, 0, 3, &mesh.vb);
    uint8_t* p = MTLGetRawScreen();
    RGBA c{p[0], p[1], p[2], p[3]};
    free(p);
    MTLFlipDoubleBuffer();
    return c;
  }
  // Frees the effect's program the draw attached (a GPU program, no thread).
  void release_program() {
    if (mesh.vb.effect_slot >= 0) MTLFreeProgramVertexBuffer(&mesh.vb);
    mesh.vb.effect_slot = -1;
  }
};
