// Exposure for scripts: the exposure curve drawn over a rectangle
// (quadExposure), and the mean brightness of a texture measured on the
// GPU (calculateExposition): the texture drawn in grey into secondary
// surface 1, read back and averaged. The measurement runs on the first
// call and then every 13th; the calls between answer the last value. A
// surface or texture of size 0, or a read-back that fails, keeps the last
// value.
#include <cmath>
#include <cstdlib>

#include "foundation/log.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/effect_builtins.h"
#include "scene/builtins/objects_internal.h"
#include "scene/builtins/quad_pass_texts.h"
#include "render/shader/vertexprogram.h"
#include "script/runtime/hooks.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

int32_t exposition_counter = 0;
float exposition_state = 100.0f;

namespace exposure_rows {

// The script constants SECONDARY1 .. SECONDARY21 name the secondary
// surfaces' textures, which the render API numbers -1 .. -21.
constexpr int kSecondaryFirst = 50038, kSecondaryLast = 50058;
constexpr int kMeasureSurface = kSecondaryFirst;  // secondary surface 1
constexpr int kMeasureEvery = 13;

int api_texture(int nt) { return nt >= kSecondaryFirst && nt <= kSecondaryLast ? (kSecondaryFirst - 1) - nt : nt; }

CVertexBuffer* gray_holder = nullptr;
CVertexBuffer* exposure_holder = nullptr;

// One white rectangle of texture nt through the effect, the batch flushed
// before and after so that only it uses the effect.
void draw_through(CVertexBuffer* fx, int nt, float x, float y, float w, float h) {
  Render.SetOverClassQuadEffect(fx);
  Render.SetTexture(api_texture(nt));
  Render.Quad(x, y, w, h, 0, 0, 1, 1, 1, 1, 1, 1);
  Render.Flush();
  Render.SetOverClassQuadEffect(nullptr);
}

constexpr int kAlphaTestOff = 265, kAlphaCompareAlways = 258;
constexpr int kDepthOff = 0, kDepthOn = 1;
constexpr int kCullPlain = 1, kCullCounterClockwise = 5;

int32_t quad_exposure(Variable* v) {
  Render.SetParams(PARAM_ALPHA_TEST, kAlphaTestOff);
  Render.SetParams(PARAM_DEPTH, kDepthOff);
  Render.SetParams(PARAM_CULL, kCullPlain);
  Render.SetParams(PARAM_CULL, kCullCounterClockwise);
  if (CVertexBuffer* fx = PassHolder(exposure_holder, kQuadExposureEffect)) {
    fx->setVector4("PARAM", {v[5].value_float, v[6].value_float, 0, 0});
    draw_through(fx, v[0].value_int, float(v[1].value_int), float(v[2].value_int), float(v[3].value_int),
                 float(v[4].value_int));
  }
  Render.SetParams(PARAM_DEPTH, kDepthOn);
  Render.SetParams(PARAM_ALPHA_TEST, kAlphaTestOff);
  Render.SetParams(PARAM_ALPHA_TEST, kAlphaCompareAlways);
  return DONE;
}

// The mean of the first byte of every pixel of the measuring surface after
// the texture is drawn over it in grey; false, with nothing measured, for
// an empty surface or texture or a failed read-back.
bool measure(int nt, float* mean) {
  const int slot = kMeasureSurface - kSecondaryFirst;
  const int w = Render.SecondaryWidth[slot], h = Render.SecondaryHeight[slot];
  const int t = api_texture(nt);
  if (w <= 0 || h <= 0) return false;
  if (t >= 0 && (Render.GetWidthTexture(t) <= 0 || Render.GetHeightTexture(t) <= 0)) return false;
  CVertexBuffer* fx = PassHolder(gray_holder, kQuadGrayscaleEffect);
  if (!fx) return false;
  int target = Render.getState(STATE_RENDER_TARGET);
  if (target < API_FIRST_SECONDARY || target >= API_FIRST_SECONDARY + API_SECONDARY) target = API_SCREEN_TARGET;
  // A change of target turns depth on; the grey copy covers the surface
  // whatever its depth holds.
  Render.SetParams(PARAM_TARGET, kMeasureSurface);
  Render.SetParams(PARAM_DEPTH, kDepthOff);
  draw_through(fx, nt, 0, 0, float(w), float(h));
  Render.SetParams(PARAM_TARGET, target);
  unsigned char* px = nullptr;
  int rw = 0, rh = 0;
  Render.GetDataSecondary(kMeasureSurface, &px, &rw, &rh);
  bool ok = px && rw > 0 && rh > 0;
  if (ok) {
    double sum = 0;
    const size_t n = size_t(rw) * size_t(rh);
    for (size_t k = 0; k < n; k++) sum += px[4 * k];
    *mean = float(sum / double(n));
    ok = std::isfinite(*mean);
  }
  std::free(px);
  return ok;
}

float calculate_exposition(Variable* v) {
  if (exposition_counter == 0) {
    float mean;
    if (measure(v[0].value_int, &mean)) exposition_state = mean;
  }
  exposition_counter = exposition_counter < kMeasureEvery - 1 ? exposition_counter + 1 : 0;
  return exposition_state;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kIntRows[] = {
    {"quadExposure", as_int<quad_exposure>},
    {"QuadExposure", as_int<quad_exposure>},
};

constexpr FloatRow kFloatRows[] = {
    {"calculateExposition", as_float<calculate_exposition>},
};

}  // namespace exposure_rows

void ExposureBuiltinsInstall() {
  qor::registry::bind_builtins(exposure_rows::kIntRows);
  qor::registry::bind_builtins(exposure_rows::kFloatRows);
}
