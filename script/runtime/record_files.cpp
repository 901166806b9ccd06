// The record files' byte ends over script file handles.
#include "script/runtime/record_io.h"

namespace qor::rt {

// The script file table is not part of this tree yet: no handle is open.
bool handle_in(int32_t, ByteIn&) { return false; }
bool handle_out(int32_t, ByteOut&) { return false; }

}  // namespace qor::rt
