// Saved script state: the stream layout byte for byte, both encodings
// decoded by python3's zlib and streams that python3 wrote restored into
// our globals, the memory form against the zlib file form, the matching
// rules, the exception lists, damaged and short streams, and script threads
// saving and restoring at the same time.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "script/runtime/saved_state.h"
#include "script_scope.h"
#include "tests/support/support.h"

namespace {

using qor::rt::ByteIn;
using qor::rt::ByteOut;
using qor::rt::MemoryCursor;
using qor::rt::StateEncoding;
using qor::rt::StateFilter;
using rt_test::Args;

std::vector<uint8_t> encode(Program& p, StateEncoding e, const StateFilter& f = {}) {
  std::vector<uint8_t> bytes;
  ByteOut out = qor::rt::vector_out(bytes);
  EXPECT_TRUE(qor::rt::write_state(out, p.globals, p.nglobals, e, f));
  return bytes;
}

int decode(Program& p, std::vector<uint8_t> bytes, StateEncoding e, const StateFilter& f = {}) {
  MemoryCursor c;
  qor::rt::msInit(c, bytes.data(), static_cast<int64_t>(bytes.size()));
  ByteIn in = qor::rt::memory_in(c);
  return qor::rt::read_state(in, p.globals, p.nglobals, e, f);
}

void put32(std::vector<uint8_t>& b, int32_t v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  b.insert(b.end(), p, p + 4);
}
void put_name(std::vector<uint8_t>& b, const std::string& name) {
  std::vector<uint8_t> field(128, 0);
  memcpy(field.data(), name.data(), name.size());
  b.insert(b.end(), field.begin(), field.end());
}
int32_t get32(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  memcpy(&v, b.data() + at, 4);
  return v;
}

std::string temp_path(const std::string& name) {
  return ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
}

struct SavedState : rt_test::ScriptScope {
  // A structure global of the given bytes (both data pointers on one block).
  Variable* structure(const char* name, int bytes) {
    Variable* v = program->NextGlobal(name);
    fn->nglobals = program->nglobals;
    v->type = VAR_STRUCT;
    v->data_int = static_cast<int32_t*>(calloc(static_cast<size_t>(bytes), 1));
    v->data_float = reinterpret_cast<float*>(v->data_int);
    v->length = bytes;
    return v;
  }
  // A global text that owns storage of cap bytes (and one more for its end).
  Variable* global_text(const char* name, int cap, const char* content) {
    Variable* v = program->NextGlobal(name);
    fn->nglobals = program->nglobals;
    v->type = VAR_TEXT;
    v->text = static_cast<char*>(calloc(static_cast<size_t>(cap) + 1, 1));
    strncpy(v->text, content, static_cast<size_t>(cap));
    v->length = cap;
    return v;
  }
  Variable* gint(const char* name, int value) {
    Variable* v = scalar(name, VAR_INT, true);
    v->value_int = value;
    return v;
  }
  Variable* gfloat(const char* name, float value) {
    Variable* v = scalar(name, VAR_FLOAT, true);
    v->value_float = value;
    return v;
  }
  // Every global's data overwritten, so a restore shows.
  void scramble() {
    for (int i = 0; i < program->nglobals; i++) {
      Variable& g = program->globals[i];
      g.value_int = 0, g.value_float = 0;
      if (g.type == VAR_TEXT && g.text) memset(g.text, '#', static_cast<size_t>(g.length));
      int64_t n = qor::rt::state_data_size(g);
      if ((g.type == VAR_INT_ARRAY || g.type == VAR_STRUCT) && g.data_int) memset(g.data_int, 0x5A, static_cast<size_t>(n));
      if (g.type == VAR_FLOAT_ARRAY && g.data_float) memset(g.data_float, 0x5A, static_cast<size_t>(n));
    }
  }
  // One global of every kind that carries data.
  void every_kind() {
    gint("hp", 7);
    gfloat("speed", 2.5f);
    global_text("title", 16, "castle");
    ints("grid", {1, 2, 3, 4, 5}, true);
    floats("weights", {0.5f, -1.25f, 3.0f}, true);
    Variable* s = structure("pose", 12);
    s->data_float[0] = 1, s->data_float[1] = 2, s->data_float[2] = 3;
  }
};

TEST_F(SavedState, RecordLayout) {
  // No globals: the count alone.
  EXPECT_EQ(encode(*program, StateEncoding::Plain), std::vector<uint8_t>({0, 0, 0, 0}));
  EXPECT_EQ(encode(*program, StateEncoding::Zlib), std::vector<uint8_t>({0, 0, 0, 0}));
  EXPECT_EQ(icall("memoryMachineState", Args()), 4);

  gint("hp", 7);
  for (StateEncoding e : {StateEncoding::Plain, StateEncoding::Zlib}) {
    std::vector<uint8_t> b = encode(*program, e);
    ASSERT_EQ(b.size(), 4u + 140u);
    EXPECT_EQ(get32(b, 0), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[4])), "hp");
    for (int k = 2; k < 128; k++) EXPECT_EQ(b[4 + k], 0) << k;
    EXPECT_EQ(get32(b, 132), 1);
    EXPECT_EQ(get32(b, 136), 4);
    EXPECT_EQ(get32(b, 140), 7);
  }
}

