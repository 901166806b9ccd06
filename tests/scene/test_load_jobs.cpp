// World objects and lit copies stored one per block are read on the loader's
// jobs: the scene they give and the refusals they make are those of the same
// load with no worker (every job then runs on the loading thread, in order).
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <set>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "foundation/datacontainer.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/load_flags.h"
#include "scene/loader_threads.h"
#include "scene_fixture.h"
#include "tests/support/peer_server.h"
#include "tests/support/sanitizers.h"
#include "tests/support/support.h"

using scenetest::TempPath;
using scenetest::TestScene;

namespace {

constexpr int WORLD = 48;

// A strip of nv vertices and nv - 2 faces whose values depend on seed.
CObject3D* strip(int seed, int nv) {
  CObject3D* o = new CObject3D();
  memset(o->Name, 0, sizeof o->Name);
  snprintf(o->Name, sizeof o->Name, "strip %d", seed);
  o->Init(nv, nv - 2);
  o->Coo = {(float)seed, 1, 2};
  o->Rot = {0, (float)(seed % 360), 0};
  o->Attribut = seed % 200;
  o->Attribut2 = seed;
  o->Group = seed % 5;
  o->Attribut4 = seed * 3;
  o->nPlanes = seed % 3;
  o->Planes[0] = {1, 0, 0, (float)seed};
  for (int v = 0; v < nv; v++) {
    CVertex& x = o->Vertices[v];
    memset((void*)&x, 0, sizeof x);
    x.Stok = {(float)v * 0.5f, (float)((v * seed) % 7), (float)(v % 2)};
    x.Map = {(float)v / (float)nv, (float)(seed % 4) * 0.25f};
    x.Map2 = {0.5f, (float)v / 64.0f};
  }
  for (int f = 0; f < nv - 2; f++) {
    CFace& x = o->Faces[f];
    memset((void*)&x, 0, sizeof x);
    x.n0 = f;
    x.n1 = f + 1;
    x.n2 = f + 2;
    x.nT = (short)(f % 2 ? 3 : 0);
    x.flag = (uint8_t)(f % 2);
    x.flag2 = (uint8_t)(f % 4);
    x.tag = f % 8;
    x.nL = 1 + (f + seed) % 2;
    x.nLV = 1 + f % 2;
  }
  return o;
}

// The test scene with WORLD world objects (the fixture's three first, the
// last of them with morph keys) and as many lit copies.
void add_world(TestScene& t) {
  QOR& q = t.s();
  for (int i = 0; i < WORLD; i++) {
    if (i >= 3) q.WorldObjects[i] = strip(i, 6 + i % 9);
    q.WorldPrecalcObjects[i] = strip(i + 100, 6 + i % 9);
    q.WorldLightPairs[i][2] = {i, 0.25f * (float)i};
  }
  q.nbWorldObjects = WORLD;
}

std::vector<char> saved(TestScene& t, int flags, const char* name) {
  return scenetest::SavedBytes(t.s(), true, 0, false, flags, name);
}

// One load of bytes, on the jobs or with no worker at all. It makes no
// effect slots: they are the same texts whatever the package holds, no
// comparison here looks at them, and building them is most of a load's
// time.
struct JobsLoad {
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  bool load(const std::vector<char>& bytes, bool workers, uint32_t flags = 0) {
    return load_on(bytes, workers ? -1 : 0, flags);
  }
  // `threads` jobs at once at most; -1 as many as the pool has workers.
  bool load_on(const std::vector<char>& bytes, int threads, uint32_t flags = 0) {
    q->BuildWorldBuffersOnLoad = 0;
    LoaderJobLimit = threads < 0 ? qor::JOB_NO_LIMIT : threads;
    q->Load("memory", bytes.data(), (int)bytes.size(), flags | LOAD_NO_EFFECTS);
    LoaderJobLimit = qor::JOB_NO_LIMIT;
    return q->LoadError[0] == 0;
  }
  ~JobsLoad() { q->Clean(); }
};

template <class T>
void add(std::string& out, const T& v) {
  out.append((const char*)&v, sizeof v);
}

// Every field the world or the lit-copy reader sets, as bytes; the face
// links as indices into the mesh's own vertices.
std::string fields(const CObject3D* o, bool lit) {
  std::string out;
  if (!o) return "null";
  out.append(o->Name, strnlen(o->Name, sizeof o->Name));
  for (int v : {o->nVertices, o->nFaces, o->Attribut, o->Attribut2, o->Group, o->nPlanes, o->Status, o->Attribut4,
                (int)o->SmoothingGroups})
    add(out, v);
  add(out, o->Radius);
  add(out, o->Coo);
  add(out, o->Rot);
  add(out, o->Planes);
  for (int v = 0; v < o->nVertices; v++) {
    add(out, o->Vertices[v].Stok);
    if (!lit) add(out, o->Vertices[v].Norm);  // lit copies get no normals at load
    add(out, o->Vertices[v].Map);
  }
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    for (int v : {f.n0, f.n1, f.n2, (int)f.nT, (int)f.flag, (int)f.flag2, f.tag}) add(out, v);
    if (lit) {
      add(out, f.nL);
      add(out, f.nLV);
    }
    for (const CVertex* p : {f.v0, f.v1, f.v2}) add(out, (long)(p - o->Vertices));
  }
  return out;
}

