// Variable declarations of function bodies (locals) and of the program
// level (globals): type keywords, array dimensions, lists and initialisers.
// Declarations are line based: a declaration stands alone on its line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "script/compiler/compiler_internal.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/program.h"
#include "script/compiler/quote_scan.h"
#include "script/compiler/statement_scan.h"
#include "script/compiler/vtextfile.h"

namespace {

using script_detail::cleaned;
using script_detail::has;

constexpr int DECL_LINE = 512;


// Whether an initialiser is one character literal ('c', '\n') and nothing
// else, with its code in `code` as C's signed char gives it ('\xff' is
// -1); an expression that holds one among other things ('A' + 1) is none.
bool char_literal(const std::string& s, int* code = nullptr) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos || s[a] != '\'' || a + 1 >= s.size()) return false;
  if (s.find_first_not_of(" \t", QuotedEnd(s.c_str(), a)) != std::string::npos) return false;
  int value = 0;
  size_t length = 0;
  if (!CharLiteralValue(s.c_str() + a, value, length)) value = static_cast<unsigned char>(s[a + 1]);
  if (code) *code = value;
  return true;
}

// The declarator's name: the text before end, blanks dropped, after the
// last blank or '*'.
std::string name_before(const std::string& s, size_t end) {
  std::string head = s.substr(0, end < s.size() ? end : s.size());
  while (!head.empty() && (head.back() == ' ' || head.back() == '\t' || head.back() == '\r' || head.back() == '\n'))
    head.pop_back();
  size_t cut = head.find_last_of(" *\t");
  std::string n = cut == std::string::npos ? head : head.substr(cut + 1);
  return cleaned(n);
}

// A declaration's text cleaned and cut at its comment.
std::string cleaned_line(const std::string& raw) {
  char buf[DECL_LINE] = "";
  memcpy(buf, raw.data(), raw.size() < sizeof buf ? raw.size() : sizeof buf - 1);
  RSScript::rs_str_clean2(buf);
  script_detail::cut_comments_both(buf, false);
  return buf;
}

// Reads the declaration's physical line from the file's mark.
void read_line(VirtualTextFile* file, std::string& raw, std::string& line) {
  file->position = file->mark;
  file->line = file->saved_line;
  char buf[DECL_LINE] = "";
  file->GetS(buf, sizeof buf);
  raw = buf;
  line = cleaned_line(raw);
}

void skip_rest_of_line(VirtualTextFile* file) {
  char buf[DECL_LINE];
  file->GetS(buf, sizeof buf);
}

int leading_int(const std::string& s) {
  int v = 0;
  return sscanf(s.c_str(), "%d", &v) == 1 ? v : 0;
}

struct Decl {
  RSScript* rs;
  VirtualTextFile* file;
  Fonction* f;   // locals
  Program* p;    // globals
  bool global;
  std::string raw, line, report;
  bool array = false;
  int d1 = 1, d2 = 1;
  Variable* last = nullptr;
  // The line lacked its ';' and is read with one: its value is the line's
  // own, and the file stays at the next line.
  bool mended = false;

  void report_named(const char* m, const char* d) {
    if (global) AddDebug2(m, d);
    else AddDebug(m, d);
  }

  Variable* next_record(const std::string& name) {
    return global ? p->NextGlobal(name.c_str()) : f->NextLocal(name.c_str());
  }

  bool name_checks(const std::string& name) {
    if (global) {
      if (p->QuelleVariableGlobale(name.c_str()) >= 0) {
        AddDebug2("redefinition of global variable", name.c_str());
        return false;
      }
      if (name.empty()) AddDebug("snew = \"\"", "");
    } else {
      if (f->QuelleVariable(name.c_str()) >= 0) {
        AddDebug("redefinition of variable", name.c_str());
        return false;
      }
      if (f->QuelleVariableGlobale(name.c_str()) >= 0) {
        AddDebug("redefinition of variable (conflict)", name.c_str());
        return false;
      }
      if (has(line, "hash ")) {
        if (Variable* v = next_record(name)) {
          v->type = VAR_HASH;
          v->init_int = -1;
          last = v;
        }
        return false;
      }
    }
    if (has(line, "float *") || has(line, "float* ")) {
      report_named("'float' pointer unsupported", name.c_str());
      return false;
    }
    if (has(line, "int *") || has(line, "int* ")) {
      report_named("'int' pointer unsupported", name.c_str());
      return false;
    }
    return true;
  }

