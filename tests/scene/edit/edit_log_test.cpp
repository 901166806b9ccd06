// The edit log of the command interpreter (cleaning undone commands,
// writing the file that python3 reads back), its random fraction, its text
// slot, and the work-word reset of one scene object.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "scene/edit/clean_object.h"
#include "scene/edit/edit_log.h"
#include "script/runtime/script_paths.h"
#include "tests/scene/edit/edit_scene.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

void fill_log(const std::vector<const char*>& lines) {
  EditLogClear();
  for (const char* l : lines) ScriptEdit_Log.lines[ScriptEdit_Log.count++] = l ? strdup(l) : nullptr;
}

std::vector<std::string> log_lines() {
  std::vector<std::string> out;
  for (int i = 0; i < ScriptEdit_Log.count; i++)
    out.push_back(ScriptEdit_Log.lines[i] ? ScriptEdit_Log.lines[i] : "(null)");
  return out;
}

TEST(EditLog, CleaningDropsUndoneCommands) {
  using L = std::vector<std::string>;
  struct Case {
    std::vector<const char*> lines;
    L want;
  };
  const Case cases[] = {
      {{"BOOLEAN ADD", "UNDO", "ROT X"}, {"ROT X"}},
      {{"ADD CUBE", "UNDO"}, {"ADD CUBE", "UNDO"}},  // ADD CUBE cannot be undone
      {{"ROT Y", "UNDO", "SCALE MUL 2", "UNDO", "ATTR"}, {"ATTR"}},
      {{"TPOSX", "UNDO "}, {"TPOSX", "UNDO "}},  // only an exact UNDO undoes
      // The place of a removed pair is looked at again, not the one before.
      {{"DELETE", "ROT X", "UNDO", "UNDO"}, {"DELETE", "UNDO"}},
      {{"ROT\tZ", "UNDO"}, {"ROT\tZ", "UNDO"}},  // the tab goes: ROTZ is no key
      {{"SELECTED X", "UNDO", nullptr, "UNDO"}, {"SELECTED X", "UNDO", "(null)", "UNDO"}},
  };
  for (const Case& k : cases) {
    fill_log(k.lines);
    script_clean();
    EXPECT_EQ(log_lines(), k.want) << k.lines[0];
  }
  EditLogClear();
  EXPECT_EQ(ScriptEdit_Log.count, 0);
}

class EditLogFile : public testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("qor_edit_log_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::memcpy(saved, ExecutablePath, sizeof saved);
    std::snprintf(ExecutablePath, sizeof ExecutablePath, "%s", dir.c_str());
  }
  void TearDown() override {
    std::memcpy(ExecutablePath, saved, sizeof saved);
    EditLogClear();
    fs::remove_all(dir);
  }
  // python3's reading of the file: its size, whether it ends in NUL, and
  // the lines between CR LF ends, one per output line.
  std::string python_read(const std::string& name) {
    const std::string code =
        "import sys\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "body = d[:-1]\n"
        "assert d.endswith(b'\\0') and b'\\0' not in body\n"
        "lines = body.split(b'\\r\\n')\n"
        "assert lines[-1] == b''\n"
        "print(len(d), len(lines) - 1)\n"
        "for l in lines[:-1]: print(l.decode())\n";
    const std::string script = (dir / "read.py").string();
    FILE* f = std::fopen(script.c_str(), "w");
    std::fputs(code.c_str(), f);
    std::fclose(f);
    return qor_test::run_output("python3 " + script + " '" + (dir / name).string() + "' 2>&1");
  }
  fs::path dir;
  char saved[SCRIPT_FOLDER_SIZE] = {};
};

TEST_F(EditLogFile, WrittenLogReadBackByPython) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 is not installed");
  fill_log({"BOOLEAN ADD", nullptr, "", "ROT X 90"});
  ASSERT_TRUE(script_writetofile("edit.log"));
  EXPECT_EQ(python_read("edit.log"), "26 3\nBOOLEAN ADD\n\nROT X 90\n");
  // The joined text stays within 1 MiB with its NUL: 1,046 lines of 1,000
  // characters and CR LF fit, the rest are left out.
  EditLogClear();
  const std::string line(1000, 'w');
  for (int i = 0; i < 1100; i++) ScriptEdit_Log.lines[ScriptEdit_Log.count++] = strdup(line.c_str());
  ASSERT_TRUE(script_writetofile("big.log"));
  const std::string got = python_read("big.log");
  EXPECT_EQ(got.substr(0, got.find('\n')), "1048093 1046");
}

