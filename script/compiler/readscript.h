#pragma once
// Reader of grouped descriptor files: named groups of KEY = value lines
// and numbered sub-groups, stored into caller variables that a table of
// els entries describes. A program keyword hands the rest of the file to
// the script program reader.
#include <cstdint>

struct Program;

enum ElsKind : uint8_t {
  ELS_END = 0,
  ELS_GROUP = 1,
  ELS_TEXT = 2,
  ELS_INT = 3,
  ELS_GROUP_END = 6,
  ELS_SUBGROUP = 7,
  ELS_SUBGROUP_END = 8,
  ELS_RECT = 9,
  ELS_FLOAT4 = 10,
  ELS_AREA_FLOAT4 = 11,
  ELS_INT_LIST = 12,
  ELS_PROGRAM = 13,
};

// Kinds 9 and 11 write into these.
struct ReadScriptArea {
  float values[4];
  float rect[4];  // x0, y0, x1, y1
  int32_t has_rect;
};

struct els {
  uint8_t kind;
  const char* keyword;
  void* text_target;    // kind 2: char* (an array of them in a sub-group)
  void* int_target;     // kind 3: int32_t; kind 12: int list (rows of 32 in a sub-group)
  void* record_target;  // kinds 9, 11: ReadScriptArea array
  void* vector_target;  // kind 10: arrays of four floats
  // Sub-group keyword (kind 7): the elements its members' arrays hold; an
  // element index read from the file outside 0 .. elements - 1 stores
  // nothing. 0 counts as 1.
  int32_t elements;
};

enum {
  READSCRIPT_TEXTS = 1024,        // text values kept by one reading
  READSCRIPT_TEXT_MAX = 511,      // characters of one text value
  LONGUEUR_DE_LISTE_MAX = 32,     // ints of one int list, its -1 end included
};

extern char* list_chaine_readscript[READSCRIPT_TEXTS];
extern int nlist_chaine_readscript;
extern int REMAPPAGEX, REMAPPAGEY;
extern float SIZE_TEXTURE;
extern Program* ActualProgram;

// Reads the file into the table's targets; false (nothing stored) when it
// cannot be opened.
bool ReadScript(els* table, const char* path);
// Frees every text value the last readings allocated.
void FreeScript();
