// Grouped descriptor files.
#include "script/compiler/readscript.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "script/compiler/program.h"
#include "script/compiler/quote_scan.h"
#include "script/compiler/vtextfile.h"

char* list_chaine_readscript[READSCRIPT_TEXTS] = {};
int nlist_chaine_readscript = 0;
int REMAPPAGEX = 0;
int REMAPPAGEY = 0;
float SIZE_TEXTURE = 1.0f;
Program* ActualProgram = nullptr;

namespace {

enum { LINE = 512, WORD = 512 };

struct Keyword {
  const char* text;
  int entry;
};

// Longest first; the exchange order also fixes keywords of equal length.
void sort_by_length(std::vector<Keyword>& k) {
  for (size_t j = 0; j < k.size(); j++)
    for (size_t i = 0; i < k.size(); i++)
      if (strlen(k[i].text) < strlen(k[j].text)) std::swap(k[i], k[j]);
}

// Whether the line holds ch outside double-quoted and apostrophe strings.
bool holds_outside(const char* line, char ch) {
  QuoteScan q;
  for (const char* c = line; *c; c++)
    if (!q.quoted(*c) && *c == ch) return true;
  return false;
}

void cut_comment(char* line) {
  if (char* h = strchr(line, '#')) *h = 0;
}

std::string without_blanks(const char* line) {
  std::string s;
  for (const char* c = line; *c; c++)
    if (!strchr(" \t\r\n", *c)) s += *c;
  return s;
}

// The value after '=', blanks before it skipped: bracketed values are
// matched from their first character.
const char* after_equal(const char* line) {
  const char* e = strchr(line, '=');
  if (!e) return nullptr;
  for (e++; *e == ' ' || *e == '\t'; e++) {
  }
  return e;
}

void keep_text(void* target, int k, const char* line) {
  const char* q1 = strchr(line, '"');
  const char* q2 = q1 ? strchr(q1 + 1, '"') : nullptr;
  if (!q2 || nlist_chaine_readscript >= READSCRIPT_TEXTS || !target) return;
  size_t n = static_cast<size_t>(q2 - q1 - 1);
  if (n > READSCRIPT_TEXT_MAX) n = READSCRIPT_TEXT_MAX;
  char* t = static_cast<char*>(malloc(n + 1));
  if (!t) return;
  memcpy(t, q1 + 1, n);
  t[n] = 0;
  list_chaine_readscript[nlist_chaine_readscript++] = t;
  static_cast<char**>(target)[k] = t;
}

void read_rect(ReadScriptArea* a, const char* v) {
  float r[4];
  if (v && sscanf(v, "(%f,%f),(%f,%f)", &r[0], &r[1], &r[2], &r[3]) == 4)
    for (int i = 0; i < 4; i++) a->rect[i] = r[i];
  a->rect[2] -= static_cast<float>(REMAPPAGEX);
  a->rect[3] -= static_cast<float>(REMAPPAGEY);
  for (float& x : a->rect) x /= SIZE_TEXTURE;
  a->has_rect = 1;
}

bool read4(float* dst, const char* v) {
  float r[4];
  if (!v || sscanf(v, "(%f,%f,%f,%f)", &r[0], &r[1], &r[2], &r[3]) != 4) return false;
  memcpy(dst, r, sizeof r);
  return true;
}

// Integers separated by ','; a -1 after the last. At most
// LONGUEUR_DE_LISTE_MAX ints are written, the -1 included.
void read_list(int32_t* dst, const char* v) {
  if (!v || !strchr(v, ',')) return;
  int n = 0;
  const char* piece = v;
  while (piece && n < LONGUEUR_DE_LISTE_MAX - 1) {
    int x = 0;
    if (sscanf(piece, "%d", &x) == 1) dst[n] = x;
    n++;
    piece = strchr(piece, ',');
    if (piece) piece++;
  }
  dst[n] = -1;
}

// Stores one value line into element k of the entry's target.
void store(const els& e, int k, const char* line) {
  const char* v = after_equal(line);
  switch (e.kind) {
    case ELS_TEXT: keep_text(e.text_target, k, line); break;
    case ELS_INT: {
      int x;
      if (v && e.int_target && sscanf(v, "%d", &x) == 1) static_cast<int32_t*>(e.int_target)[k] = x;
      break;
    }
    case ELS_RECT:
      if (e.record_target) read_rect(static_cast<ReadScriptArea*>(e.record_target) + k, v);
      break;
    case ELS_FLOAT4:
      if (e.vector_target) read4(static_cast<float*>(e.vector_target) + 4 * k, v);
      break;
    case ELS_AREA_FLOAT4:
      if (e.record_target) read4(static_cast<ReadScriptArea*>(e.record_target)[k].values, v);
      break;
    case ELS_INT_LIST:
      if (e.int_target) read_list(static_cast<int32_t*>(e.int_target) + LONGUEUR_DE_LISTE_MAX * k, v);
      break;
    default: break;
  }
}

const Keyword* first_beginning(const std::vector<Keyword>& keys, const std::string& s) {
  for (const Keyword& k : keys)
    if (s.compare(0, strlen(k.text), k.text) == 0) return &k;
  return nullptr;
}

void skip_to_open_brace(VirtualTextFile& f, char* line) {
  while (!holds_outside(line, '{') && !f.AtEnd()) {
    line[0] = 0;
    f.GetS(line, LINE);
  }
}

void ReadSousGroup(VirtualTextFile& f, els* table, int at, int k) {
  std::vector<Keyword> keys;
  for (int i = at + 1; table[i].kind != ELS_END && table[i].kind != ELS_SUBGROUP_END; i++)
    if (table[i].keyword) keys.push_back({table[i].keyword, i});
  int elements = table[at].elements > 0 ? table[at].elements : 1;
  bool keep = k >= 0 && k < elements;
  char line[LINE] = "";
  skip_to_open_brace(f, line);
  char prev[LINE] = "";
  while (!f.AtEnd() && !holds_outside(prev, '}')) {
    line[0] = 0;
    f.GetS(line, LINE);
    memcpy(prev, line, LINE);
    cut_comment(line);
    const Keyword* key = first_beginning(keys, without_blanks(line));
    if (key && keep && strchr(line, '=')) store(table[key->entry], k, line);
  }
}

void ReadGroup(VirtualTextFile& f, els* table, int at) {
  std::vector<Keyword> values, subs;
  int i = at + 1;
  for (; table[i].kind != ELS_END && table[i].kind != ELS_GROUP_END; i++) {
    if (table[i].kind == ELS_SUBGROUP) {
      if (table[i].keyword) subs.push_back({table[i].keyword, i});
      while (table[i + 1].kind != ELS_END && table[i + 1].kind != ELS_SUBGROUP_END) i++;
      if (table[i + 1].kind == ELS_SUBGROUP_END) i++;
    } else if (table[i].kind != ELS_SUBGROUP_END && table[i].keyword) {
      values.push_back({table[i].keyword, i});
    }
  }
  sort_by_length(values);
  sort_by_length(subs);
  char line[LINE] = "";
  f.GetS(line, LINE);  // the rest of the keyword's own line
  skip_to_open_brace(f, line);
  char prev[LINE] = "";
  while (!f.AtEnd() && !holds_outside(prev, '}')) {
    line[0] = 0;
    f.GetS(line, LINE);
    memcpy(prev, line, LINE);
    cut_comment(line);
    const Keyword* sub = nullptr;
    for (const Keyword& k : subs)
      if (strstr(line, k.text)) {
        sub = &k;
        break;
      }
    if (sub) {
      int k = 0;
      const char* colon = strchr(line, ':');
      if (sscanf(colon ? colon + 1 : line, "%d", &k) != 1) k = 0;
      ReadSousGroup(f, table, sub->entry, k);
      continue;
    }
    const Keyword* key = first_beginning(values, without_blanks(line));
    if (key && strchr(line, '=')) store(table[key->entry], 0, line);
  }
}

}  // namespace