TEST_F(SavedState, DataSizes) {
  Variable* t = program->NextGlobal("a");
  fn->nglobals = program->nglobals;
  t->type = VAR_TEXT;
  t->text = strdup("abc");  // sized by its contents
  EXPECT_EQ(qor::rt::state_data_size(*t), 4);
  free(t->text);
  t->text = nullptr;
  EXPECT_EQ(qor::rt::state_data_size(*t), 0);
  EXPECT_EQ(qor::rt::state_data_size(*global_text("b", 32, "abc")), 32);

  // A null text, an empty int array and a hash: 132-byte no-data records.
  Program q;
  Variable* n = q.NextGlobal("n");
  n->type = VAR_TEXT;
  Variable* e = q.NewVarGlobale1("e", VAR_INT_ARRAY, 0, 1);
  ASSERT_TRUE(e);
  e->length = 0;
  q.NextGlobal("h")->type = VAR_HASH;
  for (StateEncoding enc : {StateEncoding::Plain, StateEncoding::Zlib}) {
    std::vector<uint8_t> b = encode(q, enc);
    ASSERT_EQ(b.size(), 4u + 3 * 132u);
    for (int r = 0; r < 3; r++) EXPECT_EQ(get32(b, 4 + r * 132 + 128), -1);
  }
}

// Every record we write, decoded by python3: name, type, size and the data
// (inflated by zlib for compressed records).
TEST_F(SavedState, PythonDecodesWhatWeWrite) {
  if (access("/usr/bin/python3", X_OK) != 0) QOR_SKIP_OR_FAIL("/usr/bin/python3 is missing");
  every_kind();
  program->NextGlobal("dict")->type = VAR_HASH;
  fn->nglobals = program->nglobals;
  std::string script = temp_path("state_decode.py");
  std::ofstream(script) << R"(import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
z = sys.argv[2] == 'z'
n, = struct.unpack_from('<i', data, 0); at = 4
for _ in range(n):
    name = data[at:at+128].split(b'\0')[0].decode(); at += 128
    t, = struct.unpack_from('<i', data, at); at += 4
    if t < 0:
        print(name, -1); continue
    size, = struct.unpack_from('<i', data, at); at += 4
    if z and t in (3, 4, 6, 7):
        m, = struct.unpack_from('<i', data, at); at += 4
        body = zlib.decompress(data[at:at+m]); at += m
    else:
        body = data[at:at+size]; at += size
    assert len(body) == size
    print(name, t, size, body.hex())
assert at == len(data)
)";
  auto hex = [](const void* p, size_t n) {
    std::ostringstream s;
    s << std::hex << std::setfill('0');
    for (size_t k = 0; k < n; k++) s << std::setw(2) << static_cast<int>(static_cast<const uint8_t*>(p)[k]);
    return s.str();
  };
  std::ostringstream want;
  for (int i = 0; i < program->nglobals; i++) {
    const Variable& g = program->globals[i];
    int64_t size = qor::rt::state_data_size(g);
    if (size <= 0) {
      want << g.name << " -1\n";
      continue;
    }
    const void* data = g.type == VAR_INT ? static_cast<const void*>(&g.value_int)
                       : g.type == VAR_FLOAT ? static_cast<const void*>(&g.value_float)
                       : g.type == VAR_TEXT ? static_cast<const void*>(g.text)
                       : g.type == VAR_FLOAT_ARRAY ? static_cast<const void*>(g.data_float)
                                                   : static_cast<const void*>(g.data_int);
    want << g.name << " " << g.type << " " << size << " " << hex(data, static_cast<size_t>(size)) << "\n";
  }
  for (StateEncoding e : {StateEncoding::Plain, StateEncoding::Zlib}) {
    std::vector<uint8_t> b = encode(*program, e);
    std::string file = temp_path("state.bin");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    std::string got = qor_test::run_output("/usr/bin/python3 " + script + " " + file + (e == StateEncoding::Zlib ? " z" : " p"));
    EXPECT_EQ(got, want.str());
  }
}

