#pragma once
// Calls of registry rows by script name, through the row's own callback, so
// that the tests go through the same binding a compiled script uses.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "script/runtime/registry.h"

namespace rt_test {

inline const TranslationVars& row(const char* name) {
  int i = qor::registry::find_builtin(name);
  EXPECT_GE(i, 0) << name;
  return Translate[i < 0 ? 0 : i];
}

inline std::vector<Variable> ints(std::initializer_list<int> values) {
  std::vector<Variable> args(SCRIPT_MAX_PARAMS);
  int k = 0;
  for (int v : values) {
    args[k].type = VAR_INT;
    args[k++].value_int = v;
  }
  return args;
}

inline std::vector<Variable> floats(std::initializer_list<float> values) {
  std::vector<Variable> args(SCRIPT_MAX_PARAMS);
  int k = 0;
  for (float v : values) {
    args[k].type = VAR_FLOAT;
    args[k++].value_float = v;
  }
  return args;
}

inline int call_int(const char* name, std::vector<Variable> args = ints({})) {
  const TranslationVars& r = row(name);
  if (!r.fn_int) {
    ADD_FAILURE() << name << " has no int callback";
    return -12345;
  }
  return r.fn_int(args.data());
}

inline float call_float(const char* name, std::vector<Variable> args = floats({})) {
  const TranslationVars& r = row(name);
  if (!r.fn_float) {
    ADD_FAILURE() << name << " has no float callback";
    return -12345.0f;
  }
  return r.fn_float(args.data());
}

}  // namespace rt_test
