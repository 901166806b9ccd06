// The step clause of a for loop: the constant steps the counted loops run
// (any int literal, not one digit only) and the assignments the loop runs
// as written each round.
#include "script/compiler/for_step.h"

#include <climits>
#include <cstdlib>

namespace {

const char* const NOT_A_STEP = "syntax error: the step of a for loop must assign its variable...";

// An int literal with an optional sign, within the int range.
bool int_literal(const std::string& t, int32_t& out) {
  size_t i = t[0] == '+' || t[0] == '-' ? 1 : 0;
  if (i >= t.size() || t.size() - i > 10) return false;
  for (size_t k = i; k < t.size(); k++)
    if (t[k] < '0' || t[k] > '9') return false;
  const long long v = strtoll(t.c_str(), nullptr, 10);
  if (v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// value is `variable + n`, `variable - n` or `n + variable` for an
// unsigned int literal n: the constant it adds.
bool constant_sum(const std::string& variable, const std::string& value, int32_t& step) {
  const size_t n = variable.size();
  int32_t k;
  if (value.size() > n + 1 && value.compare(0, n, variable) == 0 && (value[n] == '+' || value[n] == '-')) {
    const std::string rest = value.substr(n + 1);
    if (rest[0] == '+' || rest[0] == '-' || !int_literal(rest, k)) return false;
    if (value[n] == '-' && k == INT_MIN) return false;
    step = value[n] == '+' ? k : -k;
    return true;
  }
  const size_t plus = value.find('+');
  if (plus != std::string::npos && value.compare(plus + 1, std::string::npos, variable) == 0) {
    const std::string first = value.substr(0, plus);
    if (first.empty() || first[0] == '+' || first[0] == '-' || !int_literal(first, k)) return false;
    step = k;
    return true;
  }
  return false;
}

ForStep constant(int32_t step) {
  ForStep s;
  s.step = step;
  return s;
}

ForStep assign(char op, std::string value) {
  ForStep s;
  s.form = ForStep::ASSIGN;
  s.op = op;
  s.value = std::move(value);
  return s;
}

ForStep refused(const char* reason) {
  ForStep s;
  s.form = ForStep::REFUSED;
  s.reason = reason;
  return s;
}

}  // namespace

ForStep ScriptForStep(const std::string& variable, const std::string& clause) {
  if (clause.empty()) return constant(0);
  if (variable.empty()) return refused(NOT_A_STEP);
  if (clause == variable + "++" || clause == "++" + variable) return constant(1);
  if (clause == variable + "--" || clause == "--" + variable) return constant(-1);
  const size_t n = variable.size();
  if (clause.size() <= n || clause.compare(0, n, variable) != 0) return refused(NOT_A_STEP);
  const std::string op = clause.substr(n, clause[n] == '=' ? 1 : 2);
  const std::string value = clause.substr(n + op.size());
  if (value.empty() || value[0] == '=') return refused(NOT_A_STEP);
  int32_t k;
  if (op == "+=" || op == "-=") {
    if (int_literal(value, k) && !(op == "-=" && k == INT_MIN)) return constant(op == "+=" ? k : -k);
    return assign(op[0], value);
  }
  if (op == "*=" || op == "/=") return assign('=', "(" + variable + ")" + op[0] + "(" + value + ")");
  if (op == "=") {
    if (constant_sum(variable, value, k)) return constant(k);
    return assign('=', value);
  }
  return refused(NOT_A_STEP);
}
