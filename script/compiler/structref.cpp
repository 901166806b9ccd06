// Structure references and methods.
#include "script/compiler/structref.h"

#include <cstring>
#include <string>

#include "foundation/checked.h"
#include "script/compiler/diagnostics.h"

const char* const matrix_methods[19] = {
    "Id",          "Rotation",   "Translation",         "Scaling",
    "DirectionX",  "DirectionY", "DirectionZ",          "RotationDegrees",
    "Transform",   "TransformDegrees", "TransformDirectionX", "TransformDirectionY",
    "TransformDirectionZ", "MulRotation", "MulRotationDegrees", "MulTranslation",
    "MulScaling",  "Reflection", "Projection"};
const char* const vector_methods[2] = {"Zero", "Init"};
const char* const hash_methods[5] = {"Load", "Peek", "Poke", "Set", "Blt"};

namespace {

enum { STRUCT_VECTOR = 0, STRUCT_MATRIX = 1, STRUCT_PIXEL = 2, STRUCT_FIRST_OTHER = 3 };

template <size_t N>
int method_number(const char* const (&table)[N], const std::string& name) {
  for (size_t k = 0; k < N; k++)
    if (name == table[k]) return static_cast<int>(k);
  return -1;
}

const UDStructure* structure_of(Fonction* f, const Variable* v) {
  if (!v || !f->structures || !f->nstructures || !qor::in_range(v->structure, *f->nstructures)) return nullptr;
  return &f->structures[v->structure];
}

Variable* local(Fonction* f, const std::string& n) {
  int i = f->QuelleVariable(n.c_str());
  return i >= 0 ? qor::slot(f->locals, f->nlocals, i) : nullptr;
}
Variable* param(Fonction* f, const std::string& n) {
  int i = f->QuelParametre(n.c_str());
  return i >= 0 ? qor::slot(f->params, SCRIPT_MAX_PARAMS, i) : nullptr;
}
Variable* global(Fonction* f, const std::string& n) {
  int i = f->QuelleVariableGlobale(n.c_str());
  return i >= 0 ? qor::slot(f->globals, f->nglobals, i) : nullptr;
}

// A text wholly inside one pair of parentheses loses them once.
std::string unwrap(const std::string& t) {
  if (t.size() < 2 || t.front() != '(' || t.back() != ')') return t;
  int depth = 0;
  for (size_t i = 0; i < t.size(); i++) {
    if (t[i] == '(') depth++;
    else if (t[i] == ')' && --depth == 0 && i + 1 < t.size()) return t;
  }
  return t.substr(1, t.size() - 2);
}

// The final rule of the other-structure test on a variable and member.
bool other_structure(Fonction* f, const Variable* v, const std::string& member) {
  if (!v || v->structure < STRUCT_FIRST_OTHER) return false;
  const UDStructure* s = structure_of(f, v);
  if (!s || member.empty()) return true;
  int type = s->GetType(member.c_str());
  if (type < 0) return true;
  return type == 0x7F || type >= MEMBER_STRUCT + 3;
}

bool whole(const Variable* v, bool scalar_member) { return v && v->type == VAR_STRUCT && v->structure >= 0 && !scalar_member; }

// Step for a name with its operators inside brackets: v[i+1].m
bool indexed_name(Fonction* f, const std::string& t, bool vm) {
  size_t open = t.find('[');
  std::string name = t.substr(0, open);
  size_t close = t.find(']', open);
  std::string member;
  if (close != std::string::npos && close + 1 < t.size() && t[close + 1] == '.') member = t.substr(close + 2);
  Variable* v = global(f, name);
  if (!v) v = local(f, name);
  if (!v) v = param(f, name);
  if (vm) return other_structure(f, v, member);
  return whole(v, !member.empty());
}

bool test(Fonction* f, std::string t, bool vm);

// Parentheses and brackets of a text, counted as rs_str_valid counts
// them: a text is balanced when each kind opens as often as it closes.
struct Brackets {
  int round_open = 0, round_close = 0, square_open = 0, square_close = 0;
  void add(char c) {
    round_open += c == '(';
    round_close += c == ')';
    square_open += c == '[';
    square_close += c == ']';
  }
  bool even() const { return round_open == round_close && square_open == square_close; }
  Brackets minus(const Brackets& o) const {
    return {round_open - o.round_open, round_close - o.round_close, square_open - o.square_open,
            square_close - o.square_close};
  }
};

// The first operator of a set with both sides balanced splits the test.
// The counts of the side before it are carried along the scan and those
// of the side after it follow from the whole text's (an operator is no
// bracket), so neither side is copied or counted at every operator.
bool split_test(Fonction* f, const std::string& t, bool vm) {
  Brackets all;
  for (char c : t) all.add(c);
  for (const char* set : {"+-", "%*/^|"}) {
    Brackets left;
    for (size_t i = 0; i < t.size(); i++) {
      if (strchr(set, t[i]) && left.even() && all.minus(left).even())
        return test(f, t.substr(0, i), vm) || test(f, t.substr(i + 1), vm);
      left.add(t[i]);
    }
  }
  if (t.find('[') != std::string::npos) return indexed_name(f, t, vm);
  return false;
}

bool name_test(Fonction* f, const std::string& t, bool vm) {
  // Cut the element index and take the member after it.
  size_t dot = t.find('.');
  size_t open = t.find('[');
  if (open != std::string::npos && (dot == std::string::npos || open < dot)) {
    size_t close = t.find(']', open);
    dot = close == std::string::npos ? std::string::npos : t.find('.', close);
  }
  std::string name = t.substr(0, std::min(open, dot));
  std::string member = dot == std::string::npos ? "" : t.substr(dot + 1);
  Variable* lv = local(f, name);
  Variable* pv = param(f, name);
  Variable* gv = global(f, name);
  Variable* found = lv ? lv : pv ? pv : gv;
  if (vm) return other_structure(f, found, member);
  bool scalar_member = false;
  if (!member.empty()) {
    const UDStructure* s = structure_of(f, found);
    int type = (s && member.find('.') == std::string::npos) ? s->GetType(member.c_str()) : -1;
    if (type < 0 || !(type & 0x80)) return false;
  }
  if (f->QuelleTranslation(name.c_str()) >= 0 || f->QuelleTranslationClass(name.c_str()) >= 0) return false;
  if (lv) return whole(lv, scalar_member);
  std::string called = t.substr(0, t.find('('));
  if (f->QuelleFonctionUtilisateur(called.c_str()) >= 0) return false;
  if (pv) return whole(pv, scalar_member);
  if (gv) return whole(gv, scalar_member);
  return false;
}

bool test(Fonction* f, std::string t, bool vm) {
  if (t.empty()) return false;
  t = unwrap(t);
  if (t.find_first_of("^|+-*/%") != std::string::npos) return split_test(f, t, vm);
  return name_test(f, t, vm);
}

// The matching ')' of the '(' at open.
size_t closing(const std::string& t, size_t open) {
  int depth = 0;
  for (size_t i = open; i < t.size(); i++) {
    if (t[i] == '(') depth++;
    else if (t[i] == ')' && --depth == 0) return i;
  }
  return std::string::npos;
}

Variable* encoded_variable(Fonction* f, char tag, uint8_t byte) {
  int i = static_cast<int>(byte) - 128;
  if (tag == 'V') return qor::slot(f->locals, f->nlocals, i);
  if (tag == 'G') return qor::slot(f->globals, f->nglobals, i);
  if (tag == 'P') return qor::slot(f->params, SCRIPT_MAX_PARAMS, i);
  return nullptr;
}

const char* method_text(Fonction* f, char letter, int method, const std::string& object, const std::string& args) {
  std::string compiled = f->CompileParametres(-1, args.c_str());
  std::string out;
  out += letter;
  out += static_cast<char>(method + 128);
  out += ':';
  out += object;
  out += '(';
  out += compiled;
  out += ')';
  char* r = f->memstring(out.size());
  if (!r) return nullptr;
  memcpy(r, out.c_str(), out.size() + 1);
  return r;
}

}  // namespace

