#include "script/runtime/script_watchdog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

std::chrono::steady_clock::duration span(double seconds) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

ScriptWatchdog::ScriptWatchdog(void (*interrupt)()) : interrupt_(interrupt) {}

ScriptWatchdog::ScriptWatchdog(void (*interrupt)(), void (*service)(), double service_seconds)
    : interrupt_(interrupt), service_(service_seconds > 0 ? service : nullptr), service_period_(span(service_seconds)) {}

ScriptWatchdog::~ScriptWatchdog() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (schedstat_ >= 0) close(schedstat_);
}

// The second field of schedstat: nanoseconds the thread waited on a run
// queue. Read on either thread, from the descriptor of the armed caller.
long long ScriptWatchdog::ReadyTime() const {
  if (schedstat_ < 0) return -1;
  char text[96];
  const ssize_t n = pread(schedstat_, text, sizeof text - 1, 0);
  if (n <= 0) return -1;
  text[n] = 0;
  char* end = nullptr;
  std::strtoull(text, &end, 10);
  if (end == text) return -1;
  char* waited_end = nullptr;
  const unsigned long long waited = std::strtoull(end, &waited_end, 10);
  return waited_end == end ? -1 : static_cast<long long>(waited);
}

void ScriptWatchdog::Arm(double seconds) {
  std::lock_guard<std::mutex> hold(lock_);
  call_++;
  fired_ = false;
  // A call without a limit is still served.
  armed_ = seconds > 0 || service_;
  if (!armed_) return;
  const int tid = static_cast<int>(gettid());
  if (tid != schedstat_tid_) {
    if (schedstat_ >= 0) close(schedstat_);
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", tid);
    schedstat_ = open(path, O_RDONLY | O_CLOEXEC);
    schedstat_tid_ = schedstat_ >= 0 ? tid : 0;
  }
  ready_at_arm_ = seconds > 0 ? ReadyTime() : -1;
  started_ = std::chrono::steady_clock::now();
  deadline_ = seconds > 0 ? started_ + span(seconds) : std::chrono::steady_clock::time_point::max();
  if (!thread_.joinable()) {
    thread_ = std::thread(&ScriptWatchdog::Run, this);
    return;
  }
  // The thread is woken only when it would otherwise sleep past this
  // call's first service or its deadline. Hooks run thousands of times a
  // frame and return within microseconds: a thread still waiting on an
  // earlier call's time wakes then, finds this call (or none) armed and
  // times it from its own start, so waking it for every call would only
  // cost two context switches a call.
  const auto first = service_ ? std::min(started_ + service_period_, deadline_) : deadline_;
  if (first < wakes_at_) wake_.notify_all();
}

bool ScriptWatchdog::Disarm() {
  std::lock_guard<std::mutex> hold(lock_);
  armed_ = false;
  const bool fired = fired_;
  fired_ = false;
  return fired;
}

void ScriptWatchdog::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!stopping_) {
    if (!armed_) {
      wakes_at_ = std::chrono::steady_clock::time_point::max();
      wake_.wait(hold);
      continue;
    }
    const unsigned long call = call_;
    const auto ended = [&] { return stopping_ || !armed_ || call_ != call; };
    // The services of this call, each a period after the last, until its
    // deadline; the deadline moves on by the time the call stood ready to
    // run, and fires once the call has had its limit of its own time.
    auto next = started_ + service_period_;
    bool over = false;
    while (!over) {
      while (service_ && next < deadline_) {
        wakes_at_ = next;
        if (wake_.wait_until(hold, next, ended)) break;
        service_();
        next += service_period_;
      }
      wakes_at_ = deadline_;
      if (wake_.wait_until(hold, deadline_, ended)) break;
      const long long ready = ready_at_arm_ >= 0 ? ReadyTime() : -1;
      over = ready <= ready_at_arm_;
      if (!over) {
        deadline_ += std::chrono::nanoseconds(ready - ready_at_arm_);
        ready_at_arm_ = ready;
      }
    }
    if (!over) continue;
    fired_ = true;
    armed_ = false;
    if (interrupt_) interrupt_();
  }
}
