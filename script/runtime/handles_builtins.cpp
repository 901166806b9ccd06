// Variables and functions addressed by number: the handle getters, fills
// and copies by plain variable number, the typed fill and the converting
// copy by handle, and the physics-environment depth setting. A number,
// handle, offset or count outside the variable is refused with -1 and
// nothing is written.
#include <cstring>

#include "foundation/checked.h"
#include "script/compiler/fault.h"
#include "script/runtime/builtins.h"
#include "script/runtime/script_globals.h"
#include "script/runtime/text_internal.h"

using namespace qor::rt;

namespace {

constexpr int32_t kGlobalBias = 32768;
constexpr int32_t kFunctionBias = 65536;

Variable* local_number(Fonction* f, int32_t n) {
  return f ? qor::slot(f->locals, f->nlocals, n) : nullptr;
}

Variable* global_number(Fonction* f, int32_t n) {
  return f ? qor::slot(f->globals, f->nglobals, n) : nullptr;
}

Variable* by_handle(int32_t h) {
  Fonction* f = function_in_execution;
  if (h < 0) return nullptr;
  return h < kGlobalBias ? local_number(f, h) : global_number(f, h - kGlobalBias);
}

// True when elements [ofs, ofs + nb) lie inside a storage of n elements.
bool fits(int64_t ofs, int64_t nb, int64_t n) { return ofs >= 0 && nb >= 0 && ofs <= n && nb <= n - ofs; }

template <class T>
T* words(Variable* v);
template <>
int32_t* words<int32_t>(Variable* v) {
  return v ? v->data_int : nullptr;
}
template <>
float* words<float>(Variable* v) {
  return v ? v->data_float : nullptr;
}

template <class T>
int32_t set_words(Variable* var, int32_t ofs, T value, int32_t nb) {
  T* p = words<T>(var);
  if (!p) return -1;
  if (nb <= 0) return 0;
  if (!fits(ofs, nb, array_elements(*var))) return -1;
  for (int32_t i = 0; i < nb; i++) p[ofs + i] = value;
  return 0;
}

// Element by element from the first, so that a destination just after its
// source within one array repeats the run.
template <class T>
int32_t copy_words(Variable* dst, int32_t dofs, Variable* src, int32_t sofs, int32_t nb) {
  T* d = words<T>(dst);
  T* s = words<T>(src);
  if (!d || !s) return -1;
  if (nb <= 0) return 0;
  if (!fits(dofs, nb, array_elements(*dst)) || !fits(sofs, nb, array_elements(*src))) return -1;
  for (int32_t i = 0; i < nb; i++) d[dofs + i] = s[sofs + i];
  return 0;
}

// One side of a typed copy or fill: an int run, a float run or bytes.
struct Run {
  enum Kind { NONE, INTS, FLOATS, BYTES } kind = NONE;
  int32_t* i = nullptr;
  float* f = nullptr;
  uint8_t* b = nullptr;
  int64_t n = 0;  // elements from the start of the run
};

Run run_of(Variable* v, int32_t ofs) {
  Run r;
  if (!v) return r;
  switch (v->type) {
    case VAR_INT: r.kind = Run::INTS, r.i = &v->value_int, r.n = 1; break;
    case VAR_FLOAT: r.kind = Run::FLOATS, r.f = &v->value_float, r.n = 1; break;
    case VAR_TEXT:
      if (v->text) r.kind = Run::BYTES, r.b = reinterpret_cast<uint8_t*>(v->text), r.n = text_capacity(*v);
      break;
    case VAR_INT_ARRAY:
    case VAR_FLOAT_ARRAY: {
      int64_t n = array_elements(*v);
      bool ints = v->type == VAR_INT_ARRAY;
      if ((ints ? static_cast<void*>(v->data_int) : static_cast<void*>(v->data_float)) == nullptr) break;
      if (ofs < 0 || ofs > n) return Run();
      r.kind = ints ? Run::INTS : Run::FLOATS;
      if (ints) r.i = v->data_int + ofs;
      else r.f = v->data_float + ofs;
      r.n = n - ofs;
      break;
    }
    default: break;
  }
  return r;
}

uint8_t low_byte(int32_t x) { return static_cast<uint8_t>(x & 0xFF); }

void store(const Run& d, int64_t k, const Run& s) {
  if (s.kind == Run::INTS) {
    int32_t x = s.i[k];
    if (d.kind == Run::INTS) d.i[k] = x;
    else if (d.kind == Run::FLOATS) d.f[k] = static_cast<float>(x);
    else d.b[k] = low_byte(x);
  } else if (s.kind == Run::FLOATS) {
    float x = s.f[k];
    if (d.kind == Run::INTS) d.i[k] = script_float_to_int(x);
    else if (d.kind == Run::FLOATS) d.f[k] = x;
    else d.b[k] = low_byte(script_float_to_int(x));
  } else {
    int32_t x = static_cast<int8_t>(s.b[k]);
    if (d.kind == Run::INTS) d.i[k] = x;
    else if (d.kind == Run::FLOATS) d.f[k] = static_cast<float>(x);
    else d.b[k] = s.b[k];
  }
}

// The typed fill: the value as int, as float and as a byte.
int32_t set_typed(Variable* v, int32_t ofs, int32_t as_int, float as_float, int32_t nb) {
  if (!v) return -1;
  if (nb <= 0) return 0;
  Run r = run_of(v, v->type == VAR_TEXT ? 0 : ofs);
  if (r.kind == Run::NONE) return -1;
  if (v->type == VAR_INT || v->type == VAR_FLOAT) nb = 1;  // a scalar holds one element
  if (v->type == VAR_TEXT && !fits(ofs, nb, r.n)) return -1;
  if (v->type != VAR_TEXT && nb > r.n) return -1;
  for (int32_t k = 0; k < nb; k++) {
    if (r.kind == Run::INTS) r.i[k] = as_int;
    else if (r.kind == Run::FLOATS) r.f[k] = as_float;
    else r.b[ofs + k] = low_byte(as_int);
  }
  return 0;
}

}  // namespace

