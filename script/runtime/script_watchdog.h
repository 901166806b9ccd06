#pragma once
// A watchdog over the calls the engine makes into a script (OPEN, LOOP,
// CLOSE and the drawing hooks). The calls run on the main thread, so a hook
// that never returns would freeze the window: a thread of the watchdog's
// own times each call and, past the limit, asks the script system to end
// it. The caller then learns that the call was stopped and stops running
// the script, so the main loop (event pump, close button, drawing) goes on.
// Until then the watchdog can also ask, at a fixed period, for a service
// (the window's event pump) from inside the running call.
// The limit is the call's own time: running or waiting (a script's pause
// counts), but not the time its thread stood ready while other processes
// had the processors, so a loaded machine does not end a call that would
// have finished in time on its own. Where the kernel does not tell that
// time, the limit is wall-clock time.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class ScriptWatchdog {
 public:
  // `interrupt` is called on the watchdog's thread when a call runs past
  // the limit; it must only set state that the running call polls.
  explicit ScriptWatchdog(void (*interrupt)());
  // `service` is also called on the watchdog's thread, every
  // `service_seconds` while a call runs, the first time that long after it
  // started; the same rule holds for it.
  ScriptWatchdog(void (*interrupt)(), void (*service)(), double service_seconds);
  ~ScriptWatchdog();  // stops and joins the thread
  ScriptWatchdog(const ScriptWatchdog&) = delete;
  ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

  // A call starts and may run `seconds` (0 or less: no limit; it is
  // still served).
  // The thread starts with the first armed call.
  void Arm(double seconds);
  // The call returned; true when the watchdog had asked for it to end.
  bool Disarm();

 private:
  void Run();
  long long ReadyTime() const;
  void (*interrupt_)();
  void (*service_)() = nullptr;
  std::chrono::steady_clock::duration service_period_{};
  std::mutex lock_;
  std::condition_variable wake_;
  std::thread thread_;
  std::chrono::steady_clock::time_point started_{}, deadline_{};
  // When the thread's present wait ends (max while it waits for a call).
  std::chrono::steady_clock::time_point wakes_at_ = std::chrono::steady_clock::time_point::max();
  // The calling thread's time spent ready to run, as the kernel counts it
  // (/proc/thread-self/schedstat, kept open); -1 when it cannot be read.
  int schedstat_ = -1;
  int schedstat_tid_ = 0;
  long long ready_at_arm_ = -1;
  unsigned long call_ = 0;  // which call is armed, so a late timer hits no later call
  bool armed_ = false;
  bool fired_ = false;
  bool stopping_ = false;
};
