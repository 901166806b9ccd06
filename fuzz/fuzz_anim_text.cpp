// Text key-frame side files, whole and single-object: the first byte picks
// the form (bit 0: single-object), the rest is the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "scene/anim_store.h"
#include "scene/classQOR.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QOR* scene = [] {
    QOR* s = new QOR();
    s->KeyFrames = new anim_class();
    s->KeyFrames->NBFRAMES = 4;
    s->KeyFrames->AllocTracks();
    s->SelectedObject = 3;
    return s;
  }();
  static char path[64];
  if (!path[0]) snprintf(path, sizeof path, "/tmp/fuzz_anim_text_%d.txt", (int)getpid());
  if (size < 1) return 0;
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  fwrite(data + 1, 1, size - 1, f);
  fclose(f);
  scene->AnimSingleObject = data[0] & 1;
  scene->LoadAnim(path);
  // A whole load replaces the tracks; keep some for the single form.
  if (!scene->KeyFrames->addedPosition[3]) {
    scene->KeyFrames->NBFRAMES = 4;
    scene->KeyFrames->AllocTracks();
  }
  return 0;
}
