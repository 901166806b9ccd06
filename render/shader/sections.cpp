// Section compilation: a prepared section text, one statement per word,
// becomes control-flow lines and assignments in a code list.

#include <cctype>
#include <cstdio>
#include <cstring>

#include "foundation/textbuf.h"
#include "foundation/textparse.h"
#include "render/shader/backend.h"
#include "render/shader/emulator_program.h"
#include "render/shader/vertexprogram.h"

namespace {

constexpr int kMaxLoopDepth = 4;

bool contains(const char* s, const char* word) { return std::strstr(s, word) != nullptr; }

bool only_literal_chars(const char* s, const char* end) {
  for (; s < end; ++s)
    if (!((*s >= '0' && *s <= '9') || *s == '-' || *s == '.')) return false;
  return true;
}

}  // namespace

// Adds a name to one of the 2,048 x 32 name tables. A name that does not fit
// (31 characters) or a full table is a statement error.
bool CVertexProgram::add_name(char (*table)[32], int& count, const char* name) {
  if (count >= kNameTableSize || std::strlen(name) > 31) {
    shader_statement_error();
    return false;
  }
  qor::str_copy(table[count], 32, name);
  ++count;
  return true;
}

bool CVertexProgram::has_name(const char (*table)[32], int count, const char* name) const {
  for (int i = 0; i < count; ++i)
    if (std::strcmp(table[i], name) == 0) return true;
  return false;
}

void CVertexProgram::compile_script(const char* text, CodeList* list) {
  loop_depth = 0;
  open_ifs = 0;
  in_macro = 0;
  current_code = list;

  int pos = 0;
  while (char* word = str_parse(text, &pos)) {
    char statement[STR_TOKEN_MAX + 1];
    qor::str_copy(statement, word);
    begin_statement();
    compile_init_variables(statement, list);
  }

  bool one_behind = target_family == TARGET_GL && pixel_stage;
  char held[STR_TOKEN_MAX + 1] = "";
  bool holding = false;
  pos = 0;
  while (char* word = str_parse(text, &pos)) {
    char statement[STR_TOKEN_MAX + 1];
    qor::str_copy(statement, word);
    if (one_behind) {
      if (holding) compile_section_statement(held, list, 0);
      qor::str_copy(held, statement);
      holding = true;
      continue;
    }
    compile_section_statement(statement, list, 0);
  }
  if (holding) compile_section_statement(held, list, 1);
  if (open_ifs > 0) {
    // A block left open would leave the function's braces unbalanced.
    if (!error_syntax) qor::str_copy(error_text, open_if_statement);
    error_syntax = 1;
  }
  if (text[pos]) {
    // str_parse stops on a word longer than a statement may be.
    error_syntax = 1;
    str_cut(text, pos, 255, error_text);
  }
}

void CVertexProgram::begin_statement() {
  nstrings = 0;
  long_scratch_used = 0;
}

void CVertexProgram::compile_section_statement(const char* statement, CodeList* list, int last) {
  if (!error_syntax && !error_modifiers && !error_unknown) qor::str_copy(error_text, statement);
  begin_statement();
  char copy[STR_TOKEN_MAX + 1];
  qor::str_copy(copy, statement);
  compile_code(copy, list, last);
}

void CVertexProgram::compile_init_variables(const char* statement, CodeList*) {
  if (str_match00(statement, "#if") || str_match00(statement, "#else") ||
      str_match00(statement, "#endif") || !statement[0] || !std::strchr(statement, '='))
    return;
  char copy[STR_TOKEN_MAX + 1];
  qor::str_copy(copy, statement);
  str_clean(copy);
  char* eq = std::strchr(copy, '=');
  if (!eq || contains(eq + 1, "mat")) return;
  *eq = 0;
  std::size_t n = std::strlen(copy);
  if (n > 0 && (copy[n - 1] == '+' || copy[n - 1] == '-')) copy[n - 1] = 0;
  // A float variable is written by name and never takes a register.
  if (contains(eq + 1, "float") || (floating(eq + 1) && str_last_char(copy, '.') < 0)) return;
  qor::str_copy(current_statement, statement);
  var(copy, 1);
}

