#pragma once
// Native code of vector assignments ("p = p + v * 0.01;"): a whole vector
// variable set from sums, differences, products and quotients of vector
// variables and floats. Each component is computed on SSE with the same
// operations, in the same order, as the generic evaluator computes it; the
// three results are stored after all are computed, so a target that is
// also an operand reads its old value.
//
// What the routine checks first (no fault pending, every vector variable a
// structure with its storage set and long enough) is what lets it skip the
// evaluator's checks; otherwise it runs the statement on its trees, which
// then records whatever fault the evaluator records.
#include "script/compiler/program.h"

struct NativeGroup;

// Whether s is such an assignment.
bool NativeVectorForm(Fonction* f, const OperationScaned* s);
// The statement's code at the end of g's body; false when it has no
// native form.
bool NativeVectorStore(Fonction* f, NativeGroup& g, OperationScaned* s);
// The statement on its trees, with its function and line as the executor
// runs it.
extern "C" void native_vector_tree(Fonction* f, OperationScaned* s);
