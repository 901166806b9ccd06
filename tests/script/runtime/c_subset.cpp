// Writing a program tree as a script and as C, the reducer's removals, and
// the generator of the common subset.
#include "tests/script/runtime/c_subset.h"

#include <cctype>
#include <set>

#include "tests/script/runtime/c_subset_gen.h"

namespace cc_diff {

namespace {

// ---------------------------------------------------------------- writing

struct Writer {
  bool c = false;
  std::string prefix;
  std::string out;

  std::string fill(const Code& code) const {
    const std::string& t = c ? code.c : code.s;
    std::string r;
    for (char ch : t) {
      if (ch == '@') {
        if (c) r += prefix;
      } else {
        r += ch;
      }
    }
    return r;
  }
  void lines(const Code& code, int indent) {
    const std::string t = fill(code);
    size_t at = 0;
    while (at < t.size()) {
      size_t end = t.find('\n', at);
      if (end == std::string::npos) end = t.size();
      out += std::string(static_cast<size_t>(indent) * 2, ' ') + t.substr(at, end - at) + "\n";
      at = end + 1;
    }
  }
  void statement(const Stmt& st, int indent) {
    lines(st.pre, indent);
    lines(st.text, indent);
    for (const Stmt::Part& part : st.parts) {
      lines(part.head, indent);
      for (const Stmt& inner : part.body) statement(inner, indent + 1);
    }
    if (!st.parts.empty()) out += std::string(static_cast<size_t>(indent) * 2, ' ') + "}\n";
    lines(st.tail, indent);
  }
};

void calls_of(const std::vector<Stmt>& body, std::set<std::string>& into) {
  for (const Stmt& st : body) {
    into.insert(st.calls.begin(), st.calls.end());
    for (const Stmt::Part& part : st.parts) calls_of(part.body, into);
  }
}

// The functions OPEN reaches: the reducer's removals leave others uncalled.
std::set<std::string> reached(const Program& p) {
  std::set<std::string> names = {"OPEN"};
  for (size_t round = 0; round < p.functions.size(); round++)
    for (const Function& f : p.functions)
      if (names.count(f.name)) calls_of(f.body, names);
  return names;
}

void write_functions(const Program& p, Writer& w) {
  const std::set<std::string> used = reached(p);
  for (const Function& f : p.functions) {
    if (!used.count(f.name)) continue;
    w.lines(f.header, 0);
    w.out += "{\n";
    for (const Decl& d : f.decls) w.lines(d.text, 1);
    for (const Stmt& st : f.body) w.statement(st, 1);
    w.out += "}\n";
  }
}

bool is_ident(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }

// Whether `text` holds `name` as a word of its own.
bool names(const std::string& text, const std::string& name) {
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const size_t end = at + name.size();
    if ((at == 0 || !is_ident(text[at - 1])) && (end >= text.size() || !is_ident(text[end]))) return true;
  }
  return false;
}

// Whether a statement other than the name's own initialisation names it.
bool named_in(const std::vector<Stmt>& body, const std::string& name) {
  for (const Stmt& st : body) {
    if (st.sets == name) continue;
    if (names(st.pre.s, name) || names(st.text.s, name) || names(st.tail.s, name)) return true;
    for (const Stmt::Part& part : st.parts)
      if (names(part.head.s, name) || named_in(part.body, name)) return true;
  }
  return false;
}

bool named_anywhere(const Program& p, const std::string& name) {
  for (const Function& f : p.functions)
    if (named_in(f.body, name)) return true;
  return false;
}

template <class Keep>
void keep_decls(std::vector<Decl>& decls, Keep keep) {
  std::vector<Decl> kept;
  for (const Decl& d : decls) {
    bool any = d.names.empty();  // a form's own: always kept
    for (const std::string& n : d.names) any = any || keep(n);
    if (any) kept.push_back(d);
  }
  decls = kept;
}

bool opens(const Stmt& st, const char* word) { return !st.parts.empty() && st.parts[0].head.s.rfind(word, 0) == 0; }

// A break outside the loops of these statements: hoisting them out of
// their loop would leave it with none.
bool loose_break(const std::vector<Stmt>& body) {
  for (const Stmt& st : body) {
    if (st.text.s == "break;") return true;
    if (opens(st, "for") || opens(st, "while")) continue;
    for (const Stmt::Part& part : st.parts)
      if (loose_break(part.body)) return true;
  }
  return false;
}

// Records `whole` with body[i] replaced by `by`, then puts the body back.
void candidate(std::vector<Stmt>& body, size_t i, const std::vector<Stmt>& by, const Program& whole,
               std::vector<Program>& out) {
  const std::vector<Stmt> kept = body;
  body.erase(body.begin() + static_cast<long>(i));
  body.insert(body.begin() + static_cast<long>(i), by.begin(), by.end());
  out.push_back(whole);
  body = kept;
}

// Each candidate of one body of `whole`: a statement removed, an else
// branch removed, or a block's statements in place of their compound
// statement (not a switch's: its case labels need it).
void removals_in(std::vector<Stmt>& body, const Program& whole, std::vector<Program>& out) {
  for (size_t i = 0; i < body.size(); i++) {
    const Stmt st = body[i];
    if (!st.required) candidate(body, i, {}, whole, out);
    for (size_t k = 0; k < st.parts.size(); k++) {
      if (!opens(st, "switch") && !loose_break(st.parts[k].body)) candidate(body, i, st.parts[k].body, whole, out);
      if (k > 0) {
        Stmt without = st;
        without.parts.erase(without.parts.begin() + static_cast<long>(k));
        candidate(body, i, {without}, whole, out);
      }
      removals_in(body[i].parts[k].body, whole, out);
    }
  }
}


}  // namespace