std::string world_fields(const QOR& q) {
  std::string out;
  add(out, q.nbWorldObjects);
  for (int i = 0; i < WORLD; i++) {
    out += fields(q.WorldObjects[i], false);
    out += fields(q.WorldPrecalcObjects[i], true);
    // Lit copies keep their second map too.
    if (const CObject3D* o = q.WorldPrecalcObjects[i])
      for (int v = 0; v < o->nVertices; v++) add(out, o->Vertices[v].Map2);
    add(out, q.WorldLightPairs[i]);
  }
  return out;
}

}  // namespace

// Blocks of every layout that keeps one record per block: full precision,
// quantised in 16 and 32 bits, and stored raw.
TEST(LoadJobs, WorldRecordsOnJobsLoadAsOnOneThread) {
  for (int flags : {0x0, 0x40, 0x80, 0x1000}) {
    SCOPED_TRACE(flags);
    TestScene t;
    add_world(t);
    const std::vector<char> bytes = saved(t, flags, "jobs_world.qor");
    JobsLoad jobs, alone;
    ASSERT_TRUE(jobs.load(bytes, true)) << jobs.q->LoadError;
    ASSERT_TRUE(alone.load(bytes, false)) << alone.q->LoadError;
    EXPECT_EQ(jobs.q->nbWorldObjects, WORLD);
    ASSERT_TRUE(jobs.q->WorldPrecalcObjects[WORLD - 1]);
    EXPECT_EQ(jobs.q->WorldObjects[7]->Coo.x, 7.0f);
    EXPECT_STREQ(jobs.q->WorldObjects[0]->Name, "ground");
    EXPECT_EQ(jobs.q->WorldPrecalcObjects[7]->Faces[0].nL, t.s().WorldPrecalcObjects[7]->Faces[0].nL);
    EXPECT_TRUE(world_fields(*jobs.q) == world_fields(*alone.q));
    // The morph list, read after the join, finds its mesh whole.
    const CObject3D* flat = jobs.q->WorldObjects[2];
    ASSERT_EQ(flat->nKeys, 2);
    EXPECT_EQ(flat->Keys[1][3].Stok.x, t.s().WorldObjects[2]->Keys[1][3].Stok.x);
  }
}

