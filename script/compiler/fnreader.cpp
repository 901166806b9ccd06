// Function body reading: statements become scanned records with their
// texts uncompiled. Keywords are found by substring anywhere in a
// statement, the way scenes are written; the dangling else binds to the
// inner if.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "script/compiler/c_forms.h"
#include "script/compiler/compiler_internal.h"
#include "script/compiler/conditional_lines.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/keyword_names.h"
#include "script/compiler/program.h"
#include "script/compiler/quote_scan.h"
#include "script/compiler/statement_scan.h"
#include "script/compiler/vtextfile.h"

namespace {

using script_detail::cleaned;
using script_detail::has;

constexpr int STATEMENT_BUFFER = 256;

bool outside(const std::string& s, const char* word) { return RSScript::rs_str_matchg(s.c_str(), word); }

// The text calls the function: its name and '(' at the start or right
// after one of the delimiters.
bool calls(const std::string& text, const char* name, const char* delimiters) {
  if (!name || !*name) return false;
  std::string probe = std::string(name) + "(";
  for (size_t at = text.find(probe); at != std::string::npos; at = text.find(probe, at + 1))
    if (at == 0 || strchr(delimiters, text[at - 1])) return true;
  return false;
}

// Whether a function's brace line holds more than its brace (a comment
// aside): the body is read from the next line.
bool text_after_brace(const char* line) {
  QuoteScan q;
  const char* c = line;
  for (; *c; c++)
    if (!q.quoted(*c) && *c == '{') break;
  if (!*c) return false;
  for (c++; *c == ' ' || *c == '\t' || *c == '\r' || *c == '\n'; c++) {
  }
  return *c && !(c[0] == '/' && c[1] == '/');
}

const char* const OPERANDS_MEET = "syntax error: an operand follows another without an operator...";
const char* const STEP_IN_EXPRESSION =
    "syntax error: ++ or -- inside an expression, write it as a statement of its own (i++;)...";
const char* const COND_DELIMS = "=+-/*%|^<>!\t() ";
const char* const ASSIGN_DELIMS = "=+-/*%|^<>!\t()~ ";

// The closing kind of a block of its own ({ ... } as a statement): it
// adds no record.
constexpr int BARE_BLOCK = 0;

struct Entry {
  int closing;       // record kind that closes the construct
  std::string text;  // for: loop variable; while: condition
  bool braceless;
  bool else_body = false;  // the body of an else: its if has its else
  bool has_default = false;  // a switch whose default label was read
};

struct Reader {
  Fonction* f;
  VirtualTextFile* file;
  std::vector<Entry> stack;
  // For each end-of-if record, whether it ends an else's body.
  std::vector<char> ends_else;
  std::string prev;
  std::string pending;
  int pending_line = 0;
  bool has_pending = false;
  std::string last_read;
  // The first record the last statement end or '}' closed (see
  // close_after_statement).
  int closed_from = 0;
  // Where the statement read last starts in the file's text, the line it
  // starts on (as the reports print it) and the bracket fault found in it:
  // the offset of the '(' left open at its ';' or of the ')' that closes
  // nothing, -1 for none. The same for the pending statement, and for the
  // statement of the round in progress.
  struct Place {
    int start = 0, line = 0, bracket = -1;
    bool open = false;
  };
  Place last, pending_place, current;
  // Where the text being classified starts in the statement of the round:
  // past a label, the statement after it on its line.
  size_t base = 0;
  // The #if lines open in the body.
  script_detail::ConditionalLines conditions;
  // Whether the statement of the round had a syntax fault told already.
  bool told = false;

  // A statement whose brackets do not pair: a '(' still open at a ';'
  // that is no for head's, or a ')' that closes nothing. Reading it as the
  // statement reader does would run past its line, through the rest of the
  // function. Its end (just past its ';', or its line end) and the fault's
  // place in `fault`; -1 when the statement is balanced.
  int unbalanced_end(int from, Place& fault) {
    int depth = 0;
    QuoteScan q;
    // The '(' that took the depth from 0 to 1 and has not closed yet, and
    // the first line end after it.
    int closes_nothing = -1, line_end_seen = -1, outer_open = -1;
    for (int i = from; i < file->end && i - from < STATEMENT_BUFFER - 2; i++) {
      const char c = file->text[i];
      const bool quoted = q.quoted(c);
      if (!quoted && c == '(' && depth++ == 0) {
        outer_open = i;
        line_end_seen = -1;
      } else if (!quoted && c == ')' && --depth < 0 && closes_nothing < 0) {
        closes_nothing = i;
      }
      if (c == '\r' && line_end_seen < 0) line_end_seen = i;
      // No brace stands inside brackets: one met there is the block the
      // statement opens or closes, and a '(' was left open before it. The
      // statement ends at the first line end after that '(' (or before the
      // brace), so that the '(' stands in it.
      if (q.outside() && depth > 0 && (c == '{' || c == '}')) {
        fault.bracket = outer_open - from;
        fault.open = true;
        return line_end_seen >= 0 ? line_end_seen : i;
      }
      const bool line_end = c == '\r' || c == '\n';
      if (closes_nothing >= 0 && (line_end || (c == ';' && q.outside()))) {
        fault.bracket = closes_nothing - from;
        fault.open = false;
        return line_end ? i : i + 1;
      }
      // A quote its line ends before it closes ends the statement there:
      // its brackets are told with it.
      if ((depth == 0 || q.unterminated) && (line_end || (c == ';' && q.outside()))) return -1;
      if (c == ';' && q.outside() && depth > 0) {
        const int open = script_detail::OpenBracketAtSemicolon(file->text + from, size_t(i - from + 1));
        if (open >= 0) {
          fault.bracket = open;
          fault.open = true;
          return i + 1;
        }
      }
    }
    return -1;
  }