std::string ScriptText(const Program& p) {
  Writer w;
  for (const Decl& d : p.decls) w.lines(d.text, 0);
  write_functions(p, w);
  w.out += "int LOOP()\n{\n}\nint CLOSE()\n{\n}\n";
  return w.out;
}

std::string CText(const Program& p, const std::string& prefix) {
  Writer w;
  w.c = true;
  w.prefix = prefix;
  for (const Decl& d : p.decls) w.lines(d.text, 0);
  write_functions(p, w);
  w.out += "static void " + prefix + "print(void)\n{\n";
  for (const Global& g : p.printed) {
    const std::string v = prefix + g.name;
    if (g.text) {
      w.out += "  printf(\"" + g.name + " text %s\\n\", " + v + ");\n";
      continue;
    }
    const std::string type = g.is_float ? "float" : "int";
    const std::string put = g.is_float ? "(double)" : "";
    const std::string form = g.is_float ? "%.9g" : "%d";
    if (g.elements == 0) {
      w.out += "  printf(\"" + g.name + " " + type + " " + form + "\\n\", " + put + v + ");\n";
    } else {
      w.out += "  printf(\"" + g.name + " " + type + "[" + std::to_string(g.elements) + "]\");\n";
      w.out += "  for (int q = 0; q < " + std::to_string(g.elements) + "; q++) printf(\" " + form + "\", " + put + v + "[q]);\n";
      w.out += "  printf(\"\\n\");\n";
    }
  }
  w.out += "}\n";
  return w.out;
}

std::vector<Program> Removals(const Program& p) {
  std::vector<Program> out;
  Program whole = p;
  for (Function& f : whole.functions) removals_in(f.body, whole, out);
  return out;
}

Program Trimmed(const Program& p) {
  Program t = p;
  for (Function& f : t.functions) {
    keep_decls(f.decls, [&](const std::string& n) { return named_in(f.body, n); });
    std::vector<Stmt> body;
    for (const Stmt& st : f.body)
      if (st.sets.empty() || named_in(f.body, st.sets)) body.push_back(st);
    f.body = body;
  }
  keep_decls(t.decls, [&](const std::string& n) { return named_anywhere(t, n); });
  std::vector<Global> printed;
  for (const Global& g : t.printed)
    if (named_anywhere(t, g.name)) printed.push_back(g);
  t.printed = printed;
  return t;
}

Code Both(const std::string& text) {
  Code code;
  for (char ch : text)
    if (ch != '@') code.s += ch;
  for (size_t i = 0; i < text.size();) {
    const bool starts = (std::isdigit(static_cast<unsigned char>(text[i])) ||
                         (text[i] == '.' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))) &&
                        (i == 0 || !is_ident(text[i - 1]));
    if (!starts) {
      code.c += text[i++];
      continue;
    }
    size_t end = i;
    bool real = false;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) real |= text[end++] == '.';
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
      real = true;
      end++;
      if (end < text.size() && (text[end] == '-' || text[end] == '+')) end++;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) end++;
    }
    code.c += text.substr(i, end - i) + (real ? "f" : "");
    i = end;
  }
  return code;
}

// ---------------------------------------------------------------- generating

