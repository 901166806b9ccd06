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
//
// The alphanumeric recogniser reads a line of handwriting from the same
// registered arrays: it cuts the segments at pen lifts, groups the pieces
// whose horizontal extents overlap into symbols and matches each symbol
// against 13 built-in hands of 73 symbols, loaded as patterns 0 to 948.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "mesh/stroke_patterns.h"
#include "scene/builtins/recognition/alnum_samples.h"
#include "scene/builtins/recognition/digit_samples.h"
#include "render/api/api.h"
#include "scene/builtins/recognition/modelling_rows.h"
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
  // The alphanumeric references: each pattern's shape codes and axes, and
  // whether patterns 0 .. 948 hold the built-in hands.
  st::ShapeCodes codes[kPatterns];
  CVector axes[kPatterns][2];
  bool alnum_ready = false;
  bool sequence_filter = true;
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
  State.alnum_ready = false;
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
  State.alnum_ready = false;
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

// ---- handwritten text

constexpr int32_t kAlnumPatterns = kAlnumSets * kAlnumSymbols;
static_assert(kAlnumPatterns <= kPatterns);
// A pen lift: the next segment starts farther than this from where the
// last one ended (script units); symbols overlap within this margin.
constexpr float kPenLift = 0.025f, kOverlapMargin = 5.0f;
constexpr float kAxisAgreement = 0.666f;

// The built-in hands into patterns 0 .. 948: histogram (proportional), the
// four codes and the two axes of every sample.
void load_alnum_references() {
  CVector starts[st::kMaxSegments], ends[st::kMaxSegments];
  st::Segment lines[st::kMaxSegments];
  int32_t first = 0;
  for (int32_t b = 0; b < kAlnumPatterns; b++) {
    const int32_t count = kAlnumLengths[b];
    for (int32_t i = 0; i < count && i < st::kMaxSegments; i++) {
      const float* q = kAlnumSegments[first + i];
      starts[i] = {q[0], q[1], 0};
      ends[i] = {q[2], q[3], 0};
    }
    first += count;
    const int32_t n = count < st::kMaxSegments ? count : st::kMaxSegments;
    st::Orientation2D(starts, ends, n, State.axes[b][0], State.axes[b][1]);
    int32_t bins[st::kBins];
    if (st::Histogram(starts, ends, n, State.test_lines, true, bins, lines))
      for (int k = 0; k < st::kBins; k++) State.shapes[b][k] = int16_t(bins[k]);
    st::SymbolCodes(starts, ends, n, State.codes[b], lines);
  }
  State.alnum_ready = true;
}

struct Range {
  int32_t first, end;
};

// The x extent of segments [r.first, r.end), widened by the overlap margin;
// an empty run gives an extent that overlaps nothing. The extent starts
// empty at the infinities, so that drawings past x = 10000 keep their own.
void x_extent(const CVector* s, const CVector* e, Range r, float& lo, float& hi) {
  lo = std::numeric_limits<float>::infinity(), hi = -lo;
  for (int32_t i = r.first; i < r.end; i++) {
    lo = std::fmin(lo, std::fmin(s[i].x, e[i].x));
    hi = std::fmax(hi, std::fmax(s[i].x, e[i].x));
  }
  lo -= kOverlapMargin, hi += kOverlapMargin;
}

