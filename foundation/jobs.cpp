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

  // Takes the first queued job of the group, if any.
  bool take(JobGroup* group, Queued& out) {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (it->group != group) continue;
      out = std::move(*it);
      queue_.erase(it);
      return true;
    }
    return false;
  }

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
    std::unique_lock<std::mutex> hold(mutex_);
    pending_++;
    if (limit_ == 0) {
      hold.unlock();
      run_job(this, job);
      return;
    }
    if (limit_ > 0 && running_ >= limit_) {
      held_.push_back(std::move(job));
      return;
    }
    running_++;
  }
  Pool::get().push(this, std::move(job));
}

void JobGroup::set_limit(int limit) {
  std::lock_guard<std::mutex> hold(mutex_);
  limit_ = limit;
}

int JobGroup::limit() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return limit_;
}

void JobGroup::finished(int result) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (result != 0 && error_ == 0) error_ = result;
    pending_--;
    if (running_ > 0) running_--;
    // A held job goes to the pool before the waiters wake, so a waiter
    // that helps finds it queued.
    if (!held_.empty()) {
      running_++;
      Pool::get().push(this, std::move(held_.front()));
      held_.pop_front();
    }
    // Under the lock: a waiter that sees pending_ reach 0 may destroy the
    // group as soon as the lock is free. A held job keeps pending_ above 0
    // until it has run.
    changed_.notify_all();
  }
}

// The waiter runs its group's queued jobs itself: a job that waits for a
// group of its own (a decode that splits its image) then never waits for
// workers that are all taken, and no other group's job delays the wait.
void JobGroup::wait() {
  help_until([this] { return pending_ == 0; });
}

bool JobGroup::wait_for(std::chrono::steady_clock::duration most) {
  return help([this] { return pending_ == 0; }, std::chrono::steady_clock::now() + most);
}

void JobGroup::wait_until(const std::function<bool()>& ready) {
  std::unique_lock<std::mutex> hold(mutex_);
  // Counted before the first ask: a notify() that follows a change ready()
  // missed sees the count and takes the lock, which the wait gives up.
  waiters_.fetch_add(1);
  waiters_.notify_all();
  changed_.wait(hold, ready);
  waiters_.fetch_sub(1);
}

void JobGroup::help_until(const std::function<bool()>& ready) {
  help(ready, std::chrono::steady_clock::time_point::max());
}

bool JobGroup::help(const std::function<bool()>& ready, std::chrono::steady_clock::time_point until) {
  const bool bounded = until != std::chrono::steady_clock::time_point::max();
  std::unique_lock<std::mutex> hold(mutex_);
  waiters_.fetch_add(1);
  waiters_.notify_all();
  bool done = false, late = false;
  while (!(done = ready()) && !late) {
    Queued q;
    if (Pool::get().take(this, q)) {
      hold.unlock();
      run_job(this, q.job);
      hold.lock();
      continue;
    }
    if (!bounded) changed_.wait(hold);
    else late = changed_.wait_until(hold, until) == std::cv_status::timeout;
  }
  waiters_.fetch_sub(1);
  return done;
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
