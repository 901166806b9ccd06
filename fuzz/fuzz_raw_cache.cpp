// Raw texture cache files: the reader takes any file under the cache name.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scene/texture_prep.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static char path[64];
  if (!path[0]) snprintf(path, sizeof path, "/tmp/fuzz_raw_cache_%d.dat", (int)getpid());
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  // Ask for what the file claims, so the checks past the header are reached.
  int32_t length = 0;
  uint64_t key = 0;
  if (size >= 24) {
    memcpy(&length, data, 4);
    memcpy(&key, data + 16, 8);
  }
  for (int rgba : {0, 1}) {
    int w = 0, h = 0, alpha = 0;
    free(RawCacheLoad(path, length, w, h, alpha, rgba, key));
  }
  // Nothing is left in /tmp when the run ends.
  std::remove(path);
  return 0;
}
