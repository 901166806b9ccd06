// The operation-tree builder: precedence and grouping of encoded text.
// The language groups '+', '*', '/' and '#' to the right (a/b*c is
// a/(b*c)); a '-' starts a chain read left to right up to the next '+'.
// A '+' or '-' right after another operator is a sign (5*-2 is -10).
#include <cstring>
#include <string>

#include "script/compiler/compiler_internal.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/program.h"
#include "script/compiler/signs.h"

namespace {

constexpr int BUILD_DEPTH_MAX = 400;

bool plain_number(const char* t, int s, int n) {
  if (n <= 0) return false;
  int i = s;
  if (t[i] == '-') i++;
  if (i >= s + n) return false;
  for (; i < s + n; i++)
    if (!((t[i] >= '0' && t[i] <= '9') || t[i] == '.')) return false;
  return true;
}

// First of the characters at depth 0 in the slice, stepping over 'T'
// operand bytes and signs; -1 when none. after_operator: the slice starts
// right after an operator already taken.
int find0(const char* t, int s, int n, const char* set, bool after_operator = false) {
  int depth = 0;
  script_signs::SignScan signs{after_operator};
  for (int i = s, w = 1; i < s + n; i += w) {
    char c = t[i];
    const bool sign = signs.sign(c);
    if (c == '(') depth++;
    else if (c == ')') depth--;
    else if (depth == 0 && !sign && c && script_detail::one_of(c, set)) return i;
    w = script_detail::unit_width(t, i, s + n);
    if (w > 1) signs.skipped();
  }
  return -1;
}

// End (exclusive) of the parenthesised group that opens at 'open'.
int group_end(const char* t, int open, int limit) {
  int depth = 0;
  for (int i = open; i < limit; i += script_detail::unit_width(t, i, limit)) {
    if (t[i] == '(') depth++;
    else if (t[i] == ')' && --depth == 0) return i + 1;
  }
  return limit;
}

char* copy(const char* t, int s, int n) {
  char* c = static_cast<char*>(malloc(static_cast<size_t>(n > 0 ? n : 0) + 1));
  if (n > 0) memcpy(c, t + s, n);
  c[n > 0 ? n : 0] = 0;
  return c;
}

// Kind of registry row r, walking no further than the first end row.
int registry_kind(const TranslationVars* rows, int r) {
  for (int i = 0; rows && i <= r; i++) {
    if (rows[i].kind == TR_END) return TR_FLOAT;
    if (i == r) return rows[i].kind;
  }
  return TR_FLOAT;
}

struct Builder {
  Fonction* f;
  const char* whole;
  int depth = 0;
  bool failed = false;

  OpNode* node(uint8_t kind) {
    OpNode* n = new OpNode;
    n->kind = kind;
    return n;
  }

  OpNode* build(const char* t, int s, int n) {
    if (failed) return node(NK_CONST_INT);
    if (++depth > BUILD_DEPTH_MAX) {
      failed = true;
      AddDebug("expression too deeply nested...", t ? t + s : "");
      depth--;
      return node(NK_CONST_INT);
    }
    OpNode* r = build_inner(t, s, n);
    depth--;
    return r;
  }

  OpNode* build_inner(const char* t, int s, int n) {
    if (n <= 0) return node(NK_CONST_INT);
    int mask = RSScript::TraitementParenthesesOperations(t, &s, &n);
    if (n <= 0) return node(NK_CONST_INT);
    if (mask >= 2 && !plain_number(t, s, n)) {
      int minus = find0(t, s, n, "-");
      if (minus >= 0) return chain(t, s, n, minus);
      int plus = find0(t, s, n, "+");
      if (plus >= 0) return binary(NK_ADD, t, s, n, plus);
      int mul = find0(t, s, n, "#/*");
      if (mul >= 0) return binary(t[mul] == '#' ? NK_MOD : t[mul] == '/' ? NK_DIV : NK_MUL, t, s, n, mul);
    }
    return operand(t, s, n);
  }

