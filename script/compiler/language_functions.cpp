// The reference rows of the functions the compiler knows by name.
#include "script/compiler/language_functions.h"

const LanguageFunction SCRIPT_LANGUAGE_FUNCTIONS[] = {
#define SCRIPT_MATH(name, letter, prototype, note) {name, prototype, note},
#define SCRIPT_TEXT(name, code, prototype, note) {name, prototype, note},
#include "script/compiler/language_functions.inc"
#undef SCRIPT_TEXT
#undef SCRIPT_MATH
};
const int SCRIPT_LANGUAGE_FUNCTION_COUNT = int(sizeof SCRIPT_LANGUAGE_FUNCTIONS / sizeof SCRIPT_LANGUAGE_FUNCTIONS[0]);
