// Differential harness of the bytecode: a scalar expression over the
// variables of a small program runs through the interpreter's trees and
// through a generated block; the two values must agree. Each input gets a
// program of its own, released before the next, so a leak shows on the
// input that made it.
#include <cstdint>
#include <memory>
#include <string>

#include "tests/script/codegen/differential.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 || size > 256) return 0;
  auto d = std::make_unique<Differential>();
  if (!d->f) return 0;
  // The first six bytes give the variables' values, the rest the expression.
  const char* names[6] = {"i", "j", "k", "a", "b", "c"};
  for (int n = 0; n < 6; n++) d->set(names[n], static_cast<float>(static_cast<int8_t>(data[n])) / (n < 3 ? 1 : 4));
  std::string text(reinterpret_cast<const char*>(data + 6), size - 6);
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == 0) c = ' ';
  if (d->run(text.c_str()) == Differential::DISAGREE) __builtin_trap();
  return 0;
}
