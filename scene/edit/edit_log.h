#pragma once
// The edit log of the command interpreter and the frame's small helpers:
// the random fraction of the commands and the one text slot they push and
// pop.
//
// The log is a list of command lines, in order, each a separately
// allocated text that the log owns: cleaning and clearing it free them.
// Nothing in the engine appends to it; whoever fills it allocates each
// line with malloc.
#include <cstddef>
#include <cstdint>

constexpr int EDIT_LOG_LINES = 32768;
constexpr int EDIT_LOG_TEXT = 1048576;  // bytes of the written text, its NUL included
constexpr int EDIT_PUSH_SIZE = 2048;

struct EditLog {
  char* lines[EDIT_LOG_LINES] = {};
  int32_t cursor = 0;  // the line the writer is at
  int32_t count = 0;   // lines in use, from 0
};
extern EditLog ScriptEdit_Log;
// The text script_writetofile builds: the lines, each ended by CR LF, then
// a NUL.
extern char Text_script[EDIT_LOG_TEXT];

// Removes every undoable command that the next line undoes ("UNDO"),
// together with that line; what follows moves down.
void script_clean();
// Writes the log into the file `name` of the data folder (ExecutablePath):
// the lines with CR LF ends and the closing NUL. The lines go in while the
// text stays within EDIT_LOG_TEXT bytes; the rest are left out. A name
// that is empty, holds a separator ("/" or "\") or is "..", or an empty
// data folder, writes nothing. True when the file was written.
bool script_writetofile(const char* name);
// Frees every line and empties the log.
void EditLogClear();

// (next value of the shared random source modulo 10,000) x 0.0001: 0 to
// 0.9999 in steps of 0.0001.
float floatrand();

// One slot of EDIT_PUSH_SIZE bytes: pushstr keeps a text there (cut to
// fit), overwriting the last one; popstr copies it into out, cut to cap.
extern char tempstrpushpop[EDIT_PUSH_SIZE];
void pushstr(const char* text);
void popstr(char* out, std::size_t cap);
template <std::size_t N>
void popstr(char (&out)[N]) {
  popstr(out, N);
}
