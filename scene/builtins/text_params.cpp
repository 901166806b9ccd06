// The text parameter list and its expansion, the immediate 2D and 3D
// drawing built-ins, the point-cloud settings and the frame timers. The
// rows that draw the expanded text with the player's font live with the
// player.
#include "scene/builtins/text_params.h"

#include <cstdio>
#include <cstring>

#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/builtins/effect_builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/hooks.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using builtins::FAILED;
using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

namespace text_params {

Record PARAMS[kRecords];
int32_t nPARAMS = 0;

namespace {

// The int as Python's %x prints it: a sign, then the magnitude.
void hex(char* out, std::size_t cap, int32_t v) {
  const int64_t w = v;
  if (w < 0) std::snprintf(out, cap, "-%llx", static_cast<unsigned long long>(-w));
  else std::snprintf(out, cap, "%llx", static_cast<unsigned long long>(w));
}

}  // namespace

void Expand(const char* format, char* out, std::size_t cap) {
  if (!out || cap == 0) return;
  out[0] = 0;
  if (!format) return;
  int next = 0;
  char item[64];
  for (const char* p = format; *p; p++) {
    item[0] = *p, item[1] = 0;
    if (*p == '%' && p[1]) {
      const char kind = p[1];
      const Record* r = next < nPARAMS ? &PARAMS[next] : nullptr;
      bool consumed = true;
      switch (kind) {
        case 'd':
        case 'i': r ? (void)std::snprintf(item, sizeof item, "%d", r->i) : (void)(item[0] = 0); break;
        case 'x': r ? hex(item, sizeof item, r->i) : (void)(item[0] = 0); break;
        case 'c': item[0] = r ? char(r->i & 0xFF) : 0, item[1] = 0; break;
        case 'f': r ? (void)std::snprintf(item, sizeof item, "%f", double(r->f)) : (void)(item[0] = 0); break;
        case 'g': r ? (void)std::snprintf(item, sizeof item, "%g", double(r->f)) : (void)(item[0] = 0); break;
        case 's':
          item[0] = 0;
          if (r) qor::str_append(out, cap, r->s.c_str());
          break;
        case '%': consumed = false; break;  // item holds the '%'
        default: consumed = false, p--; break;  // the '%' alone; the next character as usual
      }
      p++;
      if (consumed) next++;
    }
    qor::str_append(out, cap, item);
  }
}

}  // namespace text_params

namespace immediate_rows {

using text_params::nPARAMS;
using text_params::PARAMS;

// The next record, fresh; null when all 32 are set.
text_params::Record* next_record() {
  if (nPARAMS < 0 || nPARAMS >= text_params::kRecords) return nullptr;
  text_params::Record* r = &PARAMS[nPARAMS++];
  *r = text_params::Record{};
  return r;
}

int32_t reset_params(Variable*) {
  nPARAMS = 0;
  return DONE;
}

int32_t set_i(Variable* v) {
  text_params::Record* r = next_record();
  if (!r) return FAILED;
  r->i = v[0].value_int;
  return nPARAMS;
}

int32_t set_f(Variable* v) {
  text_params::Record* r = next_record();
  if (!r) return FAILED;
  r->f = v[0].value_float;
  return nPARAMS;
}

int32_t set_s(Variable* v) {
  text_params::Record* r = next_record();
  if (!r) return FAILED;
  if (v[0].text) r->s.assign(v[0].text, strnlen(v[0].text, text_params::kExpansion - 1));
  return nPARAMS;
}

int32_t line(Variable* v) {
  Render.Line(v[0].value_float, v[1].value_float, v[2].value_float, v[3].value_float, v[4].value_float,
              v[5].value_float, v[6].value_float);
  return DONE;
}

int32_t line_alpha(Variable* v) {
  Render.Line(v[0].value_float, v[1].value_float, v[2].value_float, v[3].value_float, v[4].value_float,
              v[5].value_float, v[6].value_float, v[7].value_float);
  return DONE;
}

CVector point(const float* f) { return CVector{f[0], f[1], f[2]}; }

int32_t line3d(Variable* v) {
  const float* a = builtins::VectorArg(v[0]);
  const float* b = builtins::VectorArg(v[1]);
  if (!a || !b) return FAILED;
  Render.Line(point(a), point(b), v[2].value_float, v[3].value_float, v[4].value_float);
  return DONE;
}

int32_t triangle(Variable* v) {
  float f[16];
  for (int i = 0; i < 16; i++) f[i] = v[i].value_float;
  Render.TriMC(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11], f[12], f[13], f[14], f[15]);
  return DONE;
}

