#pragma once
// Built-in text calls (sprintf, strcmp, memcpy ...) with their argument
// lists split once, for code that keeps a call's list beside its tree: the
// native back end calls the built-in of a call statement straight from its
// list. A list is the one the call's own text gives, so the call runs as
// DoXFunction runs it from the text.
#include <cstdint>
#include <string>

struct Fonction;
struct OpNode;
struct ScriptXList;

// The list of a built-in call node (NK_BUILTIN_CALL), split on the first
// request and kept until the node is freed; null for any other node and
// for a text whose list never closes. Called while compiling.
const ScriptXList* ScriptXListOf(const OpNode* call);
// Runs the list's built-in for f: its int answer, 0 for a built-in that
// answers nothing.
int32_t ScriptXListRun(Fonction* f, const ScriptXList* list);
// Why a sprintf call's literal format is refused (a conversion the
// built-in does not make, or fewer values than its conversions take), from
// the built-in's code and its encoded argument list (without its
// brackets), the literal with its quotes into format_text; empty for
// another built-in, a format held in a text, or one that is made whole.
std::string ScriptXFormatRefusal(int code, const char* list, std::string* format_text);
// Drops the list of a node going away (FreeOpNode calls it).
void ScriptXListForget(const OpNode* call);
