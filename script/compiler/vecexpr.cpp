// Values of vector, matrix and pixel trees and their stores. Operators
// combine values in the calling thread's bounded scratch pool; leaves point
// into the variables' storage, every element and field checked to lie
// inside it. A statement whose temporaries exhaust the pool records a
// fault and stores nothing.
#include <cstring>

#include "foundation/checked.h"
#include "script/compiler/generictree.h"
#include "script/compiler/textexpr_internal.h"

using namespace script_text;

namespace {

int floats_of(uint8_t type) {
  return type == SC_MATRIX ? SC_MATRIX_FLOATS : type == SC_PIXEL ? SC_PIXEL_FLOATS : SC_VECTOR_FLOATS;
}

// A zeroed value of a pointer type from the pool, or the scalar 0.
ScGeneric zero(uint8_t type) {
  if (type != SC_VECTOR && type != SC_MATRIX && type != SC_PIXEL) {
    ScGeneric g = ScGeneric::Float(0);
    if (type == SC_NOTYPE) g.type = SC_NOTYPE;
    return g;
  }
  float* d = ScGenericTake(floats_of(type));
  std::memset(d, 0, sizeof(float) * static_cast<size_t>(floats_of(type)));
  return ScGeneric::Of(type, d);
}

struct GenEval {
  Fonction* f;

  // An index tree's value: a float truncated, NaN and huge values caught
  // by the bounds checks that follow.
  int32_t index(OpNode* t) { return t ? ToInt(f->FloatNodeRecursEvalueSymbolicExpression(t)) : 0; }

  Variable* var(char tag, int n) { return RefVariable(f, tag, n); }

  // n floats at word w of a structure variable's storage, or a zero value
  // with SEGFAULT when they leave it.
  ScGeneric words(Variable* v, long long w, uint8_t type) {
    const UDStructure* s = StructureOf(f, v);
    const long long bytes = v->length > 0 ? v->length : static_cast<long long>(v->count > 0 ? v->count : 1) * (s ? s->size : 0);
    if (!v->data_float) {
      PTRFAULT();
      return zero(type);
    }
    if (w < 0 || (w + floats_of(type)) * 4 > bytes) {
      SEGFAULT();
      return zero(type);
    }
    return ScGeneric::Of(type, v->data_float + w);
  }

  ScGeneric scalar_array(Variable* v, int32_t i) {
    const long long count = static_cast<long long>(v->length) * (v->dim2 > 0 ? v->dim2 : 1);
    const bool ints = v->type == VAR_INT_ARRAY;
    if (ints ? !v->data_int : !v->data_float) {
      PTRFAULT();
      return ScGeneric::Float(0);
    }
    if (i < 0 || i >= count) {
      SEGFAULT();
      return ScGeneric::Float(0);
    }
    return ScGeneric::Float(ints ? static_cast<float>(v->data_int[i]) : v->data_float[i]);
  }

  // A variable read by its type, at element `element` when indexed.
  ScGeneric by_type(Variable* v, const OpNode* n, bool indexed, int32_t element, bool with_member_index) {
    if (!v) return ScGeneric::Float(0);
    switch (v->type) {
      case VAR_INT: return ScGeneric::Float(static_cast<float>(v->value_int));
      case VAR_FLOAT: return ScGeneric::Float(v->value_float);
      case VAR_INT_ARRAY: case VAR_FLOAT_ARRAY: return scalar_array(v, indexed ? element : 0);
      case VAR_STRUCT: break;
      default: {
        ScGeneric g = ScGeneric::Float(0);
        g.type = SC_NOTYPE;
        return g;
      }
    }
    const UDStructure* s = StructureOf(f, v);
    if (!s || v->structure < 0) return ScGeneric::Float(0);
    const int32_t e = indexed ? element : 0;
    if (e < 0 || e >= (v->count > 0 ? v->count : 1)) {
      SEGFAULT();
      return zero(v->structure <= 2 ? (v->structure == 2 ? SC_PIXEL : v->structure) : SC_FLOAT);
    }
    const long long base = static_cast<long long>(e) * (s->size / 4);
    if (v->structure == 0) return words(v, base, SC_VECTOR);
    if (v->structure == 1) return words(v, base, SC_MATRIX);
    if (v->structure == 2) return words(v, base, SC_PIXEL);
    if (!qor::in_range(n->member, s->nfields)) {
      SEGFAULT();
      return ScGeneric::Float(0);
    }
    const int code = s->members[n->member].type;
    long long w = base + s->members[n->member].offset;
    switch (code) {
      case MEMBER_STRUCT: return words(v, w, SC_VECTOR);
      case MEMBER_STRUCT + 1: return words(v, w, SC_MATRIX);
      case MEMBER_STRUCT + 2: return words(v, w, SC_PIXEL);
      default: break;
    }
    if (with_member_index && n->member_index) {
      const int32_t mi = index(n->member_index);
      if (mi < 0 || mi >= (s->members[n->member].count > 0 ? s->members[n->member].count : 1)) {
        SEGFAULT();
        return ScGeneric::Float(0);
      }
      w += mi;
    }
    if (code != MEMBER_INT && code != MEMBER_FLOAT && code != MEMBER_INT_ARRAY && code != MEMBER_FLOAT_ARRAY)
      return ScGeneric::Float(0);
    const float* c = cell(v, s, w);
    if (!c) return ScGeneric::Float(0);
    const bool ints = code == MEMBER_INT || code == MEMBER_INT_ARRAY;
    return ScGeneric::Float(ints ? static_cast<float>(*reinterpret_cast<const int32_t*>(c)) : *c);
  }

