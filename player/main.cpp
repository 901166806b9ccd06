#include "foundation/keepmemory.h"
#include "platform/linux/app.h"
#include "player/prog.h"

// The delegate runs the whole player and ends the process itself.
int main() {
  KeepFreedMemoryInProcess();
  AppMacDelegate delegate;
  delegate.programme = GAMES_PROGRAMME_PRINCIPAL;
  delegate.awakeFromNib();
  return 0;
}
