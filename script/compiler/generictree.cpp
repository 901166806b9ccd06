// Generic expression trees: building, typing, targets and stores.
#include "script/compiler/generictree.h"

#include <cstring>
#include <string>

#include "foundation/checked.h"
#include "script/compiler/compiler_internal.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/optimise.h"
#include "script/compiler/signs.h"

namespace {
int32_t int_value(Fonction* f, OpNode* tree) { return f->IntNodeRecursEvalueSymbolicExpression(tree); }
}  // namespace

IntTreeEvaluator script_int_tree = int_value;

namespace {

constexpr const char* UNKNOWN_OPERAND = "unknown operand or variable not defined...";

using script_detail::unit_width;

uint8_t byte_at(const char* t, int i) { return static_cast<uint8_t>(t[i]); }

// The matching ')' of the '(' at open, or -1.
int closing(const char* t, int open, int end) {
  int depth = 0;
  for (int i = open; i < end; i += unit_width(t, i, end)) {
    if (t[i] == '(') depth++;
    else if (t[i] == ')' && --depth == 0) return i;
  }
  return -1;
}

// Strips enclosing parentheses; true when an operator character lies at
// depth 0.
bool strip_and_scan(const char* t, int* pos, int* len) {
  RSScript::EvictprthQ(t, pos, len);
  int depth = 0, end = *pos + *len;
  for (int i = *pos; i < end; i += unit_width(t, i, end)) {
    char c = t[i];
    if (c == '(') depth++;
    else if (c == ')') depth--;
    else if (depth == 0 && strchr("+-*/#^|", c) && c) return true;
  }
  return false;
}

void report(Fonction* f, const char* t, int pos, int len) {
  std::string s(t + pos, static_cast<size_t>(len > 0 ? len : 0));
  (void)f;
  AddDebug(UNKNOWN_OPERAND, s.c_str());
}

OpNode* scalar_tree(Fonction* f, const char* t, int pos, int len) {
  OpNode* s = script_scalar_tree ? script_scalar_tree(f, t, pos, len) : nullptr;
  if (s) OptimiseNodeRecursEvalueSymbolicExpression(f, s);
  return s;
}

OpNode* scalar_node(Fonction* f, const char* t, int pos, int len) {
  OpNode* s = scalar_tree(f, t, pos, len);
  if (!s) return nullptr;
  OpNode* n = new OpNode;
  n->kind = GK_SCALAR;
  n->second = s;
  return n;
}

OpNode* build(Fonction* f, const char* t, int pos, int len);

// The index tree of "(expr)" starting at open; -1 in *after when absent.
OpNode* paren_tree(Fonction* f, const char* t, int open, int end, int* after) {
  *after = -1;
  if (open >= end || t[open] != '(') return nullptr;
  int close = closing(t, open, end);
  if (close < 0) return nullptr;
  *after = close + 1;
  return scalar_tree(f, t, open + 1, close - open - 1);
}

Variable* variable(Fonction* f, char tag, int index) {
  if (tag == 'V') return qor::slot(f->locals, f->nlocals, index);
  if (tag == 'G') return qor::slot(f->globals, f->nglobals, index);
  if (tag == 'P') return qor::slot(f->params, SCRIPT_MAX_PARAMS, index);
  return nullptr;
}

// The kind of a variable operand: global, parameter, local columns.
uint8_t variable_kind(char tag, const Variable* v, bool member_index, bool index) {
  auto pick = [tag](int g, int p, int l) { return static_cast<uint8_t>(tag == 'G' ? g : tag == 'P' ? p : l); };
  switch (v->type) {
    case VAR_INT: return pick(GK_GLOBAL_INT, GK_PARAM_INT, GK_LOCAL_INT);
    case VAR_FLOAT: return pick(GK_GLOBAL_FLOAT, GK_PARAM_FLOAT, GK_LOCAL_FLOAT);
    case VAR_INT_ARRAY: return pick(GK_GLOBAL_INT_ELEM, GK_PARAM_INT_ELEM, GK_LOCAL_INT_ELEM);
    case VAR_FLOAT_ARRAY: return pick(GK_GLOBAL_FLOAT_ELEM, GK_PARAM_FLOAT_ELEM, GK_LOCAL_FLOAT_ELEM);
    case VAR_STRUCT:
      if (member_index) return pick(GK_GLOBAL_MEMBER_INDEXED, GK_PARAM_MEMBER_INDEXED, GK_LOCAL_MEMBER_INDEXED);
      if (index) return pick(GK_GLOBAL_STRUCT_ELEM, GK_PARAM_STRUCT_ELEM, GK_LOCAL_STRUCT_ELEM);
      if (tag == 'P') return GK_PARAM_STRUCT;
      switch (v->structure) {
        case 0: return pick(GK_GLOBAL_VECTOR, 0, GK_LOCAL_VECTOR);
        case 1: return pick(GK_GLOBAL_MATRIX, 0, GK_LOCAL_MATRIX);
        case 2: return pick(GK_GLOBAL_PIXEL, 0, GK_LOCAL_PIXEL);
        default: return pick(GK_GLOBAL_USER, 0, GK_LOCAL_USER);
      }
    default: return pick(GK_GLOBAL_OTHER, GK_PARAM_OTHER, GK_LOCAL_OTHER);
  }
}

bool math_letter(char c) { return c && strchr("QRqrzZsSYwWU", c); }

// Step 6: one operand.
OpNode* operand(Fonction* f, const char* t, int pos, int len, bool variables_only) {
  const int end = pos + len;
  const char tag = t[pos];
  if (variables_only && tag != 'V' && tag != 'G' && tag != 'P') {
    report(f, t, pos, len);
    return nullptr;
  }
  OpNode* n = new OpNode;
  int scan_from = pos;
  if (len >= 3 && t[pos + 2] == ':') {
    int after;
    n->index = paren_tree(f, t, pos + 3, end, &after);
    if (after > 0) scan_from = after;
  }
  for (int i = scan_from; i + 1 < end; i++) {
    if (t[i] == '~' || t[i] == '@') {
      n->member = t[i] == '~' ? byte_at(t, i + 1) - 128 : byte_at(t, i + 1);
      if (i + 2 < end && t[i + 2] == ':') {
        int after;
        n->member_index = paren_tree(f, t, i + 3, end, &after);
      }
      break;
    }
  }
  if (strchr("CFGPTV", tag) && tag && len >= 2)
    n->number = tag == 'T' ? byte_at(t, pos + 1) : byte_at(t, pos + 1) - 128;
  if (tag == 'C' && len >= 2) {
    n->kind = GK_CLASS;
  } else if (tag == 'T' && len >= 2) {
    n->kind = GK_REGISTRY;
  } else if (tag == 'F' || math_letter(tag)) {
    FreeOpNode(n);
    return scalar_node(f, t, pos, len);
  } else if ((tag == 'G' || tag == 'P' || tag == 'V') && len >= 2) {
    Variable* v = variable(f, tag, n->number);
    if (!v) {
      FreeOpNode(n);
      report(f, t, pos, len);
      return nullptr;
    }
    n->kind = variable_kind(tag, v, n->member_index != nullptr, n->index != nullptr);
  } else {
    FreeOpNode(n);
    std::string s(t + pos, static_cast<size_t>(len));
    if (RSScript::str_is_value(s.c_str()) && !s.empty()) return scalar_node(f, t, pos, len);
    report(f, t, pos, len);
    return nullptr;
  }
  return n;
}

// Feeds the byte at i to the sign scan; true when it is a sign.
bool sign_at(script_signs::SignScan& signs, const char* t, int i, int end) {
  const bool sign = signs.sign(t[i]);
  if (unit_width(t, i, end) > 1) signs.skipped();
  return sign;
}

// Step 3: the first depth-0 '+' or '-' (not a leading sign, nor the sign
// of an operand right after another operator: v * -2).
int additive_split(const char* t, int pos, int end) {
  int depth = 0;
  script_signs::SignScan signs;
  for (int i = pos; i < end; i += unit_width(t, i, end)) {
    char c = t[i];
    const bool sign = sign_at(signs, t, i, end);
    if (c == '(') depth++;
    else if (c == ')') depth--;
    else if (depth == 0 && !sign && (c == '+' || (c == '-' && i > pos))) return i;
  }
  return -1;
}

// A subtraction chain from the '-' at i.
OpNode* chain(Fonction* f, const char* t, int pos, int at, int end) {
  OpNode* head = new OpNode;
  head->kind = GK_SUB;
  head->first = build(f, t, pos, at - pos);
  OpNode* cur = head;
  int seg = at + 1, depth = 0;
  script_signs::SignScan signs{true};
  for (int i = seg; i < end; i += unit_width(t, i, end)) {
    char c = t[i];
    const bool sign = sign_at(signs, t, i, end);
    if (c == '(') depth++;
    else if (c == ')') depth--;
    else if (depth == 0 && !sign && (c == '-' || c == '+')) {
      OpNode* link = new OpNode;
      link->kind = GK_SUB;
      link->first = build(f, t, seg, i - seg);
      cur->index = link;
      cur = link;
      if (c == '+') {
        cur->kind = GK_ADD;
        cur->second = build(f, t, i + 1, end - i - 1);
        return head;
      }
      seg = i + 1;
    }
  }
  cur->kind = GK_SUB;
  cur->second = build(f, t, seg, end - seg);
  return head;
}

OpNode* build(Fonction* f, const char* t, int pos, int len) {
  if (len <= 0) {
    report(f, t, pos, 0);
    return nullptr;
  }
  if (!strip_and_scan(t, &pos, &len)) return operand(f, t, pos, len, false);
  const int end = pos + len;
  int at = additive_split(t, pos, end);
  if (at >= 0) {
    if (t[at] == '-') return chain(f, t, pos, at, end);
    OpNode* n = new OpNode;
    n->kind = GK_ADD;
    n->first = build(f, t, pos, at - pos);
    n->second = build(f, t, at + 1, end - at - 1);
    return n;
  }
  int depth = 0;
  for (int i = pos; i < end; i += unit_width(t, i, end)) {
    char c = t[i];
    if (c == '(') depth++;
    else if (c == ')') depth--;
    else if (depth == 0 && c && strchr("*/^|", c)) {
      OpNode* n = new OpNode;
      n->kind = c == '*' ? GK_MUL : c == '/' ? GK_DIV : c == '^' ? GK_CROSS : GK_DOT;
      n->first = build(f, t, pos, i - pos);
      n->second = build(f, t, i + 1, end - i - 1);
      return n;
    }
  }
  // Step 5: a leading sign is -1 times the rest; only '#' left is scalar.
  if (t[pos] == '-') {
    OpNode* n = new OpNode;
    n->kind = GK_MUL;
    n->first = scalar_node(f, "-1", 0, 2);
    n->second = build(f, t, pos + 1, len - 1);
    return n;
  }
  if (!memchr(t + pos, ':', static_cast<size_t>(len))) return scalar_node(f, t, pos, len);
  return operand(f, t, pos, len, true);
}

// ---- typing ----

thread_local float zero_floats[SC_MATRIX_FLOATS];

ScGeneric typed(uint8_t type) {
  if (type == SC_FLOAT || type == SC_NOTYPE) {
    ScGeneric g = ScGeneric::Float(0);
    g.type = type;
    return g;
  }
  std::memset(zero_floats, 0, sizeof zero_floats);
  return ScGeneric::Of(type, zero_floats);
}

uint8_t type_of_member_byte(int byte) {
  switch (byte) {
    case MEMBER_STRUCT: return SC_VECTOR;
    case MEMBER_STRUCT + 1: return SC_MATRIX;
    case MEMBER_STRUCT + 2: return SC_PIXEL;
    default: return SC_FLOAT;
  }
}

const UDStructure* structure_of(Fonction* f, const Variable* v) {
  if (!v || !f->structures || !f->nstructures || !qor::in_range(v->structure, *f->nstructures)) return nullptr;
  return &f->structures[v->structure];
}

uint8_t member_type(Fonction* f, const Variable* v, int member) {
  const UDStructure* s = structure_of(f, v);
  if (!s || !qor::in_range(member, s->nfields)) return SC_FLOAT;
  return type_of_member_byte(s->members[member].type);
}

uint8_t structure_type(Fonction* f, const Variable* v, int member) {
  if (!v) return SC_NOTYPE;
  if (v->structure == 0) return SC_VECTOR;
  if (v->structure == 1) return SC_MATRIX;
  if (v->structure == 2) return SC_PIXEL;
  return member_type(f, v, member);
}

Variable* node_var(Fonction* f, const OpNode* n, char tag) { return variable(f, tag, n->number); }

char tag_of_kind(int k) {
  switch (k) {
    case GK_GLOBAL_USER: case GK_GLOBAL_STRUCT_ELEM: return 'G';
    case GK_PARAM_STRUCT: case GK_PARAM_STRUCT_ELEM: return 'P';
    default: return 'V';
  }
}

uint8_t leaf_type(Fonction* f, const OpNode* n) {
  const int k = n->kind;
  if (k >= GK_LOCAL_OTHER && k <= GK_PARAM_OTHER) return SC_NOTYPE;
  if ((k >= GK_REGISTRY && k <= GK_PARAM_FLOAT_ELEM) || (k >= GK_LOCAL_MEMBER_INDEXED && k <= GK_PARAM_MEMBER_INDEXED))
    return SC_FLOAT;
  if (k == GK_LOCAL_USER || k == GK_GLOBAL_USER) return member_type(f, node_var(f, n, tag_of_kind(k)), n->member);
  if (k == GK_PARAM_STRUCT || (k >= GK_LOCAL_STRUCT_ELEM && k <= GK_PARAM_STRUCT_ELEM)) {
    char tag = k == GK_GLOBAL_STRUCT_ELEM ? 'G' : (k == GK_PARAM_STRUCT || k == GK_PARAM_STRUCT_ELEM) ? 'P' : 'V';
    return structure_type(f, node_var(f, n, tag), n->member);
  }
  if (k == GK_LOCAL_VECTOR || k == GK_GLOBAL_VECTOR) return SC_VECTOR;
  if (k == GK_LOCAL_MATRIX || k == GK_GLOBAL_MATRIX) return SC_MATRIX;
  if (k == GK_LOCAL_PIXEL || k == GK_GLOBAL_PIXEL) return SC_PIXEL;
  return SC_NOTYPE;
}

}  // namespace

