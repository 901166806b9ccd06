// CDataReader over the two other sources a scene package reaches it from: a
// FILE* on the package, and the package image installed in memory. Blocks
// are read one after the other until one is refused, each drained by typed
// reads; then the same bytes as unpacked records and as a raw read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/datacontainer.h"
#include "foundation/inflate.h"
#include "foundation/myfile.h"
#include "fuzz_files.h"

namespace {

constexpr int kMaxBlocks = 16;

void drain(CDataReader& r) {
  for (int op = 0; !r.eod() && op < 256; op++) {
    switch (op % 6) {
      case 0: r.readUInt(); break;
      case 1: free(r.readString()); break;
      case 2: r.readVector(); break;
      case 3: free(r.readData(r.readChar())); break;
      case 4: r.readDouble(); break;
      case 5: free(r.readString10()); break;
    }
  }
}

void unpack(Inflate* rec) {
  if (!rec) return;
  free(DeflateDatasZLIB(rec));
  FreeInflate(rec);
}

void from_file(const uint8_t* data, size_t size, bool raw) {
  const std::string path = fuzz::write_file("package.qor", data, size);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) abort();
  CDataReader r;
  if (raw) r.setRaw();
  for (int i = 0; i < kMaxBlocks && r.getLZ(f) == 0; i++) drain(r);
  std::rewind(f);
  for (int i = 0; i < kMaxBlocks; i++) {
    Inflate* rec = r.getLZnfo(f);
    if (!rec) break;
    unpack(rec);
  }
  std::rewind(f);
  uint32_t n = 0;
  if (size >= 4) memcpy(&n, data, 4);
  if (r.get(f, n & 0xFFFF)) drain(r);
  std::fclose(f);
  fuzz::remove_file(path);
}

void from_image(const uint8_t* data, size_t size, bool raw) {
  // The image is the engine's copy of the package: an exact-size buffer.
  std::unique_ptr<uint8_t[]> image(new uint8_t[size ? size : 1]);
  if (size) memcpy(image.get(), data, size);
  SetQORTemporaryFile(image.get(), int(size));
  CDataReader r;
  if (raw) r.setRaw();
  for (int i = 0; i < kMaxBlocks && MyFILEBuffer && r.getLZ(static_cast<MyFILE*>(nullptr)) == 0; i++) drain(r);
  SetQORTemporaryFile(image.get(), int(size));
  for (int i = 0; i < kMaxBlocks && MyFILEBuffer; i++) {
    Inflate* rec = r.getLZnfo(static_cast<MyFILE*>(nullptr));
    if (!rec) break;
    unpack(rec);
  }
  ClearQORTemporaryFile();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool raw = data[0] & 1;
  if (data[0] & 2) from_image(data + 1, size - 1, raw);
  else from_file(data + 1, size - 1, raw);
  return 0;
}
