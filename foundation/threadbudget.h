#pragma once
// A process-wide budget of threads for work that can spread over cores
// (image decoders, the mesh tools, the scene loader's workers later), so
// that several jobs at once never run more threads than there are cores.
// The budget is the count of cores the process may run on unless set. A
// lease takes up to the threads it wants of what is free and gives them
// back when it ends.
//
// Two kinds of lease:
// - now (the default): never waits; when nothing is free it holds none and
//   the work runs on its calling thread alone.
// - wait_for_one: the calling thread itself counts. A thread that holds no
//   lease waits until at least one thread is free and takes it, so the
//   threads doing such work never outnumber the budget. On a thread that
//   already holds a lease (its own unit is counted there) it does not wait
//   and adds what is free to the thread itself.
// Threads that a lease's holder starts for its work run under that lease:
// they mark themselves with a LeasedThread so that a wait_for_one lease on
// them does not wait for units their starter already holds.

namespace qor {

// Sets the budget (values below 1 mean the core count); returns the budget.
int set_thread_budget(int total);
int thread_budget();
// Threads not held by any lease.
int threads_free();

enum class LeaseWait { now, wait_for_one };

class ThreadLease {
 public:
  explicit ThreadLease(int wanted, LeaseWait how = LeaseWait::now);
  ~ThreadLease();
  ThreadLease(const ThreadLease&) = delete;
  ThreadLease& operator=(const ThreadLease&) = delete;
  // Threads the work may run on, the calling thread included, at least 1.
  int threads() const { return own_ + held_ > 0 ? own_ + held_ : 1; }
  // Threads taken from the budget (0 when none was free).
  int held() const { return held_; }

 private:
  int held_ = 0;
  int own_ = 0;  // 1 when the calling thread was counted by an outer lease
};

// Marks the current thread, for its lifetime in scope, as running under a
// lease that another thread holds.
class LeasedThread {
 public:
  LeasedThread();
  ~LeasedThread();
  LeasedThread(const LeasedThread&) = delete;
  LeasedThread& operator=(const LeasedThread&) = delete;
};

}  // namespace qor
