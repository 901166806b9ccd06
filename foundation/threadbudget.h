#pragma once
// A process-wide budget of threads for work that can spread over cores
// (image decoders today, the scene loader's workers later), so that several
// decodes at once never run more threads than there are cores. The budget
// is the core count unless set. A lease takes up to the threads it wants of
// what is free and gives them back when it ends; when nothing is free it
// holds none and the work runs on its calling thread alone.

namespace qor {

// Sets the budget (values below 1 mean the core count); returns the budget.
int set_thread_budget(int total);
int thread_budget();
// Threads not held by any lease.
int threads_free();

class ThreadLease {
 public:
  explicit ThreadLease(int wanted);
  ~ThreadLease();
  ThreadLease(const ThreadLease&) = delete;
  ThreadLease& operator=(const ThreadLease&) = delete;
  // Threads the work may run on, at least 1.
  int threads() const { return held_ > 0 ? held_ : 1; }
  // Threads taken from the budget (0 when none was free).
  int held() const { return held_; }

 private:
  int held_;
};

}  // namespace qor