  Variable* make_struct(const std::string& name, const char* type) {
    if (global) return array ? p->NewStruct1(name.c_str(), type, d1, d2) : p->NewStruct(name.c_str(), type, 1);
    return array ? f->NewStruct1(name.c_str(), type, d1, d2) : f->NewStruct(name.c_str(), type, 1);
  }

  Variable* make_var(const std::string& name, int scalar, int arr) {
    if (global) return array ? p->NewVarGlobale1(name.c_str(), arr, d1, d2) : p->NewVarGlobale(name.c_str(), scalar);
    return array ? f->NewVar1(name.c_str(), arr, d1, d2) : f->NewVar(name.c_str(), scalar);
  }

  // Every keyword of the line creates its variable; they do not exclude
  // one another.
  void create(const std::string& name) {
    for (const char* k : {"vector ", "pixel ", "matrix "}) {
      if (has(line, k)) {
        std::string type(k, strlen(k) - 1);
        if (Variable* v = make_struct(name, type.c_str())) last = v;
      }
    }
    if (has(line, "quaternion ") && !array)
      if (Variable* v = make_struct(name, "quaternion")) last = v;
    if (has(line, "float "))
      if (Variable* v = make_var(name, VAR_FLOAT, VAR_FLOAT_ARRAY)) last = v;
    if (has(line, "int "))
      if (Variable* v = make_var(name, VAR_INT, VAR_INT_ARRAY)) last = v;
    bool text = has(line, "string ") || has(line, "char* ") || has(line, "char *") || has(line, "char * ");
    if (text) {
      if (Variable* v = next_record(name)) {
        v->type = VAR_TEXT;
        last = v;
      }
    } else if (has(line, "char ") && array) {
      if (Variable* v = next_record(name)) {
        v->type = VAR_TEXT;
        v->text = static_cast<char*>(calloc(static_cast<size_t>(d1) + 1, 1));
        v->length = d1;
        last = v;
      }
    } else if (has(line, "char ")) {
      Program* owner = global ? p : f->program;
      if (owner) owner->char_scalars.push_back(name);
    }
  }

  bool dimensions() {
    char* t = rs->rs_str_return_crochets(line.c_str());
    std::string first = cleaned(t ? t : "");
    if (first == "auto") {
      if (RSScript::rs_str_char_gui(line.c_str(), '=') < 0) {
        AddDebug2("error defining array, 'auto' needs values...", report.c_str());
        return false;
      }
      file->position = file->mark;
      file->line = file->saved_line;
      file->Seek('{');
      int commas = 0;
      for (int i = file->position; i < file->end && file->text[i] != '}';
           i += script_detail::source_unit_width(file->text, i, file->end))
        commas += file->text[i] == ',';
      d1 = commas + 1;
      read_line(file, raw, line);
    } else {
      d1 = RSScript::validdefarray(first.c_str()) ? leading_int(first) : 0;
    }
    char* s = rs->rs_str_return_crochets_dim2(line.c_str());
    if (s) {
      std::string second = cleaned(s);
      d2 = RSScript::validdefarray(second.c_str()) ? leading_int(second) : -1;
    } else if (first != "auto" && RSScript::validdefarray(first.c_str()) &&
               first.find_first_of("+-*/") != std::string::npos) {
      d1 = RSScript::evalueexpressionsimple(first.c_str(), 0, static_cast<int>(first.size()));
    }
    long long elements = static_cast<long long>(d1) * d2;
    if (d1 <= 0 || d2 <= 0 || elements > SCRIPT_MAX_ELEMENTS) {
      AddDebug2("error defining array...", report.c_str());
      return false;
    }
    return true;
  }

