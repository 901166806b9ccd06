// Program source reading: preprocessor lines, structures, global
// declarations and function headers of a whole script text.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/paths.h"
#include "script/compiler/c_forms.h"
#include "script/compiler/compiler_internal.h"
#include "script/compiler/conditional_lines.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/program.h"
#include "script/compiler/statement_scan.h"
#include "script/compiler/vtextfile.h"

IncludeLookup script_include_lookup = nullptr;
IncludeLookup script_include_disk = nullptr;
std::string script_include_folder;

namespace {

constexpr int LINE = 256;
const char* const LINE_TOO_LONG = "line too long (255 characters at most)...";
// What one #include may bring (the reader's include buffer), and what all
// expansions of one program may add together: an include whose text holds
// its own #include line stops there instead of growing forever.
constexpr size_t INCLUDE_TEXT_MAX = 16381;
constexpr int INCLUDES_MAX = 256;
constexpr size_t INCLUDED_TOTAL_MAX = 4u << 20;
constexpr size_t INCLUDE_FILE_CAP = 1u << 20;

bool has(const char* s, const char* w) { return strstr(s, w) != nullptr; }

// Every '$' outside quotes made a double quote: a text between '$' signs
// (to its line end at most) is a quoted text, as the memory file reads it.
void formatdollar(std::string& t) {
  QuoteScan q;
  bool dollar = false;
  for (char& c : t) {
    if (dollar) {
      dollar = c != '$' && !QuoteLineEnd(c);
      if (c == '$') c = '"';
    } else if (!q.quoted(c) && c == '$') {
      c = '"';
      dollar = true;
    }
  }
}

// One more reason a lookup failed, unless it was given already (the
// script's folder and the scene folder are often one).
void add_reason(std::string* why, const std::string& reason) {
  if (!why || reason.empty() || why->find(reason) != std::string::npos) return;
  if (!why->empty()) *why += "; ";
  *why += reason;
}

// The name below the including script's folder, when there is one.
bool read_from_folder(const char* name, std::string* text, std::string* why) {
  if (script_include_folder.empty()) return false;
  char path[4096];
  if (!qor::path_join_confined(path, sizeof path, script_include_folder.c_str(), name)) return false;
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!qor::read_whole_file(path, bytes, INCLUDE_FILE_CAP, &reason)) {
    *why = std::string("cannot read ") + path + ": " + reason;
    return false;
  }
  text->assign(bytes.begin(), bytes.end());
  return true;
}

// The included file's bytes as stored, from the first place that has it;
// else every place's reason.
bool fetch_include(const char* name, std::string* text, std::string* why) {
  if (!qor::path_is_confined(name)) {
    add_reason(why, "an included name is relative, with no \"..\" in it");
    return false;
  }
  const IncludeLookup places[] = {script_include_lookup, read_from_folder, script_include_disk};
  for (IncludeLookup place : places) {
    std::string reason;
    if (place && place(name, text, &reason)) return true;
    add_reason(why, reason);
  }
  if (why && why->empty()) *why = "no such file in the scene package";
  return false;
}

// The folder part of an included name, with its separator ("" for none).
std::string folder_of(const std::string& name) {
  const size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? "" : name.substr(0, cut + 1);
}

// The text with every line end (LF, CR LF or a lone CR) one LF, and the
// names of its own #include lines put below folder, the included file's
// folder: a file includes what lies beside it, as the script does.
std::string plain_lines(const std::string& text, const std::string& folder) {
  std::string out;
  out.reserve(text.size() + 2);
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find_first_of("\r\n", from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    const size_t quote = line.find('"');
    if (!folder.empty() && quote != std::string::npos && line.find("#include") != std::string::npos)
      line.insert(quote + 1, folder);
    out += line;
    out += '\n';
    from = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return out;
}

}  // namespace

void ScriptBindFunction(Program* p, Fonction* f, int return_type) {
  f->return_type = return_type;
  f->structures = p->structures;
  f->nstructures = &p->nstructures;
  f->globals = p->globals;
  f->nglobals = p->nglobals;
  f->CloneRSS(p);
  f->program = p;
  f->registry = p->registry;
  f->classes = p->classes;
}

