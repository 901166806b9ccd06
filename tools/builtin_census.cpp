// builtin_census: binds the registry rows as the player does and prints the
// script name of every built-in that then has a callback of its own, one a
// line. The build writes the list beside qorscript, whose --builtins marks
// by it the rows bound by libraries qorscript does not link.
#include <cstdio>

#include "player/prog.h"
#include "script/runtime/registry.h"

//   builtin_census FILE
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: builtin_census FILE\n", stderr);
    return 2;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::fprintf(stderr, "builtin_census: cannot write %s\n", argv[1]);
    return 1;
  }
  PlayerBuiltinsInstall();
  char name[128];
  for (int row = qor::registry::section2_start(); row < TRANSLATE_ROWS && Translate[row].kind != TR_END; row++)
    if (!qor::registry::builtin_staged(row) && qor::registry::builtin_name(Translate[row].name, name, sizeof name))
      std::fprintf(out, "%s\n", name);
  return std::fclose(out) == 0 ? 0 : 1;
}