// "a>=b" style comparison: both sides translated, formatted with the
// operator's template. False when the condition holds no comparison.
bool CVertexProgram::split_comparison(const char* condition, const char* const formats[4],
                                      const char* extra, char* out, std::size_t cap, CodeList* list) {
  const char* at = std::strchr(condition, '>');
  int kind = 0;  // 0 >=, 1 >, 2 <=, 3 <
  if (!at) {
    at = std::strchr(condition, '<');
    kind = 2;
  }
  if (!at) return false;
  int width = 1;
  if (at[1] == '=') {
    width = 2;
  } else {
    ++kind;
  }
  char left[256];
  str_cut(condition, 0, static_cast<int>(at - condition), left);
  const char* a = condition_operand(left, list);
  const char* b = condition_operand(at + width, list);
  bool ok = extra ? qor::str_format(out, cap, formats[kind], a, b, extra)
                  : qor::str_format(out, cap, formats[kind], a, b);
  if (!ok) shader_statement_error();
  return ok;
}

namespace {

bool condition_operator(char c) { return std::strchr("&<=>|", c) != nullptr; }

// Index of the ')' closing the '(' at `open`, or -1.
int closing_paren(const char* s, int open) {
  int depth = 0;
  for (int i = open; s[i]; ++i) {
    if (s[i] == '(') depth++;
    if (s[i] == ')' && --depth == 0) return i;
  }
  return -1;
}

// A parenthesised group of the condition holds comparisons or logic of its
// own (it groups conditions), rather than an operand's arithmetic.
bool groups_conditions(const char* s, int open, int close) {
  for (int i = open + 1; i < close; ++i)
    if (condition_operator(s[i])) return true;
  return false;
}

}  // namespace

// One operand of a condition: a name or literal is translated; a call or
// arithmetic ("dot(A,B)", "a.x*2.0") is compiled into a scalar temporary
// whose lines go to `list`, before the condition's own line. Without a
// list only names and literals are taken.
const char* CVertexProgram::condition_operand(const char* text, CodeList* list) {
  if (!list || str_simple(text)) return var(text, 0);
  return prepare_operand(text, TempShape::Scalar, "", list);
}

// The condition with its operands translated, the comparison and logic
// characters and the grouping parentheses kept. A parenthesis after a name
// is a call and belongs to the operand, as does a group without comparisons.
bool CVertexProgram::translate_condition(const char* c, int from, int to, CodeList* list) {
  bool ok = true;
  int run = -1;  // start of the current operand
  auto flush = [&](int end) {
    if (run < 0) return;
    char operand[256];
    ok = ok && str_cut(c, run, end - run, operand) && qor::str_append(condition_text, condition_operand(operand, list));
    run = -1;
  };
  for (int i = from; i < to && ok; ++i) {
    if (condition_operator(c[i])) {
      flush(i);
      const char op[2] = {c[i], 0};
      ok = qor::str_append(condition_text, op);
    } else if (c[i] == '(') {
      int close = closing_paren(c, i);
      if (close < 0 || close >= to) return false;
      bool call = run >= 0 && (std::isalnum(static_cast<unsigned char>(c[i - 1])) || c[i - 1] == '_');
      if (!call && groups_conditions(c, i, close)) {
        flush(i);
        ok = ok && qor::str_append(condition_text, "(") && translate_condition(c, i + 1, close, list) &&
             qor::str_append(condition_text, ")");
      } else if (run < 0) {
        run = i;  // the group belongs to the operand
      }
      i = close;
    } else if (c[i] == ')') {
      return false;  // a ')' that no '(' opened
    } else if (run < 0) {
      run = i;
    }
  }
  flush(to);
  return ok;
}

const char* CVertexProgram::result_parse_condition(const char* condition, CodeList* list) {
  condition_text[0] = 0;
  if (!translate_condition(condition, 0, static_cast<int>(std::strlen(condition)), list)) {
    // The translated condition does not fit its buffer, or its parentheses
    // do not pair.
    shader_statement_error();
    condition_text[0] = 0;
  }
  return condition_text;
}