// Streams that python3 builds from the record tables restore into our
// globals, in both encodings.
TEST_F(SavedState, PythonStreamsRestore) {
  if (access("/usr/bin/python3", X_OK) != 0) QOR_SKIP_OR_FAIL("/usr/bin/python3 is missing");
  every_kind();
  std::string script = temp_path("state_encode.py");
  std::ofstream(script) << R"(import struct, sys, zlib
z = sys.argv[2] == 'z'
recs = [('hp', 1, struct.pack('<i', -41)), ('speed', 2, struct.pack('<f', 9.75)),
        ('title', 3, b'dungeon'.ljust(16, b'\0')), ('grid', 4, struct.pack('<5i', 50, 40, 30, 20, 10)),
        ('weights', 6, struct.pack('<3f', 0.125, 8.0, -2.0)), ('pose', 7, struct.pack('<3f', 7, 8, 9)),
        ('dict', -1, b'')]
out = struct.pack('<i', len(recs))
for name, t, body in recs:
    out += name.encode().ljust(128, b'\0')
    if t < 0:
        out += struct.pack('<i', -1); continue
    out += struct.pack('<ii', t, len(body))
    if z and t in (3, 4, 6, 7):
        packed = zlib.compress(body, 1)
        out += struct.pack('<i', len(packed)) + packed
    else:
        out += body
open(sys.argv[1], 'wb').write(out)
)";
  for (const char* mode : {"p", "z"}) {
    std::string file = temp_path(std::string("pystate_") + mode);
    ASSERT_TRUE(qor_test::run("/usr/bin/python3 " + script + " " + file + " " + mode));
    std::vector<uint8_t> b = qor_test::read_bytes(file);
    ASSERT_FALSE(b.empty());
    StateEncoding e = mode[0] == 'z' ? StateEncoding::Zlib : StateEncoding::Plain;
    EXPECT_EQ(decode(*program, b, e), 0) << mode;
    const Variable* g = program->globals;
    EXPECT_EQ(g[0].value_int, -41);
    EXPECT_EQ(g[1].value_float, 9.75f);
    EXPECT_STREQ(g[2].text, "dungeon");
    EXPECT_EQ(g[2].length, 16);
    EXPECT_EQ(std::vector<int>(g[3].data_int, g[3].data_int + 5), std::vector<int>({50, 40, 30, 20, 10}));
    EXPECT_EQ(std::vector<float>(g[4].data_float, g[4].data_float + 3), std::vector<float>({0.125f, 8.0f, -2.0f}));
    EXPECT_EQ(std::vector<float>(g[5].data_float, g[5].data_float + 3), std::vector<float>({7, 8, 9}));
    scramble();
  }
}

