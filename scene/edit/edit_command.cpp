// The frame of the scene-editing command interpreter: cleaning and cutting
// a line, the modified marks of its targets, the test sequence, and the
// numbered-command keys.
#include "scene/edit/edit_command.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "foundation/log.h"
#include "foundation/textbuf.h"
#include "foundation/textparse.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/edit/edit_command_tools.h"
#include "scene/preview_buffers.h"
#include "script/runtime/hooks.h"

GenerationParams PGActif;

namespace edit_ops {
bool (*GeneratorCommands)(EditCall&) = nullptr;
}  // namespace edit_ops

const char* const script_strings[] = {
#define X(text, name, undoable) text,
#include "scene/edit/edit_keys.inc"
#undef X
    nullptr};

bool EditWords::is(int k, const char* literal) const { return std::strcmp((*this)[k], literal) == 0; }

int script_getIdstr(const char* key) {
  for (int i = 0; script_strings[i]; i++)
    if (std::strcmp(script_strings[i], key) == 0) return i;
  return -666;
}

int test_undo_ok(int n) {
  static constexpr uint8_t kUndoable[] = {
#define X(text, name, undoable) undoable,
#include "scene/edit/edit_keys.inc"
#undef X
  };
  return n >= 0 && n < edit_key::COUNT ? kUndoable[n] : 0;
}

void MAJ(char* s) {
  for (; *s; s++)
    if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
}

void FORM(char* s) {
  if (!s[0]) return;
  if (s[1] == '_') {
    if (s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  } else if (s[0] >= 'A' && s[0] <= 'Z') {
    s[0] = static_cast<char>(s[0] - 'A' + 'a');
  }
  for (char* p = s + 1; *p; p++)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
}

int str_parse_space2(const char* text, EditWords& out) {
  out.words.clear();
  const auto add = [&out](const char* piece) {
    out.words.emplace_back(piece, std::min(std::strlen(piece), size_t(EDIT_WORD_MAX)));
  };
  if (!std::strchr(text, ' ')) {
    add(text);
    return 1;
  }
  int pos = 0;
  while (out.count() < EDIT_WORDS_MAX) {
    const char* piece = str_parse_char_prt(text, &pos, ' ');
    if (!piece) break;  // the end, or a piece over 256 characters
    add(piece);
  }
  return out.count();
}

CObject3D** ActiveTable(QOR& scene, int* count) {
  const bool added = TOGGLE_ADDED != 0;
  *count = std::clamp(added ? scene.nbAddedObjects : scene.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  return added ? scene.AddedObjects : scene.WorldObjects;
}

CObject3D* CurrentObject(QOR& scene) {
  int n = 0;
  CObject3D** table = ActiveTable(scene, &n);
  const int i = scene.SelectedObject;
  return i >= 0 && i < n ? table[i] : nullptr;
}

void ForEachTarget(QOR& scene, const std::function<void(CObject3D*)>& f) {
  if (!TOGGLE_SELECTION) {
    if (CObject3D* o = CurrentObject(scene)) f(o);
    return;
  }
  int n = 0;
  CObject3D** table = ActiveTable(scene, &n);
  n = std::min(n, int(sizeof WorldObjectSelected));
  for (int i = 0; i < n; i++)
    if (WorldObjectSelected[i] && table[i]) f(table[i]);
}

bool ReadInt(const char* word, int& v) {
  char* end = nullptr;
  const long n = std::strtol(word, &end, 10);
  if (end == word) return false;
  v = static_cast<int>(std::clamp<long>(n, INT_MIN, INT_MAX));
  return true;
}

void NotAvailable(const char* what) {
  // Each name is said once per process; the remembered names are bounded,
  // so a script sending endless unknown words does not grow them further.
  constexpr size_t kToldMax = 256;
  static std::set<std::string> told;
  if (told.size() >= kToldMax || !told.insert(what).second) return;
  const std::string msg = std::string("edit command not available yet: ") + what;
  qor::log_text("scene", qor::LogLevel::Warning, msg.c_str());
}

int script_command(char* line, QOR* scene) {
  if (!line || !scene) return 0;
  str_clean2(line);
  // The cleaning works in a 2,048-byte buffer: a longer line is cut.
  char cleaned[EDIT_LINE_MAX + 1];
  qor::str_copy(cleaned, line);
  EditWords words;
  str_parse_space2(cleaned, words);
  // Every line marks its targets, whether a command takes it or not.
  ForEachTarget(*scene, [](CObject3D* o) { o->Modified = 1; });
  EditCall call{*scene, words};
  if (KindAndModeCommands(call) || FaceSelectionCommands(call) || SortingCommands(call) || SelectionCommands(call) ||
      CentringCommands(call) || MarkEditCommands(call) || PartEditCommands(call) || ObjectSwitchCommands(call) ||
      RebuildCommands(call) || RefineCommands(call) || BooleanFractureCommands(call) || ObjectCreationCommands(call) ||
      ImportCommands(call) || ConversionCommands(call) || TextureCommands(call) || ShapeToolCommands(call) ||
      PlacementCommands(call) || AlignmentCommands(call) || GeneratorWordCommands(call) ||
      SceneLightAndLinkCommands(call) || SceneScalingCommand(call) || ExchangeCommand(call) ||
      (edit_ops::GeneratorCommands && edit_ops::GeneratorCommands(call)))
    return 1;
  // A line no named command took goes to the numbered commands; a line
  // whose command continued is unknown there, as a line of no command.
  const int number = script_getIdstr(words[1]);
  if (NumberedCommands(call, number) || TableCommands(call, number)) return 1;
  if (!call.continued && words[1][0]) NotAvailable(words[1]);
  return 0;
}
