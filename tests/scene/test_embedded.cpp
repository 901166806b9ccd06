// Embedded files and the trailing blocks: files saved by the writer come
// back byte for byte (python's hashlib on both sides), lookups follow a
// python model of the base-name rule, and every refused trailing block
// stops the load with its message.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"
#include "scene_fixture.h"
#include "scene_peer.h"
#include "script/compiler/program.h"

using scenetest::TempPath;
using scenetest::TestScene;

namespace {

// The peer's answers through the process's one session of it, Debian's own
// interpreter (tools/install-deps.sh).
const char* const REF = QOR_SOURCE_DIR "/tests/scene/load4_reference.py";

std::string run(const std::string& args) {
  return qor_peer::Run(REF, args).out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::vector<char> saved(TestScene& t, int flags, const std::string& name) {
  return scenetest::SavedBytes(t.s(), false, 0, false, flags, name);
}

struct EmbeddedLoad {
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  bool result = false;
  bool load(const std::vector<char>& bytes, uint32_t flags = 0) {
    result = q->Load("memory", bytes.data(), (int)bytes.size(), flags);
    return q->LoadError[0] == 0;
  }
  ~EmbeddedLoad() { q->Clean(); }
};

std::vector<uint8_t> noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    b[i] = (uint8_t)(seed >> 16);
  }
  return b;
}

// The scene of the writer's tests without textures (their section comes
// before the trailing blocks) and with a few files of its own.
struct FileScene : TestScene {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"empty.bin", {}},
      {"zeros.bin", std::vector<uint8_t>(300, 0)},
      {"noise.bin", noise(200000, 7)},
      {"script.h", {'i', 'n', 't', ' ', 'x', ';', 0, 'z'}},
  };
  FileScene() {
    s().DeleteAllInsideFiles();
    for (auto& [name, bytes] : files) s().AddInsideFile(name.c_str(), bytes.data(), (int)bytes.size());
    s().Textures[5].colour = 0x11223344;
    s().Textures[447].colour = 0xA0B0C0D0;
  }
};

}  // namespace

TEST(EmbeddedFiles, WriterFilesComeBackByteForByte) {
  FileScene t;
  EmbeddedLoad l;
  ASSERT_TRUE(l.load(saved(t, QOR_SAVE_NO_TEXTURES, "files.qor"))) << l.q->LoadError;
  ASSERT_EQ(l.q->InsideFiles.count, (int)t.files.size());
  const std::string dir = speer::scratch("EmbeddedFiles");
  std::string originals, loaded;
  int i = 0;
  for (auto& [name, bytes] : t.files) {
    const QORFile* f = l.q->LoadingInsideFile(name.c_str());
    ASSERT_TRUE(f) << name;
    EXPECT_EQ(f->size, (int)bytes.size());
    const std::string a = dir + "/a" + std::to_string(i), b = dir + "/b" + std::to_string(i++);
    speer::save(a, bytes);
    speer::save(b, std::vector<uint8_t>(f->data, f->data + f->size));
    originals += " " + a;
    loaded += " " + b;
  }
  const std::string want = run("digest" + originals);
  ASSERT_EQ(lines(want).size(), t.files.size());
  EXPECT_EQ(run("digest" + loaded), want);
  // The colour block and the point cloud of the faceless world object.
  EXPECT_EQ(l.q->Textures[5].colour, 0x11223344u);
  EXPECT_EQ(l.q->Textures[447].colour, 0xA0B0C0D0u);
  EXPECT_EQ(l.q->PointCloudSize, 3);
  const CObject3D* cloud = l.q->WorldObjects[1];
  ASSERT_TRUE(cloud);
  for (int v = 0; v < 3; v++) {
    EXPECT_EQ(cloud->Vertices[v].Norm.z, (float)v);
    EXPECT_FLOAT_EQ(cloud->Vertices[v].Diffuse.r, 0.1f * v);
  }
}