// A refused record in a job stops the load with the message, section and
// offset of the same load on one thread: of two, the earlier in the package.
TEST(LoadJobs, RefusedRecordsGiveTheSameReasonAsOnOneThread) {
  struct Case {
    const char* what;
    int lit, world;  // records whose faces name a missing vertex, -1 none
    const char* section;
  };
  const Case cases[] = {
      {"world object", -1, 30, "(section world objects, offset "},
      {"two world objects", -1, 5, "(section world objects, offset "},
      {"lit copy before a world object", 40, 3, "(section world precalculation, offset "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestScene t;
    add_world(t);
    if (c.lit >= 0) t.s().WorldPrecalcObjects[c.lit]->Faces[1].n2 = 999;
    if (c.world >= 0) t.s().WorldObjects[c.world]->Faces[2].n0 = -4;
    // A second bad record later in the package.
    t.s().WorldObjects[WORLD - 2]->Faces[0].n1 = 500;
    const std::vector<char> bytes = saved(t, 0, "jobs_refused.qor");
    JobsLoad jobs, alone;
    EXPECT_FALSE(jobs.load(bytes, true));
    EXPECT_FALSE(alone.load(bytes, false));
    EXPECT_NE(strstr(jobs.q->LoadError, "a face names a vertex the object does not have"), nullptr)
        << jobs.q->LoadError;
    EXPECT_NE(strstr(jobs.q->LoadError, c.section), nullptr) << jobs.q->LoadError;
    EXPECT_STREQ(jobs.q->LoadError, alone.q->LoadError);
    EXPECT_EQ(jobs.q->nbWorldObjects, 0);
    EXPECT_FALSE(jobs.q->WorldObjects[0]);
    EXPECT_FALSE(jobs.q->WorldPrecalcObjects[0]);
  }
}

// Damaged blocks (a bit flipped anywhere in the records) are refused, or
// loaded, alike on the jobs and on one thread. The loads skip the texture
// sections and end before the trailing blocks, which no job reads.
TEST(LoadJobs, DamagedBlocksFailAsOnOneThread) {
  constexpr uint32_t MESHES_ONLY = 0x10000 | 0x8000;
  TestScene t;
  add_world(t);
  const std::vector<char> good = saved(t, 0, "jobs_damaged.qor");
  uint32_t seed = 11;
  int refused = 0, loaded = 0;
  for (int i = 0; i < 60; i++) {
    // The thread checker needs each threaded path once: a few copies, one
    // refused and one loaded among them, are enough for it.
    if (qor_test::kThreadChecker && i >= 4 && refused > 0 && loaded > 0) break;
    std::vector<char> bad = good;
    seed = seed * 1103515245u + 12345u;
    const size_t at = sizeof(QORHeader) + (seed >> 8) % (good.size() / 2);
    bad[at] = (char)(bad[at] ^ (1 << (seed % 8)));
    JobsLoad jobs, alone;
    const bool a = jobs.load(bad, true, MESHES_ONLY), b = alone.load(bad, false, MESHES_ONLY);
    EXPECT_EQ(a, b) << at;
    EXPECT_STREQ(jobs.q->LoadError, alone.q->LoadError) << at;
    if (!a) {
      refused++;
      EXPECT_EQ(jobs.q->nbWorldObjects, 0);
    } else {
      loaded++;
      EXPECT_TRUE(world_fields(*jobs.q) == world_fields(*alone.q)) << at;
    }
  }
  if (qor_test::kThreadChecker) {
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0);
  } else {
    EXPECT_GT(refused, 6);
  }
}

namespace {

// The test scene with `n` more added strips after the fixture's two.
void add_added(TestScene& t, int n) {
  QOR& q = t.s();
  for (int i = 0; i < n; i++) q.AddedObjects[2 + i] = strip(200 + i, 6 + i % 7);
  q.nbAddedObjects = 2 + n;
}

// Where tools/qor_dump.py, a reader of its own, finds each added object's
// record in the package: one block per record.
std::vector<size_t> section_records(const std::vector<char>& bytes, const char* name, const char* section) {
  const std::string path = TempPath(name);
  {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), (std::streamsize)bytes.size());
  }
  // Through the process's one decoder session: a case asks it several times.
  const std::string json = qor_peer::Run(QOR_SOURCE_DIR "/tools/qor_dump.py", "--layout " + path).out;
  std::remove(path.c_str());
  std::vector<size_t> out;
  const size_t added = json.find("\"" + std::string(section) + "\"");
  const size_t list = json.find("\"records\": [", added);
  if (added == std::string::npos || list == std::string::npos) return out;
  for (const char* c = json.c_str() + list + 12; *c && *c != ']';) {
    char* end = nullptr;
    out.push_back(strtoull(c, &end, 10));
    c = *end == ',' ? end + 1 : end;
  }
  return out;
}

