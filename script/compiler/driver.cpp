// The statement compilation driver: every scanned statement of a function
// gets its encoded texts, its trees and its jump targets; the back end
// turns what it can into blocks (statement groups, compiled conditions,
// direct built-in calls); simple conditions and loops become their fast
// kinds and every assignment gets its run-time operator function.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/compiler/activation.h"
#include "script/compiler/c_forms.h"
#include "script/compiler/compiler_internal.h"
#include "script/compiler/condtree.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/for_step.h"
#include "script/compiler/generictree.h"
#include "script/compiler/optimise.h"
#include "script/compiler/program.h"
#include "script/compiler/statement_scan.h"
#include "script/compiler/structref.h"

namespace {

// Replaces a statement text by a new block holding s.
void set_text(char*& text, const std::string& s) {
  free(text);
  text = script_detail::text_block(s);
}

bool empty(const char* t) { return !t || !t[0]; }

// The pseudo-function code of malloc, alloc, newstring and stralloc.
constexpr int PSEUDO_ALLOCATION = 3;

OpNode* tree_of(Fonction* f, const char* encoded) {
  if (empty(encoded)) return nullptr;
  return f->NodeRecursEvalueSymbolicExpression(encoded, 0, static_cast<int>(strlen(encoded)));
}

void optimise(Fonction* f, OpNode* t) {
  if (t) OptimiseNodeRecursEvalueSymbolicExpression(f, t);
}

bool native() { return SCRIPT_PROG_USE_BYTECODE == 0 && script_backend.native_assign; }
// Blocks are made at switch 1, and at switch 0 for what the native back end
// does not compile, so that every statement runs as the bytecode runs it.
// Switch 0 without a native back end leaves every statement on its tree.
bool blocks() {
  return script_backend.new_block && script_backend.gen_assign && (SCRIPT_PROG_USE_BYTECODE == 1 || native());
}

// A store target without a bound location that holds an int.
uint8_t int_kind(int k) {
  switch (k) {
    case NK_LOCAL_INT_ELEM: case NK_GLOBAL_INT_ELEM: case NK_REGISTRY_INT_ELEM: case NK_PARAM_INT_ELEM:
    case NK_LOCAL_CHAR: case NK_GLOBAL_CHAR: case NK_PARAM_CHAR:
    case NK_GLOBAL_MEMBER_INT: case NK_LOCAL_MEMBER_INT: case NK_PARAM_MEMBER_INT:
    case NK_GLOBAL_MEMBER_INT_ARRAY: case NK_LOCAL_MEMBER_INT_ARRAY: case NK_PARAM_MEMBER_INT_ARRAY:
    case NK_GLOBAL_MEMBER_CHARS: case NK_LOCAL_MEMBER_CHARS: case NK_PARAM_MEMBER_CHARS:
      return 1;
    default:
      return 0;
  }
}

// Byte size sizeof gives a name, as C gives it: int and float 4, an int
// or float array 4 per element, a text (char t[16]) its bytes; a
// structure type's size, and for a structure variable (vectors and
// matrices among them) its structure's size times its elements. With
// `indices` index groups after the name (t[0], m[1][2]) it is the size of
// what they pick: a row of a two-dimensional array, an element, a text's
// byte. -1 for a name that is no type and no variable, for a text without
// bytes of its own, and for more indices than the variable has.
int size_of_variable(const Variable& v, const UDStructure* structures, int ns, int indices) {
  const bool two = v.dim2 > 1;
  if (indices > (two ? 2 : 1)) return -1;
  switch (v.type) {
    case VAR_INT:
    case VAR_FLOAT: return indices == 0 ? 4 : -1;
    case VAR_INT_ARRAY:
    case VAR_FLOAT_ARRAY: {
      const int row = 4 * (two ? v.dim2 : 1);
      return indices == 0 ? row * v.length : indices == 1 ? row : 4;
    }
    case VAR_TEXT: return indices > 1 || v.length <= 0 ? -1 : indices == 1 ? 1 : v.length;
    default: {
      if (v.structure < 0) return -1;
      const int one = script_detail::structure_size(structures, ns, v.structure);
      const int elements = v.count > 1 ? v.count : 1;
      if (indices == 0) return one * elements;
      return indices == 1 && two ? one * v.dim2 : one;
    }
  }
}

// The size sizeof gives its operand as written (a type, `struct T`, a
// variable, or a variable with index groups after it), -1 as above.
int size_of_name(Fonction* f, const char* written) {
  std::string name = written;
  int indices = 0;
  if (const size_t bracket = name.find('['); bracket != std::string::npos) {
    int depth = 0;
    for (size_t i = bracket; i < name.size(); i++) {
      if (name[i] == '[') {
        indices += depth++ == 0;
      } else if (name[i] == ']') {
        if (--depth < 0) return -1;
      } else if (depth == 0) {
        return -1;  // something after the indices: no plain element
      }
    }
    if (depth != 0) return -1;
    name.resize(bracket);
  }
  if (name.compare(0, 6, "struct") == 0 && name.size() > 6 && indices == 0) {
    const std::string type = name.substr(6);
    const int ns = f->nstructures ? *f->nstructures : 0;
    for (int i = ns - 1; f->structures && i >= 0; i--)
      if (f->structures[i].name && type == f->structures[i].name && f->structures[i].size)
        return f->structures[i].size;
  }
  if (indices == 0 && (name == "int" || name == "float")) return 4;
  if (indices == 0 && name == "char") return 1;
  const int ns = f->nstructures ? *f->nstructures : 0;
  for (int i = ns - 1; indices == 0 && f->structures && i >= 0; i--)
    if (f->structures[i].name && name == f->structures[i].name && f->structures[i].size)
      return f->structures[i].size;
  if (int l = f->QuelleVariable(name.c_str()); l >= 0)
    return size_of_variable(f->locals[l], f->structures, ns, indices);
  for (int k = 0; k < f->nparams; k++)
    if (f->params[k].name && name == f->params[k].name)
      return size_of_variable(f->params[k], f->structures, ns, indices);
  if (int g = f->QuelleVariableGlobale(name.c_str()); g >= 0)
    return size_of_variable(f->globals[g], f->structures, ns, indices);
  return -1;
}

bool has_location(const OpNode* n) { return n && (n->loc_int || n->loc_float); }

// Deletes a block that holds no instruction (or that the generator gave up on).
void drop_if_empty(ByteCodeBlock*& b) {
  if (!b) return;
  if (script_backend.failed(b) || script_backend.pending(b) == 0) {
    script_backend.free_block(b);
    b = nullptr;
  }
}

void drop(ByteCodeBlock*& b) {
  if (b && script_backend.free_block) script_backend.free_block(b);
  b = nullptr;
}

// Index of the statement closing the construct opened at j: depth starts
// at 1, openers add one, closers take one. -1 when none closes it.
template <class Open, class Close>
int find_end(const Fonction* f, int j, Open opens, Close closes) {
  int depth = 1;
  for (int i = j + 1; i < f->nstatements; i++) {
    uint8_t k = f->statements[i].kind;
    if (opens(k)) depth++;
    else if (closes(k) && --depth == 0) return i;
  }
  return -1;
}

struct Driver {
  Fonction* f;
  bool stop = false;  // a structure assignment error ends the function's compilation

