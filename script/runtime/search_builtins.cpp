// Drivers of script functions: the repetition driver (a stop test and a
// body called in turn with a depth counter), the alpha-beta search in
// negamax form over five script functions, the log built-ins, and the
// lookups of variable numbers by name.
//
// The registered functions are kept as positions in the program's table
// and found again in the calling program at each call, so a registration
// never names a function of a program that is gone.
#include <algorithm>
#include <cstdio>

#include "foundation/log.h"
#include "script/compiler/fault.h"
#include "script/compiler/program.h"
#include "script/runtime/builtins.h"
#include "script/runtime/hooks.h"
#include "script/runtime/script_globals.h"

namespace {

constexpr int kNoFunction = -1;
constexpr int32_t kAlphaStart = -100000, kBetaStart = 100000;
// Deepest search: each level is one native call frame.
constexpr int kMaxSearchDepth = 64;

int rec_term_n = kNoFunction, rec_function_n = kNoFunction;
int f_eval_n = kNoFunction, f_moves_n = kNoFunction, f_domove_n = kNoFunction, f_bestmove_n = kNoFunction,
    f_nomove_n = kNoFunction;

Program* calling_program() {
  Fonction* f = function_in_execution;
  return f ? f->program : nullptr;
}

// The position of the named function, or of "fn_void" when none has it.
int lookup(Program* p, const char* name, bool fallback) {
  const int n = p && name ? p->FunctionPosition(name) : -1;
  if (n >= 0 || !fallback) return n;
  return p ? p->FunctionPosition("fn_void") : -1;
}

int32_t run(Program* p, int n) {
  Fonction* f = p->FunctionAt(n);
  if (!f) return 0;
  Fonction* caller = function_in_execution;
  const int32_t r = f->intExecute(nullptr, nullptr);
  function_in_execution = caller;
  return r;
}

void set_search_state(int32_t color, int32_t depth) {
  ALPHABETA_COLOR = color;
  ALPHABETA_DEPTH = depth;
}

int32_t fn_rec_alphabeta(Program* p, int32_t max, int32_t depth, int32_t color, int32_t alpha, int32_t beta) {
  set_search_state(color, depth);
  if (depth == max) {
    const int32_t e = run(p, f_eval_n);
    return color == 1 ? -e : e;
  }
  const int32_t n = run(p, f_moves_n);
  if (alpha >= beta || n <= 0) return run(p, f_nomove_n);
  for (int32_t i = 0; i < n; i++) {
    set_search_state(color, depth);
    ALPHABETA_NUM = i;
    run(p, f_domove_n);
    const int32_t v = -fn_rec_alphabeta(p, max, depth + 1, ~color & 1, -beta, -alpha);
    if (v > alpha) {
      set_search_state(color, depth);
      ALPHABETA_NUM = i;
      run(p, f_bestmove_n);
      alpha = v;
    }
    if (alpha >= beta) break;
  }
  return alpha;
}

void log_line(const char* line) {
  if (runtime_logging()) qor::log_text("script", qor::LogLevel::Info, line);
}

}  // namespace

int32_t script_fn_void_rec(Variable*) { return 0; }

int32_t script_register_rec_function(Variable* v) {
  Program* p = calling_program();
  rec_term_n = lookup(p, v[0].text, false);
  rec_function_n = lookup(p, v[1].text, true);
  return 0;
}

int32_t script_rec_call(Variable*) {
  Program* p = calling_program();
  if (!p) return 0;
  auto in_table = [](int n) { return n >= 0 && n < SCRIPT_MAX_FUNCTIONS; };
  for (int32_t depth = 0;; depth++) {
    if (!in_table(rec_term_n) || !in_table(rec_function_n) || !p->FunctionAt(rec_term_n)) break;
    RECURSIVE_DEPTH = depth;
    if (run(p, rec_term_n) != 0) break;
    // A stop the script cannot give (a halted program, a fault) ends the
    // driver too.
    if (p->halted.load() || ScriptCallInterrupted()) break;
    run(p, rec_function_n);
  }
  return 0;
}

int32_t script_register_alphabeta_functions(Variable* v) {
  Program* p = calling_program();
  f_eval_n = lookup(p, v[0].text, true);
  f_moves_n = lookup(p, v[1].text, true);
  f_domove_n = lookup(p, v[2].text, true);
  f_bestmove_n = lookup(p, v[3].text, true);
  f_nomove_n = lookup(p, v[4].text, true);
  return 0;
}

int32_t script_alphabeta_call(Variable* v) {
  Program* p = calling_program();
  if (!p) return 0;
  const int32_t max = std::clamp(v[1].value_int, 0, kMaxSearchDepth);
  const int32_t r = fn_rec_alphabeta(p, max, 0, v[0].value_int, kAlphaStart, kBetaStart);
  runtime_restart_frame();
  return r;
}

int32_t script_logstrX(Variable*) { return 0; }
int32_t script_logstr(Variable*) { return 0; }
int32_t script_logstri(Variable*) { return 0; }
int32_t script_logstrf(Variable*) { return 0; }

int32_t script_fn_log(Variable* v) {
  log_line(v[0].text ? v[0].text : "");
  return 0;
}

int32_t script_fn_logi(Variable* v) {
  char line[24];
  std::snprintf(line, sizeof line, "(%d)", v[0].value_int);
  log_line(line);
  return 0;
}

int32_t script_fn_logi8(Variable* v) {
  char line[11];
  line[0] = '|';
  for (int k = 0; k < 8; k++) line[1 + k] = v[k].value_int == 1 ? 'o' : v[k].value_int == -1 ? 'x' : '.';
  line[9] = '|';
  line[10] = 0;
  log_line(line);
  return 0;
}

int32_t script_get_var_ptr(Variable* v) {
  Fonction* f = function_in_execution;
  return f && v[0].text ? f->QuelleVariable(v[0].text) : -1;
}

int32_t script_get_varg_ptr(Variable* v) {
  Fonction* f = function_in_execution;
  return f && v[0].text ? f->QuelleVariableGlobale(v[0].text) : -1;
}