  void closing_checks() {
    if (RSScript::rs_str_char_count(line.c_str(), '[') != RSScript::rs_str_char_count(line.c_str(), ']'))
      AddDebug2("missing or failed hooks...", report.c_str());
    if (RSScript::rs_str_char(line.c_str(), ';') < 0) missing_semicolon();
  }

  // The declaration's line as written ends where its ';' is due: the
  // report names that place and the declaration as written.
  void missing_semicolon() {
    std::string t = raw;
    script_detail::cut_comments_both(t.data(), false);
    t.resize(strlen(t.c_str()));
    const size_t a = t.find_first_not_of(" \t\r\n");
    const size_t end = script_detail::StatementEnd(t.c_str());
    const std::string shown = a == std::string::npos || end <= a ? t : t.substr(a, end - a);
    AddDebugAt(position_in_script_debug - 1, file->SourceColumn(file->mark + static_cast<int>(end)),
               "missing semicolon...", shown.c_str());
  }

  // A declaration whose line ends without its ';' and without a value
  // still to come: read on to the next ';', it would take the next lines
  // in. The ';' is missing here. A value goes on to the next line only
  // after a bare '=', inside a brace list still open, or as strings that
  // the next line goes on with ("ab" then "cd";).
  bool ends_without_semicolon() const {
    std::string t = line;
    while (!t.empty() && strchr(" \t\r\n", t.back())) t.pop_back();
    if (t.empty()) return false;
    const int eq = RSScript::rs_str_char_gui(t.c_str(), '=');
    if (eq < 0) return !strchr(";,={", t.back());
    const std::string value = t.substr(size_t(eq) + 1);
    if (value.find_first_not_of(" \t") == std::string::npos) return false;
    int braces = 0;
    bool strings_only = true;
    QuoteScan q;
    for (char c : value) {
      const bool quoted = q.quoted(c);
      if (!quoted && c == '{') braces++;
      else if (!quoted && c == '}') braces--;
      if (!quoted && c != ' ' && c != '\t') strings_only = false;
      if (c == '\'') strings_only = false;
    }
    if (value.find('{') != std::string::npos) return braces <= 0;
    return !strings_only || !next_line_starts_a_string();
  }

  bool next_line_starts_a_string() const {
    int i = file->position;
    while (i < file->end && strchr(" \t\r\n", file->text[i])) i++;
    return i < file->end && file->text[i] == '"';
  }

  void read_list() {
    // Declarators up to ',' outside quotes and apostrophes, the last to ';'.
    std::vector<std::string> parts;
    std::string cur;
    QuoteScan q;
    size_t start = 0;
    // The type keywords stand before the first declarator's name.
    for (size_t i = 0; i < line.size(); i++) {
      char c = line[i];
      if (!q.quoted(c) && (c == ',' || c == ';')) {
        parts.push_back(line.substr(start, i - start));
        start = i + 1;
        if (c == ';') break;
      }
    }
    if (start < line.size() && RSScript::rs_str_char(line.c_str(), ';') < 0) parts.push_back(line.substr(start));
    for (const std::string& part : parts) {
      size_t eq = part.find('=');
      std::string name = name_before(part, eq == std::string::npos ? part.size() : eq);
      if (!name_checks(name)) return;
      last = nullptr;
      create(name);
      if (eq == std::string::npos || !last) continue;
      std::string init = cleaned(part.substr(eq + 1));
      bool is_float = has(line, "float ");
      bool is_int = has(line, "int ");
      if (!is_float && !is_int) {
        report_named("impossible initialisation of variable", name.c_str());
        return;
      }
      store_scalar(init, is_float);
    }
    closing_checks();
  }

  void store_scalar(const std::string& init, bool is_float) {
    const double value = constant_value(init, is_float);
    if (is_float) last->init_float = last->value_float = static_cast<float>(value);
    else last->init_int = last->value_int = to_int(value);
  }

