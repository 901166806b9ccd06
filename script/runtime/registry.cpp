// Walks of the registry, the rebinding of stand-in rows and the staged
// callbacks of built-ins whose subsystem has not landed yet.
#include "script/runtime/registry.h"

#include <array>
#include <atomic>
#include <cstring>
#include <utility>

#include "foundation/checked.h"
#include "foundation/log.h"
#include "foundation/textbuf.h"
#include "script/runtime/hooks.h"
#include "script/runtime/registry_internal.h"
#include "script/runtime/runtime.h"

TranslationClass ClassPlayRender[] = {{TR_END, 0, nullptr}};
TranslationClass ClassPlayAnim[] = {{TR_END, 0, nullptr}};

namespace {

constexpr int kMaxBuiltins = 4096;
std::atomic<uint8_t> staged_logged[kMaxBuiltins];

int first_end_row() {
  int i = 0;
  while (i < TRANSLATE_ROWS && Translate[i].kind != TR_END) i++;
  return i;
}

void log_staged_once(int builtin) {
  if (!qor::in_range(builtin, kMaxBuiltins)) return;
  if (staged_logged[builtin].exchange(1)) return;
  int row = qor::registry::section2_start() + builtin;
  char name[128] = "?";
  if (qor::in_range(row, TRANSLATE_ROWS) && Translate[row].name)
    qor::registry::builtin_name(Translate[row].name, name, sizeof name);
  char line[192];
  qor::str_format(line, sizeof line, "built-in not available yet: %s", name);
  qor::log_text("script", qor::LogLevel::Warning, line);
}

}  // namespace

namespace {

using qor::registry_rows::staged_float;
using qor::registry_rows::staged_int;
using qor::registry_rows::staged_program;

// The staged callbacks by built-in index, to tell a staged row from a
// bound one: the generated table gives built-in i the stubs of index i.
template <size_t... I>
constexpr std::array<IntCallback, sizeof...(I)> staged_ints(std::index_sequence<I...>) {
  return {{&staged_int<static_cast<int>(I)>...}};
}
template <size_t... I>
constexpr std::array<FloatCallback, sizeof...(I)> staged_floats(std::index_sequence<I...>) {
  return {{&staged_float<static_cast<int>(I)>...}};
}
template <size_t... I>
constexpr std::array<ProgramCallback, sizeof...(I)> staged_programs(std::index_sequence<I...>) {
  return {{&staged_program<static_cast<int>(I)>...}};
}
constexpr auto kStagedInts = staged_ints(std::make_index_sequence<kMaxBuiltins>{});
constexpr auto kStagedFloats = staged_floats(std::make_index_sequence<kMaxBuiltins>{});
constexpr auto kStagedPrograms = staged_programs(std::make_index_sequence<kMaxBuiltins>{});

}  // namespace

namespace qor::registry {

bool builtin_staged(int row) {
  const int builtin = row - section2_start();
  if (!qor::in_range(row, TRANSLATE_ROWS) || !qor::in_range(builtin, kMaxBuiltins)) return false;
  const TranslationVars& r = Translate[row];
  if (r.kind != TR_BUILTIN) return false;
  const size_t i = static_cast<size_t>(builtin);
  return (r.fn_int && r.fn_int == kStagedInts[i]) || (r.fn_float && r.fn_float == kStagedFloats[i]) ||
         (r.fn_program && r.fn_program == kStagedPrograms[i]);
}

int section2_start() { return first_end_row() + 1; }

int section1_count() { return first_end_row() - 1; }

bool builtin_name(const char* prototype, char* dst, int cap) {
  if (!prototype || cap <= 0) return false;
  const char* open = strchr(prototype, '(');
  if (!open) return false;
  const char* start = open;
  while (start > prototype && !strchr(" \t*=", start[-1])) start--;
  long n = open - start;
  if (n >= cap) return false;
  memcpy(dst, start, static_cast<size_t>(n));
  dst[n] = 0;
  return true;
}

namespace {

// Preparation takes Translate's prototypes from the table read ahead.
[[maybe_unused]] const bool prototypes_ahead = (ScriptUsePrototypeTable(&TranslatePrototypes), true);

int find_builtin_walk(const char* name) {
  char buf[128];
  for (int i = section2_start(); i < TRANSLATE_ROWS && Translate[i].kind != TR_END; i++)
    if (builtin_name(Translate[i].name, buf, sizeof buf) && strcmp(buf, name) == 0) return i;
  return -1;
}

}  // namespace

int find_builtin(const char* name) {
  if (!name) return -1;
  const int k = ScriptFindPrototype(TranslatePrototypes, name);
  if (k < 0) return -1;
  // The row is checked against the table as it stands now; a row renamed
  // since the table was generated sends the look-up through the table.
  char buf[128];
  const int i = section2_start() + k;
  if (i < TRANSLATE_ROWS && builtin_name(Translate[i].name, buf, sizeof buf) && strcmp(buf, name) == 0) return i;
  return find_builtin_walk(name);
}

int find_named(const char* name) {
  for (int i = 1; i < TRANSLATE_ROWS && Translate[i].kind != TR_END; i++)
    if (strcmp(Translate[i].name, name) == 0) return i;
  return -1;
}

bool rebind_int(const char* name, int32_t* target) {
  int i = find_named(name);
  if (i < 0 || Translate[i].kind != TR_INT || !target) return false;
  Translate[i].target_int = target;
  return true;
}

bool rebind_float(const char* name, float* target) {
  int i = find_named(name);
  if (i < 0 || Translate[i].kind != TR_FLOAT || !target) return false;
  Translate[i].target_float = target;
  return true;
}

bool bind_builtin(const char* name, IntCallback fn) {
  int i = find_builtin(name);
  if (i < 0 || !fn) return false;
  Translate[i].fn_int = fn;
  Translate[i].fn_float = nullptr;
  Translate[i].fn_program = nullptr;
  return true;
}

bool bind_builtin(const char* name, FloatCallback fn) {
  int i = find_builtin(name);
  if (i < 0 || !fn) return false;
  Translate[i].fn_int = nullptr;
  Translate[i].fn_float = fn;
  Translate[i].fn_program = nullptr;
  return true;
}

bool bind_builtin(const char* name, ProgramCallback fn) {
  int i = find_builtin(name);
  if (i < 0 || !fn) return false;
  Translate[i].fn_int = nullptr;
  Translate[i].fn_float = nullptr;
  Translate[i].fn_program = fn;
  return true;
}

}  // namespace qor::registry

namespace qor::registry_rows {

int32_t staged_int_call(int builtin) {
  log_staged_once(builtin);
  return -1;
}

float staged_float_call(int builtin) {
  log_staged_once(builtin);
  return 0.0f;
}

}  // namespace qor::registry_rows

void staged_log_reset() {
  for (auto& flag : staged_logged) flag.store(0);
}
