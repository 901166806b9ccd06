// Calls bound from encoded argument text: the argument lists of method
// statements and Peek reads evaluated into ints or floats, and user
// function calls made by the direct text evaluator.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "script/compiler/hashmap.h"
#include "script/compiler/textexpr_internal.h"

using namespace script_text;

namespace {

// A text copy given to a parameter: room for what the callee writes, and
// never smaller than the argument.
constexpr size_t PARAM_TEXT_BLOCK = 8192;

bool literal(const std::string& a) { return a.size() >= 2 && a.front() == '"' && a.back() == '"'; }

// The parameter's text, when it owns it, goes.
void drop_text(Variable& p) {
  if (p.text && p.length > 0 && !p.shared_text) free(p.text);
  p.text = nullptr;
  p.length = -1;
}

// A new block of at least PARAM_TEXT_BLOCK bytes holding the n bytes.
char* text_copy(const char* src, size_t n, int32_t* size) {
  const size_t cap = n + 1 > PARAM_TEXT_BLOCK ? n + 1 : PARAM_TEXT_BLOCK;
  char* b = static_cast<char*>(calloc(cap, 1));
  if (!b) return nullptr;
  if (n) memcpy(b, src, n);
  *size = static_cast<int32_t>(cap);
  return b;
}

}  // namespace

void ScriptSplitArguments(const char* list, std::vector<std::string>* out) {
  out->clear();
  if (!list || !list[0]) return;
  int depth = 0;
  size_t from = 0;
  const size_t n = strlen(list);
  for (size_t i = 0; i < n; i++) {
    const char c = list[i];
    if (c == '"' || c == '\'') {
      i = QuotedEnd(list, i, n) - 1;
      continue;
    }
    if (c == '(') depth++;
    else if (c == ')') depth--;
    else if (depth == 0 && c == ',') {
      out->emplace_back(list + from, i - from);
      from = i + 1;
    }
    if (RSScript::TEST_TOKEN(c) && i + 1 < n) i++;
  }
  out->emplace_back(list + from, n - from);
}

int32_t ScriptPixelAccess(Variable* v, const int32_t* p, int op) {
  return HashMap(v, p[0], p[1], p[2], p[3], p[4], p[5], p[6], op);
}

int MethodesParametresFonction(Fonction* caller, float* out, const char* list, int max) {
  std::vector<std::string> args;
  ScriptSplitArguments(list, &args);
  int k = 0;
  for (; k < static_cast<int>(args.size()) && k < max; k++) out[k] = caller->FloatEvalueSymbolicExpression(args[k].c_str());
  return k;
}

int MethodesParametresFonction2(Fonction* caller, int32_t* out, const char* list, int max) {
  std::vector<std::string> args;
  ScriptSplitArguments(list, &args);
  int k = 0;
  for (; k < static_cast<int>(args.size()) && k < max; k++) out[k] = caller->IntEvalueSymbolicExpression(args[k].c_str());
  return k;
}

double ScriptCallFromText(Fonction* caller, Fonction* callee, const char* list, bool as_float) {
  if (!caller || !callee) return 0;
  std::vector<std::string> args;
  ScriptSplitArguments(list, &args);
  // A function entered while it runs keeps its caller's activation in a
  // frame; past its last frame the call is not made.
  const bool reentered = callee->call_type == CALL_SCRIPT && callee->running.load() > 0;
  if (reentered && !callee->PUSH()) {
    ScriptRefuseCall(callee);
    return 0;
  }
  uint8_t shared[SCRIPT_MAX_PARAMS];
  for (int k = 0; k < SCRIPT_MAX_PARAMS; k++) {
    Variable& p = callee->params[k];
    shared[k] = p.shared_text;
    if (!reentered) drop_text(p);
    p.text = nullptr;
    p.value_int = 0;
    p.value_float = 0;
  }
  // Which caller variable each text parameter was copied from.
  Variable* sources[SCRIPT_MAX_PARAMS] = {};
  const int count = static_cast<int>(args.size()) < callee->nparams ? static_cast<int>(args.size()) : callee->nparams;
  for (int k = 0; k < count && k < SCRIPT_MAX_PARAMS; k++) {
    Variable& p = callee->params[k];
    const std::string& a = args[k];
    switch (p.type) {
      case VAR_INT: p.value_int = caller->IntEvalueSymbolicExpression(a.c_str()); break;
      case VAR_FLOAT: p.value_float = caller->FloatEvalueSymbolicExpression(a.c_str()); break;
      case VAR_TEXT: {
        std::string value;
        if (literal(a)) {
          value = TextLiteralValue(a.c_str());
        } else {
          TextBuffer b = TargetBuffer(caller, a.c_str());
          value.assign(b.p ? b.p : "", BoundedLength(b));
          if (a.size() == 2 && (a[0] == 'G' || a[0] == 'V')) sources[k] = caller->Translate(a.c_str());
        }
        p.text = text_copy(value.data(), value.size(), &p.length);
        p.shared_text = 0;
        break;
      }
      case VAR_STRUCT:
        if (Variable* v = caller->Translate(a.c_str()); v && v->type == VAR_STRUCT) {
          p.type = v->type;
          p.structure = v->structure;
          p.data_int = v->data_int;
          p.data_float = v->data_float;
          p.count = v->count;
          p.length = v->length;
        }
        break;
      default:
        break;
    }
  }
  const double r = ScriptExecuteExact(callee, as_float);
  function_in_execution = caller;
  for (int k = 0; k < SCRIPT_MAX_PARAMS; k++) {
    Variable& p = callee->params[k];
    if (p.type == VAR_TEXT && sources[k] && p.text) {
      Variable* v = sources[k];
      const TextBuffer from{p.text, p.length > 0 ? static_cast<size_t>(p.length) : strlen(p.text) + 1, nullptr};
      const size_t n = BoundedLength(from);
      if (v->text) {
        WriteText(TextBuffer{v->text, v->length > 0 ? static_cast<size_t>(v->length) : strlen(v->text) + 1, v}, 0,
                  p.text, n);
      } else {
        // A variable without storage takes the parameter's text.
        v->text = p.text;
        v->length = p.length;
        v->shared_text = 0;
        p.text = nullptr;
      }
    }
    if (p.type == VAR_TEXT) drop_text(p);
    p.text = nullptr;
    p.shared_text = shared[k];
  }
  if (reentered) callee->POP();
  return r;
}
