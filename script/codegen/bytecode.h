#pragma once
// The bytecode of compiled script statements: straight three-address
// instructions over absolute addresses fixed when a function is compiled
// (the owner's temporaries and condition bytes, variables, array data,
// argument records of called built-ins). A block never branches: control
// flow stays with the statement executor.
//
// Storage that may be rebound between runs (texts, anything reached through
// a parameter record) is addressed through the field holding its data
// address: the opcodes whose names end in P or PTR.
#include <cstdint>

#include "script/compiler/program.h"

enum ByteCodeOpcode : int32_t {
#define X(name) name,
#include "script/codegen/opcodes.inc"
#undef X
  BYTECODE_COUNT
};
static_assert(BYTECODE_COUNT == 216);
static_assert(BYTECODE_MOVLITERALII == 72 && BYTECODE_INTFUNCTIONINT == 94 &&
              BYTECODE_FNSINTZ == 130 && BYTECODE_STOREINTSTRUCTFOFS == 152 &&
              BYTECODE_OFFSET0 == 208 && BLUB == 212 &&
              BYTECODE_CALLSCRIPTF == 213);

// BYTECODE_LINE records its literal as the line of the statement that
// runs from there on: a run of statements in one block names the line of
// the one that faults, not the run's first.

// Opcode names, indexed by opcode.
extern const char* const INSTBYTECODE[BYTECODE_COUNT];

// An instruction's bound when no variable record gave one.
constexpr int32_t BYTECODE_UNBOUNDED = 0x40000000;
// Base opcode of an offset-slot form k is base + BYTECODE_SLOT_STEP * (k + 1).
constexpr int32_t BYTECODE_SLOT_STEP = 14;

union ByteCodeFunction {
  IntCallback as_int;
  FloatCallback as_float;
};

union ByteCodeLiteral {
  int32_t i;
  float f;
};

struct ByteCodeInstruction {
  int32_t opcode = BLUB;
  void* dst = nullptr;
  void* src1 = nullptr;
  void* src2 = nullptr;
  int16_t offset = 0;
  int16_t stride = 0;
  int32_t bound = BYTECODE_UNBOUNDED;
  ByteCodeLiteral literal = {0};
  ByteCodeFunction function = {nullptr};
  // Pointer forms: the record whose data field src1 (reads) or dst (stores)
  // addresses. Its length is read when the instruction runs, because a
  // rebound text or parameter may have changed size since generation.
  const Variable* record = nullptr;
};

// The run-time form of an instruction, 32 bytes: the interpreter's own
// operation number (an opcode's own fast handler, a fused pair, or the
// general path that runs the full instruction beside it), the literal or
// the element bound, and the three operand addresses. Flattening builds
// one array of these for Exec and one for ExecBool, parallel to
// `instructions`, so entry k always finds its full instruction at k.
struct ByteCodeOp {
  uint16_t op = 0;
  uint16_t unused = 0;
  ByteCodeLiteral aux = {0};  // literal of literal forms, bound of element forms
  void* dst = nullptr;
  void* src1 = nullptr;
  void* src2 = nullptr;
};
static_assert(sizeof(ByteCodeOp) == 32);

// The element count an instruction built for v carries: length times the
// second dimension (below 2 counts as 1), unbounded for a negative length.
int32_t ByteCodeBound(const Variable* v);
// The same for a structure member instruction: v's record count.
int32_t ByteCodeRecordBound(const Variable* v);

// Doubly linked list of instructions, used only while generating.
template <class T>
struct CShortList {
  struct Node {
    T data;
    Node* next = nullptr;
    Node* prev = nullptr;
  };
  Node* first = nullptr;
  Node* last = nullptr;
  Node* current = nullptr;
  int32_t count = 0;
  int32_t cached = -1;

  CShortList() = default;
  CShortList(const CShortList&) = delete;
  CShortList& operator=(const CShortList&) = delete;
  ~CShortList() { Free(); }

  T* Add(const T& value) {
    Node* n = new Node{value, nullptr, last};
    if (last) last->next = n;
    else first = n;
    last = n;
    count++;
    cached = -1;
    return &n->data;
  }
  void Free() {
    Node* n = first;
    while (n) {
      Node* next = n->next;
      delete n;
      n = next;
    }
    first = last = nullptr;
    count = 0;
    cached = -1;
  }
};

// Four offset slots shared by the offset-slot opcodes. Each thread has its
// own, so blocks running on two threads never see each other's offsets.
[[gnu::tls_model("local-exec")]] extern constinit thread_local int32_t bytecode_offset[4];

