// Look-ups in a prototype table and the reading of a table for a registry
// that has none read ahead.
#include "script/compiler/prototypes.h"

#include <atomic>
#include <cstring>

#include "script/compiler/diagnostics.h"
#include "script/compiler/program.h"
#include "script/compiler/owned_prototypes.h"

namespace {

std::atomic<const ScriptPrototypeTable*> ahead{nullptr};

enum { PROTOTYPE_TEXT = 512 };

template <class NameOf>
int find_in(const int32_t* slots, uint32_t mask, const char* name, NameOf name_of) {
  if (!slots || !name) return -1;
  const size_t n = strlen(name);
  for (uint32_t at = ScriptNameHash(name, n) & mask;; at = (at + 1) & mask) {
    const int32_t entry = slots[at];
    if (entry == 0) return -1;
    const char* candidate = name_of(entry - 1);
    if (candidate && strcmp(candidate, name) == 0) return entry - 1;
  }
}

uint32_t slot_count(size_t entries) {
  uint32_t n = 16;
  while (n < 2 * entries) n *= 2;
  return n;
}

// Puts entry under name unless the name is there already (the first of a
// name is kept).
template <class NameOf>
void insert(std::vector<int32_t>& slots, const char* name, int32_t entry, NameOf name_of) {
  const uint32_t mask = static_cast<uint32_t>(slots.size() - 1);
  for (uint32_t at = ScriptNameHash(name, strlen(name)) & mask;; at = (at + 1) & mask) {
    if (slots[at] == 0) {
      slots[at] = entry + 1;
      return;
    }
    if (strcmp(name_of(slots[at] - 1), name) == 0) return;
  }
}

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
std::string prototype_parameters(Fonction& scratch, const char* text) {
  char work[PROTOTYPE_TEXT];
  size_t n = strnlen(text, sizeof work - 1);
  memcpy(work, text, n);
  work[n] = 0;
  char* inner = scratch.rs_str_parentheses_return_str2(work);
  return inner ? inner : "";
}

uint32_t add_to_pool(std::string& pool, const char* text) {
  const uint32_t at = static_cast<uint32_t>(pool.size());
  pool.append(text ? text : "");
  pool.push_back('\0');
  return at;
}

// Reads one parameter list with the scratch function (each reading starts
// its records afresh); a list it cannot read gives no records.
void read_parameters(Fonction& scratch, ScriptOwnedPrototypes& out, ScriptPrototype& proto, const char* prototype) {
  const std::string text = prototype_parameters(scratch, prototype);
  if (text.empty()) return;
  if (text == "...") {
    proto.variadic = 1;
    return;
  }
  scratch.InitName(out.pool.c_str() + proto.name);
  if (!scratch.TraitementDefinitionDeParametres(&scratch, text.c_str())) return;
  for (int i = 0; i < scratch.nparams; i++) {
    const Variable& v = scratch.params[i];
    ScriptPrototypeParam p{};
    p.type = static_cast<int8_t>(v.type);
    p.structure = static_cast<int8_t>(v.structure);
    p.length = static_cast<int16_t>(v.length);
    p.shared_text = v.shared_text;
    p.name = add_to_pool(out.pool, v.name);
    out.params.push_back(p);
  }
  proto.nparams = static_cast<uint8_t>(scratch.nparams);
}

// Diagnostics from reading the prototypes would land in the script's list:
// they are taken out again.
void drop_diagnostics_after(int count) {
  while (list_debug_strings.count > count && list_debug_strings.last) {
    CElement<char*>* e = list_debug_strings.last;
    free(e->data);
    list_debug_strings.DelEl(e);
  }
}

}  // namespace

int ScriptFindPrototype(const ScriptPrototypeTable& t, const char* name) {
  return find_in(t.prototype_slots, t.prototype_mask, name,
                 [&](int32_t k) { return t.pool + t.prototypes[k].name; });
}

int ScriptFindConstant(const ScriptPrototypeTable& t, const char* name) {
  return find_in(t.constant_slots, t.constant_mask, name, [&](int32_t i) { return t.rows[i].name; });
}

void ScriptUsePrototypeTable(const ScriptPrototypeTable* table) { ahead.store(table, std::memory_order_release); }

const ScriptPrototypeTable* ScriptPrototypeTableFor(const TranslationVars* rows) {
  const ScriptPrototypeTable* t = ahead.load(std::memory_order_acquire);
  return t && rows && t->rows == rows ? t : nullptr;
}

void ScriptReadPrototypes(Program* p, const TranslationVars* rows, ScriptOwnedPrototypes& out) {
  out = ScriptOwnedPrototypes();
  out.table.rows = rows;
  if (!rows) return;
  int nconst = 0;
  while (rows[nconst].kind != TR_END) nconst++;
  out.constant_slots.assign(slot_count(static_cast<size_t>(nconst)), 0);
  for (int i = 0; i < nconst; i++)
    if (rows[i].name) insert(out.constant_slots, rows[i].name, i, [&](int32_t r) { return rows[r].name; });
  const TranslationVars* builtins = rows + nconst + 1;
  int n = 0;
  while (builtins[n].kind != TR_END) n++;
  // The lists name only the predefined structure types, which every
  // program has in the same places.
  const int kept = DebugCount();
  int32_t predefined = SCRIPT_PREDEFINED_STRUCTURES;
  Fonction scratch;
  scratch.structures = p->structures;
  scratch.nstructures = &predefined;
  scratch.CloneRSS(p);
  out.prototypes.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; k++) {
    ScriptPrototype& proto = out.prototypes[static_cast<size_t>(k)];
    const char* text = builtins[k].name ? builtins[k].name : "";
    proto.name = add_to_pool(out.pool, prototype_name(text).c_str());
    proto.first_param = static_cast<int32_t>(out.params.size());
    read_parameters(scratch, out, proto, text);
  }
  drop_diagnostics_after(kept);
  out.prototype_slots.assign(slot_count(static_cast<size_t>(n)), 0);
  for (int k = 0; k < n; k++)
    insert(out.prototype_slots, out.pool.c_str() + out.prototypes[static_cast<size_t>(k)].name, k,
           [&](int32_t j) { return out.pool.c_str() + out.prototypes[static_cast<size_t>(j)].name; });
  out.table.pool = out.pool.c_str();
  out.table.prototypes = out.prototypes.data();
  out.table.nprototypes = n;
  out.table.params = out.params.data();
  out.table.prototype_slots = out.prototype_slots.data();
  out.table.prototype_mask = static_cast<uint32_t>(out.prototype_slots.size() - 1);
  out.table.constant_slots = out.constant_slots.data();
  out.table.constant_mask = static_cast<uint32_t>(out.constant_slots.size() - 1);
}
