// Exposure for scripts: the exposure curve drawn over a rectangle
// (quadExposure), and the mean brightness of a texture (calculateExposition)
// as secondary surface 1 sees it: the texture drawn in grey into that
// surface, read back and averaged, or, when the surface is no smaller than
// the texture, the texture itself read back and averaged. The measurement
// runs on the first call and then every 13th; the calls between answer the
// last value. A surface or texture of size 0, or a read-back that fails,
// keeps the last value.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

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

// The pixels read back, kept between measurements so that a frame-sized
// read does not allocate (and the kernel zero) a new block every time.
std::vector<uint8_t> read_back;

// Mean of 0.3 r + 0.6 g + 0.1 b over n RGBA pixels, from integer sums
// 3 r + 6 g + b: exact whatever n, and cheap enough for a full frame.
double mean_luminance(const uint8_t* px, size_t n) {
  constexpr size_t kRun = 4096;  // 4096 x 2550 stays well inside 32 bits
  uint64_t total = 0;
  for (size_t k = 0; k < n; k += kRun) {
    const size_t end = std::min(n, k + kRun);
    uint32_t run = 0;
    for (size_t i = k; i < end; i++) {
      const uint8_t* p = px + 4 * i;
      run += 3u * p[0] + 6u * p[1] + p[2];
    }
    total += run;
  }
  return double(total) / (10.0 * double(n));
}

// Mean of the first byte of the measuring surface's pixels once the grey
// copy is drawn; false when nothing could be read.
bool read_grey_copy(float* mean) {
  int rw = 0, rh = 0;
  if (!Render.ReadTexturePixels(kSecondaryFirst - 1 - kMeasureSurface, read_back, &rw, &rh)) return false;
  const size_t n = size_t(rw) * size_t(rh);
  uint64_t sum = 0;
  for (size_t k = 0; k < n; k++) sum += read_back[4 * k];
  *mean = float(double(sum) / double(n));
  return true;
}

// The mean brightness of texture nt as the measuring surface (secondary
// surface 1) sees it: its grey copy drawn at the surface's size, read back
// and averaged. When the surface has at least as many pixels as the
// texture, that copy only repeats the texture's own pixels, so the texture
// is read back and averaged directly instead: the exact mean, for far less
// work than drawing the copy. False, with nothing measured, for an empty
// surface or texture or a failed read-back.
bool measure(int nt, float* mean) {
  const int slot = kMeasureSurface - kSecondaryFirst;
  const int w = Render.SecondaryWidth[slot], h = Render.SecondaryHeight[slot];
  const int t = api_texture(nt);
  if (w <= 0 || h <= 0) return false;
  int tw = 0, th = 0;
  if (t >= 0) {
    tw = Render.GetWidthTexture(t), th = Render.GetHeightTexture(t);
    if (tw <= 0 || th <= 0) return false;
  } else if (t >= -API_SECONDARY) {
    tw = Render.SecondaryWidth[-1 - t], th = Render.SecondaryHeight[-1 - t];
  }
  if (tw > 0 && th > 0 && int64_t(tw) * th <= int64_t(w) * h) {
    int rw = 0, rh = 0;
    if (!Render.ReadTexturePixels(t, read_back, &rw, &rh)) return false;
    *mean = float(mean_luminance(read_back.data(), size_t(rw) * size_t(rh)));
    return std::isfinite(*mean);
  }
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
  return read_grey_copy(mean) && std::isfinite(*mean);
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