int str_operateur_moins(const char* text, char** left, char** right, bool* overflow) {
  *left = newString();
  *right = newString();
  if (!*left || !*right) return 0;
  int n = static_cast<int>(std::strlen(text));
  for (int i = 1; i < n; ++i) {
    if (text[i] != '+' && text[i] != '-') continue;
    if (i + 1 >= n) continue;
    char l[256], r[256];
    if (!str_cut(text, 0, i, l) || !str_cut(text, i + 1, n - i - 1, r)) continue;
    if (!str_valid(l) || !str_valid(r)) continue;
    // Each part lives in one pool slot: a longer one cannot be split here.
    if (!qor::str_copy(*left, STR_POOL_SLOT_SIZE, l) ||
        !qor::str_copy(*right, STR_POOL_SLOT_SIZE, r)) {
      if (overflow) *overflow = true;
      return 0;
    }
    return text[i] == '+' ? 2 : 1;
  }
  return 0;
}

int CVertexProgram::floating(const char* text) {
  if (!text[0]) return 1;
  const char* f = std::strchr(text, 'f');
  std::size_t n = std::strlen(text);
  if (!f) {
    if (only_literal_chars(text, text + n)) return 1;
  } else if (f == text + n - 1 && f != text) {
    if (only_literal_chars(text, f)) return 1;
  }
  for (int k = 0; k < 4; ++k)
    if (function_parameters[k][0] && std::strcmp(text, function_parameters[k]) == 0 &&
        param_types[k] == 1)
      return 1;
  return 0;
}

void CVertexProgram::registerdefine(const char* name) {
  char cut[256];
  qor::str_copy(cut, name);
  cut[std::strcspn(cut, ".")] = 0;
  add_name(defined_names, defined_count, cut);
}

const char* CVertexProgram::test_force_register(const char* text) {
  char inner[256];
  qor::str_copy(inner, text);
  std::size_t n = std::strlen(inner);
  if (n >= 2 && inner[0] == '(' && str_parentheses(inner)) {
    std::memmove(inner, inner + 1, n - 2);
    inner[n - 2] = 0;
  }
  if (!str_match00(inner, "sample(")) return nullptr;
  int sampler = 0;
  std::sscanf(str_return_parentheses(inner), "%d", &sampler);
  if (target_family != TARGET_D3D) return nullptr;
  static const char* const names[] = {"r0", "r1", "r2", "r3", "r4", "r5"};
  return (sampler >= 1 && sampler <= 5) ? names[sampler] : names[0];
}

unsigned char CorrectModifiers(const char* destination) {
  const char* dot = std::strchr(destination, '.');
  if (!dot) return 1;
  int seen[4] = {};
  for (const char* p = dot + 1; *p; ++p) {
    int pair;
    switch (*p) {
      case 'x': case 'r': pair = 0; break;
      case 'y': case 'g': pair = 1; break;
      case 'z': case 'b': pair = 2; break;
      case 'w': case 'a': pair = 3; break;
      default: return 0;
    }
    if (seen[pair]++) return 0;
  }
  return 1;
}

unsigned CVertexProgram::nb_modifiers(const char* operand) {
  if (!operand[0] || numb(operand)) return 0;
  int p = str_last_char(operand, '.');
  if (p < 0 || operand[p + 1] == 'v') return 4;
  return static_cast<unsigned>(std::strlen(operand + p + 1));
}

int CVertexProgram::nb_modifiers_syntax(const char* operand) {
  if (!operand[0] || numb(operand)) return -1;
  if (isfloat(operand)) return 1;
  int p = str_last_char(operand, '.');
  if (p < 0 || operand[p + 1] == 'v') return 0;
  return static_cast<int>(std::strlen(operand + p + 1));
}

// --- one statement -----------------------------------------------------------

void CVertexProgram::compile_code(char* statement, CodeList* list, int last) {
  int length = static_cast<int>(std::strlen(statement));
  if (!extended_registers && target_family == TARGET_D3D && std::strcmp(statement, "phase") == 0) {
    // The assembly "phase" instruction is a statement of its own, not an error.
    emit(list, "phase");
    phase_used = 1;
    return;
  }
  if (!compile_control(statement, length, list)) compile_assignment(statement, list, last);
}