namespace {

const char* const FLOAT_LITERALS[] = {"0.5", "0.25", "1.5", "2.0", "2.5", "3.0", "0.75", "0.1", "0.3", "1.25", "7.0", "10.0"};
const char* const DIVISORS[] = {"2.0", "3.0", "0.5", "7.0", "4.0", "1.5", "0.1", "2", "3", "7"};
// The script reads no statement over 255 bytes; a head stays well below.
constexpr size_t HEAD_MAX = 150;
constexpr int ARRAY = 4;  // elements of every array
constexpr int LOOP_VARS = 3;

Code bracket(const Code& e, bool binary) { return binary ? Code{"(" + e.s + ")", "(" + e.c + ")"} : e; }

bool binary_text(const Code& e) { return e.s.find(' ') != std::string::npos; }

Code join(const Code& a, const char* op, const Code& b) {
  const Code l = bracket(a, binary_text(a)), r = bracket(b, binary_text(b));
  return {l.s + " " + op + " " + r.s, l.c + " " + op + " " + r.c};
}

// Whether a statement is one line of text alone, to stand on a label's line.
bool one_line(const Stmt& st) {
  return st.parts.empty() && st.pre.s.empty() && st.tail.s.empty() && st.text.s.find('\n') == std::string::npos;
}

// A case value as C writes it, now and then with a blank after its minus.
std::string case_value(int v, bool spaced) { return v < 0 && spaced ? "- " + std::to_string(-v) : std::to_string(v); }

Stmt simple(const Code& text, bool required = false) {
  Stmt st;
  st.text = text;
  st.required = required;
  return st;
}

}  // namespace

Code Generator::IntLiteral(int lo, int hi) {
  const std::string t = std::to_string(lo + Pick(hi - lo + 1));
  return {t, t};
}

Code Generator::FloatLiteral() {
  const std::string t = FLOAT_LITERALS[Pick(static_cast<int>(std::size(FLOAT_LITERALS)))];
  return {t, t + "f"};
}

// An index that stays inside the array: a literal, or a loop variable
// whose largest value is inside.
Code Generator::Index(int elements) {
  std::vector<std::string> fit;
  for (const auto& [name, largest] : safe_)
    if (largest < elements) fit.push_back(name);
  if (!fit.empty() && Chance(60)) {
    const std::string& n = OneOf(fit);
    return {n, n};
  }
  return IntLiteral(0, elements - 1);
}

// A literal written negative: in ints only. In floats the script takes
// -4 * x as 0 - 4 * x, +0 for x = 0 where C has -0 (a class of its own).
Code Generator::Negative(const Code& literal) { return {"-" + literal.s, "-" + literal.c}; }

Code Generator::IntLeaf(bool scalar_vars_only, bool negatives) {
  std::vector<const Var*> scalars, arrays;
  for (const Var& v : vars_) {
    if (v.is_float) continue;
    (v.elements ? arrays : scalars).push_back(&v);
  }
  const int roll = Pick(10);
  if (roll < 3 || scalars.empty()) return negatives && Chance(15) ? Negative(IntLiteral(1, 9)) : IntLiteral(0, 9);
  if (roll < 8 || scalar_vars_only || arrays.empty()) {
    const std::string r = OneOf(scalars)->ref();
    return {r, r};
  }
  const Var* a = OneOf(arrays);
  const Code i = Index(a->elements);
  return {a->ref() + "[" + i.s + "]", a->ref() + "[" + i.c + "]"};
}

Code Generator::FloatLeaf() {
  std::vector<const Var*> scalars, arrays;
  for (const Var& v : vars_) {
    if (!v.is_float) continue;
    (v.elements ? arrays : scalars).push_back(&v);
  }
  const int roll = Pick(10);
  if (roll < 3 || scalars.empty()) return FloatLiteral();
  if (roll < 8 || arrays.empty()) {
    const std::string r = OneOf(scalars)->ref();
    return {r, r};
  }
  const Var* a = OneOf(arrays);
  const Code i = Index(a->elements);
  return {a->ref() + "[" + i.s + "]", a->ref() + "[" + i.c + "]"};
}

// An expression the script computes in floats: C converts each int leaf
// to float (through fl, which GCC does not fold: it turns 0 - (float)i
// into -(float)i, -0 for i = 0), so that an int quotient keeps its
// fraction there too. A divisor is a literal other than zero.
Code Generator::FloatExpr(int depth, bool floats_only) { return FloatTerm(depth, floats_only).code; }

