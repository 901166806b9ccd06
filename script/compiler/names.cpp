// Name resolution: locals, globals, parameters, registry rows, classes,
// user functions and the memory and text pseudo-functions; the rewrite of
// two-index accesses and the near-name suggestions of the diagnostics.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/textbuf.h"
#include "script/compiler/program.h"

namespace {

const Fonction* first_function(const Fonction* f) {
  if (f->program) return f->program->functions;
  return f->head;
}

// The memory and text pseudo-functions by name, with their numbered code.
struct PseudoFunction {
  const char* name;
  int code;
} const pseudo_functions[] = {
#define SCRIPT_MATH(name, letter, prototype, note)
#define SCRIPT_TEXT(name, code, prototype, note) {name, code},
#include "script/compiler/language_functions.inc"
#undef SCRIPT_TEXT
#undef SCRIPT_MATH
};

// The names the compiler knows beside the registry's rows (sin, sqrt,
// strcpy ...), offered as suggestions with the functions.
const char* const language_names[] = {
#define SCRIPT_MATH(name, letter, prototype, note) name,
#define SCRIPT_TEXT(name, code, prototype, note) name,
#include "script/compiler/language_functions.inc"
#undef SCRIPT_TEXT
#undef SCRIPT_MATH
};

// Functions of C's library the language has not, with what to write.
struct CName {
  const char* name;
  const char* cure;
} const c_names[] = {
    {"strcat", "there is no strcat: append with sprintf(t, \"%s%s\", t, s)"},
    {"strncat", "there is no strncat: append with sprintf(t, \"%s%s\", t, s)"},
    {"atoi", "there is no atoi: read the number with sscanf(s, \"%d\", n)"},
    {"atof", "there is no atof: read the number with sscanf(s, \"%f\", x)"},
    {"fabs", "there is no fabs: write abs"},
    {"fabsf", "there is no fabsf: write abs"},
    {"sqrtf", "there is no sqrtf: write sqrt"},
    {"sinf", "there is no sinf: write sinp (C's sine) or sin (the fast one)"},
    {"cosf", "there is no cosf: write cosp (C's cosine) or cos (the fast one)"},
    {"printf", "there is no printf: write the text with sprintf(t, ...), then print(t)"},
};

// The edit distance of two names: the fewest characters to insert, remove
// or replace to make one of the other.
int edit_distance(std::string_view a, std::string_view b) {
  std::vector<int> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); i++) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); j++) {
      const int above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Whether every character of the shorter name stands in the longer one in
// its order: the two differ by characters added or left out only (sinn
// and sin, not sinn and sinq).
bool subsequence(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  size_t k = 0;
  for (char c : b)
    if (k < a.size() && a[k] == c) k++;
  return k == a.size();
}

// The name nearest the typed one: the fewest edits, one for a name of 3
// to 5 characters, two for a longer one, none for a name of 1 or 2 (any
// name of that length is as near); among as near names, one that differs
// by added or missing characters only, then the first.
struct Nearest {
  explicit Nearest(std::string_view t) : typed(t) {}
  std::string_view typed;
  std::string best;
  int distance = 1 << 30;
  bool plain = false;

  void consider(const char* candidate) {
    if (!candidate || !*candidate || typed.empty()) return;
    const int bound = typed.size() <= 2 ? 0 : typed.size() <= 5 ? 1 : 2;
    const int d = edit_distance(typed, candidate);
    if (d == 0 || d > bound) return;
    const bool p = subsequence(typed, candidate);
    if (d < distance || (d == distance && p && !plain)) {
      distance = d;
      plain = p;
      best = candidate;
    }
  }
};

}  // namespace

int Fonction::QuelleTranslation(const char* vname) const {
  if (program && program->registry_table && registry == program->registry && vname)
    return ScriptFindConstant(*program->registry_table, vname);
  for (int i = 0; registry && vname && registry[i].kind != TR_END; i++)
    if (registry[i].name && strcmp(registry[i].name, vname) == 0) return i;
  return -1;
}

