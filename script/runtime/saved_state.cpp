// The saved-state stream: record sizes, the two encodings, the reader that
// matches records to globals, and the exception lists.
#include "script/runtime/saved_state.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace qor::rt {

namespace {

bool compressed_type(int32_t type) {
  return type == VAR_TEXT || type == VAR_INT_ARRAY || type == VAR_FLOAT_ARRAY || type == VAR_STRUCT;
}

// The bytes state_data_size counts, or null.
const void* data_of(const Variable& v) {
  switch (v.type) {
    case VAR_INT: return &v.value_int;
    case VAR_FLOAT: return &v.value_float;
    case VAR_TEXT: return v.text;
    case VAR_INT_ARRAY: return v.data_int;
    case VAR_FLOAT_ARRAY: return v.data_float;
    case VAR_STRUCT: return v.data_int ? static_cast<const void*>(v.data_int) : v.data_float;
    default: return nullptr;
  }
}

void* storage_of(Variable& v) { return const_cast<void*>(data_of(v)); }

bool put_name(ByteOut& out, const char* name) {
  char field[STATE_NAME_BYTES] = {};
  // A name of 128 characters or more keeps its first 128: the field has no
  // room for more, and a reader takes a field without a zero whole.
  if (name) memcpy(field, name, strnlen(name, STATE_NAME_BYTES));
  return out.put(field, sizeof field);
}

bool put_compressed(ByteOut& out, const void* data, int64_t size) {
  uLongf cap = compressBound(static_cast<uLong>(size));
  std::vector<uint8_t> packed(cap);
  if (compress2(packed.data(), &cap, static_cast<const Bytef*>(data), static_cast<uLong>(size), 1) != Z_OK)
    return false;
  return out.put(static_cast<int32_t>(cap)) && out.put(packed.data(), cap);
}

bool put_record(ByteOut& out, const Variable& g, StateEncoding e, bool no_data) {
  if (!put_name(out, g.name)) return false;
  int64_t size = state_data_size(g);
  if (no_data || size <= 0 || size > INT32_MAX) return out.put(STATE_NO_DATA);
  if (!out.put(g.type) || !out.put(static_cast<int32_t>(size))) return false;
  if (e == StateEncoding::Zlib && compressed_type(g.type)) return put_compressed(out, data_of(g), size);
  return out.put(data_of(g), static_cast<size_t>(size));
}

// Inflates one complete zlib stream that must give exactly size bytes.
// The first dst_len of them land in dst, whose bytes past what the stream
// produced become zero; the rest pass through a scratch buffer. False when
// the stream is damaged, ends early or holds more than size bytes.
bool inflate_record(const uint8_t* src, size_t n, uint8_t* dst, size_t dst_len, uint64_t size) {
  if (dst_len) memset(dst, 0, dst_len);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(src);
  z.avail_in = static_cast<uInt>(n);
  uint8_t scratch[4096];
  uint64_t produced = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    // One byte past size is asked for, so a longer stream shows.
    uint64_t want = size + 1 - produced;
    if (produced < dst_len) {
      z.next_out = dst + produced;
      z.avail_out = static_cast<uInt>(std::min<uint64_t>(dst_len - produced, UINT32_MAX));
    } else {
      z.next_out = scratch;
      z.avail_out = static_cast<uInt>(std::min<uint64_t>(want, sizeof scratch));
    }
    uInt before = z.avail_out;
    rc = inflate(&z, Z_NO_FLUSH);
    produced += before - z.avail_out;
    if (rc == Z_OK && before == z.avail_out && z.avail_in == 0) break;  // input ran out
    if (produced > size) break;
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END && produced == size;
}

// Where a record's data lies: its plain bytes or its compressed stream.
struct RecordData {
  int32_t size = 0;
  bool compressed = false;
  int32_t packed = 0;  // compressed length
  uint64_t extent() const { return compressed ? static_cast<uint64_t>(packed) : static_cast<uint64_t>(size); }
};

// Reads the compressed length behind a record header and checks that the
// data lies within the stream.
bool locate(ByteIn& in, RecordData& d) {
  if (d.compressed && (!in.get(d.packed) || d.packed < 0)) {
    in.failed = true;
    return false;
  }
  if (d.extent() > in.remaining()) in.failed = true;
  return !in.failed;
}

// The first `want` bytes of the record's data into dst (zeros where a short
// compressed stream gives none); false when the data was damaged.
bool take(ByteIn& in, const RecordData& d, uint8_t* dst, size_t want) {
  if (!d.compressed) {
    size_t k = std::min<size_t>(want, static_cast<size_t>(d.size));
    if (!in.get(dst, k) || !in.skip(static_cast<size_t>(d.size) - k)) return false;
    if (want > k) memset(dst + k, 0, want - k);
    return true;
  }
  std::vector<uint8_t> packed(static_cast<size_t>(d.packed));
  if (!in.get(packed.data(), packed.size())) return false;
  return inflate_record(packed.data(), packed.size(), dst, want, static_cast<uint64_t>(d.size));
}

int32_t restore_value(ByteIn& in, Variable& g, const RecordData& d) {
  uint8_t value[4] = {};
  bool ok = take(in, d, value, sizeof value);
  if (in.failed) return -1;
  memcpy(g.type == VAR_INT ? static_cast<void*>(&g.value_int) : &g.value_float, value, sizeof value);
  return ok ? 0 : -1;
}

// A text with a fixed capacity takes at most its capacity and is ended
// inside it: a record that does not end there is cut (-1), so the text
// always ends within its capacity and is saved with its end. A text that
// owned no storage gets the record's bytes and room for their end.
int32_t restore_text(ByteIn& in, Variable& g, const RecordData& d) {
  if (d.size > STATE_MAX_RECORD) {
    in.skip(static_cast<size_t>(d.extent()));
    return -1;
  }
  const bool fixed = g.length > 0;
  const size_t cap = fixed ? static_cast<size_t>(g.length) : static_cast<size_t>(d.size) + 1;
  const size_t want = std::min(cap, static_cast<size_t>(d.size));
  // One byte past the capacity stays zero as well, as text storage has it.
  auto* buf = static_cast<char*>(calloc(cap + 1, 1));
  if (!buf) {
    in.skip(static_cast<size_t>(d.extent()));
    return -1;
  }
  bool ok = take(in, d, reinterpret_cast<uint8_t*>(buf), want);
  if (in.failed) {
    free(buf);
    return -1;
  }
  if (!memchr(buf, 0, cap)) {
    buf[cap - 1] = 0;
    ok = false;
  }
  if (g.text && g.length > 0 && !g.shared_text) free(g.text);
  g.text = buf;
  g.shared_text = 0;
  // A text that owned no storage owns this one: the length field is what
  // marks a text's storage as its own.
  if (!fixed) g.length = memchr(buf, 0, static_cast<size_t>(d.size)) ? d.size : d.size + 1;
  return ok ? 0 : -1;
}

int32_t restore_block(ByteIn& in, Variable& g, const RecordData& d, int64_t have) {
  auto* dst = static_cast<uint8_t*>(storage_of(g));
  size_t k = static_cast<size_t>(std::min<int64_t>(have, d.size));
  if (!dst) k = 0;
  if (k < static_cast<size_t>(d.size) && !d.compressed) {
    // Only the part that fits is kept; the rest is passed over.
    in.get(dst, k);
    in.skip(static_cast<size_t>(d.size) - k);
    return 0;
  }
  if (!d.compressed) return in.get(dst, k) ? 0 : -1;
  std::vector<uint8_t> tmp(k);
  bool ok = take(in, d, tmp.data(), k);
  if (in.failed) return -1;
  if (k) memcpy(dst, tmp.data(), k);
  return ok ? 0 : -1;
}

Variable* match(Variable* globals, int32_t n, std::string_view name, int32_t type) {
  for (int32_t i = 0; i < n; i++)
    if (globals[i].type == type && globals[i].name && name == globals[i].name) return &globals[i];
  return nullptr;
}

// The field from *pos up to sep or the end; false at the end of the text.
bool next_field(const char* text, int32_t* pos, char sep, std::string_view& field) {
  if (!text || !pos || *pos < 0) return false;
  const char* s = text + *pos;
  if (!*s) return false;
  const char* e = strchr(s, sep);
  size_t len = e ? static_cast<size_t>(e - s) : strlen(s);
  field = std::string_view(s, len);
  *pos += static_cast<int32_t>(len) + (e ? 1 : 0);
  return true;
}

}  // namespace

