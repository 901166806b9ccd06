// Program preparation: the check of script names against the registry's
// constants, one binding function per built-in row, the function table,
// compilation of every function and the globals' initial values.
//
// Preparation runs for every scene and secondary scene, so what only
// depends on the registry (the constant names, each prototype's name,
// parameters and call type) is worked out once per registry and kept;
// each program then copies it into its bindings, and every name is found
// through a hash index.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/compiler/compiler_internal.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/program.h"

namespace {

enum { PROTOTYPE_TEXT = 512 };

// What a built-in row gives its binding. Its parameter list is read when
// the first binding of it is made; its records are then the registry's
// nparams records from first_param on (a full table of records per
// prototype would be megabytes for the thousands of built-ins).
struct Prototype {
  std::string name;
  bool read = false;
  bool variadic = false;
  int nparams = 0;
  int first_param = 0;
  std::unique_ptr<char[]> names;  // parameter names, one after the other
  int call_type = CALL_PROGRAM;
  const TranslationVars* row = nullptr;
};

}  // namespace

struct ScriptRegistryInfo {
  std::unordered_map<std::string_view, int32_t> constants;   // first row of each name
  std::vector<Prototype> prototypes;
  std::vector<Variable> params;  // the prototypes' parameter records, one after the other
  std::unordered_map<std::string_view, int32_t> prototype_index;  // first prototype of each name
};

namespace {

using RegistryInfo = ScriptRegistryInfo;

// The prototype's name: the word before the first '(' (of its first
// PROTOTYPE_TEXT - 1 bytes).
std::string prototype_name(const char* text) {
  size_t n = strnlen(text, PROTOTYPE_TEXT - 1);
  const char* open = static_cast<const char*>(memchr(text, '(', n));
  size_t end = open ? static_cast<size_t>(open - text) : n;
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) end--;
  size_t start = end;
  while (start > 0 && text[start - 1] != ' ' && text[start - 1] != '\t' && text[start - 1] != '*') start--;
  return std::string(text + start, end - start);
}

// The text inside the prototype's first parentheses.
std::string prototype_parameters(Program* p, const char* text) {
  char work[PROTOTYPE_TEXT];
  size_t n = strnlen(text, sizeof work - 1);
  memcpy(work, text, n);
  work[n] = 0;
  char* inner = p->rs_str_parentheses_return_str2(work);
  return inner ? inner : "";
}

// scratch: a function bound to the program's predefined structures that
// reads every list in turn (each reading starts its records afresh); its
// diagnostics are not the script's.
void read_parameters(Fonction& scratch, Prototype& proto, std::vector<Variable>& records, const std::string& text) {
  if (text.empty()) return;
  if (text == "...") {
    proto.variadic = true;
    return;
  }
  scratch.InitName(proto.name.c_str());
  bool ok = scratch.TraitementDefinitionDeParametres(&scratch, text.c_str());
  if (!ok) return;
  size_t pool = 0;
  for (int i = 0; i < scratch.nparams; i++) pool += strlen(scratch.params[i].name ? scratch.params[i].name : "") + 1;
  proto.names.reset(new char[pool ? pool : 1]);
  proto.first_param = static_cast<int>(records.size());
  char* at = proto.names.get();
  for (int i = 0; i < scratch.nparams; i++) {
    const char* pn = scratch.params[i].name ? scratch.params[i].name : "";
    size_t len = strlen(pn) + 1;
    memcpy(at, pn, len);
    records.push_back(scratch.params[i]);
    records.back().name = at;
    at += len;
  }
  proto.nparams = scratch.nparams;
  scratch.nparams = 0;
  for (Variable& v : scratch.params) v.name = nullptr;
}

// The first registry section ends at its first end row; the built-ins
// follow up to the next one.
const TranslationVars* builtins_of(const TranslationVars* rows) {
  if (!rows) return nullptr;
  int i = 0;
  while (rows[i].kind != TR_END) i++;
  return rows + i + 1;
}