// The corners of a 3D quad with the texture rectangle (u1, v1) .. (u2, v2).
int32_t quad3d_uv(Variable* v, float u1, float v1, float u2, float v2, int colour) {
  CVertex corner[4];
  const float uv[4][2] = {{u1, v1}, {u2, v1}, {u2, v2}, {u1, v2}};
  for (int k = 0; k < 4; k++) {
    const float* p = builtins::VectorArg(v[k]);
    if (!p) return FAILED;
    corner[k].Stok = point(p);
    corner[k].Map = CVector2{uv[k][0], uv[k][1]};
  }
  Render.Quad_MappingStok(&corner[0], &corner[1], &corner[2], &corner[3], v[colour].value_float,
                          v[colour + 1].value_float, v[colour + 2].value_float, v[colour + 3].value_float);
  return DONE;
}

int32_t quad3d(Variable* v) { return quad3d_uv(v, 0, 0, 1, 1, 4); }
int32_t quad3d_with_uv(Variable* v) {
  return quad3d_uv(v, v[4].value_float, v[5].value_float, v[6].value_float, v[7].value_float, 8);
}

// res may be the same variable as a.
int32_t interpolation(Variable* v) {
  float* res = builtins::VectorArg(v[0]);
  const float* a = builtins::VectorArg(v[1]);
  const float* b = builtins::VectorArg(v[2]);
  if (!res || !a || !b) return FAILED;
  const float t = v[3].value_float;
  const float out[3] = {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
  for (int k = 0; k < 3; k++) res[k] = out[k];
  return DONE;
}

template <int32_t QOR::*Field>
int32_t scene_switch(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  builtins::ActingScene()->*Field = v[0].value_int;
  return DONE;
}

// The frame clock restarts through the engine's hook; TIME_DT is 1.
int32_t reset_timer(Variable*) {
  runtime_restart_frame();
  return DONE;
}

float elapsed(Variable*) { return TimeGetPLAY(); }

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kIntRows[] = {
    {"resetTextParam", as_int<reset_params>},
    {"setiTextParam", as_int<set_i>},
    {"setcTextParam", as_int<set_i>},
    {"setfTextParam", as_int<set_f>},
    {"setsTextParam", as_int<set_s>},
    {"line", as_int<line>},
    {"linealpha", as_int<line_alpha>},
    {"line3d", as_int<line3d>},
    {"drawTriangle", as_int<triangle>},
    {"draw3DQuad", as_int<quad3d>},
    {"draw3DQuadUV", as_int<quad3d_with_uv>},
    {"interpolation", as_int<interpolation>},
    {"setPointCloudSize", as_int<scene_switch<&QOR::PointCloudSize>>},
    {"setPointCloudTexture", as_int<scene_switch<&QOR::PointCloudTexture>>},
    {"setupDrawReflectionsDynamicLights", as_int<scene_switch<&QOR::ReflectionDrawDynamicLights>>},
    {"setupDrawReflectionsSecondaries", as_int<scene_switch<&QOR::ReflectionDrawSecondaries>>},
    {"setupDrawReflectionsClones", as_int<scene_switch<&QOR::ReflectionDrawClones>>},
    {"resetTimer", as_int<reset_timer>},
};

constexpr FloatRow kFloatRows[] = {
    {"GetElapsedTime", as_float<elapsed>},
};

}  // namespace immediate_rows

void ImmediateBuiltinsInstall() {
  qor::registry::bind_builtins(immediate_rows::kIntRows);
  qor::registry::bind_builtins(immediate_rows::kFloatRows);
}