std::vector<size_t> added_records(const std::vector<char>& bytes, const char* name) {
  return section_records(bytes, name, "added");
}

}  // namespace

// Two refusals in neighbouring world records at one offset: the first
// record's content ends where the second's damaged block starts. The load
// names the first, as a load on one thread meets it, whichever job ends
// first.
TEST(LoadJobs, TwoRefusalsAtOneOffsetNameTheEarlierRecord) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 is not installed");
  constexpr uint32_t MESHES_ONLY = 0x10000 | 0x8000;
  TestScene t;
  add_world(t);
  t.s().WorldObjects[20]->Faces[1].n2 = 77;
  std::vector<char> bytes = saved(t, 0, "jobs_tie.qor");
  const std::vector<size_t> records = section_records(bytes, "jobs_tie_layout.qor", "world");
  ASSERT_GT(records.size(), 22u);
  // The next record's compressed data made unreadable.
  for (size_t i = records[21] + 10; i < records[21] + 40 && i < records[22]; i++) bytes[i] = (char)(bytes[i] ^ 0x5a);
  JobsLoad alone;
  ASSERT_FALSE(alone.load_on(bytes, 0, MESHES_ONLY));
  const std::string reference = alone.q->LoadError;
  EXPECT_NE(reference.find("a face names a vertex"), std::string::npos) << reference;
  // The runs vary which job meets its damaged record first; the thread
  // checker needs no varied timing: one run a thread count.
  for (int threads : {2, 8})
    for (int run = 0; run < (qor_test::kThreadChecker ? 1 : 12); run++) {
      JobsLoad l;
      l.load_on(bytes, threads, MESHES_ONLY);
      EXPECT_EQ(std::string(l.q->LoadError), reference) << threads << " threads, run " << run;
    }
}

// A refused added object is named with the section and offset of its own
// record, as the independent reader finds it, whether it was read on a job
// or on the loading thread, and whatever comes after it in the package.
TEST(LoadJobs, RefusedAddedObjectsNameTheirOwnRecord) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 is not installed");
  struct Case {
    const char* what;
    int object;      // the added object whose record is damaged
    bool raw_length; // its block announces a raw length one byte too long
    const char* reason;
  };
  const Case cases[] = {
      {"a face beyond the vertices", 5, false, "a face names a vertex the object does not have"},
      {"a block that does not inflate", 9, true, "the compressed block does not inflate to its raw size"},
      {"the first of two damaged records", 3, false, "a face names a vertex the object does not have"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestScene t;
    add_added(t, 12);
    if (!c.raw_length) t.s().AddedObjects[c.object]->Faces[1].n2 = 77;
    // A later record is refused too: it must not be the one named.
    t.s().AddedObjects[12]->Faces[0].n0 = 99;
    std::vector<char> bytes = saved(t, 0, "jobs_added.qor");
    const std::vector<size_t> records = added_records(bytes, "jobs_added_layout.qor");
    ASSERT_EQ(records.size(), 14u);
    const size_t at = records[(size_t)c.object];
    if (c.raw_length) {
      uint32_t raw;
      memcpy(&raw, bytes.data() + at + 4, 4);
      raw++;
      memcpy(bytes.data() + at + 4, &raw, 4);
    }
    const std::string expected = "added object " + std::to_string(c.object) + ": " + c.reason +
                                 " (section added objects, offset " + std::to_string(at) + ")";
    for (int threads : {0, 2, 8}) {
      JobsLoad l;
      EXPECT_FALSE(l.load_on(bytes, threads));
      EXPECT_EQ(std::string(l.q->LoadError), expected) << threads << " threads";
      EXPECT_EQ(l.q->nbAddedObjects, 0);
    }
  }
}

