#pragma once
// A run of native statement code: a prologue that saves the x87 control
// word and switches it to single precision (so x87 arithmetic rounds like
// the bytecode's float arithmetic), the pieces, and an epilogue that
// restores it. A fault already pending skips the body, as a bytecode block
// does nothing then. Element guards jump to out-of-line tails placed after
// the epilogue: each records the fault with its function and line, empties
// the x87 registers the group holds and leaves through the epilogue.
//
// The routine is entered as void(*)() with rsp 8 modulo 16, and keeps it so
// at the start of every piece. All its branches are relative and inside it,
// so its bytes move anywhere as one block.
#include <cstdint>
#include <vector>

#include "script/native/emit.h"

// Where an element guard finds the element count: a 32-bit field read when
// the code runs (a negative count means unbounded), or a constant.
struct NativeBound {
  const int32_t* field = nullptr;
  int32_t constant = 0;
};

enum NativeFaultKind { NATIVE_SEGFAULT = 1, NATIVE_PTRFAULT = 2 };

struct NativeGroup {
  explicit NativeGroup(Fonction* owner, int capacity = 16384);
  ~NativeGroup();
  NativeGroup(const NativeGroup&) = delete;
  NativeGroup& operator=(const NativeGroup&) = delete;

  Fonction* f;
  NativeBuffer buf;

  bool begin();
  // Runs one emitter at the end of the body.
  template <class Emitter>
  bool put(Emitter&& emit) {
    return buf.put(emit);
  }
  // PTRFAULT unless the pointer at field is set. depth: x87 registers the
  // group holds at this point.
  bool guard_pointer(void* const* field, int depth, int line);
  // SEGFAULT unless 0 <= index < bound; index null: the index is in eax
  // (kept unchanged for the piece that follows).
  bool guard_index(const int32_t* index, NativeBound bound, int depth, int line);
  // Closes the routine: epilogue, fault tails, branch displacements. False
  // when anything did not fit.
  bool finish();
  bool failed() const { return buf.overflow; }

 private:
  struct Tail {
    int disp;  // offset of the rel32 that jumps to the tail
    int kind;
    int depth;
    int line;
  };
  std::vector<Tail> tails_;
  std::vector<int> exits_;  // rel32 offsets that jump to the epilogue
  bool jump(uint8_t cc, int kind, int depth, int line);
};

// Called by the fault tails: records the fault as the bytecode would, with
// the function and the statement's line.
extern "C" void native_record_fault(Fonction* f, int32_t line, int32_t kind);
