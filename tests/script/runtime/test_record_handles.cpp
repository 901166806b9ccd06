// The saved-state, list and clone built-ins through script file handles:
// the file form equal to the memory form, python3 decoding a disk file, a
// state read from a package file, streams between other data in one file,
// handles that are not open or cannot be written, a device that refuses
// the bytes, and script threads using file and memory built-ins at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "script/runtime/linked_lists.h"
#include "script/runtime/saved_state.h"
#include "script/runtime/warpfile.h"
#include "script_scope.h"
#include "tests/support/support.h"

namespace {

using rt_test::Args;

std::string temp(const std::string& name) { return ::testing::TempDir() + std::to_string(getpid()) + "_rh_" + name; }

// One package file served by the package hook.
std::vector<uint8_t> g_package;
bool find_package(const char* name, const uint8_t** data, int32_t* size) {
  if (strcmp(name, "saved.dat") != 0) return false;
  *data = g_package.data();
  *size = static_cast<int32_t>(g_package.size());
  return true;
}

struct RecordHandles : rt_test::ScriptScope {
  void SetUp() override {
    ScriptScope::SetUp();
    ScriptFileCloseAll();
    script_package_files.find = find_package;
  }
  void TearDown() override {
    ScriptFileCloseAll();
    script_package_files.find = nullptr;
    FreeAllLinkedList();
    ScriptScope::TearDown();
  }
  void globals() {
    Variable* hp = scalar("hp", VAR_INT, true);
    hp->value_int = 7;
    Variable* speed = scalar("speed", VAR_FLOAT, true);
    speed->value_float = 2.5f;
    ints("grid", {1, 2, 3, 4, 5, 6}, true);
    Variable* t = program->NextGlobal("title");
    fn->nglobals = program->nglobals;
    t->type = VAR_TEXT;
    t->text = static_cast<char*>(calloc(25, 1));
    memcpy(t->text, "keep", 5);
    t->length = 24;
  }
  int open_write(const std::string& path) { return ScriptFileOpen(path.c_str(), "x", SCRIPT_WRITE); }
  int open_read(const std::string& path, const char* name = "x") { return ScriptFileOpen(path.c_str(), name, SCRIPT_READ); }
};

TEST_F(RecordHandles, FileFormEqualsMemoryForm) {
  globals();
  std::string path = temp("zlib.dat");
  int h = open_write(path);
  ASSERT_EQ(h, 0);
  int plain_size = 4 + 140 + 140 + (136 + 24) + (136 + 24);
  EXPECT_EQ(icall("fileWriteMachineStateZlib", Args().i(h)), plain_size);
  ASSERT_EQ(ScriptFileClose(h), 0);
  scalar("s", VAR_TEXT);
  int size = icall("memWriteMachineStateZlib", Args().s("s"));
  std::vector<uint8_t> file = qor_test::read_bytes(path);
  ASSERT_EQ(static_cast<int>(file.size()), size);
  EXPECT_EQ(memcmp(file.data(), fn->QuelleVarLocale("s")->text, file.size()), 0);

  // The plain writer answers the bytes it wrote.
  h = open_write(temp("plain.dat"));
  EXPECT_EQ(icall("fileWriteMachineState", Args().i(h)), plain_size);
  ScriptFileClose(h);
  EXPECT_EQ(static_cast<int>(qor_test::read_bytes(temp("plain.dat")).size()), plain_size);

  // Read back from the disk file.
  program->globals[0].value_int = 0;
  program->globals[2].data_int[5] = 0;
  h = open_read(path);
  EXPECT_EQ(icall("fileReadMachineStateZlib", Args().i(h)), 0);
  EXPECT_EQ(program->globals[0].value_int, 7);
  EXPECT_EQ(program->globals[2].data_int[5], 6);
}

// The stream starts at the handle's position and leaves it just after, on
// disk and in a package file alike; ints and floats come back from both.
TEST_F(RecordHandles, StreamBetweenOtherData) {
  globals();
  std::string path = temp("between.dat");
  int h = open_write(path);
  ASSERT_EQ(fwrite("HEAD", 1, 4, ScriptFileHandle(h)->file), 4u);
  EXPECT_GT(icall("fileWriteMachineState", Args().i(h)), 0);
  ASSERT_EQ(fwrite("TAIL", 1, 4, ScriptFileHandle(h)->file), 4u);
  ScriptFileClose(h);
  g_package = qor_test::read_bytes(path);

  for (const char* name : {"x", "saved.dat"}) {
    program->globals[0].value_int = 0;
    program->globals[1].value_float = 0;
    h = open_read(path, name);
    ASSERT_GE(h, 0);
    WARPFILE* f = ScriptFileHandle(h);
    EXPECT_EQ(f->file == nullptr, strcmp(name, "saved.dat") == 0);
    char head[4];
    ASSERT_EQ(WARPfread(head, 4, f), 4u);
    EXPECT_EQ(icall("fileReadMachineState", Args().i(h)), 0) << name;
    EXPECT_EQ(program->globals[0].value_int, 7);
    EXPECT_EQ(program->globals[1].value_float, 2.5f);
    char tail[4];
    ASSERT_EQ(WARPfread(tail, 4, f), 4u);
    EXPECT_EQ(std::string(tail, 4), "TAIL");
    ScriptFileClose(h);
  }
}

TEST_F(RecordHandles, PythonDecodesTheFile) {
  if (access("/usr/bin/python3", X_OK) != 0) QOR_SKIP_OR_FAIL("/usr/bin/python3 is missing");
  globals();
  std::string path = temp("py.dat");
  int h = open_write(path);
  char table[32] = "speed";
  Args a;
  a.i(h).t(table, sizeof table).i(16).i(2);
  EXPECT_EQ(icall("fileWriteMachineStateExcept", a), 4 + 140 + 132 + (136 + 24) + (136 + 24));
  ScriptFileClose(h);
  std::string got = qor_test::run_output(
      "/usr/bin/python3 -c \"import struct, sys\n"
      "d = open(sys.argv[1], 'rb').read(); n, = struct.unpack_from('<i', d, 0); at = 4; out = []\n"
      "for _ in range(n):\n"
      "    name = d[at:at+128].split(b'\\\\0')[0].decode(); t, = struct.unpack_from('<i', d, at + 128); at += 132\n"
      "    if t < 0: out.append(name + ':-'); continue\n"
      "    s, = struct.unpack_from('<i', d, at); at += 4\n"
      "    out.append('%s:%d:%s' % (name, t, d[at:at+s][:8].hex())); at += s\n"
      "assert at == len(d); print(' '.join(out))\" " + path);
  EXPECT_EQ(got, "hp:1:07000000 speed:- grid:4:0100000002000000 title:3:6b65657000000000\n");

  // Its reader skips the names of the table.
  program->globals[0].value_int = 1;
  program->globals[1].value_float = 9;
  h = open_read(path);
  Args r;
  r.i(h).t(table, sizeof table).i(16).i(2);
  EXPECT_EQ(icall("fileReadMachineStateExcept", r), 0);
  EXPECT_EQ(program->globals[0].value_int, 7);
  EXPECT_EQ(program->globals[1].value_float, 9);
}

TEST_F(RecordHandles, HandlesThatCannotServe) {
  globals();
  for (const char* w : {"fileWriteMachineState", "fileWriteMachineStateZlib", "fileWriteLinkedLists"})
    EXPECT_EQ(icall(w, Args().i(3)), -1) << w;  // not open
  EXPECT_EQ(icall("fileReadMachineState", Args().i(-1)), -1);
  EXPECT_EQ(icall("fileReadLinkedLists", Args().i(16)), -1);

  // A package file has no disk stream to write to.
  g_package = {0, 0, 0, 0};
  int h = open_read("/nonexistent", "saved.dat");
  ASSERT_EQ(h, 0);
  EXPECT_EQ(icall("fileWriteMachineState", Args().i(h)), -1);
  EXPECT_EQ(icall("fileReadMachineState", Args().i(h)), 0);  // count 0
  ScriptFileClose(h);

  // A device that takes no bytes: the failed write is reported.
  if (access("/dev/full", W_OK) == 0) {
    h = open_write("/dev/full");
    ASSERT_GE(h, 0);
    EXPECT_EQ(icall("fileWriteMachineStateZlib", Args().i(h)), -1);
    EXPECT_EQ(icall("fileWriteLinkedLists", Args().i(h)), -1);
    ScriptFileClose(h);
  }

  // An empty list table is 516 bytes; it reads back.
  std::string path = temp("lists.dat");
  h = open_write(path);
  EXPECT_EQ(icall("fileWriteLinkedLists", Args().i(h)), 516);
  ScriptFileClose(h);
  h = open_read(path);
  EXPECT_EQ(icall("fileReadLinkedLists", Args().i(h)), 0);
}

// Script threads, each with its own program and file, write and read
// saved states through handles and blocks at the same time.
TEST(RecordHandlesThreads, FileAndMemoryBuiltinsAtOnce) {
  constexpr int kThreads = 4;
  ScriptFileCloseAll();
  std::vector<int> handles;
  for (int t = 0; t < kThreads; t++) {
    std::string path = temp("thread" + std::to_string(t));
    handles.push_back(ScriptFileOpen(path.c_str(), "x", SCRIPT_WRITE));
    ASSERT_EQ(handles.back(), t);
  }
  std::vector<int> failures(kThreads, 0);
  // Programs are built on this thread, as the scene's are; the threads
  // only run built-ins.
  std::vector<std::unique_ptr<Program>> programs;
  for (int t = 0; t < kThreads; t++) programs.push_back(std::make_unique<Program>());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([t, &programs, &failures, &handles] {
      Program* program = programs[t].get();
      Fonction* fn = program->CreateFAnnexes("caller", 0);
      fn->program = program;
      Variable* hp = program->NewVarGlobale("hp", VAR_INT);
      program->NewVarGlobale1("grid", VAR_INT_ARRAY, 32, 1);
      fn->globals = program->globals;
      fn->nglobals = program->nglobals;
      fn->NewVar("s", VAR_TEXT);
      function_in_execution = fn;
      Args file, block;
      file.i(handles[t]);
      block.s("s");
      for (int round = 0; round < 100; round++) {
        hp->value_int = t * 1000 + round;
        if (rt_test::row("fileWriteMachineStateZlib").fn_int(file.v.data()) <= 0) failures[t]++;
        if (rt_test::row("memWriteMachineStateZlib").fn_int(block.v.data()) <= 0) failures[t]++;
        hp->value_int = -1;
        if (rt_test::row("memReadMachineStateZlib").fn_int(block.v.data()) != 0 || hp->value_int != t * 1000 + round)
          failures[t]++;
      }
      function_in_execution = nullptr;
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; t++) EXPECT_EQ(failures[t], 0) << t;
  ScriptFileCloseAll();
}

}  // namespace