// The memory built-ins: a block in a local text, equal byte for byte to the
// zlib file form, restoring every global.
TEST_F(SavedState, MemoryRoundTrip) {
  every_kind();
  Variable* holder = scalar("s", VAR_TEXT);
  std::vector<uint8_t> file_form = encode(*program, StateEncoding::Zlib);
  int size = icall("memWriteMachineStateZlib", Args().s("s"));
  ASSERT_EQ(size, static_cast<int>(file_form.size()));
  ASSERT_EQ(holder->length, size);
  EXPECT_EQ(std::vector<uint8_t>(holder->text, holder->text + size), file_form);
  scramble();
  EXPECT_EQ(icall("memReadMachineStateZlib", Args().s("s")), 0);
  const Variable* g = program->globals;
  EXPECT_EQ(g[0].value_int, 7);
  EXPECT_EQ(g[1].value_float, 2.5f);
  EXPECT_STREQ(g[2].text, "castle");
  EXPECT_EQ(g[3].data_int[4], 5);
  EXPECT_EQ(g[4].data_float[1], -1.25f);
  EXPECT_EQ(g[5].data_float[2], 3.0f);

  // A second write replaces the block; the holder must be a local text.
  EXPECT_EQ(icall("memWriteMachineStateZlib", Args().s("s")), size);
  scalar("count", VAR_INT);
  EXPECT_EQ(icall("memWriteMachineStateZlib", Args().s("count")), -1);
  EXPECT_EQ(icall("memWriteMachineStateZlib", Args().s("hp")), -1);  // a global
  EXPECT_EQ(icall("memReadMachineStateZlib", Args().s("nobody")), -1);
  EXPECT_EQ(icall("memReadMachineStateZlib", Args().s("count")), -1);

  // Without score and level: two records fewer, both left alone on reading.
  EXPECT_EQ(icall("memWriteMachineStateZlibWWithout", Args().s("s").s("hp;title")), size - 140 - (140 + get32(file_form, 4 + 280 + 136)));
  EXPECT_EQ(get32(std::vector<uint8_t>(holder->text, holder->text + 4), 0), 4);
  EXPECT_EQ(icall("memWriteMachineStateZlib", Args().s("s")), size);
  program->globals[0].value_int = 99;
  program->globals[1].value_float = 99;
  EXPECT_EQ(icall("memReadMachineStateZlibWithout", Args().s("s").s("hp")), 0);
  EXPECT_EQ(program->globals[0].value_int, 99);
  EXPECT_EQ(program->globals[1].value_float, 2.5f);
}

TEST_F(SavedState, MatchingRules) {
  gint("hp", 3);
  ints("grid", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, true);
  std::vector<uint8_t> ten = encode(*program, StateEncoding::Zlib);

  // The array grew to 20: ten restored, ten kept, -1.
  Variable* grid = &program->globals[1];
  free(grid->data_int);
  grid->data_int = static_cast<int32_t*>(calloc(20, 4));
  grid->length = 20;
  for (int k = 0; k < 20; k++) grid->data_int[k] = 100 + k;
  EXPECT_EQ(decode(*program, ten, StateEncoding::Zlib), -1);
  EXPECT_EQ(grid->data_int[9], 10);
  EXPECT_EQ(grid->data_int[10], 110);
  // And shrank back to 10 from a stream of 20: the first ten, -1.
  std::vector<uint8_t> twenty = encode(*program, StateEncoding::Plain);
  grid->length = 10;
  EXPECT_EQ(decode(*program, twenty, StateEncoding::Plain), -1);
  EXPECT_EQ(grid->data_int[9], 10);

  // Renamed: skipped with 666, the others restored.
  free(program->globals[0].name);
  program->globals[0].name = strdup("life");
  program->globals[0].value_int = 0;
  grid->data_int[0] = -5;
  std::vector<uint8_t> b = ten;
  EXPECT_EQ(decode(*program, b, StateEncoding::Zlib), 666);
  EXPECT_EQ(program->globals[0].value_int, 0);
  EXPECT_EQ(grid->data_int[0], 1);

  // The last fault in stream order wins: unmatched then mismatch gives -1,
  // mismatch then unmatched 666.
  grid->length = 20;
  EXPECT_EQ(decode(*program, ten, StateEncoding::Zlib), -1);  // hp unmatched, grid mismatched
  program->globals[0].name[0] = 'h', program->globals[0].name[1] = 'p', program->globals[0].name[2] = 0;
  free(grid->name);
  grid->name = strdup("a");
  Program other;
  ASSERT_TRUE(other.NewVarGlobale1("a", VAR_INT_ARRAY, 10, 1));
  ASSERT_TRUE(other.NewVarGlobale("zz", VAR_INT));
  EXPECT_EQ(decode(*program, encode(other, StateEncoding::Plain), StateEncoding::Plain), 666);

  // A same-named global of another type does not match.
  program->globals[0].type = VAR_FLOAT;
  std::vector<uint8_t> as_int;
  put32(as_int, 1);
  put_name(as_int, "hp");
  put32(as_int, VAR_INT), put32(as_int, 4), put32(as_int, 5);
  EXPECT_EQ(decode(*program, as_int, StateEncoding::Plain), 666);
}