  OperationScaned& st(int j) { return f->statements[j]; }

  std::string encode(const char* text) { return f->RecursCompileSymbolicExpression(text ? text : ""); }
  std::string encode_condition(const char* text) { return f->RecursCompileBooleanExpression(text ? text : ""); }

  // A text variable takes a new buffer with '=' (s = malloc(n);) and
  // nothing else: '=' never copies a text, and a value it cannot store
  // (s = "abc";, s = t;) is refused rather than leaving s empty.
  static bool allocation(const char* value) {
    const std::string v = value ? value : "";
    const size_t open = v.find('(');
    return open != std::string::npos && v.back() == ')' &&
           Fonction::QuelleCharPtrFonction(v.substr(0, open).c_str()) == PSEUDO_ALLOCATION;
  }

  void text_target(OperationScaned& s) {
    FreeOpNode(s.tree1);
    FreeOpNode(s.tree3);
    s.tree1 = s.tree3 = nullptr;
    if (!allocation(s.text3)) {
      const std::string shown = std::string(s.text1 ? s.text1 : "") + "=" + (s.text3 ? s.text3 : "");
      AddDebug("'=' copies no text: write strcpy(text, value) into a buffer (char s[n]; or s = malloc(n);)...",
               shown.c_str());
    }
    std::string target = encode(s.text1);
    char* inner = f->rs_str_parentheses_return_str2(s.text3 ? s.text3 : "");
    std::string size_text = inner ? inner : "";
    std::string value = "malloc(" + encode(size_text.c_str()) + ")";
    set_text(s.text1, target);
    set_text(s.text3, value);
  }

  void structure_assignment(int j, OperationScaned& s) {
    s.struct_assign = 1;
    if (TypeVariableStructureVM(f, s.text1) || TypeVariableStructureVM(f, s.text3)) {
      AddDebug("vector matrix pixel structures allowed", s.text1);
      stop = true;
      return;
    }
    int before = DebugCount();
    const char* op = s.text2 ? s.text2 : "=";
    if (!strcmp(op, "++") || !strcmp(op, "--")) {
      AddDebug("invalid operator...structure used as numerical", s.text1);
      stop = true;
      return;
    }
    if (op[0] && op[1] == '=' && strchr("+-*/", op[0])) {
      char value[8];
      snprintf(value, sizeof value, "%c", op[0]);
      set_text(s.text3, "(" + std::string(s.text1) + ")" + value + "(" + std::string(s.text3 ? s.text3 : "") + ")");
      set_text(s.text2, "=");
    }
    std::string value, target;
    if (f->struct_compile) {
      // The texts are stored encoded (the target with the switch off).
      f->struct_compile = 0;
      target = encode(s.text1);
      f->struct_compile = 1;
      value = encode(s.text3);
      set_text(s.text1, target);
      set_text(s.text3, value);
    } else {
      value = f->RecursCompileSymbolicExpressionStruct(s.text3);
      target = f->RecursCompileSymbolicExpressionStruct(s.text1);
    }
    if (DebugCount() != before || value.empty() || target.empty()) return;
    s.aux = static_cast<int32_t>(value.size());
    s.tree1 = NodeGenericRecursEvalueSymbolicExpression(f, value.c_str(), 0, static_cast<int>(value.size()));
    if (!s.tree1 || DebugCount() != before) return;
    ScGenericReset();
    ScGeneric vt = GenericNodeRecursEvalueSymbolicExpressionType(f, s.tree1);
    OpNode* tt = NodeGenericRecursEvalueSymbolicExpression(f, target.c_str(), 0, static_cast<int>(target.size()));
    ScGenericReset();
    ScGeneric tty = tt ? GenericNodeRecursEvalueSymbolicExpressionType(f, tt) : vt;
    FreeOpNode(tt);
    if (tty.type != vt.type) {
      AddDebug("unmatching structure type (vector matrix float)", s.text1);
      stop = true;
      return;
    }
    s.tree3 = NodeGenericAffectationVecteur(f, target.c_str(), s.tree1);
    if (native() && s.tree3 && s.kind == ST_ASSIGN) script_backend.native_assign(f, j, &s);
  }

