#include "player/prog.h"

#include <cstdio>
#include <cstring>

#include "platform/linux/clipboard.h"
#include "platform/linux/events.h"

PlayerConf PlayerConfig = {};
int ANIMATION = 1;
float TIME_DT = 1.0f;

bool ReadPlayerConf(const char* path, PlayerConf& conf) {
  std::memset(&conf, 0, sizeof conf);
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  char* lines[3] = {conf.scene, conf.data_folder, conf.display_mode};
  for (char* line : lines) {
    if (!std::fgets(line, sizeof conf.scene, f)) line[0] = 0;
    str_cleanstuff(line);
  }
  std::fclose(f);
  return true;
}

void GAMES_PROGRAMME_PRINCIPAL() {
  ReadPlayerConf("data/player.conf", PlayerConfig);
  OpenRendererC();
  SetMouseCursor(0);
  TimeInit();
  // Closing the window ends the process from inside ReadEvents.
  while (ANIMATION == 1) {
    ReadEvents();
    Rendu();
    TIME_DT = TimeGet();
  }
}