TEST(EmbeddedFiles, MergeLoadDropsTheFilesAndEarlyEndLeavesThemUnread) {
  FileScene t;
  const std::vector<char> bytes = saved(t, QOR_SAVE_NO_TEXTURES, "merge.qor");
  {
    EmbeddedLoad l;
    l.q->AddInsideFile("kept.txt", (const uint8_t*)"k", 1);
    l.q->MergeLoad = 1;
    ASSERT_TRUE(l.load(bytes)) << l.q->LoadError;
    ASSERT_EQ(l.q->InsideFiles.count, 1);
    EXPECT_TRUE(l.q->IsInsideFile("kept.txt"));
  }
  EmbeddedLoad e;
  std::vector<std::string> reports;
  static std::vector<std::string>* seen;
  seen = &reports;
  e.q->ProgressCallback = [](const char* text, float) { seen->push_back(text); };
  ASSERT_TRUE(e.load(bytes, 0x8000)) << e.q->LoadError;
  EXPECT_TRUE(e.result);
  EXPECT_EQ(e.q->InsideFiles.count, 0);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), "...");
}

TEST(EmbeddedFiles, LoadReportsProgressInOrder) {
  FileScene t;
  EmbeddedLoad l;
  static std::vector<std::pair<std::string, float>>* seen;
  std::vector<std::pair<std::string, float>> reports;
  seen = &reports;
  l.q->ProgressCallback = [](const char* text, float f) { seen->emplace_back(text, f); };
  ASSERT_TRUE(l.load(saved(t, QOR_SAVE_NO_TEXTURES, "reports.qor"))) << l.q->LoadError;
  const std::vector<std::pair<std::string, float>> want = {
      {"keyframes...", 0.0f},      {"vegetals...", 0.05f},       {"world precalc...", 0.1f},
      {"lightmaps...", 0.15f},     {"world objects...", 0.2f},   {"objects added...", 0.25f},
      {"misc stuffs...", 0.3f},    {"textures...", 0.35f},       {"bump maps...", 0.5f},
      {"...", 0.65f},              {"...", 0.65f},               {"post...", 0.65f}};
  ASSERT_GE(reports.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(reports[i].first, want[i].first) << i;
    EXPECT_EQ(reports[i].second, want[i].second) << i;
  }
  // Skipping the texture section drops the bump report and the two "...".
  EmbeddedLoad k;
  reports.clear();
  k.q->ProgressCallback = l.q->ProgressCallback;
  ASSERT_TRUE(k.load(saved(t, QOR_SAVE_NO_TEXTURES, "reports2.qor"), 0x10000)) << k.q->LoadError;
  for (auto& [text, f] : reports) EXPECT_TRUE(text != "bump maps..." && text != "...") << text;
}

namespace {

// The package with its trailing blocks from the first embedded file on
// replaced by tail (the scene holds one file, "marker.bin").
std::vector<char> with_tail(const std::vector<char>& tail, int16_t filesMode = 2, int32_t scratch = 0) {
  TestScene t;
  t.s().DeleteAllInsideFiles();
  t.s().AddInsideFile("marker.bin", (const uint8_t*)"abc", 3);
  std::vector<char> b = saved(t, QOR_SAVE_NO_TEXTURES, "tail.qor");
  const std::string name = "marker.bin";
  auto at = std::search(b.begin(), b.end(), name.begin(), name.end());
  EXPECT_NE(at, b.end());
  b.resize((size_t)(at - b.begin()) - 8);  // marker and record length go too
  b.insert(b.end(), tail.begin(), tail.end());
  memcpy(b.data() + 356, &filesMode, 2);
  memcpy(b.data() + 280, &scratch, 4);
  return b;
}

void i32(std::vector<char>& b, int32_t v) { b.insert(b.end(), (char*)&v, (char*)&v + 4); }
void str(std::vector<char>& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end() + 0), b.push_back(0); }

std::vector<char> plain_entry(const std::string& name, uint32_t size, const std::string& data, int32_t length = -1) {
  std::vector<char> rec;
  str(rec, name);
  i32(rec, (int32_t)size);
  rec.insert(rec.end(), data.begin(), data.end());
  std::vector<char> e;
  i32(e, 666);
  i32(e, length >= 0 ? length : (int32_t)rec.size());
  e.insert(e.end(), rec.begin(), rec.end());
  return e;
}

std::vector<char> cat(std::initializer_list<std::vector<char>> parts) {
  std::vector<char> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<char> ints(std::initializer_list<int32_t> v) {
  std::vector<char> b;
  for (int32_t x : v) i32(b, x);
  return b;
}

}  // namespace