  OpNode* binary(uint8_t kind, const char* t, int s, int n, int at) {
    OpNode* r = node(kind);
    r->first = build(t, s, at - s);
    r->second = build(t, at + 1, s + n - at - 1);
    return r;
  }

  OpNode* chain(const char* t, int s, int n, int minus) {
    OpNode* root = node(NK_SUB);
    root->first = build(t, s, minus - s);
    OpNode* cur = root;
    int from = minus + 1;
    int end = s + n;
    while (true) {
      int at = find0(t, from, end - from, "+-", true);
      if (at < 0) {
        cur->second = build(t, from, end - from);
        break;
      }
      OpNode* link = node(t[at] == '-' ? NK_SUB : NK_ADD);
      link->first = build(t, from, at - from);
      cur->index = link;
      cur = link;
      if (t[at] == '+') {
        link->second = build(t, at + 1, end - at - 1);
        break;
      }
      from = at + 1;
    }
    return minus == s ? negated_head(root) : root;
  }

  // A chain that starts with its sign (-a, -a - b, -a + b): its first
  // operand is -1 * a rather than 0 - a, so that the minus of a float zero
  // is -0 (1.0 / -x is -inf for x = 0, where 0 - 0 would give +0).
  OpNode* negated_head(OpNode* root) {
    root->first->number = -1;  // the empty left side, an int 0
    OpNode* link = root->index;
    if (!link) {
      root->kind = NK_MUL;
      return root;
    }
    OpNode* head = node(NK_MUL);
    head->first = root->first;
    head->second = link->first;
    root->first = head;
    root->kind = link->kind;
    root->second = link->second;
    root->index = link->index;
    delete link;
    return root;
  }

  uint8_t variable_kind(const Variable& v, bool indexed, int field, char tag) {
    bool local = tag == 'V', global = tag == 'G';
    auto pick = [&](uint8_t g, uint8_t l, uint8_t p) -> uint8_t { return global ? g : local ? l : p; };
    if (v.type == VAR_STRUCT) {
      const UDStructure* st = (f->structures && f->nstructures && v.structure >= 0 && v.structure < *f->nstructures)
                                  ? &f->structures[v.structure]
                                  : nullptr;
      int type = (st && field >= 0 && field < st->nfields) ? st->members[field].type : -1;
      switch (type) {
        case MEMBER_INT: return pick(NK_GLOBAL_MEMBER_INT, NK_LOCAL_MEMBER_INT, NK_PARAM_MEMBER_INT);
        case MEMBER_FLOAT: return pick(NK_GLOBAL_MEMBER_FLOAT, NK_LOCAL_MEMBER_FLOAT, NK_PARAM_MEMBER_FLOAT);
        case MEMBER_CHARS: return pick(NK_GLOBAL_MEMBER_CHARS, NK_LOCAL_MEMBER_CHARS, NK_PARAM_MEMBER_CHARS);
        case MEMBER_INT_ARRAY:
          return pick(NK_GLOBAL_MEMBER_INT_ARRAY, NK_LOCAL_MEMBER_INT_ARRAY, NK_PARAM_MEMBER_INT_ARRAY);
        case MEMBER_FLOAT_ARRAY:
          return pick(NK_GLOBAL_MEMBER_FLOAT_ARRAY, NK_LOCAL_MEMBER_FLOAT_ARRAY, NK_PARAM_MEMBER_FLOAT_ARRAY);
      }
      return NK_FRESH;
    }
    if (indexed) {
      if (v.type == VAR_TEXT) return pick(NK_GLOBAL_CHAR, NK_LOCAL_CHAR, NK_PARAM_CHAR);
      if (v.type == VAR_INT_ARRAY) return pick(NK_GLOBAL_INT_ELEM, NK_LOCAL_INT_ELEM, NK_PARAM_INT_ELEM);
      if (v.type == VAR_FLOAT_ARRAY) return pick(NK_GLOBAL_FLOAT_ELEM, NK_LOCAL_FLOAT_ELEM, NK_PARAM_FLOAT_ELEM);
      return NK_FRESH;
    }
    if (v.type == VAR_INT) return pick(NK_GLOBAL_INT, NK_LOCAL_INT, NK_PARAM_INT);
    if (v.type == VAR_FLOAT) return pick(NK_GLOBAL_FLOAT, NK_LOCAL_FLOAT, NK_PARAM_FLOAT);
    if (v.type == VAR_TEXT && tag == 'P') return NK_PARAM_CHAR;
    return NK_FRESH;
  }

