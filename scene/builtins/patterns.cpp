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
#include <cstdio>
#include <string>

#include "mesh/stroke_patterns.h"
#include "scene/builtins/modelling_rows.h"
#include "script/compiler/fault.h"
#include "script/runtime/builtin_kit.h"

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
};

}  // namespace

void PatternBuiltinsInstall() { qor::registry::bind_builtins(kRows); }
