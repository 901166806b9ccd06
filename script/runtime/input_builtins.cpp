// Input queries, the stop request and the structure copies of scripts.
#include <cmath>
#include <cstring>

#include "foundation/checked.h"
#include "script/compiler/fault.h"
#include "script/runtime/builtins.h"
#include "script/runtime/hooks.h"
#include "script/runtime/runtime.h"
#include "script/runtime/text_internal.h"

using qor::rt::text_capacity;

namespace {

int32_t read_or_zero(const int32_t* value) { return value ? *value : 0; }

// Truncation toward zero, held inside the int range.
int32_t truncate_to_int(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483647.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

int32_t surface_size(int (*query)()) { return query ? query() : -1; }

// The size in bytes of a structure variable's type in the calling program;
// -1 when the variable is no structure of a known type.
int32_t structure_size(const Variable& v) {
  if (v.type != VAR_STRUCT || v.structure < 0 || !v.data_int) return -1;
  const Fonction* f = function_in_execution;
  const Program* p = f ? f->program : nullptr;
  if (!p || !qor::in_range(v.structure, p->nstructures) ||
      !qor::in_range(v.structure, SCRIPT_MAX_STRUCTURES))
    return -1;
  return p->structures[v.structure].size;
}

}  // namespace

int32_t script_stop_anim(Variable*) {
  load_another_qor = STOP_PLAYER_REQUEST;
  return 0;
}

int32_t script_mouse_center(Variable*) {
  if (!engine_hooks.warp_mouse) return -1;
  if (engine_hooks.virtual_mouse_center) *engine_hooks.virtual_mouse_center = 1;
  engine_hooks.warp_mouse(read_or_zero(engine_hooks.render_x) / 2,
                          read_or_zero(engine_hooks.render_y) / 2);
  return 0;
}

int32_t script_x_mouse(Variable*) { return read_or_zero(engine_hooks.x_mouse); }
int32_t script_y_mouse(Variable*) { return read_or_zero(engine_hooks.y_mouse); }
int32_t script_has_gamepad(Variable*) { return read_or_zero(engine_hooks.gamepad); }

int32_t script_x_virtual(Variable*) {
  return engine_hooks.virtual_x_mouse ? truncate_to_int(*engine_hooks.virtual_x_mouse) : 0;
}
int32_t script_y_virtual(Variable*) {
  return engine_hooks.virtual_y_mouse ? truncate_to_int(*engine_hooks.virtual_y_mouse) : 0;
}

int32_t script_x_render(Variable*) { return surface_size(engine_hooks.surface_width); }
int32_t script_y_render(Variable*) { return surface_size(engine_hooks.surface_height); }

int32_t script_fix_mouse(Variable*) { return 0; }

int32_t script_test_mouse(Variable* v) {
  float dx = static_cast<float>(v[0].value_int) - static_cast<float>(read_or_zero(engine_hooks.x_mouse));
  float dy = static_cast<float>(v[1].value_int) - static_cast<float>(read_or_zero(engine_hooks.y_mouse));
  float dist = sqrtf(dx * dx + dy * dy);
  // Past the int range the truncation is undefined; no radius reaches it.
  if (!(dist < 2147483648.0f)) return 0;
  return static_cast<int32_t>(dist) < v[2].value_int ? 1 : 0;
}

int32_t script_move_struct(Variable* v) {
  Variable& dst = v[0];
  const Variable& src = v[1];
  int32_t size = structure_size(dst);
  if (size < 0 || src.type != VAR_STRUCT || src.structure != dst.structure || !src.data_int)
    return 0;
  int32_t words = size / 4;
  if (words > 0) memmove(dst.data_int, src.data_int, static_cast<size_t>(words) * 4);
  return 0;
}

int32_t script_move_struct_ptr(Variable* v) {
  Variable& a = v[0];
  Variable& b = v[1];
  if (a.type == VAR_TEXT) {
    int32_t size = structure_size(b);
    if (size < 0) return 0;
    // The text must hold the whole structure.
    if (text_capacity(a) < size) return -1;
    memcpy(a.text, b.data_int, static_cast<size_t>(size));
    return 0;
  }
  if (b.type == VAR_TEXT) {
    int32_t size = structure_size(a);
    if (size < 0) return 0;
    if (text_capacity(b) < size) return -1;
    memcpy(a.data_int, b.text, static_cast<size_t>(size));
    return 0;
  }
  return -1;
}