// A package with 20 bits flipped among its added objects gives the reason
// a load on one thread gives, run after run, on 1, 2 and 8 threads. The
// runs vary the timing; the thread checker reports an unordered access
// whatever the timing, so one run per thread count does for it.
TEST(LoadJobs, DamagedAddedObjectsGiveOneReasonUnderAnyTiming) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 is not installed");
  TestScene t;
  add_added(t, 30);
  const std::vector<char> good = saved(t, 0, "jobs_flips.qor");
  const std::vector<size_t> records = added_records(good, "jobs_flips_layout.qor");
  ASSERT_EQ(records.size(), 32u);
  const size_t from = records.front(), span = records.back() - from;
  uint32_t seed = 7;
  std::set<std::string> reasons;
  for (int package = 0; package < 3; package++) {
    std::vector<char> bad = good;
    for (int bit = 0; bit < 20; bit++) {
      seed = seed * 1103515245u + 12345u;
      const size_t at = from + (seed >> 8) % span;
      bad[at] = (char)(bad[at] ^ (1 << (seed % 8)));
    }
    JobsLoad alone;
    alone.load_on(bad, 0);
    const std::string reference = alone.q->LoadError;
    reasons.insert(reference);
    for (int threads : {1, 2, 8})
      for (int run = 0; run < (qor_test::kThreadChecker ? 1 : 8); run++) {
        JobsLoad l;
        l.load_on(bad, threads);
        EXPECT_EQ(std::string(l.q->LoadError), reference) << package << ", " << threads << " threads, run " << run;
      }
  }
  EXPECT_EQ(reasons.count(""), 0u) << "a damaged package loaded";
}

namespace {

// Morph keys on every fourth world strip, skinning weights on every fifth
// (a one-node graph makes the writer store them) and a level-of-detail mesh
// on every third added strip: the lists after the objects, each record in
// a block of its own.
void add_extras(TestScene& t, int added) {
  QOR& q = t.s();
  for (int i = 3; i < WORLD; i += 4) {
    CObject3D* o = q.WorldObjects[i];
    o->AllocKeys(1 + i % 3);
    for (int k = 0; k < o->nKeys; k++)
      for (int v = 0; v < o->nVertices; v++) o->Keys[k][v].Stok = {(float)(v + k), (float)i, 0.25f * (float)k};
  }
  for (int i = 4; i < WORLD; i += 5) {
    CObject3D* o = q.WorldObjects[i];
    for (int v = 0; v < o->nVertices; v++) {
      const uint16_t bones[4] = {(uint16_t)(v % 5), (uint16_t)i, 1, 0};
      PackBones(o->Vertices[v].Map2, bones);
      o->Vertices[v].Diffuse = {0.5f, 0.25f * (float)(v % 2), 0.125f, (float)i};
    }
    q.WorldNodes[i][0] = new CNode(nullptr, 0);
    q.WorldNoding[i] = 1;
    q.WorldNodesOwned[i] = 1;
  }
  for (int i = 0; i < added; i++) q.AddedObjects[2 + i] = strip(200 + i, 6 + i % 7);
  q.nbAddedObjects = 2 + added;
  for (int i = 2; i < q.nbAddedObjects; i += 3) q.AddedObjects[i]->ObjSecond = strip(300 + i, 5 + i % 4);
}

// The blocks of the package from offset `from` on, found as the block
// reader finds them: a length pair whose payload inflates to its raw size
// (or, stored raw, whose payload is there whole).
// Each is given as its first and last payload offsets.
std::vector<std::pair<size_t, size_t>> blocks_from(const std::vector<char>& bytes, size_t from, bool stored) {
  std::vector<std::pair<size_t, size_t>> out;
  const uint8_t* p = (const uint8_t*)bytes.data();
  for (size_t at = from; at + 8 < bytes.size();) {
    uint32_t raw;
    memcpy(&raw, p + at + 4, 4);
    CDataReader r;
    if (stored) r.setRaw();
    const long n = raw > 16 ? r.getLZ(p + at, bytes.size() - at) : -1;
    if (n <= 8) {
      at++;
      continue;
    }
    out.push_back({at + 8, at + (size_t)n - 1});
    at += (size_t)n;
  }
  return out;
}

// What the lists after the objects gave: every world object's keys and skin
// weights, every added object's level-of-detail mesh with its normals.
std::string extras_fields(const QOR& q) {
  std::string out;
  for (int i = 0; i < q.nbWorldObjects; i++) {
    const CObject3D* o = q.WorldObjects[i];
    add(out, o->nKeys);
    for (int k = 0; k < o->nKeys; k++)
      for (int v = 0; v < o->nVertices; v++) add(out, o->Keys[k][v].Stok);
    for (int v = 0; v < o->nVertices; v++) {
      add(out, o->Vertices[v].Diffuse);
      add(out, o->Vertices[v].Map2);
    }
  }
  add(out, q.nbAddedObjects);
  for (int i = 0; i < q.nbAddedObjects; i++) {
    out += fields(q.AddedObjects[i], false);
    add(out, q.AddedObjectKinds[i]);
    const CObject3D* o = q.AddedObjects[i]->ObjSecond;
    out += fields(o, false);
    for (int f = 0; o && f < o->nFaces; f++) add(out, o->Faces[f].nT2);
  }
  return out;
}

}  // namespace