// Texts restored into fixed and content-sized storage always end with a
// zero inside their capacity (the capacity counts the end).
TEST_F(SavedState, TextRecords) {
  // Records without an end inside the capacity are cut there: as long as
  // the capacity, and one byte longer (a 17-byte text in a 16-byte slot).
  for (int bytes : {16, 17, 40}) {
    SCOPED_TRACE(bytes);
    Variable* s = global_text(("s" + std::to_string(bytes)).c_str(), 16, "");
    std::vector<uint8_t> r;
    put32(r, 1);
    put_name(r, s->name);
    put32(r, VAR_TEXT), put32(r, bytes);
    for (int k = 0; k < bytes; k++) r.push_back('y');
    EXPECT_EQ(decode(*program, r, StateEncoding::Plain), -1);
    EXPECT_EQ(s->length, 16);
    EXPECT_EQ(std::string(s->text), std::string(15, 'y'));
    EXPECT_EQ(qor::rt::state_data_size(*s), 16);
  }

  Variable* t = global_text("t", 8, "");
  std::vector<uint8_t> b;
  put32(b, 1);
  put_name(b, "t");
  put32(b, VAR_TEXT), put32(b, 8);
  for (int k = 0; k < 8; k++) b.push_back('x');  // no zero in the record
  EXPECT_EQ(decode(*program, b, StateEncoding::Plain), -1);
  EXPECT_EQ(std::string(t->text), "xxxxxxx");
  EXPECT_EQ(t->length, 8);

  // A smaller record in a larger capacity: the capacity stays, zero-filled.
  std::vector<uint8_t> small;
  put32(small, 1);
  put_name(small, "t");
  put32(small, VAR_TEXT), put32(small, 3);
  small.push_back('a'), small.push_back('b'), small.push_back(0);
  EXPECT_EQ(decode(*program, small, StateEncoding::Plain), -1);
  EXPECT_STREQ(t->text, "ab");
  for (int k = 2; k <= 8; k++) EXPECT_EQ(t->text[k], 0);

  // A text that had no storage owns the restored one.
  Variable* u = program->NextGlobal("u");
  fn->nglobals = program->nglobals;
  u->type = VAR_TEXT;
  std::vector<uint8_t> c;
  put32(c, 1);
  put_name(c, "u");
  put32(c, VAR_TEXT), put32(c, 4);
  c.push_back('h'), c.push_back('i'), c.push_back('!'), c.push_back(0);
  EXPECT_EQ(decode(*program, c, StateEncoding::Plain), -1);  // its size was 0
  EXPECT_STREQ(u->text, "hi!");
  EXPECT_EQ(u->length, 4);
}

