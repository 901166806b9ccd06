#include <unistd.h>

#include <cstdio>
#include <string>

#include "foundation/build_info.h"
#include "foundation/keepmemory.h"
#include "platform/linux/app.h"
#include "player/cmdline.h"
#include "player/prog.h"

// The delegate runs the whole player and ends the process itself.
int main(int argc, char** argv) {
  KeepFreedMemoryInProcess();
  // Paths are made absolute here: the start-up moves into the bundle.
  char cwd[4096];
  std::string why;
  if (!ParsePlayerOptions(argc, argv, getcwd(cwd, sizeof cwd) ? cwd : "", PlayerCommandLine, why)) {
    std::fprintf(stderr, "QORPlayer: %s\n%s", why.c_str(), PLAYER_USAGE);
    return 2;
  }
  if (PlayerCommandLine.help) {
    std::fputs(PLAYER_USAGE, stdout);
    return 0;
  }
  if (PlayerCommandLine.version) {
    std::fputs(VersionLine("QORPlayer").c_str(), stdout);
    return 0;
  }
  if (!CheckPlayerFiles(PlayerCommandLine, why)) {
    std::fprintf(stderr, "QORPlayer: %s\n", why.c_str());
    return 1;
  }
  if (PlayerCommandLine.headless) AppUseOffscreenDriverC();
  AppMacDelegate delegate;
  delegate.programme = GAMES_PROGRAMME_PRINCIPAL;
  delegate.awakeFromNib();
  return 0;
}