  // The value of an initialiser the program stores before it runs: a
  // character literal, a number, or an expression of numbers (7 / 2,
  // 0.25 * 2, 1.5e3 + 1) computed by the constant evaluator; else its
  // leading number, as before.
  double constant_value(const std::string& literal, bool is_float) const {
    if (int code = 0; char_literal(literal, &code)) return code;
    // Character literals inside an expression ('A' + 1, -'0') are their
    // codes there.
    std::string e = literal;
    CharLiteralsAsNumbers(e.data());
    e.resize(strlen(e.c_str()));
    if (script_detail::IsCNumber(e.c_str())) return is_float ? strtof(e.c_str(), nullptr) : strtod(e.c_str(), nullptr);
    if (e.size() > 1 && e.find_first_of("+-*/", 1) != std::string::npos) {
      const std::string plain = script_detail::PlainNumbers(e.c_str());
      return rs->evalueexpressionsimplefloat(plain.c_str(), 0, static_cast<int>(plain.size()));
    }
    float fv = 0;
    int iv = 0;
    if (is_float) return sscanf(e.c_str(), "%f", &fv) == 1 ? fv : 0;
    return sscanf(e.c_str(), "%d", &iv) == 1 ? iv : 0;
  }

  void read_single() {
    if (RSScript::rs_str_char_gui(line.c_str(), ';') < 0 && ends_without_semicolon()) {
      // Read as the line wrote it, with its ';': the lines after it are
      // statements of their own.
      missing_semicolon();
      line += ";";
      report = line;
      mended = true;
    } else if (RSScript::rs_str_char_gui(line.c_str(), ';') < 0) {
      char* collected = rs->regetaffectation(file, array);
      if (!collected) return;
      line = raw = report = collected;
      free(collected);
      skip_rest_of_line(file);
    }
    size_t end;
    size_t eq = line.find('=');
    if (array) end = line.find('[');
    else if (eq != std::string::npos) end = eq;
    else {
      int semi = RSScript::rs_str_char_gui(line.c_str(), ';');
      end = semi < 0 ? line.size() : static_cast<size_t>(semi);
    }
    std::string name = name_before(line, end);
    if (!name_checks(name)) return;
    last = nullptr;
    create(name);
    if (RSScript::rs_str_char_gui(line.c_str(), '=') < 0) {
      closing_checks();
      return;
    }
    if (RSScript::rs_str_char(report.c_str(), ';') < 0) {
      AddDebug2("missing semicolon...", report.c_str());
      return;
    }
    if (last) initialiser(name);
  }

  void initialiser(const std::string& name) {
    int type = last->type;
    if ((type == VAR_INT || type == VAR_FLOAT) && !array) return scalar_initialiser(name, type == VAR_FLOAT);
    if ((type == VAR_INT_ARRAY || type == VAR_FLOAT_ARRAY || (type == VAR_TEXT && last->length > 0 && array)) &&
        d2 == 1 && RSScript::rs_str_char_gui(line.c_str(), '{') >= 0)
      return list_initialiser(name);
    if (type == VAR_STRUCT && !array && (last->structure == 0 || last->structure == 2))
      return vector_initialiser(name);
    if (type == VAR_TEXT && !array) return text_initialiser();
    if (type == VAR_TEXT && d2 == 1 && last->text) return char_array_initialiser();
  }

  // char s[8] = "abc"; copies the text into the array's own bytes; a text
  // longer than the array is refused rather than cut.
  void char_array_initialiser() {
    const char* s = rs->rs_str_return_guillemet(line.c_str());
    if (!s) {
      AddDebug2("problem in initialisation...", line.c_str());
      return;
    }
    const size_t n = strlen(s);
    if (last->length < 0 || n > static_cast<size_t>(last->length)) {
      AddDebug2("the text is longer than its array...", line.c_str());
      return;
    }
    memcpy(last->text, s, n + 1);
    last->has_init = 1;
  }