TEST_F(SavedState, ExceptionLists) {
  struct Case {
    const char* list;
    const char* name;
    bool want;
  } cases[] = {{"a;b", "a", true},  {"a;b", "b", true},   {"a;b;", "b", true},  {"a;b;", "", false},
               {"a;;b", "", true},  {"a; b", "b", false}, {"a; b", " b", true}, {"", "a", false},
               {"abc", "ab", false}, {"ab", "abc", false}};
  for (const Case& c : cases) EXPECT_EQ(qor::rt::isexception(c.name, c.list), c.want) << c.list << " / " << c.name;

  char dst[4];
  int32_t pos = 0;
  const char* list = "one;;xy;";
  EXPECT_STREQ(qor::rt::str_parse_c(list, &pos, ';', dst, sizeof dst), "one");
  EXPECT_STREQ(qor::rt::str_parse_c(list, &pos, ';', dst, sizeof dst), "");
  EXPECT_STREQ(qor::rt::str_parse_c(list, &pos, ';', dst, sizeof dst), "xy");
  EXPECT_EQ(qor::rt::str_parse_c(list, &pos, ';', dst, sizeof dst), nullptr);
  pos = 0;
  EXPECT_STREQ(qor::rt::str_parse_c("toolong", &pos, ';', dst, sizeof dst), "too");  // cut at the capacity
  EXPECT_EQ(pos, 7);

  char table[64] = {};
  memcpy(table, "score", 6);
  memcpy(table + 32, "level", 6);
  EXPECT_TRUE(qor::rt::exceptionstr("level", table, sizeof table, 32, 2));
  EXPECT_FALSE(qor::rt::exceptionstr("level", table, sizeof table, 32, 1));
  EXPECT_FALSE(qor::rt::exceptionstr("score", table, sizeof table, 32, 0));
  EXPECT_FALSE(qor::rt::exceptionstr("level", table, 36, 32, 2));  // entry cut by the table's end
  memset(table + 32, 'z', 32);
  EXPECT_FALSE(qor::rt::exceptionstr("zzz", table, sizeof table, 32, 5));  // read only within the table

  // A name table writes no-data records and keeps the count.
  gint("score", 1);
  gint("level", 2);
  gint("keep", 3);
  StateFilter f;
  f.kind = StateFilter::TABLE;
  memcpy(table + 32, "level", 6);
  f.table = table, f.table_bytes = sizeof table, f.size = 32, f.nb = 2;
  std::vector<uint8_t> b = encode(*program, StateEncoding::Plain, f);
  EXPECT_EQ(get32(b, 0), 3);
  EXPECT_EQ(b.size(), 4u + 132 + 132 + 140);
  EXPECT_EQ(qor::rt::state_plain_size(program->globals, program->nglobals, f), 4 + 132 + 132 + 140);
  StateFilter none;
  none.kind = StateFilter::TABLE, none.table = table, none.table_bytes = sizeof table, none.size = 32;
  EXPECT_EQ(encode(*program, StateEncoding::Plain, none).size(), 4u + 3 * 140);
}

// Damaged and short streams: the records before the damage stay restored,
// the answer is -1, and nothing is read or allocated past the data.
TEST_F(SavedState, DamagedStreams) {
  every_kind();
  std::vector<uint8_t> full = encode(*program, StateEncoding::Zlib);

  // Every cut of the stream: never a crash, -1 unless only whole records
  // remain... which the count then promises more of.
  for (size_t cut = 0; cut < full.size(); cut++) {
    scramble();
    EXPECT_EQ(decode(*program, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(cut)), StateEncoding::Zlib), -1) << cut;
  }
  scramble();
  EXPECT_EQ(decode(*program, std::vector<uint8_t>(full.begin(), full.begin() + 4 + 140 + 140), StateEncoding::Zlib), -1);
  EXPECT_EQ(program->globals[0].value_int, 7);  // before the end: restored
  EXPECT_EQ(program->globals[1].value_float, 2.5f);

  // A count of 0 or less is an empty stream, whatever follows.
  for (int32_t count : {0, -3}) {
    std::vector<uint8_t> b = full;
    memcpy(b.data(), &count, 4);
    scramble();
    EXPECT_EQ(decode(*program, b, StateEncoding::Zlib), 0);
    EXPECT_EQ(program->globals[0].value_int, 0);
  }

  // A compressed record that stops short: what zlib gave, then zeros; -1.
  Program p;
  Variable* a = p.NewVarGlobale1("a", VAR_INT_ARRAY, 256, 1);
  ASSERT_TRUE(a);
  for (int k = 0; k < 256; k++) a->data_int[k] = k * 7919;
  std::vector<int32_t> values(a->data_int, a->data_int + 256);
  std::vector<uint8_t> z = encode(p, StateEncoding::Zlib);
  int32_t packed = get32(z, 4 + 136);
  int32_t half = packed / 2;
  memcpy(&z[4 + 136], &half, 4);
  z.resize(4 + 140 + static_cast<size_t>(half));
  memset(a->data_int, 0xFF, 1024);
  EXPECT_EQ(decode(p, z, StateEncoding::Zlib), -1);
  int restored = 0;
  while (restored < 256 && a->data_int[restored] == values[restored]) restored++;
  EXPECT_GT(restored, 0);
  EXPECT_LT(restored, 256);
  EXPECT_EQ(a->data_int[255], 0);

  // Damaged compressed bytes answer -1 too.
  std::vector<uint8_t> bad = encode(p, StateEncoding::Zlib);
  bad[4 + 140 + 2] ^= 0xFF;
  bad.back() ^= 0xFF;  // the checksum
  EXPECT_EQ(decode(p, bad, StateEncoding::Zlib), -1);

  // Sizes from the file are capped by the bytes left: a text record that
  // claims 2 GB, plain and compressed, allocates nothing and answers -1.
  Variable* t = global_text("huge", 4, "ok");
  for (StateEncoding e : {StateEncoding::Plain, StateEncoding::Zlib}) {
    std::vector<uint8_t> b;
    put32(b, 1);
    put_name(b, "huge");
    put32(b, VAR_TEXT), put32(b, 0x7FFFFFF0);
    if (e == StateEncoding::Zlib) put32(b, 10);
    for (int k = 0; k < 10; k++) b.push_back(0);
    EXPECT_EQ(decode(*program, b, e), -1);
    EXPECT_STREQ(t->text, "ok");
  }
  // A negative compressed length ends the stream.
  std::vector<uint8_t> neg;
  put32(neg, 1);
  put_name(neg, "huge");
  put32(neg, VAR_TEXT), put32(neg, 4), put32(neg, -8);
  EXPECT_EQ(decode(*program, neg, StateEncoding::Zlib), -1);
}

