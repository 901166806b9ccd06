// The player's three-line configuration file and the text it and the
// clipboard go through, as any bytes. Every configuration line comes back
// terminated within its field, and a refused file says why; Latin-1 text
// goes to UTF-8 and back unchanged; any bytes read as UTF-8 give Latin-1
// text that survives the same round trip; the splitters stay within their
// rows.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_files.h"
#include "platform/linux/clipboard.h"
#include "player/prog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::write_file("player.conf", data, size);
  PlayerConf conf;
  // A file of fewer than three lines, or with an overlong line, is refused
  // with a reason; every line still comes back terminated.
  char why[160] = {};
  if (!ReadPlayerConf(path.c_str(), conf, why, sizeof why) && why[0] == 0) abort();
  for (const char* line : {conf.scene, conf.data_folder, conf.display_mode})
    if (!memchr(line, 0, sizeof conf.scene)) abort();
  // The checks of the lines read, the display-mode line's note and its
  // meaning: a note (with its end) exactly when the mode is unknown, low
  // resolution only for the one mode that asks for it.
  char reason[512] = {}, note[512] = {};
  CheckPlayerConf(conf, reason, sizeof reason, note, sizeof note);
  if (!memchr(reason, 0, sizeof reason) || !memchr(note, 0, sizeof note)) abort();
  const bool known = PlayerDisplayModeKnown(conf.display_mode);
  if (conf.scene[0] && conf.data_folder[0] && reason[0] == 0 && known == (note[0] != 0)) abort();
  if (LowResolutionFromMode(conf.display_mode) != (strcmp(conf.display_mode, "fullscreenlowres") == 0)) abort();
  fuzz::remove_file(path);

  std::string text(reinterpret_cast<const char*>(data), size);
  const char* s = text.c_str();

  char* utf8 = Latin1ToUTF8(s);
  char* back = UTF8ToLatin1(utf8);
  if (strcmp(back, s) != 0) abort();
  free(utf8);
  free(back);

  // Every ASCII byte reads as itself, so none may vanish (an overlong NUL
  // would cut the text short).
  char* latin = UTF8ToLatin1(s);
  size_t ascii = 0;
  for (const char* p = s; *p; p++) ascii += static_cast<unsigned char>(*p) < 0x80;
  if (strlen(latin) < ascii || strlen(latin) > strlen(s)) abort();
  utf8 = Latin1ToUTF8(latin);
  back = UTF8ToLatin1(utf8);
  if (strcmp(back, latin) != 0) abort();
  free(latin);
  free(utf8);
  free(back);

  // At most 511 characters split at each single space: 512 tokens at most
  // (the empty ones between two spaces count).
  static char rows[512][64];
  const int n = str_parse_space(s, rows);
  if (n < 0 || n > 512) abort();
  int x = 0, y = 0, z = 0;
  str_parse_couplet(s, &x, &y);
  str_parse_triplet(s, &x, &y, &z);
  std::string line = text;
  str_cleanstuff(line.data());
  if (strpbrk(line.c_str(), "\r\n")) abort();
  return 0;
}