// The script keeps one part of such an expression in ints: the dividend
// of a quotient by an int, when it is int-typed (int leaves joined by +,
// - and *, not all of them literals, which the compiler folds into a
// float constant) is computed as an int, then divided as floats. Its
// value is C's int one, so 0 * -7 / 2 is +0 where floats give -0.
Generator::Term Generator::FloatTerm(int depth, bool floats_only) {
  if (depth <= 0 || Chance(30)) {
    if (floats_only || Chance(50)) {
      const Code f = FloatLeaf();
      return {f, "", f.s.find_first_not_of("0123456789.") == std::string::npos};
    }
    const Code i = IntLeaf(false, false);
    return {{i.s, "fl(" + i.c + ")"}, i.c, i.s.find_first_not_of("0123456789") == std::string::npos};
  }
  static const char* const OPS[] = {"+", "-", "*", "/"};
  const char* op = OPS[Pick(4)];
  const Term left = FloatTerm(depth - 1, floats_only);
  if (op[0] == '/') {
    const std::string d = DIVISORS[Pick(static_cast<int>(std::size(DIVISORS)))];
    const bool int_divisor = d.find('.') == std::string::npos;
    Term q{join(left.code, op, {d, int_divisor ? "fl(" + d + ")" : d + "f"}), "", left.constant};
    if (int_divisor && !left.int_c.empty()) q.code.c = "fl(" + left.int_c + ") / fl(" + d + ")";
    return q;
  }
  const Term right = FloatTerm(depth - 1, floats_only);
  Term r{join(left.code, op, right.code), "", left.constant && right.constant};
  // The script's product of two int-typed values in floats has an unsigned
  // zero, as an int product has.
  if (op[0] == '*' && !left.int_c.empty() && !right.int_c.empty()) r.code.c = "(" + r.code.c + " + 0.0f)";
  if (!r.constant && !left.int_c.empty() && !right.int_c.empty())
    r.int_c = "(" + left.int_c + ") " + op + " (" + right.int_c + ")";
  return r;
}

// An int expression of conditions, limits and arguments: no division, and
// products only by small literals, so that its values stay far inside
// float precision and both ways of computing it agree.
Code Generator::IntExpr(int depth) {
  if (depth <= 0 || Chance(40)) return IntLeaf();
  switch (Pick(3)) {
    case 0: return join(IntExpr(depth - 1), "+", IntExpr(depth - 1));
    case 1: return join(IntExpr(depth - 1), "-", IntExpr(depth - 1));
    default: return join(IntExpr(depth - 1), "*", IntLiteral(0, 3));
  }
}

// Ints compare with any operator; floats with < and > only, the two that
// keep the fraction wherever they stand.
Code Generator::Comparison() {
  if (Chance(55)) {
    static const char* const OPS[] = {"<", "<=", ">", ">=", "==", "!="};
    return join(IntExpr(1), OPS[Pick(6)], IntExpr(1));
  }
  return join(FloatExpr(1), Chance(50) ? "<" : ">", FloatExpr(1));
}

// Both sides of && and || have no effect and read nothing out of range:
// the script evaluates both.
Code Generator::Condition(int depth) {
  if (depth <= 0 || Chance(60)) return Comparison();
  const Code l = Condition(depth - 1), r = Condition(depth - 1);
  const char* op = Chance(50) ? "&&" : "||";
  return {"(" + l.s + ") " + op + " (" + r.s + ")", "(" + l.c + ") " + op + " (" + r.c + ")"};
}

// The arguments of a call of f. The one argument of a function of one
// parameter may be a call itself (of a function with that result type):
// with more arguments, C would leave the order of their effects open.
Code Generator::Args(const Callee& f, std::vector<std::string>& calls) {
  if (f.params.size() == 1 && Chance(15)) {
    std::vector<const Callee*> fit;
    for (const Callee& g : callees_)
      if (g.is_float == f.params[0]) fit.push_back(&g);
    if (!fit.empty()) {
      const Callee& g = *OneOf(fit);
      calls.push_back(g.name);
      const Code inner = Args(g, calls);
      return {g.name + "(" + inner.s + ")", "@" + g.name + "(" + inner.c + ")"};
    }
  }
  Code args;
  for (size_t k = 0; k < f.params.size(); k++) {
    const Code a = f.params[k] ? FloatExpr(1, true) : IntExpr(1);
    args.s += (k ? ", " : "") + a.s;
    args.c += (k ? ", " : "") + a.c;
  }
  return args;
}

const Generator::Var* Generator::Target(bool is_float) {
  std::vector<const Var*> fit;
  for (const Var& v : vars_)
    if (v.assignable && v.is_float == is_float) fit.push_back(&v);
  return fit.empty() ? nullptr : OneOf(fit);
}