  // One word of a structure variable's storage, null with SEGFAULT when
  // it lies outside.
  const float* cell(Variable* v, const UDStructure* s, long long w) {
    const long long bytes = v->length > 0 ? v->length : static_cast<long long>(v->count > 0 ? v->count : 1) * s->size;
    if (!v->data_float || w < 0 || (w + 1) * 4 > bytes) {
      SEGFAULT();
      return nullptr;
    }
    return v->data_float + w;
  }

  ScGeneric registry(const OpNode* n) {
    TranslationVars* row = nullptr;
    for (int i = 0; f->registry && i <= n->number; i++) {
      if (f->registry[i].kind == TR_END) break;
      if (i == n->number) row = &f->registry[i];
    }
    if (!row) {
      SEGFAULT();
      return ScGeneric::Float(0);
    }
    const int32_t e = n->index ? index(n->index) : 0;
    if (!RegistryElementInRange(row, e)) {
      SEGFAULT();
      return ScGeneric::Float(0);
    }
    if ((row->kind == TR_INT || row->kind == TR_INT_ARRAY) && row->target_int) return ScGeneric::Float(static_cast<float>(row->target_int[e]));
    if (row->kind != TR_INT && row->target_float) return ScGeneric::Float(row->target_float[e]);
    PTRFAULT();
    return ScGeneric::Float(0);
  }

  ScGeneric eval(OpNode* n) {
    if (!n) return zero(SC_NOTYPE);
    const int k = n->kind;
    switch (k) {
      case GK_MUL: { ScGeneric a = eval(n->first); return a * eval(n->second); }
      case GK_DIV: { ScGeneric a = eval(n->first); return a / eval(n->second); }
      case GK_ADD: { ScGeneric a = eval(n->first); return a + eval(n->second); }
      case GK_DOT: { ScGeneric a = eval(n->first); return a || eval(n->second); }
      case GK_CROSS: { ScGeneric a = eval(n->first); return a ^ eval(n->second); }
      case GK_SUB: {
        ScGeneric v = (n->first && n->first->kind != NK_FRESH) ? eval(n->first) : zero(SC_VECTOR);
        const OpNode* c = n;
        while (c->index) {
          c = c->index;
          v = v - eval(c->first);
        }
        return c->kind == GK_ADD ? v + eval(c->second) : v - eval(c->second);
      }
      case GK_REGISTRY: return registry(n);
      case GK_CLASS: {
        if (!qor::in_range(n->number, f->nclasses) || !f->classes) {
          SEGFAULT();
          return ScGeneric::Float(0);
        }
        if (f->classes[n->number].kind == TR_INT)
          return ScGeneric::Float(f->class_ints ? static_cast<float>(f->class_ints[n->number]) : 0);
        return ScGeneric::Float(f->class_floats ? f->class_floats[n->number] : 0);
      }
      case GK_SCALAR: return ScGeneric::Float(f->FloatNodeRecursEvalueSymbolicExpression(n->second));
      default: break;
    }
    const char tag = leaf_tag(k);
    Variable* v = var(tag, n->number);
    if (!v) {
      SEGFAULT();
      return zero(SC_NOTYPE);
    }
    switch (k) {
      case GK_LOCAL_OTHER: case GK_GLOBAL_OTHER: case GK_PARAM_OTHER:
        return by_type(v, n, n->index != nullptr, index(n->index), true);
      case GK_LOCAL_INT: case GK_GLOBAL_INT: case GK_PARAM_INT: return ScGeneric::Float(static_cast<float>(v->value_int));
      case GK_LOCAL_FLOAT: case GK_GLOBAL_FLOAT: case GK_PARAM_FLOAT: return ScGeneric::Float(v->value_float);
      case GK_LOCAL_INT_ELEM: case GK_GLOBAL_INT_ELEM: case GK_PARAM_INT_ELEM:
      case GK_LOCAL_FLOAT_ELEM: case GK_GLOBAL_FLOAT_ELEM: case GK_PARAM_FLOAT_ELEM:
        if (v->type != VAR_INT_ARRAY && v->type != VAR_FLOAT_ARRAY) return ScGeneric::Float(0);
        return scalar_array(v, index(n->index));
      case GK_LOCAL_USER: case GK_GLOBAL_USER: case GK_PARAM_STRUCT: return by_type(v, n, false, 0, false);
      case GK_LOCAL_STRUCT_ELEM: case GK_GLOBAL_STRUCT_ELEM: case GK_PARAM_STRUCT_ELEM:
        return by_type(v, n, true, index(n->index), false);
      case GK_LOCAL_MEMBER_INDEXED: case GK_GLOBAL_MEMBER_INDEXED: case GK_PARAM_MEMBER_INDEXED:
        if (v->type != VAR_STRUCT) return ScGeneric::Float(0);
        return member_element(v, n);
      case GK_LOCAL_VECTOR: case GK_GLOBAL_VECTOR: return whole(v, SC_VECTOR);
      case GK_LOCAL_MATRIX: case GK_GLOBAL_MATRIX: return whole(v, SC_MATRIX);
      case GK_LOCAL_PIXEL: case GK_GLOBAL_PIXEL: return whole(v, SC_PIXEL);
      default: return zero(SC_NOTYPE);
    }
  }

