// Binary key-frame side files, read from the memory source.
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/myfile.h"
#include "scene/anim_store.h"
#include "scene/classQOR.h"

constexpr int32_t MAX_FRAMES = 3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QOR* scene = [] {
    QOR* s = new QOR();
    s->KeyFrames = new anim_class();
    return s;
  }();
  // A store makes its tracks for every one of the 8,192 world and added
  // numbers and every key: more keys only repeat the same reading over
  // tables of megabytes. Up to 4 keys (NBFRAMES at byte 16 at most 3).
  int32_t frames = 0;
  if (size >= 20) std::memcpy(&frames, data + 16, 4);
  if (frames > MAX_FRAMES) return 0;
  std::vector<uint8_t> copy(data, data + size);
  if (copy.empty()) return 0;
  SetQORTemporaryFile(copy.data(), (int)copy.size());
  scene->LoadAnimANM("memory.anm");
  ClearQORTemporaryFile();
  return 0;
}
