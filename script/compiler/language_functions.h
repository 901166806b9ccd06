#pragma once
// The functions the compiler knows by name beside the registry's rows (the
// maths functions and the memory and text pseudo-functions of
// language_functions.inc), with their prototypes and one line of what each
// does, for the built-ins' reference and `qorscript --builtins`.

struct LanguageFunction {
  const char* name;
  const char* prototype;
  const char* note;
};

extern const LanguageFunction SCRIPT_LANGUAGE_FUNCTIONS[];
extern const int SCRIPT_LANGUAGE_FUNCTION_COUNT;
