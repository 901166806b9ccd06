// The scene package reader over memory packages: every input loads into
// one scene, which must come back empty with a message or loaded, with
// no read past the bytes given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "scene/classQOR.h"
#include "scene/load_flags.h"
#include "scene/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 22)) return 0;
  // The built-in effects are the same texts at every load, and translating
  // them took nearly all of a load: the scene makes them once, and every
  // load starts from them as made.
  static QOR* scene = [] {
    QOR* q = new QOR();
    q->InitEffects();
    return q;
  }();
  scene->RestoreShaders();
  std::unique_ptr<char[]> copy(new char[size]);
  memcpy(copy.get(), data, size);
  const bool loaded = scene->Load("fuzz", copy.get(), (int)size, LOAD_NO_EFFECTS);
  if (!loaded && scene->LoadError[0] && scene->nbWorldObjects != 0) abort();
  scene->Clean();
  return 0;
}