  OpNode* arguments(Fonction* callee, const char* t, int s, int n) {
    // One node per argument linked through the index field, the argument's
    // tree as second operand; each is checked against its parameter first.
    OpNode* head = nullptr;
    int k = 0;
    OpNode** tail = &head;
    int from = s, depth0 = 0;
    for (int i = s; i <= s + n; i += i < s + n ? script_detail::unit_width(t, i, s + n) : 1) {
      char c = i < s + n ? t[i] : ',';
      if (c == '(') depth0++;
      else if (c == ')') depth0--;
      if (i == s + n || (c == ',' && depth0 == 0)) {
        if (i == s + n && from == i && !head) break;
        OpNode* a = node(NK_FRESH);
        // A text literal's node holds its value between quotes, its escapes
        // read: what the call binds.
        if (i - from >= 2 && t[from] == '"') {
          const std::string value = "\"" + TextLiteralValue(std::string(t + from, size_t(i - from)).c_str()) + "\"";
          a->text = copy(value.c_str(), 0, static_cast<int>(value.size()));
        } else {
          a->text = copy(t, from, i - from);
        }
        const bool valued = ScriptCheckArgument(f, callee, k++, t + from, i - from);
        if (valued && !(i - from >= 2 && t[from] == '"')) a->second = build(t, from, i - from);
        *tail = a;
        tail = &a->index;
        from = i + 1;
      }
    }
    return head;
  }

  OpNode* operand(const char* t, int s, int n) {
    char tag = t[s];
    if (strchr("CFGPTVX", tag) && n >= 2) return tagged(t, s, n);
    if (tag == 'H') {
      OpNode* r = node(NK_MATH);
      r->text = copy(t, s, n);
      return r;
    }
    if (strchr("QRSUWYZqrswz", tag)) {
      OpNode* r = node(NK_MATH);
      r->text = copy(t, s, 1);
      r->index = build(t, s + 1, n - 1);
      return r;
    }
    if (!plain_number(t, s, n)) {
      if (find0(t, s, n, "^|") >= 0) return node(NK_UNKNOWN);
      failed = true;
      AddDebug(f->VariableSeeming("unknown operand or variable not defined...", whole), whole);
      return nullptr;
    }
    if (memchr(t + s, '.', n)) {
      OpNode* r = node(NK_CONST_FLOAT);
      r->constant = scanfloat(t, s, n);
      return r;
    }
    OpNode* r = node(NK_CONST_INT);
    r->number = scanint(t, s, n);
    return r;
  }

