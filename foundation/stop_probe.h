#pragma once
// Whether the long work running on this thread should give up now. A
// caller that can be asked to end (an edit command in a script call) sets
// its probe for the work it runs on a thread with a StopProbeScope; the
// loops below it (a weld, a cut) ask StopAsked every few thousand steps and
// cut their work short, leaving a result that is sound but not finished.
// The caller then sees the request itself and throws that result away.
//
// Once the probe has said yes, StopAsked keeps saying so on that thread
// until the scope ends, so every later step agrees without asking again.
// Without a scope nothing asks the work to end.
namespace qor {

using StopProbe = bool (*)();

class StopProbeScope {
 public:
  explicit StopProbeScope(StopProbe probe);
  ~StopProbeScope();
  StopProbeScope(const StopProbeScope&) = delete;
  StopProbeScope& operator=(const StopProbeScope&) = delete;

 private:
  StopProbe savedProbe_;
  bool savedAsked_;
};

bool StopAsked();
// The probe of this thread's scope (null when none), for work the thread
// hands to workers of its own: they ask it through a StopProbeScope.
StopProbe CurrentStopProbe();

}  // namespace qor
