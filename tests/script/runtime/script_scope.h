#pragma once
// A calling program and function for built-ins that look variables up by
// name, number or handle, with text storage framed by guard bytes, and an
// argument builder for calls through the registry rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime_test_util.h"
#include "script/compiler/fault.h"

namespace rt_test {

constexpr int kGuard = 16;
constexpr unsigned char kGuardByte = 0xA5;

// Argument records; texts either borrow a variable's storage or own a copy
// of a literal with exactly its storage size.
struct Args {
  std::vector<Variable> v = std::vector<Variable>(SCRIPT_MAX_PARAMS);
  // Shared so that copies of the records keep pointing at live texts.
  std::vector<std::shared_ptr<std::string>> owned;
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
  // A text of the given storage size.
  Args& t(char* text, int size) {
    v[k].type = VAR_TEXT;
    v[k].text = text;
    v[k++].length = size;
    return *this;
  }
  // A literal: its content and its end.
  Args& s(const std::string& literal) {
    owned.push_back(std::make_shared<std::string>(literal));
    return t(owned.back()->data(), static_cast<int>(literal.size()) + 1);
  }
  Args& var(const Variable& x) {
    v[k++] = x;
    return *this;
  }
};

inline double call_any(const char* name, Args& a, Program* program) {
  const TranslationVars& r = row(name);
  if (r.fn_program) return r.fn_program(a.v.data(), program);
  if (r.fn_float) return r.fn_float(a.v.data());
  if (r.fn_int) return r.fn_int(a.v.data());
  ADD_FAILURE() << name << " has no callback";
  return -12345;
}

struct ScriptScope : ::testing::Test {
  std::unique_ptr<Program> program = std::make_unique<Program>();
  Fonction* fn = nullptr;

  void SetUp() override {
    fn = program->CreateFAnnexes("caller", 0);
    fn->program = program.get();
    fn->globals = program->globals;
    program->executing = fn;
    function_in_execution = fn;
  }
  void TearDown() override {
    function_in_execution = nullptr;
    program->executing = nullptr;
    for (Variable* v : texts) EXPECT_TRUE(guards_intact(*v)) << v->name;
  }

  std::vector<Variable*> texts;

  // A text variable of the given capacity, with guard bytes after it.
  Variable* text(const char* name, int cap, const char* content = "", bool global = false) {
    Variable* v = global ? program->NextGlobal(name) : fn->NextLocal(name);
    if (global) fn->nglobals = program->nglobals;
    v->type = VAR_TEXT;
    v->text = static_cast<char*>(malloc(static_cast<size_t>(cap) + kGuard));
    memset(v->text, 0, static_cast<size_t>(cap));
    memset(v->text + cap, kGuardByte, kGuard);
    strncpy(v->text, content, static_cast<size_t>(cap) - 1);
    v->length = cap;
    texts.push_back(v);
    return v;
  }
  static bool guards_intact(const Variable& v) {
    for (int g = 0; g < kGuard; g++)
      if (static_cast<unsigned char>(v.text[v.length + g]) != kGuardByte) return false;
    return true;
  }
  // Slots of width size holding the words.
  Variable* slots(const char* name, int size, int nb, const std::vector<std::string>& words) {
    Variable* v = text(name, size * nb);
    for (size_t k = 0; k < words.size(); k++) strncpy(v->text + k * size, words[k].c_str(), size - 1);
    return v;
  }
  std::string slot(const Variable* v, int size, int k) const {
    return std::string(v->text + k * size, strnlen(v->text + k * size, size));
  }
  Variable* ints(const char* name, const std::vector<int>& values, bool global = false) {
    Variable* v = global ? program->NewVarGlobale1(name, VAR_INT_ARRAY, static_cast<int>(values.size()), 1)
                         : fn->NewVar1(name, VAR_INT_ARRAY, static_cast<int>(values.size()), 1);
    if (global) fn->nglobals = program->nglobals;
    for (size_t k = 0; k < values.size(); k++) v->data_int[k] = values[k];
    return v;
  }
  Variable* floats(const char* name, const std::vector<float>& values, bool global = false) {
    Variable* v = global ? program->NewVarGlobale1(name, VAR_FLOAT_ARRAY, static_cast<int>(values.size()), 1)
                         : fn->NewVar1(name, VAR_FLOAT_ARRAY, static_cast<int>(values.size()), 1);
    if (global) fn->nglobals = program->nglobals;
    for (size_t k = 0; k < values.size(); k++) v->data_float[k] = values[k];
    return v;
  }
  Variable* scalar(const char* name, int type, bool global = false) {
    Variable* v = global ? program->NewVarGlobale(name, type) : fn->NewVar(name, type);
    if (global) fn->nglobals = program->nglobals;
    return v;
  }

  double call(const char* name, Args& a) { return call_any(name, a, program.get()); }
  int icall(const char* name, Args a) { return static_cast<int>(call(name, a)); }
};

}  // namespace rt_test
