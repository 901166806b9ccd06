// Program preparation: the check of script names against the registry's
// constants, one binding function per built-in row, the function table,
// compilation of every function and the globals' initial values.
//
// Preparation runs for every scene and secondary scene, so what only
// depends on the registry (the constant names, each prototype's name and
// parameters) comes from a prototype table: the one generated with the
// player's registry, or one read once for any other registry. A program
// copies a prototype into a binding when it first names the built-in,
// and every name is found through the table's hash slots.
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
#include "script/compiler/owned_prototypes.h"

struct ScriptRegistryInfo {
  // The table read ahead for the registry, else owned's, read here.
  const ScriptPrototypeTable* table = nullptr;
  const TranslationVars* builtins = nullptr;  // the first built-in row
  ScriptOwnedPrototypes owned;
};

namespace {

using RegistryInfo = ScriptRegistryInfo;

std::mutex registry_mutex;
std::unordered_map<const TranslationVars*, std::unique_ptr<RegistryInfo>> registry_infos;

// Counts the rows of the built-in section.
int builtin_rows(const TranslationVars* rows) {
  if (!rows) return 0;
  int i = 0;
  while (rows[i].kind != TR_END) i++;
  int n = 0;
  while (rows[i + 1 + n].kind != TR_END) n++;
  return n;
}

// The registry's prototype table: the one read ahead when it still fits
// the rows, else one read now, once per registry.
RegistryInfo& registry_info(Program* p, const TranslationVars* rows) {
  std::lock_guard<std::mutex> lock(registry_mutex);
  std::unique_ptr<RegistryInfo>& slot = registry_infos[rows];
  if (slot) return *slot;
  slot = std::make_unique<RegistryInfo>();
  if (rows) {
    int i = 0;
    while (rows[i].kind != TR_END) i++;
    slot->builtins = rows + i + 1;
  }
  const ScriptPrototypeTable* ahead = ScriptPrototypeTableFor(rows);
  if (ahead && ahead->nprototypes == builtin_rows(rows)) {
    slot->table = ahead;
  } else {
    ScriptReadPrototypes(p, rows, slot->owned);
    slot->table = &slot->owned.table;
  }
  return *slot;
}

bool is_constant(const RegistryInfo& info, const char* name) {
  return name && ScriptFindConstant(*info.table, name) >= 0;
}

void check_locals(const RegistryInfo& info, Fonction* f) {
  for (int i = 0; i < f->nlocals && f->locals; i++) {
    const Variable& v = f->locals[i];
    if (!is_constant(info, v.name)) continue;
    SetLineDebug(v.line);
    std::string detail = std::string("variable \"") + v.name + "\" in function \"" + (f->name ? f->name : "") + "\"";
    AddDebug("redefinition of variable (conflict with constants)", detail.c_str());
  }
}

// The k-th built-in's binding, its parameter records copied from the
// table (their names stay in the table's pool).
Fonction* new_binding(Program* p, int k) {
  const ScriptPrototypeTable& t = *p->bindings_info->table;
  const ScriptPrototype& proto = t.prototypes[k];
  const TranslationVars& row = p->bindings_info->builtins[k];
  Fonction* b = new Fonction(Fonction::BindingForm{});
  b->InitName(t.pool + proto.name);
  b->returns_value = 1;
  b->variadic = proto.variadic;
  b->nparams = proto.nparams;
  for (int i = 0; i < proto.nparams && i < SCRIPT_MAX_PARAMS; i++) {
    const ScriptPrototypeParam& src = t.params[proto.first_param + i];
    Variable& v = b->params[i];
    v.type = src.type;
    v.structure = src.structure;
    v.length = src.length;
    v.shared_text = src.shared_text;
    v.owned = 0;
    v.name = const_cast<char*>(t.pool + src.name);
  }
  b->no_text_params = ScriptNoTextParams(b) ? 1 : 0;
  // The row's callbacks as they stand now: a host may bind a built-in
  // after another program was prepared.
  b->call_type = row.fn_int ? CALL_INT : row.fn_float ? CALL_FLOAT : CALL_PROGRAM;
  b->fn_int = row.fn_int;
  b->fn_float = row.fn_float;
  b->fn_program = row.fn_program;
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
  static std::atomic<uint64_t> stamps{0};
  index_stamp = stamps.fetch_add(1, std::memory_order_relaxed) + 1;
  function_index.clear();
  int i = 0;
  for (Fonction* f = functions; f; f = f->next, i++) {
    int n = ListPosition(i);
    if (n < SCRIPT_MAX_FUNCTIONS) ftable[n] = f;
    if (f->name && !f->tombstone) function_index.emplace(std::string_view(f->name), n);
  }
  nlisted = i;
  // The bindings' range keeps what was made; the rest of the table is
  // empty. Entries past the old count are null already.
  int end = ListPosition(i);
  if (end < binding_base + nbindings) end = binding_base + nbindings;
  if (end > SCRIPT_MAX_FUNCTIONS) end = SCRIPT_MAX_FUNCTIONS;
  for (int n = end; n < nfunctions; n++) ftable[n] = nullptr;
  nfunctions = end;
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
  return bindings_info->table->pool + bindings_info->table->prototypes[k].name;
}

int Program::BindingIndex(const char* fname) const {
  if (!bindings_info || !fname) return -1;
  return ScriptFindPrototype(*bindings_info->table, fname);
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
      f = new_binding(this, k);
      bindings_made.push_back(position);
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
  // A reading that had to stop leaves the function it was in cut short
  // (its open blocks closed) and the rest of the text unread: what was
  // read is compiled for its diagnostics only, and the program is never
  // run. The functions it lacks may stand in the unread rest: they are not
  // missing.
  // 1. Class values.
  int nclass = 0;
  while (class_rows && class_rows[nclass].kind != TR_END) nclass++;
  if (nclass > 0) {
    if (!class_ints) class_ints = static_cast<int32_t*>(calloc(static_cast<size_t>(nclass), 4));
    class_floats = reinterpret_cast<float*>(class_ints);
  }
  nclasses = nclass;

  RegistryInfo& info = registry_info(this, rows);
  registry_table = info.table;

  // 2, 3. Script names that take a registry constant's name.
  if (rows && rows[0].kind != TR_END) {
    for (int i = 0; i < nglobals; i++) {
      const Variable& g = globals[i];
      if (!is_constant(info, g.name)) continue;
      SetLineDebug(g.line);
      AddDebug("redefinition of variable (conflict with constants)", g.name);
    }
    for (Fonction* f = functions; f; f = f->next) check_locals(info, f);
  }
  static const char* const missing[] = {"Missing OPEN() definition.", "Missing LOOP() definition.",
                                        "Missing CLOSE() definition."};
  Fonction* mains[] = {fn_open, fn_loop, fn_close};
  static const char* const mains_named[] = {"OPEN()", "LOOP()", "CLOSE()"};
  for (int i = 0; i < 3; i++) {
    if (!mains[i]) {
      if (!read_stopped) AddDebug00(missing[i], mains_named[i]);
    }
    else if (rows && rows[0].kind != TR_END) check_locals(info, mains[i]);
  }

  // 4. Bindings: their positions follow the user functions; each binding
  // is made when first named.
  int count = 0;
  for (Fonction* f = functions; f; f = f->next) count++;
  if (count + info.table->nprototypes > SCRIPT_MAX_FUNCTIONS) {
    const std::string places = std::to_string(count + info.table->nprototypes) + " functions";
    AddDebug00("too many functions: the program and the built-ins need more than 4096 places...", places.c_str());
    return false;
  }
  binding_base = count;
  nbindings = info.table->nprototypes;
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
  return fn_loop != nullptr && !read_stopped;
}