// Control words, conditions and loops; false when the statement is none.
bool CVertexProgram::compile_control(const char* s, int length, CodeList* list) {
  bool high = model3 != 0;
  // A conditional jump names its condition: it is never a plain break,
  // continue or discard, whatever the output language.
  if (!contains(s, "#if(") && length >= 3 && contains(s, "if(")) {
    if (length >= 5) compile_conditional_jump(s, length, list);
    return true;
  }
  if (length >= 5) {
    if (contains(s, "break") && high) return emit(list, "break"), true;
    if (length >= 8 && contains(s, "continue") && high) return emit(list, "continue"), true;
    if (length >= 7 && contains(s, "discard") && high) return emit(list, "%s", discard_statement), true;
    if (length >= 6 && contains(s, "#endif") && open_ifs >= 1) {
      emit_block(list, "}");
      --open_ifs;
      return true;
    }
    if (contains(s, "#else")) {
      if (open_ifs < 1) {
        // An "#else" outside a block would leave the braces unbalanced.
        shader_statement_error();
        return true;
      }
      emit_block(list, "}");
      emit_block(list, "else");
      emit_block(list, "{");
      return true;
    }
  }
  if (length >= 4 && contains(s, "#if(")) return compile_if_block(s, list), true;
  if (length >= 6 && contains(s, "endrep")) return close_loop(s, "endrep", list), true;
  if (length >= 3 && contains(s, "rep")) return open_counted_loop(s, list), true;
  if (length >= 8 && contains(s, "endwhile")) return close_loop(s, "endwhile", list), true;
  if (length >= 5 && contains(s, "while")) return open_while_loop(s, list), true;
  return false;
}

// A loop statement is its head alone: "rep(n)", "while(c)", "endrep" or
// "endwhile". Statements are cut at ";", so a head written without its ";"
// runs into the next statement ("rep(3)a=a+k"): the loop would be opened or
// closed and the statement joined to it silently lost. Such a statement fails
// the translation, naming the joined text.
bool CVertexProgram::loop_head_alone(const char* s, const char* word) {
  std::size_t n = std::strlen(word);
  bool alone = std::strncmp(s, word, n) == 0;
  if (alone && s[n]) {
    // "rep(" or "while(": the head ends at the parenthesis closing the first.
    alone = s[n] == '(';
    int depth = 0;
    const char* p = s + n;
    for (; alone && *p; ++p) {
      if (*p == '(') ++depth;
      if (*p == ')' && --depth == 0) break;
    }
    alone = alone && *p == ')' && p[1] == 0;
  }
  if (alone) return true;
  shader_statement_error();
  if (!error_loop) remember_loop(s);
  error_loop = 1;
  return false;
}

void CVertexProgram::compile_if_block(const char* s, CodeList* list) {
  qor::str_copy(open_if_statement, s);
  check_names = 1;
  scalar_context = 1;
  char condition[256];
  qor::str_copy(condition, str_return_parentheses(s));
  char line[256];
  if (model3) {
    const char* c = condition[0] ? result_parse_condition(condition, list) : "";
    if (!c[0]) shader_statement_error();
    if (!qor::str_format(line, sizeof line, "if (%s)", c)) shader_statement_error();
  } else {
    static const char* const f[] = {"if (%s>=%s)", "if (%s>%s)", "if (%s<=%s)", "if (%s<%s)"};
    if (!split_comparison(condition, f, nullptr, line, sizeof line, list)) {
      shader_statement_error();
      line[0] = 0;
    }
  }
  emit_block(list, line);
  emit_block(list, "{");
  scalar_context = 0;
  check_names = 0;
  ++open_ifs;
}

void CVertexProgram::compile_conditional_jump(const char* s, int length, CodeList* list) {
  static const char* const brk[] = {"if (%s>=%s) break", "if (%s>%s) break", "if (%s<=%s) break",
                                    "if (%s<%s) break"};
  static const char* const cont[] = {"if (%s>=%s) continue", "if (%s>%s) continue",
                                     "if (%s<=%s) continue", "if (%s<%s) continue"};
  static const char* const disc[] = {"if (%s>=%s) %s", "if (%s>%s) %s", "if (%s<=%s) %s",
                                     "if (%s<%s) %s"};
  const char* const* formats = nullptr;
  const char* extra = nullptr;
  if (contains(s, "break")) {
    formats = brk;
  } else if (length >= 8 && contains(s, "continue")) {
    formats = cont;
  } else if (length >= 7 && contains(s, "discard")) {
    formats = disc;
    extra = discard_statement;
  } else {
    return;
  }
  char condition[256];
  qor::str_copy(condition, str_return_parentheses(s));
  check_names = 1;
  scalar_context = 1;
  char line[256];
  bool ok = split_comparison(condition, formats, extra, line, sizeof line, list);
  scalar_context = 0;
  check_names = 0;
  // A condition without a comparison has no meaning in any target.
  if (!ok) {
    shader_statement_error();
    return;
  }
  emit(list, "%s", line);
}