  void assignment(int j) {
    OperationScaned& s = st(j);
    s.struct_assign = 0;
    s.jump = j + 1;
    if (TypeVariableChar2(f, s.text1) && !strchr(s.text1 ? s.text1 : "", '[')) {
      text_target(s);
      return;
    }
    if (TypeVariableStructure(f, s.text1) || TypeVariableStructure(f, s.text3)) {
      structure_assignment(j, s);
      return;
    }
    if (vector_operator_between_numbers(s.text3)) return;
    const char* op = s.text2 ? s.text2 : "=";
    std::string t1 = s.text1 ? s.text1 : "";
    std::string t3 = s.text3 ? s.text3 : "";
    // "n = ;": an assignment without its value would compile to nothing.
    if (strcmp(op, "++") && strcmp(op, "--") && t3.find_first_not_of(" \t") == std::string::npos) {
      AddDebug("syntax error: an operator without its operand...", (t1 + op).c_str());
      return;
    }
    if (!strcmp(op, "++") || !strcmp(op, "--")) {
      set_text(s.text2, op[0] == '+' ? "+=" : "-=");
      t3 = "1";
    } else if (!strcmp(op, "*=") || !strcmp(op, "/=")) {
      t3 = "(" + t1 + ")" + op[0] + "(" + t3 + ")";
      set_text(s.text2, "=");
    }
    set_text(s.text1, encode(t1.c_str()));
    f->x_call = 0;
    set_text(s.text3, t3.empty() ? std::string() : encode(t3.c_str()));
    s.tree3 = tree_of(f, s.text1);
    if (f->x_call) {
      optimise(f, s.tree3);
      s.tree1 = tree_of(f, s.text3);
      optimise(f, s.tree1);
      return;
    }
    f->code_class = -1;
    f->register_stack = 1;
    f->text_member = f->array_member = 0;
    f->user_calls = 0;
    f->user_call_limit = 2;
    optimise(f, s.tree3);
    f->user_call_limit = 1;
    if (f->text_member) s.kind = ST_ASSIGN_CHARS_MEMBER;
    else if (f->array_member) s.kind = ST_ASSIGN_ARRAY_MEMBER;
    else if (s.tree3) f->int_target = s.tree3->loc_int ? 1 : s.tree3->loc_float ? 0 : int_kind(s.tree3->kind);
    int target_class = f->code_class;
    bool target_stack = f->register_stack != 0;
    f->register_stack = 1;
    s.tree1 = tree_of(f, s.text3);
    if (!s.tree1) {
      f->int_target = 0;
      return;
    }
    f->code_class = 1;
    f->user_calls = 0;
    f->user_call_limit = 2;
    optimise(f, s.tree1);
    f->user_call_limit = 1;
    if (f->text_member) s.kind = ST_ASSIGN_CHARS_MEMBER;
    else if (f->array_member) s.kind = ST_ASSIGN_ARRAY_MEMBER;
    else if (s.tree3) {
      bool compiled = false;
      if (native() && s.kind == ST_ASSIGN) {
        f->ntemp_int = f->ntemp_float = 0;
        compiled = script_backend.native_assign(f, j, &s);
      }
      if (!compiled && blocks()) {
        s.block = script_backend.new_block(f);
        s.block2 = script_backend.new_block(f);
        f->ntemp_int = f->ntemp_float = 0;
        script_backend.gen_assign(s.block, j, &s, target_class, target_stack);
        drop_if_empty(s.block);
        drop(s.block2);
      }
    }
    if (!s.block && s.kind == ST_ASSIGN) f->group_end = f->group_head = -1;
    f->int_target = 0;
  }

  // '^' and '|' are the cross and dot products of vectors; between
  // numbers they compute nothing (0), so there they are told as the C
  // operators they look like.
  bool vector_operator_between_numbers(const char* text) {
    const char op = script_detail::VectorOperator(text);
    if (!op || TypeVariableStructure(f, text)) return false;
    // A condition reads numbers only: a product of vectors there would
    // compare 0.
    if (names_a_structure(text))
      AddDebug("a product of vectors in a condition is not read: compute it first (f = a | b;)...", text);
    else
      AddDebug(script_detail::BitwiseMessage(std::string(1, op)).c_str(), text);
    return true;
  }

  bool names_a_structure(const char* text) {
    const std::string t = text ? text : "";
    for (size_t i = 0; i < t.size();) {
      if (!script_detail::word_char(t[i])) {
        i++;
        continue;
      }
      size_t end = i;
      while (end < t.size() && script_detail::word_char(t[end])) end++;
      const Variable* v = f->QuelleVar(t.substr(i, end - i).c_str());
      if (v && v->type == VAR_STRUCT && (end >= t.size() || t[end] != '.')) return true;
      i = end;
    }
    return false;
  }