OpNode* NodeGenericRecursEvalueSymbolicExpression(Fonction* f, const char* text, int pos, int len) {
  if (!text) return nullptr;
  return build(f, text, pos, len);
}

ScGeneric GenericNodeRecursEvalueSymbolicExpressionType(Fonction* f, const OpNode* n) {
  if (!n || n->kind > GK_GLOBAL_PIXEL) return typed(SC_NOTYPE);
  auto T = [f](const OpNode* x) { return GenericNodeRecursEvalueSymbolicExpressionType(f, x); };
  switch (n->kind) {
    case GK_MUL: return T(n->first) * T(n->second);
    case GK_DIV: return T(n->first) / T(n->second);
    case GK_ADD: return T(n->first) + T(n->second);
    case GK_DOT: return T(n->first) || T(n->second);
    case GK_CROSS: return T(n->first) ^ T(n->second);
    case GK_SUB: {
      ScGeneric v = (n->first && n->first->kind != NK_FRESH) ? T(n->first) : typed(SC_VECTOR);
      const OpNode* c = n;
      while (c->index) {
        c = c->index;
        v = v - T(c->first);
      }
      return c->kind == GK_ADD ? v + T(c->second) : v - T(c->second);
    }
    default: return typed(leaf_type(f, n));
  }
}