  // Reads one statement; false (reported, reading must stop) when it is
  // longer than the statement buffer.
  enum Next { OK, END, TOO_LONG };
  Next next(std::string& out) {
    Place fault;
    const int cut = unbalanced_end(file->position, fault);
    if (cut >= 0) {
      file->mark = file->position;
      file->saved_line = file->line;
      out.assign(file->text + file->position, size_t(cut - file->position));
      for (char c : out) file->line += c == '\r';
      file->position = cut;
      last = {file->mark, file->saved_line, fault.bracket, fault.open};
      last_read = out;
      return OK;
    }
    char buf[STATEMENT_BUFFER];
    bool ok = f->rs_next(file, ';', buf, sizeof buf);
    last = {file->mark, file->saved_line, -1, false};
    if (!ok) {
      if (file->cut) {
        AddDebug("statement too long...", buf);
        return TOO_LONG;
      }
      out.clear();
      return END;
    }
    out = buf;
    last_read = out;
    return OK;
  }

  // Reads ahead into the pending statement; false when reading must stop.
  bool read_pending() {
    std::string s;
    Next n = next(s);
    if (n == TOO_LONG) return false;
    pending = s;
    pending_line = file->saved_line + 1;
    pending_place = last;
    has_pending = n == OK;
    return true;
  }

  bool push(int closing, const std::string& text, bool braceless, bool else_body = false) {
    if (static_cast<int>(stack.size()) >= SCRIPT_MAX_NESTING) {
      AddDebug("too many nested blocks (31 at most)...", last_read.c_str());
      return false;
    }
    stack.push_back({closing, text, braceless, else_body});
    return true;
  }

  void close_top() {
    Entry e = stack.back();
    int number = static_cast<int>(stack.size());
    stack.pop_back();
    if (e.closing == BARE_BLOCK) return;
    if (e.closing == ST_END_IF) {
      if (f->AddOperation(ST_END_IF, nullptr, nullptr, nullptr)) {
        OperationScaned& r = f->program->scratch_statements[f->nstatements - 1];
        r.depth = static_cast<uint8_t>(number);
        r.braceless = e.braceless ? 1 : 0;
        ends_else.resize(size_t(f->nstatements), 0);
        ends_else[size_t(f->nstatements - 1)] = e.else_body;
      }
    } else if (e.closing == ST_END_FOR || e.closing == ST_END_WHILE) {
      f->AddOperation(static_cast<unsigned char>(e.closing), nullptr, e.text.c_str(), nullptr);
    } else {
      f->AddOperation(static_cast<unsigned char>(e.closing), nullptr, nullptr, nullptr);
    }
  }

  void close_braceless() {
    while (!stack.empty() && stack.back().braceless) close_top();
  }

  // The end of a statement closes the braceless constructs around it; a
  // '}' closes its block and then those. The records one such end adds
  // are the constructs an else after it may belong to, innermost first.
  void close_after_statement() {
    closed_from = f->nstatements;
    close_braceless();
  }
  void close_block() {
    closed_from = f->nstatements;
    close_top();
    close_braceless();
  }

  void rewind() {
    file->position = file->mark;
    file->line = file->saved_line;
  }

  // The file moved past the next '{', the lines on the way counted.
  void past_brace() {
    file->Seek('{');
    if (file->position < file->end) file->position++;
  }

  // Whether, after the head that ends where the file stands, another
  // statement comes before the block's '{' (if (a) for (...) {, else
  // if (b) {): that statement is the head's braceless body, and the block
  // is its own.
  bool statement_before_brace() const {
    int i = file->position;
    while (i < file->end && strchr(" \t\r\n", file->text[i])) i++;
    return i < file->end && file->text[i] != '{';
  }

  // After an if, for or while head: a braceless body or a braced block.
  bool body() {
    bool braceless = RSScript::rs_single_op_following(file);
    if (!braceless) {
      RSScript::rs_seek_end_condition(file);
      braceless = statement_before_brace();
    }
    stack.back().braceless = braceless;
    rewind();
    if (braceless) {
      RSScript::rs_seek_end_condition(file);
    } else {
      past_brace();
    }
    return read_pending();
  }

  std::string condition(const std::string& s) {
    char* inner = f->rs_str_return_parentheses(s.c_str());
    return inner ? cleaned(inner) : std::string("\x01");
  }

  static bool end_record(int kind) {
    return kind == ST_END_IF || kind == ST_END_FOR || kind == ST_END_WHILE || kind == ST_END_SWITCH;
  }

  // Opens again the braceless construct that end record `r` closed.
  bool reopen(const OperationScaned& r, bool else_body) {
    if (r.kind == ST_END_IF) return push(ST_END_IF, "", true, else_body);
    return push(r.kind, r.text2 ? r.text2 : "", true);
  }

  int do_else(const std::string& s) {
    OperationScaned* rec = f->program->scratch_statements;
    ends_else.resize(size_t(f->nstatements), 0);
    // The end records the last statement (or '}') closed together, the
    // innermost construct first: its own block, then the braceless ones
    // around it, loops among them. The else belongs to the innermost of
    // their ifs that has no else yet, as in C; the constructs around that
    // if are open again, to be closed after the else.
    const int k = f->nstatements - 1;
    int target = closed_from >= 0 && closed_from <= k ? closed_from : k + 1;
    for (int i = target; i <= k; i++)
      if (!end_record(rec[i].kind)) target = k + 1;
    while (target <= k && (rec[target].kind != ST_END_IF || ends_else[size_t(target)])) target++;
    if (target > k) {
      AddDebug("no if matching else...", s.c_str());
      return 0;
    }
    for (int i = k; i > target; i--)
      if (!reopen(rec[i], ends_else[size_t(i)] != 0)) return 0;
    for (int i = target + 1; i < f->nstatements; i++) FreeStatement(rec[i]);
    rec[target].kind = ST_ELSE;
    f->nstatements = target + 1;
    bool braceless = RSScript::rs_single_op_following(file);
    if (!braceless) {
      RSScript::rs_seek_end_else(file);
      braceless = statement_before_brace();
    }
    if (!push(ST_END_IF, "", braceless, true)) return 0;
    rewind();
    if (braceless) {
      RSScript::rs_seek_end_else(file);
    } else {
      past_brace();
    }
    return read_pending() ? 1 : 0;
  }

  int do_while(const std::string& s) {
    std::string c = condition(s);
    if (c == "\x01") {
      AddDebug("syntax error...", s.c_str());
      return 0;
    }
    f->AddOperation(ST_WHILE, nullptr, c.c_str(), nullptr);
    if (!push(ST_END_WHILE, c, false)) return 0;
    return body() ? 1 : 0;
  }