namespace {

struct ProgramReader final : ScriptDirectives {
  Program* p = nullptr;
  VirtualTextFile* file = nullptr;
  char line[LINE] = "";
  std::string prev;
  int includes = 0;
  // Bytes the text grew by includes and substitutions together; past
  // INCLUDED_TOTAL_MAX a directive is refused and reading stops.
  size_t included_bytes = 0;
  bool grew_too_large = false;
  bool line_cut = false;  // the last line read was longer than LINE - 1
  script_detail::ConditionalLines conditions{nullptr};
  // Names of the program's functions, for the check of a second
  // definition: taken from the list once, then kept as the reader adds
  // to it, so that a long program is not walked again for every function.
  // A name defined twice already is reported twice, as a walk of the list
  // meets it twice.
  std::unordered_map<std::string, int> defined;
  bool defined_taken = false;

  int times_defined(const std::string& name) {
    if (!defined_taken) {
      for (const Fonction* g = p->functions; g; g = g->next)
        if (g->name) defined[g->name]++;
      defined_taken = true;
    }
    const auto at = defined.find(name);
    return at == defined.end() ? 0 : at->second;
  }

  int substitute(const char* name, const char* value, const char* directive) {
    const size_t before = file->end > 0 ? static_cast<size_t>(file->end) : 0;
    const size_t room = included_bytes < INCLUDED_TOTAL_MAX ? INCLUDED_TOTAL_MAX - included_bytes : 0;
    const int r = file->Replace(name, value, before + room);
    if (r == VirtualTextFile::VTF_TOO_LARGE) {
      AddDebug("preprocessor text too large...", directive);
      grew_too_large = true;
      return -1;
    }
    const size_t after = file->end > 0 ? static_cast<size_t>(file->end) : 0;
    if (after > before) included_bytes += after - before;
    return r;
  }

  bool next_line() {
    line[0] = 0;
    file->GetS(line, LINE);
    line_cut = file->cut;
    return true;
  }

  // The text of an included file in the memory text's own form (CR LF
  // line ends, comments left out, '$' strings quoted) with the defines read
  // so far made in it, as a C preprocessor makes them in the text it
  // includes. Its last line end is the #include line's own.
  bool memory_form(const std::string& lines, VirtualTextFile& included) {
    if (!included.Mem(lines.c_str())) return false;
    for (const char* entry : p->defines) {
      included.position = 0;
      included.Replace(entry, entry + SCRIPT_DEFINE_TEXT);
    }
    if (included.end >= 2 && included.text[included.end - 2] == '\r') included.end -= 2;
    return true;
  }

  void remember(const std::string& name, const std::string& bytes) {
    for (const auto& f : p->included_files)
      if (f.first == name) return;
    p->included_files.emplace_back(name, bytes);
  }

  // The #include line just read gives way to the file's lines, which are
  // read next. The file's own #include lines are expanded as they are read.
  void include() {
    char* name = p->rs_str_return_guillemet(line);
    std::string fname = name ? name : "";
    std::string bytes, why;
    if (fname.empty()) why = "no file name between double quotes";
    if (fname.empty() || !fetch_include(fname.c_str(), &bytes, &why)) {
      AddDebug(("Error include file: " + why).c_str(), fname.c_str());
      if (p->failed_include.empty()) p->failed_include = fname.empty() ? "\"\"" : fname;
      return;
    }
    if (bytes.size() > INCLUDE_TEXT_MAX) {
      const std::string why = "include file too large: " + std::to_string(bytes.size()) + " bytes, " +
                              std::to_string(INCLUDE_TEXT_MAX) + " at most...";
      AddDebug(why.c_str(), fname.c_str());
      return;
    }
    remember(fname, bytes);
    const std::string lines = plain_lines(bytes, folder_of(fname));
    VirtualTextFile included;
    if (!memory_form(lines, included)) return;
    const size_t size = static_cast<size_t>(included.end);
    if (++includes > INCLUDES_MAX || included_bytes + size > INCLUDED_TOTAL_MAX) {
      AddDebug("too many include expansions...", fname.c_str());
      return;
    }
    // The line as read runs from the mark to its CR.
    int32_t length = 0;
    while (file->mark + length < file->end && file->text[file->mark + length] != '\r') length++;
    if (!file->Splice(file->mark, length, included)) return;
    included_bytes += size;
    int count = 1;
    for (size_t i = 0; i < size; i++) count += included.text[i] == '\r';
    p->source_lines.Insert(file->saved_line, count, fname, lines);
    file->position = file->mark;
    file->line = file->saved_line;
  }