OpNode* NodeGenericAffectationVecteur(Fonction* f, const char* target, const OpNode* value) {
  ScGenericReset();
  const uint8_t type = GenericNodeRecursEvalueSymbolicExpressionType(f, value).type;
  ScGenericReset();
  OpNode* n = new OpNode;
  n->kind = GT_NONE;
  const int len = target ? static_cast<int>(strlen(target)) : 0;
  if (len < 2) return n;
  const char tag = target[0];
  n->number = byte_at(target, 1) - 128;
  bool indexed = false;
  int member = 0;
  if (len > 2 && (tag == 'V' || tag == 'G')) {
    int from = 2;
    if (target[2] == ':') {
      int after;
      n->index = paren_tree(f, target, 3, len, &after);
      indexed = n->index != nullptr;
      if (after > 0) from = after;
    }
    for (int i = from; i + 1 < len; i++)
      if (target[i] == '~' || target[i] == '@') {
        member = target[i] == '~' ? byte_at(target, i + 1) - 128 : byte_at(target, i + 1);
        break;
      }
  }
  auto by_type = [type, indexed](int fl, int vec, int vec_i, int mat, int mat_i, int pix, int pix_i) {
    if (type == SC_FLOAT) return fl;
    if (type == SC_VECTOR) return indexed ? vec_i : vec;
    if (type == SC_MATRIX) return indexed ? mat_i : mat;
    return indexed ? pix_i : pix;
  };
  if (tag == 'V') {
    n->kind = static_cast<uint8_t>(by_type(GT_LOCAL_FLOAT, GT_LOCAL_VECTOR, GT_LOCAL_VECTOR_ELEM, GT_LOCAL_MATRIX,
                                           GT_LOCAL_MATRIX_ELEM, GT_LOCAL_PIXEL, GT_LOCAL_PIXEL_ELEM));
  } else if (tag == 'G') {
    n->kind = static_cast<uint8_t>(by_type(GT_GLOBAL_FLOAT, GT_GLOBAL_VECTOR, GT_GLOBAL_VECTOR_ELEM, GT_GLOBAL_MATRIX,
                                           GT_GLOBAL_MATRIX_ELEM, GT_GLOBAL_PIXEL, GT_GLOBAL_PIXEL_ELEM));
  } else if (tag == 'P') {
    n->kind = type == SC_FLOAT ? GT_PARAM_FLOAT : type == SC_PIXEL ? GT_PARAM_PIXEL : GT_PARAM;
  }
  if (tag == 'V' || tag == 'G') {
    const UDStructure* s = structure_of(f, variable(f, tag, n->number));
    n->member = (s && qor::in_range(member, s->nfields)) ? s->members[member].offset : 0;
  }
  return n;
}

