#include "foundation/jobs.h"

#include <deque>
#include <thread>
#include <vector>

#include "foundation/threadbudget.h"

namespace qor {

void run_job(JobGroup* group, const Job& job);

namespace {

struct Queued {
  JobGroup* group;
  Job job;
};

// The process's workers and their queue. Built at the first job; its
// destructor lets the workers run what is queued, then joins them.
class Pool {
 public:
  static Pool& get() {
    static Pool pool;
    return pool;
  }

  void push(JobGroup* group, Job job) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      queue_.push_back({group, std::move(job)});
    }
    ready_.notify_one();
  }

  int workers() const { return (int)threads_.size(); }

  ~Pool() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

 private:
  Pool() {
    const int budget = thread_budget();
    const int n = budget > JOB_MIN_WORKERS ? budget : JOB_MIN_WORKERS;
    threads_.reserve((size_t)n);
    for (int i = 0; i < n; i++) threads_.emplace_back([this] { work(); });
  }

  void work() {
    for (;;) {
      Queued q;
      {
        std::unique_lock<std::mutex> hold(lock_);
        ready_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        q = std::move(queue_.front());
        queue_.pop_front();
      }
      run_job(q.group, q.job);
    }
  }

  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<Queued> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

void run_job(JobGroup* group, const Job& job) {
  int result = JOB_THREW;
  try {
    result = job();
  } catch (...) {
    result = JOB_THREW;
  }
  group->finished(result);
}

JobGroup::~JobGroup() { wait(); }

void JobGroup::run(Job job) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    pending_++;
  }
  Pool::get().push(this, std::move(job));
}

void JobGroup::finished(int result) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (result != 0 && error_ == 0) error_ = result;
  pending_--;
  // Under the lock: a waiter that sees pending_ reach 0 may destroy the
  // group as soon as the lock is free.
  changed_.notify_all();
}

void JobGroup::wait() {
  std::unique_lock<std::mutex> hold(mutex_);
  changed_.wait(hold, [this] { return pending_ == 0; });
}

void JobGroup::wait_until(const std::function<bool()>& ready) {
  std::unique_lock<std::mutex> hold(mutex_);
  // Counted before the first ask: a notify() that follows a change ready()
  // missed sees the count and takes the lock, which the wait gives up.
  waiters_.fetch_add(1);
  changed_.wait(hold, ready);
  waiters_.fetch_sub(1);
}

void JobGroup::notify() {
  if (waiters_.load() == 0) return;
  std::lock_guard<std::mutex> hold(mutex_);
  changed_.notify_all();
}

int JobGroup::pending() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return pending_;
}

int JobGroup::error() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return error_;
}

void JobGroup::clear_error() {
  std::lock_guard<std::mutex> hold(mutex_);
  error_ = 0;
}

int job_workers() { return Pool::get().workers(); }

}  // namespace qor
