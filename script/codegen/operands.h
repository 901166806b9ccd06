#pragma once
// Operand forms and storage lookups shared by the expression and statement
// generators and the native back end that compiles their trees.
#include "script/codegen/bytecode.h"

namespace codegen {

enum class Form { IntLeaf, FloatLeaf, Computed };

inline Form form_of(const OpNode* n) {
  if (n->loc_int) return Form::IntLeaf;
  if (n->loc_float) return Form::FloatLeaf;
  return Form::Computed;
}
inline bool int_literal(const OpNode* n) { return n->loc_int == &n->number; }
inline bool float_literal(const OpNode* n) { return n->loc_float == &n->constant; }

// Temporaries of the owner, checked against their 128 slots: past the end
// the block is marked failed and the last slot is named instead, so the
// address stays inside the owner (the failed block is never run).
float* float_temp(ByteCodeBlock* b, int slot);
int32_t* int_temp(ByteCodeBlock* b, int slot);
int take_float(ByteCodeBlock* b);
int take_int(ByteCodeBlock* b);

// The variable record a node names (local, global or parameter by kind),
// null when it names none.
Variable* node_variable(Fonction* f, const OpNode* n);
const UDStructure* structure_of(Fonction* f, const Variable* v);
// Registry row of a node, null when out of the table.
TranslationVars* registry_row(Fonction* f, int row);

}  // namespace codegen
