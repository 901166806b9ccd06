// The scene-editing command interpreter on any text: each line of the input
// is cut into words and run against a small scene of world and added
// objects. It must end, never read or write outside the lines, words or
// tables, keep the tables' counts within the tables with every entry below
// a count present and every entry past it empty, and leave every object's
// faces naming its own vertices. The first byte picks the editing mode:
// bit 0 vertex mode, bit 1 every other vertex tagged, bit 2 morph keys on
// the objects, bit 3 face selection mode.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#endif
#endif

#include "foundation/log.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_booleans.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_command_tools.h"
#include "scene/builtins/toolbox/toolbox.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/shaping.h"
#include "script/runtime/hooks.h"

namespace {

constexpr int kObjects = 4;
constexpr size_t kMaxLines = 64;

CObject3D* small_object(int i, unsigned mode) {
  auto* o = new CObject3D();
  o->Cube2(1.0f + float(i), 1.0f, 1.0f);
  o->Status = i % 3;
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].tag = (mode & 2) && v % 2 == 0 ? 1 : 0;
  if ((mode & 4) && o->AllocKeys(2))
    for (int k = 0; k < 2; k++)
      for (int v = 0; v < o->nVertices; v++) {
        o->Keys[k][v].Stok = o->Vertices[v].Stok;
        o->Keys[k][v].Norm = o->Vertices[v].Norm;
      }
  return o;
}

void fill(QOR& s, unsigned mode) {
  for (int i = 0; i < kObjects; i++) {
    s.WorldObjects[i] = small_object(i, mode);
    s.AddedObjects[i] = small_object(i + 1, mode);
  }
  s.VertexSelectionMode = mode & 1;
  s.FaceSelectionMode = (mode >> 3) & 1;
  s.nbWorldObjects = s.nbAddedObjects = kObjects;
  s.SelectedObject = 1;
  s.PreviousSelectedObject = 0;
  s.nbLinks = 0;
  TOGGLE_ADDED = TOGGLE_SELECTION = 0;
  std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
  PGActif = GenerationParams();
  // The generators' settings persist between commands: each input starts
  // from the defaults, and the shuffle of POPULATED stays short.
  BANK_OBJ_NUMBER = -1;
  POPULATED_numbers = 2, POPULATED_scale = 66, POPULATED_density = 10, POPULATED_seed = 0;
  POPULATED_SHUFFLE_LIMIT = int64_t(1) << 20;
  FRACTAL_DEPTH = 3, FRACTAL_NUMBERS = 10, FRACTAL_PERCENT = 66, FRACTAL_SEED = 0;
  SimiliVoronoiIterations = 3;
  SimiliVoronoiPatch = SimiliVoronoiPatchBroke = -1;
  BrokenNBTH = 2;
  // The shaping curve and its backup outlive a line too.
  SHAPING.Free();
  nbak = 0;
}

// A cloud map grows with its width times its depth, which the words give:
// past this many cells a line only costs time, so it is skipped.
constexpr long long kMaxCloudCells = 1 << 16;

bool cloud_too_large(const std::string& line) {
  EditWords w;
  str_parse_space2(line.c_str(), w);
  if (!w.is(1, "CLOUDS")) return false;
  int cols = 64, rows = 64;
  ReadInt(w[3], cols);
  ReadInt(w[4], rows);
  return (long long)cols * rows > kMaxCloudCells;
}

// BORDER SMOOTH and QUICK UNSEEN work on grids of a fixed size (512 x 512
// smoothed by a 49 x 49 window, 4096 x 4096 depths) whatever the object:
// under the sanitizers one such line takes seconds to tens of seconds and
// nothing in the words changes what it reads, so the lines are skipped
// (their suites cover them).
bool fixed_grid_word(const std::string& line) {
  EditWords w;
  str_parse_space2(line.c_str(), w);
  return (w.is(1, "BORDER") && w.is(2, "SMOOTH")) || (w.is(1, "QUICK") && w.is(2, "UNSEEN"));
}

// Every morph key holds one entry per vertex: a command that changes the
// vertex count and leaves the keys at their old size is caught on the line
// that did it, not by whichever later reader runs past them.
bool keys_sized(const CObject3D* o) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  for (int k = 0; k < o->nKeys && k < MESH_MAX_KEYS; k++)
    if (o->Keys[k] && __sanitizer_get_allocated_size(o->Keys[k]) < sizeof(CShortVertex) * size_t(o->nVertices))
      return false;
#endif
#endif
  (void)o;
  return true;
}

bool sound(const CObject3D* o) {
  if (o->nVertices < 0 || o->nFaces < 0 || !keys_sized(o)) return false;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    for (int v : {face.n0, face.n1, face.n2})
      if (v < 0 || v >= o->nVertices) return false;
  }
  return true;
}

