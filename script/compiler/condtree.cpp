// The condition tree builder.
#include "script/compiler/condtree.h"

#include <cstring>

#include "script/compiler/compiler_internal.h"
#include "script/compiler/diagnostics.h"

namespace {
OpNode* expression_tree(Fonction* f, const char* text, int pos, int len) {
  return f->NodeRecursEvalueSymbolicExpression(text, pos, len);
}
}  // namespace

ScalarTreeBuilder script_scalar_tree = expression_tree;

namespace {

using script_detail::unit_width;

bool comparison_letter(char c) { return c >= 'a' && c <= 'f'; }

int letter_kind(char c) {
  switch (c) {
    case 'a': return NK_NE;
    case 'b': return NK_EQ;
    case 'c': return NK_LE;
    case 'd': return NK_GE;
    case 'e': return NK_LT;
    default: return NK_GT;
  }
}

// The first '&' or '|' at parenthesis depth 0, -2 when some occur but
// none at depth 0, -1 when none occur.
int split_point(const char* text, int pos, int end) {
  int depth = 0;
  bool any = false;
  for (int i = pos; i < end; i += unit_width(text, i, end)) {
    char c = text[i];
    if (c == '(') depth++;
    else if (c == ')') depth--;
    else if (c == '&' || c == '|') {
      if (depth == 0) return i;
      any = true;
    }
  }
  return any ? -2 : -1;
}

OpNode* scalar(Fonction* f, const char* text, int pos, int len) {
  return script_scalar_tree ? script_scalar_tree(f, text, pos, len) : nullptr;
}

OpNode* fresh() { return new OpNode; }

}  // namespace

int POSOPIF(const char* text, int pos, int len) {
  if (!text || len <= 0) return -1;
  const int end = pos + len;
  int brackets = 0, parens = 0;
  for (int i = pos; i < end; i += unit_width(text, i, end)) {
    char c = text[i];
    if (c == '[') brackets++;
    else if (c == ']') brackets--;
    else if (c == '(') parens++;
    else if (c == ')') parens--;
    else if (brackets == 0 && parens == 0 && comparison_letter(c)) return i;
  }
  return -1;
}

int TraitementParenthesesOperationsBooleenes(const char* text, int* pos, int* len) {
  int flags = RSScript::EvictprthQ(text, pos, len) ? 1 : 0;
  const int end = *pos + *len;
  for (int i = *pos; i < end; i += unit_width(text, i, end)) {
    if (text[i] == '|') flags |= 2;
    else if (text[i] == '&') flags |= 4;
  }
  return flags;
}

namespace {

// Nesting of and/or the builder follows; a deeper condition has no tree.
constexpr int CONDITION_DEPTH_MAX = 400;

OpNode* build(Fonction* f, const char* text, int pos, int len, int depth) {
  if (!text || len < 0 || depth > CONDITION_DEPTH_MAX) return nullptr;
  RSScript::EvictprthQ(text, &pos, &len);
  const int end = pos + len;
  int at = split_point(text, pos, end);
  if (at == -2) return nullptr;  // every '&' and '|' is inside parentheses
  OpNode* n = fresh();
  if (at >= 0) {
    n->kind = text[at] == '&' ? NK_AND : NK_OR;
    n->first = build(f, text, pos, at - pos, depth + 1);
    n->second = build(f, text, at + 1, end - at - 1, depth + 1);
    if (!n->first || !n->second) {
      FreeOpNode(n);
      return nullptr;
    }
    return n;
  }
  int letter = POSOPIF(text, pos, len);
  if (letter < 0) return n;
  n->kind = static_cast<uint8_t>(letter_kind(text[letter]));
  n->first = scalar(f, text, pos, letter - pos);
  n->second = scalar(f, text, letter + 1, end - letter - 1);
  return n;
}

// Every and/or has two conditions and every comparison two sides.
bool complete(const OpNode* t) {
  if (!t) return false;
  if (t->kind == NK_AND || t->kind == NK_OR) return complete(t->first) && complete(t->second);
  return t->kind >= NK_EQ && t->kind <= NK_NE && t->first && t->second;
}

}  // namespace

OpNode* NodeEvalueBooleanExpressionPosLen(Fonction* f, const char* text, int pos, int len) {
  return build(f, text, pos, len, 0);
}

// The slice form the statement compiler and the tests share: the tree only
// when every comparison has both sides.
OpNode* Fonction::CompileConditionTree(const char* text, int start, int len) {
  if (!text) return nullptr;
  const int n = static_cast<int>(strlen(text));
  if (start < 0 || start > n) return nullptr;
  if (len > n - start) len = n - start;
  OpNode* t = build(this, text, start, len, 0);
  if (!complete(t)) {
    FreeOpNode(t);
    return nullptr;
  }
  return t;
}

OpNode* CompileConditionTree(Fonction* f, const char* text) {
  OpNode* t = f && text ? f->CompileConditionTree(text, 0, static_cast<int>(strlen(text))) : nullptr;
  if (!t) AddDebug("invalid boolean expression...", text ? text : "");
  return t;
}