  int do_if(const std::string& s) {
    std::string c = condition(s);
    if (c == "\x01") {
      AddDebug("syntax error...", s.c_str());
      return 0;
    }
    if (calls(c, f->name, COND_DELIMS)) f->recursive = 1;
    f->AddOperation(ST_IF, nullptr, c.c_str(), nullptr);
    if (!push(ST_END_IF, "", false)) return 0;
    return body() ? 1 : 0;
  }

  // A statement that starts with the word of a block head or a label is
  // that head or label, whatever words its body holds (if (x) for (...)
  // ...; is an if whose body is a for). The other statements are told by
  // the words they hold.
  int head_first(const std::string& s) {
    const char* head = script_detail::LeadingHead(s);
    if (!head) return -1;
    if (strcmp(head, "if") == 0) return do_if(s);
    if (strcmp(head, "switch") == 0) return do_switch(s);
    if (strcmp(head, "case") == 0 || strcmp(head, "default") == 0)
      return do_label(s, s.find_first_not_of(" \t\r\n"), head[0] == 'd');
    if (strcmp(head, "for") == 0) return do_for(s);
    if (strcmp(head, "while") == 0) return do_while(s);
    return do_else(s);
  }

  // The variable a for loop's step assigns (i in i++, ++i, i += 2 and
  // t[k] in t[k] = t[k] + 1), empty when the step starts with none.
  static std::string step_variable(const std::string& step) {
    size_t from = step.compare(0, 2, "++") == 0 || step.compare(0, 2, "--") == 0 ? 2 : 0, to = from;
    int depth = 0;
    for (; to < step.size(); to++) {
      const char c = step[to];
      if (c == '[') depth++;
      else if (c == ']') depth--;
      else if (depth == 0 && !script_detail::name_char(c)) break;
    }
    return step.substr(from, to - from);
  }

  // for (; test; step), for (;;) and the like: C's loop without a start.
  // With no step it is a while loop (for (;;) one that only a break
  // leaves); with one it is the for loop that starts its variable where
  // it stands (i = i). -1 when the head has a start.
  int for_without_start(const std::string& head) {
    const size_t first = head.find(';');
    if (head.empty() || head[0] != ';') return -1;
    const size_t second = head.find(';', first + 1);
    if (second == std::string::npos) return -1;
    const std::string cond = head.substr(first + 1, second - first - 1), step = head.substr(second + 1);
    if (step.empty()) {
      const std::string c = cond.empty() ? "1" : cond;
      f->AddOperation(ST_WHILE, nullptr, c.c_str(), nullptr);
      if (!push(ST_END_WHILE, c, false)) return 0;
      return body() ? 1 : 0;
    }
    const std::string var = step_variable(step);
    f->AddOperation2(ST_FOR, step.c_str(), var.c_str(), var.c_str(), cond.c_str());
    if (!push(ST_END_FOR, var, false)) return 0;
    return body() ? 1 : 0;
  }

  int do_for(const std::string& s) {
    char* inner = f->rs_str_return_parentheses(s.c_str());
    if (inner) {
      if (const int read = for_without_start(cleaned(inner)); read >= 0) return read;
    }
    char *var = nullptr, *init = nullptr, *cond = nullptr, *step = nullptr;
    if (!inner || !f->rs_scan_fornext(cleaned(inner).c_str(), &var, &init, &cond, &step)) {
      // A head the C forms' check told (for (k = 0, k < 3, k++)) gets no
      // second report; the reading stops there all the same.
      if (!told) AddDebug("syntax error...", s.c_str());
      free(var);
      free(init);
      free(cond);
      free(step);
      return 0;
    }
    f->AddOperation2(ST_FOR, step, var, init, cond);
    std::string v = var;
    free(var);
    free(init);
    free(cond);
    free(step);
    if (!push(ST_END_FOR, v, false)) return 0;
    return body() ? 1 : 0;
  }

  // A break leaves the innermost loop or switch open around it (the
  // compiler finds which); one outside every loop and switch, or words
  // around it, would leave nothing and are refused where the break stands.
  int do_break(const std::string& s) {
    const size_t at = s.find("break");
    if (trimmed(s) != "break;") {
      report_at(at, "syntax error: a break is a statement of its own...", trimmed(s));
      return 1;
    }
    const bool within = std::any_of(stack.begin(), stack.end(), [](const Entry& e) {
      return e.closing == ST_END_FOR || e.closing == ST_END_WHILE || e.closing == ST_END_SWITCH;
    });
    if (!within) {
      report_at(at, "break outside a loop or switch...", "break;");
      return 1;
    }
    f->AddOperation(ST_BREAK, nullptr, nullptr, nullptr);
    close_after_statement();
    return 1;
  }

  // Whether the statement starts with a case or a default label.
  static bool starts_label(const std::string& s, bool& is_default) {
    const char* head = script_detail::LeadingHead(s);
    if (!head || (strcmp(head, "case") != 0 && strcmp(head, "default") != 0)) return false;
    is_default = head[0] == 'd';
    return true;
  }

  // The switch whose own block a case or default label stands in: the
  // innermost construct open, past blocks of their own. Null when a loop
  // or an if stands between, or no switch is open (`open` tells which).
  Entry* label_switch(bool& open) {
    open = std::any_of(stack.begin(), stack.end(), [](const Entry& e) { return e.closing == ST_END_SWITCH; });
    for (auto e = stack.rbegin(); e != stack.rend(); ++e) {
      if (e->closing == ST_END_SWITCH) return &*e;
      if (e->closing != BARE_BLOCK) return nullptr;
    }
    return nullptr;
  }