  void scalar_initialiser(const std::string& name, bool is_float) {
    std::string init;
    if (mended) {
      const size_t eq = line.find('=');
      init = cleaned(line.substr(eq + 1, line.rfind(';') - eq - 1));
    } else {
      file->position = file->mark;
      file->line = file->saved_line;
      char buf[DECL_LINE] = "";
      if (!file->GetEng('=', ';', buf, sizeof buf)) {
        if (!global) AddDebug("error in definition...", raw.c_str());
        return;
      }
      init = cleaned(buf);
    }
    if (global && script_detail::malformed_number(init.c_str())) {
      AddDebug("syntax error: a malformed number...", init.c_str());
      return;
    }
    if (global) {
      store_scalar(init, is_float);
      last->has_init = 1;
      return;
    }
    if (init.empty()) {
      AddDebug("error in definition...", raw.c_str());
      return;
    }
    if (char_literal(init) || (RSScript::isnumb(init.c_str()) && !script_detail::malformed_number(init.c_str()))) {
      store_scalar(init, is_float);
      return;
    }
    f->AddOperation(ST_ASSIGN, name.c_str(), "=", init.c_str());
  }

  void list_initialiser(const std::string& name) {
    file->position = file->mark;
    file->line = file->saved_line;
    file->Seek('{');
    if (file->position < file->end) file->position++;
    Variable* v = last;
    int type = v->type;
    int i = 0;
    char buf[DECL_LINE];
    while (true) {
      buf[0] = 0;
      bool comma = file->ParseC(',', '}', buf, sizeof buf);
      std::string e = cleaned(buf);
      bool at_end = file->AtEnd();
      if (comma && i >= d1) {
        AddDebug2("wrong sized array", name.c_str());
        return;
      }
      if (i < d1) store_element(v, type, i, e, name);
      i++;
      if (!comma || at_end) break;
    }
    skip_rest_of_line(file);
    if (!global) {
      if (i != d1) {
        AddDebug("number of data do not match definition...", raw.c_str());
        return;
      }
      if (type != VAR_TEXT) {
        size_t bytes = static_cast<size_t>(d1) * 4;
        v->init_data = malloc(bytes);
        if (v->init_data) {
          memcpy(v->init_data, type == VAR_INT_ARRAY ? static_cast<void*>(v->data_int) : v->data_float, bytes);
          v->count = static_cast<int32_t>(bytes);
        }
      }
    }
    v->has_init = 1;
  }

  void store_element(Variable* v, int type, int i, const std::string& e, const std::string& name) {
    const bool constant =
        global || char_literal(e) || RSScript::isnumb(e.c_str()) || script_detail::IsCNumber(e.c_str());
    if (!constant) {
      std::string target = name + "[" + std::to_string(i) + "]";
      f->AddOperation(ST_ASSIGN, target.c_str(), "=", e.c_str());
      return;
    }
    const double value = constant_value(e, type == VAR_FLOAT_ARRAY);
    if (type == VAR_FLOAT_ARRAY && v->data_float) v->data_float[i] = static_cast<float>(value);
    else if (type == VAR_INT_ARRAY && v->data_int) v->data_int[i] = to_int(value);
    else if (type == VAR_TEXT && v->text) v->text[i] = static_cast<char>(to_int(value));
  }

  static int to_int(double v) {
    if (!(v >= -2147483648.0 && v < 2147483648.0)) return 0;
    return static_cast<int>(v);
  }

  void vector_initialiser(const std::string& name) {
    Variable* v = last;
    int n = v->structure == 0 ? 3 : 2;
    size_t brace = line.find('{');
    size_t eq = line.find('=');
    if (brace == std::string::npos || brace < eq) {
      if (global) return;
      int semi = RSScript::rs_str_char(line.c_str(), ';');
      std::string value = line.substr(eq + 1, semi < 0 ? std::string::npos : semi - eq - 1);
      f->AddOperation(ST_ASSIGN, name.c_str(), "=", cleaned(value).c_str());
      return;
    }
    file->position = file->mark;
    file->line = file->saved_line;
    file->Seek('{');
    if (file->position < file->end) file->position++;
    char buf[DECL_LINE] = "";
    file->ParseC('}', '}', buf, sizeof buf);
    float* got = n == 3 ? rs->rs_str_get_vector(cleaned(buf).c_str()) : rs->rs_str_get_pixel(cleaned(buf).c_str());
    if (v->data_float)
      for (int k = 0; k < n; k++) v->data_float[k] = got[k];
    v->has_init = 1;
    skip_rest_of_line(file);
  }