  void condition(int j) {
    OperationScaned& s = st(j);
    vector_operator_between_numbers(s.text2);
    std::string as_read = s.text2 ? s.text2 : "";
    set_text(s.text2, encode_condition(s.text2));
    s.tree1 = empty(s.text2) ? nullptr : CompileConditionTree(f, s.text2);
    f->code_class = 1;
    f->register_stack = 1;
    f->text_member = 0;
    f->user_calls = 0;
    f->user_call_limit = 0;
    optimise(f, s.tree1);
    f->user_call_limit = 1;
    int else_target = -1;
    int depth = 1;
    int end = f->nstatements;
    for (int i = j + 1; i < f->nstatements; i++) {
      uint8_t k = st(i).kind;
      if (k == ST_IF) depth++;
      else if (k == ST_END_IF) depth--;
      else if (k == ST_ELSE && depth == 1) else_target = i + 1;
      if (depth == 0) {
        end = i + 1;
        break;
      }
    }
    if (end < 1 || st(end - 1).kind != ST_END_IF) {
      AddDebug("if and else not matching...", as_read.c_str());
      s.jump = end;  // never back to the start of the function
    } else {
      s.jump = else_target >= 0 ? else_target : end;
    }
    if (f->text_member || !s.tree1) return;
    bool direct = has_location(s.tree1->first) && has_location(s.tree1->second);
    if (direct) return;
    // Native code may also take a condition calling functions, tested as
    // its tree is; the bytecode leaves it on its tree.
    if (native() && script_backend.native_condition) {
      f->ncond = 0;
      f->ntemp_float = f->ntemp_int = 0;
      if (script_backend.native_condition(f, j, &s)) {
        s.kind = ST_IF_COMPILED;
        return;
      }
    }
    if (f->code_class <= 0 || f->user_calls != 0) return;
    if (blocks()) {
      ByteCodeBlock* b = script_backend.new_block(f);
      f->ncond = 0;
      f->ntemp_float = 0;
      f->ntemp_int = 0;
      script_backend.gen_condition(b, s.tree1);
      drop_if_empty(b);
      if (b) {
        s.block = b;
        s.kind = ST_IF_COMPILED;
      }
      f->group_end = -1;
    }
  }

  // Whether the back end may store the arguments of a call itself.
  bool arguments_compilable(Fonction* callee, OpNode* args) {
    int k = 0;
    for (OpNode* a = args; a; a = a->index, k++) {
      if (k >= callee->nparams) return false;
      const Variable& p = callee->params[k];
      if (p.type == VAR_INT || p.type == VAR_FLOAT) {
        f->valid = 1;
        f->TestValidNodeRecursEvalueSymbolicExpression(0, a->second);
        if (!f->valid || !a->second) return false;
      } else if (p.type == VAR_STRUCT) {
        const char* t = a->text;
        if (!t || strlen(t) != 2 || (t[0] != 'V' && t[0] != 'G')) return false;
      } else {
        return false;
      }
    }
    return k == callee->nparams;
  }

  // A call statement the executor runs as its trees' call: at switch 0
  // the native back end may make that call in code. It ends any group.
  void tree_call(int j) {
    f->group_end = -1;
    if (!native() || !script_backend.native_tree_call) return;
    f->ntemp_int = f->ntemp_float = 0;
    script_backend.native_tree_call(f, j, &st(j));
  }

  void call(int j) {
    OperationScaned& s = st(j);
    std::string text = s.text2 ? s.text2 : "";
    RSScript::rs_str_clean_gui(text.data());
    text.resize(strlen(text.c_str()));
    size_t open = text.find('(');
    std::string name = text.substr(0, open);
    int p = f->program ? f->program->FunctionPosition(name.c_str()) : f->QuelleFonctionUtilisateur(name.c_str());
    int w = Fonction::QuelleCharPtrFonction(name.c_str());
    size_t close = text.rfind(')');
    std::string args = (open != std::string::npos && close != std::string::npos && close > open)
                           ? text.substr(open + 1, close - open - 1)
                           : "";
    if (p < 0) {
      if (w >= 0) {
        char* a = f->CompileParametresX(w, args.c_str());
        std::string enc = std::string("X") + static_cast<char>(w + 128) + "(" + (a ? a : "") + ")";
        set_text(s.text2, enc);
        s.tree1 = tree_of(f, s.text2);
        optimise(f, s.tree1);
        // Native code may call the built-in straight from its argument list.
        if (blocks() && native() && script_backend.native_statement && s.tree1) {
          f->ntemp_int = f->ntemp_float = 0;
          if (script_backend.native_statement(f, j, &s)) f->group_end = -1;
        }
        return;
      }
      const char* m = GetOOMethod(f, text.c_str());
      if (!m) {
        char* message = f->FunctionSeeming("unknown use of function...", text.c_str());
        AddDebug(message, text.c_str());
        return;
      }
      std::string rewrite = m;
      if (rewrite[0] == 'N') {
        s.kind = ST_VECTOR_METHOD;
        size_t colon = rewrite.find(':');
        set_text(s.text2, colon == std::string::npos ? rewrite : rewrite.substr(colon + 1));
      } else {
        set_text(s.text2, rewrite);
      }
      return;
    }
    Fonction* callee = f->FonctionAt(p);
    if (!callee) return;
    char* a = callee->variadic ? f->CompileParametresArgs(p, args.c_str()) : f->CompileParametres(p, args.c_str());
    std::string enc = std::string("F") + static_cast<char>(p / 127 + 128) + static_cast<char>(p % 127 + 128) + "(" +
                      (a ? a : "") + ")";
    set_text(s.text2, enc);
    s.tree1 = tree_of(f, s.text2);
    if (!s.tree1) return;
    OpNode* node = s.tree1;
    if (callee->parallel) {
      s.kind = ST_CALL_PARALLEL;
      FreeOpNode(node->index);
      node->index = nullptr;
      return;
    }
    if (node->kind == NK_SELF_CALL) s.kind = ST_SELF_CALL;
    optimise(f, node->index);
    for (OpNode* arg = node->index; arg; arg = arg->index) optimise(f, arg->second);
    s.jump = j + 1;
    if (!blocks()) return;
    if (node->kind == NK_SELF_CALL) {
      tree_call(j);
      return;
    }
    if (!node->index) {
      if (!callee->variadic) s.kind = ST_CALL_NOARGS;
      tree_call(j);
      return;
    }
    if (callee->copy_back || callee->call_type == CALL_PROGRAM || callee->parallel || callee->variadic ||
        !arguments_compilable(callee, node->index)) {
      tree_call(j);
      return;
    }
    if (native() && script_backend.native_statement) {
      f->ntemp_int = f->ntemp_float = 0;
      if (script_backend.native_statement(f, j, &s)) {
        f->group_end = -1;
        return;
      }
    }
    ByteCodeBlock* b = script_backend.new_block(f);
    f->ntemp_int = 0;
    f->ntemp_float = 0;
    script_backend.gen_call(b, f, callee, node->index);
    drop_if_empty(b);
    if (!b) {
      f->group_end = -1;
      return;
    }
    if (callee->call_type == CALL_INT || callee->call_type == CALL_FLOAT) {
      OperationScaned* head = (f->group_end >= 0 && f->group_end == j - 1 && f->group_head >= 0)
                                  ? &st(f->group_head)
                                  : nullptr;
      if (head && head->block) {
        s.kind = ST_GROUP_MEMBER;
        script_backend.append(head->block, b, s.line, head->line);
        head->jump = j + 1;
        script_backend.clear(b);
        f->group_end = static_cast<int16_t>(j);
        drop_if_empty(b);
      } else {
        s.kind = ST_GROUP;
        s.jump = j + 1;
        f->group_end = f->group_head = static_cast<int16_t>(j);
      }
    } else {
      s.kind = ST_CALL_COMPILED;
      f->group_end = -1;
    }
    s.block = b;
  }

