// Whole zlib streams as the loaders unpack them: zlib's uncompress into a
// raw size taken from the file (DecompressData), and the own DEFLATE
// decoder behind a 2-byte zlib header. The first three bytes give the raw
// size; the rest is the stream, in an exact-size copy so a read past it is
// caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/inflate.h"
#include "foundation/lzcompress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t raw = size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2] & 0x0F) << 16;
  data += 3;
  size -= 3;
  std::unique_ptr<uint8_t[]> in(new uint8_t[size ? size : 1]);
  if (size) memcpy(in.get(), data, size);

  free(DecompressData(in.get(), size, raw));

  std::unique_ptr<uint8_t[]> out(new uint8_t[raw ? raw : 1]);
  auto coder = std::make_unique<LZCOMPRESS>();
  coder->expected_size = raw;
  long r = coder->DEFLATE_zlibBlock(in.get(), size, out.get(), 0);
  if (r > long(raw)) abort();
  return 0;
}