void CVertexProgram::remember_loop(const char* s) {
  // The loop text is kept for the open-loop message; it is cut to fit.
  qor::str_copy(error_loop_text, sizeof error_loop_text, s);
}

void CVertexProgram::open_counted_loop(const char* s, CodeList* list) {
  unsigned char saved = statement_mode;
  statement_mode = 0;
  remember_loop(s);
  ++open_loops;
  int count = 0;
  const char* inner = str_return_parentheses(s);
  if (!loop_head_alone(s, "rep") || loop_depth < 0 || loop_depth >= kMaxLoopDepth ||
      std::sscanf(inner, "%d", &count) != 1) {
    // Four counters a0..d3 exist, and a count must be a number.
    shader_statement_error();
    error_loop = 1;
    ++loop_depth;
    statement_mode = saved;
    return;
  }
  char letter = "abcd"[loop_depth];
  int d = loop_depth;
  if (target_family != TARGET_D3D || metal_output)
    emit(list, "for (int %c%d=0;%c%d<%d;%c%d++)", letter, d, letter, d, count, letter, d);
  else
    emit(list, "[loop] for (int %c%d=0;%c%d<%d;%c%d++)", letter, d, letter, d, count, letter, d);
  emit(list, "{");
  ++loop_depth;
  statement_mode = saved;
}

void CVertexProgram::open_while_loop(const char* s, CodeList* list) {
  unsigned char saved = statement_mode;
  statement_mode = 0;
  char condition[256];
  qor::str_copy(condition, str_return_parentheses(s));
  remember_loop(s);
  ++open_loops;
  if (!loop_head_alone(s, "while")) {
    ++loop_depth;
    statement_mode = saved;
    return;
  }
  if (loop_depth >= kMaxLoopDepth) {
    shader_statement_error();
    error_loop = 1;
  }
  char text[256];
  // Operands that must be computed (calls, arithmetic) are computed on every
  // iteration: the loop then runs "while (true)" and leaves at its head.
  CodeList operands;
  check_names = 1;
  if (model3) {
    statement_mode = saved;
    bool ok = qor::str_copy(text, result_parse_condition(condition, &operands)) && text[0];
    statement_mode = 0;
    if (!ok) shader_statement_error();
  } else {
    static const char* const f[] = {"%s>=%s", "%s>%s", "%s<=%s", "%s<%s"};
    statement_mode = saved;
    bool ok = split_comparison(condition, f, nullptr, text, sizeof text, &operands);
    statement_mode = 0;
    if (!ok) {
      shader_statement_error();
      text[0] = 0;
    }
  }
  check_names = 0;
  const char* head = (target_family != TARGET_D3D || metal_output) ? "while (%s)" : "[loop] while (%s)";
  emit(list, head, operands.count ? "true" : text);
  emit(list, "{");
  if (operands.count) {
    for (CElement<Code>* e = operands.first; e; e = e->next) list->Add(e->data);
    statement_mode = saved;
    emit(list, "if (!(%s)) break", text);
  }
  ++loop_depth;
  statement_mode = saved;
}

void CVertexProgram::close_loop(const char* s, const char* word, CodeList* list) {
  if (!loop_head_alone(s, word)) return;
  if (loop_depth <= 0) {
    // A loop end with no loop open: the braces would not balance.
    shader_statement_error();
    error_loop = 1;
    return;
  }
  unsigned char saved = statement_mode;
  statement_mode = 0;
  emit(list, "}");
  --loop_depth;
  --open_loops;
  statement_mode = saved;
}

void CVertexProgram::compile_assignment(char* statement, CodeList* list, int last) {
  char* eq = std::strchr(statement, '=');
  if (!statement[0] || !eq) {
    qor::str_copy(error_text, statement);
    error_syntax = 1;
    return;
  }
  qor::str_copy(current_statement, statement);
  char copy[STR_TOKEN_MAX + 1];
  qor::str_copy(copy, statement);
  str_clean(copy);
  eq = std::strchr(copy, '=');
  *eq = 0;
  char* d = copy;
  char* e = eq + 1;

  int opens = str_char_count(e, '('), closes = str_char_count(e, ')');
  if (contains(e, "mat") && opens == 1 && closes == 1 && !contains(e, "_mat")) {
    compile_matrix_assignment(d, e, list);
  } else if (contains(e, "float") || (floating(e) && str_last_char(d, '.') < 0)) {
    compile_float_assignment(d, e, list);
  } else {
    compile_plain_assignment(d, e, list, last);
  }
}