// The symbols of nb segments: pieces cut at pen lifts (never between the
// first two segments), joined while their x extents overlap the symbol's.
// Empty when the drawing holds more pieces or symbols than a line of
// handwriting may.
constexpr size_t kMaxPieces = 1024, kMaxSymbols = 512;
std::vector<Range> symbols_of(const CVector* s, const CVector* e, int32_t nb) {
  std::vector<int32_t> starts{0};
  if (nb >= 3)
    for (int32_t j = 2; j < nb; j++) {
      const float dx = s[j].x - e[j - 1].x, dy = s[j].y - e[j - 1].y;
      if (std::sqrt(dx * dx + dy * dy) > kPenLift) starts.push_back(j);
      if (starts.size() > kMaxPieces) return {};
    }
  std::vector<Range> out;
  int32_t b = 0, a = 0;
  for (size_t p = 0; p < starts.size(); p++) {
    const int32_t c = p + 1 < starts.size() ? starts[p + 1] : nb;
    float plo, phi, slo, shi;
    x_extent(s, e, {a, c}, plo, phi);
    x_extent(s, e, {b, a}, slo, shi);
    if (!(plo <= shi && slo <= phi) && a != b) {
      out.push_back({b, a});
      b = a;
    }
    a = c;
  }
  out.push_back({b, nb});
  if (out.size() > kMaxSymbols) return {};
  return out;
}

