#pragma once
// What the direct text evaluator, the stores by text and the pseudo-
// functions share: reading a variable reference out of encoded text and
// finding the storage it names, with every index checked against the
// variable it indexes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/compiler/program.h"

namespace script_text {

// Nesting of the direct evaluator (sub-expressions, calls made from text);
// deeper texts are worth 0 and a call past it records a fault.
constexpr int TEXT_DEPTH_MAX = 400;
// True while the direct evaluator may nest once more: a text evaluated at
// the limit is worth 0.
bool TextDepthLeft();
// True while the direct evaluator may nest levels more times.
bool TextDepthRoom(int levels);
// What the int evaluator gives a division by 0.
int32_t TextDivByZero();
// The int value of a text that is one plain reference (a V, G or P tag and
// its number byte, nothing else), as the int evaluator gives it.
int32_t IntOfReference(Fonction* f, const char* text, int n);

// A variable reference of encoded text: tag, number, element index,
// member and member index.
struct TextRef {
  char tag = 0;
  int number = 0;       // variable, row or class number
  bool indexed = false;
  int32_t element = 0;
  int member = -1;      // -1: no member token
  int32_t member_index = 0;
};

// Reads the reference at text[s, s + n): the element index is the
// parenthesised text after ':' at s + 2; the member is the first '~' (or
// failing that '@') after it; the member index the text from the '('
// after the member's ':' to the end. Indexes are evaluated with the int
// text evaluator.
TextRef ParseRef(Fonction* f, const char* text, int s, int n);

// The variable a V, G or P reference names, null otherwise or out of range.
Variable* RefVariable(Fonction* f, char tag, int number);

// The scalar storage a reference names: at most one pointer is set. None
// set means nothing is addressed (a type or member code without storage,
// or an index out of range, which SEGFAULT records).
struct Place {
  int32_t* i = nullptr;
  float* f = nullptr;
  uint8_t* byte = nullptr;
};
Place Locate(Fonction* f, const TextRef& r);

// The words of a structure reference for a block copy of count words:
// null (with SEGFAULT) when the element is out of range or the block would
// leave the variable's storage; null without fault for other variables.
float* LocateWords(Fonction* f, const TextRef& r, int count);

// A text buffer named by an argument: a V, G or P variable's text, or the
// text member of a structure the argument names. cap is the number of
// bytes the buffer holds; owner the variable whose text it is (null for a
// structure member).
struct TextBuffer {
  char* p = nullptr;
  size_t cap = 0;
  Variable* owner = nullptr;
};
TextBuffer TargetBuffer(Fonction* f, const char* arg);
// The buffer a text built-in writes into. A text variable that has no
// buffer (never given one, or freed) is a run-time fault: the write would
// be lost without a word.
TextBuffer WrittenBuffer(Fonction* f, const char* arg);

// Bytes of a text buffer up to its NUL, never past its capacity.
size_t BoundedLength(const TextBuffer& b);

// Writes n bytes and a NUL at offset at of the buffer; a text that does
// not fit is cut at the capacity and SEGFAULT records it. False when cut.
bool WriteText(const TextBuffer& b, size_t at, const char* src, size_t n);

// The structure type of a variable, null when it has none.
const UDStructure* StructureOf(Fonction* f, const Variable* v);

// Float to int as the script converts (toward zero, guarded).
inline int32_t ToInt(float x) { return script_float_to_int(x); }

}  // namespace script_text

// The math letters of encoded text: the function of letter, applied to v.
float ScriptMathLetter(char letter, float v);
bool ScriptIsMathLetter(char letter);