  void text_initialiser() {
    char* s = rs->rs_str_return_guillemet(line.c_str());
    if (!s) {
      AddDebug2("problem in initialisation...", line.c_str());
      return;
    }
    size_t n = strlen(s);
    free(last->text);
    last->text = static_cast<char*>(malloc(n + 1));
    memcpy(last->text, s, n + 1);
    // Globals count the text without its terminator; an empty text keeps a
    // length of 1 so the record still owns (and frees) its buffer.
    last->length = static_cast<int32_t>(global ? (n ? n : 1) : n + 1);
    last->has_init = 1;
  }

  void run() {
    read_line(file, raw, line);
    // A declaration ends at its ';': what follows on its line (another
    // declaration, a statement) is read after it, as C reads it.
    const size_t own = own_end(raw);
    if (own != std::string::npos) {
      raw.resize(own);
      line = cleaned_line(raw);
    }
    read_declaration();
    if (own != std::string::npos) {
      file->position = file->mark + static_cast<int>(own);
      file->line = file->saved_line;
    }
  }

  // Just past the declaration's ';' when code follows it on its line; npos
  // when the declaration takes its whole line (or more).
  static size_t own_end(const std::string& t) {
    int braces = 0;
    QuoteScan q;
    for (size_t i = 0; i < t.size(); i++) {
      const char c = t[i];
      if (q.quoted(c)) continue;
      if (c == '{') {
        braces++;
      } else if (c == '}') {
        braces--;
      } else if (c == '#' || (c == '/' && i + 1 < t.size() && t[i + 1] == '/')) {
        return std::string::npos;
      } else if (c == ';' && braces == 0) {
        const size_t next = t.find_first_not_of(" \t\r\n", i + 1);
        const bool comment = next != std::string::npos && (t[next] == '#' || t.compare(next, 2, "//") == 0);
        return next == std::string::npos || comment ? std::string::npos : i + 1;
      }
    }
    return std::string::npos;
  }

  void read_declaration() {
    report = line;
    if (RSScript::rs_str_text_void(line.c_str())) return;
    int br = RSScript::rs_str_char_gui(line.c_str(), '[');
    int eq = RSScript::rs_str_char_gui(line.c_str(), '=');
    array = br >= 0 && (global || eq < 0 || eq > br);
    if (array && !dimensions()) return;
    if (RSScript::rs_str_char_gui2(line.c_str(), ',') >= 0) read_list();
    else read_single();
  }
};

bool only_chars(char c, const char* set) { return c && strchr(set, c); }

}  // namespace

// A type keyword outside quotes, followed by a blank or (the tabbed forms)
// by a tab: what rs_str_match_gui and rs_str_matchtab_gui find for each
// keyword, in one pass over the statement instead of one per keyword (the
// reader asks this of nearly every statement).
bool RSScript::Definition(const char* text) {
  static const char* const blanks[] = {"float ", "int ",    "vector ", "pixel ", "matrix ", "quaternion ",
                                       "char * ", "string ", "char* ", "char *", "char ",  "hash "};
  static const char* const tabbed[] = {"float", "int", "vector", "pixel", "matrix", "quaternion",
                                       "char *", "char*", "char ", "hash"};
  if (!text) return false;
  const size_t n = strlen(text);
  QuoteScan q;
  for (size_t i = 0; i < n; i++) {
    if (q.quoted(text[i]) || !script_detail::one_of(text[i], "fivpmqcsh")) continue;
    const char* at = text + i;
    for (const char* k : blanks) {
      const size_t lk = strlen(k);
      if (i + lk <= n && memcmp(at, k, lk) == 0) return true;
    }
    for (const char* k : tabbed) {
      const size_t lk = strlen(k);
      if (i + lk < n && memcmp(at, k, lk) == 0 && at[lk] == '\t') return true;
    }
  }
  return false;
}