// Morph keys, skinning weights and level-of-detail meshes are read on the
// jobs too, each from its own block, and so are added objects in blocks
// stored uncompressed (0x1000): the scene is that of a load on one thread,
// and so is the reason of a refusal anywhere in those lists.
TEST(LoadJobs, ListRecordsOnJobsLoadAsOnOneThread) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 is not installed");
  constexpr uint32_t MESHES_ONLY = 0x10000 | 0x8000;
  for (int flags : {0x0, 0x40, 0x1000}) {
    SCOPED_TRACE(flags);
    TestScene t;
    add_world(t);
    add_extras(t, 20);
    const std::vector<char> bytes = saved(t, flags, "jobs_lists.qor");
    JobsLoad alone;
    ASSERT_TRUE(alone.load(bytes, false, MESHES_ONLY)) << alone.q->LoadError;
    const std::string reference = extras_fields(*alone.q);
    EXPECT_EQ(alone.q->WorldObjects[7]->nKeys, 2);
    EXPECT_EQ(alone.q->WorldObjects[7]->Keys[1][2].Stok.x, 3.0f);
    EXPECT_EQ(alone.q->WorldObjects[9]->Vertices[1].Diffuse.a, 9.0f);
    ASSERT_TRUE(alone.q->AddedObjects[5]->ObjSecond);
    EXPECT_EQ(alone.q->AddedObjects[5]->ObjSecond->nVertices, 6);
    for (int threads : {-1, 2}) {
      JobsLoad jobs;
      ASSERT_TRUE(jobs.load_on(bytes, threads, MESHES_ONLY)) << jobs.q->LoadError;
      EXPECT_TRUE(extras_fields(*jobs.q) == reference) << threads << " threads";
      EXPECT_TRUE(world_fields(*jobs.q) == world_fields(*alone.q)) << threads << " threads";
    }
    // Bits flipped in the blocks after the last added object: the lists'.
    const std::vector<size_t> records = added_records(bytes, "jobs_lists_layout.qor");
    ASSERT_EQ(records.size(), 22u);
    const auto blocks = blocks_from(bytes, records.back(), flags == 0x1000);
    ASSERT_GT(blocks.size(), 20u);
    uint32_t seed = 5;
    int refused = 0, loaded = 0;
    for (int i = 0; i < 40; i++) {
      // A few copies per layout for the thread checker, one refused and
      // one loaded among them: each threaded path once.
      if (qor_test::kThreadChecker && i >= 4 && refused > 0 && loaded > 0) break;
      std::vector<char> bad = bytes;
      seed = seed * 1103515245u + 12345u;
      const auto& block = blocks[1 + (seed >> 8) % (blocks.size() - 1)];
      const size_t at = block.first + (seed >> 4) % (block.second - block.first + 1);
      bad[at] = (char)(bad[at] ^ (1 << (seed % 8)));
      JobsLoad one, jobs;
      const bool a = one.load(bad, false, MESHES_ONLY), b = jobs.load(bad, true, MESHES_ONLY);
      EXPECT_EQ(a, b) << at;
      EXPECT_STREQ(one.q->LoadError, jobs.q->LoadError) << at;
      if (a) {
        loaded++;
        EXPECT_TRUE(extras_fields(*jobs.q) == extras_fields(*one.q)) << at;
      } else {
        refused++;
      }
    }
    if (qor_test::kThreadChecker) {
      EXPECT_GT(refused, 0);
      EXPECT_GT(loaded, 0);
    } else {
      EXPECT_GT(refused, 4);
    }
  }
}

