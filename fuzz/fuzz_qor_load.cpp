// The scene package reader over memory packages: every input loads into
// one scene, which must come back empty with a message or loaded, with
// no read past the bytes given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "scene/classQOR.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 22)) return 0;
  static QOR* scene = new QOR();
  std::unique_ptr<char[]> copy(new char[size]);
  memcpy(copy.get(), data, size);
  const bool loaded = scene->Load("fuzz", copy.get(), (int)size, 0);
  if (!loaded && scene->LoadError[0] && scene->nbWorldObjects != 0) abort();
  scene->Clean();
  return 0;
}