  OpNode* tagged(const char* t, int s, int n) {
    char tag = t[s];
    int num = tag == 'T' ? static_cast<unsigned char>(t[s + 1]) : static_cast<unsigned char>(t[s + 1]) - 128;
    OpNode* r = node(NK_FRESH);
    if (tag == 'F' && n >= 3) {
      int pos = (static_cast<unsigned char>(t[s + 1]) - 128) * 127 + (static_cast<unsigned char>(t[s + 2]) - 128);
      r->number = pos;
      Fonction* callee = f->FonctionAt(pos);
      r->kind = (callee == f && f->recursive) ? NK_SELF_CALL : NK_CALL;
      int open = s + 3, close = group_end(t, open, s + n);
      r->text = copy(t, open + 1, close - open - 2);
      if (callee && !callee->variadic) r->index = arguments(callee, t, open + 1, close - open - 2);
      return r;
    }
    if (tag == 'X') {
      r->kind = NK_BUILTIN_CALL;
      r->number = num;
      r->text = copy(t, s + 2, n - 2);
      return r;
    }
    int search = s;
    bool indexed = n >= 3 && t[s + 2] == ':';
    if (indexed) {
      int open = s + 3;
      int close = group_end(t, open, s + n);
      r->index = build(t, open, close - open);
      search = close;
    }
    int field = 0;
    int end = s + n;
    int mark = -1;
    for (int i = search; i < end; i += script_detail::unit_width(t, i, end)) {
      if (t[i] == '~' || t[i] == '@') {
        mark = i;
        if (t[i] == '~') break;
      }
    }
    if (mark >= 0 && mark + 1 < end) {
      field = t[mark] == '~' ? static_cast<unsigned char>(t[mark + 1]) - 128 : static_cast<unsigned char>(t[mark + 1]);
      if (mark + 2 < end && t[mark + 2] == ':') r->member_index = build(t, mark + 3, end - mark - 3);
    }
    r->member = field;
    r->number = num;
    switch (tag) {
      case 'C': {
        int kind = (f->classes && num >= 0 && num < f->nclasses) ? f->classes[num].kind : 2;
        r->kind = kind == 1 ? NK_CLASS_INT : NK_CLASS_FLOAT;
        break;
      }
      case 'T': {
        int kind = registry_kind(f->registry, num);
        r->kind = indexed ? (kind == TR_INT_ARRAY ? NK_REGISTRY_INT_ELEM : NK_REGISTRY_FLOAT_ELEM)
                          : (kind == TR_INT ? NK_REGISTRY_INT : NK_REGISTRY_FLOAT);
        break;
      }
      case 'V':
        if (f->locals && num >= 0 && num < f->nlocals) r->kind = variable_kind(f->locals[num], indexed, field, 'V');
        break;
      case 'G':
        if (f->globals && num >= 0 && num < f->nglobals) r->kind = variable_kind(f->globals[num], indexed, field, 'G');
        break;
      case 'P':
        if (num >= 0 && num < f->nparams) r->kind = variable_kind(f->params[num], indexed, field, 'P');
        break;
    }
    return r;
  }
};

}  // namespace

OpNode* Fonction::NodeRecursEvalueSymbolicExpression(const char* text, int start, int len) {
  if (!text) return nullptr;
  int n = static_cast<int>(strlen(text));
  if (start < 0 || start > n) return nullptr;
  if (len > n - start) len = n - start;
  Builder b{this, text};
  OpNode* r = b.build(text, start, len);
  if (b.failed) {
    FreeOpNode(r);
    return nullptr;
  }
  return r;
}

void Fonction::TestValidNodeRecursEvalueSymbolicExpression(int depth, OpNode* t) {
  if (!t || depth > BUILD_DEPTH_MAX) return;
  switch (t->kind) {
    case NK_CALL: case NK_SELF_CALL: case NK_PARAM_INT_ELEM: case NK_PARAM_FLOAT_ELEM:
    case NK_PARAM_MEMBER_INT_ARRAY: case NK_PARAM_MEMBER_FLOAT_ARRAY:
    case NK_LOCAL_CHAR: case NK_GLOBAL_CHAR: case NK_PARAM_CHAR:
      valid = 0;
      return;
    case NK_MATH:
      if (!t->text || strchr("HSswz", t->text[0])) {
        valid = 0;
        return;
      }
      break;
  }
  TestValidNodeRecursEvalueSymbolicExpression(depth + 1, t->first);
  TestValidNodeRecursEvalueSymbolicExpression(depth + 1, t->second);
  TestValidNodeRecursEvalueSymbolicExpression(depth + 1, t->index);
  TestValidNodeRecursEvalueSymbolicExpression(depth + 1, t->member_index);
}
