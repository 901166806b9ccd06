// Drawing recognition for scripts: a script registers two float arrays of
// its own (segment start points and end points, three floats per point),
// stores histograms of drawings as numbered patterns, scores a drawing
// against a pattern and counts a drawing's self-crossings.
//
// The registration keeps the arrays' names and looks them up in the running
// script at every call, so an array of a replaced program or a scene that
// has ended is never read; when either is not found, or holds fewer points
// than asked, the rows that read them answer -1. Pattern numbers outside
// 0 .. 2047, more than 256 segments, a drawing whose box has no width or
// height, a drawing with no sample in any bin and a test-line count that
// could pass the 16-bit bins are refused with -1 and nothing is written.
// The export writes C tables of a drawing into the running scene's folder;
// 72 built-in digit drawings load as patterns 0 to 71.
#include <cmath>
#include <cstdio>
#include <string>

#include "mesh/stroke_patterns.h"
#include "scene/builtins/digit_samples.h"
#include "render/api/api.h"
#include "scene/builtins/modelling_rows.h"
#include "scene/scene_run.h"
#include "script/compiler/fault.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/script_paths.h"

using namespace builtins;
namespace st = qor::strokes;

namespace {

constexpr int32_t kPatterns = 2048;
constexpr int32_t kDefaultTestLines = 2000;

struct PatternState {
  std::string start_name, end_name;
  st::Segment lines[st::kMaxSegments];
  int32_t nb = 0;
  int16_t shapes[kPatterns][st::kBins] = {};
  int16_t affect[kPatterns] = {};
  int32_t test_lines = kDefaultTestLines;
} State;

bool pattern_ok(int32_t n) { return n >= 0 && n < kPatterns; }

enum Arrays { MISSING, SHORT, FOUND };

// The registered arrays of the running script, each holding at least nb
// points.
Arrays find_arrays(int32_t nb, const CVector*& starts, const CVector*& ends) {
  if (State.start_name.empty() || State.end_name.empty()) return MISSING;
  Fonction* f = qor::rt::calling_function(nullptr);
  Variable* a = qor::rt::find_var(f, State.start_name.c_str());
  Variable* b = qor::rt::find_var(f, State.end_name.c_str());
  for (Variable* v : {a, b})
    if (!v || v->type != VAR_FLOAT_ARRAY || !v->data_float) return MISSING;
  for (Variable* v : {a, b})
    if (nb < 0 || qor::rt::array_elements(*v) < int64_t(nb) * 3) return SHORT;
  starts = reinterpret_cast<const CVector*>(a->data_float);
  ends = reinterpret_cast<const CVector*>(b->data_float);
  return FOUND;
}

bool registered(int32_t nb, const CVector*& starts, const CVector*& ends) { return find_arrays(nb, starts, ends) == FOUND; }

// arrays: whether both registered arrays exist, whatever their size.
bool histogram_of(int32_t nb, int32_t bins[st::kBins], bool& arrays) {
  const CVector *s = nullptr, *e = nullptr;
  const Arrays found = find_arrays(nb, s, e);
  arrays = found != MISSING;
  if (found != FOUND || nb > st::kMaxSegments) return false;
  st::Segment lines[st::kMaxSegments];
  if (!st::Histogram(s, e, nb, State.test_lines, false, bins, lines)) return false;
  for (int32_t i = 0; i < nb; i++) State.lines[i] = lines[i];
  State.nb = nb;
  return true;
}

int32_t script_recg_register(Variable* v) {
  Fonction* f = qor::rt::calling_function(nullptr);
  for (int k = 0; k < 2; k++) {
    Variable* a = qor::rt::find_var(f, v[k].text);
    if (a && a->type == VAR_FLOAT_ARRAY) (k == 0 ? State.start_name : State.end_name) = v[k].text;
  }
  return DONE;
}

int32_t script_recg_calculate(Variable* v) {
  const int32_t num = v[0].value_int, nb = v[1].value_int;
  if (!pattern_ok(num) || nb < 0 || nb > st::kMaxSegments) return FAILED;
  int32_t bins[st::kBins];
  bool arrays = false;
  if (!histogram_of(nb, bins, arrays)) return arrays ? FAILED : DONE;
  for (int k = 0; k < st::kBins; k++) State.shapes[num][k] = int16_t(bins[k]);
  return DONE;
}

int32_t script_recg_compare(Variable* v) {
  const int32_t num = v[0].value_int, nb = v[1].value_int;
  if (!pattern_ok(num) || nb < 0 || nb > st::kMaxSegments) return FAILED;
  int32_t bins[st::kBins];
  bool arrays = false;
  float score = 0;
  if (!histogram_of(nb, bins, arrays) || !st::Score(bins, State.shapes[num], score)) return FAILED;
  return int32_t(score);
}

int32_t script_recg_get(Variable* v) {
  const int32_t num = v[0].value_int;
  const qor::rt::TextOut out = qor::rt::text_out(v[1]);
  if (!pattern_ok(num) || !out.ok()) return FAILED;
  const int16_t* b = State.shapes[num];
  char text[64];
  snprintf(text, sizeof text, "%d %d %d %d %d", b[0], b[1], b[2], b[3], b[4]);
  qor::rt::set_text(out, text);
  return DONE;
}

int32_t script_recg_setaffect(Variable* v) {
  if (!pattern_ok(v[0].value_int)) return FAILED;
  State.affect[v[0].value_int] = int16_t(uint16_t(uint32_t(v[1].value_int) & 0xffff));
  return DONE;
}

int32_t script_recg_getaffect(Variable* v) { return pattern_ok(v[0].value_int) ? State.affect[v[0].value_int] : FAILED; }

int32_t script_recg_has_intersect(Variable* v) {
  const int32_t nb = v[0].value_int;
  const CVector *s = nullptr, *e = nullptr;
  if (!registered(nb < 0 ? 0 : nb, s, e) || nb > st::kMaxSegments) return FAILED;
  if (nb <= 0) return 0;
  return st::SelfCrossings(s, e, nb);
}

int32_t script_recg_setting(Variable* v) {
  if (v[0].value_int < 0 || v[0].value_int > st::kMaxTestLines) return FAILED;
  State.test_lines = v[0].value_int;
  return DONE;
}

// A file of the running scene's folder, as the resolver allows it.
bool scene_file(std::string& out, const std::string& name) {
  char path[4096];
  if (!ScriptResolvePath(path, sizeof path, str_directory_qor, name.c_str(), SCRIPT_PATH_SLASH)) return false;
  out = path;
  return true;
}

bool append_line(const std::string& path, const std::string& line) {
  FILE* f = fopen(path.c_str(), "ab");
  if (!f) return false;
  const bool wrote = fwrite(line.data(), 1, line.size(), f) == line.size();
  return fclose(f) == 0 && wrote;
}

// Writes the first nb registered segments as C tables of pattern num with
// value aff: the pattern file first, under a temporary name renamed once
// whole, then the include and registration lines of the two collecting
// files, so that those never name a pattern file that was not written.
int32_t script_recg_save(Variable* v) {
  const int32_t nb = v[0].value_int, num = v[1].value_int, aff = v[2].value_int;
  if (!pattern_ok(num) || nb < 0 || nb > st::kMaxSegments) return FAILED;
  const CVector *s = nullptr, *e = nullptr;
  if (!registered(nb, s, e)) return FAILED;
  float minx = 10000, miny = 10000, maxx = -10000, maxy = -10000;
  for (int32_t i = 0; i < nb; i++)
    for (const CVector* p : {&s[i], &e[i]}) {
      minx = std::fmin(minx, p->x);
      miny = std::fmin(miny, p->y);
      maxx = std::fmax(maxx, p->x);
      maxy = std::fmax(maxy, p->y);
    }
  const float m = std::fmax(maxx - minx, maxy - miny);
  if (nb > 0 && (!(m > 0) || !std::isfinite(m))) return FAILED;
  std::string header, proc, file;
  if (!scene_file(header, "fileheader.h") || !scene_file(proc, "fileheaderproc.h") ||
      !scene_file(file, "file_" + std::to_string(num) + ".h"))
    return FAILED;
  for (int32_t i = 0; i < nb; i++) {
    State.lines[i].start = {(s[i].x - minx) / m, (s[i].y - miny) / m, s[i].z};
    State.lines[i].end = {(e[i].x - minx) / m, (e[i].y - miny) / m, e[i].z};
  }
  std::string text;
  char row[256];
  snprintf(row, sizeof row, "int basedata_%d[2]={ %d, %d };\n", num, aff, nb);
  text += row;
  snprintf(row, sizeof row, "float vects_%d[%d][4]={\n", num, nb);
  text += row;
  for (int32_t i = 0; i < nb; i++) {
    const st::Segment& l = State.lines[i];
    snprintf(row, sizeof row, i + 1 < nb ? "{%3.3f,%3.3f,%3.3f,%3.3f},\n" : "{%3.3f,%3.3f,%3.3f,%3.3f}\n", l.start.x,
             l.start.y, l.end.x, l.end.y);
    text += row;
  }
  text += "};\n";
  const std::string temporary = file + ".tmp";
  FILE* f = fopen(temporary.c_str(), "wb");
  if (!f) return FAILED;
  const bool wrote = fwrite(text.data(), 1, text.size(), f) == text.size();
  if (fclose(f) != 0 || !wrote || std::rename(temporary.c_str(), file.c_str()) != 0) {
    std::remove(temporary.c_str());
    return FAILED;
  }
  char line[256];
  snprintf(line, sizeof line, "\t\t#include \"numbs/file_%d.h\"\n", num);
  if (!append_line(header, line)) return FAILED;
  snprintf(line, sizeof line, "\t\tregisterkey(%d,basedata_%d,vects_%d);\n", num, num, num);
  if (!append_line(proc, line)) return FAILED;
  return DONE;
}

// The 72 built-in digit drawings into patterns 0 to 71: each pattern's
// digit and its histogram (stretched, the current test-line count); 72.
// A drawing the histogram refuses keeps the pattern's old bins.
int32_t script_recg_setnumbers(Variable*) {
  CVector starts[st::kMaxSegments], ends[st::kMaxSegments];
  st::Segment lines[st::kMaxSegments];
  for (int32_t n = 0; n < kDigitSampleCount; n++) {
    const DigitSample& d = kDigitSamples[n];
    State.affect[n] = int16_t(d.value);
    const int32_t count = d.count < st::kMaxSegments ? d.count : st::kMaxSegments;
    for (int32_t i = 0; i < count; i++) {
      starts[i] = {d.vects[i][0], d.vects[i][1], 0};
      ends[i] = {d.vects[i][2], d.vects[i][3], 0};
    }
    int32_t bins[st::kBins];
    if (!st::Histogram(starts, ends, count, State.test_lines, false, bins, lines)) continue;
    for (int k = 0; k < st::kBins; k++) State.shapes[n][k] = int16_t(bins[k]);
  }
  return kDigitSampleCount;
}

// The last stroke given to a histogram, normalised to 0..1, drawn in black
// 5 pixels thick over the quarter of the surface next to the origin.
int32_t script_recg_drawlines(Variable*) {
  const float sx = float(Render.GetWidth() / 2), sy = float(Render.GetHeight() / 2);
  for (int32_t i = 0; i < State.nb; i++) {
    const st::Segment& l = State.lines[i];
    Drawlinestuff(l.start.x * sx, l.start.y * sy, l.end.x * sx, l.end.y * sy, 5, 5, 0, 0, 0, 1);
  }
  return DONE;
}

using qor::registry_rows::as_int;
constexpr qor::registry::BuiltinRow<IntCallback> kRows[] = {
    {"patternRegister", as_int<script_recg_register>},
    {"patternCalculate", as_int<script_recg_calculate>},
    {"patternCompare", as_int<script_recg_compare>},
    {"patternGet", as_int<script_recg_get>},
    {"patternSetAffect", as_int<script_recg_setaffect>},
    {"patternGetAffect", as_int<script_recg_getaffect>},
    {"patternHasIntersections", as_int<script_recg_has_intersect>},
    {"patternSetting", as_int<script_recg_setting>},
    {"patternSaveShape", as_int<script_recg_save>},
    {"patternSetNumbers", as_int<script_recg_setnumbers>},
    {"patternDrawlines", as_int<script_recg_drawlines>},
};

}  // namespace

void PatternBuiltinsInstall() { qor::registry::bind_builtins(kRows); }
