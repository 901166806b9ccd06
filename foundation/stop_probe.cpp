#include "foundation/stop_probe.h"

namespace qor {

namespace {
thread_local StopProbe t_probe = nullptr;
thread_local bool t_asked = false;
}  // namespace

StopProbeScope::StopProbeScope(StopProbe probe) : savedProbe_(t_probe), savedAsked_(t_asked) {
  t_probe = probe;
  t_asked = false;
}

StopProbeScope::~StopProbeScope() {
  t_probe = savedProbe_;
  t_asked = savedAsked_;
}

bool StopAsked() {
  if (!t_asked && t_probe && t_probe()) t_asked = true;
  return t_asked;
}

StopProbe CurrentStopProbe() { return t_probe; }

}  // namespace qor
