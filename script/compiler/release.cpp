// Taking programs and functions apart again: the release of a program
// before it is destroyed, the release of one function, the resets of
// variables to their initial state, the deletion of a user function at
// run time and the listing of a function.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/textbuf.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/program.h"

namespace {

size_t array_bytes(const Variable& v) {
  if (v.length <= 0) return 0;
  return static_cast<size_t>(v.length) * static_cast<size_t>(v.dim2 > 1 ? v.dim2 : 1) * 4;
}

// A function going away must not stay named by the diagnostics or the
// fault record's executing function.
void forget(Fonction* f) {
  if (function_in_script_debug == f->name) function_in_script_debug = nullptr;
  if (function_in_execution == f) function_in_execution = nullptr;
}

// The function's native code region goes back to the system; the
// statements pointed into it and are released with it.
void release_code(Fonction* f) {
  if ((f->function_code[0] || f->function_code[1] || f->loop_code) && script_backend.free_function)
    script_backend.free_function(f);
  if (f->code_region && script_backend.free_code) script_backend.free_code(f);
  f->code_region = nullptr;
  f->code_used = f->code_size = 0;
}

void delete_function(Fonction* f) {
  if (!f) return;
  f->FreeOperationTrees();
  f->Release();
  delete f;
}

}  // namespace

// Deletes the bindings that were made; the others hold nothing, and their
// entries are not read, so the table's pages they are on stay untouched.
void ScriptDeleteBindings(Program* p, bool release) {
  for (int32_t n : p->bindings_made) {
    if (release) delete_function(p->ftable[n]);
    else delete p->ftable[n];
    p->ftable[n] = nullptr;
  }
  p->bindings_made.clear();
  p->binding_base = p->nbindings = 0;
  p->index_stamp = 0;
  p->bindings_info = nullptr;
}

// ---- functions ----
void Fonction::FreeOperationTrees() {
  for (int i = 0; statements && i < nstatements; i++) {
    OperationScaned& s = statements[i];
    FreeOpNode(s.tree1);
    FreeOpNode(s.tree2);
    FreeOpNode(s.tree3);
    FreeOpNode(s.step_value);
    s.tree1 = s.tree2 = s.tree3 = s.step_value = nullptr;
  }
}

void Fonction::Release() {
  forget(this);
  if (call_type == CALL_SCRIPT) {
    if (locals)
      for (int i = 0; i < SCRIPT_MAX_LOCALS; i++) FreeVariable(locals[i]);
    FreeFrames(this);
    recursive = 0;
    for (int i = 0; statements && i < nstatements; i++) FreeStatement(statements[i]);
    release_code(this);
  }
  for (Variable& p : params) {
    // Parameters never own their names (the pool) nor shared texts.
    p.name = nullptr;
    p.owned = 0;
    FreeVariable(p);
  }
  nparams = 0;
  free(param_names);
  param_names = nullptr;
  param_names_used = 0;
  ftable = nullptr;
  free(name);
  name = nullptr;
  delete[] statements;
  statements = nullptr;
  nstatements = 0;
  delete[] locals;
  locals = nullptr;
  nlocals = 0;
  int_target = copy_back = 0;
  class_ints = nullptr;
  class_floats = nullptr;
  InitTabStrings();
}

bool Fonction::HOTRelease() {
  if (call_type != CALL_SCRIPT) return false;
  forget(this);
  if (locals)
    for (int i = 0; i < SCRIPT_MAX_LOCALS; i++) FreeVariable(locals[i]);
  FreeFrames(this);
  for (int i = 0; statements && i < nstatements; i++) FreeStatement(statements[i]);
  for (Variable& p : params) {
    p.name = nullptr;
    p.owned = 0;
    FreeVariable(p);
  }
  free(param_names);
  param_names = nullptr;
  param_names_used = 0;
  delete[] statements;
  statements = nullptr;
  delete[] locals;
  locals = nullptr;
  release_code(this);
  class_ints = nullptr;
  class_floats = nullptr;
  progress = nullptr;
  FreeOpNode(reserved_tree);
  reserved_tree = nullptr;
  // The fields a fresh function starts with: the function compiles again.
  Init();
  return true;
}

void Fonction::CleanupVars() {
  for (int i = 0; locals && i < nlocals; i++) {
    Variable& v = locals[i];
    if (v.has_init) {
      size_t n = v.count > 0 ? static_cast<size_t>(v.count) : 0;
      if (v.init_data && n) {
        if (v.type == VAR_INT_ARRAY && v.data_int && n <= array_bytes(v)) memcpy(v.data_int, v.init_data, n);
        else if (v.type == VAR_FLOAT_ARRAY && v.data_float && n <= array_bytes(v)) memcpy(v.data_float, v.init_data, n);
      }
      continue;
    }
    v.value_int = 0;
    v.value_float = 0;
    if (v.type == VAR_STRUCT && v.data_int && v.length > 0) memset(v.data_int, 0, static_cast<size_t>(v.length));
    else if (v.type == VAR_INT_ARRAY && v.data_int) memset(v.data_int, 0, array_bytes(v));
    else if (v.type == VAR_FLOAT_ARRAY && v.data_float) memset(v.data_float, 0, array_bytes(v));
  }
}