int Fonction::QuelleTranslationClass(const char* vname) const {
  for (int i = 0; classes && vname && classes[i].kind != TR_END; i++)
    if (classes[i].name && strcmp(classes[i].name, vname) == 0) return i;
  return -1;
}

int Fonction::QuelleFonctionUtilisateur(const char* fname) const {
  if (!fname) return -1;
  if (program) return program->FunctionPosition(fname);
  int n = 0;
  for (const Fonction* g = first_function(this); g; g = g->next, n++)
    if (g->name && g->name[0] == fname[0] && strcmp(g->name, fname) == 0) return n;
  return -1;
}

int Fonction::QuelleFonctionFromPtr(const Fonction* f) const {
  if (!f) return -1;
  if (program && program->nfunctions > 0) {
    Program* p = program;
    for (int n = 0; n < p->nfunctions; n++)
      if (p->ftable[n] == f) return n;
    int i = 0;
    for (const Fonction* g = p->functions; g; g = g->next, i++)
      if (i >= p->nlisted && g == f) return p->ListPosition(i);
    return -1;
  }
  int n = 0;
  for (const Fonction* g = first_function(this); g; g = g->next, n++)
    if (g == f) return n;
  return -1;
}

int Fonction::QuelleCharPtrFonction(const char* fname) {
  if (!fname) return -1;
  std::string c = fname;
  RSScript::rs_str_clean(c.data());
  c.resize(strlen(c.c_str()));
  for (const PseudoFunction& p : pseudo_functions)
    if (c == p.name) return p.code;
  return -1;
}

int Fonction::QuelleVarIndex(const char* vname) const {
  int i = QuelleVariable(vname);
  if (i < 0) i = QuelleVariableGlobale(vname);
  if (i < 0) i = QuelParametre(vname);
  return i;
}

Variable* Fonction::QuelleVar(const char* vname) {
  int i = QuelleVariable(vname);
  if (i >= 0) return &locals[i];
  i = QuelleVariableGlobale(vname);
  if (i >= 0) return &globals[i];
  i = QuelParametre(vname);
  return i >= 0 ? &params[i] : nullptr;
}

Variable* Fonction::QuelleVarLocale(const char* vname) {
  int i = QuelleVariable(vname);
  return i >= 0 ? &locals[i] : nullptr;
}

bool Fonction::IndexageTableauDim2(std::string& text) {
  size_t open1 = text.find('[');
  if (open1 == std::string::npos) return false;
  int depth = 0;
  size_t close1 = std::string::npos, open2 = std::string::npos, close2 = std::string::npos;
  for (size_t i = open1; i < text.size(); i++) {
    char c = text[i];
    if (c == '[') {
      if (close1 != std::string::npos && open2 == std::string::npos) {
        if (text[i - 1] != ']') return false;
        open2 = i;
      }
      depth++;
    } else if (c == ']' && --depth == 0) {
      if (close1 == std::string::npos) close1 = i;
      else {
        close2 = i;
        break;
      }
    }
  }
  if (close2 == std::string::npos) return false;
  std::string i_text = text.substr(open1 + 1, close1 - open1 - 1);
  std::string j_text = text.substr(open2 + 1, close2 - open2 - 1);
  std::string name = text.substr(0, open1);
  std::string rest = text.substr(close2 + 1);
  const Variable* v = nullptr;
  int g = QuelleVariableGlobale(name.c_str());
  if (g >= 0) v = &globals[g];
  else if (int l = QuelleVariable(name.c_str()); l >= 0) v = &locals[l];
  if (!v) return false;
  std::string index = "(" + j_text + ")+" + std::to_string(v->dim2) + "*(" + i_text + ")";
  bool constant = index.find_first_not_of("0123456789()*+-/") == std::string::npos;
  if (constant) {
    int value = evalueexpressionsimple(index.c_str(), 0, static_cast<int>(index.size()));
    text = name + "[" + std::to_string(value) + "]" + rest;
  } else {
    text = name + "[" + index + "]" + rest;
  }
  return true;
}

