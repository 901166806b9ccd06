// Clone-data files: the entry layout as python3's struct module reads it,
// a table written and read back with its function references and pivot
// blocks, and files whose counts, positions and pivot sizes pass the
// tables or the data.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "scene/builtins/scene_files.h"
#include "script/compiler/fault.h"
#include "script/runtime/hooks.h"
#include "tests/support/support.h"

namespace {

using qor::rt::ByteIn;
using qor::rt::ByteOut;
using qor::rt::MemoryCursor;

// Stands for a bone tree: the hook answers its node-slot count.
struct FakeTree {
  int slots;
};
int fake_slots(const CTree* t) { return reinterpret_cast<const FakeTree*>(t)->slots; }

struct CloneFiles : ::testing::Test {
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  std::unique_ptr<Program> program = std::make_unique<Program>();
  Fonction* fns[3] = {};
  FakeTree tree{3};

  void SetUp() override {
    fns[0] = program->CreateFAnnexes("first", 0);
    fns[1] = program->CreateFAnnexes("second", 0);
    fns[2] = program->CreateFAnnexes("third", 0);
    for (Fonction* f : fns) f->program = program.get();
    clone_tree_node_slots = fake_slots;
    scene->WorldTrees[4] = reinterpret_cast<CTree*>(&tree);
  }
  void TearDown() override {
    scene->WorldTrees[4] = nullptr;
    clone_tree_node_slots = nullptr;
    scene->resetClones();
  }

  std::vector<uint8_t> save() {
    std::vector<uint8_t> b;
    ByteOut out = qor::rt::vector_out(b);
    EXPECT_TRUE(write_clones(out, *scene, fns[0]));
    return b;
  }
  int load(std::vector<uint8_t> b) {
    MemoryCursor c;
    qor::rt::msInit(c, b.data(), static_cast<int64_t>(b.size()));
    ByteIn in = qor::rt::memory_in(c);
    return read_clones(in, *scene, fns[0]);
  }
  // Clone i with values derived from i in every field.
  void make(int i, int object, bool pivots) {
    QORClone& c = scene->Clones[i];
    c.position = {1.0f + i, 2, 3};
    c.rotation = {0.5f, -i * 1.0f, 0};
    c.scale = {2, 2, 2};
    c.object = static_cast<int16_t>(object);
    c.type = 3;
    c.key1 = 11, c.key2 = 12, c.key3 = 13, c.key4 = 14;
    c.interpolation = 0.25f;
    c.effect = 7, c.shadowEffect = 8;
    c.functions[0] = fns[1];
    c.functions[2] = fns[2];
    c.world.Id();
    c.world.m[3] = 100.0f + i;
    c.tag = static_cast<int16_t>(-i);
    c.values[3] = 1000 + i;
    c.floatValues[0] = 0.125f;
    c.height = 9;
    c.body = &c;  // a body that must not survive a read
    if (pivots) {
      ASSERT_TRUE(c.pivots.Reset(3));
      for (int k = 0; k < 3; k++) c.pivots.m[k].m[0] = 10.0f * k + i;
    }
  }
};

TEST_F(CloneFiles, EntryLayoutAgreesWithPython) {
  if (access("/usr/bin/python3", X_OK) != 0) QOR_SKIP_OR_FAIL("/usr/bin/python3 is missing");
  make(0, 4, true);
  make(1, 5, false);  // object 5 has no tree: -1 alone
  scene->nbClones = 2;
  std::vector<uint8_t> b = save();
  ASSERT_EQ(b.size(), 4u + 280 + 3 * 64 + 280);
  std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_clones.bin";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  std::string script = ::testing::TempDir() + std::to_string(getpid()) + "_clones.py";
  std::ofstream(script) << R"(import struct, sys
d = open(sys.argv[1], 'rb').read()
n, = struct.unpack_from('<i', d, 0); at = 4
head = '<12f BBhBBhhfhhffBBBhh 6i 16f i'
tail = '<hhhBBBBBi4f4f4i4fiif3ff'
for _ in range(n):
    h = struct.unpack_from(head, d, at); at += struct.calcsize(head)
    p = h[-1]
    piv = struct.unpack_from('<%df' % (16 * max(p, 0)), d, at); at += 64 * max(p, 0)
    t = struct.unpack_from(tail, d, at); at += struct.calcsize(tail)
    print(h[0], h[3], h[14], h[15], h[16], h[17], h[18], h[19], h[20], h[21], h[23], h[27], h[28], h[29:35],
          h[35 + 3], p, piv[0::16], t[0], t[20], t[31])
assert at == len(d)
)";
  std::string got = qor_test::run_output("/usr/bin/python3 " + script + " " + path);
  EXPECT_EQ(got,
            "1.0 0.5 4 3 0 11 12 0.0 13 14 0.25 7 8 (1, -1, 2, -1, -1, -1) 100.0 3 (0.0, 10.0, 20.0) 0 1000 9.0\n"
            "2.0 0.5 5 3 0 11 12 0.0 13 14 0.25 7 8 (1, -1, 2, -1, -1, -1) 101.0 -1 () -1 1001 9.0\n");
}