// An int target takes a sum, difference or product of two scalar leaves
// as C computes it, or any float expression cut at the end (qi); both
// check that the value stays small (range_hit otherwise: not compared).
Stmt Generator::Assignment() {
  const bool to_float = Chance(45);
  const Var* t = Target(to_float);
  if (!t) return simple(Both("@vi0 = 1;"));
  Code target = {t->ref(), t->ref()};
  if (t->elements) {
    const Code i = Index(t->elements);
    target = {t->ref() + "[" + i.s + "]", t->ref() + "[" + i.c + "]"};
  }
  Stmt st;
  if (!callees_.empty() && Chance(12)) {
    const Callee& f = OneOf(callees_);
    const Code args = Args(f, st.calls);
    const std::string call_s = f.name + "(" + args.s + ")", call_c = "@" + f.name + "(" + args.c + ")";
    const bool cut = !to_float && f.is_float;
    st.text = {target.s + " = " + call_s + ";", target.c + " = " + (cut ? "qi(" + call_c + ")" : call_c) + ";"};
    st.calls.push_back(f.name);
    return st;
  }
  if (to_float) {
    if (!t->elements && Chance(15)) {
      const char* op = Chance(50) ? "+=" : "-=";
      const Code e = FloatExpr(1);
      st.text = {target.s + " " + op + " " + e.s + ";", target.c + " = " + target.c + " " + op[0] + " (" + e.c + ");"};
      return st;
    }
    const Code e = FloatExpr(2);
    st.text = {target.s + " = " + e.s + ";", target.c + " = " + e.c + ";"};
    return st;
  }
  if (!t->elements && Chance(30)) {
    static const char* const OPS[] = {"+", "-", "*"};
    const char* op = OPS[Pick(3)];
    const Code a = IntLeaf(true), b = op[0] == '*' ? IntLiteral(0, 3) : IntLeaf(true);
    st.text = {target.s + " = " + a.s + " " + op + " " + b.s + ";",
               target.c + " = qw((long long)" + a.c + " " + op + " " + b.c + ");"};
    return st;
  }
  const Code e = FloatExpr(2);
  st.text = {target.s + " = " + e.s + ";", target.c + " = qi(" + e.c + ");"};
  return st;
}

Stmt Generator::CallStatement() {
  const Callee& f = OneOf(callees_);
  std::vector<std::string> calls = {f.name};
  const Code args = Args(f, calls);
  Stmt st = simple({f.name + "(" + args.s + ");", "@" + f.name + "(" + args.c + ");"});
  st.calls = calls;
  return st;
}

Code Generator::HeadCondition() {
  const Code c = Condition(2);
  return c.s.size() > HEAD_MAX ? Comparison() : c;
}

Stmt Generator::If(int depth) {
  Stmt st;
  const Code c = HeadCondition();
  st.parts.push_back({{"if (" + c.s + ") {", "if (" + c.c + ") {"}, {}});
  for (int k = Pick(3); k > 0; k--) {
    const Code e = Condition(1);
    st.parts.push_back({{"} else if (" + e.s + ") {", "} else if (" + e.c + ") {"}, {}});
  }
  if (Chance(50)) st.parts.push_back({{"} else {", "} else {"}, {}});
  for (Stmt::Part& part : st.parts) {
    part.body = Block(depth - 1, 1 + Pick(2));
    // A break stands in the if's block: "break;" in a statement of its own.
    // A function other than OPEN may return there.
    if (!loops_.empty() && loops_.back() != 'w' && Chance(20)) part.body.push_back(simple({"break;", "break;"}));
    else if (!result_.empty() && Chance(12)) part.body.push_back(simple({"return " + result_ + ";", "return " + result_ + ";"}));
  }
  return st;
}

// The body of a loop ('f' for, 'w' while) or of a switch's case ('s'): a
// break of an if's block there leaves a for or the switch, not a while.
std::vector<Stmt> Generator::LoopBody(char kind, int depth) {
  loops_.push_back(kind);
  std::vector<Stmt> body = Block(depth - 1, 1 + Pick(3));
  loops_.pop_back();
  return body;
}

std::string Generator::FreeLoopVar(std::vector<std::string>& pool) {
  if (pool.empty()) return "";
  std::string v = pool.back();
  pool.pop_back();
  return v;
}

