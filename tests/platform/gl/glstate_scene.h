#pragma once
// A small scene for the record of the GL state sent: two effects, three
// quads and a picture, a render target, and steps that change the state,
// draw, clear, replace textures and switch targets in the order a chooser
// picks. The random test and the fuzz harness draw the same frame with
// the record on and with every call sent, and compare the pixels.
#include <cstdint>
#include <memory>
#include <vector>

#include "draw_helpers.h"
#include "platform/gl/metal_renderer.h"

namespace glstate_scene {

// Two passes with a pixel constant: the first the vertex colour, the second
// a fixed half-transparent green, both tinted.
inline void make_tinted_effect(TestEffect& e) {
  PassText p;
  p.inputs = {"packed_float3 v0;", "packed_float4 v5;"};
  p.outputs = {"float4 v0;"};
  p.vertex = {"o.p0 = WORLD * float4(float3(indexed.v0),1.0);", "o.v0 = float4(indexed.v5);"};
  p.pixel = {"o.Out = pixel.v0 * Tint;"};
  PassText second = p;
  second.pixel = {"o.Out = float4(0.0f, 1.0f, 0.0f, 0.5f) * Tint;"};
  e.text = metal_text({"WORLD"}, {}, {"Tint"}, {p, second});
  e.names = {"WORLD"};
  e.types = {1};
  e.values = {nullptr};
  e.ps_vectors = {"Tint"};
  e.finish(2);
}

constexpr int kTarget = 0;

class GLStateScene {
 public:
  TestEffect tinted, textured;
  std::vector<std::unique_ptr<TestMesh>> quads;
  TestMesh picture;
  int textures[2] = {-1, -1};
  bool on_target = false;

  // The effects, quads and render target, on the back end's context.
  void make() {
    make_tinted_effect(tinted);
    make_texture_effect(textured);
    const RGBA colours[] = {{255, 40, 0, 255}, {0, 90, 255, 160}, {200, 200, 30, 90}};
    const float boxes[][5] = {{-0.9f, -0.8f, 0.6f, 0.7f, 0.3f}, {-0.4f, -0.9f, 0.9f, 0.4f, 0.6f},
                              {-0.7f, -0.2f, 0.3f, 0.95f, 0.45f}};
    for (int i = 0; i < 3; i++) {
      auto m = std::make_unique<TestMesh>();
      const float* b = boxes[i];
      quad(*m, b[0], b[1], b[2], b[3], b[4], colours[i], i == 1);
      if (i == 0) {
        attach(tinted, *m);
      } else {
        m->vb.program = &tinted.program;
        m->vb.effect_slot = quads[0]->vb.effect_slot;
        m->vb.shares_program = true;
      }
      quads.push_back(std::move(m));
    }
    textured_quad(picture, -0.6f, -0.6f, 0.8f, 0.5f);
    attach(textured, picture);
    MTLSetupRenderToTexture(kTarget, kW, kH);
  }

