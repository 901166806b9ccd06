// Script texts from scene packages: the memory text builder, the
// preprocessor's substitution and the packed-file reader over one input.
// The first byte picks the substitution name's length; the name and value
// are taken from the input's start.
#include <cstdint>
#include <cstring>
#include <string>

#include "script/compiler/vtextfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t nlen = size ? 1 + data[0] % 4 : 1;
  std::string name = text.substr(size ? 1 : 0, nlen);
  std::string value = text.substr(0, nlen + 2);

  VirtualTextFile f;
  f.Mem(text.c_str());
  if (f.text[f.end] != '\n') __builtin_trap();
  int r = f.Replace(name.c_str(), value.c_str());
  if (r > f.end) __builtin_trap();
  char line[64];
  while (!f.AtEnd()) f.GetS(line, sizeof line);

  VirtualTextFile p;
  p.OpenBytes(data, size);
  if (p.end < 0 || (p.end > 0 && !p.text)) __builtin_trap();
  char piece[32];
  while (!p.AtEnd() && p.ParseC(';', '}', piece, sizeof piece)) {}
  return 0;
}
