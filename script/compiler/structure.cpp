// User structures: reading a body into a structure slot, member lookup,
// and the four predefined structures of every program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/textbuf.h"
#include "script/compiler/compiler_internal.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/program.h"
#include "script/compiler/vtextfile.h"

namespace script_detail {

namespace {

// Quoted texts and characters are passed by the one rule of quote_scan.h:
// a '#' or "//" inside them ('#', "a//b") is text.
void cut_at(char* line, bool keep_hash) {
  QuoteScan q;
  bool slash_seen = false;
  for (int i = 0; line[i]; i++) {
    const char c = line[i];
    if (q.quoted(c)) continue;
    if (c == '#' && !keep_hash) {
      line[i] = 0;
      return;
    }
    if (c == '/' && !slash_seen) {
      slash_seen = true;
      if (line[i + 1] == '/') {
        line[i] = 0;
        return;
      }
    }
  }
}

}  // namespace

void cut_comments(char* line, bool keep_hash) { cut_at(line, keep_hash); }
void cut_comments_both(char* line, bool keep_hash) { cut_at(line, keep_hash); }

std::string cleaned(std::string s) {
  RSScript::rs_str_clean(s.data());
  s.resize(strlen(s.c_str()));
  return s;
}

}  // namespace script_detail

namespace {

const char* const FIELD_ERROR = "field syntax error...";
const char* const TOO_MANY = "structures are limited to 256 fields and derivates...";

// The comma-separated names of a member text; false on an empty name.
bool split_names(const std::string& text, std::vector<std::string>& names) {
  size_t from = 0;
  while (true) {
    size_t comma = text.find(',', from);
    std::string n = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    std::string c = n;
    RSScript::rs_str_clean(c.data());
    c.resize(strlen(c.c_str()));
    if (c.empty()) return false;
    names.push_back(c);
    if (comma == std::string::npos) return true;
    from = comma + 1;
  }
}

// The word before the line's last ';', then the line cut at its first ';'.
std::string member_text(char* line) {
  int at = RSScript::rs_str_return_ptr_left_char(line, ';');
  int last = RSScript::rs_str_char_from(line, static_cast<int>(strlen(line)), ';');
  std::string word = (at >= 0 && last >= at) ? std::string(line + at, last - at) : "";
  int first = RSScript::rs_str_char(line, ';');
  if (first >= 0) line[first] = 0;
  return word;
}

int round4(int n) { return (n + 3) & ~3; }

}  // namespace

bool UDStructure::NewData(const char* member, int type, int count) {
  if (nfields >= SCRIPT_MEMBER_ENTRIES) return false;
  members[nfields] = {script_detail::copy_name(member), size / 4, count, static_cast<uint8_t>(type)};
  nfields++;
  if (type == MEMBER_INT || type == MEMBER_FLOAT) size += 4;
  else if (type == MEMBER_CHARS) size += count;
  else if (type == MEMBER_INT_ARRAY || type == MEMBER_FLOAT_ARRAY) size += 4 * count;
  return true;
}

bool UDStructure::NewDataStruct(const char* member, int structure, int count) {
  if (nfields >= SCRIPT_MEMBER_ENTRIES) return false;
  members[nfields] = {script_detail::copy_name(member), size / 4, count, static_cast<uint8_t>(MEMBER_STRUCT + structure)};
  nfields++;
  return true;
}

int UDStructure::GetType(const char* member) const {
  int i = GetPtr(member);
  return i < 0 ? -1 : members[i].type;
}

int UDStructure::GetPtr(const char* member) const {
  for (int i = 0; member && i < nfields; i++)
    if (members[i].name && strcmp(members[i].name, member) == 0) return i;
  return -1;
}