TEST_F(SavedState, SmallBuiltins) {
  gint("hp", 1);
  global_text("t", 10, "x");
  EXPECT_EQ(icall("memoryMachineState", Args()), 4 + 4 + 10);
  EXPECT_EQ(icall("logMachineState", Args()), 0);
  EXPECT_EQ(icall("logScript", Args().i(1)), 0);
  EXPECT_EQ(program->log, 1);
  EXPECT_EQ(icall("logScript", Args().i(2)), 0);
  EXPECT_EQ(program->log, 1);
  EXPECT_EQ(icall("logScript", Args().i(0)), 0);
  EXPECT_EQ(program->log, 0);
}

// Script threads, each running its own program, save into and restore from
// their blocks at the same time: every cursor is the call's own.
TEST(SavedStateThreads, MemoryBuiltinsAtOnce) {
  constexpr int kThreads = 6;
  // Programs are built on this thread, as the scene's are; the threads
  // only run built-ins.
  std::vector<std::unique_ptr<Program>> programs;
  for (int t = 0; t < kThreads; t++) programs.push_back(std::make_unique<Program>());
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([t, &programs, &failures] {
      Program* program = programs[t].get();
      Fonction* fn = program->CreateFAnnexes("caller", 0);
      fn->program = program;
      Variable* hp = program->NewVarGlobale("hp", VAR_INT);
      Variable* grid = program->NewVarGlobale1("grid", VAR_INT_ARRAY, 64, 1);
      fn->globals = program->globals;
      fn->nglobals = program->nglobals;
      fn->NewVar("s", VAR_TEXT);
      function_in_execution = fn;
      Args a;
      a.s("s");
      const TranslationVars& w = rt_test::row("memWriteMachineStateZlib");
      const TranslationVars& r = rt_test::row("memReadMachineStateZlib");
      for (int round = 0; round < 200; round++) {
        hp->value_int = t * 1000 + round;
        for (int k = 0; k < 64; k++) grid->data_int[k] = t + k + round;
        if (w.fn_int(a.v.data()) <= 0) failures[t]++;
        hp->value_int = -1;
        grid->data_int[63] = -1;
        if (r.fn_int(a.v.data()) != 0 || hp->value_int != t * 1000 + round || grid->data_int[63] != t + 63 + round)
          failures[t]++;
      }
      function_in_execution = nullptr;
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; t++) EXPECT_EQ(failures[t], 0) << t;
}

}  // namespace
