// The quad family: textures and secondary surfaces drawn as rectangles of
// the render API's batched 2D quads, plain, blended, rotated, gradient,
// with four texture corners or at a depth, and the quad colours. With
// MACHINE_STATE 1 each member sets the alpha test, depth and blending it
// needs around its rectangle and flushes the batch after it; with 0 it
// only adds the rectangle. QuadNA, QuadBlend and QuadBlendColor sharpen
// full-screen quads of secondary surfaces 4 to 6 while globalFSR is on.
#include "render/api/api.h"
#include "scene/builtins/effect_builtins.h"
#include "scene/builtins/objects_internal.h"
#include "scene/scene_run.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using qor::registry_rows::as_int;

float QUADS_R = 1, QUADS_G = 1, QUADS_B = 1, QUADS_A = 1;
float QUADS_R2 = 1, QUADS_G2 = 1, QUADS_B2 = 1, QUADS_A2 = 1;

namespace quad_rows {

// Values of the render states the quads change.
constexpr int kAlphaTestOn = 264, kAlphaTestOff = 265, kAlphaReference = 16;
constexpr int kAlphaCompareGreater = 257, kAlphaCompareAlways = 258;
constexpr int kDepthOff = 0, kDepthOn = 1;
constexpr int kBlendOff = 0, kBlendOn = 1;
// The script constants SECONDARY1 .. SECONDARY21 name the secondary
// surfaces' textures, which the render API numbers -1 .. -21.
constexpr int kSecondaryFirst = 50038, kSecondaryLast = 50058;

int api_texture(int nt) { return nt >= kSecondaryFirst && nt <= kSecondaryLast ? (kSecondaryFirst - 1) - nt : nt; }

void state(int kind, int value) { Render.SetParams(kind, value); }

void alpha_test_on() {
  state(PARAM_ALPHA_TEST, kAlphaTestOn);
  state(PARAM_ALPHA_TEST, kAlphaReference);
  state(PARAM_ALPHA_TEST, kAlphaCompareGreater);
}

// The state sequences around a rectangle, before and after.
enum class States { Alpha, NoAlpha, Blend, Depth, BlendDepth };

void before(States s) {
  switch (s) {
    case States::Alpha: alpha_test_on(), state(PARAM_DEPTH, kDepthOff); break;
    case States::NoAlpha: state(PARAM_ALPHA_TEST, kAlphaTestOff), state(PARAM_DEPTH, kDepthOff); break;
    case States::Blend: alpha_test_on(), state(PARAM_DEPTH, kDepthOff), state(PARAM_BLEND, kBlendOn); break;
    case States::Depth: alpha_test_on(), state(PARAM_DEPTH, kDepthOn); break;
    case States::BlendDepth: state(PARAM_DEPTH, kDepthOn), state(PARAM_BLEND, kBlendOn), alpha_test_on(); break;
  }
}

void plain_after() {
  state(PARAM_DEPTH, kDepthOn);
  state(PARAM_ALPHA_TEST, kAlphaTestOff);
  state(PARAM_ALPHA_TEST, kAlphaCompareAlways);
  Render.Flush();
}

void after(States s) {
  switch (s) {
    case States::Alpha:
    case States::NoAlpha: plain_after(); break;
    case States::Blend: state(PARAM_BLEND, kBlendOff), plain_after(); break;
    case States::Depth: state(PARAM_ALPHA_TEST, kAlphaTestOff), Render.Flush(); break;
    case States::BlendDepth:
      state(PARAM_BLEND, kBlendOff);
      state(PARAM_ALPHA_TEST, kAlphaTestOff);
      state(PARAM_ALPHA_TEST, kAlphaCompareAlways);
      Render.Flush();
      break;
  }
}

// Selects texture v[0] for stage 0 and draws one rectangle with the states
// of its kind.
template <States S, void (*Draw)(Variable*), bool Sharpened = false>
int32_t member(Variable* v) {
  const bool states = MACHINE_STATE == 1;
  if (states) before(S);
  const bool drawn =
      Sharpened && AutomaticQuadFSR(v[0].value_int, v[1].value_int, v[2].value_int, v[3].value_int, v[4].value_int);
  if (!drawn) {
    Render.SetTexture(api_texture(v[0].value_int));
    Draw(v);
  }
  if (states) after(S);
  return DONE;
}

float f(Variable* v, int k) { return v[k].value_float; }
float i(Variable* v, int k) { return float(v[k].value_int); }

// Arguments: nt, x, y, w, h, then the row's own.
void quad(Variable* v) {
  Render.Quad(i(v, 1), i(v, 2), i(v, 3), i(v, 4), f(v, 5), f(v, 6), f(v, 7), f(v, 8), QUADS_R, QUADS_G, QUADS_B,
              QUADS_A);
}
void quad_colour(Variable* v) {
  Render.Quad(i(v, 1), i(v, 2), i(v, 3), i(v, 4), 0, 0, 1, 1, f(v, 5), f(v, 6), f(v, 7), f(v, 8));
}
void quad_rot(Variable* v) {
  Render.QuadRot(i(v, 1), i(v, 2), i(v, 3), i(v, 4), f(v, 5), 0, 0, 1, 1, f(v, 6), f(v, 7), f(v, 8), f(v, 9));
}
void quad_rot_mapped(Variable* v) {
  Render.QuadRot(i(v, 1), i(v, 2), i(v, 3), i(v, 4), f(v, 5), f(v, 6), f(v, 7), f(v, 8), f(v, 9), f(v, 10),
                 f(v, 11), f(v, 12), f(v, 13));
}
void quad_gradient(Variable* v) {
  Render.QuadGradient(i(v, 1), i(v, 2), i(v, 3), i(v, 4), f(v, 5), f(v, 6), f(v, 7), f(v, 8), QUADS_R, QUADS_G,
                      QUADS_B, QUADS_A, QUADS_R2, QUADS_G2, QUADS_B2, QUADS_A2, v[9].value_int);
}
void quad_four(Variable* v) {
  Render.QuadFour(i(v, 1), i(v, 2), i(v, 3), i(v, 4), f(v, 5), f(v, 6), f(v, 7), f(v, 8), f(v, 9), f(v, 10),
                  f(v, 11), f(v, 12), QUADS_R, QUADS_G, QUADS_B, QUADS_A);
}

// Arguments of the depth forms: nt, x, y, z, rhw, w, h, then the row's own.
void quad_z(Variable* v) {
  Render.QuadZ(f(v, 3), f(v, 4), i(v, 1), i(v, 2), i(v, 5), i(v, 6), f(v, 7), f(v, 8), f(v, 9), f(v, 10), QUADS_R,
               QUADS_G, QUADS_B, QUADS_A);
}
void quad_colour_z(Variable* v) {
  Render.QuadZ(f(v, 3), f(v, 4), i(v, 1), i(v, 2), i(v, 5), i(v, 6), 0, 0, 1, 1, f(v, 7), f(v, 8), f(v, 9),
               f(v, 10));
}
void quad_rot_z(Variable* v) {
  Render.QuadRotZ(f(v, 3), f(v, 4), i(v, 1), i(v, 2), i(v, 5), i(v, 6), f(v, 7), 0, 0, 1, 1, f(v, 8), f(v, 9),
                  f(v, 10), f(v, 11));
}
void quad_rot_mapped_z(Variable* v) {
  Render.QuadRotZ(f(v, 3), f(v, 4), i(v, 1), i(v, 2), i(v, 5), i(v, 6), f(v, 7), f(v, 8), f(v, 9), f(v, 10),
                  f(v, 11), f(v, 12), f(v, 13), f(v, 14), f(v, 15));
}

// The currently selected texture, always with the plain states.
int32_t quad_base(Variable* v) {
  before(States::NoAlpha);
  Render.Quad(i(v, 0), i(v, 1), i(v, 2), i(v, 3), f(v, 4), f(v, 5), f(v, 6), f(v, 7), QUADS_R, QUADS_G, QUADS_B,
              QUADS_A);
  Render.Flush();
  state(PARAM_DEPTH, kDepthOn);
  state(PARAM_ALPHA_TEST, kAlphaTestOff);
  state(PARAM_ALPHA_TEST, kAlphaCompareAlways);
  return DONE;
}

// No state and no texture change: (x, y, z, w, h).
int32_t quad_z_untextured(Variable* v) {
  Render.QuadZ(f(v, 2), 1, i(v, 0), i(v, 1), i(v, 3), i(v, 4), 0, 0, 1, 1, QUADS_R, QUADS_G, QUADS_B, QUADS_A);
  return DONE;
}

// The six-argument form (x, y, z, rhw, w, h) ignores rhw.
int32_t quad_z_untextured_rhw(Variable* v) {
  Render.QuadZ(f(v, 2), 1, i(v, 0), i(v, 1), i(v, 4), i(v, 5), 0, 0, 1, 1, QUADS_R, QUADS_G, QUADS_B, QUADS_A);
  return DONE;
}

int32_t nothing(Variable*) { return DONE; }

template <float* R, float* G, float* B, float* A, bool Alpha>
int32_t colour(Variable* v) {
  *R = v[0].value_float, *G = v[1].value_float, *B = v[2].value_float;
  *A = Alpha ? v[3].value_float : 1.0f;
  return DONE;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

// Each member is registered under its name and under the name with the
// case of its first letter changed.
#define QUAD_ROW(upper, lower, fn) {upper, as_int<fn>}, {lower, as_int<fn>}
constexpr IntRow kRows[] = {
    QUAD_ROW("Quad", "quad", (member<States::Alpha, quad>)),
    QUAD_ROW("QuadNA", "quadNA", (member<States::NoAlpha, quad, true>)),
    QUAD_ROW("QuadBlend", "quadBlend", (member<States::Blend, quad, true>)),
    QUAD_ROW("QuadBlendColor", "quadBlendColor", (member<States::Blend, quad_colour, true>)),
    QUAD_ROW("QuadRotBlendColor", "quadRotBlendColor", (member<States::Blend, quad_rot>)),
    QUAD_ROW("QuadRotBlendColorM", "quadRotBlendColorM", (member<States::Blend, quad_rot_mapped>)),
    QUAD_ROW("QuadGradient", "quadGradient", (member<States::NoAlpha, quad_gradient>)),
    QUAD_ROW("QuadFour", "quadFour", (member<States::NoAlpha, quad_four>)),
    QUAD_ROW("QuadZ", "quadZ", (member<States::Depth, quad_z>)),
    QUAD_ROW("QuadBlendZ", "quadBlendZ", (member<States::BlendDepth, quad_z>)),
    QUAD_ROW("QuadBlendColorZ", "quadBlendColorZ", (member<States::BlendDepth, quad_colour_z>)),
    QUAD_ROW("QuadRotBlendColorZ", "quadRotBlendColorZ", (member<States::BlendDepth, quad_rot_z>)),
    QUAD_ROW("QuadRotBlendColorMZ", "quadRotBlendColorMZ", (member<States::BlendDepth, quad_rot_mapped_z>)),
    QUAD_ROW("QuadZBUFFER", "quadZBUFFER", nothing),
    {"quadBase", as_int<quad_base>},
    {"QuadBlendZNoMapNoTex", as_int<quad_z_untextured>},
    {"quadBlendZNoMapNoTex", as_int<quad_z_untextured_rhw>},
    {"setColorQuadRGBA", as_int<colour<&QUADS_R, &QUADS_G, &QUADS_B, &QUADS_A, true>>},
    {"setColorQuad", as_int<colour<&QUADS_R, &QUADS_G, &QUADS_B, &QUADS_A, false>>},
    {"setColorQuadRGBA2", as_int<colour<&QUADS_R2, &QUADS_G2, &QUADS_B2, &QUADS_A2, true>>},
    {"setColorQuad2", as_int<colour<&QUADS_R2, &QUADS_G2, &QUADS_B2, &QUADS_A2, false>>},
};
#undef QUAD_ROW

}  // namespace quad_rows

void QuadBuiltinsInstall() { qor::registry::bind_builtins(quad_rows::kRows); }
