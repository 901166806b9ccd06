#include "platform/linux/app.h"

// The delegate runs the whole player and ends the process itself.
int main() {
  AppMacDelegate delegate;
  delegate.awakeFromNib();
  return 0;
}