namespace {

// The vertex normals a method gives the mesh, the mesh's own left as they were.
std::vector<CVector> normals_by(const CObject3D* o, void (*method)(CObject3D*)) {
  CObject3D* c = const_cast<CObject3D*>(o)->Duplicate2();
  c->SetFaces();
  method(c);
  std::vector<CVector> out;
  for (int v = 0; v < c->nVertices; v++) out.push_back(c->Vertices[v].Norm);
  c->Free();
  delete c;
  return out;
}
void plain_normals(CObject3D* o) { o->CalculateNormals(-1); }
void group_normals(CObject3D* o) { o->CalculateNormalsSmoothingGroups2(); }

std::vector<CVector> normals_of(const CObject3D* o) {
  std::vector<CVector> out;
  for (int v = 0; v < o->nVertices; v++) out.push_back(o->Vertices[v].Norm);
  return out;
}

bool same(const std::vector<CVector>& a, const std::vector<CVector>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
  return true;
}

}  // namespace

// Bit 0x400 of a world record's behaviour word is kept apart as the
// smoothing switch, and the writer puts it back. Quantised records honour
// it with normals by smoothing groups (the face tags), full-precision
// records get plain normals whatever it holds; both get their radius. In a
// quantised package, an UNDERWATER object's lit copy takes lightmap 1 on
// its faces that had none; the name is matched case-sensitively.
TEST(WorldSections, RecordsSmoothingBitNormalsRadiusAndUnderwaterCopies) {
  for (int flags : {0x0, 0x40, 0x80}) {
    SCOPED_TRACE(flags);
    const bool quantised = flags != 0;
    TestScene t;
    add_world(t);
    QOR& src = t.s();
    src.WorldObjects[3]->Attribut2 = WORLD_SMOOTHING_BIT | 1;
    src.WorldObjects[4]->Attribut2 = 1;
    snprintf(src.WorldObjects[5]->Name, sizeof src.WorldObjects[5]->Name, "lakeUNDERWATERside");
    snprintf(src.WorldObjects[6]->Name, sizeof src.WorldObjects[6]->Name, "lake underwater");
    for (int i : {5, 6})
      for (int f = 0; f < src.WorldPrecalcObjects[i]->nFaces; f += 2) src.WorldPrecalcObjects[i]->Faces[f].nL = 0;
    const std::vector<char> bytes = saved(t, flags, "jobs_smoothing.qor");
    JobsLoad l;
    ASSERT_TRUE(l.load(bytes, true)) << l.q->LoadError;
    QOR& q = *l.q;
    const CObject3D* grouped = q.WorldObjects[3];
    const CObject3D* plain = q.WorldObjects[4];
    EXPECT_EQ(grouped->Attribut2, 1);
    EXPECT_EQ(grouped->SmoothingGroups, 1);
    EXPECT_EQ(plain->Attribut2, 1);
    EXPECT_EQ(plain->SmoothingGroups, 0);
    EXPECT_TRUE(same(normals_of(plain), normals_by(plain, plain_normals)));
    EXPECT_TRUE(same(normals_of(grouped), normals_by(grouped, quantised ? group_normals : plain_normals)));
    EXPECT_FALSE(same(normals_by(grouped, group_normals), normals_by(grouped, plain_normals)));
    for (int i = 0; i < WORLD; i++) {
      const CObject3D* o = q.WorldObjects[i];
      EXPECT_GT(o->Radius, 0.0f) << i;
      EXPECT_EQ(o->Radius, const_cast<CObject3D*>(o)->CalculateRadius()) << i;
    }
    for (int i : {5, 6})
      for (int f = 0; f < q.WorldPrecalcObjects[i]->nFaces; f++) {
        const int stored = src.WorldPrecalcObjects[i]->Faces[f].nL;
        const int want = quantised && i == 5 && stored == 0 ? 1 : stored;
        EXPECT_EQ(q.WorldPrecalcObjects[i]->Faces[f].nL, want) << i << " face " << f;
      }
    // Saved again, the smoothing switch goes back into the behaviour word.
    auto again = std::make_unique<QOR>();
    again->RenderApi = nullptr;
    again->WorldObjects[0] = q.WorldObjects[3];  // borrowed: handed back below
    again->nbWorldObjects = 1;
    const std::vector<char> resaved = scenetest::SavedBytes(*again, true, 0, false, flags, "jobs_smoothing2.qor");
    again->WorldObjects[0] = nullptr;
    again->nbWorldObjects = 0;
    JobsLoad back;
    ASSERT_TRUE(back.load(resaved, true)) << back.q->LoadError;
    EXPECT_EQ(back.q->WorldObjects[0]->Attribut2, 1);
    EXPECT_EQ(back.q->WorldObjects[0]->SmoothingGroups, 1);
  }
}

