#include "scene/script_host.h"

// The script runtime's compile and run sequence is not in this build yet:
// every compile is refused with that reason, so no script runs.
ScriptHostResult script_host_compile(const char*) {
  ScriptHostResult r;
  r.diagnostics = "the script compile driver is not available in this build\n";
  return r;
}
void script_host_reinit(Program*) {}
Fonction* script_host_function(Program*, ScriptEntry) { return nullptr; }
void script_host_run(Program*, ScriptEntry) {}
void script_host_wait_parallels(Program*) {}
void script_host_release(Program*) {}
void script_host_call(Fonction*) {}
