// The edit command batch and the scene clean. A script collects command
// lines of the scene-editing language into a batch of 512 lines of at most
// 127 characters, runs the batch on ActualScene, and forgets it; SceneClean
// empties ActualScene but for the kinds of content the script keeps.
//
// Running a batch hands each line to the scene-editing command interpreter
// through ScriptEditCommand (tests put their own there).
#include <cstring>

#include "foundation/log.h"
#include "foundation/textbuf.h"
#include "render/api/api.h"
#include "render/api/texture_slots.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_stop.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "scene/settings.h"
#include "script/compiler/program.h"
#include "script/runtime/hooks.h"

namespace {

constexpr int kBatchLines = 512;
constexpr int kBatchLine = 128;  // bytes of a slot, its end included
constexpr int kWhiteSide = 128;

char script_panel_command[kBatchLines][kBatchLine];
int32_t nscript_panel_commands = 0;
int boxes_from = 0;  // the first added object a batch run made

void boxes_of_new_objects(QOR* s) { s->BoxesAdded(boxes_from); }

// Appends one line; false when the batch is full or the line too long.
bool add_line(const char* s, size_t n) {
  if (nscript_panel_commands >= kBatchLines || n >= kBatchLine) return false;
  std::memcpy(script_panel_command[nscript_panel_commands], s, n);
  script_panel_command[nscript_panel_commands++][n] = 0;
  return true;
}

// The interpreter cleans the line it gets in place; it gets a copy, so the
// stored line stays as it was added.
void run_command(const char* line, QOR& scene) {
  char copy[kBatchLine];
  qor::str_copy(copy, line);
  script_command(copy, &scene);
}

// The generation style and position mode that STYLE and POS commands set
// last only for the batch that sets them.
void reset_generation_params() { PGActif = GenerationParams(); }

}  // namespace

int32_t tag_preserve1 = 1, tag_preserve2 = 1, tag_preserve3 = 1, tag_preserve4 = 1, tag_preserve5 = 1;
void (*ScriptEditCommand)(const char* line, QOR& scene) = run_command;

int32_t script_panel_genscriptclean(Variable*) {
  nscript_panel_commands = 0;
  reset_generation_params();
  return 0;
}

// A text without a line feed is one line as it stands; otherwise every
// non-empty line, its leading tabs, line feeds and spaces skipped. A line
// the batch cannot take answers -1 (the lines before it stay).
int32_t script_panel_genscriptaddop(Variable* v) {
  const char* op = v[0].text ? v[0].text : "";
  if (!std::strchr(op, '\n')) return add_line(op, std::strlen(op)) ? 0 : -1;
  const char* p = op;
  while (*p) {
    while (*p == '\t' || *p == '\n' || *p == ' ') p++;
    const char* e = std::strchr(p, '\n');
    const size_t n = e ? static_cast<size_t>(e - p) : std::strlen(p);
    if (n > 0 && !add_line(p, n)) return -1;
    p += n;
    if (*p == '\n') p++;
  }
  return 0;
}

int32_t script_panel_genscriptdo2(Variable*) {
  QOR* s = ActualScene;
  if (!s) return 0;
  const int before = s->nbAddedObjects;
  for (int i = 0; i < nscript_panel_commands; i++) {
    // A run asked to end runs no more lines: the script call ends with
    // the batch.
    if (EditStopRequested()) {
      qor::log("scene", qor::LogLevel::Warning, "edit batch stopped: the run was asked to end; %d of its %d lines not run",
               nscript_panel_commands - i, nscript_panel_commands);
      break;
    }
    ScriptEditCommand(script_panel_command[i], *s);
  }
  reset_generation_params();
  // The new objects' boxes group them by light: a secondary scene's own
  // lights stand in for the render API's while they are computed.
  if (s->nbAddedObjects != before) {
    boxes_from = before;
    if (s == &Scene) boxes_of_new_objects(s);
    else secondary::WithSceneLights(s, boxes_of_new_objects);
  }
  runtime_restart_frame();
  return 0;
}

int32_t script_sceneclean(Variable* v) {
  QOR* s = ActualScene;
  if (!s) return 0;
  int32_t* keep[5] = {&tag_preserve1, &tag_preserve2, &tag_preserve3, &tag_preserve4, &tag_preserve5};
  for (int k = 0; k < 5; k++) *keep[k] = v[k].value_int;
  // The shadow-baking switch, which the lighting's buffer build reads, goes
  // back to its default, as a load leaves it.
  s->ShadowBaking = 0;
  s->SetParams(QOR_PRECALC_MODE_666);
  SCENE_CALCULATED = 0;
  // A switch of 1 frees that kind; any argument but 0 keeps it.
  auto frees = [](int32_t arg) { return arg == 0 ? 1 : 0; };
  s->CleanFlags[QOR_CLEAN_WORLD] = frees(v[0].value_int);
  s->CleanFlags[QOR_CLEAN_ADDED] = frees(v[1].value_int);
  s->CleanFlags[QOR_CLEAN_VEGETALS] = frees(v[2].value_int);
  s->CleanFlags[QOR_CLEAN_TEXTURES] = frees(v[3].value_int);
  s->CleanFlags[QOR_CLEAN_LIGHTS] = frees(v[4].value_int);
  s->Clean();
  for (int32_t& f : s->CleanFlags) f = 1;
  if (s->RenderApi) s->RenderApi->ReleaseLightmaps();
  InitTextureZero(0, kWhiteSide);
  s->SelectedObject = -1;
  s->LastSelectedObject = -1;
  ForgetPreviewPicks();
  s->ComputeLighting = 0;
  return 0;
}

int32_t ScriptBatchLines() { return nscript_panel_commands; }
const char* ScriptBatchLine(int i) {
  return i >= 0 && i < nscript_panel_commands ? script_panel_command[i] : nullptr;
}