bool TypeVariableStructure(Fonction* f, const char* source) { return source && test(f, source, false); }
bool TypeVariableStructureVM(Fonction* f, const char* source) { return source && test(f, source, true); }

const char* GetOOMethod(Fonction* f, const char* source) {
  if (!source) return nullptr;
  std::string t = source;
  size_t open = t.find('(');
  if (open == std::string::npos) return nullptr;
  size_t dot = t.rfind('.', open);
  if (dot == std::string::npos) return nullptr;
  std::string method = t.substr(dot + 1, open - dot - 1);
  const int mm = method_number(matrix_methods, method);
  const int pm = method_number(hash_methods, method);
  const int vm = method_number(vector_methods, method);
  size_t close = closing(t, open);
  std::string args = t.substr(open + 1, (close == std::string::npos ? t.size() : close) - open - 1);

  std::string object = t.substr(0, dot);
  RSScript::rs_str_clean(object.data());
  object.resize(strlen(object.c_str()));
  std::string enc = f->RecursCompileSymbolicExpressionStruct(object.c_str());
  Variable* v = enc.size() >= 2 ? encoded_variable(f, enc[0], static_cast<uint8_t>(enc[1])) : nullptr;
  if (!v || v->type != VAR_STRUCT) {
    AddDebug("float/int used as structure.", object.c_str());
    return nullptr;
  }
  if (v->structure < STRUCT_FIRST_OTHER) {
    const int s = v->structure;
    if (mm >= 0 && s != STRUCT_MATRIX) return nullptr;
    if (vm >= 0 && s == STRUCT_MATRIX) return nullptr;
    if (pm >= 0 && s != STRUCT_PIXEL) return nullptr;
    if (mm >= 0) return method_text(f, 'M', mm, enc, args);
    if (vm >= 0 && s == STRUCT_VECTOR) return method_text(f, 'N', vm, enc, args);
    if (vm >= 0 && s == STRUCT_PIXEL) return method_text(f, 'L', vm, enc, args);
    if (pm >= 0) return method_text(f, 'H', pm, enc, args);
    return nullptr;
  }
  // A user structure: the method applies to a vector, matrix or pixel member.
  size_t mdot = object.rfind('.');
  const UDStructure* s = structure_of(f, v);
  if (mdot == std::string::npos || !s) return nullptr;
  int type = s->GetType(object.substr(mdot + 1).c_str());
  if (type < 0 || !(type & 0x80)) return nullptr;
  const int ms = type - MEMBER_STRUCT;
  if (vm >= 0 && ms == STRUCT_MATRIX) return nullptr;
  if (mm >= 0 && ms != STRUCT_MATRIX) return nullptr;
  if (mm >= 0) return method_text(f, 'M', mm, enc, args);
  if (vm >= 0 && ms == STRUCT_VECTOR) return method_text(f, 'N', vm, enc, args);
  if (vm >= 0 && ms == STRUCT_PIXEL) return method_text(f, 'L', vm, enc, args);
  return nullptr;
}

