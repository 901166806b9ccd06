// A text per world and added object number, kept in the scene's tables for
// the scene script until its next compilation.
#include <cstdlib>
#include <cstring>

#include "scene/scene_run.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/objects_internal.h"

namespace {

// Replaces the text of slot n with a heap copy of text. The object must
// exist; a failed allocation leaves the slot empty and answers -1.
int32_t keep_text(char** table, CObject3D* o, int n, const char* text) {
  if (!o || !text || n < 0 || n >= QOR_SECONDARY_SLOTS) return builtins::FAILED;
  free(table[n]);
  table[n] = nullptr;
  size_t size = strlen(text) + 1;
  char* copy = static_cast<char*>(malloc(size));
  if (!copy) return builtins::FAILED;
  memcpy(copy, text, size);
  table[n] = copy;
  return builtins::DONE;
}

}  // namespace

int32_t script_set_object_text(Variable* v) {
  int n = v[0].value_int;
  return keep_text(str_objects, builtins::World(n), n, v[1].text);
}

int32_t script_set_object_added_text(Variable* v) {
  int n = v[0].value_int;
  return keep_text(str_objects_added, builtins::Added(n), n, v[1].text);
}
