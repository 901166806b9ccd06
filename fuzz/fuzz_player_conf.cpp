// The player's three-line configuration file, as any text: every line
// comes back terminated within its field.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_files.h"
#include "player/prog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::write_file("player.conf", data, size);
  PlayerConf conf;
  if (!ReadPlayerConf(path.c_str(), conf)) abort();
  for (const char* line : {conf.scene, conf.data_folder, conf.display_mode})
    if (!memchr(line, 0, sizeof conf.scene)) abort();
  fuzz::remove_file(path);
  return 0;
}