  // A case or default label whose word starts at `at`: its record, then
  // what follows its colon on the line (case 1: m = 5;) as the case's
  // first statement. A label a switch cannot jump to as C does is refused
  // where it stands.
  int do_label(const std::string& s, size_t at, bool is_default) {
    const size_t colon = s.find(':', at);
    if (colon == std::string::npos) {
      AddDebug("syntax error...", s.c_str());
      return 1;
    }
    const std::string label = trimmed(s.substr(at, colon + 1 - at));
    const std::string word = is_default ? "default" : "case";
    bool open = false;
    Entry* owner = label_switch(open);
    if (!owner) {
      const std::string why =
          open ? "a " + word + " label stands in its switch's own block, not in a loop or an if inside it..."
               : word + " label outside a switch...";
      report_at(at, why.c_str(), label);
      return 1;
    }
    const std::string value = trimmed(s.substr(at + word.size(), colon - at - word.size()));
    if (is_default) {
      if (!value.empty()) {
        report_at(at, "syntax error: a default label is default: alone...", label);
        return 1;
      }
      if (owner->has_default) {
        report_at(at, "a switch has one default label...", label);
        return 1;
      }
      owner->has_default = true;
      f->AddOperation(ST_DEFAULT, nullptr, nullptr, nullptr);
    } else {
      if (value.empty()) {
        report_at(at, "syntax error: a case label needs its value...", label);
        return 1;
      }
      f->AddOperation(ST_CASE, nullptr, cleaned(value).c_str(), nullptr);
    }
    return rest_of_line(s, colon + 1);
  }

  // The statement after a label on its line, its places counted from the
  // label's statement.
  int rest_of_line(const std::string& s, size_t from) {
    const std::string rest = s.substr(from);
    if (trimmed(rest).empty()) return 1;
    const size_t kept = base;
    base += from;
    const int read = starts_block(rest) ? open_block() : classify(rest);
    base = kept;
    return read;
  }

  static bool starts_block(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    return a != std::string::npos && s[a] == '{';
  }

  // A block of its own ({ ... } as a statement, or after a label): its
  // statements are read as those around it, its '}' closes it alone.
  int open_block() {
    if (!push(BARE_BLOCK, "", false)) return 0;
    rewind();
    past_brace();
    return read_pending() ? 1 : 0;
  }

  // A switch head: its value, then its block, which must follow the head's
  // ')' (on its line or the next); its first statement is read next. A
  // head without its value or its block stops the reading: the braces
  // after it would pair with the wrong constructs.
  int do_switch(const std::string& s) {
    const std::string value = condition(s);
    if (value == "\x01") {
      AddDebug("bad argument...", s.c_str());
      return 0;
    }
    rewind();
    RSScript::rs_seek_end_condition(file);
    if (statement_before_brace()) {
      report_at(s.find("switch"), "syntax error: a switch's cases stand in a block { } after its head...",
                trimmed(s));
      return 0;
    }
    f->AddOperation(ST_SWITCH, nullptr, value.c_str(), nullptr);
    if (!push(ST_END_SWITCH, "", false)) return 0;
    past_brace();
    return read_pending() ? 1 : 0;
  }

  int do_struct(const std::string& s) {
    int last_semi = RSScript::rs_str_char_from(s.c_str(), static_cast<int>(s.size()), ';');
    if (last_semi < 0) {
      AddDebug("structure definition inside function...", s.c_str());
      return 0;
    }
    size_t start = s.find_last_of(" =", last_semi);
    start = start == std::string::npos ? 0 : start + 1;
    std::string var = s.substr(start, last_semi - start);
    std::string line = s.substr(0, s.find(';'));
    int count = 1;
    size_t br = var.find('[');
    std::string name = var;
    if (br != std::string::npos) {
      if (sscanf(var.c_str() + br, "[%d]", &count) != 1) count = 0;
      name = var.substr(0, br);
    }
    if (f->QuelleVariable(name.c_str()) >= 0) {
      AddDebug("redefinition of variable", name.c_str());
      return 0;
    }
    if (f->QuelleVariableGlobale(name.c_str()) >= 0) {
      AddDebug("redefinition of variable (conflict)", name.c_str());
      return 0;
    }
    std::string before = line.substr(0, start);
    while (!before.empty() && (before.back() == ' ' || before.back() == '\t')) before.pop_back();
    size_t tstart = before.find_last_of(" \t");
    std::string type = tstart == std::string::npos ? before : before.substr(tstart + 1);
    if (count < 1 || count > SCRIPT_MAX_ELEMENTS) {
      AddDebug2("error defining struct array...", line.c_str());
      return 1;
    }
    f->NewStruct(name.c_str(), type.c_str(), count);
    return 1;
  }

  int do_assignment(const std::string& s) {
    if (calls(s, f->name, ASSIGN_DELIMS)) f->recursive = 1;
    std::string c = cleaned(s);
    int op = RSScript::rs_str_return_operator(c.c_str());
    if (op < SOP_FIRST_STATEMENT) return 1;
    const bool step = op == 6 || op == 7;
    // ++v; steps the variable after its operator, as v++; does.
    const bool prefix = step && c.compare(0, 2, sOP[op]) == 0;
    char* left = prefix ? script_detail::copy_name(c.substr(2, c.find(';') - 2).c_str())
                        : RSScript::rs_str_return_operator_left(c.c_str());
    char* right = step ? script_detail::copy_name("") : RSScript::rs_str_return_operator_right(c.c_str());
    if (op != 13) f->AddOperation(ST_ASSIGN, left ? left : "", sOP[op], right ? right : "");
    free(left);
    free(right);
    close_after_statement();
    return 1;
  }

