// The text-parameter expansion on any format: the first bytes fill the
// records (how many, their ints and floats and short texts), the rest is
// the format. It must end, stay within the records and the 1,024-byte
// text, and always terminate the text.
#include <cstdint>
#include <cstring>
#include <string>

#include "scene/builtins/text_params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int records = data[0] % (text_params::kRecords + 1);
  size_t at = 1;
  text_params::nPARAMS = records;
  for (int k = 0; k < records; k++) {
    text_params::Record& r = text_params::PARAMS[k];
    r = {};
    if (at + 4 <= size) std::memcpy(&r.i, data + at, 4), at += 4;
    if (at + 4 <= size) std::memcpy(&r.f, data + at, 4), at += 4;
    if (at < size) {
      const size_t n = data[at++] % 8;
      const size_t take = n < size - at ? n : size - at;
      r.s.assign(reinterpret_cast<const char*>(data + at), take);
      at += take;
    }
  }
  const std::string format(reinterpret_cast<const char*>(data + at), size - at);
  char out[text_params::kExpansion];
  std::memset(out, 'z', sizeof out);
  text_params::Expand(format.c_str(), out, sizeof out);
  if (std::memchr(out, 0, sizeof out) == nullptr) __builtin_trap();
  return 0;
}
