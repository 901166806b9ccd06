#include "foundation/conf_lines.h"

#include <cstring>

namespace qor {

namespace {

// Reads one line into `line`, up to its end: LF, CR LF or a lone CR, at
// any length, or the end of the file; false when the file ends before the
// line. `too_long` is set when the line does not fit the buffer (the rest
// of the file is then not read).
bool read_line(FILE* f, char* line, bool& too_long) {
  std::size_t n = 0;
  int c = std::fgetc(f);
  if (c == EOF) {
    line[0] = 0;
    return false;
  }
  for (; c != EOF && c != '\n' && c != '\r'; c = std::fgetc(f)) {
    if (n == CONF_LINE - 1) {
      too_long = true;
      break;
    }
    line[n++] = char(c);
  }
  line[n] = 0;
  if (c == '\r') {
    const int d = std::fgetc(f);
    if (d != '\n' && d != EOF) std::ungetc(d, f);
  }
  return true;
}

}  // namespace

ConfRead read_conf_lines(const char* path, char (*lines)[CONF_LINE], int count, int& bad_line) {
  for (int i = 0; i < count; i++) lines[i][0] = 0;
  bad_line = 0;
  FILE* f = std::fopen(path, "rb");
  if (!f) return ConfRead::cannot_open;
  for (int i = 0; i < count; i++) {
    bool too_long = false;
    const bool read = read_line(f, lines[i], too_long);
    if (too_long || !read) {
      std::fclose(f);
      for (int j = 0; j < count; j++) lines[j][0] = 0;
      bad_line = i + 1;
      return too_long ? ConfRead::too_long : ConfRead::missing;
    }
  }
  std::fclose(f);
  return ConfRead::ok;
}

}  // namespace qor
