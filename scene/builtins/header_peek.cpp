// Reading another scene package's description and thumbnail: from a file
// that the current package embeds, or from disk through the path resolver.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/checked.h"
#include "scene/builtins/object_lookup.h"
#include "scene/qorheader.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/images.h"
#include "scene/builtins/scene_files.h"
#include "script/compiler/fault.h"
#include "script/runtime/script_paths.h"
#include "script/runtime/builtin_kit.h"

using namespace qor::rt;

namespace {

bool peek_named(const char* name, bool scene_folder, SceneHeaderPeek& peek) {
  // A file the current package embeds under that name comes first.
  if (const QORFile* f = builtins::ActingScene() ? builtins::ActingScene()->LoadingInsideFile(name) : nullptr) {
    MemoryCursor c;
    msInit(c, f->data, f->size);
    ByteIn in = memory_in(c);
    return peek_scene_header(in, peek);
  }
  char path[4096];
  if (!ScriptResolvePath(path, sizeof path, scene_folder ? SCENE_FOLDER_PREFIX : nullptr, name)) return false;
  return peek_scene_file(path, peek);
}

// 1 when read; 0 when the variable is missing or no text, the slot is
// outside the table, or the package cannot be found or read whole.
int32_t header_peek(Variable* v, bool scene_folder) {
  Variable* dst = find_var(function_in_execution, v[2].text);
  if (!dst || dst->type != VAR_TEXT || !v[0].text) return 0;
  int32_t img = v[1].value_int;
  if (!qor::in_range(img, SCRIPT_IMAGES)) return 0;
  SceneHeaderPeek peek;
  if (!peek_named(v[0].text, scene_folder, peek)) return 0;
  set_text(text_out(*dst), peek.description);
  script_image_store(img, peek.thumbnail);
  return 1;
}

}  // namespace

int32_t script_qor_load_header(Variable* v) { return header_peek(v, true); }
int32_t script_qor_load_header_full_path(Variable* v) { return header_peek(v, false); }