namespace {

int floats_of(uint8_t type) {
  return type == SC_MATRIX ? SC_MATRIX_FLOATS : type == SC_PIXEL ? SC_PIXEL_FLOATS : SC_VECTOR_FLOATS;
}

void store_scalar(Variable* v, ScGeneric value) {
  float x = value.type == SC_FLOAT ? value.f : 0.0f;
  v->value_float = x;
  v->value_int = (x >= -2147483648.0f && x < 2147483648.0f) ? static_cast<int32_t>(x) : INT32_MIN;
}

// Copies n floats to data + at, within a storage of cap floats (cap < 0:
// unknown, taken as enough).
void store_floats(float* data, long long at, long long cap, const float* src, int n) {
  if (!data || !src) {
    PTRFAULT();
    return;
  }
  if (at < 0 || (cap >= 0 && at + n > cap)) {
    SEGFAULT();
    return;
  }
  std::memmove(data + at, src, sizeof(float) * static_cast<size_t>(n));
}

// Floats of a structure variable's storage: its byte size, or its records
// times the structure size.
long long capacity(Fonction* f, const Variable* v) {
  if (v->length > 0) return v->length / 4;
  const UDStructure* s = structure_of(f, v);
  if (s && v->count > 0) return static_cast<long long>(v->count) * (s->size / 4);
  return -1;
}

}  // namespace