  ScGeneric whole(Variable* v, uint8_t type) {
    if (v->type != VAR_STRUCT) return zero(type);
    return words(v, 0, type);
  }

  // Element member_index of array field `member` of element `index`.
  ScGeneric member_element(Variable* v, const OpNode* n) {
    const UDStructure* s = StructureOf(f, v);
    const int32_t e = n->index ? index(n->index) : 0;
    if (!s || !qor::in_range(n->member, s->nfields) || e < 0 || e >= (v->count > 0 ? v->count : 1)) {
      SEGFAULT();
      return ScGeneric::Float(0);
    }
    return by_type_at(v, s, e, n);
  }

  ScGeneric by_type_at(Variable* v, const UDStructure* s, int32_t e, const OpNode* n) {
    const int code = s->members[n->member].type;
    if (code != MEMBER_INT && code != MEMBER_FLOAT && code != MEMBER_INT_ARRAY && code != MEMBER_FLOAT_ARRAY)
      return ScGeneric::Float(0);
    const int32_t mi = index(n->member_index);
    if (mi < 0 || mi >= (s->members[n->member].count > 0 ? s->members[n->member].count : 1)) {
      SEGFAULT();
      return ScGeneric::Float(0);
    }
    const long long w = static_cast<long long>(e) * (s->size / 4) + s->members[n->member].offset + mi;
    const float* c = cell(v, s, w);
    if (!c) return ScGeneric::Float(0);
    const bool ints = code == MEMBER_INT || code == MEMBER_INT_ARRAY;
    return ScGeneric::Float(ints ? static_cast<float>(*reinterpret_cast<const int32_t*>(c)) : *c);
  }

  static char leaf_tag(int k) {
    switch (k) {
      case GK_GLOBAL_OTHER: case GK_GLOBAL_INT: case GK_GLOBAL_FLOAT: case GK_GLOBAL_INT_ELEM: case GK_GLOBAL_FLOAT_ELEM:
      case GK_GLOBAL_USER: case GK_GLOBAL_MEMBER_INDEXED: case GK_GLOBAL_STRUCT_ELEM: case GK_GLOBAL_VECTOR:
      case GK_GLOBAL_MATRIX: case GK_GLOBAL_PIXEL:
        return 'G';
      case GK_PARAM_OTHER: case GK_PARAM_INT: case GK_PARAM_FLOAT: case GK_PARAM_INT_ELEM: case GK_PARAM_FLOAT_ELEM:
      case GK_PARAM_STRUCT: case GK_PARAM_MEMBER_INDEXED: case GK_PARAM_STRUCT_ELEM:
        return 'P';
      default:
        return 'V';
    }
  }
};

}  // namespace

ScGeneric Fonction::GenericNodeRecursEvalueSymbolicExpression(OpNode* tree) { return GenEval{this}.eval(tree); }

void Fonction::NodeAffectationVecteur(OpNode* target, ScGeneric value) {
  if (!target || target->kind > GT_GLOBAL_MATRIX_ELEM) return;
  if (value.type != SC_FLOAT && value.type != SC_NOTYPE && !value.p) return;
  GenericStoreTarget(this, target, value);
}

// The generic statement: its value from the emptied pool, stored unless
// the pool ran out.
void ScriptGenericStatement(Fonction* f, OpNode* value, OpNode* target) {
  ScGenericReset();
  ScGeneric v = f->GenericNodeRecursEvalueSymbolicExpression(value);
  if (sc_generic_overflow) {
    SEGFAULT();
    ScGenericReset();
    return;
  }
  f->NodeAffectationVecteur(target, v);
  ScGenericReset();
}