TEST_F(EditLogFile, NamesOutsideTheDataFolderWriteNothing) {
  fill_log({"ROT X"});
  fs::create_directories(dir / "sub");
  for (const char* name : {"sub/edit.log", "sub\\edit.log", "..", "../edit.log", "..\\edit.log", "/tmp/edit.log", ""}) {
    EXPECT_FALSE(script_writetofile(name)) << name;
  }
  EXPECT_FALSE(script_writetofile(nullptr));
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 0);
  EXPECT_FALSE(fs::exists(dir.parent_path() / "edit.log"));
  // Without a data folder nothing is written either.
  ExecutablePath[0] = 0;
  EXPECT_FALSE(script_writetofile("edit.log"));
  EXPECT_FALSE(fs::exists("edit.log"));
}

TEST(EditHelpers, RandomFractionAndTextSlot) {
  const int32_t at = pos_RAND;
  pos_RAND = 0;
  for (int k = 0; k < 100; k++) {
    const float r = floatrand();
    EXPECT_EQ(r, float(FILE_RAND[k] % 10000) * 0.0001f);
    EXPECT_GE(r, 0.0f);
    EXPECT_LE(r, 0.9999f);
  }
  pos_RAND = at;
  pushstr("first");
  pushstr("second");  // one slot: the last push wins
  char out[16];
  popstr(out);
  EXPECT_STREQ(out, "second");
  const std::string longer(3000, 'x');
  pushstr(longer.c_str());
  EXPECT_EQ(std::strlen(tempstrpushpop), size_t(EDIT_PUSH_SIZE - 1));
  char small[8];
  popstr(small);
  EXPECT_STREQ(small, "xxxxxxx");
  pushstr(nullptr);
  popstr(out);
  EXPECT_STREQ(out, "");
}

class CleanObjScene : public edit_test::FacedScene {
 protected:
  static void mark(CObject3D* o) {
    for (int v = 0; v < o->nVertices; v++) o->Vertices[v].mark = 1, o->Vertices[v].tag = 2;
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 3, o->Faces[f].tag2 = 4, o->Faces[f].nT = 5;
    o->Modified = 0;
  }
  static bool clean(const CObject3D* o) {
    for (int v = 0; v < o->nVertices; v++)
      if (o->Vertices[v].mark || o->Vertices[v].tag) return false;
    for (int f = 0; f < o->nFaces; f++)
      if (o->Faces[f].tag || o->Faces[f].tag2 || o->Faces[f].nT != 5) return false;
    return true;
  }
};

TEST_F(CleanObjScene, ClearsTheWorkWordsOfOneObject) {
  for (int i = 0; i < 4; i++) mark(world(i)), mark(added(i));
  CleanObj(*scene, 1);
  EXPECT_TRUE(clean(world(1)));
  EXPECT_FALSE(clean(added(1)));
  EXPECT_FALSE(clean(world(2)));
  EXPECT_EQ(world(1)->Modified, 0);  // not marked modified
  TOGGLE_ADDED = 1;
  CleanObj(*scene, 2);
  EXPECT_TRUE(clean(added(2)));
  EXPECT_FALSE(clean(world(2)));
  // Outside the table, or an empty slot: nothing.
  for (int n : {-1, 4, 8191, 8192, 1 << 30}) CleanObj(*scene, n);
  scene->AddedObjects[3]->Free();
  delete scene->AddedObjects[3];
  scene->AddedObjects[3] = nullptr;
  CleanObj(*scene, 3);
  TOGGLE_ADDED = 0;
  EXPECT_FALSE(clean(world(3)));
  EXPECT_FALSE(clean(added(0)));
}

}  // namespace
