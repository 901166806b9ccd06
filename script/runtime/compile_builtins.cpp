// Run-time compilation: a script turns a text into a new function of its
// own program, calls functions by handle, and reads the diagnostics of its
// last failed compilation. A handle is 65,536 + the function's position in
// the program's table; a failed compilation answers 666, never a handle.
#include <cstring>
#include <mutex>
#include <string>

#include "script/compiler/diagnostics.h"
#include "script/compiler/fault.h"
#include "script/compiler/program.h"
#include "script/compiler/vtextfile.h"
#include "script/runtime/builtins.h"
#include "script/runtime/script_session.h"
#include "script/runtime/text_internal.h"

namespace {

constexpr int kHandleBase = 65536;
constexpr int kCompileFailed = 666;
// The source is formatted as "{\n%s}\n" into 16,384 bytes.
constexpr size_t kMaxBody = 16379;
constexpr const char* kBodyTooLong = "code text too long (16379 characters at most)...";

// The error text of the last failed compilation; empty for none.
std::string str_error;
bool has_error = false;

Program* calling_program() {
  Fonction* f = function_in_execution;
  return f ? f->program : nullptr;
}

const char* text_of(const Variable& v) { return v.text ? v.text : ""; }

// The last function of that name: a function added at run time comes
// after the built-ins' bindings, which come after the script's own.
int last_position(Program* p, const char* name) {
  int last = -1, i = 0;
  for (const Fonction* f = p->functions; f; f = f->next, i++)
    if (f->name && !f->tombstone && std::strcmp(f->name, name) == 0) last = p->ListPosition(i);
  if (last >= p->binding_base + p->nbindings) return last;
  const int k = p->BindingIndex(name);
  return k >= 0 ? p->binding_base + k : last;
}

void fail(const char* text) {
  str_error = text ? text : "";
  has_error = true;
}

// Unlinks f (the list's last function) and destroys it.
void discard(Program* p, Fonction* before, Fonction* f) {
  if (before) before->next = nullptr;
  else p->functions = nullptr;
  f->Release();
  delete f;
  p->IndexFunctions();
}

// Reads and compiles a new function; its position, or -1 with the error
// text set.
int compile_new(Program* p, const char* name, const char* params, const char* code) {
  if (std::strlen(code) > kMaxBody) {
    fail(kBodyTooLong);
    return -1;
  }
  std::string source = std::string("{\n") + code + "}\n";
  VirtualTextFile file;
  file.Mem(source.c_str());
  for (const char* d : p->defines) file.Replace(d, d + SCRIPT_DEFINE_TEXT);
  std::lock_guard<std::mutex> hold(ScriptCompileLock());
  ActiveDebug(DEBUG_LIST);
  CleanDebug();
  Fonction* before = Program::LAST_FA(p->functions);
  Fonction* f = p->CreateFAnnexes(name, 1);
  int position = -1;
  if (f) {
    ScriptBindFunction(p, f, RET_INT);
    f->class_ints = p->class_ints;
    f->class_floats = p->class_floats;
    f->ftable = p->ftable;
    p->IndexFunctions();
    if (f->ReadFonctionFromFile(&file, params) && DebugCount() == 0) {
      f->Compile();
      f->program = p;
      if (DebugCount() == 0) position = p->FunctionPosition(name);
    }
  }
  if (position < 0) {
    fail(ResultError());
    if (f) discard(p, before, f);
  } else {
    str_error.clear();
    has_error = false;
  }
  CleanDebug();
  ActiveDebug(DEBUG_OFF);
  return position;
}

// Binds argument records first.. into f's parameters; a parameter past
// the last argument gets 0.
void bind(Fonction* f, const Variable* args, int first) {
  for (int i = 0; i < f->nparams; i++) {
    Variable& p = f->params[i];
    const int k = first + i;
    const Variable* a = k < SCRIPT_MAX_PARAMS && args[k].type != VAR_UNSET ? &args[k] : nullptr;
    p.value_int = a ? a->value_int : 0;
    p.value_float = a ? a->value_float : 0.0f;
    if (p.type == VAR_TEXT || a) {
      p.text = a ? a->text : nullptr;
      p.length = a ? a->length : -1;
    }
    p.data_int = a ? a->data_int : nullptr;
    p.data_float = a ? a->data_float : nullptr;
  }
}

double call(Program* p, int position, Variable* args, int first, bool as_float) {
  Fonction* f = p->FunctionAt(position);
  if (!f) return 0;
  bind(f, args, first);
  Fonction* caller = function_in_execution;
  const double r = as_float ? f->floatExecute(nullptr, nullptr) : f->intExecute(nullptr, nullptr);
  function_in_execution = caller;
  return r;
}

double execute_handle(Variable* v, bool as_float) {
  Program* p = calling_program();
  const int h = v[0].value_int;
  if (!p || h < kHandleBase) return 0;
  return call(p, h - kHandleBase, v, 1, as_float);
}

double execute_code(Variable* v, bool as_float) {
  Program* p = calling_program();
  if (!p || !v[0].text) return -1;
  int position = last_position(p, v[0].text);
  if (position < 0) position = compile_new(p, v[0].text, text_of(v[1]), text_of(v[2]));
  if (position < 0) return -1;
  return call(p, position, v, 3, as_float);
}

}  // namespace

int32_t script_compile_code(Variable* v) {
  Program* p = calling_program();
  if (!p || !v[0].text) return kCompileFailed;
  int position = p->FunctionPosition(v[0].text);
  if (position < 0) position = compile_new(p, v[0].text, text_of(v[1]), text_of(v[2]));
  return position < 0 ? kCompileFailed : kHandleBase + position;
}

int32_t script_execute_func(Variable* v) { return static_cast<int32_t>(execute_handle(v, false)); }
float script_execute_func_float(Variable* v) { return static_cast<float>(execute_handle(v, true)); }
int32_t script_execute_code(Variable* v) { return static_cast<int32_t>(execute_code(v, false)); }
float script_execute_code_float(Variable* v) { return static_cast<float>(execute_code(v, true)); }

int32_t script_code_error(Variable* v) {
  qor::rt::TextOut out = qor::rt::text_out(v[0]);
  if (!has_error) {
    qor::rt::set_text(out, "");
    return 0;
  }
  if (!qor::rt::set_text(out, str_error.c_str())) SEGFAULT();
  return 1;
}
