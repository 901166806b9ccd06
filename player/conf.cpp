// The player's configuration, "data/player.conf": three lines read as they
// stand, then checked so that a user who edits the file is told which line
// is wrong and what it should hold.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "foundation/conf_lines.h"
#include "foundation/paths.h"
#include "foundation/textbuf.h"
#include "player/prog.h"

namespace {

// What each line holds, for the messages.
const char* const kLineMeaning[3] = {
    "the path of the scene package to play (a .qor file)",
    "the data folder, where logs and presets go",
    "the display mode: window, fullscreen or fullscreenlowres",
};

void say(char* why, std::size_t cap, const char* text) {
  if (why && cap) qor::str_copy(why, cap, text);
}

bool is_folder(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool ReadPlayerConf(const char* path, PlayerConf& conf, char* why, std::size_t why_cap) {
  std::memset(&conf, 0, sizeof conf);
  char lines[3][qor::CONF_LINE];
  int bad = 0;
  switch (qor::read_conf_lines(path, lines, 3, bad)) {
    case qor::ConfRead::ok:
      break;
    case qor::ConfRead::cannot_open:
      qor::str_format(why, why_cap, "the file cannot be opened: expected three lines: %s; %s; %s", kLineMeaning[0],
                      kLineMeaning[1], kLineMeaning[2]);
      return false;
    case qor::ConfRead::too_long:
      qor::str_format(why, why_cap, "line %d: longer than 1,023 bytes: expected %s", bad, kLineMeaning[bad - 1]);
      return false;
    case qor::ConfRead::missing:
      qor::str_format(why, why_cap, "line %d: missing: expected %s", bad, kLineMeaning[bad - 1]);
      return false;
  }
  qor::str_copy(conf.scene, lines[0]);
  qor::str_copy(conf.data_folder, lines[1]);
  qor::str_copy(conf.display_mode, lines[2]);
  return true;
}

int LowResolutionFromMode(const char* mode) { return std::strcmp(mode, "fullscreenlowres") == 0 ? 1 : 0; }

bool PlayerDisplayModeKnown(const char* mode) {
  return std::strcmp(mode, "window") == 0 || std::strcmp(mode, "fullscreen") == 0 ||
         std::strcmp(mode, "fullscreenlowres") == 0;
}

bool CheckPlayerConf(const PlayerConf& conf, char* why, std::size_t why_cap, char* note, std::size_t note_cap) {
  say(note, note_cap, "");
  if (!conf.scene[0]) {
    qor::str_format(why, why_cap, "line 1: empty: expected %s", kLineMeaning[0]);
    return false;
  }
  if (!conf.data_folder[0]) {
    qor::str_format(why, why_cap, "line 2: empty: expected %s", kLineMeaning[1]);
    return false;
  }
  if (!is_folder(conf.data_folder)) {
    char full[1024];
    if (!qor::path_absolute(full, sizeof full, conf.data_folder)) qor::str_copy(full, conf.data_folder);
    qor::str_format(why, why_cap, "line 2: the folder %s does not exist: expected %s", full, kLineMeaning[1]);
    return false;
  }
  // Any other mode opens a window, as the platform layer does; the user is
  // told, since a misspelt "fullscreen" would otherwise go unnoticed.
  if (!PlayerDisplayModeKnown(conf.display_mode))
    qor::str_format(note, note_cap, "line 3: unknown display mode \"%s\": expected window, fullscreen or "
                    "fullscreenlowres; opening a window", conf.display_mode);
  return true;
}

const char* PlayerConfPath = "data/player.conf";

bool LoadPlayerConf(const char* path, PlayerConf& conf) {
  char full[1024];
  if (!qor::path_absolute(full, sizeof full, path)) qor::str_copy(full, path);
  char why[512] = {}, note[512] = {};
  if (!ReadPlayerConf(path, conf, why, sizeof why) || !CheckPlayerConf(conf, why, sizeof why, note, sizeof note)) {
    std::fprintf(stderr, "QORPlayer: %s: %s\n", full, why);
    return false;
  }
  if (note[0]) std::fprintf(stderr, "QORPlayer: %s: %s\n", full, note);
  return true;
}