bool ReadScript(els* table, const char* path) {
  for (char*& t : list_chaine_readscript) t = nullptr;
  nlist_chaine_readscript = 0;
  if (!table || !path) return false;
  std::vector<Keyword> keys;
  for (int i = 0; table[i].kind != ELS_END; i++)
    if ((table[i].kind == ELS_GROUP || table[i].kind == ELS_PROGRAM) && table[i].keyword)
      keys.push_back({table[i].keyword, i});
  sort_by_length(keys);
  VirtualTextFile f;
  if (!f.Open(path)) return false;
  char word[WORD];
  while (!f.AtEnd()) {
    f.Scan("%s", word, sizeof word);
    if (!word[0]) continue;
    if (strchr(word, '#')) {
      char rest[LINE];
      f.GetS(rest, LINE);
      continue;
    }
    const Keyword* found = nullptr;
    for (const Keyword& k : keys)
      if (strstr(word, k.text)) {
        found = &k;
        break;
      }
    if (!found) continue;
    if (table[found->entry].kind == ELS_PROGRAM) {
      if (ActualProgram) ActualProgram->ReadProgramFromFile(&f);
      break;
    }
    ReadGroup(f, table, found->entry);
  }
  return true;
}

void FreeScript() {
  for (char*& t : list_chaine_readscript) {
    free(t);
    t = nullptr;
  }
  nlist_chaine_readscript = 0;
}
