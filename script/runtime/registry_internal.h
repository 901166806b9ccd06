#pragma once
// Row builders of the generated registry table and the staged callbacks of
// built-ins whose subsystem has not landed. Everything here is constexpr so
// that Translate is filled by constant initialisation, before any code of
// the process runs.
#include <cstdint>

#include "script/compiler/program.h"
#include "script/runtime/registry.h"

namespace qor::registry_rows {

// The adapters as_int and as_float of the natives are in registry.h.

// Staged built-ins answer the failure value and log their name once.
int32_t staged_int_call(int builtin);
float staged_float_call(int builtin);

template <int N>
int32_t staged_int(Variable*, ...) {
  return staged_int_call(N);
}
template <int N>
float staged_float(Variable*, ...) {
  return staged_float_call(N);
}
template <int N>
int32_t staged_program(Variable*, Program*) {
  return staged_int_call(N);
}

constexpr TranslationVars placeholder() {
  return {TR_INT, "", nullptr, nullptr, nullptr, nullptr, nullptr};
}
constexpr TranslationVars end_row() {
  return {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}
// A variable row names `count` elements at target (1 for a plain value).
constexpr TranslationVars int_var(const char* name, int32_t* target, int32_t count = 1) {
  return {TR_INT, name, target, nullptr, nullptr, nullptr, nullptr, count};
}
constexpr TranslationVars float_var(const char* name, float* target, int32_t count = 1) {
  return {TR_FLOAT, name, nullptr, target, nullptr, nullptr, nullptr, count};
}
constexpr TranslationVars int_builtin(const char* proto, IntCallback fn) {
  return {TR_BUILTIN, proto, nullptr, nullptr, fn, nullptr, nullptr};
}
constexpr TranslationVars float_builtin(const char* proto, FloatCallback fn) {
  return {TR_BUILTIN, proto, nullptr, nullptr, nullptr, fn, nullptr};
}
constexpr TranslationVars program_builtin(const char* proto, ProgramCallback fn) {
  return {TR_BUILTIN, proto, nullptr, nullptr, nullptr, nullptr, fn};
}

}  // namespace qor::registry_rows
