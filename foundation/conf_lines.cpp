#include "foundation/conf_lines.h"

#include <cstring>

namespace qor {

namespace {

// Reads one line into `line`; false at the end of the file. `too_long`
// is set when the line does not fit the buffer.
bool read_line(FILE* f, char* line, bool& too_long) {
  if (!std::fgets(line, CONF_LINE, f)) {
    line[0] = 0;
    return false;
  }
  const std::size_t n = std::strlen(line);
  const bool ended = n > 0 && line[n - 1] == '\n';
  if (!ended && n == CONF_LINE - 1) {
    // A full buffer: the line fits only when its end comes next.
    const int c = std::fgetc(f);
    if (c == '\r' || c == EOF) {
      const int d = c == '\r' ? std::fgetc(f) : EOF;
      if (d != '\n' && d != EOF) std::ungetc(d, f);
    } else if (c != '\n') {
      too_long = true;
    }
  }
  line[std::strcspn(line, "\r\n")] = 0;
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