bool RSScript::validdefarray(const char* text) {
  if (!text) return false;
  int n = static_cast<int>(strlen(text));
  for (int i = 0; i < n; i++) {
    char c = text[i];
    if (!only_chars(c, "0123456789-+/*()")) return false;
    if (strchr("-+/*", c) && i > 0 && i < n - 1) {
      auto ok = [](char x) { return (x >= '0' && x <= '9') || x == '(' || x == ')'; };
      if (!ok(text[i - 1]) || !ok(text[i + 1])) return false;
    }
  }
  return true;
}

void RSScript::rs_function_get_def(VirtualTextFile* file, Fonction* f) {
  Decl d{this, file, f, f->program, false, {}, {}, {}};
  d.run();
}

void RSScript::rs_program_get_def(VirtualTextFile* file, Program* p) {
  Decl d{this, file, nullptr, p, true, {}, {}, {}};
  d.run();
}

char* RSScript::regetaffectation(VirtualTextFile* file, bool array) {
  file->position = file->mark;
  file->line = file->saved_line;
  std::string collected, head;
  bool comment = false, after_eq = false, bad = false;
  int braces = 0;
  QuoteScan q;
  while (file->position < file->end) {
    char c = file->text[file->position++];
    if (c == '\r') file->line++;
    if (c == '\r' || c == '\n') {
      comment = false;
      q.quoted(c);
      continue;
    }
    if (comment) continue;
    if (q.outside() && (c == '#' || (c == '/' && file->position < file->end && file->text[file->position] == '/'))) {
      comment = true;
      continue;
    }
    const bool dq = q.quoted(c);
    if (!dq && c == ';') {
      collected += c;
      break;
    }
    if (!after_eq && c == '=' && !dq) {
      head = collected;
      after_eq = true;
      collected += c;
      continue;
    }
    if (after_eq) {
      if (array) {
        if (!strchr(" \t0123456789,-\";{}=", c)) bad = true;
      } else if (!dq && braces == 0 && c != '"' && !strchr(" \t=;{", c)) {
        bad = true;
      }
      if (!dq && c == '{') braces++;
      else if (!dq && c == '}') braces--;
    }
    if (bad) break;
    collected += c;
  }
  if (bad) {
    std::string h = head;
    rs_str_clean(h.data());
    AddDebug(array ? "missing semi-colon or erronous array content definition"
                   : "missing semi-colon or erronous string content definition",
             h.c_str());
    // Resume at the first line that looks like code again.
    while (file->position < file->end) {
      int start = file->position;
      char buf[DECL_LINE] = "";
      file->GetS(buf, sizeof buf);
      bool quote = strchr(buf, '"') != nullptr;
      if (!quote && strpbrk(buf, "(){}")) {
        file->position = start;
        file->line--;
        break;
      }
    }
    return nullptr;
  }
  if (collected.empty() || collected.back() != ';') return nullptr;
  rs_str_clean00(collected.data());
  collected.resize(strlen(collected.c_str()));
  // A string's closing quote met by the next string's opening quote:
  // both go, so strings on consecutive lines join.
  std::string joined;
  const char* c = collected.c_str();
  for (size_t i = 0; c[i];) {
    if (c[i] != '"' && c[i] != '\'') {
      joined += c[i++];
      continue;
    }
    bool closed = false;
    size_t end = QuotedEnd(c, i, collected.size(), &closed);
    joined.append(c + i, end - i);
    // "ab""cd" is one text: the closing quote and the next opening one go.
    while (closed && c[i] == '"' && c[end] == '"') {
      joined.pop_back();
      i = end;
      end = QuotedEnd(c, i, collected.size(), &closed);
      joined.append(c + i + 1, end - i - 1);
    }
    i = end;
  }
  return script_detail::copy_name(joined.c_str());
}
