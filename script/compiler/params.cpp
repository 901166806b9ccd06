// Function parameters: a parameter list text becomes the parameter records
// of a function, names in one pool.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "script/compiler/diagnostics.h"
#include "script/compiler/program.h"

namespace {

struct Param {
  int type = 0;
  int structure = -1;
  int size = 0;
  bool shared_text = false;
  std::string name;
};

// Type of one piece, the table's order deciding; false when unrecognised.
bool recognise(const Fonction* f, const std::string& piece, Param& out) {
  const char* t = piece.c_str();
  if (strstr(t, "int ")) {
    out.type = VAR_INT;
  } else if (strstr(t, "string ") || strstr(t, "char* ") || strstr(t, "char * ") ||
             strstr(t, "char *") || strstr(t, "char*")) {
    out.type = VAR_TEXT;
    out.shared_text = true;
  } else if (strstr(t, "float ")) {
    out.type = VAR_FLOAT;
  } else if (strstr(t, "vector ")) {
    out = {VAR_STRUCT, 0, 12, false, ""};
  } else if (strstr(t, "pixel ")) {
    out = {VAR_STRUCT, 2, 8, false, ""};
  } else if (strstr(t, "matrix ")) {
    out = {VAR_STRUCT, 1, 64, false, ""};
  } else {
    const Program* p = f->program;
    if (!p || p->nstructures < SCRIPT_PREDEFINED_STRUCTURES) return false;
    bool found = false;
    for (int s = SCRIPT_PREDEFINED_STRUCTURES - 1; s < p->nstructures && !found; s++) {
      if (!p->structures[s].name) continue;
      std::string probe = std::string("struct ") + p->structures[s].name + " ";
      if (strstr(t, probe.c_str())) {
        out = {VAR_STRUCT, s, p->structures[s].size, false, ""};
        found = true;
      }
    }
    if (!found) return false;
  }
  // The name: the text after the last blank or '*'.
  size_t cut = piece.find_last_of(" *");
  out.name = cut == std::string::npos ? piece : piece.substr(cut + 1);
  return true;
}

}  // namespace

bool RSScript::TraitementDefinitionDeParametres(Fonction* f, const char* list) {
  std::vector<Param> recognised;
  bool all = true;
  std::string text = list ? list : "";
  size_t from = 0;
  while (true) {
    size_t comma = text.find(',', from);
    std::string piece = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    Param p;
    if (!recognise(f, piece, p)) {
      all = false;
      break;
    }
    recognised.push_back(p);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  // The inline records hold SCRIPT_MAX_PARAMS: a longer list is refused
  // whole rather than written past them.
  if (recognised.size() > SCRIPT_MAX_PARAMS) {
    AddDebug("too many parameters (16 at most)...", f->name);
    f->nparams = 0;
    return false;
  }
  size_t pool = 0;
  for (const Param& p : recognised) pool += p.name.size() + 1;
  free(f->param_names);
  f->param_names = static_cast<char*>(malloc(pool ? pool : 1));
  f->param_names_used = 0;
  f->nparams = 0;
  for (const Param& p : recognised) {
    Variable& v = f->params[f->nparams++];
    v = Variable();
    v.name = f->NewStringP(p.name.c_str());
    v.type = p.type;
    v.structure = p.structure;
    if (p.type == VAR_STRUCT) v.length = p.size;
    v.shared_text = p.shared_text ? 1 : 0;
    v.owned = 0;
  }
  for (int i = 0; i < f->nparams; i++)
    for (int l = 0; l < f->nlocals && f->locals; l++)
      if (f->locals[l].name && strcmp(f->locals[l].name, f->params[i].name) == 0)
        AddDebug("redefinition of variable in parameters", f->params[i].name);
  return all;
}