TEST(EmbeddedFiles, TrailingBlocksThatCannotBeTrusted) {
  const std::string longName(1500, 'n');
  std::vector<char> colours = ints({1992, 448});
  colours.resize(colours.size() + 448 * 4, 0);
  struct Case {
    const char* what;
    std::vector<char> bytes;
    const char* message;  // null: loads
  } cases[] = {
      {"plain file", with_tail(cat({plain_entry("x.txt", 2, "hi"), ints({-1})})), nullptr},
      {"name of 1,500 characters", with_tail(cat({plain_entry(longName, 1, "a"), ints({-1})})), "name is too long"},
      {"name without its zero", with_tail(cat({ints({666, 3}), {'a', 'b', 'c'}, ints({-1})})), "name is too long"},
      {"data size past the record", with_tail(cat({plain_entry("x", 90, "abc"), ints({-1})})), "larger than its record"},
      {"record past the package", with_tail(cat({ints({666, 1 << 30}), ints({-1})})), "longer than the package"},
      {"negative record length", with_tail(cat({ints({666, -5}), ints({-1})})), "longer than the package"},
      {"files without their end", with_tail(plain_entry("x", 1, "a")), "ends early"},
      {"a 1997 in place of the colours", with_tail(ints({-1, 1997})), nullptr},
      {"cloud of a missing object", with_tail(cat({ints({-1}), colours, ints({1994, 7, -1})})), "no world object"},
      {"cloud cut short", with_tail(cat({ints({-1}), colours, ints({1997, 2, 1})})), "point cloud is longer"},
      {"colours cut short", with_tail(cat({ints({-1, 1992, 448, 5})})), "colour block ends early"},
      {"scratch block damaged", with_tail(cat({ints({64, 8}), std::vector<char>(8, '\xff'), ints({-1})}), 2, 1),
       "scratch block is damaged"},
      {"scratch past the package", with_tail(ints({64, 1 << 29}), 2, 1), "longer than the package"},
      {"compressed record damaged", with_tail(cat({ints({666, 4, 10}), {'x', 'x', 'x', 'x'}, ints({-1})}), 1),
       "damaged or ends early"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmbeddedLoad l;
    const bool ok = l.load(c.bytes);
    if (!c.message) {
      EXPECT_TRUE(ok) << l.q->LoadError;
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(strstr(l.q->LoadError, c.message), nullptr) << l.q->LoadError;
    EXPECT_EQ(l.q->InsideFiles.count, 0);
  }
}

TEST(EmbeddedFiles, LookupsFollowTheBaseNameRule) {
  const std::vector<std::string> stored = {"data/a.txt", "other\\a.txt", "/root.txt", "x/y\\z.png", "plain",
                                           "dir/",       "\\lead/deep",  "a.txt"};
  std::string args;
  for (auto& n : stored) args += " '" + n + "'";
  const std::vector<std::string> bases = lines(run("base" + args));
  ASSERT_EQ(bases.size(), stored.size());
  auto owner = std::make_unique<QOR>();
  QOR& q = *owner;
  for (auto& n : stored) q.AddInsideFile(n.c_str(), (const uint8_t*)n.c_str(), (int)n.size());
  for (size_t i = 0; i < stored.size(); i++) {
    SCOPED_TRACE(stored[i]);
    const QORFile* f = q.LoadingInsideFile(bases[i].c_str());
    ASSERT_TRUE(f);
    // The first record of that base name, nearer the head.
    size_t first = 0;
    while (bases[first] != bases[i]) first++;
    EXPECT_STREQ(f->name, stored[first].c_str());
  }
  EXPECT_FALSE(q.LoadingInsideFile("data/a.txt"));  // a name with a path never matches
  EXPECT_FALSE(q.LoadingInsideFile("root.txt"));    // a leading separator is part of the name
  EXPECT_FALSE(q.LoadingInsideFile(nullptr));
}

TEST(EmbeddedFiles, ListChanges) {
  auto owner = std::make_unique<QOR>();
  QOR& q = *owner;
  EXPECT_FALSE(q.DeleteInsideFile("none"));
  ASSERT_TRUE(q.SavingInsideFile("dir/a.txt", (const uint8_t*)"one", 3));
  ASSERT_TRUE(q.SavingInsideFile("b.txt", (const uint8_t*)"two", 3));
  uint8_t* copy = q.SavingInsideFile("a.txt", (const uint8_t*)"three", 5);
  ASSERT_TRUE(copy);
  EXPECT_EQ(memcmp(copy, "three", 5), 0);
  ASSERT_EQ(q.InsideFiles.count, 2);
  EXPECT_STREQ(q.InsideFiles.last->data.name, "a.txt");  // replaced, at the tail
  EXPECT_EQ(q.LoadingInsideFile("a.txt")->size, 5);
  EXPECT_EQ(q.SavingInsideFile(std::string(1024, 'x').c_str(), (const uint8_t*)"x", 1), nullptr);
  EXPECT_TRUE(q.SavingInsideFile(std::string(1023, 'x').c_str(), (const uint8_t*)"x", 1));
  EXPECT_TRUE(q.DeleteInsideFile("b.txt"));
  EXPECT_TRUE(q.DeleteInsideFile("a.txt"));
  EXPECT_TRUE(q.DeleteInsideFile(std::string(1023, 'x').c_str()));
  EXPECT_EQ(q.InsideFiles.count, 0);
  EXPECT_FALSE(q.InsideFiles.first);
  EXPECT_FALSE(q.InsideFiles.last);
  EXPECT_FALSE(q.InsideFiles.cursor);
}

TEST(EmbeddedFiles, ScriptQuotedFilesStayInTheSceneFolder) {
  const std::string dir = speer::scratch("EmbeddedFiles");
  speer::save(dir + "/here.txt", {'h', 'i'});
  speer::sh("mkdir -p '" + dir + "/sub' && printf x > '" + dir + "/sub/in.txt' && printf s > '" + dir +
            "/../secret.txt'");
  char saved_folder[QOR_NAME_SIZE];
  memcpy(saved_folder, directory_getall, sizeof saved_folder);
  snprintf(directory_getall, sizeof directory_getall, "%s/", dir.c_str());
  auto owner = std::make_unique<QOR>();
  QOR& q = *owner;
  const std::string abs = dir + "/here.txt";
  q.GetAllScriptInsideFiles(("x = open(\"here.txt\"); y = \"here.txt\"; \"missing.txt\" \"sub/in.txt\" "
                             "\"../secret.txt\" \"" + abs + "\" \"here.txt")
                                .c_str());
  memcpy(directory_getall, saved_folder, sizeof saved_folder);
  ASSERT_EQ(q.InsideFiles.count, 2);
  EXPECT_STREQ(q.InsideFiles.first->data.name, "here.txt");
  EXPECT_EQ(q.LoadingInsideFile("here.txt")->size, 2);
  EXPECT_TRUE(q.LoadingInsideFile("in.txt"));
  EXPECT_FALSE(q.LoadingInsideFile("secret.txt"));
  QORFile f;
  EXPECT_FALSE(f.loadfromdisk((dir + "/missing.txt").c_str()));
  EXPECT_EQ(f.data, nullptr);
  EXPECT_EQ(f.size, 0);
  EXPECT_TRUE(QORfexist(abs.c_str()));
  EXPECT_FALSE(QORfexist((dir + "/missing.txt").c_str()));
  speer::sh("rm -f '" + dir + "/../secret.txt'");
}

TEST(EmbeddedFiles, ScriptIncludeReadsThePackageFirst) {
  QOR* before = ActualScene;
  auto owner = std::make_unique<QOR>();
  QOR& q = *owner;
  q.AddInsideFile("lib/common.h", (const uint8_t*)"int shared;", 11);
  ActualScene = &q;
  std::string text;
  EXPECT_TRUE(methodGetDataInclude("common.h", &text));
  EXPECT_NE(text.find("int shared;"), std::string::npos);
  // The package keeps base names: an included name with a folder part,
  // as qorpack packed it, is found by its base name.
  text.clear();
  EXPECT_TRUE(methodGetDataInclude("sub/common.h", &text));
  EXPECT_NE(text.find("int shared;"), std::string::npos);
  EXPECT_FALSE(methodGetDataInclude("../common.h", &text));
  ActualScene = before;
}

TEST(EmbeddedFiles, LookupsFromManyThreadsAtOnce) {
  auto owner = std::make_unique<QOR>();
  QOR& q = *owner;
  for (int i = 0; i < 64; i++) {
    const std::string n = "folder/f" + std::to_string(i);
    q.AddInsideFile(n.c_str(), (const uint8_t*)n.c_str(), (int)n.size());
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 2000; k++) {
        const int i = (k * 7 + t) % 64;
        const QORFile* f = q.LoadingInsideFile(("f" + std::to_string(i)).c_str());
        if (!f || std::string((const char*)f->data, (size_t)f->size) != "folder/f" + std::to_string(i)) wrong++;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_FALSE(q.InsideFiles.cursor);  // lookups leave the list as it was
}