// A for loop over an int: its limit a literal or a variable set just
// before, its step any of the forms a for loop takes. A loop tested with
// < is followed by a reset of its variable: its value after the loop is a
// rule of the language's own (the class for-less-than-exit-value tests it).
Stmt Generator::ForInt(int depth) {
  const std::string k = FreeLoopVar(free_k_);
  if (k.empty()) return Assignment();
  Stmt st;
  const bool up = Chance(70);
  int start = up ? Pick(3) : 4 + Pick(3);
  int limit = up ? 2 + Pick(5) : Pick(2);
  std::string op, step;
  if (up) {
    static const char* const OPS[] = {"<", "<", "<=", "!="};
    op = OPS[Pick(4)];
    static const char* const STEPS[] = {"#++", "++#", "# += 2", "# = # + 3", "# *= 2"};
    const int s = op == "!=" ? Pick(2) : Pick(5);
    step = STEPS[s];
    if (s == 4 && start == 0) start = 1;
  } else {
    op = Chance(50) ? ">" : ">=";
    static const char* const STEPS[] = {"#--", "--#", "# -= 2", "# = # - 1"};
    step = STEPS[Pick(4)];
  }
  std::string step_text;
  for (char ch : step) step_text += ch == '#' ? k : std::string(1, ch);
  std::string limit_text = std::to_string(limit);
  const std::string n = FreeLoopVar(free_n_);
  if (!n.empty() && Chance(60)) {
    st.pre = {n + " = " + limit_text + ";", n + " = " + limit_text + ";"};
    limit_text = n;
    if (op == "<" && Chance(30)) {
      limit_text = n + " + 1";
      limit++;
    }
  }
  const std::string head = "for (" + k + " = " + std::to_string(start) + "; " + k + " " + op + " " + limit_text + "; " + step_text + ") {";
  st.parts.push_back({{head, head}, {}});
  if (op == "<") st.tail = {k + " = 0;", k + " = 0;"};
  // Every step moves the variable towards its limit: inside the body it
  // stays between its start and its limit, an index where that fits.
  safe_.push_back({k, up ? (op == "<=" ? limit : limit - 1) : start});
  st.parts[0].body = LoopBody('f', depth);
  safe_.pop_back();
  if (!n.empty()) free_n_.push_back(n);
  free_k_.push_back(k);
  return st;
}

Stmt Generator::ForFloat(int depth) {
  const std::string x = FreeLoopVar(free_kf_);
  if (x.empty()) return Assignment();
  Stmt st;
  std::string head;
  switch (Pick(4)) {
    case 0: head = "for (" + x + " = 0.0; " + x + " < 3.0; " + x + " += 0.5) {"; break;
    case 1: head = "for (" + x + " = 1.0; " + x + " < 4.5; " + x + " = " + x + " + 1.0) {"; break;
    case 2: head = "for (" + x + " = 1.0; " + x + " < 40.0; " + x + " *= 2.0) {"; break;
    default: head = "for (" + x + " = 3.0; " + x + " > 0.0; " + x + " -= 0.75) {"; break;
  }
  st.parts.push_back({Both(head), LoopBody('f', depth)});
  free_kf_.push_back(x);
  return st;
}

// A while loop with its own counter, stepped in the body; its condition
// may join a second comparison.
Stmt Generator::While(int depth) {
  const std::string w = FreeLoopVar(free_w_);
  if (w.empty()) return Assignment();
  Stmt st;
  const bool up = Chance(60);
  const int start = up ? Pick(3) : 5 + Pick(4);
  const int limit = up ? 3 + Pick(5) : Pick(3);
  const int by = 1 + Pick(2);
  st.pre = Both(w + " = " + std::to_string(start) + ";");
  Code c = Both(w + (up ? " < " : " > ") + std::to_string(limit));
  if (Chance(30)) {
    const Code more = Comparison();
    c = {"(" + c.s + ") && (" + more.s + ")", "(" + c.c + ") && (" + more.c + ")"};
  }
  st.parts.push_back({{"while (" + c.s + ") {", "while (" + c.c + ") {"}, {}});
  std::vector<Stmt> body = LoopBody('w', depth);
  const Stmt step = simple(Both(w + " = " + w + (up ? " + " : " - ") + std::to_string(by) + ";"), true);
  body.insert(Chance(50) ? body.begin() : body.end(), step);
  st.parts[0].body = body;
  free_w_.push_back(w);
  return st;
}

// The label lines of one case: one or two labels, in a row or on one line.
Code Generator::Labels(int& value, bool with_default) {
  std::string s = "case " + case_value(value, Chance(15)) + ":";
  value += 1 + Pick(2);
  if (Chance(25)) {
    s += (Chance(50) ? " " : "\n") + std::string("case ") + case_value(value, false) + ":";
    value += 1 + Pick(2);
  }
  if (with_default) s = Chance(50) ? "default:" : s + (Chance(50) ? " " : "\n") + "default:";
  return Both(s);
}

