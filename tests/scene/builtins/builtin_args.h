#pragma once
// Argument records as a compiled call fills them (one per parameter), and
// calls of a built-in through its registry row, for the built-in tests.
#include <gtest/gtest.h>

#include <vector>

#include "scene/builtins/builtins.h"
#include "script/runtime/registry.h"

namespace builtin_test {

struct Args {
  std::vector<Variable> v = std::vector<Variable>(SCRIPT_MAX_PARAMS);
  int k = 0;
  Args& i(int x) {
    v[k].type = VAR_INT;
    v[k++].value_int = x;
    return *this;
  }
  Args& f(float x) {
    v[k].type = VAR_FLOAT;
    v[k++].value_float = x;
    return *this;
  }
  // A vector or matrix variable over caller storage.
  Args& s(float* data, int floats) {
    v[k].type = VAR_STRUCT;
    v[k].data_float = data;
    v[k++].length = floats * 4;
    return *this;
  }
  // A text; with `cap`, over caller storage of that many bytes.
  Args& t(const char* text, int cap = -1) {
    v[k].type = VAR_TEXT;
    v[k].text = const_cast<char*>(text);
    v[k++].length = cap;
    return *this;
  }
};

// The rows must be bound first (ScriptBuiltinsInstall).
inline int call(const char* name, Args a) {
  const int row = qor::registry::find_builtin(name);
  EXPECT_GE(row, 0) << name;
  return row >= 0 && Translate[row].fn_int ? Translate[row].fn_int(a.v.data()) : -999;
}

inline float callf(const char* name, Args a) {
  const int row = qor::registry::find_builtin(name);
  EXPECT_GE(row, 0) << name;
  return row >= 0 && Translate[row].fn_float ? Translate[row].fn_float(a.v.data()) : -999.0f;
}

}  // namespace builtin_test