int32_t script_get_ptr(Variable* v) {
  Fonction* f = function_in_execution;
  if (!f || !v[0].text) return -1;
  int i = f->QuelleVariable(v[0].text);
  if (i >= 0) return i;
  i = f->QuelleVariableGlobale(v[0].text);
  return i >= 0 ? kGlobalBias + i : -1;
}

int32_t script_get_fn_number(Variable* v) {
  Fonction* f = function_in_execution;
  if (!f || !v[0].text) return -1;
  return f->QuelleFonctionUtilisateur(v[0].text);
}

int32_t script_get_fn_ptr(Variable* v) {
  int32_t p = script_get_fn_number(v);
  return p >= 0 ? kFunctionBias + p : -1;
}

int32_t script_set_memory_vi(Variable* v) {
  return set_words<int32_t>(local_number(function_in_execution, v[0].value_int), v[1].value_int, v[2].value_int,
                            v[3].value_int);
}
int32_t script_set_memory_vf(Variable* v) {
  return set_words<float>(local_number(function_in_execution, v[0].value_int), v[1].value_int, v[2].value_float,
                          v[3].value_int);
}
int32_t script_set_memory_vgi(Variable* v) {
  return set_words<int32_t>(global_number(function_in_execution, v[0].value_int), v[1].value_int, v[2].value_int,
                            v[3].value_int);
}
int32_t script_set_memory_vgf(Variable* v) {
  return set_words<float>(global_number(function_in_execution, v[0].value_int), v[1].value_int, v[2].value_float,
                          v[3].value_int);
}

int32_t script_copy_memory_vi(Variable* v) {
  Fonction* f = function_in_execution;
  return copy_words<int32_t>(local_number(f, v[0].value_int), v[1].value_int, local_number(f, v[2].value_int),
                             v[3].value_int, v[4].value_int);
}
int32_t script_copy_memory_vf(Variable* v) {
  Fonction* f = function_in_execution;
  return copy_words<float>(local_number(f, v[0].value_int), v[1].value_int, local_number(f, v[2].value_int),
                           v[3].value_int, v[4].value_int);
}
int32_t script_copy_memory_vgi(Variable* v) {
  Fonction* f = function_in_execution;
  return copy_words<int32_t>(global_number(f, v[0].value_int), v[1].value_int, global_number(f, v[2].value_int),
                             v[3].value_int, v[4].value_int);
}
int32_t script_copy_memory_vgf(Variable* v) {
  Fonction* f = function_in_execution;
  return copy_words<float>(global_number(f, v[0].value_int), v[1].value_int, global_number(f, v[2].value_int),
                           v[3].value_int, v[4].value_int);
}

int32_t script_set_memory_i(Variable* v) {
  int32_t x = v[2].value_int;
  return set_typed(by_handle(v[0].value_int), v[1].value_int, x, static_cast<float>(x), v[3].value_int);
}

int32_t script_set_memory_f(Variable* v) {
  float x = v[2].value_float;
  return set_typed(by_handle(v[0].value_int), v[1].value_int, script_float_to_int(x), x, v[3].value_int);
}

int32_t script_copy_memory(Variable* v) {
  Variable* dv = by_handle(v[0].value_int);
  Variable* sv = by_handle(v[2].value_int);
  if (!dv || !sv) return -1;
  int32_t nb = v[4].value_int;
  // Offsets do not apply to texts: their bytes count from the first.
  Run d = run_of(dv, dv->type == VAR_TEXT ? 0 : v[1].value_int);
  Run s = run_of(sv, sv->type == VAR_TEXT ? 0 : v[3].value_int);
  if (d.kind == Run::NONE || s.kind == Run::NONE) return -1;
  if (nb <= 0) return 0;
  if (nb > d.n || nb > s.n) return -1;
  // Element by element from the first, as the plain copies do.
  for (int64_t k = 0; k < nb; k++) store(d, k, s);
  return 0;
}

int32_t script_set_depth_env(Variable* v) {
  NITER_ENVPHYSIC = v[0].value_int;
  return 0;
}