void GenericStoreTarget(Fonction* f, const OpNode* t, ScGeneric value) {
  if (!t || t->kind == GT_NONE) return;
  const int k = t->kind;
  const bool global = (k >= GT_GLOBAL_FLOAT && k <= GT_GLOBAL_VECTOR_ELEM) || k == GT_GLOBAL_PIXEL_ELEM ||
                      k == GT_GLOBAL_PIXEL || k == GT_GLOBAL_MATRIX_ELEM;
  const bool param = k == GT_PARAM_FLOAT || k == GT_PARAM || k == GT_PARAM_PIXEL;
  Variable* v = variable(f, param ? 'P' : global ? 'G' : 'V', t->number);
  if (!v) return;
  if (k == GT_LOCAL_FLOAT || k == GT_GLOBAL_FLOAT || k == GT_PARAM_FLOAT) return store_scalar(v, value);
  if (value.type == SC_FLOAT || value.type == SC_NOTYPE) return;
  const int n = floats_of(value.type);
  if (param) {
    // The whole value through the parameter's data: 16 floats for a
    // matrix, 2 for a pixel, 3 for a vector.
    store_floats(v->data_float, 0, v->length > 0 ? v->length / 4 : -1, value.p, n);
    return;
  }
  long long at = t->member;
  const bool indexed = k == GT_LOCAL_VECTOR_ELEM || k == GT_GLOBAL_VECTOR_ELEM || k == GT_LOCAL_PIXEL_ELEM ||
                       k == GT_GLOBAL_PIXEL_ELEM || k == GT_LOCAL_MATRIX_ELEM || k == GT_GLOBAL_MATRIX_ELEM;
  if (indexed) {
    if (!script_int_tree) return;
    int32_t index = script_int_tree(f, t->index);
    const UDStructure* s = structure_of(f, v);
    if (!s || index < 0 || (v->count > 0 && index >= v->count)) {
      SEGFAULT();
      return;
    }
    at += static_cast<long long>(index) * (s->size / 4);
  }
  store_floats(v->data_float, at, capacity(f, v), value.p, n);
}