  // Whether a return value's calls may run as bytecode: sums, differences
  // and products whose leaves are literals or this function's own
  // variables (which a call gives back as they were, so reading them after
  // the calls reads what the trees read before), and calls that
  // ScriptBlockCallable takes; calls counts the calls.
  bool calls_compilable(const OpNode* n, int& calls, int depth = 0) {
    if (!n || depth > 32) return false;
    switch (n->kind) {
      case NK_CONST_INT: case NK_CONST_FLOAT: return true;
      case NK_LOCAL_INT: case NK_LOCAL_FLOAT: case NK_PARAM_INT: case NK_PARAM_FLOAT:
        return n->loc_int || n->loc_float;
      case NK_CALL: case NK_SELF_CALL:
        calls++;
        return ScriptBlockCallable(f, n);
      case NK_ADD: case NK_MUL:
        return !n->loc_int && !n->loc_float && calls_compilable(n->first, calls, depth + 1) &&
               calls_compilable(n->second, calls, depth + 1);
      case NK_SUB:
        return !n->loc_int && !n->loc_float &&
               OpSubChainAll(n, [&](const OpNode* x) { return calls_compilable(x, calls, depth + 1); });
      default:
        return false;
    }
  }

  // Every leaf an int variable or an int literal (the shapes
  // calls_compilable takes, without calls).
  static bool int_leaves(const OpNode* n, int depth = 0) {
    if (!n || depth > 32) return false;
    if (n->loc_int || n->kind == NK_CONST_INT) return true;
    if (n->loc_float || n->kind == NK_CONST_FLOAT) return false;
    switch (n->kind) {
      case NK_ADD: case NK_MUL: return int_leaves(n->first, depth + 1) && int_leaves(n->second, depth + 1);
      case NK_SUB: return OpSubChainAll(n, [&](const OpNode* x) { return int_leaves(x, depth + 1); });
      default: return false;
    }
  }

  // A return value that calls script functions, or sums and products of
  // the function's own variables: a block for each entry point, the float
  // one in block and the int one in block2.
  void return_value(int j) {
    OperationScaned& s = st(j);
    int calls = 0;
    drop(s.block);  // blocks of an earlier compilation name its trees
    drop(s.block2);
    // A value cut to an int function's result type runs on its tree.
    if (s.cut_to_int || !blocks() || !script_backend.gen_value || !s.tree1) return;
    // Without calls: int sums and products of the function's own int
    // variables and int literals (no float rounding between them), on the
    // bytecode back end (the native one gives returns its own routines); a
    // leaf alone is read where it lives.
    if (!calls_compilable(s.tree1, calls)) return;
    if (calls == 0 && (SCRIPT_PROG_USE_BYTECODE != 1 || s.tree1->loc_int || s.tree1->loc_float ||
                       !int_leaves(s.tree1)))
      return;
    s.block = script_backend.new_block(f);
    s.block2 = script_backend.new_block(f);
    f->ntemp_int = f->ntemp_float = 0;
    if (!script_backend.gen_value(s.block, s.tree1, false)) drop(s.block);
    f->ntemp_int = f->ntemp_float = 0;
    if (!script_backend.gen_value(s.block2, s.tree1, true)) drop(s.block2);
    f->ntemp_int = f->ntemp_float = 0;
  }

  // A return whose value calls its own function, at switch 0 with whole
  // functions in machine code: it takes the block the bytecode gives it,
  // which the function's machine code runs with its self-calls inline.
  bool whole_function_return(const OperationScaned& s) {
    if (!native() || !script_backend.native_function || !s.tree1) return false;
    int calls = 0;
    return self_calls(s.tree1) && calls_compilable(s.tree1, calls);
  }
  static bool self_calls(const OpNode* n, int depth = 0) {
    if (!n || depth > 32) return false;
    if (n->kind == NK_SELF_CALL) return true;
    if (n->kind == NK_SUB) return !OpSubChainAll(n, [&](const OpNode* x) { return !self_calls(x, depth + 1); });
    return self_calls(n->first, depth + 1) || self_calls(n->second, depth + 1);
  }

