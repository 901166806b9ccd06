#pragma once
// A registry's built-in prototypes read ahead: each built-in's name and
// parameter records, and hash slots that find a built-in by name and a row
// of the first section (constants and variables) by name.
//
// The player's registry has its table generated with the registry itself
// (tools/gen_registry.py), so a process neither reads its thousands of
// prototypes nor builds a hash map of them. Names are offsets into one
// character pool, so the table needs no relocation at load and its pages
// are only read where a program names a built-in.
#include <cstddef>
#include <cstdint>

struct TranslationVars;

struct ScriptPrototypeParam {
  int8_t type;          // VAR_INT, VAR_FLOAT, VAR_TEXT or VAR_STRUCT
  int8_t structure;     // VAR_STRUCT: predefined structure index, else -1
  int16_t length;       // VAR_STRUCT: bytes, else -1
  uint8_t shared_text;  // text parameters share the caller's text
  uint32_t name;        // offset in the pool
};

struct ScriptPrototype {
  uint32_t name;         // offset in the pool: the word before the '('
  int32_t first_param;   // index of its first record in params
  uint8_t nparams;
  uint8_t variadic;      // "(...)": no records
};

struct ScriptPrototypeTable {
  const TranslationVars* rows;  // the registry it describes
  const char* pool;
  const ScriptPrototype* prototypes;
  int32_t nprototypes;          // the rows of the built-in section
  const ScriptPrototypeParam* params;
  // Open addressing, linear probing from hash & mask: 1 + the first
  // prototype of the name, 0 for an empty slot.
  const int32_t* prototype_slots;
  uint32_t prototype_mask;
  // The same for the rows of the first section (row 0 included): 1 + row.
  const int32_t* constant_slots;
  uint32_t constant_mask;
};

// FNV-1a over the name's bytes; the generator computes the same.
constexpr uint32_t ScriptNameHash(const char* s, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; i++) h = (h ^ static_cast<uint8_t>(s[i])) * 16777619u;
  return h;
}

// The first built-in of that name (its index in the built-in section), -1
// when none.
int ScriptFindPrototype(const ScriptPrototypeTable& table, const char* name);
// The first row of the first section with that name, -1 when none.
int ScriptFindConstant(const ScriptPrototypeTable& table, const char* name);

// Gives preparation a table read ahead for the registry it names; a
// registry without one gets its table read when first prepared.
void ScriptUsePrototypeTable(const ScriptPrototypeTable* table);
const ScriptPrototypeTable* ScriptPrototypeTableFor(const TranslationVars* rows);
