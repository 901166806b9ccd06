// Text arguments written by the object built-ins, always within the
// variable's storage.
#include <cstring>

#include "scene/builtins/objects_internal.h"

namespace builtins {

TextDest TextOf(Variable& v) {
  if (!v.text || v.shared_text == SCRIPT_TEXT_LITERAL) return {};
  const int32_t cap = v.length > 0 ? v.length : static_cast<int32_t>(strlen(v.text)) + 1;
  return {v.text, cap};
}

bool PutText(TextDest d, const char* src) {
  if (!d.s || d.cap <= 0 || !src) return false;
  const size_t n = strlen(src);
  if (n >= static_cast<size_t>(d.cap)) return false;
  memmove(d.s, src, n + 1);
  return true;
}

}  // namespace builtins