  // The word after a directive, and the rest of the line.
  static size_t skip_blanks(const char* s, size_t at) {
    while (s[at] == ' ' || s[at] == '\t') at++;
    return at;
  }

  bool add_define(const std::string& name, const std::string& value) {
    if (name.size() >= SCRIPT_DEFINE_TEXT || value.size() >= SCRIPT_DEFINE_TEXT) {
      AddDebug("define too long (255 characters at most)...", name.c_str());
      return false;
    }
    if (p->defines.size() >= SCRIPT_MAX_DEFINES) {
      AddDebug("too many defines...", name.c_str());
      return false;
    }
    char* entry = static_cast<char*>(calloc(2 * SCRIPT_DEFINE_TEXT, 1));
    if (!entry) return false;
    memcpy(entry, name.c_str(), name.size());
    memcpy(entry + SCRIPT_DEFINE_TEXT, value.c_str(), value.size());
    p->defines.push_back(entry);
    return true;
  }

  // After the word #define, which ends at `at`.
  void define(size_t at) {
    if (line[at] != ' ' && line[at] != '\t') AddDebug("error in define", line);
    at = skip_blanks(line, at);
    size_t end = at;
    while (line[end] && line[end] != ' ' && line[end] != '\t') end++;
    std::string name(line + at, end - at);
    if (name.empty()) {
      AddDebug("error in define", line);
      return;
    }
    // #define SQR(x) ((x)*(x)): the name is replaced by its value only.
    if (const size_t bracket = name.find('('); bracket != std::string::npos) {
      p->refused_defines.push_back(name.substr(0, bracket));
      AddDebug("a define takes no arguments: write a function in its place...", line);
      return;
    }
    std::string value = "1";
    if (line[end]) {
      size_t v = skip_blanks(line, end);
      std::string rest = line + v;
      if (!rest.empty() && rest.find_first_of("0123456789.") != std::string::npos) value = rest;
    }
    if (!add_define(name, value)) return;
    substitute(name.c_str(), value.c_str(), name.c_str());
  }

  void class_define(size_t at) {
    if (line[at] != ' ' && line[at] != '\t') AddDebug("error in class define", line);
    at = skip_blanks(line, at);
    size_t end = at;
    while (line[end] && line[end] != ' ' && line[end] != '\t') end++;
    std::string name(line + at, end - at);
    if (name.empty()) {
      AddDebug("error in class define", line);
      return;
    }
    if (!line[end]) AddDebug("error in class define", line);
    std::string value = line[end] ? line + skip_blanks(line, end) : "";
    if (!add_define(name, value)) return;
    int failed = substitute(name.c_str(), value.c_str(), name.c_str());
    if (failed >= 0) {
      int feeds = 0;
      for (int i = file->position; i < failed && i < file->end; i++) feeds += file->text[i] == '\n';
      position_in_script_debug += feeds + 1;
      function_in_script_debug = "";
      std::string detail = "Class " + name + " is not translated";
      AddDebug("error in class use", detail.c_str());
    }
  }

  void structure_definition() {
    RSScript::rs_str_clean(line);
    std::string name = strlen(line) > 6 ? line + 6 : "";
    if (p->nstructures >= SCRIPT_MAX_STRUCTURES) {
      AddDebug2("too many structures (128 at most)...", name.c_str());
      // The body is read into a scratch record and dropped, so its lines
      // are not taken for top-level lines.
      UDStructure* scratch = new UDStructure;
      scratch->ReadStructureFromFile(name.c_str(), file, p);
      FreeStructure(*scratch);
      delete scratch;
      return;
    }
    if (p->structures[p->nstructures].ReadStructureFromFile(name.c_str(), file, p)) p->nstructures++;
  }