  // The step clause (text 1, as written): a constant step, or the value
  // the loop assigns each round. A clause that is no step of the loop's
  // variable is refused at its place; the loop then never runs.
  bool for_step(OperationScaned& s) {
    const ForStep step = ScriptForStep(s.text2 ? s.text2 : "", s.text1 ? s.text1 : "");
    FreeOpNode(s.step_value);
    s.step_value = nullptr;
    s.step = step.step;
    s.step_op = 0;
    if (step.form == ForStep::REFUSED) {
      AddDebug(step.reason, s.text1);
      return false;
    }
    if (step.form == ForStep::ASSIGN) {
      const std::string value = encode(step.value.c_str());
      s.step_value = tree_of(f, value.c_str());
      if (!s.step_value) return false;
      optimise(f, s.step_value);
      s.step_op = step.op;
    }
    return true;
  }

  void for_loop(int j) {
    OperationScaned& s = st(j);
    const bool steps = for_step(s);
    // An empty test holds, as in C: such a loop ends by its break.
    set_text(s.text4, encode_condition(empty(s.text4) ? "1" : s.text4));
    set_text(s.text3, encode(s.text3));
    set_text(s.text2, encode(s.text2));
    s.tree1 = tree_of(f, s.text2);
    s.tree2 = tree_of(f, s.text3);
    s.tree3 = empty(s.text4) ? nullptr : CompileConditionTree(f, s.text4);
    f->code_class = 1;
    f->user_call_limit = 1;
    optimise(f, s.tree1);
    optimise(f, s.tree2);
    optimise(f, s.tree3);
    if (!steps) {
      // A loop without a step it can run is never entered.
      FreeOpNode(s.tree3);
      s.tree3 = nullptr;
    }
    int k = find_end(
        f, j, [](uint8_t x) { return x == ST_FOR; }, [](uint8_t x) { return x == ST_END_FOR || x == ST_END_FOR_INT; });
    if (k < 0) return;
    s.jump = k + 1;
    // A counted loop only for `variable < limit`; any other test runs as
    // written every round.
    if (script_run::ScriptTestsItsVariable(s, NK_LT)) {
      bool constant_start = IsIntConstant(s.tree2);
      s.kind = constant_start ? ST_FOR_CONST : ST_FOR_INT;
      st(k).kind = constant_start ? ST_END_FOR_CONST : ST_END_FOR_INT;
    }
  }

  // A switch's value; its jump goes past its end, where it goes when no
  // label matches.
  // Whether C types the value as a float: a float variable, literal or
  // function's call in its sums, differences, products and quotients (a
  // comparison is an int). Read before the constants are folded, as the
  // language folds 1 + 2 into a float.
  bool c_float(const OpNode* n) const {
    if (!n) return false;
    switch (n->kind) {
      case NK_CONST_FLOAT: case NK_LOCAL_FLOAT: case NK_GLOBAL_FLOAT: case NK_REGISTRY_FLOAT: case NK_PARAM_FLOAT:
      case NK_CLASS_FLOAT: case NK_LOCAL_FLOAT_ELEM: case NK_GLOBAL_FLOAT_ELEM: case NK_REGISTRY_FLOAT_ELEM:
      case NK_PARAM_FLOAT_ELEM: case NK_GLOBAL_MEMBER_FLOAT: case NK_GLOBAL_MEMBER_FLOAT_ARRAY:
      case NK_LOCAL_MEMBER_FLOAT: case NK_LOCAL_MEMBER_FLOAT_ARRAY: case NK_PARAM_MEMBER_FLOAT:
      case NK_PARAM_MEMBER_FLOAT_ARRAY:
        return true;
      case NK_CALL: case NK_SELF_CALL: {
        const Fonction* callee = f->FonctionAt(n->number);
        return callee && callee->return_type == RET_FLOAT;
      }
      case NK_SUB: return !OpSubChainAll(n, [this](const OpNode* x) { return !c_float(x); });
      case NK_ADD: case NK_MUL: case NK_DIV: return c_float(n->first) || c_float(n->second);
      default: return false;
    }
  }

  // C switches on an int only: a float value is refused, not cut.
  void switch_head(int j) {
    OperationScaned& s = st(j);
    const std::string written = empty(s.text2) ? "" : s.text2;
    set_text(s.text2, encode(s.text2));
    s.tree1 = tree_of(f, s.text2);
    if (c_float(s.tree1))
      AddDebug("syntax error: a switch's value is an int, not a float: store it in an int variable first...",
               written.c_str());
    optimise(f, s.tree1);
    const int end = find_end(
        f, j, [](uint8_t x) { return x == ST_SWITCH; }, [](uint8_t x) { return x == ST_END_SWITCH; });
    st(j).jump = end < 0 ? f->nstatements : end + 1;
  }

  // A case label whose constant value an earlier label of its switch has:
  // C refuses it (here the first would win).
  void case_label(int j) {
    const std::string written = empty(st(j).text2) ? "" : st(j).text2;
    expression(j);
    OpNode* mine = st(j).tree1;
    if (!IsConstant(mine)) return;
    int depth = 0;
    for (int i = j - 1; i >= 0 && depth >= 0; i--) {
      const OperationScaned& c = st(i);
      if (c.kind == ST_END_SWITCH) depth++;
      else if (c.kind == ST_SWITCH) depth--;
      else if (depth == 0 && c.kind == ST_CASE && IsConstant(c.tree1) &&
               f->IntNodeRecursEvalueSymbolicExpression(c.tree1) == f->IntNodeRecursEvalueSymbolicExpression(mine)) {
        AddDebug("syntax error: a case value stands once in its switch: merge the two labels...",
                 ("case " + written).c_str());
        return;
      }
    }
  }

  void expression(int j) {
    OperationScaned& s = st(j);
    set_text(s.text2, encode(s.text2));
    s.tree1 = tree_of(f, s.text2);
    optimise(f, s.tree1);
  }