void CVertexProgram::compile_matrix_assignment(char* d, char* e, CodeList* list) {
  dest_components = 4;
  if (!extended_registers) return;
  matrix_redeclared = has_name(vector_variables, vector_variable_count, d);
  if (!matrix_redeclared) add_name(vector_variables, vector_variable_count, d);
  char* dest = pool_text(d);
  check_names = 1;
  compile(e, dest, list);
  check_names = 0;
  matrix_redeclared = false;
  if (isdefined(d) < 0) registerdefine(d);
}

void CVertexProgram::compile_float_assignment(char* d, char* e, CodeList* list) {
  dest_components = 1;
  if (!extended_registers) return;
  if (!has_name(float_variables, float_variable_count, d)) {
    // AddInst closes the line itself in statement mode.
    emit(list, (target_family == TARGET_GL || statement_mode) ? "float %s" : "float %s;", d);
    add_name(float_variables, float_variable_count, d);
    float_declared = 1;
  }
  temporary_mark = in_macro ? function_temp_mark : named_register_count;
  check_names = 1;
  scalar_context = 1;
  char* dest = pool_text(d);
  char* r = compile(e, dest, list);
  scalar_context = 0;
  float_declared = 0;
  check_names = 0;
  if (!in_macro) close_temp_register();
  if (std::strcmp(r, dest) != 0) emit(list, "%s = %s", dest, r);
  if (isdefined(d) < 0) registerdefine(d);
}

void CVertexProgram::compile_plain_assignment(char* d, char* e, CodeList* list, int last) {
  dest_guard = contains(e, d) ? 1 : register_writeonly(d);
  to_output = std::strcmp(d, "Out") == 0 || std::strcmp(d, "Depth") == 0;
  pixel_output_result = to_output;
  if (isfloat(d)) scalar_context = 1;
  if (std::strchr(d, '.') && !CorrectModifiers(d)) error_modifiers = 1;
  char* t = var(d, 0);
  if (t[0] == 'n') t = var(d, 0);
  temporary_mark = in_macro ? function_temp_mark : named_register_count;

  if (last == 0 || extended_registers) {
    dest_components = static_cast<int>(nb_modifiers(t));
    check_names = 1;
    char* r = compile(e, t, list);
    check_names = 0;
    if (!in_macro) close_temp_register();
    if (std::strcmp(r, t) != 0) write_move(t, r, list);
    if (isdefined(d) < 0) registerdefine(d);
  } else {
    check_names = 1;
    char* color = pool_text("result.color");
    char* r = compile(e, color, list);
    check_names = 0;
    close_temp_register();
    if (std::strcmp(r, "result.color") != 0 && target_family != TARGET_EMULATION)
      emit(list, "%s %s,%s", target_family == TARGET_GL ? "MOV" : "mov", "result.color", r);
  }
  scalar_context = 0;
  pixel_output_result = 0;
}

void CVertexProgram::write_move(const char* dest, const char* value, CodeList* list) {
  if (target_family == TARGET_D3D && model3 && metal_output) {
    // The value an intrinsic wrote ("r0.xy") takes the destination's width.
    emit(list, "%s = %s", dest, fit_operand(value, numberswz(dest)));
  } else if (target_family == TARGET_GL && extended_registers) {
    // GLSL converts no scalar into a vector and no vector into a wider one.
    bool scalar = !strcmp(dest, "gl_FragDepth") || !strcmp(dest, "gl_PointSize");
    emit(list, "%s = %s", dest, broadcast_operand(value, scalar ? 1 : numberswz(dest)));
  } else if (target_family == TARGET_D3D && model3) {
    // HLSL widens no vector either: as Metal, the value takes the width.
    emit(list, "%s = %s", dest, fit_operand(value, numberswz(dest)));
  } else if (target_family == TARGET_EMULATION) {
    if (emulator) emulator->Add(EVP_OP_MOV, dest, value, nullptr);
  } else {
    emit(list, "%s %s,%s", target_family == TARGET_GL ? "MOV" : "mov", dest, value);
  }
}
