#include "scene/edit/edit_stop.h"

#include "foundation/log.h"
#include "script/compiler/program.h"

bool EditStopRequested() { return ScriptCallInterrupted() || ScriptInterruptRequested(); }

void EditGaveUp(const char* line, const char* what) {
  qor::log("scene", qor::LogLevel::Warning, "edit command stopped: \"%s\": the run was asked to end; %s", line, what);
}
