// Sharpened full-screen quads: the FSR passes of scripts (quadFSR,
// quadFSRDim, quadFSRExposure) and the automatic sharpening of full-screen
// quads of secondary surfaces 4 to 6 (globalFSR), through effects of their
// own made the batched quads' effect for one rectangle. A text that does
// not translate leaves its pass drawing nothing.
#include <cstdlib>

#include "foundation/log.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "render/shader/vertexprogram.h"
#include "scene/builtins/effect_builtins.h"
#include "scene/builtins/objects_internal.h"
#include "scene/builtins/quad_pass_texts.h"
#include "script/runtime/hooks.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using qor::registry_rows::as_int;

extern float QUADS_R, QUADS_G, QUADS_B, QUADS_A;

bool FSRActivated = false;
float FSR_VALUE = 666.0f;

namespace fsr_rows {

constexpr int kSecondaryFirst = 50038, kSecondaryLast = 50058;
constexpr int kAlphaTestOff = 265, kAlphaCompareAlways = 258;
constexpr int kDepthOff = 0, kDepthOn = 1;
constexpr int kCullPlain = 1, kCullCounterClockwise = 5;

int api_texture(int nt) { return nt >= kSecondaryFirst && nt <= kSecondaryLast ? (kSecondaryFirst - 1) - nt : nt; }

CVertexBuffer* rcas_holder = nullptr;
CVertexBuffer* rcas_exposure_holder = nullptr;
CVertexBuffer* easu_holder = nullptr;

CVector4 size_vector(float w, float h) { return {w, h, w != 0 ? 1.0f / w : 0.0f, h != 0 ? 1.0f / h : 0.0f}; }

void draw_through(CVertexBuffer* fx, int nt, float w, float h) {
  Render.SetOverClassQuadEffect(fx);
  Render.SetTexture(api_texture(nt));
  Render.Quad(0, 0, w, h, 0, 0, 1, 1, QUADS_R, QUADS_G, QUADS_B, QUADS_A);
  Render.Flush();
  Render.SetOverClassQuadEffect(nullptr);
}

enum class Pass { Sized, Dim, Exposure };

// Arguments: nt, w, h (the destination), srcw, srch (the source), rcas,
// and for the exposure form prm1, prm2.
template <Pass P>
int32_t fsr_pass(Variable* v) {
  const int nt = v[0].value_int;
  const float w = float(v[1].value_int), h = float(v[2].value_int);
  float sw = float(v[3].value_int), sh = float(v[4].value_int);
  Render.SetParams(PARAM_ALPHA_TEST, kAlphaTestOff);
  Render.SetParams(PARAM_DEPTH, kDepthOff);
  Render.SetParams(PARAM_CULL, kCullPlain);
  Render.SetParams(PARAM_CULL, kCullCounterClockwise);
  // A negative source size is that of nt's secondary surface.
  const int slot = nt - kSecondaryFirst;
  if (P != Pass::Dim && slot >= 0 && slot < API_SECONDARY) {
    if (sw < 0) sw = float(Render.SecondaryWidth[slot]);
    if (sh < 0) sh = float(Render.SecondaryHeight[slot]);
  }
  CVertexBuffer* easu = PassHolder(easu_holder, kQuadEasuEffect);
  CVertexBuffer* rcas = P == Pass::Exposure ? PassHolder(rcas_exposure_holder, kQuadRcasExposureEffect) : PassHolder(rcas_holder, kQuadRcasEffect);
  const CVector4 dest = size_vector(w, h);
  if (easu) {
    easu->setVector4("SIZETEX", size_vector(sw, sh));
    easu->setVector4("SIZEDEST", dest);
  }
  if (rcas) {
    rcas->setVector4("SIZETEX", dest);
    rcas->setVector4("SIZEDEST", dest);
    rcas->setFloat("RCAS", v[5].value_float);
    if (P == Pass::Exposure) rcas->setVector4("PARAM", {v[6].value_float, v[7].value_float, 0, 0});
    draw_through(rcas, nt, w, h);
  }
  Render.SetParams(PARAM_DEPTH, kDepthOn);
  Render.SetParams(PARAM_ALPHA_TEST, kAlphaTestOff);
  Render.SetParams(PARAM_ALPHA_TEST, kAlphaCompareAlways);
  return DONE;
}

int32_t global_fsr(Variable* v) {
  FSRActivated = v[0].value_int == 1;
  FSR_VALUE = v[1].value_float;
  return DONE;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"quadFSR", as_int<fsr_pass<Pass::Sized>>},
    {"QuadFSR", as_int<fsr_pass<Pass::Sized>>},
    {"quadFSRDim", as_int<fsr_pass<Pass::Dim>>},
    {"QuadFSRDim", as_int<fsr_pass<Pass::Dim>>},
    {"quadFSRExposure", as_int<fsr_pass<Pass::Exposure>>},
    {"QuadFSRExposure", as_int<fsr_pass<Pass::Exposure>>},
    {"globalFSR", as_int<global_fsr>},
};

}  // namespace fsr_rows

bool AutomaticQuadFSR(int nt, int x, int y, int w, int h) {
  using namespace fsr_rows;
  if (x != 0 || y != 0 || !FSRActivated || w != Render.GetWidth() || h != Render.GetHeight()) return false;
  // Secondary surfaces 4, 5 and 6, by script or render-API number.
  const bool surface = (nt >= kSecondaryFirst + 3 && nt <= kSecondaryFirst + 5) || (nt >= -6 && nt <= -4);
  if (!surface || Render.getState(STATE_RENDER_TARGET) != API_SCREEN_TARGET) return false;
  CVertexBuffer* rcas = PassHolder(rcas_holder, kQuadRcasEffect);
  if (!rcas) return false;
  const CVector4 size = size_vector(float(w), float(h));
  rcas->setVector4("SIZETEX", size);
  rcas->setVector4("SIZEDEST", size);
  rcas->setFloat("RCAS", FSR_VALUE);
  draw_through(rcas, nt, float(w), float(h));
  return true;
}

void FsrQuadBuiltinsInstall() { qor::registry::bind_builtins(fsr_rows::kRows); }
