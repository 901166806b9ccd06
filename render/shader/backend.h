#pragma once
// Shared pieces of the statement compiler: argument shapes, the intrinsic
// table entry and the free text helpers of the back end.
#include <cstddef>

struct Code;
template <class T> struct CList;
typedef CList<Code> CodeList;
class CVertexProgram;

// How a compound argument's temporary is named: "r%d"; masked like the
// result (".x", ".xy", ".xyz" for a 1-3 letter mask); shaped like the result
// (by the letter count after its last '.'); or a scalar "r%d.x".
enum class TempShape { Plain, MaskedLikeResult, ShapedLikeResult, Scalar };

// The translated operands of a binary operation.
struct BinaryOperands {
  char* a;
  char* b;
};

// One built-in function: `prefix` names match as a plain prefix, the others
// only when "(" follows the name.
struct IntrinsicEntry {
  const char* name;
  bool prefix;
  char* (*compile)(CVertexProgram& p, const char* expression, char* result, CodeList* list);
};
const IntrinsicEntry* find_intrinsic(const char* expression);
// True for an intrinsic that is written without an argument list.
bool takes_no_arguments(const IntrinsicEntry* e);

// Splits at the first top-level '+' or '-' (a leading sign is no split):
// 2 for '+', 1 for '-', 0 when there is none. Each part takes one pool slot;
// a part that does not fit sets *overflow (when given) and gives 0.
int str_operateur_moins(const char* text, char** left, char** right, bool* overflow = nullptr);

// 1 when the destination's write mask names each component at most once.
unsigned char CorrectModifiers(const char* destination);

// Splits an argument list at commas outside parentheses into pool slots;
// returns the count (at most `max`; a piece that does not fit a slot, or more
// than `max` pieces, gives -1).
int multiple_argument_parse_virg(const char* arguments, char** out, int max);

// "name(a,b)" becomes "name(...)" for error messages (process-wide buffer).
const char* suppressparameters(const char* text);

// Components of a parameter type code: 1-4, and 5-8 for the in-out forms.
int type_components(int code);
// Letters of an operand's component selection (0 without one).
int shader_selection_count(const char* operand);
// Start of the selection letters after the operand's last '.', or null when
// there is none: a structure member (".v7", ".t0", ".Pos") is no selection.
const char* shader_selection(const char* operand);
// The name cut at its first '.' and then at its first '['.
void shader_base_name(const char* name, char* out, std::size_t cap);
// SCALAR_* names, SPRITEZVALUE, ZSCALE and explicit registers "r<digit>...".
bool shader_builtin_scalar(const char* name);