  void else_part(int j) {
    OperationScaned& s = st(j);
    int depth = 1;
    s.jump = f->nstatements;
    for (int i = j + 1; i < f->nstatements; i++) {
      uint8_t k = st(i).kind;
      if (k == ST_IF || k == ST_IF_INT || k == ST_IF_FLOAT || k == ST_IF_COMPILED) depth++;
      else if (k == ST_END_IF && --depth == 0) {
        s.jump = i + 1;
        break;
      }
    }
    f->group_end = -1;
  }

  void while_loop(int j) {
    OperationScaned& s = st(j);
    vector_operator_between_numbers(s.text2);
    set_text(s.text2, encode_condition(s.text2));
    f->text_member = 0;
    s.tree1 = empty(s.text2) ? nullptr : CompileConditionTree(f, s.text2);
    f->code_class = 1;
    optimise(f, s.tree1);
    int k = find_end(
        f, j, [](uint8_t x) { return x == ST_WHILE; }, [](uint8_t x) { return x == ST_END_WHILE; });
    s.jump = k < 0 ? f->nstatements : k + 1;
  }

  void statement(int j) {
    OperationScaned& s = st(j);
    switch (s.kind) {
      case ST_ASSIGN: assignment(j); break;
      case ST_IF: condition(j); break;
      case ST_RETURN:
        set_text(s.text3, encode(s.text3));
        s.tree1 = tree_of(f, s.text3);
        f->code_class = 1;
        optimise(f, s.tree1);
        s.cut_to_int = f->return_type == RET_INT && s.tree1 && !ScriptIntValued(f, s.tree1);
        if (s.cut_to_int || whole_function_return(s)) {
          return_value(j);
        } else {
          if (native() && script_backend.native_statement && s.tree1) {
            f->ntemp_int = f->ntemp_float = 0;
            script_backend.native_statement(f, j, &s);
          }
          if (!native()) return_value(j);
        }
        break;
      case ST_CALL: call(j); break;
      case ST_END_IF: f->group_end = -1; break;
      case ST_FOR: for_loop(j); break;
      case ST_END_FOR: case ST_END_FOR_INT: case ST_END_FOR_CONST:
        if (!empty(s.text2)) set_text(s.text2, encode(s.text2));
        break;
      case ST_SWITCH: switch_head(j); break;
      case ST_CASE: case_label(j); break;
      case ST_ELSE: else_part(j); break;
      case ST_WHILE: while_loop(j); break;
      default: break;
    }
  }

  // Whether local i is the whole target of assignment statement j: what
  // gives a text local its buffer.
  bool assigns_local(int j, int i) {
    const OperationScaned& s = st(j);
    const char* t = s.text1;
    return s.kind == ST_ASSIGN && t && t[0] == 'V' && static_cast<unsigned char>(t[1]) == i + 128 && !t[2];
  }

  // Whether the encoded text names local i, outside quoted texts (the
  // byte after a registry tag is a raw row number, skipped).
  static bool names_local(const char* t, int i) {
    for (; t && *t; t++) {
      if (*t == '"') t += QuotedEnd(t, 0) - 1;
      else if (*t == 'T' && t[1]) t++;
      else if (*t == 'V' && static_cast<unsigned char>(t[1]) == i + 128) return true;
    }
    return false;
  }

  // A text local without a buffer that a statement uses must be given one
  // by an assignment: the report stands at its declaration. One that no
  // statement uses is left alone, as C leaves an unused pointer.
  void pointer_check() {
    for (int i = 0; i < f->nlocals; i++) {
      const Variable& v = f->locals[i];
      if (v.type != VAR_TEXT || v.text) continue;
      bool assigned = false, used = false;
      for (int j = 0; j < f->nstatements && !assigned; j++) {
        assigned = assigns_local(j, i);
        const OperationScaned& s = st(j);
        for (const char* t : {s.text1, s.text2, s.text3, s.text4}) used = used || names_local(t, i);
      }
      if (used && !assigned) AddDebugAt(v.line - 1, 0, "pointer variable not initialized", v.name);
    }
  }

  void fast_kinds() {
    for (int j = 0; j < f->nstatements; j++) {
      OperationScaned& s = st(j);
      OpNode* c = s.tree1;
      if (!c || !c->first || !c->second) continue;
      bool ints = c->first->loc_int && c->second->loc_int;
      bool floats = c->first->loc_float && c->second->loc_float;
      if (s.kind == ST_IF) {
        if (ints) s.kind = ST_IF_INT;
        if (floats) s.kind = ST_IF_FLOAT;
      } else if (s.kind == ST_WHILE && (ints || floats)) {
        s.kind = ints ? ST_WHILE_INT : ST_WHILE_FLOAT;
        int depth = 1;
        for (int i = j + 1; i < f->nstatements; i++) {
          uint8_t k = st(i).kind;
          if (k == ST_WHILE || k == ST_WHILE_INT || k == ST_WHILE_FLOAT) depth++;
          else if (k == ST_END_WHILE || k == ST_END_WHILE_INT || k == ST_END_WHILE_FLOAT) {
            if (--depth == 0) {
              st(i).kind = ints ? ST_END_WHILE_INT : ST_END_WHILE_FLOAT;
              break;
            }
          }
        }
      }
    }
  }

  // Each break jumps past the end of the innermost loop or switch around
  // it: the first end after it that closes no construct opened after it.
  void break_targets() {
    auto opens = [](uint8_t k) { return ScriptForHead(k) || ScriptWhileHead(k) || k == ST_SWITCH; };
    auto closes = [](uint8_t k) { return ScriptForEnd(k) || ScriptWhileEnd(k) || k == ST_END_SWITCH; };
    for (int j = 0; j < f->nstatements; j++) {
      if (st(j).kind != ST_BREAK) continue;
      const int end = find_end(f, j, opens, closes);
      st(j).jump = end < 0 ? f->nstatements : end + 1;
    }
  }