// Lit copies get their normals at load. With bump mapping on the world
// (load flag 0x1) each copy is white and has a twin in the second table.
// Version 1 of the precalculation numbered lightmaps 5 lower, in the
// face-by-face layout. A merge load steps over the section and builds none.
TEST(WorldSections, LitCopiesNormalsBumpTwinsOldNumbersAndMerges) {
  for (int flags : {0x0, 0x40}) {
    SCOPED_TRACE(flags);
    TestScene t;
    add_world(t);
    const std::vector<char> bytes = saved(t, flags, "jobs_lit.qor");
    JobsLoad plain, bump;
    ASSERT_TRUE(plain.load(bytes, true)) << plain.q->LoadError;
    ASSERT_TRUE(bump.load(bytes, true, 0x1)) << bump.q->LoadError;
    for (int i = 0; i < WORLD; i++) {
      const CObject3D* lit = plain.q->WorldPrecalcObjects[i];
      ASSERT_TRUE(lit) << i;
      EXPECT_EQ(plain.q->WorldSecondObjects[i], nullptr) << i;
      EXPECT_TRUE(same(normals_of(lit), normals_by(lit, plain_normals))) << i;
      const CObject3D* a = bump.q->WorldPrecalcObjects[i];
      const CObject3D* b = bump.q->WorldSecondObjects[i];
      ASSERT_TRUE(a && b && a != b) << i;
      ASSERT_EQ(a->nFaces, b->nFaces);
      EXPECT_EQ(a->Faces[0].nL, lit->Faces[0].nL);
      for (const CObject3D* o : {a, b})
        for (int v = 0; v < o->nVertices; v++) {
          const CRGBA& c = o->Vertices[v].Diffuse;
          EXPECT_TRUE(c.r == 1 && c.g == 1 && c.b == 1 && c.a == 1) << i << " vertex " << v;
        }
    }
    if (flags == 0) {
      std::vector<char> old = bytes;
      const int32_t version = 1;
      memcpy(old.data() + 300, &version, 4);  // the header's precalculation version
      JobsLoad l;
      ASSERT_TRUE(l.load(old, true)) << l.q->LoadError;
      for (int i = 0; i < WORLD; i++) {
        const CObject3D* o = t.s().WorldPrecalcObjects[i];
        for (int f = 0; f < o->nFaces; f++) {
          const CFace& want = o->Faces[f];
          const CFace& got = l.q->WorldPrecalcObjects[i]->Faces[f];
          EXPECT_EQ(got.nL, want.nL ? want.nL + 5 : 0);
          EXPECT_EQ(got.nLV, want.nLV ? want.nLV + 5 : 0);
        }
      }
    }
    JobsLoad merged;
    merged.q->MergeLoad = 1;
    merged.q->BuildWorldBuffersOnLoad = 0;
    EXPECT_FALSE(merged.q->Load("memory", bytes.data(), (int)bytes.size(), 0)) << "a merge brings no lighting";
    ASSERT_EQ(merged.q->LoadError[0], 0) << merged.q->LoadError;
    EXPECT_EQ(merged.q->nbWorldObjects, WORLD);
    for (int i = 0; i < WORLD; i++) EXPECT_EQ(merged.q->WorldPrecalcObjects[i], nullptr) << i;
  }
}