  int classify(const std::string& s) {
    if (const int head = head_first(s); head >= 0) return head;
    if (outside(s, "switch ")) return do_switch(s);
    if (outside(s, "case ")) return do_label(s, s.find("case "), false);
    if (outside(s, "break;")) return do_break(s);
    if (outside(s, "for ") || outside(s, "for(")) return do_for(s);
    if (outside(s, "while")) return do_while(s);
    if (outside(s, "else")) return do_else(s);
    if (outside(s, "if ")) return do_if(s);
    if (outside(s, "return ") || outside(s, "return;")) {
      if (f->parallel) {
        AddDebug("parallels can not return a value", s.c_str());
        return 0;
      }
      std::string cut = s.substr(0, s.find(';'));
      size_t at = cut.find("return");
      std::string value = at == std::string::npos || at + 7 > cut.size() ? "" : cut.substr(at + 7);
      value = cleaned(value);
      if (calls(value, f->name, COND_DELIMS)) f->recursive = 1;
      f->AddOperation(ST_RETURN, nullptr, nullptr, value.c_str());
      close_after_statement();
      return 1;
    }
    bool paren = RSScript::rs_str_matchg(s.c_str(), "(");
    bool assign = RSScript::rs_str_test_operateur(s.c_str()) >= 0;
    if (!paren || assign) {
      if (RSScript::Definition(s.c_str())) {
        if (has(s, "sizeof")) AddDebug2("you can not use 'sizeof' here...", s.c_str());
        else f->rs_function_get_def(file, f);
        prev.clear();
        return 1;
      }
      if (assign) return do_assignment(s);
      if (has(s, "struct ")) return do_struct(s);
      bool ignorable = RSScript::rs_str_text_void(s.c_str()) || RSScript::rs_str_is_end(s.c_str()) ||
                       RSScript::rs_str_is_begin(s.c_str()) || s == ";" || s.empty();
      if (!ignorable) AddDebug2("definition syntax error...", s.c_str());
      return 1;
    }
    if (RSScript::rs_str_char(s.c_str(), ';') < 0) {
      AddDebug2("missing semicolon...", s.c_str());
      return 0;
    }
    if (f->name && *f->name && has(s, f->name)) f->recursive = 1;
    f->AddOperation(ST_CALL, nullptr, s.c_str(), nullptr);
    close_after_statement();
    return 1;
  }

  // A statement holding '}' at depth above 0.
  int closing_braces() {
    std::string s;
    while (true) {
      close_block();
      rewind();
      file->Seek('}');
      if (file->position < file->end) file->position++;
      Next n = next(s);
      if (n == TOO_LONG) return 0;
      if (n == END) {
        has_pending = false;
        prev.clear();
        return 1;
      }
      if (!(outside(s, "}") && !stack.empty())) break;
    }
    prev.clear();
    pending = s;
    pending_line = file->saved_line + 1;
    pending_place = last;
    has_pending = true;
    return 1;
  }

  // Line (as the reports print it) and column (from 1) of byte `offset`
  // of the statement of this round.
  void place(size_t offset, int& line, int& column) const {
    int at = current.start + static_cast<int>(offset);
    if (at > file->end) at = file->end;
    line = current.line;
    for (int i = current.start; i < at; i++) line += file->text[i] == '\r';
    column = file->SourceColumn(at);
  }

  void report_at(size_t offset, const char* message, const std::string& text) const {
    int line = 0, column = 0;
    place(base + offset, line, column);
    AddDebugAt(line, column, message, text.c_str());
  }

  static std::string trimmed(const std::string& t) {
    const size_t a = t.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    return t.substr(a, t.find_last_not_of(" \t\r\n") - a + 1);
  }

  // A bracket that does not pair (found as the statement was read): told
  // at the bracket, and the statement read with its brackets paired.
  void bracket_fault(const std::string& raw, std::string& s) const {
    const size_t at = size_t(current.bracket);
    if (!current.open) {
      report_at(at, "syntax error: ')' without its '('...", ")");
      if (trimmed(s).empty() || trimmed(s).back() != ';') s += ";";
      return;
    }
    const size_t semi = raw.find_last_of(';');
    std::string inside = at < raw.size() ? raw.substr(at, semi == std::string::npos || semi < at ? std::string::npos : semi - at) : "(";
    report_at(at, "syntax error: '(' without its ')'...", trimmed(inside.substr(0, inside.find_first_of("\r\n"))));
    int unclosed = 0;
    QuoteScan q;
    for (char c : s) {
      if (q.quoted(c)) continue;
      if (c == '(') unclosed++;
      else if (c == ')') unclosed--;
    }
    if (unclosed > 0) {
      const size_t end = s.find_last_not_of(" \t\r\n;");
      s.insert(end == std::string::npos ? s.size() : end + 1, std::string(size_t(unclosed), ')'));
    }
    if (wants_semicolon(s)) s += ";";
  }

  // A '[' that no ']' closes, or a ']' that closes nothing (in a
  // declaration, in its values: its own brackets are its dimensions).
  bool index_fault(const std::string& raw, bool declaration) const {
    size_t from = 0;
    if (declaration) {
      const int eq = RSScript::rs_str_char_gui(raw.c_str(), '=');
      if (eq < 0) return false;
      from = size_t(eq) + 1;
    }
    bool open = false;
    const int at = script_detail::UnpairedIndexBracket(raw.c_str() + from, open);
    if (at < 0) return false;
    const size_t bracket = from + size_t(at);
    if (!open) {
      report_at(bracket, "syntax error: ']' without its '['...", "]");
      return true;
    }
    const std::string inside = raw.substr(bracket, raw.find_first_of(");\r\n", bracket) - bracket);
    report_at(bracket, "syntax error: '[' without its ']'...", trimmed(inside));
    return true;
  }

  // Two operands with only blanks (or nothing) between them; in a
  // declaration only its values are read, its words stand side by side.
  bool operands_fault(const std::string& raw, bool declaration) const {
    const int meet = declaration ? script_detail::InitializerOperandsMeet(raw.c_str())
                                 : script_detail::OperandsMeet(raw.c_str());
    if (meet < 0) return false;
    report_at(size_t(meet), OPERANDS_MEET, script_detail::TokenAt(raw.c_str(), size_t(meet)));
    return true;
  }

  // A "++" or "--" anywhere but in a statement of its own or a for step.
  bool step_fault(const std::string& raw) const {
    const int at = script_detail::StepInExpression(raw.c_str());
    if (at < 0) return false;
    report_at(size_t(at), STEP_IN_EXPRESSION, raw.substr(size_t(at), 2));
    return true;
  }

  // A statement that ends its line without its ';' (block heads, labels
  // and braces end without one): told where the ';' is due, and the
  // statement read with it.
  static bool wants_semicolon(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n"), z = s.find_last_not_of(" \t\r\n");
    if (a == std::string::npos || strchr(";{}:", s[z])) return false;
    const std::string_view first = std::string_view(s).substr(a, s.find_first_of(" \t(", a) - a);
    for (std::string_view k : {"if", "else", "while", "for", "switch", "case"})
      if (first == k) return false;
    return !RSScript::IsAFonctionDefined(s.c_str());
  }

