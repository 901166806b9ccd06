// The linked-list and clone-data readers over random files: the first byte
// picks the reader, the rest is the file. Every slot and clone read must be
// whole: list counts match their elements, pivot blocks their counts, and
// function references name functions of the running program or none.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "scene/builtins/scene_files.h"
#include "script/runtime/linked_lists.h"

using namespace qor::rt;

namespace {

struct Harness {
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  std::unique_ptr<Program> program = std::make_unique<Program>();
  Fonction* fn[3] = {};
  Harness() {
    fn[0] = program->CreateFAnnexes("a", 0);
    fn[1] = program->CreateFAnnexes("b", 0);
    fn[2] = program->CreateFAnnexes("c", 0);
    for (Fonction* f : fn) f->program = program.get();
  }
};

Harness& harness() {
  static Harness h;
  return h;
}

void check_lists() {
  for (const LinkedListSlot& s : LinkedLists) {
    if ((s.count > 0) != (s.lists != nullptr)) abort();
    for (int32_t j = 0; j < s.count; j++) {
      int n = 0;
      for (CElement<int>* e = s.lists[j].list.first; e; e = e->next) n++;
      if (n != s.lists[j].list.count) abort();
    }
  }
}

void check_clones(const Harness& h) {
  if (h.scene->nbClones < 0 || h.scene->nbClones > QOR_MAX_CLONES) abort();
  for (int i = 0; i < h.scene->nbClones; i++) {
    const QORClone& c = h.scene->Clones[i];
    if (c.pivots.count < 0 || (!c.pivots.m && c.pivots.count != 0)) abort();
    for (const void* f : c.functions)
      if (f && f != h.fn[0] && f != h.fn[1] && f != h.fn[2]) abort();
    if (c.body) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  Harness& h = harness();
  std::vector<uint8_t> file(data + 1, data + size);
  MemoryCursor c;
  msInit(c, file.data(), static_cast<int64_t>(file.size()));
  ByteIn in = memory_in(c);
  if (data[0] & 1) {
    read_clones(in, *h.scene, h.fn[0]);
    check_clones(h);
    std::vector<uint8_t> again;
    ByteOut out = vector_out(again);
    if (!write_clones(out, *h.scene, h.fn[0])) abort();
  } else {
    read_linked_lists(in);
    check_lists();
    std::vector<uint8_t> again;
    ByteOut out = vector_out(again);
    if (!write_linked_lists(out)) abort();
    FreeAllLinkedList();
  }
  return 0;
}