std::mutex registry_mutex;
std::unordered_map<const TranslationVars*, std::unique_ptr<RegistryInfo>> registry_infos;

// Diagnostics from reading the prototypes would land in the script's list:
// they are taken out again.
void drop_diagnostics_after(int count) {
  while (list_debug_strings.count > count && list_debug_strings.last) {
    CElement<char*>* e = list_debug_strings.last;
    free(e->data);
    list_debug_strings.DelEl(e);
  }
}

RegistryInfo& registry_info(const TranslationVars* rows) {
  std::lock_guard<std::mutex> lock(registry_mutex);
  std::unique_ptr<RegistryInfo>& slot = registry_infos[rows];
  if (slot) return *slot;
  slot = std::make_unique<RegistryInfo>();
  RegistryInfo& info = *slot;
  if (!rows) return info;
  for (int i = 0; rows[i].kind != TR_END; i++)
    if (rows[i].name) info.constants.emplace(rows[i].name, i);
  size_t nrows = 0;
  for (const TranslationVars* r = builtins_of(rows); r->kind != TR_END; r++) nrows++;
  info.prototypes.reserve(nrows);
  for (const TranslationVars* r = builtins_of(rows); r->kind != TR_END; r++) {
    Prototype& proto = info.prototypes.emplace_back();
    proto.row = r;
    proto.name = prototype_name(r->name ? r->name : "");
    proto.call_type = r->fn_int ? CALL_INT : r->fn_float ? CALL_FLOAT : CALL_PROGRAM;
  }
  for (size_t k = 0; k < info.prototypes.size(); k++)
    info.prototype_index.emplace(info.prototypes[k].name, static_cast<int32_t>(k));
  return info;
}

// Reads the prototype's parameter list the first time a binding of it is
// made (under registry_mutex). The list names only the predefined
// structure types, which every program has in the same places, so the
// reading is the same for all.
void read_prototype(Program* p, RegistryInfo& info, Prototype& proto) {
  if (proto.read) return;
  int kept = DebugCount();
  int32_t predefined = SCRIPT_PREDEFINED_STRUCTURES;
  Fonction scratch;
  scratch.structures = p->structures;
  scratch.nstructures = &predefined;
  scratch.CloneRSS(p);
  read_parameters(scratch, proto, info.params, prototype_parameters(p, proto.row->name ? proto.row->name : ""));
  drop_diagnostics_after(kept);
  proto.read = true;
}

void check_locals(const RegistryInfo& info, Fonction* f) {
  for (int i = 0; i < f->nlocals && f->locals; i++) {
    const Variable& v = f->locals[i];
    if (!v.name || !info.constants.count(v.name)) continue;
    SetLineDebug(v.line);
    std::string detail = std::string("variable \"") + v.name + "\" in function \"" + (f->name ? f->name : "") + "\"";
    AddDebug("redefinition of variable (conflict with constants)", detail.c_str());
  }
}

Fonction* new_binding(Program* p, Prototype& proto) {
  Fonction* b = new Fonction(Fonction::BindingForm{});
  b->InitName(proto.name.c_str());
  b->returns_value = 1;
  {
    // Other programs may be reading other lists into the shared records.
    std::lock_guard<std::mutex> lock(registry_mutex);
    read_prototype(p, *p->bindings_info, proto);
    const Variable* records = p->bindings_info->params.data() + proto.first_param;
    b->variadic = proto.variadic ? 1 : 0;
    b->nparams = proto.nparams;
    for (int i = 0; i < proto.nparams; i++) b->params[i] = records[i];
  }
  b->no_text_params = ScriptNoTextParams(b) ? 1 : 0;
  b->call_type = proto.call_type;
  b->fn_int = proto.row->fn_int;
  b->fn_float = proto.row->fn_float;
  b->fn_program = proto.row->fn_program;
  b->structures = p->structures;
  b->nstructures = &p->nstructures;
  b->CloneRSS(p);
  // What preparation gives every function of the list.
  b->registry = p->registry;
  b->classes = p->classes;
  b->nclasses = static_cast<int16_t>(p->nclasses);
  b->globals = p->globals;
  b->nglobals = p->nglobals;
  b->head = p->functions;
  b->binding_head = p->functions;
  b->program = p;
  b->class_ints = p->class_ints;
  b->class_floats = p->class_floats;
  b->ftable = p->ftable;
  return b;
}

}  // namespace