  bool semicolon_fault(const std::string& raw, std::string& s) const {
    if (!wants_semicolon(s)) return false;
    const size_t a = s.find_first_not_of(" \t\r\n"), z = s.find_last_not_of(" \t\r\n");
    report_at(script_detail::StatementEnd(raw.c_str()), "missing semicolon...", s.substr(a, z - a + 1));
    s += ";";
    return true;
  }

  // A statement the classification finds to be nothing it knows (no
  // keyword, call, assignment, declaration or structure): its one report
  // is "definition syntax error...", which the classification makes.
  static bool unknown_statement(const std::string& s) {
    if (has(s, "struct ")) return false;
    for (const char* k : {"switch ", "case ", "break;", "for ", "for(", "while", "else", "if ", "return ", "return;"})
      if (outside(s, k)) return false;
    // An assignment without its ';' is told as a missing ';'.
    return !outside(s, "(") && RSScript::rs_str_test_operateur((s + ";").c_str()) < 0 &&
           !RSScript::Definition(s.c_str());
  }

  // A C form the language lacks, told at its place. The statement is
  // read on as well as it can be: a continue and a do ... while are left
  // out, and the variable a for head declares is made, so that nothing
  // after them is told as a fault of its own.
  bool missing_form(const std::string& raw, std::string& s, bool declaration) {
    std::string code = raw;
    script_detail::cut_comments_both(code.data(), false);
    code.resize(strlen(code.c_str()));
    const script_detail::MissingForm m = script_detail::FindMissingForm(code, declaration);
    if (m.message.empty()) return false;
    report_at(m.at, m.message.c_str(), m.shown);
    using script_detail::Form;
    if (m.form == Form::CONTINUE || (m.form == Form::TYPE && !declaration)) {
      s.clear();
    } else if (m.form == Form::DO_WHILE) {
      skip_to(static_cast<int>(script_detail::DoWhileEnd(file->text, size_t(current.start) + m.at, size_t(file->end))));
      s.clear();
    } else if (m.form == Form::FOR_DECLARATION) {
      for_declaration(s, m.shown);
    }
    return true;
  }

  // Moves the file on to `to` (never back), counting the lines passed.
  void skip_to(int to) {
    for (; file->position < to && file->position < file->end; file->position++)
      file->line += file->text[file->position] == '\r';
  }

  // for (int i = 0; ...): the head read without its type word, and i made
  // an int local when no variable has its name.
  void for_declaration(std::string& s, const std::string& shown) {
    const size_t type_end = shown.find_first_of(" \t");
    const std::string name = cleaned(shown.substr(type_end == std::string::npos ? shown.size() : type_end));
    const size_t at = s.find(shown);
    if (at != std::string::npos) s.replace(at, shown.size(), name);
    if (!name.empty() && f->QuelleVariable(name.c_str()) < 0 && f->QuelleVariableGlobale(name.c_str()) < 0)
      f->NewVar(name.c_str(), VAR_INT);
  }

  // The syntax faults of a statement as written (`raw`, before its
  // comment is cut and its character literals become numbers). Each is
  // reported once, where it is; the statement is still read (mended as
  // each fault says) so that the faults after it are found, and its
  // compile reports nothing more of it. True when one was found.
  bool syntax_faults(const std::string& raw, std::string& s) {
    if (current.bracket >= 0) {
      bracket_fault(raw, s);
      return true;
    }
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos || s[a] == '#' || has(s, "struct ")) return false;
    const bool declaration = RSScript::Definition(s.c_str());
    const bool unknown = unknown_statement(s);
    if (!unknown && index_fault(raw, declaration)) return true;
    if (missing_form(raw, s, declaration)) return true;
    if (unknown) return false;
    if (operands_fault(raw, declaration)) return true;
    if (step_fault(raw)) return true;
    return !declaration && semicolon_fault(raw, s);
  }

  // A name holding the keyword the reader takes its statement for: told
  // once, at the name, and the statement left out (it still ends the
  // braceless constructs it is the body of).
  bool keyword_name_fault(const std::string& raw, std::string& s) {
    const script_detail::KeywordName k = script_detail::FindKeywordInName(s);
    if (k.message.empty()) return false;
    const size_t at = raw.find(k.name);
    report_at(at == std::string::npos ? k.at : at, k.message.c_str(), k.name);
    s.clear();
    prev.clear();
    close_after_statement();
    return true;
  }

  // A quoted text or character its line ends before it closes: told once,
  // at its quote, and the statement left out.
  bool quote_fault(std::string& s) {
    std::string message, shown;
    const int at = script_detail::QuoteFault(s.c_str(), &message, &shown);
    if (at < 0) return false;
    report_at(size_t(at), message.c_str(), trimmed(shown));
    s.clear();
    prev.clear();
    close_after_statement();
    return true;
  }

  // A '#' that starts its line comments out the whole line, as the
  // program's top level reads it; one after code on its line is refused
  // (C refuses it too), and the rest of its line is not read either way.
  void hash_comment(const std::string& raw) {
    const int at = script_detail::HashOutsideQuotes(raw.c_str());
    if (at < 0) return;
    if (!script_detail::LineStartsAt(file->text, size_t(current.start + at))) {
      const std::string rest = raw.substr(size_t(at), raw.find_first_of("\r\n", size_t(at)) - size_t(at));
      report_at(size_t(at), script_detail::HASH_AFTER_CODE, trimmed(rest + line_rest()));
    }
    skip_line_rest();
  }

  // The text from the file's position to its line end, and the move there.
  std::string line_rest() const {
    if (file->position > 0 && file->text[file->position - 1] == '\r') return "";
    int i = file->position;
    while (i < file->end && file->text[i] != '\r' && file->text[i] != '\n') i++;
    return std::string(file->text + file->position, size_t(i - file->position));
  }
  void skip_line_rest() { file->position += static_cast<int>(line_rest().size()); }

  // The offset of a directive that starts its line, the statement
  // standing alone there; npos for none.
  size_t directive_at(const std::string& raw) const {
    const script_detail::DirectiveLine d = script_detail::ReadDirective(raw.c_str());
    if (d.word == script_detail::DirectiveWord::NONE ||
        !script_detail::LineStartsAt(file->text, size_t(current.start) + d.at))
      return std::string::npos;
    return d.at;
  }

