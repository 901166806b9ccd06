// Text key-frame side files, whole and single-object: the first byte picks
// the form (bit 0: single-object), the rest is the file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_files.h"
#include "scene/anim_store.h"
#include "scene/classQOR.h"

namespace {

// A whole load makes tracks for every one of the 8,192 world and added
// numbers and every key: more keys only repeat the same reading over
// tables of megabytes. Up to 4 keys (NBFRAMES at most 3).
constexpr int MAX_FRAMES = 3;

// NBFRAMES as the reader finds it: the value after the first '>' of the
// third line, lines read as the reader reads them (511 bytes at most).
int text_frames(const uint8_t* p, size_t n) {
  size_t at = 0;
  std::string line;
  for (int k = 0; k < 3; k++) {
    line.clear();
    while (at < n && line.size() < 511) {
      const char c = char(p[at++]);
      line += c;
      if (c == '\n') break;
    }
  }
  const size_t gt = line.find('>');
  int v = 0;
  return gt != std::string::npos && sscanf(line.c_str() + gt + 1, "%d", &v) == 1 ? v : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QOR* scene = [] {
    QOR* s = new QOR();
    s->KeyFrames = new anim_class();
    s->KeyFrames->NBFRAMES = 4;
    s->KeyFrames->AllocTracks();
    s->SelectedObject = 3;
    return s;
  }();
  if (size < 1) return 0;
  if (!(data[0] & 1) && text_frames(data + 1, size - 1) > MAX_FRAMES) return 0;
  const std::string path = fuzz::write_file("anim.txt", data + 1, size - 1);
  scene->AnimSingleObject = data[0] & 1;
  scene->LoadAnim(path.c_str());
  fuzz::remove_file(path);
  // A whole load replaces the tracks; keep some for the single form.
  if (!scene->KeyFrames->addedPosition[3]) {
    scene->KeyFrames->NBFRAMES = 4;
    scene->KeyFrames->AllocTracks();
  }
  return 0;
}
