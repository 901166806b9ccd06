// Building bytecode blocks: the construction operations the generators
// call, merging of blocks and flattening into the array Exec walks.
#include "script/codegen/bytecode.h"

#include <cstring>
#include <new>

const char* const INSTBYTECODE[BYTECODE_COUNT] = {
#define X(name) #name,
#include "script/codegen/opcodes.inc"
#undef X
};

int32_t ByteCodeBound(const Variable* v) {
  if (!v || v->length < 0) return BYTECODE_UNBOUNDED;
  int64_t n = static_cast<int64_t>(v->length) * (v->dim2 < 2 ? 1 : v->dim2);
  return n >= BYTECODE_UNBOUNDED ? BYTECODE_UNBOUNDED : static_cast<int32_t>(n);
}

int32_t ByteCodeRecordBound(const Variable* v) {
  if (!v || v->count < 0) return BYTECODE_UNBOUNDED;
  return v->count;
}

namespace {

bool stores_through_data(int op) { return op >= BYTECODE_STOREINTDII && op <= BYTECODE_SUBFLOATDIF; }

}  // namespace

ByteCodeBlock::~ByteCodeBlock() {
  list.Free();
  delete[] instructions;
  delete[] code_exec;
  delete[] code_bool;
}

ByteCodeInstruction* ByteCodeBlock::CodeAddInstruction(int op, void* dst, void* src1) {
  ByteCodeInstruction in;
  in.opcode = op;
  in.dst = dst;
  in.src1 = src1;
  if ((op == BYTECODE_MOVLITERALII || op == BYTECODE_MOVLITERALFI) && src1)
    std::memcpy(&in.literal.i, src1, sizeof(int32_t));
  else if ((op == BYTECODE_MOVLITERALIF || op == BYTECODE_MOVLITERALFF) && src1)
    std::memcpy(&in.literal.f, src1, sizeof(float));
  return list.Add(in);
}

ByteCodeInstruction* ByteCodeBlock::CodeAddInstruction(int op, void* dst, void* src1, void* src2) {
  ByteCodeInstruction in;
  in.opcode = op;
  in.dst = dst;
  in.src1 = src1;
  in.src2 = src2;
  // An element store into a fixed array holds the array's data address at
  // generation time: the data never moves while the block lives.
  if (stores_through_data(op)) in.dst = dst ? *static_cast<void**>(dst) : nullptr;
  if (op >= BYTECODE_EQUALIIN && op <= BYTECODE_INFIIN && src2)
    std::memcpy(&in.literal.i, src2, sizeof(int32_t));
  return list.Add(in);
}

ByteCodeInstruction* ByteCodeBlock::CodeAddInstruction(int op, void* dst, void* src1, float lit) {
  ByteCodeInstruction in;
  in.opcode = op;
  in.dst = dst;
  in.src1 = src1;
  in.literal.f = lit;
  return list.Add(in);
}

ByteCodeInstruction* ByteCodeBlock::CodeAddInstruction(int op, void* dst, void* src1, int lit) {
  ByteCodeInstruction in;
  in.opcode = op;
  in.dst = dst;
  in.src1 = src1;
  in.literal.i = lit;
  return list.Add(in);
}

ByteCodeInstruction* ByteCodeBlock::CodeAddInstruction2(int op, void* dst, void* src1, void* src2,
                                                        const Variable* v) {
  ByteCodeInstruction* in = CodeAddInstruction(op, dst, src1, src2);
  if (v) {
    in->bound = ByteCodeBound(v);
    in->record = v;
  }
  return in;
}

ByteCodeInstruction* ByteCodeBlock::CodeAddInstructionPtr(int op, void* dst, void* src1, int* index,
                                                          const Variable* v) {
  ByteCodeInstruction in;
  in.opcode = op;
  in.dst = dst;
  in.src1 = src1;
  in.src2 = index;
  if (v) {
    in.bound = ByteCodeBound(v);
    in.record = v;
  }
  return list.Add(in);
}

ByteCodeInstruction* ByteCodeBlock::CodeAddInstructionStruct(int op, void* dst, void* src1,
                                                             unsigned int offset) {
  ByteCodeInstruction in;
  in.opcode = op;
  in.dst = dst;
  in.src1 = src1;
  in.offset = static_cast<int16_t>(offset & 0xffff);
  return list.Add(in);
}

ByteCodeInstruction* ByteCodeBlock::CodeAddInstructionStruct(int op, void* dst, void* src1,
                                                             unsigned int offset, int* index,
                                                             int stride, const Variable* v) {
  ByteCodeInstruction* in = CodeAddInstructionStruct(op, dst, src1, offset);
  in->src2 = index;
  in->stride = static_cast<int16_t>(stride);
  if (v) {
    in->bound = ByteCodeRecordBound(v);
    in->record = v;
  }
  return in;
}

ByteCodeInstruction* ByteCodeBlock::CodeAddInstructionStruct(int op, void* dst, void* src1,
                                                             int* index, int stride,
                                                             const Variable* v) {
  return CodeAddInstructionStruct(op, dst, src1, 0u, index, stride, v);
}

ByteCodeInstruction* ByteCodeBlock::CodeAddCall(int op, void* dst, Variable* args,
                                                ByteCodeFunction fn) {
  ByteCodeInstruction in;
  in.opcode = op;
  in.dst = dst;
  in.src2 = args;
  in.function = fn;
  return list.Add(in);
}

void ByteCodeBlock::Add(ByteCodeBlock* other) {
  if (!other || other == this) return;
  for (other->list.current = other->list.first; other->list.current;
       other->list.current = other->list.current->next)
    list.Add(other->list.current->data);
}

namespace {

// Whether an instruction can record a fault: element and member accesses
// (bounds, null data), built-in and script calls. Moves, arithmetic,
// literals, comparisons and offset computations cannot.
bool may_fault(int32_t op) {
  if (op <= BYTECODE_MODULO) return false;
  if (op >= BYTECODE_MOVLITERALII && op <= BYTECODE_MOVLITERALFF) return false;
  if (op >= BYTECODE_PTRPTR && op <= BYTECODE_SUBLITERALIII) return false;
  if (op >= BYTECODE_OFFSET0 && op <= BLUB) return false;
  return op != BYTECODE_LINE;
}

// Whether an instruction of the block may record a fault.
bool block_may_fault(const ByteCodeBlock* b) {
  for (auto* n = b->list.first; n; n = n->next)
    if (may_fault(n->data.opcode)) return true;
  return false;
}

}  // namespace

// A member's line mark: where the member may fault, so that the fault
// names its line, and where the statements before it may, so that a fault
// of theirs ends the block before it runs, as it ends the call.
void ByteCodeBlock::AddMember(ByteCodeBlock* member, int32_t line, int32_t head_line) {
  if (!member || member == this) return;
  if ((line != head_line && block_may_fault(member)) || block_may_fault(this))
    CodeAddInstruction(BYTECODE_LINE, nullptr, nullptr, static_cast<int>(line));
  Add(member);
}

void ByteCodeBlock::Set() {
  if (!instructions) {
    instructions = new (std::nothrow) ByteCodeInstruction[list.count > 0 ? list.count : 1];
    ninstructions = 0;
    if (instructions) {
      for (list.current = list.first; list.current; list.current = list.current->next)
        instructions[ninstructions++] = list.current->data;
    }
    Translate();
  }
  list.Free();
}
