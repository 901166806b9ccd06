// Name resolution: locals, globals, parameters, registry rows, classes,
// user functions and the memory and text pseudo-functions; the rewrite of
// two-index accesses and the near-name suggestions of the diagnostics.
#include <cstdio>
#include <cstring>
#include <string>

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
  int best = 10000;
  auto consider = [&](const char* candidate) {
    if (!candidate) return;
    int diff = static_cast<int>(strlen(candidate)) - static_cast<int>(name.size());
    if (diff < -2 || diff > 2) return;
    int d = rs_str_match_approx_err(candidate, name.c_str());
    if (d <= best) {
      best = d;
      qor::str_format(suggestion, SCRIPT_SUGGESTION_TEXT, "%s, did you mean '%s' ?", message ? message : "", candidate);
    }
  };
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
  seem(this, typed, [&](const Variable& v, const char* t) {
    if (v.name && rs_str_match_approx(v.name, t))
      qor::str_format(suggestion, SCRIPT_SUGGESTION_TEXT, "%s, did you mean '%s' ?", m, v.name);
  });
  return suggestion;
}

char* Fonction::VariableStructureSeeming(const char* message, const char* typed) {
  const char* m = message ? message : "";
  qor::str_copy(suggestion, SCRIPT_SUGGESTION_TEXT, m);
  if (!typed) return suggestion;
  seem(this, typed, [&](const Variable& v, const char* t) {
    if (!v.name || v.structure < 0 || !rs_str_match_approx(v.name, t)) return;
    const char* sname = (structures && nstructures && v.structure < *nstructures && structures[v.structure].name)
                            ? structures[v.structure].name
                            : "";
    qor::str_format(suggestion, SCRIPT_SUGGESTION_TEXT, "%s, did you mean (%s)'%s' ?", m, sname, v.name);
  });
  return suggestion;
}
