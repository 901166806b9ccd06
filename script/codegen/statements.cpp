// Bytecode for assignment statements, their grouping into runs that one
// block executes, and condition trees.
#include "foundation/checked.h"
#include "script/codegen/operands.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/optimise.h"

using namespace codegen;

namespace {

enum { GROUP_NONE = -1 };

enum StoreOp { STORE_SET = 0, STORE_ADD = 1, STORE_SUB = 2 };

bool is_member_target(int k) {
  return k == NK_GLOBAL_MEMBER_INT || k == NK_GLOBAL_MEMBER_FLOAT || k == NK_LOCAL_MEMBER_INT ||
         k == NK_LOCAL_MEMBER_FLOAT;
}

void break_group(Fonction* f) { f->group_end = f->group_head = GROUP_NONE; }

// Appends the statement to the open run when it directly follows its last
// member, otherwise opens a run with it.
void join_group(ByteCodeBlock* b, Fonction* f, int a, OperationScaned* st) {
  OperationScaned* head = (a == f->group_end + 1 && f->statements)
                              ? qor::slot(f->statements, f->nstatements, f->group_head)
                              : nullptr;
  if (head && head->block) {
    st->kind = ST_GROUP_MEMBER;
    head->block->AddMember(b, st->line, head->line);
    head->jump = a + 1;
    b->list.Free();
    f->group_end = static_cast<int16_t>(a);
    return;
  }
  st->kind = ST_GROUP;
  st->jump = a + 1;
  f->group_end = f->group_head = static_cast<int16_t>(a);
}

// A member store of float temporary 0 into an indexed record.
void member_store(ByteCodeBlock* b, Fonction* f, OperationScaned* st, int op, ByteCodeBlock* scratch) {
  OpNode* t = st->tree3;
  Variable* v = node_variable(f, t);
  const UDStructure* s = structure_of(f, v);
  const bool member_float = (t->kind & 1) != 0;
  if (!v || !s || !qor::in_range(t->member, s->nfields) || !t->index) {
    b->failed = 1;
    return;
  }
  int32_t* data = member_float ? reinterpret_cast<int32_t*>(v->data_float) : v->data_int;
  if (!data) {
    b->failed = 1;
    return;
  }
  int32_t* place = data + s->members[t->member].offset;
  // The index as for element stores: an int leaf in place, a float leaf
  // truncated into int temporary 0, anything else computed there by the
  // scratch block.
  int32_t* index;
  if (t->index->loc_int) {
    index = t->index->loc_int;
  } else if (t->index->loc_float) {
    index = int_temp(b, 0);
    b->CodeAddInstruction(BYTECODE_MOVIF, index, t->index->loc_float);
  } else {
    b->Add(scratch);
    index = int_temp(b, 0);
  }
  int opcode = BYTECODE_STOREINTSTRUCTF + 2 * op + (member_float ? 1 : 0);
  b->CodeAddInstructionStruct(opcode, place, float_temp(b, 0), index, s->size / 4, v);
}

}  // namespace

void ByteCodeBlock::AccessStore(Fonction* f, OperationScaned* st, int op, Variable* target) {
  OpNode* t = st->tree3;
  OpNode* value = st->tree1;
  ByteCodeBlock* scratch = st->block2;
  // The index: an int leaf in place, a float leaf truncated, anything else
  // computed by the scratch block into int temporary 0.
  int32_t* index;
  if (t->index && t->index->loc_int) {
    index = t->index->loc_int;
  } else if (t->index && t->index->loc_float) {
    index = int_temp(this, 0);
    CodeAddInstruction(BYTECODE_MOVIF, index, t->index->loc_float);
  } else {
    if (scratch) Add(scratch);
    index = int_temp(this, 0);
  }
  const bool value_int = value->loc_int != nullptr;
  void* v = value_int ? static_cast<void*>(value->loc_int)
                      : value->loc_float ? static_cast<void*>(value->loc_float) : float_temp(this, 0);
  int base;        // STORE..DII of the element family
  void* dst;
  bool through;
  switch (t->kind) {
    case NK_LOCAL_INT_ELEM: case NK_GLOBAL_INT_ELEM: case NK_REGISTRY_INT_ELEM:
      base = BYTECODE_STOREINTDII;
      through = false;
      break;
    case NK_LOCAL_FLOAT_ELEM: case NK_GLOBAL_FLOAT_ELEM: case NK_REGISTRY_FLOAT_ELEM:
      base = BYTECODE_STOREFLOATDII;
      through = false;
      break;
    case NK_PARAM_INT_ELEM: base = BYTECODE_STOREINTDIIPTR; through = true; break;
    case NK_PARAM_FLOAT_ELEM: base = BYTECODE_STOREFLOATDIIPTR; through = true; break;
    case NK_LOCAL_CHAR: case NK_GLOBAL_CHAR: case NK_PARAM_CHAR:
      base = BYTECODE_STORECHARDIIPTR;
      through = true;
      break;
    default:
      failed = 1;
      return;
  }
  const bool is_int_array = base == BYTECODE_STOREINTDII || base == BYTECODE_STOREINTDIIPTR;
  const bool is_char = base == BYTECODE_STORECHARDIIPTR;
  // The field holding the data address, or the registry row's data.
  void* field = nullptr;
  TranslationVars* row = nullptr;
  if (t->kind == NK_REGISTRY_INT_ELEM || t->kind == NK_REGISTRY_FLOAT_ELEM) {
    row = registry_row(f, t->number);
    field = row ? (t->kind == NK_REGISTRY_INT_ELEM ? static_cast<void*>(&row->target_int)
                                                   : static_cast<void*>(&row->target_float))
                : nullptr;
    target = nullptr;
  } else if (target) {
    field = is_char ? static_cast<void*>(&target->text)
                    : is_int_array ? static_cast<void*>(&target->data_int) : static_cast<void*>(&target->data_float);
  }
  if (!field || (!through && !*static_cast<void**>(field))) {
    failed = 1;
    return;
  }
  // Opcodes: plain families step 4 per operation, pointer families 6.
  int opcode = base + op * (through ? 6 : 4) + (value_int ? 0 : 1);
  dst = field;
  ByteCodeInstruction* in = CodeAddInstruction2(opcode, dst, index, v, target);
  if (!through) in->record = nullptr;  // fixed data: the bound of generation time holds
  if (row) in->bound = row->count;     // registry storage: its registered size
}