// Copies, parts, merges and deletions change the counts; the entries past
// a count must be empty (a leak there is found by the leak checker too).
void check_and_empty(QOR& s) {
  for (const int n : {s.nbWorldObjects, s.nbAddedObjects})
    if (n < 0 || n > QOR_MAX_OBJECTS) abort();
  for (const bool added : {false, true}) {
    CObject3D* const* table = added ? s.AddedObjects : s.WorldObjects;
    const int n = added ? s.nbAddedObjects : s.nbWorldObjects;
    for (int i = n; i < QOR_MAX_OBJECTS && i < n + 8; i++)
      if (table[i]) abort();
  }
  if (s.nbLinks < 0 || s.nbLinks > QOR_MAX_LINKS) abort();
  for (const bool added : {false, true}) {
    CObject3D** table = added ? s.AddedObjects : s.WorldObjects;
    const int n = added ? s.nbAddedObjects : s.nbWorldObjects;
    for (int i = 0; i < n; i++) {
      if (!table[i] || !sound(table[i])) abort();
      table[i]->Free();
      delete table[i];
      table[i] = nullptr;
    }
  }
  s.nbWorldObjects = s.nbAddedObjects = 0;
}

// Subdivision multiplies faces with every line: past this many the rest of
// the input is skipped, so each run stays short under the sanitizers.
constexpr int kMaxFaces = 5000;

long scene_faces(const QOR& s) {
  long faces = 0;
  for (const bool added : {false, true}) {
    CObject3D* const* table = added ? s.AddedObjects : s.WorldObjects;
    const int n = added ? s.nbAddedObjects : s.nbWorldObjects;
    for (int i = 0; i < n; i++)
      if (table[i]) faces += table[i]->nFaces;
  }
  return faces;
}

bool grown_too_far(const QOR& s) { return scene_faces(s) > kMaxFaces; }

// CUT LOCAL tests every face of one object against every face of another
// and cuts each crossing face by every plane it meets, its pieces again by
// the next: on subdivided objects one line ran for over a minute under the
// sanitizers. Past this many faces in the scene the line is skipped (its
// suites cover it on larger meshes).
constexpr long kMaxCutFaces = 1500;

bool cut_too_large(const std::string& line, const QOR& s) {
  EditWords w;
  str_parse_space2(line.c_str(), w);
  return w.is(1, "CUT") && w.is(2, "LOCAL") && scene_faces(s) > kMaxCutFaces;
}

// TESSELATEBUMP multiplies the faces by four per level, up to six levels
// in one line: a line that would pass the face limit by more than one
// level's growth ends the input before it runs (under the sanitizers six
// levels of a tessellated cube took over three seconds).
bool bump_too_deep(const std::string& line, const QOR& s) {
  EditWords w;
  str_parse_space2(line.c_str(), w);
  if (!w.is(1, "TESSELATEBUMP")) return false;
  int levels = 1;
  ReadInt(w[2], levels);
  levels = std::clamp(levels, 1, 6);
  return scene_faces(s) << (2 * levels) > 4L * kMaxFaces;
}

// A fracture of 10 levels makes 2,047 cuts: under the sanitizers one such
// line outlasts the run's time. The fracture words run with counts of at
// most 3 levels here (the clamp to 10 has its own tests); a line with a
// larger number ends the input.
bool short_fracture(const std::string& line) {
  if (line.compare(0, 5, "BROKE") != 0) return true;
  EditWords w;
  str_parse_space2(line.c_str(), w);
  for (int k = 2; k <= w.count(); k++) {
    int n = 0;
    if (ReadInt(w[k], n) && n > 3) return false;
  }
  return true;
}

// The cutting alone: counts and word lengths within their bounds.
void check_cut(const std::string& line) {
  EditWords w;
  const int n = str_parse_space2(line.c_str(), w);
  if (n != w.count() || n < 0 || n > EDIT_WORDS_MAX) abort();  // 0 when the first piece is over-long
  for (const std::string& word : w.words)
    if (word.size() > size_t(EDIT_WORD_MAX)) abort();
}

}  // namespace

// Number words reach integer arithmetic: an overflow there stops the run
// as a finding instead of a line in the log.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;  // lines are short; longer inputs only add lines
  static QOR* scene = [] {
    qor::set_log_sink([](const char*, qor::LogLevel, const char*) {});  // the not-available lines say nothing here
    EditToolboxInstall();  // the generator, scatter and navigation words reach the toolbox
    return new QOR();
  }();
  if (size < 1) return 0;
  fill(*scene, data[0]);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t start = 0;
  for (size_t lines = 0; start <= text.size() && lines < kMaxLines; lines++) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    line = line.c_str();  // a line ends at its first zero byte, as a script text does
    check_cut(line);
    if (cloud_too_large(line) || fixed_grid_word(line) || cut_too_large(line, *scene)) {
      start = end + 1;
      continue;
    }
    if (!short_fracture(line) || bump_too_deep(line, *scene)) break;
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back(0);
    const int r = script_command(buf.data(), scene);
    if (r != 0 && r != 1) abort();
    for (const bool added : {false, true}) {
      CObject3D* const* table = added ? scene->AddedObjects : scene->WorldObjects;
      const int n = added ? scene->nbAddedObjects : scene->nbWorldObjects;
      for (int i = 0; i < n && i < QOR_MAX_OBJECTS; i++)
        if (table[i] && !keys_sized(table[i])) abort();
    }
    if (grown_too_far(*scene)) break;
    start = end + 1;
  }
  // An import left open ends with the input, as a batch's last line would.
  char close[] = "IMPORT3D CLOSE";
  script_command(close, scene);
  check_and_empty(*scene);
  return 0;
}
