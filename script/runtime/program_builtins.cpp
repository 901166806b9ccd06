// Built-ins that reset or change the program that calls them: its globals
// back to their initial values, the locals of its functions, one global by
// name, and the deletion of one of its script functions.
#include "script/compiler/fault.h"
#include "script/compiler/program.h"
#include "script/runtime/builtins.h"

namespace {

// The program of the function now running on this thread.
Program* calling_program() {
  Fonction* f = function_in_execution;
  return f ? f->program : nullptr;
}

const char* text_argument(const Variable& v) { return v.type == VAR_TEXT || v.text ? v.text : nullptr; }

}  // namespace

int32_t script_reinit(Variable*) {
  if (Program* p = calling_program()) {
    p->ReInit();
    p->CleanupFuncs();
  }
  return 0;
}

int32_t script_cleanup_funcs(Variable*) {
  if (Program* p = calling_program()) p->CleanupFuncs();
  return 0;
}

int32_t script_cleanup_mainfuncs(Variable*) {
  if (Program* p = calling_program()) p->CleanupMainFuncs();
  return 0;
}

int32_t script_cleanup_var(Variable* v) {
  Program* p = calling_program();
  const char* name = v ? text_argument(v[0]) : nullptr;
  if (p && name) p->CleanupVariableGlobale(name);
  return 0;
}

int32_t script_delete_func(Variable* v) {
  Program* p = calling_program();
  const char* name = v ? text_argument(v[0]) : nullptr;
  if (p && name) p->DeleteFunc(name);
  return 0;
}
