// Binary key-frame side files, read from the memory source.
#include <cstdint>
#include <vector>

#include "foundation/myfile.h"
#include "scene/anim_store.h"
#include "scene/classQOR.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QOR* scene = [] {
    QOR* s = new QOR();
    s->KeyFrames = new anim_class();
    return s;
  }();
  std::vector<uint8_t> copy(data, data + size);
  if (copy.empty()) return 0;
  SetQORTemporaryFile(copy.data(), (int)copy.size());
  scene->LoadAnimANM("memory.anm");
  ClearQORTemporaryFile();
  return 0;
}
