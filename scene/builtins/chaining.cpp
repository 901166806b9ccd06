// Scene chaining (the next scene asked for, the player stopped), the names
// of the running and previous scenes, the sizes of the secondary surfaces
// and whole-buffer compression of script texts with zlib.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/log.h"
#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_paths.h"
#include "script/runtime/builtin_kit.h"
#include "script/compiler/fault.h"
#include "script/compiler/program.h"

namespace {

constexpr int32_t kFirstSurface = 50038;  // script number of secondary surface 0
constexpr int kMaxSurfaceSide = 16384;
constexpr int kCompressLevel = 1;

// The render API's slot of a script surface number; -1 outside 50038..50061.
int surface_slot(int32_t nt) {
  const int64_t slot = int64_t(nt) - kFirstSurface;
  return slot >= 0 && slot < API_SECONDARY ? int(slot) : -1;
}

// A script text read as `size` bytes: null when it holds fewer.
const char* source_bytes(const Variable& v, int32_t size) {
  return v.text && size <= qor::rt::text_capacity(v) ? v.text : nullptr;
}

}  // namespace

int32_t script_execute_qor(Variable* v) {
  const char* name = v[0].text;
  if (!name) return builtins::FAILED;
  if (executeqorfunc) {
    // The script's own handler takes the request at once; nothing is loaded.
    std::memcpy(PreviousNameOfQOR, loadanotherqor, sizeof loadanotherqor);
    qor::rt::set_text({loadanotherqor, int32_t(sizeof loadanotherqor)}, name);
    RunScriptHook(executeqorfunc);
    return builtins::DONE;
  }
  // The next scene lies in the running scene's folder: a name that leaves
  // it (an absolute path, a ".." step) or does not fit is refused.
  char path[QOR_PATH_SIZE];
  if (!ScriptResolvePath(path, sizeof path, ScriptSceneRoot(), name, SCRIPT_PATH_SLASH)) {
    qor::log("scene", qor::LogLevel::Error, "executeQOR(\"%s\"): not a scene file in the scene's folder", name);
    return builtins::FAILED;
  }
  std::memcpy(qor_file_to_load, path, sizeof path);
  load_another_qor = 1;
  base_qor_variable = 0;
  return builtins::DONE;
}

int32_t script_cmp_execute_qor(Variable* v) {
  return v[0].text && std::strcmp(loadanotherqor, v[0].text) == 0 ? 1 : 0;
}

int32_t script_get_name_qor(Variable* v) {
  qor::rt::set_text(qor::rt::text_out(v[0]), NameOfQOR);
  return builtins::DONE;
}

int32_t script_get_name_previous_qor(Variable* v) {
  qor::rt::set_text(qor::rt::text_out(v[0]), PreviousNameOfQOR);
  return builtins::DONE;
}

// No scene module is ever set here: each of these ends the player.
int32_t script_stop_qor(Variable*) {
  load_another_qor = STOP_PLAYER_REQUEST;
  return builtins::DONE;
}

// A running scene module is asked to stop (the main loop leaves that
// request alone); without one the player stops.
int32_t script_stop_module(Variable*) {
  load_another_qor = SCENEMODULE ? STOP_MODULE_REQUEST : STOP_PLAYER_REQUEST;
  return builtins::DONE;
}

// Toggle 0 stops the key-frame playback of the running scene's camera and
// objects (the clock goes on); any other value lets it move them again.
int32_t script_activate_anim(Variable* v) {
  QOR* scene = &builtins::ActiveScene();
  scene->AnimationStopped = v[0].value_int == 0 ? 1 : 0;
  return builtins::DONE;
}

int32_t script_is_base_qor(Variable*) { return builtins::ActingScene() == &Scene ? base_qor_variable : 0; }

int32_t script_get_secondary_surface_width(Variable* v) {
  const int slot = surface_slot(v[0].value_int);
  return slot < 0 ? builtins::FAILED : Render.SecondaryWidth[slot];
}

int32_t script_get_secondary_surface_height(Variable* v) {
  const int slot = surface_slot(v[0].value_int);
  return slot < 0 ? builtins::FAILED : Render.SecondaryHeight[slot];
}

