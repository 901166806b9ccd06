// The saved-state readers over random streams: the first byte picks the
// encoding, the exception list and whether the stream comes from a memory
// block or a disk stream; the rest is the stream. Restored texts must keep
// an end inside their storage, and the restored globals must save again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "script/runtime/saved_state.h"

using namespace qor::rt;

namespace {

// The globals of a small program, one of every kind, built fresh for each
// input (restoring may give texts new storage).
constexpr int kGlobals = 7;

Variable global(const char* name, int type, int32_t length, size_t bytes) {
  Variable v;
  v.name = strdup(name);
  v.type = type;
  v.length = length;
  if (type == VAR_TEXT && bytes) v.text = static_cast<char*>(calloc(bytes, 1));
  if ((type == VAR_INT_ARRAY || type == VAR_STRUCT) && bytes) v.data_int = static_cast<int32_t*>(calloc(bytes, 1));
  if (type == VAR_FLOAT_ARRAY && bytes) v.data_float = static_cast<float*>(calloc(bytes, 1));
  if (type == VAR_STRUCT) v.data_float = reinterpret_cast<float*>(v.data_int);
  return v;
}

void make_globals(Variable* g) {
  g[0] = global("hp", VAR_INT, -1, 0);
  g[1] = global("speed", VAR_FLOAT, -1, 0);
  g[2] = global("title", VAR_TEXT, 16, 17);
  g[3] = global("name", VAR_TEXT, -1, 0);  // no storage
  g[4] = global("grid", VAR_INT_ARRAY, 8, 32);
  g[5] = global("weights", VAR_FLOAT_ARRAY, 3, 24);
  g[6] = global("pose", VAR_STRUCT, 12, 12);
}

void check_texts(const Variable* g) {
  for (int i = 0; i < kGlobals; i++) {
    if (g[i].type != VAR_TEXT || !g[i].text) continue;
    size_t cap = static_cast<size_t>(g[i].length > 0 ? g[i].length : 0) + 1;
    if (!memchr(g[i].text, 0, cap)) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t mode = data[0];
  std::vector<uint8_t> stream(data + 1, data + size);
  Variable g[kGlobals];
  make_globals(g);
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
  FILE* fp = (mode & 8) && !stream.empty() ? fmemopen(stream.data(), stream.size(), "rb") : nullptr;
  if (fp) {
    StdioCursor c;
    stdio_init(c, fp);
    ByteIn in = stdio_in(c);
    read_state(in, g, kGlobals, e, f);
    fclose(fp);
  } else {
    MemoryCursor c;
    msInit(c, stream.data(), static_cast<int64_t>(stream.size()));
    ByteIn in = memory_in(c);
    read_state(in, g, kGlobals, e, f);
  }
  check_texts(g);
  std::vector<uint8_t> again;
  ByteOut out = vector_out(again);
  if (!write_state(out, g, kGlobals, e, f)) abort();
  for (Variable& v : g) FreeVariable(v);
  return 0;
}