// ---- program ----
void Program::Release() {
  // No parallel run starts while the program ends, so that parallel
  // functions that start each other for ever end with the runs under way.
  const bool was_halted = halted.exchange(true);
  WaitParallels();
  halted.store(was_halted);
  for (char* d : defines) free(d);
  defines.clear();
  char_scalars.clear();
  refused_defines.clear();
  failed_include.clear();
  Fonction* f = functions;
  functions = nullptr;
  while (f) {
    Fonction* n = f->next;
    if (f == fn_loop) fn_loop = nullptr;
    if (f == fn_open) fn_open = nullptr;
    if (f == fn_close) fn_close = nullptr;
    delete_function(f);
    f = n;
  }
  delete_function(fn_loop);
  delete_function(fn_open);
  delete_function(fn_close);
  fn_loop = fn_open = fn_close = nullptr;
  // The list's entries, before the built-ins' places and after them; the
  // places themselves are cleared as their bindings are deleted.
  for (int n = 0; n < binding_base && n < nfunctions; n++) ftable[n] = nullptr;
  for (int n = binding_base + nbindings; n < nfunctions; n++) ftable[n] = nullptr;
  ScriptDeleteBindings(this, true);
  function_index.clear();
  index_stamp = 0;
  nfunctions = 0;
  nlisted = 0;
  nuser_functions = 0;
  registry = nullptr;
  registry_table = nullptr;
  classes = nullptr;
  for (int i = SCRIPT_PREDEFINED_STRUCTURES; i < StructuresWritten(); i++) FreeStructure(structures[i]);
  if (nstructures > SCRIPT_PREDEFINED_STRUCTURES) nstructures = SCRIPT_PREDEFINED_STRUCTURES;
  for (int i = 0; globals && i < SCRIPT_MAX_GLOBALS; i++) FreeVariable(globals[i]);
  nglobals = 0;
  free(class_ints);
  class_ints = nullptr;
  class_floats = nullptr;
  nclasses = 0;
}

void Program::CleanupFuncs() {
  for (Fonction* f = functions; f; f = f->next) f->CleanupVars();
}

void Program::CleanupMainFuncs() {
  for (Fonction* f : {fn_open, fn_loop, fn_close})
    if (f) f->CleanupVars();
}

void Program::CleanupVariableGlobale(const char* vname) {
  int i = QuelleVariableGlobale(vname);
  if (i < 0) return;
  Variable& v = globals[i];
  switch (v.type) {
    case VAR_INT: v.value_int = v.init_int; break;
    case VAR_FLOAT: v.value_float = v.init_float; break;
    case VAR_TEXT:
      if (v.text) memset(v.text, 0, v.length > 0 ? static_cast<size_t>(v.length) : strlen(v.text) + 1);
      break;
    case VAR_INT_ARRAY:
      if (v.data_int) memset(v.data_int, 0, array_bytes(v));
      break;
    case VAR_FLOAT_ARRAY:
      if (v.data_float) memset(v.data_float, 0, array_bytes(v));
      break;
    case VAR_STRUCT:
      if (v.data_int && v.length > 0) memset(v.data_int, 0, static_cast<size_t>(v.length));
      break;
    default:
      break;
  }
}

void Program::ReInit() {
  for (int i = 0; globals && i < nglobals; i++) {
    Variable& v = globals[i];
    if (v.type == VAR_INT) v.value_int = v.init_int;
    else if (v.type == VAR_FLOAT) v.value_float = v.init_float;
  }
}

void Program::DeleteFunc(const char* fname) {
  if (!fname) return;
  for (Fonction* f = functions; f; f = f->next) {
    if (f->call_type != CALL_SCRIPT || f->tombstone || !f->name || strcmp(f->name, fname) != 0) continue;
    // A function that is running (the caller of deleteFunc itself, or a
    // parallel call) keeps its code: freeing it would pull the statements
    // from under the executor.
    if (f->running.load() > 0) break;
    // The slot stays, empty: call nodes and handles compiled with the
    // positions of later functions go on naming those functions.
    f->FreeOperationTrees();
    f->Release();
    f->tombstone = 1;
    f->call_type = CALL_SCRIPT;
    break;
  }
  IndexFunctions();
  nuser_functions = nfunctions;
}

// ---- listing ----
namespace {

struct Listing {
  Fonction* f;
  bool readable;
  Fonction::ListingSink sink;
  void* user;
  char line[512];
  int level = 0;

  const char* text(const char* t, std::string& keep) {
    if (!t) return "";
    if (!readable) return t;
    std::string out(strlen(t) * 4 + 16, '\0');
    RSScript::cnv(t, out.data(), out.size());
    keep = out.c_str();
    return keep.c_str();
  }

