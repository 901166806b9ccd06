#include "scene/edit/edit_stop.h"

#include "foundation/log.h"
#include "scene/scene_run.h"
#include "script/compiler/program.h"

bool EditStopRequested() {
  // A quit the call has not yet seen counts as soon as it is asked for.
  ScriptEndCallOnQuit();
  return ScriptCallInterrupted() || ScriptInterruptRequested();
}

void EditGaveUp(const char* line, const char* what) {
  qor::log("scene", qor::LogLevel::Warning, "edit command stopped: \"%s\": the run was asked to end; %s", line, what);
}