char* Fonction::FunctionSeeming(const char* message, const char* typed) {
  qor::str_copy(suggestion, SCRIPT_SUGGESTION_TEXT, message ? message : "");
  if (!typed) return suggestion;
  std::string name = typed;
  name = name.substr(0, name.find('('));
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  for (const CName& c : c_names) {
    if (name == c.name) {
      qor::str_format(suggestion, SCRIPT_SUGGESTION_TEXT, "%s, %s", message ? message : "", c.cure);
      return suggestion;
    }
  }
  const Program* owner = program;
  if (owner && std::find(owner->refused_defines.begin(), owner->refused_defines.end(), name) !=
                   owner->refused_defines.end()) {
    qor::str_format(suggestion, SCRIPT_SUGGESTION_TEXT, "%s, '%s' is a define with arguments, refused at its line",
                    message ? message : "", name.c_str());
    return suggestion;
  }
  if (owner && !owner->failed_include.empty()) {
    qor::str_format(suggestion, SCRIPT_SUGGESTION_TEXT, "%s, the #include of %s failed: a function of it is unknown",
                    message ? message : "", owner->failed_include.c_str());
    return suggestion;
  }
  Nearest nearest(name);
  auto consider = [&](const char* candidate) { nearest.consider(candidate); };
  for (const char* n : language_names) consider(n);
  // In position order: the list's functions before the built-ins, the
  // built-ins (made or not), then the functions added after preparation.
  const Program* p = program;
  const int base = p ? p->binding_base : 0;
  int i = 0;
  for (const Fonction* g = first_function(this); g; g = g->next, i++) {
    if (p && i == base)
      for (int k = 0; k < p->nbindings; k++) consider(p->BindingName(k));
    consider(g->name);
  }
  if (p && i <= base)
    for (int k = 0; k < p->nbindings; k++) consider(p->BindingName(k));
  if (!nearest.best.empty())
    qor::str_format(suggestion, SCRIPT_SUGGESTION_TEXT, "%s, did you mean '%s' ?", message ? message : "",
                    nearest.best.c_str());
  return suggestion;
}

namespace {

template <class Pick>
void seem(Fonction* f, const char* typed, Pick pick) {
  for (int i = 0; f->locals && i < f->nlocals; i++) pick(f->locals[i], typed);
  for (int i = 0; f->globals && i < f->nglobals; i++) pick(f->globals[i], typed);
}

}  // namespace

char* Fonction::VariableSeeming(const char* message, const char* typed) {
  const char* m = message ? message : "";
  qor::str_copy(suggestion, SCRIPT_SUGGESTION_TEXT, m);
  if (!typed) return suggestion;
  if (program && std::find(program->char_scalars.begin(), program->char_scalars.end(), typed) !=
                     program->char_scalars.end()) {
    qor::str_format(suggestion, SCRIPT_SUGGESTION_TEXT, "%s, 'char %s;' declares nothing: write int %s;", m, typed,
                    typed);
    return suggestion;
  }
  Nearest nearest(typed);
  seem(this, typed, [&](const Variable& v, const char*) { nearest.consider(v.name); });
  if (!nearest.best.empty())
    qor::str_format(suggestion, SCRIPT_SUGGESTION_TEXT, "%s, did you mean '%s' ?", m, nearest.best.c_str());
  return suggestion;
}

char* Fonction::VariableStructureSeeming(const char* message, const char* typed) {
  const char* m = message ? message : "";
  qor::str_copy(suggestion, SCRIPT_SUGGESTION_TEXT, m);
  if (!typed) return suggestion;
  Nearest nearest(typed);
  const Variable* found = nullptr;
  seem(this, typed, [&](const Variable& v, const char*) {
    if (!v.name || v.structure < 0) return;
    const std::string before = nearest.best;
    nearest.consider(v.name);
    if (nearest.best != before) found = &v;
  });
  if (found) {
    const char* sname =
        (structures && nstructures && found->structure < *nstructures && structures[found->structure].name)
            ? structures[found->structure].name
            : "";
    qor::str_format(suggestion, SCRIPT_SUGGESTION_TEXT, "%s, did you mean (%s)'%s' ?", m, sname, found->name);
  }
  return suggestion;
}
