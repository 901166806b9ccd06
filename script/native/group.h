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
  // Compares the fault record with null (ZF set when no fault is pending).
  bool test_fault();
  // A statement after one that may fault: a fault pending there leaves the
  // routine, as the call ends at the statement after a fault.
  bool end_on_fault();
  // A routine that answers in eax (a condition): a pending fault, and a
  // fault inside, answer 0.
  void answer_zero_on_fault() { zero_eax_ = true; }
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
  // The guards emitted since the last call resume here after recording
  // their fault (by default a fault leaves the routine). zero: a 32-bit
  // cell the tails clear first (a read that faulted reads 0).
  void resume_here(void* zero = nullptr);
  // Closes the routine: epilogue, fault tails, branch displacements. False
  // when anything did not fit.
  bool finish();
  bool failed() const { return buf.overflow; }
  bool has_tails() const { return !tails_.empty(); }

  // Float variables a fused loop keeps a copy of in xmm8 + k for its whole
  // run: loaded at its start, every store of an SSE tree writing both the
  // variable and its copy, so the trees read the copy. mirror_stores[k]
  // counts the stores made so (the loop checks them against its
  // statements before it keeps the routine).
  static constexpr int MIRRORS = 8;
  const float* mirrors[MIRRORS] = {};
  int nmirrors = 0;
  int mirror_stores[MIRRORS] = {};
  int mirror_of(const void* p) const {
    for (int k = 0; k < nmirrors; k++)
      if (mirrors[k] == p) return k;
    return -1;
  }

  // Where the body stands; rewind() drops what was put after it (a
  // statement that did not fit), and clears a failure to fit.
  struct Mark {
    int len;
    size_t tails;
  };
  Mark mark() const { return {buf.len, tails_.size()}; }
  void rewind(Mark m);

  // Branches inside the body: a label is a body offset. jump_to emits
  // jcc rel32 (cc 0x80-0x8F) or jmp rel32 (cc 0) to a label placed before
  // or after; forward ones are patched when the label is placed.
  int label() const { return buf.len; }
  bool branch(uint8_t cc, int target);
  // A forward branch whose target is set later by place().
  int branch_forward(uint8_t cc);
  void place(int fixup);
  // A branch to the epilogue (its answer as after the body).
  bool leave(uint8_t cc);

 private:
  struct Tail {
    int disp;  // offset of the rel32 that jumps to the tail
    int kind;
    int depth;
    int line;
    int resume;  // body offset to go on at, -1: the epilogue
    void* zero;  // cleared before going on, or null
  };
  size_t resumed_ = 0;  // tails before this one have their resume point
  std::vector<Tail> tails_;
  std::vector<int> exits_;  // rel32 offsets that jump to the epilogue
  std::vector<int> leaves_;  // rel32 offsets that jump to the epilogue after the body
  bool zero_eax_ = false;
  bool jump(uint8_t cc, int kind, int depth, int line);
};

// Called by the fault tails: records the fault as the bytecode would, with
// the function and the statement's line (a negative line leaves the line
// where the last statement run set it, as a tree's store does after a
// call).
extern "C" void native_record_fault(Fonction* f, int32_t line, int32_t kind);
