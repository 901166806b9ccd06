#include "foundation/work_stop.h"

namespace qor {

namespace {

thread_local WorkStop* innermost = nullptr;

}  // namespace

WorkStop::WorkStop(WorkStopQuestion asked) : asked_(asked), outer_(innermost) { innermost = this; }

WorkStop::~WorkStop() { innermost = outer_; }

bool WorkStop::requested() {
  if (!seen_ && asked_ && asked_()) seen_ = true;
  return seen_;
}

bool WorkStopRequested() { return innermost && innermost->requested(); }

WorkStopQuestion CurrentWorkStopQuestion() { return innermost ? innermost->asked_ : nullptr; }

}  // namespace qor
