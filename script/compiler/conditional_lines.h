#pragma once
// The preprocessor's lines as C reads them: which directive a line holds,
// and the conditions (#if, #ifdef, #ifndef, #elif, #else, #endif, and the
// language's own #elseif, an #else) that keep or leave out the lines up to
// their #endif, nested, at the top level and in function bodies alike.
#include <cstddef>
#include <string>
#include <vector>

struct VirtualTextFile;

namespace script_detail {

enum class DirectiveWord { NONE, DEFINE, INCLUDE, CLASS, IF, IFDEF, IFNDEF, ELIF, ELSE, ELSEIF, ENDIF };

struct DirectiveLine {
  DirectiveWord word = DirectiveWord::NONE;
  size_t at = 0;    // the '#'
  size_t rest = 0;  // just past the word
};

// The directive of a line: a '#' first on it (blanks, and the line end of
// the line before, may stand before it and between '#' and the word),
// then the word whole. A '#' inside a quoted text, or after code, starts
// none, so char m[16] = "a#include"; is a declaration.
DirectiveLine ReadDirective(const char* line);

inline bool IsCondition(DirectiveWord w) { return w >= DirectiveWord::IF; }

// Whether the name at text[at] is what a #ifdef, #ifndef or defined tests:
// a #define leaves it as written there, as C's preprocessor does.
bool TestedByDefined(const char* text, size_t at);

// The conditions open while one text (a program's top level, or a
// function body) is read.
class ConditionalLines {
 public:
  ConditionalLines() = default;
  explicit ConditionalLines(const std::vector<char*>* defines) : defines_(defines) {}

  // The condition line `line`, which starts at byte `start` of the file's
  // text on line `line_number` (0 for the text's first), the file standing
  // just past it. It opens or ends its level; where lines are left out,
  // they are passed over to the line that ends them, the file then
  // standing past that line. Each fault is told at its line and column.
  void Read(const DirectiveLine& d, const std::string& line, int start, int line_number, VirtualTextFile* file);

  // Tells every #if the text ended in, at its line.
  void Close(VirtualTextFile* file);

 private:
  struct Level {
    int start = 0;
    int line = 0;
    std::string shown;
    bool taken = false;      // a branch of it was kept
    bool seen_else = false;  // its #else was met
  };
  const std::vector<char*>* defines_ = nullptr;
  std::vector<Level> open_;

  bool defined(const std::string& name) const;
  // The value of the condition of an #if, #ifdef, #ifndef or #elif line;
  // a fault is told and reads as false.
  bool holds(const DirectiveLine& d, const std::string& line, int start, int line_number, VirtualTextFile* file);
  // A branch ended, or a condition is false: the lines up to the branch
  // that is kept, or to the #endif, are passed over.
  void skip(VirtualTextFile* file);
  // The #else, #elseif, #elif or #endif of the innermost level, read at
  // its place; false when there is no level.
  bool close_branch(const DirectiveLine& d, const std::string& line, int start, int line_number,
                    VirtualTextFile* file);
};

}  // namespace script_detail