bool ByteCodeBlock::FGenCode(int a, OperationScaned* st, int target_class, bool) {
  Fonction* f = owner;
  f->ntemp_int = f->ntemp_float = 0;
  failed = 0;
  if (!st || f->code_class < 1 || !st->text2) return false;
  const char c = st->text2[0];
  const int op = c == '=' ? STORE_SET : c == '+' ? STORE_ADD : c == '-' ? STORE_SUB : -1;
  if (op < 0 || (op != STORE_SET && st->text2[1] != '=')) return false;
  OpNode* target = st->tree3;
  OpNode* value = st->tree1;
  if (!target || !value) {
    AddDebug("missspelling of definitions", "");
    return false;
  }

  bool grouped = false;
  if (target_class >= CODE_TEXT_ELEMENT) {
    // Element or member store: value into float temporary 0 (an element
    // store reads a leaf value in place), the index into the scratch block.
    const bool member = is_member_target(target->kind);
    if (member || form_of(value) == Form::Computed) {
      f->ntemp_float = 0;
      CodeFloatNodeRecursEvalueSymbolicExpression(nullptr, value);
    }
    st->jump = a + 1;
    ByteCodeBlock local_scratch(f);
    ByteCodeBlock* scratch = st->block2 ? st->block2 : &local_scratch;
    scratch->list.Free();
    if (target->index && !target->index->loc_int && !target->index->loc_float) {
      f->ntemp_int = 0;
      scratch->CodeIntNodeRecursEvalueSymbolicExpression(nullptr, target->index);
      if (scratch->failed) failed = 1;
    }
    OperationScaned view = *st;
    view.block2 = scratch;
    if (member) member_store(this, f, &view, op, scratch);
    else {
      Variable* tv = node_variable(f, target);
      if (!tv && target->kind != NK_REGISTRY_INT_ELEM && target->kind != NK_REGISTRY_FLOAT_ELEM) failed = 1;
      else AccessStore(f, &view, op, tv);
    }
    scratch->list.Free();
    grouped = true;
  } else if (op == STORE_SET && (target->loc_int || target->loc_float)) {
    CodeOpGenFloatNodeRecursEvalueSymbolicExpression(st, value);
    grouped = true;
  } else {
    // The statement's own store routine stores, adds or subtracts what Exec returns.
    CodeFloatNodeRecursEvalueSymbolicExpression(nullptr, value);
    if (op == STORE_SET) st->jump = a + 1;
    break_group(f);
  }

  if (failed) {
    // Out of temporaries or an operand without a rule: the statement stays
    // with the interpreter and breaks any run.
    list.Free();
    break_group(f);
    return false;
  }
  if (grouped) join_group(this, f, a, st);
  return true;
}

void ByteCodeBlock::CodeOpTreeBoolean(OpNode* n) {
  if (!n) {
    AddDebug("missspelling of definitions", "");
    failed = 1;
    return;
  }
  Fonction* f = owner;
  const int s = f->ntemp_float;
  const int c = f->ncond;
  if (c >= SCRIPT_TEMPORARIES - 1) {
    failed = 1;
    return;
  }
  uint8_t* byte = &f->conditions[c];
  if (n->kind == NK_AND || n->kind == NK_OR) {
    CodeOpTreeBoolean(n->first);
    f->ncond = static_cast<int16_t>(c + 1);
    CodeOpTreeBoolean(n->second);
    CodeAddInstruction(n->kind == NK_AND ? BYTECODE_AND : BYTECODE_OR, byte, byte, &f->conditions[c + 1]);
  } else if (n->kind >= NK_EQ && n->kind <= NK_NE && n->first && n->second) {
    f->ncond = static_cast<int16_t>(c + 1);
    // Order of the comparison families: == != >= <= > <.
    int form;
    switch (n->kind) {
      case NK_EQ: form = 0; break;
      case NK_NE: form = 1; break;
      case NK_GE: form = 2; break;
      case NK_LE: form = 3; break;
      case NK_GT: form = 4; break;
      default: form = 5; break;
    }
    OpNode* A = n->first;
    OpNode* B = n->second;
    if (A->loc_int && B->loc_int) {
      if (int_literal(B)) CodeAddInstruction(BYTECODE_EQUALIIN + form, byte, A->loc_int, B->loc_int);
      else CodeAddInstruction(BYTECODE_EQUALII + form, byte, A->loc_int, B->loc_int);
    } else {
      int sa = f->ntemp_float;
      CodeFloatNodeRecursEvalueSymbolicExpression(nullptr, A);
      f->ntemp_float = static_cast<int16_t>(sa + 1);
      CodeFloatNodeRecursEvalueSymbolicExpression(nullptr, B);
      CodeAddInstruction(BYTECODE_EQUAL + form, byte, float_temp(this, sa), float_temp(this, sa + 1));
    }
  } else {
    failed = 1;  // no rule: the condition stays with the interpreter
  }
  f->ncond = static_cast<int16_t>(c + 1);
  f->ntemp_float = static_cast<int16_t>(s);
}
