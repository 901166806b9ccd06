// Text fields: a text of lines, each holding a field name and its value,
// read and rewritten field by field (script texts and the attribute text
// of added objects).
//
// A line is at most 256 characters (a longer one ends the reading) and a
// field name at most 135. A field name past that, an added-object number
// outside the table, or a rewritten text that would not fit the 16,384-byte
// work buffer or the script's text answers -1 and changes nothing.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "scene/builtins/object_rows.h"
#include "scene/builtins/objects_internal.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

constexpr size_t kLineMax = 256;
constexpr size_t kFieldNameMax = 135;
constexpr size_t kWorkBuffer = 16384;

// Walks the lines of a text: each call gives the next line (without its
// newline) in `line`; false at the end or at a line too long to read.
struct Lines {
  const char* at;
  char line[kLineMax + 1];
  bool next() {
    if (!at || !*at) return false;
    const char* end = strchr(at, '\n');
    const size_t n = end ? size_t(end - at) : strlen(at);
    if (n > kLineMax) return false;
    memcpy(line, at, n);
    line[n] = '\0';
    at = end ? end + 1 : at + n;
    return true;
  }
};

bool name_ok(const char* prm) { return prm && strlen(prm) <= kFieldNameMax; }

// The first line of text holding prm, and where prm ends in it.
const char* field_line(Lines& lines, const char* prm) {
  while (lines.next())
    if (const char* p = strstr(lines.line, prm)) return p + strlen(prm);
  return nullptr;
}

// The first decimal digit at or after p, within the line; null when none.
const char* first_digit(const char* p) {
  while (*p && !isdigit((unsigned char)*p)) p++;
  return *p ? p : nullptr;
}

enum class Read { Missing, Found, Refused };

// The number of field prm, parsed from its line's first digit on (0 when
// the line has no digit).
template <class T, class Parse>
Read read_number(const char* text, const char* prm, T& out, Parse parse) {
  if (!name_ok(prm)) return Read::Refused;
  Lines lines{text, {}};
  const char* after = text ? field_line(lines, prm) : nullptr;
  if (!after) return Read::Missing;
  const char* d = first_digit(after);
  out = d ? parse(d) : T(0);
  return Read::Found;
}

Read read_int(const char* text, const char* prm, int32_t& out) {
  return read_number(text, prm, out, [](const char* d) { return (int32_t)strtol(d, nullptr, 10); });
}

Read read_float(const char* text, const char* prm, float& out) {
  return read_number(text, prm, out, [](const char* d) { return strtof(d, nullptr); });
}

// The quoted text of the line of prm, with the escapes of quoted texts of
// the script language: \n becomes a carriage return and a newline, \t a
// tab; an escaped quote or apostrophe stays as written.
Read read_text(const char* text, const char* prm, std::string& out) {
  if (!name_ok(prm)) return Read::Refused;
  Lines lines{text, {}};
  if (!text || !field_line(lines, prm)) return Read::Missing;
  const char* p = strchr(lines.line, '"');
  if (!p) return Read::Missing;
  std::string value;
  for (p++; *p; p++) {
    if (*p == '"') {
      out = value;
      return Read::Found;
    }
    if (*p == '\\' && p[1]) {
      p++;
      if (*p == 'n') value += "\r\n";
      else if (*p == 't') value += '\t';
      else value += {'\\', *p};
      continue;
    }
    value += *p;
  }
  return Read::Missing;  // no closing quote
}

// Rewrites text: every line that holds prm becomes `with`, the others stay;
// each line ends with a newline. Refused (false, text unchanged) when the
// result would not fit the work buffer or the text's storage.
bool rewrite(TextDest d, const char* prm, const std::string& with) {
  if (!d.s || !name_ok(prm)) return false;
  std::string work;
  Lines lines{d.s, {}};
  while (lines.next()) {
    work += strstr(lines.line, prm) ? with : std::string(lines.line);
    work += '\n';
    if (work.size() >= kWorkBuffer) return false;
  }
  return PutText(d, work.c_str());
}

CObject3D* added(Variable& v) { return Added(v.value_int); }

int32_t get_fieldi(const char* text, const char* prm) {
  int32_t value = 0;
  const Read r = read_int(text, prm, value);
  return r == Read::Refused ? FAILED : r == Read::Found ? value : 0;
}

float get_fieldf(const char* text, const char* prm) {
  float value = 0.0f;
  const Read r = read_float(text, prm, value);
  return r == Read::Refused ? -1.0f : r == Read::Found ? value : 0.0f;
}

int32_t script_get_fieldi(Variable* v) { return get_fieldi(v[0].text, v[1].text); }
float script_get_fieldf(Variable* v) { return get_fieldf(v[0].text, v[1].text); }

int32_t script_get_fields(Variable* v) {
  std::string value;
  const Read r = read_text(v[0].text, v[1].text, value);
  if (r == Read::Refused) return FAILED;
  if (r == Read::Missing) return 0;
  return PutText(TextOf(v[2]), value.c_str()) ? 1 : FAILED;
}

int32_t script_get_obj_fieldi(Variable* v) {
  const CObject3D* o = added(v[0]);
  return o ? get_fieldi(o->AnimString, v[1].text) : FAILED;
}

float script_get_obj_fieldf(Variable* v) {
  const CObject3D* o = added(v[0]);
  return o ? get_fieldf(o->AnimString, v[1].text) : -1.0f;
}

int32_t set_with(Variable* v, const std::string& line) {
  return rewrite(TextOf(v[0]), v[1].text, line) ? DONE : FAILED;
}

int32_t script_set_fieldi(Variable* v) {
  if (!name_ok(v[1].text)) return FAILED;
  char line[kLineMax + kFieldNameMax];
  qor::str_format(line, sizeof line, "%s %d", v[1].text, v[2].value_int);
  return set_with(v, line);
}

int32_t script_set_fieldf(Variable* v) {
  if (!name_ok(v[1].text)) return FAILED;
  char line[kLineMax + kFieldNameMax];
  if (!qor::str_format(line, sizeof line, "%s %3.3f", v[1].text, (double)v[2].value_float)) return FAILED;
  return set_with(v, line);
}

int32_t script_set_fields(Variable* v) {
  if (!name_ok(v[1].text) || !v[2].text) return FAILED;
  return set_with(v, std::string(v[1].text) + " \"" + v[2].text + "\"");
}

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kIntRows[] = {
    {"getFieldi", as_int<script_get_fieldi>},
    {"getFields", as_int<script_get_fields>},
    // The registry holds this name twice (two and three parameters); the
    // first row answers, so the text form is reached by no name.
    {"getAddedFieldi", as_int<script_get_obj_fieldi>},
    {"setFieldi", as_int<script_set_fieldi>},
    {"setFieldf", as_int<script_set_fieldf>},
    {"setFields", as_int<script_set_fields>},
};

constexpr FloatRow kFloatRows[] = {
    {"getFieldf", as_float<script_get_fieldf>},
    {"getAddedFieldf", as_float<script_get_obj_fieldf>},
};

}  // namespace

void ObjectFieldsInstall() {
  qor::registry::bind_builtins(kIntRows);
  qor::registry::bind_builtins(kFloatRows);
}
