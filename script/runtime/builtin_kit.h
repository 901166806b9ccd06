#pragma once
// What a library of script built-ins builds its rows with, in whatever
// folder it sits: the capacity of a script text and bounded writes into it,
// slot arrays of fixed-width texts, the lookup of variables that arguments
// name, the readers of vector and matrix arguments, and the row binder
// (qor::registry::BuiltinRow, bind_builtins).
#include <cstddef>
#include <cstdint>

#include "foundation/matrix.h"
#include "script/compiler/program.h"
#include "script/runtime/registry.h"

namespace qor::rt {

// Bytes the text storage of a record holds, its end included: the storage
// size the binding hands over (a named variable's declared length), or for
// a record without one its present contents. 0 without storage.
int32_t text_capacity(const Variable& v);

// A script text as a destination: its storage and the bytes it holds.
struct TextOut {
  char* s = nullptr;
  int32_t cap = 0;
  bool ok() const { return s && cap > 0; }
};
TextOut text_out(Variable& v);

// Length of the text, never reading past the capacity.
int32_t text_length(const char* s, int32_t cap);
// The destination becomes the first n bytes of src, cut at the capacity.
// False when something was cut or there is no storage.
bool set_text(TextOut d, const char* src, size_t n);
bool set_text(TextOut d, const char* src);
// Appends src after the present text, cut at the capacity.
bool append_text(TextOut d, const char* src);

// The function whose statement runs: a program built-in's caller, else the
// thread's function in execution.
Fonction* calling_function(Program* p);
// The variable the name gives (locals, globals, parameters); null when
// there is no function, no name or no such variable.
Variable* find_var(Fonction* f, const char* name);
// The same, only a text variable with storage.
Variable* find_text_var(Fonction* f, const char* name);

// A text storage read as slots of size bytes; only whole slots count.
struct Slots {
  char* base = nullptr;
  int32_t size = 0;
  int32_t count = 0;  // whole slots the storage holds
  bool has(long long k) const { return base && k >= 0 && k < count; }
  char* at(int32_t k) const { return base + static_cast<size_t>(k) * static_cast<size_t>(size); }
  // Slot k's text, at most size - 1 characters, copied into dst.
  void read(int32_t k, TextOut dst) const;
  // Slot k becomes the first n bytes of src, cut at the slot width.
  void write(int32_t k, const char* src, size_t n) const;
};
// Slots over a storage of cap bytes; no slots when size < 1.
Slots slots_of(char* base, int32_t cap, int32_t size);
Slots slots_of(Variable& v, int32_t size);

// Number of 4-byte elements of an array variable (its two dimensions) or
// of a structure block; 0 for other types or an unknown size.
int64_t array_elements(const Variable& v);

}  // namespace qor::rt

namespace builtins {

// The answers of a built-in that did or did not do its work.
constexpr int32_t FAILED = -1;
constexpr int32_t DONE = 0;

// The floats of a vector (3) or matrix (16) argument; null when the record
// carries no storage of that size.
float* VectorArg(Variable& v);
float* MatrixArg(Variable& v);

// A script matrix is the transpose of the engine's: script element 4i + j
// is engine element 4j + i.
CMatrix FromScript(const float* m);
void ToScript(const CMatrix& M, float* m);

}  // namespace builtins
