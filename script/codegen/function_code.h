#pragma once
// The run-time operations of the bytecode interpreter and a slim function's
// whole-function code, shared with the native back end, which turns such a
// code into machine code.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/codegen/bytecode.h"

// The interpreter's own operations: END closes an array, NOP stands for an
// instruction the block's entry point skips, SLOW runs the full
// instruction through step(), LINE records the line of the statement a
// run's block goes on with, MEMBER starts a statement of a group after one
// that may fault: a fault pending there ends the block (the call ends at
// its next statement), else it records the statement's line. The others
// are the fast handlers of the commonest opcodes (the arithmetic forms in
// opcode order), then fused pairs of instructions that follow each other
// often in compiled statements, each run in one dispatch. CALLF and CALLI call a script
// function from a value straight from the full instruction, which holds
// the call's fields. The F operations exist only in a function's whole
// code (ScriptFunctionCode below): its calls of functions with a code of
// their own (FCALLF, FCALLI), a statement's entry (FSTMT; FSTMTI, FSTMTP
// and FPROG with the int entry point's progress call; FSIF and FSRET with
// the statement's first step), jumps, an if's tests, a statement left to
// the executor, the returns, and a function's calls of itself through the
// same entry point (FSELFCALLF, FSELFCALLI); the float entry point's
// statement entries have forms that record the line only (FSTMTL and the
// others ending in L); a loop's code has its statements' entries
// (LSTMT) and its end (LEND) of its own.
#define BLOCK_OPS(X)                                                                            \
  X(END) X(NOP) X(SLOW) X(CALLF) X(CALLI) X(LINE) X(MEMBER)                                     \
  X(MOVII) X(MOVIF) X(MOVFI) X(MOVFF)                                                           \
  X(MULIII) X(MULIIF) X(MULIFI) X(MULIFF) X(MULFII) X(MULFIF) X(MULFFI) X(MULFFF)               \
  X(ADDIII) X(ADDIIF) X(ADDIFI) X(ADDIFF) X(ADDFII) X(ADDFIF) X(ADDFFI) X(ADDFFF)               \
  X(DIVIII) X(DIVIIF) X(DIVIFI) X(DIVIFF) X(DIVFII) X(DIVFIF) X(DIVFFI) X(DIVFFF)               \
  X(SUBIII) X(SUBIIF) X(SUBIFI) X(SUBIFF) X(SUBFII) X(SUBFIF) X(SUBFFI) X(SUBFFF)               \
  X(MOVLITII) X(MOVLITIF) X(MOVLITFI) X(MOVLITFF)                                               \
  X(MULLITF) X(DIVLITF) X(ADDLITF) X(SUBLITF) X(MULLITI) X(DIVLITI) X(ADDLITI) X(SUBLITI)       \
  X(MODULO) X(AND) X(OR)                                                                        \
  X(EQF) X(NEF) X(GEF) X(LEF) X(GTF) X(LTF)                                                     \
  X(EQII) X(NEII) X(GEII) X(LEII) X(GTII) X(LTII)                                               \
  X(EQIIN) X(NEIIN) X(GEIIN) X(LEIIN) X(GTIIN) X(LTIIN)                                         \
  X(FINT) X(IINT) X(FFLOAT) X(IFLOAT)                                                           \
  X(STOREINTDII) X(STOREINTDIF) X(STOREFLOATDII) X(STOREFLOATDIF)                               \
  X(ADDINTDII) X(ADDINTDIF) X(ADDFLOATDII) X(ADDFLOATDIF)                                       \
  X(SUBINTDII) X(SUBINTDIF) X(SUBFLOATDII) X(SUBFLOATDIF)                                       \
  X(MOVLITII_MOVLITII) X(MULLITF_ADDLITF) X(SUBFFF_MOVFF) X(ADDFFF_MOVFF)                       \
  X(FINT_ADDIIF) X(MULFII_MOVFI) X(ADDFFF_STOREINTDIF) X(MOVLITII_ADDIII) X(MULLITF_ADDFFF)     \
  X(FSTRP) X(ISTRP) X(STORECHARDIIPTR) X(STORECHARDIFPTR)
#define FUNCTION_OPS(X)                                                                         \
  X(FCALLF) X(FCALLI) X(FSTMT) X(FSTMTI) X(FSTMTP) X(FPROG) X(FENDF) X(FENDI)                   \
  X(FJUMP) X(FSKIP) X(FGROUP) X(FIFCOND) X(FSTATEMENT) X(FIFLT) X(FIFGT) X(FIFLE) X(FIFGE) X(FIFEQ) X(FIFNE) \
  X(FSIFLT) X(FSIFGT) X(FSIFLE) X(FSIFGE) X(FSIFEQ) X(FSIFNE) X(FSRETBEGINF) X(FSRETLOCI)       \
  X(FRETBEGINF) X(FRETBEGINI) X(FRETF) X(FRETI) X(FRETLOCI) X(FRETCALLF) X(FRETCALLI)          \
  X(LSTMT) X(LEND) X(FFIFLT) X(FFIFGT) X(FFIFLE) X(FFIFGE) X(FFIFEQ) X(FFIFNE)               \
  X(FSELFCALLF) X(FSELFCALLI) X(FSTMTL) X(FSIFLTL) X(FSIFGTL) X(FSIFLEL) X(FSIFGEL) X(FSIFEQL)       \
  X(FSIFNEL) X(FSRETBEGINFL) X(FSRETLOCIL)
#define RUN_OPS(X) BLOCK_OPS(X) FUNCTION_OPS(X)

// Calls one run of a function's code keeps in its own frames; a deeper
// call takes the executor's way, which starts a run of its own.
constexpr int SCRIPT_FUNCTION_CALL_FRAMES = 24;

enum RunOp : uint16_t {
#define X(name) R_##name,
  RUN_OPS(X)
#undef X
  R_COUNT
};

// A slim function's statements as one array of run-time entries: each
// statement's entry, its compiled blocks' entries copied in line, tests
// and jumps between them, so a call of the function from a value runs in
// one dispatch loop and its own calls of slim functions enter the next
// one directly. `full` runs parallel to `code` (the copied instructions'
// full forms, empty ones beside the F operations); `at` gives the entry
// of each statement and, last, of the end.
struct ScriptFunctionCode {
  std::vector<ByteCodeOp> code;
  std::vector<ByteCodeInstruction> full;
  std::vector<int32_t> at;
  // Where a run starts: past statement 0's progress call.
  const ByteCodeOp* start = nullptr;
  bool as_float = false;
  // The int entry point's code with a progress call before its statements
  // (a run of it may meet a callback); false: the float entry's forms.
  bool progress = false;
  // A loop's code: its body's first statement and its end's, and the next
  // loop of the function.
  int32_t first = 0, end_pc = -1;
  ScriptFunctionCode* next = nullptr;
  // Machine code of the whole function made from `code` by the native back
  // end: run_function hands the run to native_run while it is set, and the
  // code is released with this one.
  double (*native_run)(Fonction* f, const ScriptFunctionCode* fc) = nullptr;
  void (*native_release)(ScriptFunctionCode* fc) = nullptr;
  void* native_code = nullptr;
  size_t native_size = 0;

  ScriptFunctionCode() = default;
  ScriptFunctionCode(const ScriptFunctionCode&) = delete;
  ScriptFunctionCode& operator=(const ScriptFunctionCode&) = delete;
  ~ScriptFunctionCode() {
    if (native_release) native_release(this);
  }
};

