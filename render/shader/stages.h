#pragma once
// Helpers shared by the stage compilers, the stage headers and the Metal
// function assembly.
#include "render/shader/vertexprogram.h"

// True for the five built-in trigonometric constants ("trigo_mod",
// "trigo_cst" ... "trigo_cst4"): the assembly declares them for the passes
// that read them.
bool is_trigo_constant(const char* name);

// Puts a copy of `text` before the first line of the list; false (nothing
// stored) when it does not fit a line.
bool prepend_line(CodeList* list, const char* text);

// True for a GLSL line that opens, continues or closes a block: it holds "{"
// or "}", or one of the keywords "for", "while", "if" and "else" as a whole
// word. Such lines get no ";" when the program is joined.
bool is_gl_control_line(const char* s);

// The shader functions a pass's program carries: its own, or those of the
// nearest earlier pass that has any (the functions of an effect are read
// with its first pass).
const CodeList& gl_functions_of(const CodeList lists[], int pass);

// True when a line of the list names `name` as a whole word.
bool names_word_in(const CodeList& list, const char* name);