  // struct T name; struct T name[N]; struct T name[N][M];
  bool structure_globals() {
    int vstart = RSScript::rs_str_return_ptr_left_char_nostar(line, ';');
    int semi = RSScript::rs_str_char(line, ';');
    std::string cut(line, semi);
    std::string var = vstart >= 0 && vstart <= semi ? cut.substr(vstart) : "";
    int d1 = 1, d2 = 0;
    size_t br = var.find('[');
    if (br != std::string::npos) {
      char* first = p->rs_str_return_crochets(var.c_str());
      std::string ft = first ? first : "";
      d1 = RSScript::validdefarray(ft.c_str()) ? atoi(ft.c_str()) : 0;
      char* second = p->rs_str_return_crochets_dim2(var.c_str());
      if (second) {
        d2 = RSScript::validdefarray(second) ? atoi(second) : 0;
      } else if (RSScript::validdefarray(ft.c_str()) && ft.find_first_of("+-*/") != std::string::npos) {
        d1 = RSScript::evalueexpressionsimple(ft.c_str(), 0, static_cast<int>(ft.size()));
      }
    }
    long long elements = static_cast<long long>(d1) * (d2 > 0 ? d2 : 1);
    if ((d1 < 1 && d2 < 1) || d1 < 0 || d2 < 0 || elements > SCRIPT_MAX_ELEMENTS) {
      AddDebug2("error defining struct array...", cut.c_str());
      return false;
    }
    std::string name = var.substr(0, br);
    if (p->QuelleVariableGlobale(name.c_str()) >= 0) {
      AddDebug("redefinition of global variable", name.c_str());
      return false;
    }
    std::string head = cut.substr(0, vstart >= 0 ? vstart : 0);
    while (!head.empty() && (head.back() == ' ' || head.back() == '\t')) head.pop_back();
    head += ";";
    int tstart = RSScript::rs_str_return_ptr_left_char_nostar(head.c_str(), ';');
    std::string type = head.substr(tstart < 0 ? 0 : tstart, head.size() - 1 - (tstart < 0 ? 0 : tstart));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    if (d2 == 0) p->NewStruct(name.c_str(), type.c_str(), d1);
    else p->NewStruct1(name.c_str(), type.c_str(), d1, d2);
    return true;
  }

  void declaration() {
    if (RSScript::Definition(line)) {
      if (has(line, "sizeof")) {
        AddDebug2("you can not use 'sizeof' here...", line);
        return;
      }
      // A C form the language lacks in the values ("int g = 0x10;") is
      // told as such; values whose operands meet without an operator
      // ("int g = 2 3;") would be read as one. The declaration is still
      // read. Its values read 1.5f as 1.5, as C does.
      const script_detail::MissingForm form = script_detail::FindMissingForm(line, true, true);
      const int meet = script_detail::InitializerOperandsMeet(line);
      if (!form.message.empty())
        report_at(form.at, form.message.c_str(), form.shown);
      else if (meet >= 0)
        report_at(size_t(meet), "syntax error: an operand follows another without an operator...",
                  script_detail::TokenAt(line, size_t(meet)));
      p->rs_program_get_def(file, p);
      prev.clear();
      return;
    }
    const script_detail::MissingForm type = script_detail::FindMissingType(line);
    if (!type.message.empty()) {
      report_at(type.at, type.message.c_str(), type.shown);
      return;
    }
    bool ignorable = has(line, "struct ") || RSScript::rs_str_text_void(line) || RSScript::rs_str_is_end(line) ||
                     RSScript::rs_str_is_begin(line) || strcmp(line, ";") == 0;
    if (!ignorable) AddDebug2("definition syntax error...", line);
  }

  void setup(Fonction* f, int return_type) { ScriptBindFunction(p, f, return_type); }

  // Where the function's name starts in a header line and the name: the
  // word before the line's first '(', blanks between them aside, as C
  // reads void LOOP ().
  static std::string header_name(const char* text, int& start) {
    const int paren = RSScript::rs_str_char(text, '(');
    int end = paren < 0 ? 0 : paren;
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) end--;
    start = end;
    while (start > 0 && !strchr(" \t*=", text[start - 1])) start--;
    std::string name(text + start, size_t(end - start));
    // int () names no function: the word is its type.
    for (const char* type : {"void", "int", "float", "parallel"})
      if (name == type) {
        start = end;
        return "";
      }
    return name;
  }

