#pragma once
// Compile diagnostics. Every stage of the compiler reports through
// AddDebug, AddDebug2, AddDebugAt and AddDebug00, which know the current
// line and function and write every report in one form:
//   In line L, column C, In function F, "TEXT" -> [REASON]
// (the column where it is known, the function inside one; a report about
// the whole program stands at the script's last line, with no column and
// no function, and one inside a function of no name says "at the top
// level"). Every report is counted and
// kept in the list whatever the mode, so a failed compile never reads as a
// success; the file mode also appends it to the report file. Mode 0 only means nothing is written to a
// file: the callers that used to compile "silently" still see the count.
#include "foundation/list.h"

enum DebugMode {
  DEBUG_OFF = 0,
  DEBUG_FILE = 1,
  DEBUG_LIST = 2,
};

enum { DEBUG_LINE_MAX = 511, DEBUG_FILENAME_MAX = 1024, RESULT_ERROR_MAX = 32768 };

extern int active_mode_debug;
// Where the compile on this thread is: each thread compiles its own
// program, so two compiles side by side report their own lines.
extern constinit thread_local int position_in_script_debug;
extern constinit thread_local int position_in_script_debug_prog;
extern constinit thread_local const char* function_in_script_debug;
extern char filename_debug[DEBUG_FILENAME_MAX];
extern CList<char*> list_debug_strings;

void ActiveDebug(int mode);
void CleanDebug();
void SetDebugFileName(const char* name);
void AddDebug(const char* message, const char* detail);
// The same report: the one form names the function wherever a report is
// made inside one, whichever reporter makes it.
void AddDebug2(const char* message, const char* detail);
// A report about the whole program (a main function missing).
void AddDebug00(const char* message, const char* detail);
// A report at a known place: line as printed (from 1 in the script's own
// text) and column (from 1; 0 looks the text up in its line, outside
// comments; -1 names none).
void AddDebugAt(int line, int column, const char* message, const char* detail);
// Puts the kept reports in the order of their lines (a stable sort: the
// reports of one line keep their order; any of line 0 last) and keeps
// each repeated line once.
// The reader reports while it reads and the compiler after it, function
// by function: the author reads them in the order of the text.
void SortDebugBySourceLine();
void SetLineDebug(int line);
void SetLineDebugProg(int value);
void SetFnDebug(const char* name);
// The script text being compiled (as its author wrote it, lines counted
// from 1), or null: a report whose offending text stands in its line also
// names the column where it starts. The caller keeps the text alive while
// it is set.
void SetSourceDebug(const char* text);
// The origin of the lines of the program being compiled, or null: a
// report then names the script's own line, and for a line an #include
// brought in also that file and its line there. The caller keeps the map
// alive while it is set.
struct ScriptLineMap;
void SetLinesDebug(const ScriptLineMap* lines);
// The column (from 1) where text, blanks aside, starts in line `line` of
// source; 0 when it is not found there.
int DebugColumn(const char* source, int line, const char* text);

// Number of reports kept since the list was last emptied.
int DebugCount();
// Drops the reports kept after the first `count`.
void DebugDropFrom(int count);

// The kept lines without their line and function prefixes, joined by line
// feeds (at most RESULT_ERROR_MAX - 1 characters). Valid until the next call.
const char* ResultError();
