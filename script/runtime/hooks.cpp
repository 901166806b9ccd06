#include "script/runtime/hooks.h"

#include "script/runtime/script_globals.h"

EngineHooks engine_hooks;

bool runtime_logging() { return engine_hooks.log_switch && *engine_hooks.log_switch; }

void runtime_restart_frame() {
  if (engine_hooks.restart_frame_clock) engine_hooks.restart_frame_clock();
  LEVELEDIT_TIME_DT = 1.0f;
}
