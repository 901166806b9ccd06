// The own DEFLATE decoder over any bytes: the first two bytes choose the
// expected output size, the rest is the stream. Whatever it returns, a
// finished decode must be reproducible and never touch memory outside the
// input and the output.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/inflate.h"
#include "foundation/lzcompress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t expected = (size_t)(data[0] | (data[1] << 8)) * 4;
  data += 2;
  size -= 2;
  // An exact-size heap copy so a read past the input is caught.
  std::unique_ptr<uint8_t[]> in(new uint8_t[size ? size : 1]);
  if (size) memcpy(in.get(), data, size);
  std::unique_ptr<uint8_t[]> out(new uint8_t[expected ? expected : 1]);
  auto coder = std::make_unique<LZCOMPRESS>();
  coder->expected_size = expected;
  long r = coder->DEFLATE_block(in.get(), size, out.get(), 0);
  if (r > (long)expected) abort();

  // The same bytes as a filtered record of every kind.
  for (uint32_t kind = 0; kind <= 5; kind++) {
    Inflate rec{kind, (uint32_t)size, (uint32_t)(expected & 0xFFFF), in.get()};
    free(DeflateDatas(&rec));
  }
  return 0;
}
