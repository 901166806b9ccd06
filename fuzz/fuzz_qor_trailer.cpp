// The trailing blocks of a package through the package reader: a package
// written by the writer, cut where its trailing blocks start, gets the
// input as its trailing blocks. The first input byte picks the embedded
// files' mode (bits 0-1) and the scratch block (bit 2).
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "scene/classQOR.h"
#include "scene/load_flags.h"

namespace {

// The package of an empty scene up to its colour block.
std::vector<char> make_prefix() {
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  char path[] = "/tmp/fuzz_qor_trailer_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) abort();
  close(fd);
  if (q->Save(path, false, 0, false, QOR_SAVE_NO_TEXTURES) != QOR_SAVE_OK) abort();
  std::vector<char> b;
  FILE* f = fopen(path, "rb");
  for (int c; f && (c = fgetc(f)) != EOF;) b.push_back((char)c);
  if (f) fclose(f);
  remove(path);
  const int32_t marks[2] = {1992, QOR_TEXTURE_SLOTS};
  for (size_t at = b.size() >= 8 ? b.size() - 8 : 0; at > 360; at--)
    if (memcmp(b.data() + at, marks, sizeof marks) == 0) {
      b.resize(at);
      return b;
    }
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  static const std::vector<char> prefix = make_prefix();
  // The built-in effects are the same texts at every load, and translating
  // them took nearly all of a load: the scene makes them once, and every
  // load starts from them as made.
  static QOR* scene = [] {
    QOR* q = new QOR();
    q->InitEffects();
    return q;
  }();
  scene->RestoreShaders();
  std::vector<char> package(prefix);
  package.insert(package.end(), (const char*)data + 1, (const char*)data + size);
  const int16_t mode = data[0] & 3;
  const int32_t scratch = (data[0] >> 2) & 1;
  memcpy(package.data() + 356, &mode, sizeof mode);
  memcpy(package.data() + 280, &scratch, sizeof scratch);
  scene->Load("fuzz", package.data(), (int)package.size(), LOAD_NO_EFFECTS);
  if (scene->LoadError[0] && scene->InsideFiles.count != 0) abort();
  for (const CElement<QORFile>* e = scene->InsideFiles.first; e; e = e->next)
    if (strlen(e->data.name) >= QOR_NAME_SIZE || e->data.size < 0) abort();
  scene->Clean();
  return 0;
}