void* IfStructureChar(Fonction* f, const char* text, int pos, int len) {
  if (!text || len < 2 || pos < 0) return nullptr;
  Variable* v = encoded_variable(f, text[pos], static_cast<uint8_t>(text[pos + 1]));
  const UDStructure* s = structure_of(f, v);
  if (!v || v->type != VAR_STRUCT || !s || !v->data_int) return nullptr;
  std::string t(text + pos, static_cast<size_t>(len));
  int64_t index = 0;
  size_t from = 0;
  if (t.size() > 2 && t[2] == ':') {
    size_t close = closing(t, 3);
    if (close == std::string::npos) return nullptr;
    OpNode* tree = f->NodeRecursEvalueSymbolicExpression(t.c_str(), 4, static_cast<int>(close - 4));
    index = f->IntNodeRecursEvalueSymbolicExpression(tree);
    FreeOpNode(tree);
    from = close + 1;
  }
  int member = -1;
  size_t tilde = t.find('~', from);
  if (tilde != std::string::npos && tilde + 1 < t.size()) {
    int b = static_cast<uint8_t>(t[tilde + 1]);
    if (b < 128) return nullptr;
    member = b - 128;
  } else {
    size_t at = t.find('@', from);
    if (at == std::string::npos || at + 1 >= t.size()) return nullptr;
    member = static_cast<uint8_t>(t[at + 1]);
  }
  // The record must lie inside the variable, as must the member.
  if (index < 0 || index >= v->count || !qor::in_range(member, s->nfields)) return nullptr;
  return reinterpret_cast<char*>(v->data_int) + 4 * (index * (s->size / 4) + s->members[member].offset);
}

bool TypeVariableChar2(Fonction* f, const char* name) {
  if (!name) return false;
  if (Variable* v = local(f, name)) {
    if (v->type == VAR_TEXT) return true;
  }
  if (Variable* v = param(f, name)) {
    if (v->type == VAR_TEXT) return true;
  }
  Variable* g = global(f, name);
  return g && g->type == VAR_TEXT;
}
