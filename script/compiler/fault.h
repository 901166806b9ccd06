#pragma once
// The run-time fault record of the script system. A fault is recorded once
// with the function's name and is never cleared by the engine: it ends
// every running call at its next statement, and every later call at its
// first, on every back end alike (budget_refill).
// The record is read by the blocks of every thread, so its message is
// atomic; the executing function and line are per thread.
//
// A fault inside a parallel run is the run's own until the program waits
// for its runs: it ends that run where it happened, and reaches the record
// (and so the caller, at its next statement) only when the wait returns,
// at the caller's waitParallels() or when the engine waits after the call.
// The caller's statements up to that wait run in every run of the script,
// whatever the run's timing. A running parallel run, which looks at its own
// fault only, goes on to its end when another call faults.
#include <atomic>
#include <cstdint>

struct Fonction;

extern std::atomic<const char*> SCRIPT_RUNTIME_ERROR;  // null when none
extern std::atomic<const char*> SCRIPT_RUNTIME_ERROR_FN;
extern std::atomic<uint8_t> SCRIPT_RUNTIME_ERROR_BOUNDS;
// The source line of the statement the recorded fault happened in, as the
// compile diagnostics print lines (the line of the script's own text,
// counted from 1); 0 when no statement was running.
extern std::atomic<int32_t> SCRIPT_RUNTIME_ERROR_AT_LINE;
// Both are reached at a fixed offset from the thread pointer: every
// program linking the script libraries is an executable, and a statement
// writes both.
[[gnu::tls_model("local-exec")]] extern constinit thread_local int32_t SCRIPT_RUNTIME_ERROR_LINE;
[[gnu::tls_model("local-exec")]] extern constinit thread_local Fonction* function_in_execution;

extern const char* const SCRIPT_FAULT_SEGFAULT;  // "Indices are overpassing array boundary."
extern const char* const SCRIPT_FAULT_PTRFAULT;  // "Pointer is invalid."
extern const char* const SCRIPT_FAULT_CALLS;     // "Too many nested calls." (a function's frames)
extern const char* const SCRIPT_FAULT_CALL_DEPTH;  // "Too many nested calls on one thread."
extern const char* const SCRIPT_FAULT_FRAME_BYTES; // "Too many nested calls: the saved frames are too large."
extern const char* const SCRIPT_FAULT_BUDGET;    // "Statement budget exhausted."
extern const char* const SCRIPT_FAULT_INTERRUPT; // "Script call interrupted."
extern const char* const SCRIPT_FAULT_PARALLEL_SELF;  // "A parallel function started inside its own run."
extern const char* const SCRIPT_FAULT_NO_BUFFER;  // "A text without a buffer is written: ..."
extern const char* const SCRIPT_FAULT_WAIT_SELF;      // "waitParallels inside a parallel run would wait for itself"
extern const char* const SCRIPT_FAULT_PARALLEL_WAIT;  // "A parallel function started where its start would wait for ever: ..."
extern const char* const SCRIPT_FAULT_JOIN_WAIT;      // "A thread joined where the join would wait for ever: ..."

// Record an index out of range / an invalid pointer.
void SEGFAULT();
void PTRFAULT();
// A call refused because its function or the thread has no frame left.
void CALLFAULT();
// A call of callee refused: the fault names the limit that stopped it, the
// thread's nested calls, the callee's frames or the program's frame bytes.
void ScriptRefuseCall(const Fonction* callee);
// Records a fault under the name of the function given rather than the
// executing one.
void ScriptRecordFaultIn(const char* message, const Fonction* f);

// The first fault of one parallel run, kept until its program's wait.
struct ScriptHeldFault {
  std::atomic<const char*> message{nullptr};
  const Fonction* fn = nullptr;
  int32_t line = 0;     // the script's own line, as the record keeps it
  bool halts = false;   // a budget or interrupt stop: no further call runs
  uint64_t start = 0;   // the run's start number: the earliest start's fault wins

  void take(const ScriptHeldFault& other) {
    message.store(other.message.load());
    fn = other.fn;
    line = other.line;
    halts = other.halts;
    start = other.start;
  }
};

// Where this thread's statements look for a fault: the record, or inside
// a parallel run the run's held fault. Native code reads it at its fixed
// offset from the thread pointer.
[[gnu::tls_model("local-exec")]] extern constinit thread_local std::atomic<const char*>* SCRIPT_FAULT_VIEW;
[[gnu::tls_model("local-exec")]] extern constinit thread_local ScriptHeldFault* SCRIPT_FAULT_HELD;

inline bool ScriptFaultPending() { return SCRIPT_FAULT_VIEW->load() != nullptr; }

// Records a held fault in the program-wide record, as if it had happened
// now on this thread: every running call sees it at its next statement.
void ScriptPublishFault(const ScriptHeldFault& held);

// Empties the record. The engine never calls it; tests do between cases.
void ScriptFaultReset();
