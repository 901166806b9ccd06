#pragma once
// The reader of line-per-setting configuration files (the player's
// "data/player.conf"): the player program and the platform layer, which
// picks the display mode before the window opens, read the file through
// this one function, so both take the same text as the same line.
#include <cstdio>

namespace qor {

constexpr int CONF_LINE = 1024;  // bytes per configuration line, end included

enum class ConfRead {
  ok,
  cannot_open,
  missing,   // the file ends before the line
  too_long,  // the line does not fit CONF_LINE bytes with its end
};

// Reads the first `count` lines of the file into lines[0 .. count - 1],
// each kept as it stands up to its end. A line ends at a line feed, a
// carriage return followed by a line feed, or a lone carriage return, at
// every length alike (so "a CR b LF" is the two lines "a" and "b"), or at
// the end of the file. A line of CONF_LINE - 1 bytes fits, whatever ends
// it. On anything but ok, `bad_line` is the
// number (from 1) of the line that is missing or too long, 0 when the file
// does not open, and every line is left empty.
ConfRead read_conf_lines(const char* path, char (*lines)[CONF_LINE], int count, int& bad_line);

}  // namespace qor
