// CDataReader over memory: a block header and payload from the fuzzer, then
// every typed read until the data ends.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/datacontainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::unique_ptr<uint8_t[]> in(new uint8_t[size]);
  memcpy(in.get(), data, size);
  CDataReader r;
  if (in[0] & 1) r.setRaw();
  long used = r.getLZ(in.get() + 1, size - 1);
  if (used > (long)size - 1) abort();
  uint32_t op = 0;
  while (!r.eod() && op < 4096) {
    switch (op++ % 12) {
      case 0: r.readUInt(); break;
      case 1: r.readUInt24(); break;
      case 2: r.readWord(); break;
      case 3: r.readChar(); break;
      case 4: r.readDouble(); break;
      case 5: free(r.readString()); break;
      case 6: free(r.readString10()); break;
      case 7: r.readVector(); break;
      case 8: r.readQuaternion(); break;
      case 9: free(r.readData(r.readChar())); break;
      case 10: r.readRGBA(); break;
      case 11: r.readMap(); break;
    }
  }
  // The same bytes as a MyFILE block through getLZnfo and the unpacker.
  MyFILE* f = Myfopen(in.get() + 1, (int)(size - 1));
  if (f && size > 1) {
    Inflate* rec = r.getLZnfo(f);
    if (rec) {
      free(DeflateDatasZLIB(rec));
      FreeInflate(rec);
    }
  }
  Myfclose(f);
  return 0;
}
