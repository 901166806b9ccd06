#include "script/runtime/hooks.h"

#include <cstdio>

EngineHooks engine_hooks;

void runtime_log(const char* line) {
  if (engine_hooks.log)
    engine_hooks.log(line);
  else
    fprintf(stderr, "%s\n", line);
}
