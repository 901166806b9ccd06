// Platform queries, the GPU benchmark score, scalar maths and the small
// engine switches of the built-ins unit.
#include <sched.h>

#include <climits>
#include <cmath>
#include <cstdio>

#include "script/runtime/builtins.h"
#include "script/runtime/hooks.h"
#include "script/runtime/runtime.h"

float ANIM_DT = 0.0f;
int32_t RESTART_ENABLE = 1;
int32_t load_another_qor = 0;
int32_t VALUE_MEMORY_RECENT_ANDROID = 1;

namespace {

constexpr int kFirstSecondarySurface = 50038;  // SECONDARY1
constexpr int kLastSecondarySurface = 50058;   // SECONDARY21

}  // namespace

// ---- platform truths of this build: the names stay the script ABI ----
int32_t script_get_macosx(Variable*) { return 0; }
int32_t script_get_win32(Variable*) { return 0; }
int32_t script_get_linux(Variable*) { return 1; }
int32_t script_get_os(Variable*) { return 0; }
int32_t script_is_web(Variable*) { return 0; }
int32_t script_get_gles(Variable*) { return 1; }
int32_t script_get_recentmodible(Variable*) { return VALUE_MEMORY_RECENT_ANDROID; }
int32_t script_set_highp(Variable*) { return 0; }
int32_t script_is_editor(Variable*) { return 0; }

// The score of one run: the fixed load over its milliseconds. A run faster
// than the timer can tell (0 ms) and any score past the int range clamp to
// the largest int; a negative or unreadable time scores 0.
int32_t gflops_score(float ms) {
  if (std::isnan(ms) || ms < 0.0f) return 0;
  if (ms == 0.0f) return INT32_MAX;
  float score = GFLOPS_LOAD / ms;
  if (!(score < 2147483648.0f)) return INT32_MAX;
  return static_cast<int32_t>(score);
}

int32_t script_get_gflops(Variable*) {
  if (!engine_hooks.benchmark_runs) return -1;
  float ms[GFLOPS_RUNS] = {};
  if (!engine_hooks.benchmark_runs(ms, GFLOPS_RUNS)) return -1;
  int32_t best = 0;
  for (float t : ms) {
    int32_t s = gflops_score(t);
    if (s > best) best = s;
  }
  return best;
}

// ---- maths ----
float script_acos(Variable* v) { return acosf(v[0].value_float); }
float script_asin(Variable* v) { return asinf(v[0].value_float); }
float script_atan(Variable* v) { return atanf(v[0].value_float); }
float script_atan2(Variable* v) { return atan2f(v[0].value_float, v[1].value_float); }

int32_t script_modi(Variable* v) {
  int32_t n = v[0].value_int, m = v[1].value_int;
  // m = 0 has no remainder, and INT_MIN % -1 traps although its value is 0.
  if (m == 0 || m == -1) return 0;
  return n % m;
}

float script_fmodun(Variable* v) {
  float x = v[0].value_float;
  float base = x > 0.0f ? x : x + 1.0f;
  return base - truncf(x);
}

// ---- switches ----
int32_t script_setanimdt(Variable* v) {
  ANIM_DT = v[0].value_float;
  return 0;
}
float script_getanimdt(Variable*) { return ANIM_DT; }

int32_t script_toggle_restart(Variable* v) {
  RESTART_ENABLE = v[0].value_int;
  return 0;
}

// The system pasteboard is not touched from scripts.
int32_t script_setclip(Variable*) { return 0; }
int32_t script_setstringclip(Variable*) { return 0; }
int32_t script_addstringclip(Variable*) { return 0; }
int32_t script_addstringclipln(Variable*) { return 0; }
int32_t script_toggleclip(Variable*) { return 0; }

// ---- engine functions ----
int GetTextureNT(int number) {
  if (number >= kFirstSecondarySurface && number <= kLastSecondarySurface)
    return kFirstSecondarySurface - 1 - number;
  return number;
}

void SetTextureQuad(int number) {
  if (engine_hooks.set_texture) engine_hooks.set_texture(GetTextureNT(number));
}

void TARNWICKYIELD() { sched_yield(); }

long fsize(const char* path) {
  FILE* f = path ? fopen(path, "rb") : nullptr;
  if (!f) return -1;
  long size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
  fclose(f);
  return size;
}
