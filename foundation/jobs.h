#pragma once
// One pool of worker threads for the process, and groups of jobs on it.
// Work that spreads over cores hands its jobs to a group that its owner
// holds (a scene, a script program); the owner waits for its own group
// only, blocked on a condition until the group's last job has ended, never
// polling. The pool has as many workers as the process thread budget
// (threadbudget.h), and never fewer than JOB_MIN_WORKERS, so that the few
// jobs that wait on one another (a script's parallel functions) always find
// a worker. Workers start when the first job comes and are joined when the
// process ends, after running every job still queued.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace qor {

// A job answers 0 when its work went through, else an error code that its
// group keeps.
using Job = std::function<int()>;

constexpr int JOB_MIN_WORKERS = 4;
// The result a group keeps for a job that threw.
constexpr int JOB_THREW = -1;

// A group without a limit hands each job to the pool at once. One with a
// limit n >= 1 runs at most n of its jobs at a time and keeps the others,
// in order, until one ends; a limit of 0 runs each job inside run(), on
// the thread that queues it.
constexpr int JOB_NO_LIMIT = -1;

class JobGroup {
 public:
  JobGroup() = default;
  explicit JobGroup(int limit) : limit_(limit) {}
  // Waits for the group's jobs: none outlives its group.
  ~JobGroup();
  JobGroup(const JobGroup&) = delete;
  JobGroup& operator=(const JobGroup&) = delete;

  // Queues a job on the pool. A job may queue further jobs, in any group.
  void run(Job job);
  // Changes the limit; for a group with no job queued or running.
  void set_limit(int limit);
  int limit() const;
  // Blocks until every job of the group has ended, running the group's
  // jobs that no worker has taken yet on the calling thread meanwhile.
  void wait();
  // As wait(), for at most `most`: true once every job has ended, false
  // when some still run then. A waiter with something of its own to do
  // meanwhile (a thread that keeps a window answering) waits in turns.
  bool wait_for(std::chrono::steady_clock::duration most);
  // Blocks until `ready` answers true. It is asked under the group's lock,
  // first at once and again each time a job of the group ends or notify()
  // is called, so what it claims no other waiter of the group claims too.
  void wait_until(const std::function<bool()>& ready);
  // As wait_until, but runs the group's jobs that no worker has taken yet
  // on the calling thread meanwhile, as wait() does: the wait then never
  // depends on a free worker.
  void help_until(const std::function<bool()>& ready);
  // Wakes the waiters of wait_until to ask again; costs one atomic read
  // when nobody waits.
  void notify();

  // Jobs queued or running.
  int pending() const;
  // Blocks until a thread is inside wait, wait_until or help_until of this
  // group.
  void wait_for_waiter() const {
    for (int n = waiters_.load(); n == 0; n = waiters_.load()) waiters_.wait(n);
  }
  // The first non-zero result of the group's jobs since the last
  // clear_error (JOB_THREW for a job that threw), 0 when all went through.
  int error() const;
  void clear_error();

 private:
  friend void run_job(JobGroup* group, const Job& job);
  void finished(int result);
  // help_until's loop, ending at `until` too (max: never); whether ready.
  bool help(const std::function<bool()>& ready, std::chrono::steady_clock::time_point until);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int pending_ = 0;
  int running_ = 0;  // jobs handed to the pool
  int limit_ = JOB_NO_LIMIT;
  std::deque<Job> held_;  // jobs beyond the limit, in order
  int error_ = 0;
  std::atomic<int> waiters_{0};
};

// Workers the pool runs with.
int job_workers();

}  // namespace qor
