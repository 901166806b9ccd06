#pragma once
// Helpers shared by the intrinsic families (intr_*.cpp): the output form,
// temporaries named after the result and the tables each family exports.
#include <cstring>

#include "foundation/textparse.h"
#include "render/shader/backend.h"
#include "render/shader/vertexprogram.h"

namespace intr {

// Set while an intrinsic writes its float form for another target
// (intr_dialect.cpp turns the lines into that target's form afterwards).
extern thread_local bool borrowed_float_form;

// Metal output, the player's one form, or the float form borrowed for the
// OpenGL family and HLSL.
inline bool metal(const CVertexProgram& p) {
  return borrowed_float_form || (p.target_family == TARGET_D3D && p.metal_output == 1 && p.model3);
}

// True when entry e of the families writes its float form for p's target
// (the OpenGL family and HLSL; not the entries that sample, call the Metal
// library or read the secondary surface).
bool borrows_float_form(const CVertexProgram& p, const IntrinsicEntry* e);

// Turns one float-form line into p's target form in place; false when the
// result does not fit `cap` bytes.
bool target_form(const CVertexProgram& p, char* text, size_t cap);

// Letters of the result's component selection (0 without one).
inline int selection(const char* operand) { return shader_selection_count(operand); }

// A fresh "r%d" temporary: Plain, masked like the result, shaped like it, or
// scalar. Null (after the error is recorded) when none is free.
char* temp(CVertexProgram& p, TempShape shape, const char* result);

// One argument prepared into a temporary taken first (even when the argument
// is simple and the temporary stays unused).
char* prepared_in_temp(CVertexProgram& p, const char* text, TempShape shape, const char* result,
                       CodeList* list);

// The Metal vector type of n components ("float" for 1).
const char* float_type(int n);
// n components of the value v, "1.0f" or "float3(1.0f,1.0f,1.0f)".
char* float_constant(CVertexProgram& p, int n, const char* v);

// Every family's entries, searched in this order after the statement
// compiler's own entries.
const IntrinsicEntry* find_family_intrinsic(const char* expression);

struct Family {
  const IntrinsicEntry* entries;
  int count;
};
extern const Family kSampling, kMultiply, kLighting, kTrigonometry, kInterpolation, kEncoding,
    kClamping, kComponentwise, kVector, kGrid, kTangent, kShadow, kSecondary, kExtremum;

}  // namespace intr

#define INTR_FAMILY(name, table) \
  const intr::Family name = {table, static_cast<int>(sizeof(table) / sizeof(table[0]))}
