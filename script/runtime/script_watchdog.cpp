#include "script/runtime/script_watchdog.h"

ScriptWatchdog::ScriptWatchdog(void (*interrupt)()) : interrupt_(interrupt) {}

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
  armed_ = seconds > 0;
  if (!armed_) return;
  deadline_ = std::chrono::steady_clock::now() +
              std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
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
    if (wake_.wait_until(hold, deadline_, [&] { return stopping_ || !armed_ || call_ != call; })) continue;
    fired_ = true;
    armed_ = false;
    if (interrupt_) interrupt_();
  }
}
