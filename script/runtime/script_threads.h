#pragma once
// Script threads: a scene script runs one of its own functions on a thread
// of its own, once or again and again with a pause between runs. 128
// records hand the threads out; each record owns its thread's handle, and
// the handle is joined before the record is handed out again, by
// "threadJoin", and by the stop of the script run (KILLTHREADSQOR), so no
// thread ever outlives the program it runs.
//
// Waiting is blocking: a finishing thread clears its record's busy flag
// under the table's lock and wakes the waiters. A thread function shares
// the program's globals with the main script, unguarded, as the language
// says; the executor keeps each thread's function in execution apart.
#include <atomic>
#include <cstdint>
#include <thread>

struct Fonction;
struct Program;

constexpr int SCRIPT_THREADS = 128;

struct ScriptThread {
  int32_t number = 0;           // 0..127: the value the create built-ins answer
  Fonction* function = nullptr;
  std::atomic<uint8_t> busy{0};     // handed out until its thread has finished
  std::atomic<uint8_t> running{0};  // a periodic thread goes on while set
  int32_t periodMs = -1;        // pause between runs; -1 for a once-thread
};

extern ScriptThread THS[SCRIPT_THREADS];
extern std::thread MultiThreadTH[SCRIPT_THREADS];
extern int32_t MultiThreadNBTH;  // processor cores, set at the first script start; -1 before

// The thread procedures, given their record.
void ThreadQOR(ScriptThread* t);
void ThreadQORMS(ScriptThread* t);

// Start of a script run: the core count once, then every record reset;
// a thread still running from an earlier run is joined first.
void INITTHREADSQOR();
// Stop of a script run, before CLOSE: every periodic thread is asked to
// stop; returns when every thread has finished and been joined.
void KILLTHREADSQOR();

// Starts a thread on function f: once, or periodically with a pause of ms
// milliseconds (a negative ms counts as 0). The record number, or -1 when
// f is null, every record is busy or the system refuses the thread (the
// record is then free again).
int ScriptThreadStart(Fonction* f, bool periodic, int ms);
// Asks the threads that run functions of program p to stop and joins them:
// done before a program is destroyed.
void ScriptThreadsEnd(const Program* p);
