// Compile-time checks of a call's arguments against the callee's parameter
// types: a structure given where a value is wanted, a text parameter given
// something that is neither a text nor a quoted literal, and a structure
// parameter given a value, a constant or another structure type. Each
// mismatch is reported with the statement's line; compiling goes on, and
// a value argument that failed gets no value tree (it binds 0).
#include <cstring>
#include <string>

#include "foundation/checked.h"
#include "foundation/textbuf.h"
#include "script/compiler/compiler_internal.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/program.h"

namespace {

constexpr int DETAIL_MAX = 256;

// The caller's variable an argument starts with (V, G or P and its byte).
const Variable* named_variable(const Fonction* f, const char* a, int n) {
  if (n < 2) return nullptr;
  const int k = static_cast<uint8_t>(a[1]) - 128;
  switch (a[0]) {
    case 'V': return f->locals && qor::in_range(k, f->nlocals) ? &f->locals[k] : nullptr;
    case 'G': return f->globals && qor::in_range(k, f->nglobals) ? &f->globals[k] : nullptr;
    case 'P': return qor::in_range(k, f->nparams) ? &f->params[k] : nullptr;
  }
  return nullptr;
}

const UDStructure* structure_at(const Fonction* f, int s) {
  if (!f->structures || !f->nstructures || !qor::in_range(s, *f->nstructures)) return nullptr;
  return &f->structures[s];
}

const char* structure_name(const Fonction* f, int s) {
  const UDStructure* st = structure_at(f, s);
  return st && st->name ? st->name : "?";
}

const char* name_of(const Variable* v) { return v && v->name ? v->name : "?"; }

// Position of the first member marker ('~' or '@'), stepping over 'T'
// operand bytes; -1 when none.
int member_marker(const char* a, int n) {
  for (int i = 2; i + 1 < n; i += script_detail::unit_width(a, i, n)) {
    if (a[i] == '~' || a[i] == '@') return i;
  }
  return -1;
}

// Whether an operator stands outside every parenthesis.
bool has_top_level_operator(const char* a, int n) {
  int depth = 0;
  for (int i = 0; i < n; i += script_detail::unit_width(a, i, n)) {
    const char c = a[i];
    if (c == '(') depth++;
    else if (c == ')') depth--;
    else if (depth == 0 && c && strchr("+-*/#", c)) return true;
  }
  return false;
}

void report(const char* message, const char* fmt, const char* a, const char* b = "", const char* c = "") {
  char detail[DETAIL_MAX];
  qor::str_format(detail, sizeof detail, fmt, a, b, c);
  AddDebug(message, detail);
}

bool check_value(const Fonction* f, const char* a, int n) {
  const Variable* v = n == 2 ? named_variable(f, a, n) : nullptr;
  if (!v || v->type != VAR_STRUCT) return true;
  report("Parameter does not match", "%s must be a value not a %s", name_of(v), structure_name(f, v->structure));
  return false;
}

void check_text(const Fonction* f, const char* a, int n) {
  if (n >= 2 && (a[0] == 'G' || a[0] == 'P' || a[0] == 'V')) {
    const Variable* v = named_variable(f, a, n);
    if (!v) return;
    if (a[0] != 'P' && v->type != VAR_TEXT && v->type != VAR_STRUCT) {
      AddDebug("Parameter error", "Needs a string or $name$ pointer.");
      return;
    }
    const int mark = v->type == VAR_STRUCT ? member_marker(a, n) : -1;
    if (mark < 0) return;
    const int b = static_cast<uint8_t>(a[mark + 1]);
    const int field = a[mark] == '~' ? b - 128 : b;
    const UDStructure* st = structure_at(f, v->structure);
    if (!st || !qor::in_range(field, st->nfields) || st->members[field].type != MEMBER_CHARS)
      AddDebug("Parameter error", "Needs a string field.");
    return;
  }
  if (!memchr(a, '"', static_cast<size_t>(n))) AddDebug("Parameter error", "Needs a string or $name$ pointer.");
}

void check_structure(const Fonction* f, const Variable& p, const char* a, int n) {
  const char* want = structure_name(f, p.structure);
  if (has_top_level_operator(a, n)) {
    report("Parameter invalid", "a %s can not be volatile", want);
    return;
  }
  if (n != 2) return;  // indexed and member arguments are taken as they are
  if (a[0] == 'T') {
    const int row = static_cast<uint8_t>(a[1]);
    const char* name = f->registry && f->registry[row].name ? f->registry[row].name : "?";
    report("Parameter do not match", "%s is a constant, you must set a -%s-", name, want);
    return;
  }
  const Variable* v = named_variable(f, a, n);
  if (!v) return;
  switch (v->type) {
    case VAR_STRUCT:
      if (v->structure != p.structure)
        report("Parameter do not match", "%s must be a -%s- not a %s", name_of(v), want,
               structure_name(f, v->structure));
      break;
    case VAR_INT: report("Parameter do not match", "%s must be a -%s- not an int", name_of(v), want); break;
    case VAR_FLOAT: report("Parameter do not match", "%s must be a -%s- not a float", name_of(v), want); break;
    default: AddDebug("Parameter do not match", name_of(v)); break;
  }
}

}  // namespace

bool ScriptCheckArgument(Fonction* caller, Fonction* callee, int k, const char* a, int n) {
  if (!caller || !callee || !a || n <= 0 || !qor::in_range(k, callee->nparams) || callee->variadic) return true;
  const Variable& p = callee->params[k];
  switch (p.type) {
    case VAR_INT: case VAR_FLOAT: return check_value(caller, a, n);
    case VAR_TEXT: check_text(caller, a, n); return true;
    case VAR_STRUCT: check_structure(caller, p, a, n); return true;
  }
  return true;
}
