// The saved-state readers over random streams: the first byte picks the
// encoding, the exception list and whether the stream comes from a memory
// block or a disk stream; the rest is the stream. Restored texts must keep
// an end inside their storage, and the restored globals must save again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "script/runtime/saved_state.h"

using namespace qor::rt;

namespace {

std::unique_ptr<Program> make_program() {
  auto p = std::make_unique<Program>();
  p->NewVarGlobale("hp", VAR_INT);
  p->NewVarGlobale("speed", VAR_FLOAT);
  Variable* t = p->NextGlobal("title");
  t->type = VAR_TEXT;
  t->text = static_cast<char*>(calloc(17, 1));
  t->length = 16;
  p->NextGlobal("name")->type = VAR_TEXT;  // no storage
  p->NewVarGlobale1("grid", VAR_INT_ARRAY, 8, 1);
  p->NewVarGlobale1("weights", VAR_FLOAT_ARRAY, 3, 2);
  Variable* s = p->NextGlobal("pose");
  s->type = VAR_STRUCT;
  s->data_int = static_cast<int32_t*>(calloc(12, 1));
  s->data_float = reinterpret_cast<float*>(s->data_int);
  s->length = 12;
  return p;
}

void check_texts(const Program& p) {
  for (int i = 0; i < p.nglobals; i++) {
    const Variable& g = p.globals[i];
    if (g.type != VAR_TEXT || !g.text) continue;
    size_t cap = static_cast<size_t>(g.length > 0 ? g.length : 0) + 1;
    if (!memchr(g.text, 0, cap)) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t mode = data[0];
  std::vector<uint8_t> stream(data + 1, data + size);
  std::unique_ptr<Program> p = make_program();
  StateEncoding e = mode & 1 ? StateEncoding::Zlib : StateEncoding::Plain;
  StateFilter f;
  char table[64] = "grid\0\0\0\0speed";
  if (mode & 2) {
    f.kind = StateFilter::LIST;
    f.list = "hp;pose";
  } else if (mode & 4) {
    f.kind = StateFilter::TABLE;
    f.table = table, f.table_bytes = sizeof table, f.size = 8, f.nb = 3;
  }
  if (mode & 8) {
    FILE* fp = fmemopen(stream.data(), stream.size() ? stream.size() : 1, "rb");
    if (!fp) return 0;
    StdioCursor c;
    stdio_init(c, fp);
    if (stream.empty()) c.size = 0;
    ByteIn in = stdio_in(c);
    read_state(in, p->globals, p->nglobals, e, f);
    fclose(fp);
  } else {
    MemoryCursor c;
    msInit(c, stream.data(), static_cast<int64_t>(stream.size()));
    ByteIn in = memory_in(c);
    read_state(in, p->globals, p->nglobals, e, f);
  }
  check_texts(*p);
  std::vector<uint8_t> again;
  ByteOut out = vector_out(again);
  if (!write_state(out, p->globals, p->nglobals, e, f)) abort();
  return 0;
}