int32_t script_setup_secondary_surface(Variable* v) {
  const int slot = surface_slot(v[0].value_int);
  const int32_t w = v[1].value_int, h = v[2].value_int;
  if (slot < 0 || w <= 0 || h <= 0 || w > kMaxSurfaceSide || h > kMaxSurfaceSide) return builtins::FAILED;
  Render.cleanRenderTexture(slot);
  Render.setupRenderTexture(slot, w, h);
  return builtins::DONE;
}

// The compressed length; 0 for nothing to compress; -1 when the source
// holds fewer bytes than asked, zlib fails or the stream does not fit the
// destination text (which is then left alone).
static_assert(SECONDARY_SURFACES == API_SECONDARY);
int32_t ResizeWidthHeightSecondarySurfaceBase[SECONDARY_SURFACES][2] = {};

void RecordSecondarySurfaceDefaults() {
  for (int i = 0; i < API_SECONDARY; i++) {
    ResizeWidthHeightSecondarySurfaceBase[i][0] = Render.SecondaryWidth[i];
    ResizeWidthHeightSecondarySurfaceBase[i][1] = Render.SecondaryHeight[i];
  }
}

// Surfaces whose size a script changed go back to their start size; the
// others are left as they are.
int32_t script_restore_secondary_surfaces(Variable*) {
  for (int i = 0; i < Render.SecondaryCount && i < API_SECONDARY; i++) {
    const int32_t w = ResizeWidthHeightSecondarySurfaceBase[i][0], h = ResizeWidthHeightSecondarySurfaceBase[i][1];
    if (w <= 0 || h <= 0 || (Render.SecondaryWidth[i] == w && Render.SecondaryHeight[i] == h)) continue;
    Render.cleanRenderTexture(i);
    Render.setupRenderTexture(i, w, h);
  }
  return builtins::DONE;
}

// The running script's function of that name takes the scene-change
// requests of executeQOR from now on; a name the script does not define
// leaves the handler as it was and answers -1.
int32_t script_set_execute_qor(Variable* v) {
  Fonction* running = function_in_execution;
  if (!running || !v[0].text) return builtins::FAILED;
  Fonction* f = running->FonctionAt(running->QuelleFonctionUtilisateur(v[0].text));
  if (!f) return builtins::FAILED;
  executeqorfunc = f;
  return builtins::DONE;
}

int32_t script_compress(Variable* v) {
  const int32_t size = v[1].value_int;
  if (size <= 0) return 0;
  const char* src = source_bytes(v[0], size);
  const qor::rt::TextOut dest = qor::rt::text_out(v[2]);
  if (!src || !dest.ok()) return builtins::FAILED;
  uLongf n = compressBound(uLong(size));
  std::vector<Bytef> packed(n);
  if (compress2(packed.data(), &n, reinterpret_cast<const Bytef*>(src), uLong(size), kCompressLevel) != Z_OK ||
      n > uLongf(dest.cap))
    return builtins::FAILED;
  std::memcpy(dest.s, packed.data(), n);
  return int32_t(n);
}

// 1 with `size` bytes written (zeros past a shorter stream); 0 for nothing
// to read; -1 when the source holds fewer bytes than asked, `size` does
// not fit the destination or the stream is damaged or longer than `size`
// (the destination is then left alone).
int32_t script_uncompress(Variable* v) {
  const int32_t packed = v[1].value_int, size = v[2].value_int;
  if (packed <= 0) return 0;
  const char* src = source_bytes(v[0], packed);
  const qor::rt::TextOut dest = qor::rt::text_out(v[3]);
  if (!src || !dest.ok() || size <= 0 || size > dest.cap) return builtins::FAILED;
  std::vector<Bytef> out(size_t(size), 0);
  uLongf n = uLongf(size);
  if (uncompress(out.data(), &n, reinterpret_cast<const Bytef*>(src), uLong(packed)) != Z_OK) return builtins::FAILED;
  std::memcpy(dest.s, out.data(), out.size());
  return 1;
}
