#pragma once
// The native functions of the runtime's built-ins, reached by scripts
// through their registry rows. Each takes the first of its argument records
// (one per declared parameter, in prototype order).
#include <cstdint>

#include "script/compiler/program.h"

// ---- random numbers ----
int32_t script_rand(Variable* v);
int32_t script_randsign(Variable* v);
float script_floatrand(Variable* v);
float script_floatrand2(Variable* v);
float script_floatrand3(Variable* v);
int32_t script_ofs_rand(Variable* v);
int32_t script_raz_rand(Variable* v);
int32_t script_getrandom(Variable* v);
int32_t script_texture_rand(Variable* v);
int32_t script_reset_rand(Variable* v);
int32_t script_shake_rand(Variable* v);
int32_t script_get_prime_rand_texture1(Variable* v);
int32_t script_get_prime_rand_texture2(Variable* v);

// ---- platform queries, benchmark, maths and switches ----
int32_t script_get_macosx(Variable* v);
int32_t script_get_win32(Variable* v);
int32_t script_get_linux(Variable* v);
int32_t script_get_os(Variable* v);
int32_t script_is_web(Variable* v);
int32_t script_get_gles(Variable* v);
int32_t script_get_recentmodible(Variable* v);
int32_t script_set_highp(Variable* v);
int32_t script_is_editor(Variable* v);
int32_t script_get_gflops(Variable* v);
float script_acos(Variable* v);
float script_asin(Variable* v);
float script_atan(Variable* v);
float script_atan2(Variable* v);
int32_t script_modi(Variable* v);
float script_fmodun(Variable* v);
int32_t script_setanimdt(Variable* v);
float script_getanimdt(Variable* v);
int32_t script_toggle_restart(Variable* v);
int32_t script_setclip(Variable* v);
int32_t script_setstringclip(Variable* v);
int32_t script_addstringclip(Variable* v);
int32_t script_addstringclipln(Variable* v);
int32_t script_toggleclip(Variable* v);

// ---- input, stop and structure copies ----
int32_t script_stop_anim(Variable* v);
int32_t script_mouse_center(Variable* v);
int32_t script_x_mouse(Variable* v);
int32_t script_y_mouse(Variable* v);
int32_t script_has_gamepad(Variable* v);
int32_t script_x_virtual(Variable* v);
int32_t script_y_virtual(Variable* v);
int32_t script_x_render(Variable* v);
int32_t script_y_render(Variable* v);
int32_t script_fix_mouse(Variable* v);
int32_t script_test_mouse(Variable* v);
int32_t script_move_struct(Variable* v);
int32_t script_move_struct_ptr(Variable* v);

// ---- program reset and deletion (the calling program) ----
int32_t script_reinit(Variable* v);
int32_t script_cleanup_funcs(Variable* v);
int32_t script_cleanup_mainfuncs(Variable* v);
int32_t script_cleanup_var(Variable* v);
int32_t script_delete_func(Variable* v);
