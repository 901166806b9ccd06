#pragma once
// Where the lines of a program's text come from once #include has put the
// lines of other files in place of its own #include lines: the reports and
// the run-time faults name the script's own lines, and a line of an
// included file with its file and its line there.
//
// Lines are counted as the reports count them (the script's first line is
// 1). The map is a list of runs in order, each a stretch of lines from one
// file; it starts as one run of the script's own lines.
#include <string>
#include <vector>

struct ScriptLineMap {
  struct Run {
    int first;       // the run's first line in the program's text
    int count;       // lines in the run
    int file;        // 0: the script itself, else files[file - 1]
    int file_first;  // that file's line at the run's first line
    int script_line; // for an included file: the script's #include line that brought it in
  };
  struct File {
    std::string name;  // as the script's #include names it, below the script's folder
    std::string text;  // as written, LF line ends: the columns are looked up in it
  };
  std::vector<Run> runs;
  std::vector<File> files;

  // Line `at` (an #include line) is replaced by `lines` lines (at least 1)
  // of a file whose name and text are given.
  void Insert(int at, int lines, const std::string& name, const std::string& text);
  // The script's own line that `line` stands for: itself, or for a line of
  // an included file the line of the #include in the script that brought
  // it in.
  int ScriptLine(int line) const;
  // For a line of an included file: that file and its line there. Null for
  // a line of the script itself (or one the map does not know).
  const File* IncludedLine(int line, int* file_line) const;

 private:
  const Run* find(int line) const;
};