// A switch of the subset's statements in the layouts C is written in: its
// value a leaf or an expression, its brace on the head's line or the
// next, cases of small literals (negative ones among them) in a row or on
// one line, a statement on a label's line, a default label anywhere or
// none, a case's statements in a block of their own, most cases ending
// in a break, some falling through. A case may hold a switch of its own.
Stmt Generator::Switch(int depth) {
  const Code e = Chance(30) ? IntExpr(1) : IntLeaf();
  const std::string brace = Chance(25) ? "\n{" : " {";
  Stmt st;
  Stmt::Part part{{"switch (" + e.s + ")" + brace, "switch (" + e.c + ")" + brace}, {}};
  int value = Pick(4) - 2;
  const int cases = 2 + Pick(2);
  const int with_default = Chance(50) ? Pick(cases) : -1;
  for (int n = 0; n < cases; n++) {
    Stmt label = simple(Labels(value, n == with_default), true);
    std::vector<Stmt> body = LoopBody('s', depth);
    if (!body.empty() && one_line(body[0]) && Chance(25)) {
      label.text.s += " " + body[0].text.s;
      label.text.c += " " + body[0].text.c;
      label.calls = body[0].calls;
      body.erase(body.begin());
    }
    const bool ends = Chance(75);
    if (Chance(20)) {
      // The case's statements in a block of their own, its break inside.
      Stmt block;
      block.parts.push_back({{"{", "{"}, body});
      if (ends) block.parts[0].body.push_back(simple({"break;", "break;"}));
      part.body.push_back(label);
      part.body.push_back(block);
      continue;
    }
    part.body.push_back(label);
    part.body.insert(part.body.end(), body.begin(), body.end());
    if (ends) part.body.push_back(simple({"break;", "break;"}));
  }
  st.parts.push_back(part);
  return st;
}

std::vector<Stmt> Generator::Form() {
  forms_left_--;
  return form_(*this);
}

Stmt Generator::Statement(int depth) {
  statements_left_--;
  const int roll = Pick(100);
  if (depth > 0 && roll < 14) return If(depth);
  if (depth > 0 && roll < 24) return ForInt(depth);
  if (depth > 0 && roll < 30) return ForFloat(depth);
  if (depth > 0 && roll < 36) return While(depth);
  if (!callees_.empty() && roll < 42) return CallStatement();
  return Assignment();
}

std::vector<Stmt> Generator::Block(int depth, int count) {
  std::vector<Stmt> body;
  for (int k = 0; k < count && statements_left_ > 0; k++) {
    if (form_ && forms_left_ > 0 && Chance(12)) {
      const std::vector<Stmt> form = Form();
      body.insert(body.end(), form.begin(), form.end());
    }
    body.push_back(Statement(depth));
  }
  return body;
}

// A function's locals: the loop variables and limits of its own, scalars
// and arrays the statements assign. Each is set before anything reads it,
// arrays element by element (a local array keeps its elements from one
// call to the next, where C's would be undefined).
Function Generator::MakeFunction(const std::string& name, bool is_float, const std::vector<bool>& params, bool open) {
  Function f;
  f.name = name;
  vars_.clear();
  safe_.clear();
  free_k_.clear();
  free_kf_.clear();
  free_n_.clear();
  free_w_.clear();
  for (int g = 0; g < 4; g++) vars_.push_back({"vi" + std::to_string(g), false, 0, true, true});
  for (int g = 0; g < 3; g++) vars_.push_back({"vf" + std::to_string(g), true, 0, true, true});
  vars_.push_back({"ai0", false, ARRAY, true, true});
  vars_.push_back({"af0", true, ARRAY, true, true});
  std::string list;
  static const char* const PARAMS[] = {"pa", "pb", "pc"};
  for (size_t k = 0; k < params.size(); k++) {
    list += std::string(k ? ", " : "") + (params[k] ? "float " : "int ") + PARAMS[k];
    vars_.push_back({PARAMS[k], params[k], 0, false, true});
  }
  const std::string result = is_float ? "float" : "int";
  result_ = open ? "" : is_float ? "resf" : "res";
  f.header = open ? Code{"int OPEN()", "static void @OPEN(void)"}
                  : Code{result + " " + name + "(" + list + ")", "static " + result + " @" + name + "(" + list + ")"};
  std::vector<Var> locals = {{"res", false, 0, false, true}, {"resf", true, 0, false, true},
                             {"li0", false, 0, false, true}, {"li1", false, 0, false, true},
                             {"lf0", true, 0, false, true},  {"lf1", true, 0, false, true},
                             {"la0", false, ARRAY, false, true}, {"lb0", true, ARRAY, false, true}};
  for (int k = 0; k < LOOP_VARS; k++) {
    const std::string n = std::to_string(k);
    locals.push_back({"k" + n, false, 0, false, false});
    locals.push_back({"n" + n, false, 0, false, false});
    free_k_.push_back("k" + n);
    free_n_.push_back("n" + n);
    if (k < 2) {
      locals.push_back({"kf" + n, true, 0, false, false});
      locals.push_back({"w" + n, false, 0, false, false});
      free_kf_.push_back("kf" + n);
      free_w_.push_back("w" + n);
    }
  }
  for (const Var& v : locals) {
    const std::string type = v.is_float ? "float " : "int ";
    const std::string dims = v.elements ? "[" + std::to_string(v.elements) + "]" : "";
    f.decls.push_back({Both(type + v.name + dims + ";"), {v.name}});
    for (int e = 0; e < (v.elements ? v.elements : 1); e++) {
      const std::string at = v.elements ? "[" + std::to_string(e) + "]" : "";
      const Code value = v.is_float ? FloatLiteral() : IntLiteral(0, 9);
      f.body.push_back(simple({v.name + at + " = " + value.s + ";", v.name + at + " = " + value.c + ";"}, true));
      f.body.back().sets = v.name;
    }
    vars_.push_back(v);
  }
  statements_left_ = 6 + Pick(open ? 14 : 8);
  while (statements_left_ > 0) {
    std::vector<Stmt> more = Block(3, 1);
    f.body.insert(f.body.end(), more.begin(), more.end());
  }
  while (open && form_ && forms_left_ > 0) {
    const std::vector<Stmt> form = Form();
    f.body.insert(f.body.end(), form.begin(), form.end());
  }
  if (!open) f.body.push_back(simple({"return " + result_ + ";", "return " + result_ + ";"}, true));
  return f;
}