int64_t state_data_size(const Variable& v) {
  switch (v.type) {
    case VAR_INT:
    case VAR_FLOAT: return 4;
    case VAR_TEXT:
      if (!v.text) return 0;
      if (v.length >= 0) return v.length;
      return static_cast<int64_t>(strlen(v.text)) + 1;
    case VAR_INT_ARRAY: return v.data_int ? 4LL * v.length : 0;
    case VAR_FLOAT_ARRAY: return v.data_float ? 4LL * v.length : 0;
    case VAR_STRUCT: return data_of(v) ? v.length : 0;
    default: return 0;
  }
}

bool StateFilter::names(const char* name) const {
  switch (kind) {
    case LIST: return isexception(name, list);
    case TABLE: return exceptionstr(name, table, table_bytes, size, nb);
    default: return false;
  }
}

int64_t state_plain_size(const Variable* globals, int32_t n, const StateFilter& f) {
  int64_t total = 4;
  for (int32_t i = 0; i < n; i++) {
    const Variable& g = globals[i];
    if (f.kind == StateFilter::LIST && f.names(g.name)) continue;
    int64_t size = state_data_size(g);
    bool no_data = size <= 0 || (f.kind == StateFilter::TABLE && f.names(g.name));
    total += STATE_NAME_BYTES + (no_data ? 4 : 8 + size);
  }
  return total;
}

