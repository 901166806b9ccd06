// Reading another scene package's description and thumbnail: from a file
// that the current package embeds, or from disk through the path resolver.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/checked.h"
#include "formats/png.h"
#include "scene/qorheader.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/images.h"
#include "scene/builtins/scene_files.h"
#include "script/compiler/fault.h"
#include "script/runtime/script_paths.h"
#include "script/runtime/text_internal.h"

using namespace qor::rt;

namespace {

constexpr int BLANK_SIDE = 16;

IMAGE_DATAS blank_picture() {
  IMAGE_DATAS im;
  im.data = static_cast<unsigned char*>(calloc(BLANK_SIDE * BLANK_SIDE * 4, 1));
  im.width = im.height = im.data ? BLANK_SIDE : 0;
  return im;
}

bool peek_named(const char* name, bool scene_folder, SceneHeaderPeek& peek) {
  // A file the current package embeds under that name comes first.
  if (const QORFile* f = ActualScene ? ActualScene->LoadingInsideFile(name) : nullptr) {
    MemoryCursor c;
    msInit(c, f->data, f->size);
    ByteIn in = memory_in(c);
    return peek_scene_header(in, peek);
  }
  char path[4096];
  if (!ScriptResolvePath(path, sizeof path, scene_folder ? SCENE_FOLDER_PREFIX : nullptr, name)) return false;
  FILE* fp = fopen(path, "rb");
  if (!fp) return false;
  StdioCursor c;
  stdio_init(c, fp);
  ByteIn in = stdio_in(c);
  bool ok = peek_scene_header(in, peek);
  fclose(fp);
  return ok;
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

bool peek_scene_header(ByteIn& in, SceneHeaderPeek& out) {
  QORHeader h;
  if (!in.get(h)) return false;
  if (h.HasDescription) {
    if (!in.get(out.description, sizeof out.description)) return false;
    if (!memchr(out.description, 0, sizeof out.description)) return false;
  }
  if (!h.HasThumbnail) {
    out.thumbnail = blank_picture();
    return out.thumbnail.data != nullptr;
  }
  int32_t n = in.i32();
  if (in.failed || n < 0 || static_cast<uint64_t>(n) > in.remaining()) return false;
  std::vector<uint8_t> png(static_cast<size_t>(n));
  if (!in.get(png.data(), png.size())) return false;
  // A thumbnail that does not decode leaves the reader's stand-in picture.
  READ_PNG_FROM_MEM(png.data(), png.size(), &out.thumbnail, 0);
  if (out.thumbnail.data) return true;
  out.thumbnail = blank_picture();
  return out.thumbnail.data != nullptr;
}

int32_t script_qor_load_header(Variable* v) { return header_peek(v, true); }
int32_t script_qor_load_header_full_path(Variable* v) { return header_peek(v, false); }
