// The file-or-memory reader and the scene header reader over memory: the
// first byte picks how the rest is served (a memory handle, or an image
// installed for the next open), then the header, strings and reads of
// varying sizes run until the data ends.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/myfile.h"
#include "scene/classQOR.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t mode = data[0];
  std::unique_ptr<uint8_t[]> in(new uint8_t[size]);
  memcpy(in.get(), data + 1, size - 1);
  const int n = (int)(size - 1);

  MyFILE* f = nullptr;
  if (mode & 1) {
    SetQORTemporaryFile(in.get(), n);
    f = Myfopen("unused", "rb");
  } else {
    f = Myfopen(in.get(), n);
  }
  if (!f) return 0;
  QORHeader h;
  memset(&h, 0, sizeof h);
  QOR::ReadHeader(&h, f);
  uint8_t dst[64];
  for (int op = 0; op < 256; op++) {
    if (op % 3 == 0) {
      char* s = fgetstrz(f);
      if (!s) break;
      if (strlen(s) >= MYFILE_STRING_SIZE) abort();
      TRUNK(s);
      TRUNK2(s);
      free(s);
    } else {
      int64_t got = Myfread(dst, 1 + op % 7, 1 + (mode >> 1) % 9, f);
      if (got == MYFILE_END) break;
      if (got < 0 || got > 63) abort();
    }
  }
  Myfclose(f);
  ClearQORTemporaryFile();
  return 0;
}