bool TRconstants(const TranslationVars* rows, const char* vname) {
  for (int i = 0; rows && vname && rows[i].kind != TR_END; i++)
    if (rows[i].name && strcmp(rows[i].name, vname) == 0) return true;
  return false;
}

bool numbie(const char* text) {
  if (!text) return false;
  for (const char* c = text; *c; c++)
    if ((*c >= '0' && *c <= '9') || *c == '.') return true;
  return false;
}

Fonction* Program::LAST_FA(Fonction* first) {
  Fonction* f = first;
  while (f && f->next) f = f->next;
  return f;
}

void Program::IndexFunctions() {
  function_index.clear();
  int i = 0;
  for (Fonction* f = functions; f; f = f->next, i++) {
    int n = ListPosition(i);
    if (n < SCRIPT_MAX_FUNCTIONS) ftable[n] = f;
    if (f->name && !f->tombstone) function_index.emplace(std::string_view(f->name), n);
  }
  nlisted = i;
  // The bindings' range keeps what was made; the rest of the table is empty.
  int end = ListPosition(i);
  if (end < binding_base + nbindings) end = binding_base + nbindings;
  for (int n = end; n < SCRIPT_MAX_FUNCTIONS; n++) ftable[n] = nullptr;
  nfunctions = end < SCRIPT_MAX_FUNCTIONS ? end : SCRIPT_MAX_FUNCTIONS;
}

int Program::FunctionPosition(const char* fname) const {
  if (!fname) return -1;
  if (nfunctions == 0) {
    int n = 0;
    for (const Fonction* f = functions; f; f = f->next, n++)
      if (f->name && !f->tombstone && strcmp(f->name, fname) == 0) return n;
    return -1;
  }
  auto it = function_index.find(std::string_view(fname));
  if (it != function_index.end() && it->second < binding_base) return it->second;
  int k = BindingIndex(fname);
  if (k >= 0) return binding_base + k;
  if (it != function_index.end()) return it->second;
  // Functions added after indexing (run-time compilation) are searched.
  int i = 0;
  for (const Fonction* f = functions; f; f = f->next, i++)
    if (i >= nlisted && f->name && !f->tombstone && strcmp(f->name, fname) == 0) return ListPosition(i);
  return -1;
}

const char* Program::BindingName(int k) const {
  if (!bindings_info || k < 0 || k >= nbindings) return nullptr;
  return bindings_info->prototypes[static_cast<size_t>(k)].name.c_str();
}

int Program::BindingIndex(const char* fname) const {
  if (!bindings_info || !fname) return -1;
  auto it = bindings_info->prototype_index.find(std::string_view(fname));
  return it == bindings_info->prototype_index.end() ? -1 : it->second;
}

Fonction* Program::FunctionAtSlow(int position) {
  if (position < 0) return nullptr;
  if (position < nfunctions) {
    Fonction* f = std::atomic_ref<Fonction*>(ftable[position]).load(std::memory_order_acquire);
    const int k = position - binding_base;
    if (f || k < 0 || k >= nbindings) return f;
    // Two threads may name the same built-in at once: one makes it.
    std::lock_guard<std::mutex> lock(binding_mutex);
    f = std::atomic_ref<Fonction*>(ftable[position]).load(std::memory_order_relaxed);
    if (!f) {
      f = new_binding(this, bindings_info->prototypes[static_cast<size_t>(k)]);
      std::atomic_ref<Fonction*>(ftable[position]).store(f, std::memory_order_release);
    }
    return f;
  }
  // Functions added after the table was filled are found along the list.
  int i = 0;
  for (Fonction* g = functions; g; g = g->next, i++)
    if (i >= nlisted && ListPosition(i) == position) return g;
  return nullptr;
}