bool vowel(char c) { return c && std::strchr("AEIOUY", c); }
bool consonant(char c) { return c && std::strchr("BCDFGHJKLMNPQRSTVWXZ", c); }
bool digit(char c) { return c >= '0' && c <= '9'; }
char capital(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The consonant pairs a letter sequence may hold.
bool allowed_pair(char l, char c) {
  static const char* const kPairs[] = {
      "BL", "BB", "BR", "BS", "BL", "BV", "CQ", "CH", "CL", "CR", "CC", "CN", "CS", "FS", "LS", "DD", "DR", "DN", "DT", "ND",
      "SD", "LD", "RD", "FF", "FL", "FR", "GL", "GN", "GR", "GG", "KH", "KR", "LL", "LT", "LP", "MM", "MP", "MS", "MB", "NN",
      "NS", "NT", "NG", "NC", "NQ", "NK", "PP", "PL", "PS", "PT", "PD", "DS", "PR", "PH", "PN", "RR", "RC", "RS", "RM", "RN",
      "RT", "RV", "RD", "RG", "RH", "SS", "SP", "SH", "SC", "ST", "SM", "TT", "TS", "TR", "TL", "TH", "VN", "WH"};
  for (const char* pair : kPairs)
    if (pair[0] == l && pair[1] == c) return true;
  return false;
}

// Whether c may follow the text recognised so far (not asked for the
// first symbol).
bool sequence_accepts(const std::string& text, char candidate) {
  const char c = capital(candidate);
  if (digit(c) || !State.sequence_filter || text.empty()) return true;
  const char L = capital(text.back());
  if (digit(L)) return true;
  if ((consonant(L) && vowel(c)) || (vowel(L) && consonant(c)) || (vowel(L) && vowel(c))) return true;
  if (text.size() == 1) return allowed_pair(L, c) || c == 'S';
  const char P = capital(text[text.size() - 2]);
  if (vowel(P)) return allowed_pair(L, c);
  if (P == 'M' || P == 'N') return allowed_pair(L, c) && L != c;
  return c == 'S';
}

bool format_allows(const char* fmt, int32_t k) {
  const std::string f = fmt ? fmt : "";
  if (f == "full") return true;
  if (f == "AZ") return k < 26;
  if (f == "AZ09") return k < 26 || (k >= 52 && k < 62);
  if (f == "AZaz") return k < 52;
  if (f == "AZaz09") return k < 62;
  return false;
}

// The character of symbol r: the reference pattern with the same codes and
// axes that scores lowest (the earliest among equal whole scores); 'A' when
// none qualifies.
char recognise(const CVector* s, const CVector* e, Range r, const char* fmt, const std::string& text) {
  const int32_t n = r.end - r.first;
  if (n <= 0 || n > st::kMaxSegments) return 'A';
  CVector a1, a2;
  st::Orientation2D(s + r.first, e + r.first, n, a1, a2);
  int32_t h[st::kBins];
  st::Segment lines[st::kMaxSegments];
  st::ShapeCodes codes;
  if (!st::Histogram(s + r.first, e + r.first, n, State.test_lines, true, h, lines) ||
      !st::SymbolCodes(s + r.first, e + r.first, n, codes, lines))
    return 'A';
  int32_t best = 100000;
  char winner = 'A';
  for (int32_t b = 0; b < kAlnumPatterns; b++) {
    const int32_t k = b % kAlnumSymbols;
    const st::ShapeCodes& ref = State.codes[b];
    if (ref.grossomodo != codes.grossomodo || (ref.inter != codes.inter && ref.inter2 != codes.inter2) ||
        std::abs(ref.inter3 - codes.inter3) > 1 || !format_allows(fmt, k) ||
        !sequence_accepts(text, kAlnumAlphabet[k]))
      continue;
    float score = 0;
    if (!st::Score(h, State.shapes[b], score) || !(score < float(best))) continue;
    if (!(dot(a1, State.axes[b][0]) > kAxisAgreement && dot(a2, State.axes[b][1]) > kAxisAgreement)) continue;
    best = trunc_to_int32(score);
    winner = kAlnumAlphabet[k];
  }
  return winner;
}

// The symbols of the first nb registered segments; false when the arrays
// are missing or short, nb is not positive, or the drawing holds too many
// pieces or symbols.
bool registered_symbols(int32_t nb, const CVector*& s, const CVector*& e, std::vector<Range>& symbols) {
  if (nb <= 0 || !registered(nb, s, e)) return false;
  symbols = symbols_of(s, e, nb);
  return !symbols.empty();
}

int32_t compare_alphanum(Variable* v, const char* fmt) {
  const qor::rt::TextOut out = qor::rt::text_out(v[1]);
  const CVector *s = nullptr, *e = nullptr;
  std::vector<Range> symbols;
  if (!out.ok() || !registered_symbols(v[0].value_int, s, e, symbols)) return FAILED;
  if (!State.alnum_ready) load_alnum_references();
  std::string text;
  for (const Range& r : symbols) text += recognise(s, e, r, fmt, text);
  qor::rt::set_text(out, text.c_str());
  return uint8_t(text.back());
}

int32_t script_recg_compare_alphanum(Variable* v) { return compare_alphanum(v, "AZ"); }
int32_t script_recg_compare_alphanum_format(Variable* v) {
  return v[2].text ? compare_alphanum(v, v[2].text) : FAILED;
}

int32_t script_recg_compare_alphanum_delsymbol(Variable* v) {
  const CVector *s = nullptr, *e = nullptr;
  std::vector<Range> symbols;
  if (!registered_symbols(v[0].value_int, s, e, symbols)) return FAILED;
  return symbols.back().first;
}

int32_t symbol_bound(Variable* v, bool end) {
  const CVector *s = nullptr, *e = nullptr;
  std::vector<Range> symbols;
  const int32_t key = v[1].value_int;
  if (!registered_symbols(v[0].value_int, s, e, symbols) || key < 0 || key >= int32_t(symbols.size())) return FAILED;
  return end ? symbols[size_t(key)].end : symbols[size_t(key)].first;
}

int32_t script_recg_alphanum_single_start(Variable* v) { return symbol_bound(v, false); }
int32_t script_recg_alphanum_single_end(Variable* v) { return symbol_bound(v, true); }

int32_t script_recg_alphanum_proba(Variable* v) {
  State.sequence_filter = v[0].value_int != 0;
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
    {"patternCompareAlphaNum", as_int<script_recg_compare_alphanum>},
    {"patternCompareFormattedAlphaNum", as_int<script_recg_compare_alphanum_format>},
    {"patternDeleteLastSymbol", as_int<script_recg_compare_alphanum_delsymbol>},
    {"patternAlphaNumSingleStart", as_int<script_recg_alphanum_single_start>},
    {"patternAlphaNumSingleEnd", as_int<script_recg_alphanum_single_end>},
    {"patternAlphaNumProba", as_int<script_recg_alphanum_proba>},
};

}  // namespace

void PatternBuiltinsInstall() { qor::registry::bind_builtins(kRows); }
