// Operation-tree evaluation: int and float values, conditions and stores
// through target trees. Every element, text and member access is checked
// against its variable's storage.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "script/compiler/compare.h"
#include "script/compiler/program.h"
#include "script/compiler/textexpr_internal.h"


int32_t script_float_to_int(float x) {
  if (!(x > -2147483649.0f && x < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(x);
}

namespace {

int32_t wrap_add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t wrap_sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t wrap_mul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

int32_t int_div(int32_t a, int32_t b) {
  if (b == 0) return SCRIPT_INT_DIVIDED_BY_ZERO;
  if (b == -1) return wrap_sub(0, a);  // the smallest int over -1 wraps
  return a / b;
}

int32_t int_mod(int32_t a, int32_t b) {
  if (b == 0) return a;
  if (b == -1) return 0;
  return a % b;
}

float math(char letter, float v) {
  switch (letter) {
    case 'Q': return cosquick(v);
    case 'R': return sinquick(v);
    case 'q': return std::cos(v);
    case 'r': return std::sin(v);
    case 'Z': return cosfast(v);
    case 'W': return sinfast(v);
    case 'S': return std::tan(v);
    case 'z': return std::acos(v);
    case 'w': return std::asin(v);
    case 's': return std::atan(v);
    case 'Y': return std::sqrt(v);
    case 'U': return std::fabs(v);
  }
  return 0;
}

}  // namespace

float ScriptMathLetter(char letter, float v) { return math(letter, v); }
bool ScriptIsMathLetter(char letter) { return letter && strchr("QRSUWYZqrswz", letter); }

namespace {

// Where an element, byte or member lives; null (with the fault recorded)
// when it lies outside its variable.
struct Place {
  int32_t* i = nullptr;
  float* f = nullptr;
  uint8_t* byte = nullptr;
};

}  // namespace

namespace {

struct Eval {
  Fonction* fn;

  Variable* variable(const OpNode* t) {
    int n = t->number;
    switch (t->kind) {
      case NK_LOCAL_INT: case NK_LOCAL_FLOAT: case NK_LOCAL_INT_ELEM: case NK_LOCAL_FLOAT_ELEM: case NK_LOCAL_CHAR:
      case NK_LOCAL_MEMBER_INT: case NK_LOCAL_MEMBER_FLOAT: case NK_LOCAL_MEMBER_INT_ARRAY:
      case NK_LOCAL_MEMBER_FLOAT_ARRAY: case NK_LOCAL_MEMBER_CHARS:
        return (fn->locals && n >= 0 && n < fn->nlocals) ? &fn->locals[n] : nullptr;
      case NK_GLOBAL_INT: case NK_GLOBAL_FLOAT: case NK_GLOBAL_INT_ELEM: case NK_GLOBAL_FLOAT_ELEM:
      case NK_GLOBAL_CHAR: case NK_GLOBAL_MEMBER_INT: case NK_GLOBAL_MEMBER_FLOAT:
      case NK_GLOBAL_MEMBER_INT_ARRAY: case NK_GLOBAL_MEMBER_FLOAT_ARRAY: case NK_GLOBAL_MEMBER_CHARS:
        return (fn->globals && n >= 0 && n < fn->nglobals) ? &fn->globals[n] : nullptr;
      default:
        return (n >= 0 && n < fn->nparams) ? &fn->params[n] : nullptr;
    }
  }

  int32_t index_of(OpNode* sub) {
    if (!sub) return 0;
    if (sub->loc_int) return *sub->loc_int;
    return value_int(sub);
  }

  static bool is_member(uint8_t k) { return k >= NK_GLOBAL_MEMBER_INT && k <= NK_PARAM_MEMBER_FLOAT_ARRAY; }
  static bool is_member_chars(uint8_t k) { return k >= NK_GLOBAL_MEMBER_CHARS && k <= NK_PARAM_MEMBER_CHARS; }

  Place place(OpNode* t) { return place(t, index_of(t->index)); }

  // Element i of t's variable (for a member target: the member of element i).
  Place place(OpNode* t, long long i) {
    Place p;
    if (t->kind == NK_REGISTRY_INT_ELEM || t->kind == NK_REGISTRY_FLOAT_ELEM) return registry_place(t, i);
    Variable* v = variable(t);
    if (!v) {
      PTRFAULT();
      return p;
    }
    uint8_t k = t->kind;
    if (k == NK_LOCAL_CHAR || k == NK_GLOBAL_CHAR || k == NK_PARAM_CHAR) {
      if (!v->text) {
        PTRFAULT();
        return p;
      }
      long long size = v->length > 0 ? v->length : static_cast<long long>(strlen(v->text)) + 1;
      if (i < 0 || i >= size) {
        SEGFAULT();
        return p;
      }
      p.byte = reinterpret_cast<uint8_t*>(v->text) + i;
      return p;
    }
    if (is_member(k) || is_member_chars(k)) {
      const UDStructure* st = (fn->structures && fn->nstructures && v->structure >= 0 && v->structure < *fn->nstructures)
                                  ? &fn->structures[v->structure]
                                  : nullptr;
      void* data = v->data_int ? static_cast<void*>(v->data_int) : static_cast<void*>(v->data_float);
      if (!st || !data || t->member < 0 || t->member >= st->nfields) {
        PTRFAULT();
        return p;
      }
      long long bytes = v->length > 0 ? v->length : st->size;
      long long element_words = st->size / 4;
      long long word = i * element_words + st->members[t->member].offset;
      long long m = index_of(t->member_index);
      bool chars = is_member_chars(k);
      bool arr = k == NK_GLOBAL_MEMBER_INT_ARRAY || k == NK_GLOBAL_MEMBER_FLOAT_ARRAY ||
                 k == NK_LOCAL_MEMBER_INT_ARRAY || k == NK_LOCAL_MEMBER_FLOAT_ARRAY ||
                 k == NK_PARAM_MEMBER_INT_ARRAY || k == NK_PARAM_MEMBER_FLOAT_ARRAY;
      long long count = st->members[t->member].count;
      if (i < 0 || ((arr || chars) && (m < 0 || m >= count))) {
        SEGFAULT();
        return p;
      }
      long long at = chars ? word * 4 + m : (word + (arr ? m : 0)) * 4;
      if (at < 0 || at + (chars ? 1 : 4) > bytes) {
        SEGFAULT();
        return p;
      }
      uint8_t* base = static_cast<uint8_t*>(data) + at;
      if (chars) p.byte = base;
      else if (k == NK_GLOBAL_MEMBER_INT || k == NK_LOCAL_MEMBER_INT || k == NK_PARAM_MEMBER_INT ||
               k == NK_GLOBAL_MEMBER_INT_ARRAY || k == NK_LOCAL_MEMBER_INT_ARRAY || k == NK_PARAM_MEMBER_INT_ARRAY)
        p.i = reinterpret_cast<int32_t*>(base);
      else
        p.f = reinterpret_cast<float*>(base);
      return p;
    }
    bool ints = k == NK_LOCAL_INT_ELEM || k == NK_GLOBAL_INT_ELEM || k == NK_PARAM_INT_ELEM;
    void* data = ints ? static_cast<void*>(v->data_int) : static_cast<void*>(v->data_float);
    if (!data) {
      PTRFAULT();
      return p;
    }
    long long count = static_cast<long long>(v->length) * (v->dim2 > 0 ? v->dim2 : 1);
    if (i < 0 || i >= count) {
      SEGFAULT();
      return p;
    }
    if (ints) p.i = v->data_int + i;
    else p.f = v->data_float + i;
    return p;
  }

  // Element i of a registry row's storage, inside the size it was
  // registered with.
  Place registry_place(OpNode* t, long long i) {
    Place p;
    TranslationVars* row = nullptr;
    if (!registry_row(t->number, &row)) return p;
    if (!RegistryElementInRange(row, i)) {
      SEGFAULT();
      return p;
    }
    if (t->kind == NK_REGISTRY_INT_ELEM && row->target_int) p.i = row->target_int + i;
    else if (t->kind == NK_REGISTRY_FLOAT_ELEM && row->target_float) p.f = row->target_float + i;
    else PTRFAULT();
    return p;
  }

  bool registry_row(int r, TranslationVars** row) {
    for (int i = 0; fn->registry && i <= r; i++) {
      if (fn->registry[i].kind == TR_END) break;
      if (i == r) {
        *row = &fn->registry[i];
        return true;
      }
    }
    PTRFAULT();
    return false;
  }

  // Reads a scalar operand; false when t is no operand kind.
  bool operand(OpNode* t, float& fv, int32_t& iv, bool& is_int) {
    uint8_t k = t->kind;
    switch (k) {
      case NK_LOCAL_INT: case NK_GLOBAL_INT: case NK_PARAM_INT: {
        Variable* v = variable(t);
        is_int = true;
        iv = v ? v->value_int : 0;
        return true;
      }
      case NK_LOCAL_FLOAT: case NK_GLOBAL_FLOAT: case NK_PARAM_FLOAT: {
        Variable* v = variable(t);
        is_int = false;
        fv = v ? v->value_float : 0;
        return true;
      }
      case NK_CONST_INT: is_int = true; iv = t->number; return true;
      case NK_CONST_FLOAT: is_int = false; fv = t->constant; return true;
      case NK_REGISTRY_INT: case NK_REGISTRY_FLOAT: {
        TranslationVars* row = nullptr;
        is_int = k == NK_REGISTRY_INT;
        iv = 0, fv = 0;
        if (registry_row(t->number, &row)) {
          if (is_int && row->target_int) iv = *row->target_int;
          else if (!is_int && row->target_float) fv = *row->target_float;
        }
        return true;
      }
      case NK_REGISTRY_INT_ELEM: case NK_REGISTRY_FLOAT_ELEM: {
        is_int = k == NK_REGISTRY_INT_ELEM;
        iv = 0, fv = 0;
        const Place at = registry_place(t, index_of(t->index));
        if (at.i) iv = *at.i;
        else if (at.f) fv = *at.f;
        return true;
      }
      case NK_CLASS_INT: case NK_CLASS_FLOAT: {
        int n = t->number;
        bool ok = n >= 0 && n < fn->nclasses;
        if (!ok) PTRFAULT();
        if (k == NK_CLASS_INT) {
          is_int = true;
          iv = ok && fn->class_ints ? fn->class_ints[n] : 0;
        } else {
          is_int = false;
          fv = ok && fn->class_floats ? fn->class_floats[n] : 0;
        }
        return true;
      }
      case NK_CALL: case NK_SELF_CALL:
        is_int = false;
        fv = ScriptCallTree(fn, t);
        return true;
      case NK_BUILTIN_CALL:
        is_int = true;
        iv = fn->DoXFunction(t->number, t->text);
        return true;
      case NK_MATH: {
        is_int = false;
        if (!t->text || t->text[0] == 'H') {
          // Peek: the pixel access through the direct text evaluator.
          is_int = true;
          iv = t->text ? fn->IntEvalueSymbolicExpression(t->text) : 0;
          return true;
        }
        if (t->function) fv = t->function(value_float(t->index));
        else if (t->text[0] == 'U') {
          is_int = true;
          int32_t a = value_int(t->index);
          iv = a < 0 ? wrap_sub(0, a) : a;
        } else fv = math(t->text[0], value_float(t->index));
        return true;
      }
      default:
        break;
    }
    bool element = (k >= NK_LOCAL_INT_ELEM && k <= NK_PARAM_CHAR) || (k >= NK_LOCAL_FLOAT_ELEM && k <= NK_PARAM_FLOAT_ELEM) ||
                   is_member(k) || is_member_chars(k);
    if (!element) return false;
    Place p = place(t);
    if (p.i) is_int = true, iv = *p.i;
    else if (p.byte) is_int = true, iv = *p.byte;
    else if (p.f) is_int = false, fv = *p.f;
    else is_int = true, iv = 0;
    return true;
  }

  int32_t value_int(OpNode* t) {
    if (!t) return 0;
    if (t->loc_int) return *t->loc_int;
    if (t->loc_float) return script_float_to_int(*t->loc_float);
    switch (t->kind) {
      case NK_ADD: {
        int32_t sum = 0;
        // A long sum runs along the right operands as a loop.
        while (t && t->kind == NK_ADD && !t->loc_int && !t->loc_float) {
          sum = wrap_add(sum, value_int(t->first));
          t = t->second;
        }
        return wrap_add(sum, value_int(t));
      }
      case NK_SUB: {
        int32_t v = value_int(t->first);
        OpNode* link = t;
        while (link->index && (link->index->kind == NK_SUB || link->index->kind == NK_ADD)) {
          link = link->index;
          if (link->kind == NK_ADD) return sub_then_add(v, link);
          v = wrap_sub(v, value_int(link->first));
        }
        return wrap_sub(v, value_int(link->second));
      }
      case NK_MUL: {
        // Operands in order, left first: a call in one may change the other.
        int32_t l = value_int(t->first), r = value_int(t->second);
        return wrap_mul(l, r);
      }
      case NK_DIV: {
        int32_t l = value_int(t->first), r = value_int(t->second);
        return int_div(l, r);
      }
      case NK_MOD: {
        int32_t l = value_int(t->first), r = value_int(t->second);
        return int_mod(l, r);
      }
      case NK_CALL: case NK_SELF_CALL: return ScriptCallTreeInt(fn, t);
      case NK_CONST_INT: return t->number;
      case NK_SHL: return static_cast<int32_t>(static_cast<uint32_t>(value_int(t->first)) << ((t->second ? t->second->number : 0) & 31));
      case NK_SHR: return value_int(t->first) >> ((t->second ? t->second->number : 0) & 31);
      case NK_AND: case NK_OR: case NK_EQ: case NK_GE: case NK_LE: case NK_GT: case NK_LT: case NK_NE:
        return condition(t) ? 1 : 0;
    }
    float fv = 0;
    int32_t iv = 0;
    bool is_int = true;
    if (!operand(t, fv, iv, is_int)) return t->number;
    return is_int ? iv : script_float_to_int(fv);
  }

  // The last link of a chain is an addition: v - link.first + link.second.
  int32_t sub_then_add(int32_t v, OpNode* link) {
    return wrap_add(wrap_sub(v, value_int(link->first)), value_int(link->second));
  }

  float value_float(OpNode* t) {
    if (!t) return 0;
    if (t->loc_int) return static_cast<float>(*t->loc_int);
    if (t->loc_float) return *t->loc_float;
    switch (t->kind) {
      case NK_ADD: {
        // A sum groups to the right, a + b + c being a + (b + c): its
        // operands are computed from the left and added from the right,
        // as the compiled paths add them (in floats the two orders round
        // apart). A long sum goes in pieces, one call for each.
        constexpr int PIECE = 32;
        float left[PIECE];
        int n = 0;
        while (n < PIECE && t && t->kind == NK_ADD && !t->loc_int && !t->loc_float) {
          left[n++] = value_float(t->first);
          t = t->second;
        }
        float sum = value_float(t);
        while (n > 0) sum = left[--n] + sum;
        return sum;
      }
      case NK_SUB: {
        float v = value_float(t->first);
        OpNode* link = t;
        while (link->index && (link->index->kind == NK_SUB || link->index->kind == NK_ADD)) {
          link = link->index;
          v -= value_float(link->first);
          if (link->kind == NK_ADD) return v + value_float(link->second);
        }
        return v - value_float(link->second);
      }
      case NK_MUL: {
        float l = value_float(t->first);
        const float product = l * value_float(t->second);
        // An int product's zero has no sign (-8 * 0 is 0, as in C).
        return ScriptIntTyped(t->first) && ScriptIntTyped(t->second) ? product + 0.0f : product;
      }
      case NK_DIV: {
        // Two int-typed operands over an int zero give the int quotient's
        // value, as in an int context; any float operand divides as floats.
        if (ScriptIntTyped(t->first) && ScriptIntTyped(t->second)) {
          int32_t l = value_int(t->first), r = value_int(t->second);
          return ScriptIntQuotientAsFloat(l, r);
        }
        float l = value_float(t->first);
        return l / value_float(t->second);
      }
      case NK_MOD: {
        int32_t l = script_float_to_int(value_float(t->first));
        int32_t r = script_float_to_int(value_float(t->second));
        return static_cast<float>(int_mod(l, r));
      }
      case NK_SHL: case NK_SHR: return static_cast<float>(value_int(t));
      case NK_CALL: case NK_SELF_CALL: return ScriptCallTree(fn, t);
      case NK_CONST_FLOAT: return t->constant;
      case NK_CONST_INT: return static_cast<float>(t->number);
      case NK_AND: case NK_OR: case NK_EQ: case NK_GE: case NK_LE: case NK_GT: case NK_LT: case NK_NE:
        return condition(t) ? 1.0f : 0.0f;
      case NK_UNKNOWN: return 0;
    }
    float fv = 0;
    int32_t iv = 0;
    bool is_int = true;
    if (!operand(t, fv, iv, is_int)) return static_cast<float>(t->number);
    return is_int ? static_cast<float>(iv) : fv;
  }

  bool condition(OpNode* t) {
    if (!t) return false;
    switch (t->kind) {
      // No short cut: both sides are computed, left first, as the compiled
      // conditions compute them (a fault or a call on the right shows).
      case NK_AND: {
        const bool left = condition(t->first);
        const bool right = condition(t->second);
        return left && right;
      }
      case NK_OR: {
        const bool left = condition(t->first);
        const bool right = condition(t->second);
        return left || right;
      }
      case NK_EQ: case NK_NE: case NK_GE: case NK_LE: case NK_GT: case NK_LT: {
        const float a = value_float(t->first);
        const float b = value_float(t->second);
        return ScriptCompareFloats(t->kind, a, b);
      }
    }
    return value_float(t) != 0;
  }

  // Stores: mode 0 int value, 1 float value, 2 float added, 3 int added,
  // 4 int subtracted.
  void store(OpNode* t, int mode, int32_t a, float x) {
    if (!t) return;
    auto to_int = [&](int32_t old) -> int32_t {
      switch (mode) {
        case 0: return a;
        case 1: return script_float_to_int(x);
        case 2: return script_float_to_int(static_cast<float>(old) + x);
        case 3: return wrap_add(old, a);
        default: return wrap_sub(old, a);
      }
    };
    auto to_float = [&](float old) -> float {
      switch (mode) {
        case 0: return static_cast<float>(a);
        case 1: return x;
        case 2: return old + x;
        case 3: return old + static_cast<float>(a);
        default: return old - static_cast<float>(a);
      }
    };
    if (t->loc_int) {
      *t->loc_int = to_int(*t->loc_int);
      return;
    }
    if (t->loc_float) {
      *t->loc_float = to_float(*t->loc_float);
      return;
    }
    uint8_t k = t->kind;
    switch (k) {
      case NK_LOCAL_INT: case NK_GLOBAL_INT: case NK_PARAM_INT:
        if (Variable* v = variable(t)) v->value_int = to_int(v->value_int);
        return;
      case NK_LOCAL_FLOAT: case NK_GLOBAL_FLOAT: case NK_PARAM_FLOAT:
        if (Variable* v = variable(t)) v->value_float = to_float(v->value_float);
        return;
      case NK_CLASS_INT: case NK_CLASS_FLOAT: {
        int n = t->number;
        if (n < 0 || n >= fn->nclasses) {
          PTRFAULT();
          return;
        }
        if (k == NK_CLASS_INT && fn->class_ints) fn->class_ints[n] = to_int(fn->class_ints[n]);
        if (k == NK_CLASS_FLOAT && fn->class_floats) fn->class_floats[n] = to_float(fn->class_floats[n]);
        return;
      }
    }
    bool element = (k >= NK_LOCAL_INT_ELEM && k <= NK_PARAM_CHAR) || (k >= NK_LOCAL_FLOAT_ELEM && k <= NK_PARAM_FLOAT_ELEM) ||
                   is_member(k) || is_member_chars(k);
    if (!element) return;
    Place p = place(t);
    if (p.i) *p.i = to_int(*p.i);
    else if (p.f) *p.f = to_float(*p.f);
    else if (p.byte) {
      if (mode >= 2 && is_member_chars(k)) return;
      // A float added to a text byte is truncated first, then added modulo
      // 256: the byte "+=" adds is the one "=" would store.
      const int32_t v = mode == 2 ? wrap_add(*p.byte, script_float_to_int(x)) : to_int(*p.byte);
      *p.byte = static_cast<uint8_t>(v & 0xFF);
    }
  }
};

}  // namespace

namespace {

// A script function declared int, or a built-in whose callback gives an int.
bool returns_int(const Fonction* f) {
  if (!f) return false;
  if (f->call_type == CALL_SCRIPT) return f->return_type == RET_INT;
  return f->call_type == CALL_INT || f->call_type == CALL_PROGRAM;
}

// ScriptIntTyped, where `calls` (when set) types the calls of its int
// functions and of the pseudo-functions as ints.
bool int_typed(const OpNode* n, Fonction* calls) {
  if (!n) return false;
  if (n->loc_int) return true;
  if (n->loc_float) return false;
  switch (n->kind) {
    case NK_CALL: case NK_SELF_CALL: return calls && returns_int(calls->FonctionAt(n->number));
    case NK_BUILTIN_CALL: return calls != nullptr;  // the memory and text pseudo-functions give ints
    case NK_LOCAL_INT: case NK_GLOBAL_INT: case NK_REGISTRY_INT: case NK_PARAM_INT: case NK_CLASS_INT:
    case NK_CONST_INT:
    case NK_LOCAL_INT_ELEM: case NK_GLOBAL_INT_ELEM: case NK_REGISTRY_INT_ELEM: case NK_PARAM_INT_ELEM:
    case NK_LOCAL_CHAR: case NK_GLOBAL_CHAR: case NK_PARAM_CHAR:
    case NK_GLOBAL_MEMBER_INT: case NK_LOCAL_MEMBER_INT: case NK_PARAM_MEMBER_INT:
    case NK_GLOBAL_MEMBER_INT_ARRAY: case NK_LOCAL_MEMBER_INT_ARRAY: case NK_PARAM_MEMBER_INT_ARRAY:
    case NK_GLOBAL_MEMBER_CHARS: case NK_LOCAL_MEMBER_CHARS: case NK_PARAM_MEMBER_CHARS:
      return true;
    case NK_ADD: case NK_MUL: case NK_MOD: case NK_SHL: case NK_SHR:
      return int_typed(n->first, calls) && int_typed(n->second, calls);
    case NK_SUB: return OpSubChainAll(n, [calls](const OpNode* x) { return int_typed(x, calls); });
  }
  return false;
}

}  // namespace

bool ScriptIntTyped(const OpNode* n) { return int_typed(n, nullptr); }

bool ScriptIntValued(Fonction* f, const OpNode* n) { return int_typed(n, f); }

bool ScriptCallsIntFunction(Fonction* f, const OpNode* n) {
  if (!n || (n->kind != NK_CALL && n->kind != NK_SELF_CALL) || n->loc_int || n->loc_float) return false;
  const Fonction* callee = f ? f->FonctionAt(n->number) : nullptr;
  return callee && callee->call_type == CALL_SCRIPT && callee->return_type == RET_INT;
}

bool ScriptIntStoreKeepsBits(Fonction* f, const OpNode* value) {
  if (!value || value->loc_int || value->loc_float) return false;
  if (value->kind == NK_CALL || value->kind == NK_SELF_CALL) return ScriptCallsIntFunction(f, value);
  const bool two_leaves = value->kind == NK_ADD || value->kind == NK_MUL || (value->kind == NK_SUB && !value->index);
  return two_leaves && value->first && value->second && value->first->loc_int && value->second->loc_int;
}

namespace {

// Two leaves joined by +, - or * with no chain link: the commonest shape
// of arguments and indexes (n - 1, i + 1), computed here exactly as
// value_int and value_float compute it, without entering the evaluator.
inline bool leaf(const OpNode* t) { return t && (t->loc_int || t->loc_float); }
inline bool leaf_pair(const OpNode* t) {
  return t && !t->loc_int && !t->loc_float && !t->index && (t->kind == NK_ADD || t->kind == NK_SUB || t->kind == NK_MUL) &&
         leaf(t->first) && leaf(t->second);
}
inline int32_t leaf_int(const OpNode* t) { return t->loc_int ? *t->loc_int : script_float_to_int(*t->loc_float); }
inline float leaf_float(const OpNode* t) { return t->loc_int ? static_cast<float>(*t->loc_int) : *t->loc_float; }

// The evaluator kept out of line, so the short forms above pay none of its
// register saves.
[[gnu::noinline]] int32_t eval_int(Fonction* f, OpNode* t) { return Eval{f}.value_int(t); }
[[gnu::noinline]] float eval_float(Fonction* f, OpNode* t) { return Eval{f}.value_float(t); }

}  // namespace

int32_t Fonction::IntNodeRecursEvalueSymbolicExpression(OpNode* tree) {
  if (leaf_pair(tree)) {
    const int32_t a = leaf_int(tree->first), b = leaf_int(tree->second);
    return tree->kind == NK_ADD ? wrap_add(a, b) : tree->kind == NK_SUB ? wrap_sub(a, b) : wrap_mul(a, b);
  }
  return eval_int(this, tree);
}

float Fonction::FloatNodeRecursEvalueSymbolicExpression(OpNode* tree) {
  if (leaf_pair(tree)) {
    const float a = leaf_float(tree->first), b = leaf_float(tree->second);
    return tree->kind == NK_ADD ? a + b : tree->kind == NK_SUB ? a - b : a * b;
  }
  return eval_float(this, tree);
}
bool Fonction::EvalueOpTreeBoolean(OpNode* tree) { return Eval{this}.condition(tree); }

bool Fonction::EvalueOpTreeBooleanQuickF(OpNode* t) {
  if (!t || !t->first || !t->second || !t->first->loc_float || !t->second->loc_float) return true;
  float a = *t->first->loc_float, b = *t->second->loc_float;
  switch (t->kind) {
    case NK_EQ: return a == static_cast<float>(script_float_to_int(b));
    case NK_NE: return a != static_cast<float>(script_float_to_int(b));
    case NK_GE: return a >= b;
    case NK_LE: return a <= b;
    case NK_GT: return a > b;
    case NK_LT: return a < b;
  }
  return true;
}


void Fonction::AffectationIntN2(int32_t a, OpNode* target) { Eval{this}.store(target, 0, a, 0); }

ScriptElementSlot ScriptTargetElement(Fonction* f, OpNode* target, int32_t index) {
  ScriptElementSlot r;
  if (!f || !target) return r;
  const uint8_t k = target->kind;
  const bool element = k == NK_LOCAL_INT_ELEM || k == NK_GLOBAL_INT_ELEM || k == NK_PARAM_INT_ELEM ||
                       k == NK_LOCAL_FLOAT_ELEM || k == NK_GLOBAL_FLOAT_ELEM || k == NK_PARAM_FLOAT_ELEM ||
                       k == NK_LOCAL_CHAR || k == NK_GLOBAL_CHAR || k == NK_PARAM_CHAR || Eval::is_member(k) ||
                       Eval::is_member_chars(k);
  if (!element) {
    PTRFAULT();
    return r;
  }
  Place p = Eval{f}.place(target, index);
  r.i = p.i;
  r.f = p.f;
  r.byte = p.byte;
  return r;
}
void Fonction::AffectationFloatN2(float x, OpNode* target) { Eval{this}.store(target, 1, 0, x); }

void ScriptTreeAssign(Fonction* f, OpNode* value, OpNode* target, int sign) {
  if (!target) return;
  const bool located = target->loc_int || target->loc_float;
  const bool record = !located && (Eval::is_member(target->kind) || Eval::is_member_chars(target->kind));
  Eval e{f};
  // A sum, difference or product of two int leaves, or an int function's
  // call, written to an int variable keeps all 32 bits, as the compiled
  // assignment writes it straight into the target; every other value goes
  // through floats.
  if (sign == 0 && target->loc_int && !target->loc_float && ScriptIntStoreKeepsBits(f, value)) {
    e.store(target, 0, e.value_int(value), 0);
    return;
  }
  // An int variable or literal added to an int variable wraps in 32 bits,
  // as the compiled "+=" and "-=" add it.
  if (value && value->loc_int && !record && (sign == 0 || !located || target->loc_int)) {
    e.store(target, sign == 0 ? 0 : sign > 0 ? 3 : 4, *value->loc_int, 0);
    return;
  }
  const float x = e.value_float(value);
  e.store(target, sign == 0 ? 1 : 2, 0, sign < 0 ? -x : x);
}
void Fonction::AffectationAddIntN2(float x, OpNode* target) { Eval{this}.store(target, 2, 0, x); }
