#include "script/runtime/script_watchdog.h"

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
}

void ScriptWatchdog::Arm(double seconds) {
  std::lock_guard<std::mutex> hold(lock_);
  call_++;
  fired_ = false;
  // A call without a limit is still served.
  armed_ = seconds > 0 || service_;
  if (!armed_) return;
  started_ = std::chrono::steady_clock::now();
  deadline_ = seconds > 0 ? started_ + span(seconds) : std::chrono::steady_clock::time_point::max();
  if (!thread_.joinable()) thread_ = std::thread(&ScriptWatchdog::Run, this);
  wake_.notify_all();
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
      wake_.wait(hold);
      continue;
    }
    const unsigned long call = call_;
    const auto ended = [&] { return stopping_ || !armed_ || call_ != call; };
    if (service_) {
      // The services of this call, each a period after the last, until
      // its deadline.
      auto next = started_ + service_period_;
      while (next < deadline_ && !wake_.wait_until(hold, next, ended)) {
        service_();
        next += service_period_;
      }
      if (ended()) continue;
    }
    if (wake_.wait_until(hold, deadline_, ended)) continue;
    fired_ = true;
    armed_ = false;
    if (interrupt_) interrupt_();
  }
}