  // A directive line of the body. Its conditions are read here; a #define
  // or #include line is read by the program's preprocessor as at the top
  // level: a define holds from the next line on, an included text is read
  // in the line's place. A #class line, and any of them where no program
  // text is being read (a function compiled while the script runs), is
  // refused at its place.
  int body_directive(const std::string& raw, size_t at) {
    std::string line = raw.substr(at) + line_rest();
    skip_line_rest();
    script_detail::cut_comments(line.data(), true);
    line = trimmed(line.c_str());
    const script_detail::DirectiveLine d = script_detail::ReadDirective(line.c_str());
    if (script_detail::IsCondition(d.word)) {
      conditions.Read(d, line, current.start + static_cast<int>(at), current.line, file);
      return 1;
    }
    ScriptDirectives* pre = f->program ? f->program->directives : nullptr;
    const std::string word = line.substr(0, line.find_first_of(" \t\""));
    if (!pre || word == "#class") {
      report_at(at, (word + " inside a function is not read: put it before the function...").c_str(), line);
      return 1;
    }
    return pre->Directive(line.c_str()) ? 1 : 0;
  }

  int round(bool& done) {
    std::string s;
    if (has_pending) {
      s = pending;
      has_pending = false;
      position_in_script_debug = pending_line;
      current = pending_place;
    } else {
      // The file counts the line ends it has passed; the diagnostics count
      // lines from 1 (and print one less, for the wrapper's first line).
      position_in_script_debug = file->line + 1;
      Next n = next(s);
      if (n == TOO_LONG) return 0;
      if (n == END) return 1;
      current = last;
    }
    const std::string raw = s;
    if (const size_t at = directive_at(raw); at != std::string::npos) return body_directive(raw, at);
    hash_comment(raw);
    script_detail::cut_comments_both(s.data(), false);
    s.resize(strlen(s.c_str()));
    if (quote_fault(s)) return 1;
    RSScript::cnv_char_from_apostrophes(s.data());
    s.resize(strlen(s.c_str()));
    prev = s;
    if (!s.empty() && current.bracket < 0) {
      static const char* const balance[] = {"", "hooks missing ???", "quote missing ???",
                                            "apostrophe missing ???", "bracket missing ???"};
      int bad = RSScript::BadUseFunction(s.c_str());
      if (bad < 0) {
        AddDebug(balance[-bad], s.c_str());
        return 0;
      }
    }
    if (RSScript::IsAFonctionDefined(s.c_str())) {
      AddDebug("brace missing ???", s.c_str());
      return 0;
    }
    if (starts_block(s)) return open_block();
    if (outside(s, "}") && !stack.empty()) {
      // A label before the '}' (case 5: }) is read first: the switch may
      // jump to it, past its default.
      if (bool is_default = false; starts_label(s, is_default)) {
        const size_t colon = s.find(':'), brace = s.find('}');
        if (colon < brace && !do_label(s.substr(0, colon + 1), s.find_first_not_of(" \t\r\n"), is_default)) return 0;
      }
      return closing_braces();
    }
    // C's empty statement: a ';' alone is the body of the head before it
    // (for (...); while (...); if (...); else ;).
    if (trimmed(s) == ";") {
      close_after_statement();
      return 1;
    }
    if (keyword_name_fault(raw, s)) return 1;
    const bool reported = syntax_faults(raw, s);
    told = reported;
    prev = s;
    (void)done;
    const int first = f->nstatements;
    const int read = classify(s);
    for (int k = first; reported && k < f->nstatements; k++) f->program->scratch_statements[k].reported = 1;
    return read;
  }
};

// The executor keeps 16 levels of for and of while loops per run: deeper
// loops are refused here with their line instead of misbehaving at run
// time.
bool CheckLoopNesting(const OperationScaned* s, int n) {
  int fors = 0, whiles = 0;
  for (int i = 0; i < n; i++) {
    switch (s[i].kind) {
      case ST_FOR: fors++; break;
      case ST_END_FOR: fors--; break;
      case ST_WHILE: whiles++; break;
      case ST_END_WHILE: whiles--; break;
      default: continue;
    }
    if (fors > 16 || whiles > 16) {
      position_in_script_debug = s[i].line;
      AddDebug("too many nested loops (16 at most)...", s[i].kind == ST_FOR ? "for" : "while");
      return false;
    }
  }
  return true;
}

}  // namespace

bool RSScript::rs_next(VirtualTextFile* file, char terminator, char* buffer, int size) {
  file->mark = file->position;
  file->saved_line = file->line;
  file->cut = false;
  buffer[0] = 0;
  QuoteScan q;
  int depth = 0;
  int n = 0;
  while (file->position < file->end) {
    char c = file->text[file->position++];
    if (c == '\r') file->line++;
    if (!q.quoted(c)) depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    if ((depth == 0 || q.unterminated) && (c == '\r' || c == '\n')) {
      buffer[n] = 0;
      return true;
    }
    if (c == terminator && q.outside() && depth == 0) {
      if (n >= size - 1) {
        file->cut = true;
        return false;
      }
      buffer[n++] = c;
      buffer[n] = 0;
      return true;
    }
    // The statement and its terminator must fit: past size - 2 characters
    // the statement is too long and is refused, never cut.
    if (n >= size - 2) {
      buffer[n] = 0;
      file->cut = true;
      return false;
    }
    buffer[n++] = c;
  }
  buffer[n] = 0;
  return false;
}

bool RSScript::rs_single_op_following(VirtualTextFile* file) {
  int depth = 0;
  QuoteScan q;
  bool result = false;
  for (int i = file->mark; i < file->end; i++) {
    char c = file->text[i];
    const bool quoted = q.quoted(c);
    if (!quoted) depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    // A ';' or '{' in a character literal (c == '{') is no body's.
    if (depth == 0 && !quoted && (c == ';' || c == '{')) {
      result = c == ';';
      break;
    }
  }
  return result;
}