  template <class... A>
  void emit(const char* format, A... args) {
    qor::str_format(line, sizeof line, format, args...);
    sink(user, line);
  }

  void statements() {
    for (int i = 0; f->statements && i < f->nstatements; i++) {
      const OperationScaned& s = f->statements[i];
      std::string k1, k2, k3, k4;
      const char* t1 = text(s.text1, k1);
      const char* t2 = text(s.text2, k2);
      const char* t3 = text(s.text3, k3);
      const char* t4 = text(s.text4, k4);
      switch (s.kind) {
        case ST_ASSIGN: emit("%s%s %s %s", f->tabs(level), t1, t2, t3); break;
        case ST_OLD: emit("[OLD]%s%s %s %s", f->tabs(level), t1, t2, t3); break;
        case ST_IF: case ST_IF_INT: case ST_IF_FLOAT: emit("%sif (%s)", f->tabs(level), t2); level++; break;
        case ST_IF_COMPILED: emit("[CODE]%sif (%s)", f->tabs(level), t2); level++; break;
        case ST_RETURN: emit("%sret %s", f->tabs(level), t3); break;
        case ST_CALL: emit("%sdo %s", f->tabs(level), t2); break;
        case ST_SELF_CALL: emit("[REC]%sdo %s", f->tabs(level), t2); break;
        case ST_END_IF: level--; emit("%sendif", f->tabs(level)); break;
        case ST_FOR: case ST_FOR_INT: emit("%sFor %s %s %s", f->tabs(level), t3, t4, t1); level++; break;
        case ST_END_FOR: case ST_END_FOR_INT: level--; emit("%sNext %s", f->tabs(level), t2); break;
        case ST_SWITCH: emit("%sswitch %s", f->tabs(level), t2); level++; break;
        case ST_BREAK: emit("%sbreak", f->tabs(level)); break;
        case ST_CASE: emit("%scase %s", f->tabs(level), t2); break;
        case ST_DEFAULT: emit("%sdefault", f->tabs(level)); break;
        case ST_END_SWITCH: level--; emit("%send switch", f->tabs(level)); break;
        case ST_ELSE: emit("%selse", f->tabs(level - 1)); break;
        case ST_WHILE: case ST_WHILE_INT: case ST_WHILE_FLOAT: emit("%sWhile %s", f->tabs(level), t2); level++; break;
        case ST_END_WHILE: case ST_END_WHILE_INT: case ST_END_WHILE_FLOAT: level--; emit("%sEndWhile", f->tabs(level)); break;
        default: break;
      }
    }
  }

  void run() {
    emit("[%s]", f->name ? f->name : "");
    for (int i = 0; f->locals && i < f->nlocals; i++) {
      const Variable& v = f->locals[i];
      const char* n = v.name ? v.name : "";
      switch (v.type) {
        case VAR_INT_ARRAY: emit("V%d:TABLEAU ENTIER %s", i, n); break;
        case VAR_FLOAT_ARRAY: emit("V%d:TABLEAU FLOAT %s", i, n); break;
        case VAR_INT: emit("V%d:ENTIER %s=%d", i, n, v.init_int); break;
        case VAR_FLOAT: emit("V%d:FLOTTANT %s=%f", i, n, static_cast<double>(v.init_float)); break;
        case VAR_TEXT: emit("V%d:CHAINE %s=%s", i, n, v.text ? v.text : ""); break;
        case VAR_STRUCT: {
          const char* sn = (f->structures && f->nstructures && v.structure >= 0 && v.structure < *f->nstructures &&
                            f->structures[v.structure].name)
                               ? f->structures[v.structure].name
                               : "";
          emit("V%d:STRUCT %s %s", i, sn, n);
          break;
        }
        case VAR_HASH: emit("HASH V%d %s", i, n); break;
        default: break;
      }
    }
    for (int j = 0; j < f->nparams; j++) {
      const Variable& p = f->params[j];
      const char* n = p.name ? p.name : "";
      if (p.type == VAR_INT) emit("P%d:ENTIER %s", j, n);
      else if (p.type == VAR_TEXT) emit("P%d:CHAINE %s", j, n);
      else if (p.type == VAR_FLOAT) emit("P%d:FLOTTANT %s", j, n);
    }
    statements();
  }
};

}  // namespace

void Fonction::Log_Operations_et_Variables(bool readable, ListingSink sink, void* user) {
  if (!sink) return;
  Listing l{this, readable, sink, user, {}};
  l.run();
}

void Program::LogFonctionsAnnexes(Fonction* first, bool readable, Fonction::ListingSink sink, void* user) {
  for (Fonction* f = first; f && f->call_type == CALL_SCRIPT; f = f->next)
    if (!f->tombstone) f->Log_Operations_et_Variables(readable, sink, user);
}
