// The frame of the scene-editing command interpreter: cleaning and cutting
// a line, the modified marks of its targets, the test sequence, and the
// numbered-command keys.
#include "scene/edit/edit_command.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <vector>

#include "foundation/log.h"
#include "foundation/textbuf.h"
#include "foundation/textparse.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/edit/edit_command_tools.h"
#include "scene/edit/edit_command_words.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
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

bool AppendCurrentWorldObject(QOR& scene, CObject3D* o) {
  const int n = scene.nbWorldObjects;
  if (n < 0 || n >= QOR_MAX_OBJECTS) return false;
  scene.WorldObjects[n] = o;
  scene.nbWorldObjects = n + 1;
  scene.NoteObjectSlot(n);
  scene.PreviousSelectedObject = scene.SelectedObject;
  scene.SelectedObject = n;
  TOGGLE_ADDED = 0;
  return true;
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

NumberRead ReadIntWord(const char* word, int& v) {
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(word, &end, 10);
  if (end == word) return NumberRead::None;
  if (errno == ERANGE || n < INT_MIN || n > INT_MAX) return NumberRead::Refused;
  v = static_cast<int>(n);
  return NumberRead::Number;
}

NumberRead ReadFloatWord(const char* word, float& v) {
  char* end = nullptr;
  const float f = std::strtof(word, &end);
  if (end == word) return NumberRead::None;
  if (!std::isfinite(f)) return NumberRead::Refused;
  v = f;  // a value below the float range reads as 0 or a denormal: finite
  return NumberRead::Number;
}

bool ReadInt(const char* word, int& v) { return ReadIntWord(word, v) == NumberRead::Number; }
bool ReadFloat(const char* word, float& v) { return ReadFloatWord(word, v) == NumberRead::Number; }

namespace {

// The argument words each command reads as floats, by its first word (and
// its second where that names the form): there a whole number past the int
// range is the float it is; in every other word it has no int value. ADD
// answers by its shape (AddShapeFloatWord).
struct FloatWords {
  const char* word1;
  const char* word2;  // null: any
  std::initializer_list<int> words;
};
const FloatWords kFloatWords[] = {
    {"SCALE", "MUL", {3}},
    {"MOVETO", nullptr, {2, 3, 4}},
    {"EULERS", nullptr, {2, 3, 4}},
    {"ADDLIGHT", nullptr, {4, 5, 6, 8, 9, 10, 12, 13, 15}},
    {"CREATETAG", nullptr, {2, 3, 4}},
    {"PLUME", nullptr, {2, 3, 4}},
    {"PLUME4", nullptr, {2, 3, 4}},
    {"MAPPERFULLSCENESCALING", nullptr, {2}},
    {"FULLSCENESCALING", nullptr, {3, 4, 5, 6}},
    {"ALTER", nullptr, {3}},
    {"TESSELATELENGTH", nullptr, {2}},
    {"TESSELATEROUND", nullptr, {2}},
    {"AMBIENT", nullptr, {2, 3, 4}},
    {"AMBIENTINTERIOR", nullptr, {2, 3, 4}},
    {"DAYLIGHT", nullptr, {2, 3, 4}},
    {"DAYLIGHTVECTOR", nullptr, {2, 3, 4}},
    {"LIGHTCOLOR", nullptr, {2, 3, 4}},
    {"LINK", nullptr, {6, 7, 8}},
    {"REFLECTALL", nullptr, {3}},
    {"REFLECT", nullptr, {4}},
    {"SCENEDISPLACE", nullptr, {2, 3, 4}},
    {"SHAPE", nullptr, {2, 3, 4}},
};

// The argument words that hold texts or are not read at all, by the
// command's first word (and its second where that names the form; 0 in
// `words`: every argument word): a number there is no int that loses its
// fraction.
const FloatWords kTextWords[] = {
    {"SETNAMES", nullptr, {0}},
    {"SELECTBYNAMES", nullptr, {2}},
    {"SELECTADDEDBYNAMES", nullptr, {2}},
    {"SELECTADDEDSTRICT", nullptr, {2}},
    {"SELECTADDEDBYSCRIPT", nullptr, {2}},
    {"SELECTADDEDBYSCRIPTLESS", nullptr, {2}},
    {"RENAME", nullptr, {3, 4}},
    {"LOADBANK", nullptr, {3, 4}},
    {"IMPORT3D", nullptr, {3}},
    {"ADDLIGHT", nullptr, {3, 7, 11, 14}},
    {"LINK", nullptr, {2, 5}},
    {"UNLINK", nullptr, {2}},
    {"FULLSCENESCALING", nullptr, {2, 7}},
    {"CLOUDS", nullptr, {2, 7}},
    {"GRID", nullptr, {2, 6}},
    {"DUPLICATE", nullptr, {2}},
    {"SORTING", nullptr, {2}},
    {"REDUCE", nullptr, {2, 3}},
};

// Whether the line's command reads word k by the list: the first entry of
// its word 1 (and form) decides.
bool listed_word(const FloatWords* list, size_t n, const EditWords& w, int k) {
  for (size_t i = 0; i < n; i++) {
    const FloatWords& f = list[i];
    if (w.is(1, f.word1) && (!f.word2 || w.is(2, f.word2)))
      return std::find(f.words.begin(), f.words.end(), k) != f.words.end() ||
             std::find(f.words.begin(), f.words.end(), 0) != f.words.end();
  }
  return false;
}

bool is_whole(const std::string& piece) {
  const size_t first = !piece.empty() && (piece[0] == '+' || piece[0] == '-') ? 1 : 0;
  return piece.size() > first && piece.find_first_not_of("0123456789", first) == std::string::npos;
}

// Why a whole piece of word k refuses the line; empty when it does not.
// `intWord`: the word is read as an int, where a fraction would be dropped.
std::string refused_piece(const std::string& piece, bool floatWord, bool intWord, const EditWords& w, int k) {
  const char* p = piece.c_str();
  char* end = nullptr;
  const float f = std::strtof(p, &end);
  // A whole piece ("nan", "-inf", "1e39"), or a number that a digit starts
  // ("1e39m"): a word such as "info" or "nano" is a name, not a number.
  const char* digit = p + (*p == '+' || *p == '-');
  const bool number_first = std::isdigit(static_cast<unsigned char>(*digit)) ||
                            (*digit == '.' && std::isdigit(static_cast<unsigned char>(digit[1])));
  if (end != p && (*end == 0 || number_first) && !std::isfinite(f)) return "the number " + piece + " has no finite value";
  // A whole number (a sign, then digits only) past the int range has no
  // value as an int; read as a float it is a float.
  int v = 0;
  if (!floatWord && is_whole(piece) && ReadIntWord(p, v) == NumberRead::Refused)
    return "the number " + piece + " is past the int range of its word";
  // A number with a fraction or an exponent where an int is read: "%d"
  // would keep the digits before the point and drop the rest.
  if (intWord && end != p && *end == 0 && number_first && !is_whole(piece))
    return CommandName(w) + " reads word " + std::to_string(k) + " as a whole number: " + piece + " is not one";
  return {};
}

}  // namespace

bool FloatWord(const EditWords& w, int k) {
  if (w.is(1, "ADD")) {
    char key[2 * EDIT_WORD_MAX + 8];
    std::snprintf(key, sizeof key, "%s %s", w[1], w[2]);
    return AddShapeFloatWord(script_getIdstr(key), k);
  }
  return listed_word(kFloatWords, std::size(kFloatWords), w, k);
}

std::string RefusedNumber(const EditWords& w) {
  for (int k = 2; k <= w.count(); k++) {
    const bool floatWord = FloatWord(w, k);
    const bool intWord = !floatWord && IsCommandWord(w[1]) && !listed_word(kTextWords, std::size(kTextWords), w, k);
    std::string piece;
    for (const char* c = w[k];; c++) {
      if (*c && !std::strchr(" ,()", *c)) {
        piece += *c;
        continue;
      }
      if (std::string why = refused_piece(piece, floatWord, intWord, w, k); !why.empty()) return why;
      piece.clear();
      if (!*c) break;
    }
  }
  return {};
}

namespace {

// The lines already told in this scene run. A LOOP may send the same batch
// every frame, so each line is said once per run; a new run (the scene's
// script started again, or ResetEditNotices) says them again. The
// remembered lines are bounded, so a script sending endless different
// lines does not grow them further.
struct ToldLines {
  std::set<std::string> lines;
  uint32_t run = 0;
};

ToldLines& told_lines() {
  static ToldLines told;
  return told;
}

// The line being run on this thread: whether its command chooses what the
// later lines act on, and how many refusals it has met (each counts, said
// or already told).
struct LineRefusals {
  bool choosing = false;
  int count = 0;
};
thread_local LineRefusals* g_line = nullptr;

constexpr const char* kNothingChosen = "; now no object is current or selected (SELECTED n makes object n current)";

void say_once(const std::string& msg) {
  constexpr size_t kToldMax = 256;
  ToldLines& told = told_lines();
  if (told.run != SceneRunNumber) ResetEditNotices();
  if (told.lines.size() >= kToldMax || !told.lines.insert(msg).second) return;
  qor::log_text("scene", qor::LogLevel::Warning, msg.c_str());
}

}  // namespace

void ResetEditNotices() {
  told_lines().lines.clear();
  told_lines().run = SceneRunNumber;
}

void NotAvailable(const char* what) { say_once(std::string("edit command not available yet: ") + what); }

void RefuseLine(const char* line, const char* why) {
  const bool choosing = g_line && g_line->choosing;
  if (g_line) g_line->count++;
  say_once(std::string("edit command refused: \"") + line + "\": " + why + (choosing ? kNothingChosen : ""));
}

bool ChoosesTargets(const EditWords& w) {
  // The selections, the table and mode switches, the light choice, the
  // conversions and the object-making ADD, DUPLICATE and CLOUDS (each
  // makes objects current or selected), and GETBANK, whose bank the ADD
  // OBJ lines copy.
  static const char* const kChoosing[] = {
      "SELECTED", "SELECTLIGHT", "WOS", "TOGGLE", "SETSEL", "GETBANK", "ADD", "DUPLICATE", "CLOUDS", "CONVERT",
      "CONVERT_TO_WORLD",
      "CONVERT_TO_ADDED", "CONVERT_TO_ADDED_FIRST", "SELECTBYNAMES", "SELECTADDEDBYNAMES", "SELECTBYTEXTURE",
      "SELECTADDEDBYTEXTURE", "SELECTADDEDSTRICT", "SELECTADDEDBYSCRIPT", "SELECTADDEDBYSCRIPTLESS",
      "SELECTADDEDWITHOUTSCRIPT", "SELECTADDEDBASE", "ALLWORLD", "ALLINTERIOR", "ALLADDED", "INVSELECTION"};
  return std::any_of(std::begin(kChoosing), std::end(kChoosing), [&w](const char* k) { return w.is(1, k); });
}

void ChooseNothing(QOR& scene) {
  scene.SelectedObject = scene.PreviousSelectedObject = -1;
  std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
  SelectedLight = -1;
}

namespace {

// "word 3", "words 2 and 3", "words 2, 3 and 4".
std::string word_span(int first, int last) {
  if (first == last) return "word " + std::to_string(first);
  std::string span = "words " + std::to_string(first);
  for (int k = first + 1; k < last; k++) span += ", " + std::to_string(k);
  return span + " and " + std::to_string(last);
}

// "A", "A or B", "A, B or C".
std::string one_of(const std::vector<std::string>& forms) {
  std::string out;
  for (size_t k = 0; k < forms.size(); k++)
    out += (k == 0 ? "" : k + 1 == forms.size() ? " or " : ", ") + forms[k];
  return out;
}

}  // namespace

std::string MissingNumber(const EditWords& w, const std::string& command, int first, int last, const char* what,
                          bool whole) {
  for (int k = first; k <= last; k++) {
    int i = 0;
    float f = 0;
    if (whole ? ReadInt(w[k], i) : ReadFloat(w[k], f)) continue;
    return command + " needs " + what + " as " + word_span(first, last) + (first < last ? ", separated by blanks" : "") +
           ": word " + std::to_string(k) + (w[k][0] ? " is not a number" : " is missing");
  }
  return {};
}

std::string CommandName(const EditWords& w) {
  const std::vector<std::string> forms = CommandForms(w[1]);
  const std::string key = std::string(w[1]) + " " + w[2];
  const bool form = std::find(forms.begin(), forms.end(), w[2]) != forms.end() || script_getIdstr(key.c_str()) >= 0;
  return form ? key : std::string(w[1]);
}

std::string ExtraWords(const EditWords& w, const std::string& command, int most, bool actsOnCurrent) {
  if (most <= 0 || w.count() <= most) return {};
  const int first = most + 1;
  std::string why = command + " reads no word after word " + std::to_string(most) + ": ";
  why += w.count() == first ? "word " + std::to_string(first) + " is one too many"
                            : word_span(first, w.count()) + " are too many";
  // One number after a command word that takes nothing more: the user
  // meant the object of that number, while the command acts on the
  // current one.
  int n = 0;
  if (actsOnCurrent && most == 1 && w.count() == 2 && is_whole(w[2]) && ReadInt(w[2], n))
    why += " (" + command + " acts on the current object: SELECTED " + std::to_string(n) + " first makes object " +
           std::to_string(n) + " the current one)";
  return why;
}

bool Refused(EditCall& c, const std::string& why) {
  if (!why.empty()) RefuseLine(c.line, why.c_str());
  return !why.empty();
}

std::string NoSuchObject(int number, bool added, int count) {
  const char* table = added ? "added" : "world";
  return "there is no " + std::string(table) + " object " + std::to_string(number) + " (the " + table +
         " table holds " + std::to_string(count) + ")";
}

std::string NoCurrentObject(bool added) {
  return std::string("there is no current ") + (added ? "added" : "world") + " object";
}

std::string NoSelectedObject(bool added) {
  return std::string("multiple selection is on and no ") + (added ? "added" : "world") +
         " object is selected (WOS k selects object k)";
}

std::string MissingTarget(QOR& scene) {
  const bool added = TOGGLE_ADDED != 0;
  if (!TOGGLE_SELECTION) return CurrentObject(scene) ? std::string() : NoCurrentObject(added);
  bool any = false;
  ForEachTarget(scene, [&any](CObject3D*) { any = true; });
  return any ? std::string() : NoSelectedObject(added);
}

std::string UnknownForm(const EditWords& w) {
  const std::vector<std::string> forms = CommandForms(w[1]);
  if (forms.empty() || std::find(forms.begin(), forms.end(), w[2]) != forms.end()) return {};
  const std::string word = w[1];
  if (!w[2][0])
    return word + " needs " + one_of(forms) + " as word 2" +
           (w.count() > 2 ? " (two blanks in a row make an empty word)" : "");
  return word + " takes " + one_of(forms) + " as word 2, not \"" + w[2] + "\"";
}

namespace {

// An object whose matrix is fixed (MATRIX_MODE_STORED, as the placement
// built-ins leave it) is drawn from M, while the commands move and turn it
// through Coo and Rot, which the selection brackets show. The placement of
// every such object is noted before a command runs; where the command
// changed it, the same change is carried into M afterwards, so that what
// is drawn and what the brackets show stay together.
struct FixedPlacement {
  CObject3D* const* entry;
  const CObject3D* object;
  CVector coo, rot;
};

void note_fixed(CObject3D* const* table, int count, std::vector<FixedPlacement>& out) {
  for (int i = 0; i < std::clamp(count, 0, QOR_MAX_OBJECTS); i++)
    if (const CObject3D* o = table[i]; o && o->Placed == MATRIX_MODE_STORED) out.push_back({&table[i], o, o->Coo, o->Rot});
}

bool same(const CVector& a, const CVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool near(const CMatrix& a, const CMatrix& b) {
  for (int k = 0; k < 16; k++)
    if (std::fabs(a.m[k] - b.m[k]) > 1e-5f * std::max(1.0f, std::fabs(b.m[k]))) return false;
  return true;
}

CMatrix without_translation(CMatrix m) {
  m.m[12] = m.m[13] = m.m[14] = 0;
  return m;
}

void follow_fixed(const std::vector<FixedPlacement>& noted) {
  for (const FixedPlacement& f : noted) {
    CObject3D* o = *f.entry;
    // A rebuilt or removed object is drawn from its own fields.
    if (o != f.object || o->Placed != MATRIX_MODE_STORED || (same(o->Coo, f.coo) && same(o->Rot, f.rot))) continue;
    CMatrix was;
    was.Id();
    was.RotationDegre(f.rot);
    was.Translation(f.coo);
    const CMatrix now = o->PlacementMatrix();
    if (near(o->M, was)) {
      o->M = now;  // the matrix the placement built-ins build
    } else {
      // A matrix of its own (physics, animation, a matrix row): the same
      // world change after it.
      const CMatrix change = was.Inverse4x4() * now;
      o->M = o->M * change;
      o->MR = o->MR * without_translation(change);
    }
    o->Modified = 1;
  }
}

// Why no command took the line: its word 1 is empty, UNDO, a command word
// written in small letters, or none at all.
std::string unknown_line(const EditWords& w) {
  const std::string word = w[1];
  if (word.empty()) return "word 1 is empty (a blank before the command word)";
  if (word == "UNDO")
    return "there is no undo: UNDO changes nothing and takes no command back (an edit log only drops an undoable "
           "line that UNDO follows when it is cleaned)";
  std::string upper = word;
  MAJ(upper.data());
  if (upper != word && IsCommandWord(upper.c_str())) return "command words are upper case: write " + upper;
  if (const std::string form = UnknownForm(w); !form.empty()) return form;
  if (script_getIdstr(word.c_str()) >= 0) return word + " is a numbered key with no command of its own";
  return word + " is no edit command";
}

// Why the line holds more words than its command reads, by the word
// table; empty when it does not, or when its command's own reader counts.
std::string too_many_words(const EditWords& w) {
  int most = 0;
  bool current = false;
  for (const EditWordEntry* e : LineCommands(w[1], w[2])) {
    const int reads = MostWords(*e, w[1]);
    if (reads == 0) return {};
    most = std::max(most, reads);
    const std::string on = e->acts_on;
    current = current || on.find("current") != std::string::npos || on.find("targets") != std::string::npos;
  }
  return ExtraWords(w, CommandName(w), most, current);
}

// What a table entry's command works on, by its "acts on": the targets
// (the selected objects under multiple selection, else the current
// object), the current object whatever the selection, the current object
// and only without multiple selection (under it the line is not the
// command's), or more than these.
enum class Works { Targets, Current, CurrentAlone, More };

Works works_on(const EditWordEntry& e) {
  static const char* const kTargets[] = {"targets", "selected or current", "selected objects or current object"};
  static const char* const kCurrent[] = {"current-checked", "current", "current object", "current object only"};
  static const char* const kAlone[] = {"current object, multiple selection off",
                                       "the current object, only without multiple selection"};
  const auto is = [&e](const char* on) { return std::strcmp(e.acts_on, on) == 0; };
  if (std::any_of(std::begin(kTargets), std::end(kTargets), is)) return Works::Targets;
  if (std::any_of(std::begin(kCurrent), std::end(kCurrent), is)) return Works::Current;
  if (std::any_of(std::begin(kAlone), std::end(kAlone), is)) return Works::CurrentAlone;
  return Works::More;
}

// Why the line's command has nothing to work on: it works on the targets
// or the current object alone and there are none. Empty when it has, or
// works on more. `ends`: whether the command ends the call (the line still
// counts as taken).
std::string no_target(QOR& scene, const EditWords& w, bool& ends) {
  const std::vector<const EditWordEntry*> commands = LineCommands(w[1], w[2]);
  if (commands.empty()) return {};
  bool targets = false;
  ends = true;
  for (const EditWordEntry* e : commands) {
    const Works on = works_on(*e);
    if (on == Works::More || (on == Works::CurrentAlone && TOGGLE_SELECTION)) return {};
    targets = targets || on == Works::Targets;
    ends = ends && std::strcmp(e->after, "ends") == 0;
  }
  if (!targets && TOGGLE_SELECTION) return CurrentObject(scene) ? std::string() : NoCurrentObject(TOGGLE_ADDED != 0);
  return MissingTarget(scene);
}

// The command tests in their order, then the numbered commands: 1 when
// one took the line.
int run_line(EditCall& call) {
  const EditWords& words = call.w;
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
  if (!call.continued && (words[1][0] || words.count() > 1)) RefuseLine(call.line, unknown_line(words).c_str());
  return 0;
}

// The line's refusals by its numbers, its words and its targets, then the
// line itself: 1 when a command took it. A number word with no value in
// its word's type, a word after the last one the command reads, or a
// command with none of the objects it works on refuses the whole line
// before it marks or changes anything.
int run_checked_line(QOR& scene, const EditWords& words, const char* cleaned) {
  std::string why = RefusedNumber(words);
  if (why.empty()) why = too_many_words(words);
  if (!why.empty()) {
    RefuseLine(cleaned, why.c_str());
    return 0;
  }
  bool ends = false;
  if (why = no_target(scene, words, ends); !why.empty()) {
    RefuseLine(cleaned, why.c_str());
    return ends ? 1 : 0;
  }
  // Every line marks its targets, whether a command takes it or not.
  ForEachTarget(scene, [](CObject3D* o) { o->Modified = 1; });
  EditCall call{scene, words, false, cleaned};
  std::vector<FixedPlacement> fixed;
  note_fixed(scene.WorldObjects, scene.nbWorldObjects, fixed);
  note_fixed(scene.AddedObjects, scene.nbAddedObjects, fixed);
  const int taken = run_line(call);
  follow_fixed(fixed);
  return taken;
}

}  // namespace

int script_command(char* line, QOR* scene) {
  if (!line || !scene) return 0;
  str_clean2(line);
  // The cleaning works in a 2,048-byte buffer: a longer line is cut.
  char cleaned[EDIT_LINE_MAX + 1];
  qor::str_copy(cleaned, line);
  EditWords words;
  str_parse_space2(cleaned, words);
  LineRefusals line_refusals{ChoosesTargets(words), 0};
  LineRefusals* const outer = g_line;
  g_line = &line_refusals;
  const int taken = run_checked_line(*scene, words, cleaned);
  g_line = outer;
  // A refused line that chooses what the later lines act on chooses
  // nothing: the lines after it are refused in turn, never carried out on
  // what an earlier line chose.
  if (line_refusals.choosing && line_refusals.count > 0) ChooseNothing(*scene);
  return taken;
}