std::string Generator::AddFunction(const std::string& header, const std::vector<std::string>& decls,
                                   const std::vector<std::string>& lines) {
  const std::string name = "xq" + std::to_string(form_functions_.size());
  Function f;
  f.name = name;
  std::string h = header;
  const size_t at = h.find('#');
  h.replace(at, 1, name);
  f.header = Both(h);
  f.header.c = "static " + f.header.c;
  f.header.c.insert(f.header.c.find(name), "@");
  for (const std::string& d : decls) f.decls.push_back({Both(d), {}});
  // '#' in the body is the function itself: a recursive one calls it.
  for (std::string l : lines) {
    for (size_t at = l.find('#'); at != std::string::npos; at = l.find('#')) l.replace(at, 1, "@" + name);
    f.body.push_back(simple(Both(l), true));
  }
  form_functions_.push_back(f);
  return name;
}

void Generator::AddGlobals(const std::string& decl, const std::vector<Global>& globals) {
  // C declares them one a line, with the prefix.
  Code code{decl, ""};
  for (const Global& g : globals) {
    const std::string type = g.text ? "static char @" : g.is_float ? "static float @" : "static int @";
    const std::string dims = g.text ? "[" + std::to_string(g.text) + "]" : "";
    code.c += std::string(code.c.empty() ? "" : "\n") + type + g.name + dims + ";";
  }
  Decl d{code, {}};
  for (const Global& g : globals) d.names.push_back(g.name);
  program_.decls.push_back(d);
  program_.printed.insert(program_.printed.end(), globals.begin(), globals.end());
}

Program Generator::Make(const FormClass& form) {
  form_ = form.make;
  for (int g = 0; g < 4; g++) program_.printed.push_back({"vi" + std::to_string(g), false, 0});
  for (int g = 0; g < 3; g++) program_.printed.push_back({"vf" + std::to_string(g), true, 0});
  program_.printed.push_back({"ai0", false, ARRAY});
  program_.printed.push_back({"af0", true, ARRAY});
  // What the forms write: globals no statement of the subset reads.
  for (int g = 0; g < 6; g++) program_.printed.push_back({"xi" + std::to_string(g), false, 0});
  for (int g = 0; g < 4; g++) program_.printed.push_back({"xf" + std::to_string(g), true, 0});
  program_.printed.push_back({"xa0", false, ARRAY});
  for (const Global& g : program_.printed) {
    const std::string dims = g.elements ? "[" + std::to_string(g.elements) + "]" : "";
    program_.decls.push_back({{std::string(g.is_float ? "float " : "int ") + g.name + dims + ";",
                               std::string(g.is_float ? "static float @" : "static int @") + g.name + dims + ";"},
                              {g.name}});
  }
  std::vector<Function> helpers;
  const int count = Pick(3);
  for (int k = 0; k < count; k++) {
    const std::string name = "fn" + std::to_string(k);
    const bool is_float = Chance(50);
    std::vector<bool> params;
    for (int n = Pick(4); n > 0; n--) params.push_back(Chance(50));
    forms_left_ = form_ && Chance(30) ? 1 : 0;
    helpers.push_back(MakeFunction(name, is_float, params, false));
    callees_.push_back({name, is_float, params});
  }
  forms_left_ = form_ ? 1 + Pick(3) : 0;
  Function open = MakeFunction("OPEN", false, {}, true);
  program_.functions = form_functions_;
  program_.functions.insert(program_.functions.end(), helpers.begin(), helpers.end());
  program_.functions.push_back(open);
  return program_;
}

Program Generate(const FormClass& form, uint32_t seed) {
  Generator g(seed);
  return g.Make(form);
}

}  // namespace cc_diff