void RSScript::rs_seek_end_condition(VirtualTextFile* file) {
  file->position = file->mark;
  file->line = file->saved_line;
  file->Seek('(');
  int depth = 0;
  while (file->position < file->end) {
    const int at = file->position;
    const char c = file->text[at];
    if (c == '\r') file->line++;
    // A quoted text or character is passed whole, within its line.
    file->position += script_detail::source_unit_width(file->text, at, file->end);
    if (c == '(') depth++;
    else if (c == ')' && --depth == 0) return;
  }
}

void RSScript::rs_seek_end_else(VirtualTextFile* file) {
  file->position = file->mark;
  file->line = file->saved_line;
  while (file->position + 4 <= file->end) {
    if (memcmp(file->text + file->position, "else", 4) == 0) {
      file->position += 4;
      return;
    }
    if (file->text[file->position] == '\r') file->line++;
    file->position++;
  }
  file->position = file->end;
}

bool RSScript::rs_scan_fornext(const char* head, char** var, char** init, char** cond, char** step) {
  while (*head == ' ' || *head == '\t') head++;
  const char* eq = strchr(head, '=');
  if (!eq) return false;
  const char* semi1 = strchr(eq + 1, ';');
  if (!semi1) return false;
  const char* semi2 = strchr(semi1 + 1, ';');
  if (!semi2) return false;
  *var = script_detail::text_block(head, eq - head);
  *init = script_detail::text_block(eq + 1, semi1 - eq - 1);
  *cond = script_detail::text_block(semi1 + 1, semi2 - semi1 - 1);
  // The step clause whole, as written after the second ';': the compile
  // reads how it steps (ScriptForStep).
  *step = script_detail::text_block(semi2 + 1);
  return true;
}

void RSScript::cnv_char_from_apostrophes(char* text) {
  if (!text) return;
  CharLiteralsAsNumbers(text);
}

bool RSScript::IsAFonctionDefined(const char* text) {
  if (!text || strchr(text, '=') || !strstr(text, "()")) return false;
  for (const char* w : {"void", "int", "float"}) {
    size_t n = strlen(w);
    for (const char* p = strstr(text, w); p; p = strstr(p + 1, w)) {
      bool before = p == text || p[-1] == ' ' || p[-1] == '\t';
      bool after = p[n] == ' ' || p[n] == '\t';
      if (before && after) return true;
    }
  }
  return false;
}

int Fonction::ReadFonctionFromFile(VirtualTextFile* file, const char* list) {
  const char* ptext = list ? list : "";
  if (strcmp(param_text, ptext) != 0) {
    if (strlen(ptext) >= SCRIPT_PARAM_TEXT) {
      AddDebug("error defining function...", name);
      return 0;
    }
    memcpy(param_text, ptext, strlen(ptext) + 1);
  }
  if (!locals) locals = new Variable[program ? program->local_capacity : SCRIPT_MAX_LOCALS];
  if (!program) return 0;
  if (!program->ScratchStatements(1)) return 0;
  for (int i = 0; i < program->scratch_used; i++) FreeStatement(program->scratch_statements[i]);
  program->scratch_used = 0;
  function_in_script_debug = name;
  if (!*param_text) {
    nparams = 0;
  } else if (const char* bracket = strchr(param_text, '[')) {
    // int sum(int a[], int n): a call passes values, never an array.
    const char* from = bracket;
    while (from > param_text && from[-1] != ',') from--;
    std::string piece(from, strcspn(from, ","));
    AddDebug("an array parameter is not part of this language: let the function read a global array...",
             Reader::trimmed(piece).c_str());
    return 0;
  } else if (!TraitementDefinitionDeParametres(this, param_text)) {
    AddDebug("error defining function...", name);
    return 0;
  }
  nstatements = 0;

  Reader r{this, file, {}, {}, {}, {}, 0, false, {}, 0, {}, {}, {}, 0, script_detail::ConditionalLines(&program->defines)};
  // Empty when the text ends at the function's header: the line was left
  // as the stack held it, and the brace test and its message read that.
  char line[256] = "";
  while (!file->AtEnd()) {
    line[0] = 0;
    file->GetS(line, sizeof line);
    if (RSScript::rs_str_matchg(line, "{")) break;
  }
  // Statements after the brace would be passed over, and a closing brace
  // there would end the body at once and leave the next lines to the
  // program reader: reading stops at that line, with it.
  if (text_after_brace(line)) {
    SetLineDebug(file->line);  // the line just read
    AddDebug("the opening brace of a function stands alone on its line", line);
    return 0;
  }
  r.prev = line;
  // The statements read go from the scratch table into the function.
  auto keep = [this]() {
    if (nstatements > 0 && !statements) {
      statements = new OperationScaned[nstatements];
      for (int i = 0; i < nstatements; i++) {
        statements[i] = program->scratch_statements[i];
        program->scratch_statements[i] = OperationScaned();
      }
    }
  };
  // A body that could not be read whole is kept with its open blocks
  // closed: it is compiled for its diagnostics, so the faults before the
  // one that stopped the reading are told too, and it never runs (the
  // program's reading stopped, and a program that stopped is not run).
  auto refuse = [&r, &keep]() {
    while (!r.stack.empty()) r.close_top();
    keep();
    return 0;
  };
  bool closed = false;
  while (true) {
    if (r.stack.empty() && RSScript::rs_str_matchg(r.prev.c_str(), "}")) {
      closed = true;
      break;
    }
    if (file->AtEnd() && !r.has_pending) break;
    bool done = false;
    if (!r.round(done)) return refuse();
  }
  r.conditions.Close(file);
  if (!closed || file->AtEnd()) {
    AddDebug("syntax error...", r.last_read.c_str());
    return refuse();
  }
  if (!CheckLoopNesting(program->scratch_statements, nstatements)) return refuse();
  keep();
  // A function that calls itself gets its frame tables now; the storage of
  // each frame is taken when a call first reaches its depth.
  if (recursive && !frames_locals) {
    frame_depth = 0;
    frames_locals = new Variable[static_cast<size_t>(SCRIPT_MAX_FRAMES) * (nlocals ? nlocals : 1)];
    frames_params = new Variable[static_cast<size_t>(SCRIPT_MAX_FRAMES) * (nparams ? nparams : 1)];
  }
  return 1;
}
