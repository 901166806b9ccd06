#pragma once
// The registry through which scripts see the engine: row 0 is a placeholder
// that no name matches, then the named constants and variables (section 1)
// up to the first end row, then one row per built-in function, each a
// C-like prototype with one native callback (section 2), up to the second
// end row. The compiler walks to the end rows; no count is stored for it.
#include <cstdint>

#include "script/compiler/program.h"

extern TranslationVars Translate[];
// Rows of Translate, both end rows included.
extern const int TRANSLATE_ROWS;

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

}  // namespace qor::registry