struct ByteCodeBlock {
  CShortList<ByteCodeInstruction> list;
  ByteCodeInstruction* instructions = nullptr;
  int32_t ninstructions = 0;
  Fonction* owner = nullptr;
  // Run-time forms of `instructions` for Exec and for ExecBool, each ended
  // by an end entry; built by Set.
  ByteCodeOp* code_exec = nullptr;
  ByteCodeOp* code_bool = nullptr;
  // Set by a generator that could not finish: a temporary or condition
  // byte past the 128 of the owner, or a node it has no rule for. The
  // statement then stays with the interpreter.
  uint8_t failed = 0;

  explicit ByteCodeBlock(Fonction* f) : owner(f) {}
  ~ByteCodeBlock();
  ByteCodeBlock(const ByteCodeBlock&) = delete;
  ByteCodeBlock& operator=(const ByteCodeBlock&) = delete;

  // Construction: each appends one instruction (src2 null, offset and
  // stride 0, unbounded, no function unless the form says otherwise) and
  // returns it.
  ByteCodeInstruction* CodeAddInstruction(int op, void* dst, void* src1);
  ByteCodeInstruction* CodeAddInstruction(int op, void* dst, void* src1, void* src2);
  ByteCodeInstruction* CodeAddInstruction(int op, void* dst, void* src1, float lit);
  ByteCodeInstruction* CodeAddInstruction(int op, void* dst, void* src1, int lit);
  ByteCodeInstruction* CodeAddInstruction2(int op, void* dst, void* src1, void* src2,
                                           const Variable* v);
  ByteCodeInstruction* CodeAddInstructionPtr(int op, void* dst, void* src1, int* index,
                                             const Variable* v);
  ByteCodeInstruction* CodeAddInstructionStruct(int op, void* dst, void* src1,
                                                unsigned int offset);
  ByteCodeInstruction* CodeAddInstructionStruct(int op, void* dst, void* src1,
                                                unsigned int offset, int* index, int stride,
                                                const Variable* v);
  ByteCodeInstruction* CodeAddInstructionStruct(int op, void* dst, void* src1, int* index,
                                                int stride, const Variable* v);
  // A built-in call: args is the callee's first argument record.
  ByteCodeInstruction* CodeAddCall(int op, void* dst, Variable* args, ByteCodeFunction fn);

  // Appends a copy of every instruction of other's list; other keeps its nodes.
  void Add(ByteCodeBlock* other);
  // Appends the block of a statement that joins this run (see Add). A
  // statement that may fault and stands on a line of its own (not the
  // run's first, head_line) records its line first, so its fault names it.
  void AddMember(ByteCodeBlock* member, int32_t line, int32_t head_line);
  // Flattens the list into the array once; every call empties the list.
  void Set();
  // Builds code_exec and code_bool from `instructions` (interp.cpp).
  void Translate();

  // Generators (generate.cpp, statements.cpp). The float generator returns
  // 1, -1 when the root wrote an int target itself, 0 for a missing node.
  int CodeFloatNodeRecursEvalueSymbolicExpression(OperationScaned* st, OpNode* node);
  int CodeIntNodeRecursEvalueSymbolicExpression(OperationScaned* st, OpNode* node);
  void CodeOpGenFloatNodeRecursEvalueSymbolicExpression(OperationScaned* st, OpNode* value);
  void BasicFloatCompileNodeParamsFonctions(Fonction* caller, Fonction* callee, OpNode* args);
  void CodeFloatCompileNodeParamsFonctions(float* result, Fonction* caller, Fonction* callee,
                                           OpNode* args);
  void CodeIntCompileNodeParamsFonctions(int* result, Fonction* caller, Fonction* callee,
                                         OpNode* args);
  void CodeVoidCompileNodeParamsFonctions(Fonction* caller, Fonction* callee, OpNode* args);
  // An assignment statement: true when code was generated (the statement
  // is then a group head, a group member or a compiled-value assignment).
  bool FGenCode(int index, OperationScaned* st, int target_class, bool unused);
  void AccessStore(Fonction* f, OperationScaned* st, int op, Variable* target);
  // A condition tree: its truth value ends in condition byte 0.
  void CodeOpTreeBoolean(OpNode* node);

  // Runs the flattened block. Exec returns float temporary 0 (-1 with a
  // fault pending, running nothing); ExecBool returns condition byte 0
  // (0, false, with a fault pending). Run is Exec's run alone, for a
  // caller that has found the fault record clear.
  float Exec();
  uint8_t ExecBool();
  void Run();
};

// A value tree into float temporary 0 (as_int false) or int temporary 0,
// flattened; false, the block left empty, where no rule takes the tree.
bool ByteCodeGenValue(ByteCodeBlock* b, OpNode* tree, bool as_int);

// Installs Exec, ExecBool and block release into the compiler's back-end
// table, so the statement executor runs blocks without knowing this library.
void ScriptCodegenInstall();