  // Returns false when reading must stop.
  bool function_header() {
    int nstart = 0;
    std::string name = header_name(line, nstart);
    std::string head(line, nstart);
    bool is_void = has(head.c_str(), "void"), is_int = has(head.c_str(), "int");
    bool is_float = has(head.c_str(), "float"), is_parallel = has(head.c_str(), "parallel");
    if (!is_void && !is_int && !is_float && !is_parallel) {
      AddDebug("error definition function...", line);
      return true;
    }
    // A body is read from the lines after its header: a brace on the
    // header line would be passed over with the body's first statements
    // and the functions after it misread, so reading stops at the first
    // such header, with its line.
    if (RSScript::rs_str_matchg(line, "{")) {
      AddDebug2("the opening brace of a function starts its own line", line);
      return false;
    }
    int return_type = is_float ? RET_FLOAT : is_int ? RET_INT : RET_VOID;
    int returns = is_parallel ? 0 : (is_int || is_float) ? 1 : 0;
    // A header without a name defines no function: its body is still read,
    // for its faults, as lines of no function.
    if (name.empty()) AddDebugAt(position_in_script_debug - 1, 0, "a function without a name...", line);
    Fonction* f = nullptr;
    const char* params = nullptr;
    std::string ptext;
    Fonction** special = name == "LOOP" ? &p->fn_loop : name == "OPEN" ? &p->fn_open
                         : name == "CLOSE" ? &p->fn_close : nullptr;
    if (special) {
      f = new Fonction;
      f->InitName(name.c_str());
      f->returns_value = returns;
      setup(f, return_type);
      delete *special;
      *special = f;
    } else {
      char* inner = p->rs_str_parentheses_return_str3(line);
      if (!inner) AddDebug2("error function definition...", line);
      else ptext = inner;
      RSScript::rs_str_clean2(line);
      name = header_name(line, nstart);
      const int first_paren = RSScript::rs_str_char(line, '(');
      for (int k = times_defined(name); k > 0; k--) AddDebug2("function already defined...", name.c_str());
      f = p->CreateFAnnexes(name.c_str(), returns);
      if (!f) return false;
      if (f->name) defined[f->name]++;
      p->nuser_functions++;
      setup(f, return_type);
      if (is_parallel && !ptext.empty()) {
        std::string cut(line, first_paren > 0 ? first_paren : 0);
        AddDebug2("parallels can not have parameters...", cut.c_str());
      }
      f->parallel = is_parallel ? 1 : 0;
      params = ptext.c_str();
    }
    if (!f->ReadFonctionFromFile(file, params)) return false;
    function_in_script_debug = nullptr;  // back outside every function
    return true;
  }

  // A '#' starts a comment only at the start of its line: after code it
  // is refused, as C refuses it.
  void hash_after_code() const {
    const int at = script_detail::HashOutsideQuotes(line);
    if (at < 0 || script_detail::LineStartsAt(line, size_t(at))) return;
    std::string rest = line + at;
    while (!rest.empty() && strchr(" \t\r\n", rest.back())) rest.pop_back();
    report_at(size_t(at), script_detail::HASH_AFTER_CODE, rest);
  }

  // A report at byte `offset` of the line just read.
  void report_at(size_t offset, const char* message, const std::string& shown) const {
    AddDebugAt(position_in_script_debug - 1, file->SourceColumn(file->mark + static_cast<int>(offset)), message,
               shown.c_str());
  }

  // The directives that change the text: an #include, #define or #class
  // on the line read. False when the line holds none of them.
  bool text_directive(const script_detail::DirectiveLine& d) {
    using script_detail::DirectiveWord;
    if (d.word == DirectiveWord::INCLUDE) include();
    else if (d.word == DirectiveWord::DEFINE) define(d.rest);
    else if (d.word == DirectiveWord::CLASS) class_define(d.rest);
    else return false;
    return true;
  }