  // A statement the reader reported never runs as what its texts read once
  // their blanks are gone ("n = 2 3;" as n = 23): an assignment or a call
  // runs nothing, a return returns 0, and a loop or if head tests 0, so
  // its body is skipped while the jumps around it stay.
  static void fail_reported(OperationScaned& s) {
    switch (s.kind) {
      case ST_ASSIGN: case ST_CALL: s.kind = 0; break;
      case ST_RETURN: if (!empty(s.text3)) set_text(s.text3, "0"); break;
      case ST_IF: case ST_WHILE: set_text(s.text2, "0"); break;
      case ST_FOR:
        set_text(s.text3, "0");
        set_text(s.text4, "0");
        break;
      default: break;
    }
  }

  void run() {
    f->group_end = f->group_head = -666;
    f->InitTabStrings();
    SetFnDebug(f->name);
    if (f->nstatements == 0 || !f->statements) return;
    for (int j = 0; j < f->nstatements && !stop; j++) {
      OperationScaned& s = st(j);
      SetLineDebug(s.line);
      FreeOpNode(s.tree1);
      FreeOpNode(s.tree3);
      s.tree1 = s.tree3 = nullptr;
      s.code = nullptr;
      s.code_store = nullptr;
      s.code_size = s.code_store_size = 0;
      for (char** t : {&s.text1, &s.text2, &s.text3}) {
        if (empty(*t)) continue;
        RSScript::ConvertApostrophesToNumber(*t);
        f->ReplaceSizeof(*t);
      }
      // A for loop's test (i < sizeof(t) / sizeof(t[0])).
      if (!empty(s.text4)) f->ReplaceSizeof(s.text4);
      for (char** t : {&s.text1, &s.text2, &s.text3, &s.text4})
        if (!empty(*t)) set_text(*t, script_detail::PlainNumbers(*t));
      f->InitTabStrings();
      const int reports = DebugCount();
      if (s.reported) fail_reported(s);
      statement(j);
      if (s.reported) DebugDropFrom(reports);
    }
    f->InitTabStrings();
    pointer_check();
    if (blocks()) {
      for (int j = 0; j < f->nstatements; j++)
        if (st(j).block) script_backend.flatten(st(j).block);
    }
    // The native back end sees the quick condition kinds.
    fast_kinds();
    break_targets();
    if (SCRIPT_PROG_USE_BYTECODE == 0 && script_backend.native_finish) script_backend.native_finish(f);
    _array_fnops = SCRIPT_PROG_USE_BYTECODE ? _array_fnops_bytecode : _array_fnops_code;
    for (int j = 0; j < f->nstatements; j++)
      if (st(j).kind == ST_ASSIGN) f->SetCodePointer(&st(j));
    SetFnDebug(nullptr);  // what follows is outside every function
  }
};

}  // namespace

void Fonction::Compile() {
  if (call_type != CALL_SCRIPT || tombstone) return;
  Driver d{this};
  d.run();
  no_text_params = ScriptNoTextParams(this) ? 1 : 0;
  values_frame = ScriptFrameHoldsValuesOnly(this) ? 1 : 0;
  ScriptMarkCallForms(this);
  if (script_backend.free_function) script_backend.free_function(this);
  if (SCRIPT_PROG_USE_BYTECODE && script_backend.build_function) {
    script_backend.build_function(this);
  } else if (SCRIPT_PROG_USE_BYTECODE == 0 && script_backend.native_function && script_backend.build_function &&
             script_backend.native_assign) {
    script_backend.build_function(this);
    script_backend.native_function(this);
  }
}

void Fonction::ReplaceSizeof(char*& text) {
  if (!text || !strstr(text, "sizeof")) return;
  const std::string in = text;
  std::string out;
  bool changed = false;
  for (size_t i = 0; i < in.size();) {
    if (in[i] == '"' || in[i] == '\'') {
      const size_t end = QuotedEnd(in.c_str(), i);
      out.append(in, i, end - i);
      i = end;
      continue;
    }
    size_t open = i + 6;
    while (open < in.size() && (in[open] == ' ' || in[open] == '\t')) open++;
    const bool starts = in.compare(i, 6, "sizeof") == 0 && (i == 0 || !script_detail::name_char(in[i - 1])) &&
                        open < in.size() && in[open] == '(';
    if (!starts) {
      out += in[i++];
      continue;
    }
    // The bracket that closes sizeof's: an index inside may hold brackets
    // of its own (t[f(1)]).
    size_t close = std::string::npos;
    for (int depth = 0, k = int(open); k < int(in.size()); k++) {
      if (in[k] == '(') depth++;
      else if (in[k] == ')' && --depth == 0) {
        close = size_t(k);
        break;
      }
    }
    const std::string written = in.substr(i, close == std::string::npos ? std::string::npos : close + 1 - i);
    const size_t inside = close == std::string::npos ? std::string::npos : close - open - 1;
    const std::string name = script_detail::cleaned(in.substr(open + 1, inside));
    const int size = size_of_name(this, name.c_str());
    if (size < 0) {
      const std::string why =
          name.find('[') != std::string::npos
              ? "sizeof of '" + name + "', which is no element of a variable here (more indices than it has)..."
              : "sizeof of '" + name + "', which is no variable or type here (or a text without bytes of its own)...";
      AddDebug(why.c_str(), written.c_str());
      out += "0";
    } else {
      out += std::to_string(size);
    }
    i = close == std::string::npos ? in.size() : close + 1;
    changed = true;
  }
  if (!changed) return;
  free(text);
  text = script_detail::text_block(out);
}
