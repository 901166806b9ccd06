#pragma once
// A prototype table read at run time, for a registry without one read
// ahead; the table's pointers point into the vectors beside it.
#include <string>
#include <vector>

#include "script/compiler/prototypes.h"

struct Program;

struct ScriptOwnedPrototypes {
  ScriptPrototypeTable table{};
  std::string pool;
  std::vector<ScriptPrototype> prototypes;
  std::vector<ScriptPrototypeParam> params;
  std::vector<int32_t> prototype_slots;
  std::vector<int32_t> constant_slots;
};

// Reads every prototype of the registry (names, parameter lists) and makes
// its hash slots. p gives the predefined structures the lists may name.
void ScriptReadPrototypes(Program* p, const TranslationVars* rows, ScriptOwnedPrototypes& out);