bool write_state(ByteOut& out, const Variable* globals, int32_t n, StateEncoding e, const StateFilter& f) {
  int32_t count = 0;
  for (int32_t i = 0; i < n; i++)
    if (!(f.kind == StateFilter::LIST && f.names(globals[i].name))) count++;
  if (!out.put(count)) return false;
  for (int32_t i = 0; i < n; i++) {
    const Variable& g = globals[i];
    bool named = f.names(g.name);
    if (f.kind == StateFilter::LIST && named) continue;
    if (!put_record(out, g, e, f.kind == StateFilter::TABLE && named)) return false;
  }
  return true;
}

int32_t read_state(ByteIn& in, Variable* globals, int32_t n, StateEncoding e, const StateFilter& f) {
  int32_t count = in.i32();
  if (in.failed) return -1;
  int32_t result = 0;
  for (int32_t r = 0; r < count && !in.failed; r++) {
    char field[STATE_NAME_BYTES];
    int32_t type = 0;
    if (!in.get(field, sizeof field) || !in.get(type) || type < 0) continue;
    std::string_view name(field, strnlen(field, sizeof field));
    RecordData d;
    if (!in.get(d.size) || d.size < 1) continue;
    d.compressed = e == StateEncoding::Zlib && compressed_type(type);
    if (!locate(in, d)) break;
    std::string key(name);
    if (f.kind != StateFilter::NONE && f.names(key.c_str())) {
      in.skip(static_cast<size_t>(d.extent()));
      continue;
    }
    Variable* g = match(globals, n, name, type);
    if (!g) {
      in.skip(static_cast<size_t>(d.extent()));
      result = STATE_UNMATCHED;
      continue;
    }
    int64_t have = state_data_size(*g);
    int32_t got = 0;
    if (type == VAR_INT || type == VAR_FLOAT) got = restore_value(in, *g, d);
    else if (type == VAR_TEXT) got = restore_text(in, *g, d);
    else got = restore_block(in, *g, d, have);
    if (got < 0 || have != d.size) result = -1;
  }
  return in.failed ? -1 : result;
}

int64_t state_memory_size(const Variable* globals, int32_t n) {
  int64_t total = 4;
  for (int32_t i = 0; i < n; i++) total += state_data_size(globals[i]);
  return total;
}

char* str_parse_c(const char* text, int32_t* pos, char sep, char* dst, size_t cap) {
  std::string_view field;
  if (!dst || !cap || !next_field(text, pos, sep, field)) return nullptr;
  size_t k = std::min(field.size(), cap - 1);
  memcpy(dst, field.data(), k);
  dst[k] = 0;
  return dst;
}

bool isexception(const char* name, const char* list) {
  if (!name) return false;
  int32_t pos = 0;
  std::string_view field;
  while (next_field(list, &pos, ';', field))
    if (field == name) return true;
  return false;
}

bool exceptionstr(const char* name, const char* table, int64_t table_bytes, int32_t size, int32_t nb) {
  if (!name || !table || size < 0 || nb <= 0) return false;
  for (int64_t k = 0; k < nb; k++) {
    int64_t at = k * size;
    if (at >= table_bytes) break;
    const char* entry = table + at;
    std::string_view s(entry, strnlen(entry, static_cast<size_t>(table_bytes - at)));
    if (s == name) return true;
  }
  return false;
}

}  // namespace qor::rt