  // A directive line of a function body, read as at the top level.
  bool Directive(const char* text) override {
    if (strlen(text) >= sizeof line) {
      AddDebug(LINE_TOO_LONG, text);
      return false;
    }
    memcpy(line, text, strlen(text) + 1);
    text_directive(script_detail::ReadDirective(line));
    return !grew_too_large;
  }

  // One top-level line; false when reading must stop.
  bool handle() {
    const script_detail::DirectiveLine d = script_detail::ReadDirective(line);
    const bool directive = d.word != script_detail::DirectiveWord::NONE;
    position_in_script_debug = file->line;  // the line just read, counted from 1
    if (!directive) hash_after_code();
    script_detail::cut_comments(line, directive);
    prev = line;
    // Directives, structures and function heads are taken from the line
    // itself: one longer than the line buffer would be taken cut. Global
    // declarations are read again as whole statements, and a line that
    // holds only a comment has nothing to cut.
    const bool structure = has(line, "struct ") && !strchr(line, '(') && !strchr(line, ')');
    const bool declares = !directive && !structure && !RSScript::rs_str_matchg(line, "(");
    if (line_cut && line[0] && !declares) {
      AddDebug(LINE_TOO_LONG, line);
      return false;
    }
    // A cut declaration is balanced as the whole statement it reads again.
    if (line[0] && !line_cut) {
      static const char* const balance[] = {"", "hooks missing ???", "quote missing ???",
                                            "apostrophe missing ???", "bracket missing ???"};
      std::string message, shown;
      // A directive's quotes are names (#include "dir\\a.txt"), no texts.
      const int at = directive ? -1 : script_detail::QuoteFault(line, &message, &shown);
      if (at >= 0) {
        while (!shown.empty() && strchr(" \t\r\n", shown.back())) shown.pop_back();
        report_at(size_t(at), message.c_str(), shown);
        return true;
      }
      int bad = RSScript::BadUseFunction(line);
      if (bad < 0) {
        AddDebug(balance[-bad], line);
        return false;
      }
    }
    if (text_directive(d)) {
    } else if (script_detail::IsCondition(d.word)) {
      conditions.Read(d, line, file->mark, file->saved_line, file);
    } else if (has(line, "struct ") && !strchr(line, '(') && !strchr(line, ')')) {
      if (RSScript::rs_str_char_gui(line, ';') < 0) structure_definition();
      else if (!structure_globals()) return false;
    } else if (!RSScript::rs_str_matchg(line, "(")) {
      declaration();
    } else {
      return function_header();
    }
    return !grew_too_large;
  }

  bool run() {
    int errors_before = DebugCount();
    p->nuser_functions = 0;
    p->InitTabStrings();
    conditions = script_detail::ConditionalLines(&p->defines);
    // The scratch statements grow as each function needs them
    // (ScratchStatements), from nothing.
    while (!file->AtEnd()) {
      next_line();
      if (RSScript::rs_str_is_begin(line)) break;
    }
    prev = line;
    p->read_stopped = 0;
    while (!file->AtEnd() && !RSScript::rs_str_is_end(prev.c_str())) {
      file->mark = file->position;
      file->saved_line = file->line;
      next_line();
      if (!handle()) {
        p->read_stopped = 1;
        return false;
      }
    }
    conditions.Close(file);
    if (p->scratch_statements) {
      for (int i = 0; i < p->scratch_used; i++) FreeStatement(p->scratch_statements[i]);
      delete[] p->scratch_statements;
      p->scratch_statements = nullptr;
      p->scratch_used = 0;
      p->scratch_capacity = 0;
    }
    return DebugCount() - errors_before < 1;
  }
};

}  // namespace

bool methodGetDataInclude(const char* name, std::string* out, std::string* why) {
  if (!name || !out) return false;
  std::string text;
  if (!fetch_include(name, &text, why)) return false;
  formatdollar(text);
  *out = "\r\n" + text;
  return true;
}

bool Program::ReadProgramFromFile(VirtualTextFile* file) {
  if (!file) return false;
  // A program's diagnostics name only its own functions, never the last
  // one an earlier read left behind.
  SetFnDebug(nullptr);
  ProgramReader r;
  r.p = this;
  r.file = file;
  directives = &r;
  const bool read = r.run();
  directives = nullptr;
  return read;
}