void Program::Affecte(TranslationVars* rows, TranslationClass* class_rows, Fonction* first) {
  for (Fonction* f = first; f; f = f->next) {
    f->registry = rows;
    f->classes = class_rows;
    f->nclasses = static_cast<int16_t>(nclasses);
    f->globals = globals;
    f->nglobals = nglobals;
    f->head = functions;
  }
}

void Program::SetTranslation(TranslationVars* rows, TranslationClass* class_rows) {
  Affecte(rows, class_rows, functions);
  for (Fonction* f : {fn_open, fn_loop, fn_close}) {
    if (!f) continue;
    f->registry = rows;
    f->classes = class_rows;
    f->nclasses = static_cast<int16_t>(nclasses);
    f->globals = globals;
    f->nglobals = nglobals;
    f->head = functions;
  }
  registry = rows;
  classes = class_rows;
}

bool Program::Prepare(TranslationVars* rows, TranslationClass* class_rows) {
  // 1. Class values.
  int nclass = 0;
  while (class_rows && class_rows[nclass].kind != TR_END) nclass++;
  if (nclass > 0) {
    if (!class_ints) class_ints = static_cast<int32_t*>(calloc(static_cast<size_t>(nclass), 4));
    class_floats = reinterpret_cast<float*>(class_ints);
  }
  nclasses = nclass;

  RegistryInfo& info = registry_info(rows);
  registry_index = &info.constants;

  // 2, 3. Script names that take a registry constant's name.
  if (rows && rows[0].kind != TR_END) {
    for (int i = 0; i < nglobals; i++) {
      const Variable& g = globals[i];
      if (!g.name || !info.constants.count(g.name)) continue;
      SetLineDebug(g.line);
      AddDebug("redefinition of variable (conflict with constants)", g.name);
    }
    for (Fonction* f = functions; f; f = f->next) check_locals(info, f);
  }
  static const char* const missing[] = {"Missing OPEN() definition.", "Missing LOOP() definition.",
                                        "Missing CLOSE() definition."};
  Fonction* mains[] = {fn_open, fn_loop, fn_close};
  for (int i = 0; i < 3; i++) {
    if (!mains[i]) AddDebug00(missing[i], "");
    else if (rows && rows[0].kind != TR_END) check_locals(info, mains[i]);
  }

  // 4. Bindings: their positions follow the user functions; each binding
  // is made when first named.
  int count = 0;
  for (Fonction* f = functions; f; f = f->next) count++;
  if (count + static_cast<int>(info.prototypes.size()) > SCRIPT_MAX_FUNCTIONS) {
    AddDebug00("too many functions: the program and the built-ins need more than 4096 places...", "");
    return false;
  }
  binding_base = count;
  nbindings = static_cast<int32_t>(info.prototypes.size());
  bindings_info = &info;
  for (Fonction* f = functions; f; f = f->next) f->binding_head = functions;

  // 5, 6. Binding to the registry, the globals and the function table.
  SetTranslation(rows, class_rows);
  IndexFunctions();
  for (Fonction* f = functions; f; f = f->next) {
    f->program = this;
    f->class_ints = class_ints;
    f->class_floats = class_floats;
    f->ftable = ftable;
  }
  for (Fonction* f : {fn_open, fn_loop, fn_close}) {
    if (!f) continue;
    f->program = this;
    f->ftable = ftable;
    f->class_ints = class_ints;
    f->class_floats = class_floats;
  }

  // 7. Compilation.
  for (Fonction* f : {fn_open, fn_loop, fn_close}) {
    if (!f) continue;
    f->Compile();
    f->program = this;
  }
  for (Fonction* f = functions; f; f = f->next) {
    f->Compile();
    f->program = this;
  }

  // 8. Initial values.
  ReInit();
  return fn_loop != nullptr;
}
