// The script's own probe: a cross of six faces (probe_map.h) set up, filled
// from read-back secondary surfaces and turned into a latitude-longitude
// map in a script text buffer; the reflection-pass query, the read-back of
// a surface, and the packing of a float into colour channels. Buffers are
// checked against the variable's storage: a read-back or map that does not
// fit answers 0 and writes nothing.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/log.h"
#include "render/api/api.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/probe_map.h"
#include "scene/builtins/scene_effect_rows.h"
#include "scene/classQOR.h"
#include "script/compiler/fault.h"
#include "script/runtime/builtin_kit.h"

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
using namespace qor::rt;

namespace {

constexpr int kProbesSecondaryFirst = 50038, kProbesSecondaryLast = 50061;
// The largest probe face: a cross of 3 x 4 faces of 4,096 x 4,096 pixels
// is already 805 MB.
constexpr int kProbeMaxSide = 4096;

int I(const Variable* v, int k) { return v[k].value_int; }
float F(const Variable* v, int k) { return v[k].value_float; }

bool secondary(int ns) { return ns >= kProbesSecondaryFirst && ns <= kProbesSecondaryLast; }

// The surface's pixels read back (freed by the caller), null when there
// are none.
unsigned char* read_back(int ns, int& w, int& h) {
  unsigned char* px = nullptr;
  w = h = 0;
  Render.GetDataSecondary(ns, &px, &w, &h);
  if (px && (w <= 0 || h <= 0)) {
    std::free(px);
    px = nullptr;
  }
  return px;
}

// A text variable's storage of at least `bytes` bytes; null otherwise.
char* buffer_of(const char* name, size_t bytes) {
  Variable* b = find_text_var(function_in_execution, name);
  if (!b) return nullptr;
  const TextOut d = text_out(*b);
  return d.ok() && size_t(d.cap) >= bytes ? d.s : nullptr;
}

int32_t is_reflection(Variable*) { return builtins::ActingScene() && builtins::ActingScene()->InverseCulling ? 1 : 0; }

int32_t get_data_secondary(Variable* v) {
  const int ns = I(v, 0);
  if (!secondary(ns)) return 0;
  int w, h;
  unsigned char* px = read_back(ns, w, h);
  if (!px) return 0;
  const size_t bytes = size_t(w) * size_t(h) * 4;
  char* dst = buffer_of(v[1].text, bytes);
  if (dst) std::memcpy(dst, px, bytes);
  std::free(px);
  return dst ? 1 : 0;
}

void free_probe() {
  std::free(probic.data);
  probic = IMAGE_DATAS{};
  size_probic = 0;
}

int32_t init_probe(Variable* v) {
  const int S = I(v, 0);
  if (S < 1 || S > kProbeMaxSide) return -1;
  auto* px = static_cast<unsigned char*>(std::calloc(size_t(3 * S) * size_t(4 * S), 4));
  if (!px) return -1;
  free_probe();
  probic.data = px;
  probic.width = 3 * S;
  probic.height = 4 * S;
  probic.alpha = probic.grayscale = 0;
  size_probic = S;
  return 0;
}

int32_t release_probe(Variable*) {
  free_probe();
  return 0;
}

// ns, x (column 0..2), y (row 0..3), flipx, flipy.
int32_t to_probe(Variable* v) {
  const int ns = I(v, 0), x = I(v, 1), y = I(v, 2);
  const int S = size_probic;
  if (!secondary(ns) || !probic.data || S < 1 || x < 0 || x > 2 || y < 0 || y > 3) return 0;
  int w, h;
  unsigned char* px = read_back(ns, w, h);
  if (!px) return 0;
  const bool fits = w == S && h == S;
  if (fits) {
    for (int i = 0; i < S; i++)
      for (int j = 0; j < S; j++) {
        const unsigned char* s = px + (size_t(i) * S + j) * 4;
        const int cx = x * S + (I(v, 3) ? S - 1 - j : j), cy = y * S + (I(v, 4) ? S - 1 - i : i);
        unsigned char* d = probic.data + (size_t(cy) * probic.width + cx) * 4;
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 255;
      }
  }
  std::free(px);
  return fits ? 1 : 0;
}

// size, buffer: size when written; 0 for a missing or short buffer or no
// probe; -1 for a size below 2.
template <bool FLIP>
int32_t env_map(Variable* v) {
  const int n = I(v, 0);
  if (n < 2 || n > 8192) return -1;
  const size_t bytes = size_t(n) * size_t(n) * 4;
  char* dst = buffer_of(v[1].text, bytes);
  if (!dst) return 0;
  unsigned char* map = CalculateEnvMapFromProbe(n);
  if (!map) return 0;
  if (!FLIP) {
    std::memcpy(dst, map, bytes);
  } else {
    for (int j = 0; j < n; j++)
      for (int i = 0; i < n; i++) std::memcpy(dst + (size_t(i) * n + j) * 4, map + (size_t(j) * n + i) * 4, 4);
  }
  std::free(map);
  return n;
}

// The engine's fraction: 0 and the negative integers give 1.
float fract(float x) { return (x > 0 ? x : 1 + x) - std::trunc(x); }

float rgb_value(Variable* v) { return F(v, 0) / 16777216.0f + F(v, 1) / 65536.0f + F(v, 2) / 256.0f + F(v, 3); }
float rgb_value16(Variable* v) { return F(v, 0) / 256.0f + F(v, 1); }

// The output floats of a packing row: a structure or float array of at
// least n floats.
float* out_floats(Variable& v, int n) {
  return v.data_float && array_elements(v) >= n ? v.data_float : nullptr;
}

int32_t value_rgb(Variable* v) {
  float* o = out_floats(v[1], 4);
  if (!o) return -1;
  const float x = F(v, 0);
  o[0] = fract(x * 16777216.0f);
  o[1] = fract(x * 65536.0f) - o[0] / 256.0f;
  o[2] = fract(x * 256.0f) - o[1] / 256.0f;
  o[3] = fract(x) - o[2] / 256.0f;
  return 0;
}

int32_t value16_rgb(Variable* v) {
  float* o = out_floats(v[1], 3);
  if (!o) return -1;
  const float x = F(v, 0);
  o[0] = fract(x * 256.0f);
  o[1] = std::trunc(x * 256.0f) / 256.0f;
  o[2] = 0.0f;
  return 0;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kProbesIntRows[] = {
    {"isReflection", as_int<is_reflection>},
    {"getDataSecondary", as_int<get_data_secondary>},
    {"initProbe", as_int<init_probe>},
    {"freeProbe", as_int<release_probe>},
    {"setDataSecondaryToProbe", as_int<to_probe>},
    {"createEnvMapFromProbe", as_int<env_map<false>>},
    {"createEnvMapFromProbeFlip", as_int<env_map<true>>},
    {"ValueToRGB", as_int<value_rgb>},
    {"Value16ToRGB", as_int<value16_rgb>},
};

constexpr FloatRow kProbesFloatRows[] = {
    {"RGBToValue", as_float<rgb_value>},
    {"RGBToValue16", as_float<rgb_value16>},
};

}  // namespace

void ProbeBuiltinsInstall() {
  qor::registry::bind_builtins(kProbesIntRows);
  qor::registry::bind_builtins(kProbesFloatRows);
}
