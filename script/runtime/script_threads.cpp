// The script thread table, its two thread procedures, the five built-ins
// and the start and stop of a script run.
#include "script/runtime/script_threads.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "script/compiler/fault.h"
#include "script/compiler/program.h"
#include "script/runtime/builtins.h"

ScriptThread THS[SCRIPT_THREADS];
std::thread MultiThreadTH[SCRIPT_THREADS];
int32_t MultiThreadNBTH = -1;

namespace {

// Guards the handles and the hand-out of records; `finished` is signalled
// whenever a thread clears its busy flag, `stopped` whenever a running flag
// is cleared, so a periodic thread's pause ends at its stop.
std::mutex table_mutex;
std::condition_variable finished;
std::condition_variable stopped;

bool in_table(int n) { return n >= 0 && n < SCRIPT_THREADS; }

void run_once(Fonction* f) {
  if (!f) return;
  function_in_execution = f;
  f->intExecute(nullptr, nullptr);
  function_in_execution = nullptr;
}

void finish(ScriptThread* t) {
  std::lock_guard<std::mutex> lock(table_mutex);
  t->busy.store(0);
  finished.notify_all();
}

// Waits until record n's thread has finished and joins it. The lock is
// held on entry and on return, released while waiting and joining. A
// thread never waits for itself.
void join_record(int n, std::unique_lock<std::mutex>& lock) {
  if (MultiThreadTH[n].get_id() == std::this_thread::get_id()) return;
  finished.wait(lock, [n] { return THS[n].busy.load() == 0; });
  std::thread handle = std::move(MultiThreadTH[n]);
  lock.unlock();
  if (handle.joinable()) handle.join();
  lock.lock();
}

// Stops and joins every thread whose function the test accepts.
template <class Which>
void end_threads(Which which) {
  std::unique_lock<std::mutex> lock(table_mutex);
  for (ScriptThread& t : THS)
    if (which(t)) t.running.store(0);
  stopped.notify_all();
  for (int n = 0; n < SCRIPT_THREADS; n++)
    if (which(THS[n]) || (MultiThreadTH[n].joinable() && !THS[n].busy.load())) join_record(n, lock);
}

// The function named by the text in the calling function's program.
Fonction* named_function(const char* name) {
  Fonction* caller = function_in_execution;
  if (!caller || !caller->program || !name) return nullptr;
  const int k = caller->QuelleFonctionUtilisateur(name);
  return k >= 0 ? caller->program->FunctionAt(k) : nullptr;
}

}  // namespace

void ThreadQOR(ScriptThread* t) {
  run_once(t->function);
  finish(t);
}

void ThreadQORMS(ScriptThread* t) {
  // The pause is the thread's own rhythm: counted after each run.
  while (t->running.load()) {
    run_once(t->function);
    std::unique_lock<std::mutex> lock(table_mutex);
    stopped.wait_for(lock, std::chrono::milliseconds(t->periodMs), [t] { return t->running.load() == 0; });
  }
  finish(t);
}

int ScriptThreadStart(Fonction* f, bool periodic, int ms) {
  if (!f) return -1;
  std::unique_lock<std::mutex> lock(table_mutex);
  int n = 0;
  while (n < SCRIPT_THREADS && THS[n].busy.load()) n++;
  if (n == SCRIPT_THREADS) return -1;
  // The record's last thread has finished; its handle is joined below.
  std::thread previous = std::move(MultiThreadTH[n]);
  ScriptThread& t = THS[n];
  t.number = n;
  t.function = f;
  t.periodMs = periodic ? (ms < 0 ? 0 : ms) : -1;
  t.busy.store(1);
  t.running.store(1);
  int result = n;
  try {
    MultiThreadTH[n] = periodic ? std::thread(ThreadQORMS, &t) : std::thread(ThreadQOR, &t);
  } catch (const std::system_error&) {
    t.function = nullptr;
    t.busy.store(0);
    t.running.store(0);
    result = -1;
  }
  lock.unlock();
  if (previous.joinable()) previous.join();
  return result;
}

void ScriptThreadsEnd(const Program* p) {
  end_threads([p](const ScriptThread& t) { return t.busy.load() && t.function && t.function->program == p; });
}

void INITTHREADSQOR() {
  if (MultiThreadNBTH < 0) {
    const unsigned cores = std::thread::hardware_concurrency();
    MultiThreadNBTH = cores ? static_cast<int32_t>(cores) : 1;
  }
  KILLTHREADSQOR();
  std::lock_guard<std::mutex> lock(table_mutex);
  for (int n = 0; n < SCRIPT_THREADS; n++) {
    THS[n].number = n;
    THS[n].function = nullptr;
    THS[n].busy.store(0);
    THS[n].running.store(0);
  }
}

void KILLTHREADSQOR() {
  end_threads([](const ScriptThread& t) { return t.busy.load() != 0; });
}

int32_t script_create_thread(Variable* v) { return ScriptThreadStart(named_function(v[0].text), false, -1); }

int32_t script_create_thread_ms(Variable* v) {
  return ScriptThreadStart(named_function(v[0].text), true, v[1].value_int);
}

int32_t script_stop_thread(Variable* v) {
  if (!in_table(v[0].value_int)) return 0;
  std::lock_guard<std::mutex> lock(table_mutex);
  THS[v[0].value_int].running.store(0);
  stopped.notify_all();
  return 0;
}

int32_t script_thread_join(Variable* v) {
  const int n = v[0].value_int;
  if (!in_table(n)) return 0;
  auto join = [n] {
    std::unique_lock<std::mutex> lock(table_mutex);
    join_record(n, lock);
  };
  std::thread::id joined;
  {
    std::lock_guard<std::mutex> lock(table_mutex);
    joined = MultiThreadTH[n].get_id();
  }
  // The join is a wait the program's parallel starts see: a run that
  // joins a thread waiting to start that run's function would wait for
  // ever, and is refused. A thread's join of itself returns at once.
  Fonction* caller = function_in_execution;
  Program* p = caller ? caller->program : nullptr;
  if (!p || joined == std::this_thread::get_id()) {
    join();
    return 0;
  }
  if (!p->JoinThread(joined, join)) ScriptRecordFaultIn(SCRIPT_FAULT_JOIN_WAIT, caller);
  return 0;
}

int32_t script_nb_thread(Variable*) { return MultiThreadNBTH; }
