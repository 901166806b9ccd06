// Metal texts of any shape into the converter: errors, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gl/msl/msl_to_glsl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int passes = 1 + data[0] % 3;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  MSLConversion out;
  msl_to_glsl(text.c_str(), passes, out);
  return 0;
}
