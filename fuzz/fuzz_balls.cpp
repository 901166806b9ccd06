// BALLSv1 sphere-tree files from bytes. A file that reads must hold only
// finite nodes whose children come before them; it is written again and read
// back, which must give the same nodes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "mesh/spheretree.h"
#include "physics/balls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CSphereTree t;
  if (!ReadSphereTree(&t, data, size, 1.0f)) {
    if (t.nb != 0) __builtin_trap();
    return 0;
  }
  for (int i = 0; i < t.nb; i++) {
    const CSphereTreeNode& n = t.nodes[i];
    if (!std::isfinite(n.radius)) __builtin_trap();
    for (int16_t c : n.child)
      if (c != -1 && (c < 0 || c >= i)) __builtin_trap();
  }
  char path[64];
  std::snprintf(path, sizeof path, "/tmp/fuzz_balls_%d.balls", (int)getpid());
  if (SaveSphereTree(t, path) != 0) return 0;
  CSphereTree back;
  if (!LoadSphereTree(&back, path, 1.0f) || back.nb != t.nb) __builtin_trap();
  for (int i = 0; i < t.nb; i++)
    if (std::memcmp(&back.nodes[i], &t.nodes[i], 23) != 0) __builtin_trap();
  std::remove(path);
  return 0;
}
