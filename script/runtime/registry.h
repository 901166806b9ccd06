#pragma once
// The registry through which scripts see the engine: row 0 is a placeholder
// that no name matches, then the named constants and variables (section 1)
// up to the first end row, then one row per built-in function, each a
// C-like prototype with one native callback (section 2), up to the second
// end row. The compiler walks to the end rows; no count is stored for it.
#include <cstddef>
#include <cstdint>

#include "script/compiler/program.h"

extern TranslationVars Translate[];
// Rows of Translate, both end rows included.
extern const int TRANSLATE_ROWS;
// Translate's built-in prototypes read ahead (registry_prototypes.cpp,
// generated with the table); preparation and find_builtin use it.
extern const ScriptPrototypeTable TranslatePrototypes;

// The class tables handed to the compiler beside the registry: the scene
// script's and the secondary scenes'. Both hold only their end row.
extern TranslationClass ClassPlayRender[];
extern TranslationClass ClassPlayAnim[];

namespace qor::registry {

// Index of the first row of section 2.
int section2_start();
// Number of rows in section 1, the placeholder excluded.
int section1_count();
// The script name of a built-in prototype ("int mod(int n,int m)" -> "mod"),
// copied into dst; false when the text has no "(" or the name does not fit.
bool builtin_name(const char* prototype, char* dst, int cap);
// Row index of the built-in whose script name is given; -1 when none.
int find_builtin(const char* name);
// Row index of the section-1 row of that name; -1 when none.
int find_named(const char* name);

// Rows bound to a field of an object that a later subsystem owns (KEY,
// SPEED, NBFRAMES, GLOW) start on a stand-in; the owner points them at its
// field before the first script runs. False when no section-1 row of that
// kind has the name.
bool rebind_int(const char* name, int32_t* target);
bool rebind_float(const char* name, float* target);

// Built-ins whose natives live in libraries above the runtime (objects,
// rendering, physics ...) start staged like the rest; the owning library
// binds them at start, before the first script is compiled, since the
// compiler copies a row's callback into its binding. The first row of the
// name takes the callback (a call binds to the first row of a name); false
// when no built-in has that name.
bool bind_builtin(const char* name, IntCallback fn);
bool bind_builtin(const char* name, FloatCallback fn);
bool bind_builtin(const char* name, ProgramCallback fn);

// Whether row i is a built-in still on its staged callback (its subsystem
// has not bound it in this process); false for any other row.
bool builtin_staged(int row);

// A library's table of built-ins to bind: names and their callbacks.
template <class Callback>
struct BuiltinRow {
  const char* name;
  Callback fn;
};

// Binds every row of the table; the number of rows bound.
template <class Callback, size_t N>
int bind_builtins(const BuiltinRow<Callback> (&rows)[N]) {
  int bound = 0;
  for (const BuiltinRow<Callback>& r : rows) bound += bind_builtin(r.name, r.fn) ? 1 : 0;
  return bound;
}

}  // namespace qor::registry

namespace qor::registry_rows {

// A native built-in takes the first argument record; the registry's slots
// are typed with a trailing "...", so each native is reached through one of
// these adapters.
using IntNative = int32_t (*)(Variable*);
using FloatNative = float (*)(Variable*);

template <IntNative F>
int32_t as_int(Variable* args, ...) {
  return F(args);
}

template <FloatNative F>
float as_float(Variable* args, ...) {
  return F(args);
}

}  // namespace qor::registry_rows