  // The textures as at the start (a step may have replaced them).
  void make_textures() {
    const uint8_t a[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    const uint8_t b[16] = {10, 20, 30, 255, 200, 100, 0, 255, 90, 0, 90, 200, 0, 0, 0, 255};
    for (int& t : textures)
      if (t >= 0) MTLFreeTexture(t);
    textures[0] = MTLAddTexture(a, 2, 2);
    textures[1] = MTLAddTexture(b, 2, 2);
  }

  void reset_parameters() {
    make_textures();
    identity(tinted.param("WORLD", 1).matrix);
    float* tint = tinted.param("Tint", 0).vector;
    tint[0] = tint[1] = tint[2] = tint[3] = 1.0f;
    identity(textured.param("WORLD", 1).matrix);
    texture_param(textured, textures[0]);
    for (auto& q : quads) q->vb.dirty = 1;
    picture.vb.dirty = 1;
  }

  // Every state the steps change, at one value.
  void reset_state() {
    MTLSetZBufferStencil(1, 1);
    MTLSetZBufferStencil(1, 256);
    MTLSetZBufferStencil(12, 265);
    MTLSetAlphaBlending(false, 0, 0);
    MTLColorMask(true, true, true, true);
    MTLSetCull(0);
    MTLZBias(0);
    MTLFillMode(334);
  }

  void target(bool secondary) {
    on_target = secondary;
    MTLSetRenderTarget(secondary ? MTL_FIRST_SECONDARY_ID + kTarget : -1);
    // The target is not read while it is drawn into.
    if (secondary && textured.param("Base", 4).texture_id == -1 - kTarget) texture_param(textured, textures[1]);
  }

  // One step: pick(n) chooses among n, 0 to n - 1.
  template <class Pick>
  void step(Pick& pick) {
    static const int depth_kinds[] = {1, 17, 256, 257, 258};
    // A few of each: every combination of blend, depth and stencil state
    // costs llvmpipe a compiled shader variant.
    static const int stencil_kinds[] = {24, 26, 265};
    static const int cull_modes[] = {0, 4, 5};
    static const float rects[][4] = {{0, 0, kW, kH}, {4, 2, 30, 24}, {10, 8, 26, 31}};
    TestMesh& q = *quads[size_t(pick(3))];
    switch (pick(20)) {
      case 0: MTLSetZBufferStencil(1, depth_kinds[pick(5)]); break;
      case 1: MTLSetZBufferStencil(12, stencil_kinds[pick(3)]); break;
      case 2: MTLSetAlphaBlending(pick(2) != 0, 3, 4); break;
      case 3: {
        const bool on = pick(4) != 0;
        MTLColorMask(on, on, on, on);
        break;
      }
      case 4: MTLSetCull(cull_modes[pick(3)]); break;
      case 5: MTLZBias(pick(4)); break;
      case 6: MTLFillMode(pick(2) ? 333 : 334); break;
      // Rectangles from a few, so that one is often set again.
      case 7: {
        const float* r = rects[pick(3)];
        MTLSetViewport(r[0], r[1], r[2], r[3]);
        break;
      }
      case 8: {
        const float* r = rects[pick(3)];
        MTLSetScissor(r[0], r[1], r[2], r[3]);
        break;
      }
      case 9: {
        // A scale, or the same matrix again.
        ShaderParameter& world = (pick(2) ? tinted : textured).param("WORLD", 1);
        if (pick(2)) world.matrix[0] = world.matrix[5] = 0.5f + 0.125f * float(pick(5));
        for (auto& m : quads) m->vb.dirty = 1;
        picture.vb.dirty = 1;
        break;
      }
      case 10: {
        float* tint = tinted.param("Tint", 0).vector;
        if (pick(2)) tint[pick(4)] = 0.25f * float(pick(5));
        q.vb.dirty = 1;
        break;
      }
      case 11: {
        const int ids[] = {textures[0], textures[1], -555, -1 - kTarget};
        texture_param(textured, ids[pick(on_target ? 3 : 4)]);
        picture.vb.dirty = 1;
        break;
      }
      case 12: target(pick(2) != 0); break;
      case 13: {
        const int kind = pick(3);
        if (kind == 0) MTLClearZBuffer();
        else if (kind == 1) MTLClearStencil();
        else MTLClearVideoAndZbuffer(0.1f * float(pick(10)), 0.2f, 0.3f, 1.0f);
        break;
      }
      // GL reuses the names of deleted textures.
      case 18: {
        const int slot = pick(2);
        const bool bound = textured.param("Base", 4).texture_id == textures[slot];
        MTLFreeTexture(textures[slot]);
        const uint8_t grey[4] = {uint8_t(60 + 40 * slot), 128, 128, 255};
        textures[slot] = MTLAddTexture(grey, 1, 1);
        if (bound) texture_param(textured, textures[slot]);
        break;
      }
      case 19:
        if (!on_target) {
          MTLCleanRenderToTexture(kTarget);
          MTLSetupRenderToTexture(kTarget, kW, kH);
        }
        break;
      case 14: MTLDrawPrimitivesLines(&q.vb, &q.vb); break;
      case 15: MTLDrawPrimitivesRangePass(pick(2), &q.vb, 0, 0, pick(2) * 3, 6, &q.vb); break;
      case 16: MTLDrawPrimitives(&picture.vb, &picture.vb); break;
      default: MTLDrawPrimitives(&q.vb, &q.vb); break;
    }
  }

  // One frame of `steps` steps chosen by `pick` (taken by value, so that
  // the same chooser gives the same frame twice): the screen's pixels, then
  // the target's; empty when the target cannot be read.
  template <class Pick>
  std::vector<uint8_t> frame(Pick pick, int steps, bool record) {
    kernelMETALRender->glstate.enabled = record;
    reset_parameters();
    MTLBegin();
    reset_state();
    target(true);
    MTLClearVideoAndZbuffer(0, 0, 0, 1);
    target(false);
    MTLClearVideoAndZbuffer(0, 0, 0, 1);
    for (int i = 0; i < steps; i++) step(pick);
    uint8_t* screen_pixels = MTLGetRawScreen();
    std::vector<uint8_t> pixels(screen_pixels, screen_pixels + size_t(kW) * kH * 4);
    free(screen_pixels);
    std::vector<uint8_t> secondary;
    int w = 0, h = 0;
    const bool read = MTLReadRawSecondary(kTarget, secondary, &w, &h);
    pixels.insert(pixels.end(), secondary.begin(), secondary.end());
    MTLFlipDoubleBuffer();
    if (!read) pixels.clear();
    return pixels;
  }
};

}  // namespace glstate_scene