namespace {

// A member of structure type s: its header entry, then one entry per
// scalar of s, named "member.field". 0 ok, else the message.
const char* add_struct_member(UDStructure& self, const UDStructure& s, int index,
                              const std::string& name) {
  if (!self.NewDataStruct(name.c_str(), index, s.nfields)) return TOO_MANY;
  for (int e = 0; e < s.nfields; e++) {
    std::string full = name + "." + s.members[e].name;
    int t = s.members[e].type;
    bool ok = true;
    if (t == MEMBER_INT || t == MEMBER_FLOAT) ok = self.NewData(full.c_str(), t, s.members[e].count);
    else if (t == MEMBER_STRUCT) ok = self.NewDataStruct(full.c_str(), 0, 3);
    else if (t == MEMBER_STRUCT + 1) ok = self.NewDataStruct(full.c_str(), 1, 16);
    else if (t == MEMBER_CHARS) return "char Strings can not be subclassed...";
    else if (t == MEMBER_INT_ARRAY || t == MEMBER_FLOAT_ARRAY) return "arrays can not be subclassed...";
    if (!ok) return TOO_MANY;
  }
  return nullptr;
}

// "int " and "float " members: a list of scalars, or one array.
const char* add_scalar_member(UDStructure& self, char* line, int scalar, int array) {
  if (RSScript::rs_str_char(line, ';') < 0) return FIELD_ERROR;
  std::string word = member_text(line);
  size_t bracket = word.find('[');
  if (bracket == std::string::npos) {
    std::vector<std::string> names;
    if (!split_names(word, names)) return FIELD_ERROR;
    for (const std::string& n : names)
      if (!self.NewData(n.c_str(), scalar, 1)) return TOO_MANY;
    return nullptr;
  }
  std::string name = word.substr(0, bracket);
  int count = 0;
  if (sscanf(word.c_str() + bracket + 1, "%d", &count) != 1 || count < 0 ||
      count > SCRIPT_MAX_ELEMENTS)
    count = 0;
  if (!self.NewData(name.c_str(), array, count)) return TOO_MANY;
  return nullptr;
}

const char* add_chars_member(UDStructure& self, char* line) {
  if (RSScript::rs_str_char(line, ';') < 0) return FIELD_ERROR;
  if (RSScript::rs_str_char(line, '[') < 0) return "field syntax error only static chars allowed...";
  std::string word = member_text(line);
  size_t bracket = word.find('[');
  std::string name = word.substr(0, bracket);
  if (name.empty()) return FIELD_ERROR;
  int n = 0;
  if (bracket == std::string::npos || sscanf(word.c_str() + bracket + 1, "%d", &n) != 1 || n < 0 ||
      n > SCRIPT_MAX_ELEMENTS)
    n = 0;
  if (!self.NewData(name.c_str(), MEMBER_CHARS, round4(n))) return TOO_MANY;
  return nullptr;
}

// One body line; 0 when it was read, else the message.
const char* read_member_line(UDStructure& self, char* line, Program* program) {
  int count = program ? program->nstructures : 0;
  for (int s = 0; s < count; s++) {
    const UDStructure& st = program->structures[s];
    if (!st.name || &st == &self) continue;
    std::string probe = std::string(st.name) + " ";
    if (!RSScript::rs_str_match(line, probe.c_str())) continue;
    if (RSScript::rs_str_char(line, ';') < 0) return FIELD_ERROR;
    std::string word = member_text(line);
    if (RSScript::rs_str_char(line, '[') >= 0) return "structure arrays not allowed...";
    std::vector<std::string> names;
    if (!split_names(word, names)) return FIELD_ERROR;
    for (const std::string& n : names)
      if (const char* err = add_struct_member(self, st, s, n)) return err;
  }
  if (RSScript::rs_str_match(line, "char "))
    if (const char* err = add_chars_member(self, line)) return err;
  if (RSScript::rs_str_match(line, "float "))
    if (const char* err = add_scalar_member(self, line, MEMBER_FLOAT, MEMBER_FLOAT_ARRAY)) return err;
  if (RSScript::rs_str_match(line, "int "))
    if (const char* err = add_scalar_member(self, line, MEMBER_INT, MEMBER_INT_ARRAY)) return err;
  if (self.nfields >= SCRIPT_MAX_MEMBERS) return TOO_MANY;
  return nullptr;
}

}  // namespace

bool UDStructure::ReadStructureFromFile(const char* sname, VirtualTextFile* file, Program* program) {
  free(name);
  name = script_detail::copy_name(sname);
  owner = program;
  char line[256] = "";
  while (!file->AtEnd()) {
    line[0] = 0;
    file->GetS(line, sizeof line);
    if (RSScript::rs_str_is_begin(line)) break;
  }
  while (!file->AtEnd() && !RSScript::rs_str_is_end(line)) {
    line[0] = 0;
    file->GetS(line, sizeof line);
    const bool cut = file->cut;
    position_in_script_debug = file->line;  // the line just read, counted from 1
    script_detail::cut_comments(line, false);
    if (cut && line[0]) {
      AddDebug2("line too long (255 characters at most)...", line);
      return false;
    }
    if (const char* err = read_member_line(*this, line, program)) {
      AddDebug2(err, line);
      return false;
    }
  }
  return true;
}

// ---- the predefined structures ----
namespace {

// The four structures every program starts with, float members only, in
// this order: their indices are fixed (a member of type MEMBER_STRUCT + 1
// is a matrix). Made from this table, with nothing to parse, at every start.
struct Predefined {
  const char* name;
  int nmembers;
  const char* members[16];
} const predefined[SCRIPT_PREDEFINED_STRUCTURES] = {
    {"vector", 3, {"x", "y", "z"}},
    {"matrix",
     16,
     {"a11", "a21", "a31", "a41", "a12", "a22", "a32", "a42", "a13", "a23", "a33", "a43", "a14", "a24", "a34", "a44"}},
    {"pixel", 2, {"x", "y"}},
    {"quaternion", 4, {"s", "x", "y", "z"}},
};

}  // namespace

// Into the new program's empty records. Their pages are written, never
// read first: a read would map the zero page, and the write then copies it.
void AddPredefinedStructures(Program* p) {
  p->nstructures = SCRIPT_PREDEFINED_STRUCTURES;
  for (int i = 0; i < SCRIPT_PREDEFINED_STRUCTURES; i++) {
    UDStructure& s = p->structures[i];
    s.name = script_detail::copy_name(predefined[i].name);
    s.owner = p;
    for (int m = 0; m < predefined[i].nmembers; m++) s.NewData(predefined[i].members[m], MEMBER_FLOAT, 1);
  }
}