TEST_F(CloneFiles, RoundTrip) {
  make(0, 4, true);
  make(1, 5, false);
  make(2, 4, true);
  scene->nbClones = 3;
  std::vector<uint8_t> b = save();
  scene->resetClones();
  make(7, 1, true);  // reset by the read
  EXPECT_EQ(load(b), 3);
  EXPECT_EQ(scene->nbClones, 3);
  for (int i = 0; i < 3; i++) {
    const QORClone& c = scene->Clones[i];
    EXPECT_EQ(c.position.x, 1.0f + i);
    EXPECT_EQ(c.rotation.y, -i * 1.0f);
    EXPECT_EQ(c.key4, 14);
    EXPECT_EQ(c.effect, 7);
    EXPECT_EQ(c.functions[0], fns[1]);
    EXPECT_EQ(c.functions[1], nullptr);
    EXPECT_EQ(c.functions[2], fns[2]);
    EXPECT_EQ(c.world.m[3], 100.0f + i);
    EXPECT_EQ(c.values[3], 1000 + i);
    EXPECT_EQ(c.body, nullptr);
  }
  ASSERT_NE(scene->Clones[0].pivots.m, nullptr);
  EXPECT_EQ(scene->Clones[0].pivots.count, 3);
  EXPECT_EQ(scene->Clones[2].pivots.m[2].m[0], 22.0f);
  EXPECT_EQ(scene->Clones[1].pivots.m, nullptr);
  EXPECT_EQ(scene->Clones[7].pivots.m, nullptr);
  EXPECT_EQ(scene->Clones[7].position.x, 0.0f);

  // A copy of a clone (secondary scenes keep some) has its own block.
  {
    QORClone copy(scene->Clones[0]);
    EXPECT_NE(copy.pivots.m, scene->Clones[0].pivots.m);
    EXPECT_EQ(copy.pivots.m[1].m[0], 10.0f);
    scene->Clones[0] = copy;
    EXPECT_NE(copy.pivots.m, scene->Clones[0].pivots.m);
  }

  // Without the bone-tree count the clones go without pivot blocks.
  clone_tree_node_slots = nullptr;
  EXPECT_EQ(save().size(), 4u + 3 * 280);
}

TEST_F(CloneFiles, CountsAndPositionsFromTheFile) {
  make(0, 4, true);
  scene->nbClones = 1;
  std::vector<uint8_t> one = save();

  // N = 0 resets everything and answers 0.
  EXPECT_EQ(load({0, 0, 0, 0}), 0);
  EXPECT_EQ(scene->nbClones, 0);
  EXPECT_EQ(scene->Clones[0].pivots.m, nullptr);

  // A count above the table.
  std::vector<uint8_t> big = one;
  int32_t n = QOR_MAX_CLONES + 1;
  memcpy(big.data(), &n, 4);
  EXPECT_EQ(load(big), -1);
  EXPECT_EQ(scene->nbClones, 0);

  // Function positions past the program, or negative, read as none.
  std::vector<uint8_t> b = one;
  const size_t refs = 4 + 81;
  int32_t far = 4096, neg = -9, last = 2;
  memcpy(&b[refs], &far, 4);
  memcpy(&b[refs + 4], &neg, 4);
  memcpy(&b[refs + 8], &last, 4);
  EXPECT_EQ(load(b), 1);
  EXPECT_EQ(scene->Clones[0].functions[0], nullptr);
  EXPECT_EQ(scene->Clones[0].functions[1], nullptr);
  EXPECT_EQ(scene->Clones[0].functions[2], fns[2]);

  // A pivot count beyond the data: -1 and no clone.
  std::vector<uint8_t> p = one;
  int32_t many = 1000;
  memcpy(&p[4 + 169], &many, 4);
  EXPECT_EQ(load(p), -1);
  EXPECT_EQ(scene->nbClones, 0);
  EXPECT_EQ(scene->Clones[0].pivots.m, nullptr);

  // Two clones promised, one and a half present: the whole one stays.
  make(0, 4, true);
  make(1, 5, false);
  scene->nbClones = 2;
  std::vector<uint8_t> two = save();
  two.resize(two.size() - 100);
  EXPECT_EQ(load(two), -1);
  EXPECT_EQ(scene->nbClones, 1);
  EXPECT_EQ(scene->Clones[0].pivots.count, 3);
  EXPECT_EQ(scene->Clones[1].position.x, 0.0f);
  EXPECT_EQ(load({}), -1);
}

// The object a clone names indexes the scene's object tables when the
// clone is drawn: an entry naming one outside them is refused with a
// logged reason, and the whole entries before it stay.
TEST_F(CloneFiles, ObjectsOutsideTheTablesAreRefused) {
  std::vector<std::string> logged;
  static std::vector<std::string>* sink = nullptr;
  sink = &logged;
  qor::set_log_sink([](const char*, qor::LogLevel, const char* line) { sink->push_back(line); });
  for (int object : {QOR_MAX_OBJECTS, 32767, -2}) {
    SCOPED_TRACE(object);
    logged.clear();
    make(0, 4, true);
    make(1, object, false);
    make(2, 5, false);
    scene->nbClones = 3;
    std::vector<uint8_t> b = save();
    EXPECT_EQ(load(b), -1);
    EXPECT_EQ(scene->nbClones, 1);
    EXPECT_EQ(scene->Clones[0].object, 4);
    EXPECT_EQ(scene->Clones[1].object, -1);
    EXPECT_EQ(scene->Clones[1].position.x, 0.0f);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("object " + std::to_string(object) + " is outside 0..8191"), std::string::npos)
        << logged[0];
  }
  // A clone of no object (-1) and one of the last object read as they are.
  make(0, -1, false);
  make(1, QOR_MAX_OBJECTS - 1, false);
  scene->nbClones = 2;
  logged.clear();
  EXPECT_EQ(load(save()), 2);
  EXPECT_EQ(scene->Clones[0].object, -1);
  EXPECT_EQ(scene->Clones[1].object, QOR_MAX_OBJECTS - 1);
  EXPECT_TRUE(logged.empty());
  qor::set_log_sink(nullptr);
}

}  // namespace
