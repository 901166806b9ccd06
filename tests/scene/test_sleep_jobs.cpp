// Sleep, pack and wake jobs of scene objects: worker counts, the blocks
// against python3's zlib, the order of jobs on one object, frames set up
// while jobs run, and the swap-file mode with its failure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/paths.h"
#include "mesh/object3d.h"
#include "mesh/stream.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/sleep_jobs.h"
#include "scene_fixture.h"

namespace {

std::vector<uint8_t> stream_of(CObject3D* o) {
  uint8_t* bytes = nullptr;
  int size = 0;
  o->storeBytes(&bytes, &size);
  std::vector<uint8_t> v(bytes, bytes + size);
  free(bytes);
  return v;
}

// The sleep image of a mesh without attached meshes: three zero flags,
// then its stream.
std::vector<uint8_t> image_of(CObject3D* o) {
  std::vector<uint8_t> v(12, 0);
  const std::vector<uint8_t> s = stream_of(o);
  v.insert(v.end(), s.begin(), s.end());
  return v;
}

CObject3D* cube(float size, float x) {
  CObject3D* o = new CObject3D;
  o->Cube(size, size * 0.5f, size * 2);
  o->Coo = {x, 0, 0};
  return o;
}

struct Objects {
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  Objects(int world, int added) {
    q->RenderApi = nullptr;
    for (int i = 0; i < world; i++) {
      q->WorldObjects[i] = cube(1.0f + i * 0.01f, (float)i);
      q->WorldVisible[i] = 1;
    }
    for (int i = 0; i < added; i++) {
      q->AddedObjects[i] = cube(0.5f + i * 0.02f, (float)-i);
      q->AddedVisible[i] = 1;
    }
    q->nbWorldObjects = world;
    q->nbAddedObjects = added;
  }
  ~Objects() {
    WaitWorkTerminated();
    for (int i = 0; i < q->nbAddedObjects; i++) q->AddedObjects[i]->awake();
    for (int i = 0; i < q->nbWorldObjects; i++) q->WorldObjects[i]->awake();
    q->Clean();
  }
};

void write_file(const std::string& path, const std::vector<uint8_t>& b) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(b.data(), 1, b.size(), f);
  fclose(f);
}

}  // namespace

TEST(SceneSleepJobs, WorkerSlotsFollowTheCores) {
  const struct {
    long cores;
    int slots;
  } cases[] = {{1, 2}, {2, 2}, {3, 3}, {4, 4}, {12, 12}, {16, 12}, {64, 12}};
  for (const auto& c : cases) EXPECT_EQ(SPAWorkerSlots(c.cores), c.slots) << c.cores;
}

// python3's zlib inflates each sleep block (raw deflate) to the mesh's
// image, a pack block holds the image as it is, and the woken mesh streams
// byte for byte as before.
TEST(SceneSleepJobs, BlocksMatchZlibAndWakingRestoresTheStream) {
  Objects t(3, 3);
  std::vector<std::vector<uint8_t>> before;
  for (int i = 0; i < 3; i++) before.push_back(image_of(t.q->WorldObjects[i]));
  for (int i = 0; i < 3; i++) before.push_back(image_of(t.q->AddedObjects[i]));
  for (int i = 0; i < 3; i++) ASSERT_EQ(AddToProcess(t.q.get(), i, SPA_SLEEP_WORLD), 0);
  for (int i = 0; i < 3; i++) ASSERT_EQ(AddToProcess(t.q.get(), i, SPA_PACK_ADDED), 0);
  ASSERT_EQ(WaitWorkTerminated(), 0);
  const std::string dir = scenetest::TempPath("spa_");
  std::string input;
  for (int i = 0; i < 6; i++) {
    CObject3D* o = i < 3 ? t.q->WorldObjects[i] : t.q->AddedObjects[i - 3];
    ASSERT_EQ(o->Sleeping, 1) << i;
    ASSERT_NE(o->Packed, nullptr) << i;
    int32_t packed = 0, raw = 0;
    memcpy(&packed, o->Packed, 4);
    memcpy(&raw, (uint8_t*)o->Packed + 4, 4);
    ASSERT_EQ(raw, (int32_t)before[i].size());
    const size_t n = packed == -1 ? (size_t)raw : (size_t)packed;
    const std::vector<uint8_t> block((uint8_t*)o->Packed + 8, (uint8_t*)o->Packed + 8 + n);
    write_file(dir + std::to_string(i) + ".blk", block);
    write_file(dir + std::to_string(i) + ".img", before[i]);
    input += dir + std::to_string(i) + " " + (packed == -1 ? "pack" : "sleep") + "\n";
  }
  const std::string verdict = scenetest::RunPython(R"(
import sys, zlib
for line in sys.stdin.read().split('\n'):
    if not line: continue
    base, kind = line.split()
    blk = open(base + '.blk', 'rb').read()
    img = open(base + '.img', 'rb').read()
    got = zlib.decompress(blk, -15) if kind == 'sleep' else blk
    print(kind, 'same' if got == img else 'differs')
)",
                                                   input);
  for (int i = 0; i < 6; i++) {
    remove((dir + std::to_string(i) + ".blk").c_str());
    remove((dir + std::to_string(i) + ".img").c_str());
  }
  EXPECT_EQ(verdict, "sleep same\nsleep same\nsleep same\npack same\npack same\npack same\n");
  for (int i = 0; i < 3; i++) AddToProcess(t.q.get(), i, SPA_AWAKE_WORLD);
  for (int i = 0; i < 3; i++) AddToProcess(t.q.get(), i, SPA_AWAKE_ADDED);
  ASSERT_EQ(WaitWorkTerminated(), 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(image_of(t.q->WorldObjects[i]), before[i]) << i;
  for (int i = 0; i < 3; i++) EXPECT_EQ(image_of(t.q->AddedObjects[i]), before[3 + i]) << i;
}

// Jobs on one object run in the order queued, while the main thread sets
// up frames that skip the busy objects (run under TSan too).
TEST(SceneSleepJobs, JobsOfAnObjectKeepTheirOrderWhileFramesRun) {
  Objects t(40, 40);
  std::vector<std::vector<uint8_t>> before;
  for (int i = 0; i < 40; i++) before.push_back(stream_of(t.q->AddedObjects[i]));
  for (int round = 0; round < 5; round++) {
    for (int i = 0; i < 40; i++) {
      AddToProcess(t.q.get(), i, SPA_SLEEP_ADDED);
      AddToProcess(t.q.get(), i, SPA_AWAKE_ADDED);
      AddToProcess(t.q.get(), i, SPA_PACK_WORLD);
      AddToProcess(t.q.get(), i, SPA_AWAKE_WORLD);
      AddToProcess(t.q.get(), i, SPA_SLEEP_WORLD);
    }
    qor_draw::SetFrame(*t.q);
  }
  // The last job of each world object put it to sleep, that of each added
  // object woke it.
  EXPECT_EQ(WaitWorkTerminated(), 0);
  for (int i = 0; i < 40; i++) {
    EXPECT_FALSE(SPABusy(t.q->WorldObjects[i]));
    EXPECT_EQ(t.q->WorldObjects[i]->Sleeping, 1) << i;
    EXPECT_EQ(t.q->AddedObjects[i]->Sleeping, 0) << i;
    EXPECT_EQ(stream_of(t.q->AddedObjects[i]), before[i]) << i;
  }
}

TEST(SceneSleepJobs, BadJobsAreRefused) {
  Objects t(1, 1);
  EXPECT_EQ(AddToProcess(t.q.get(), 1, SPA_SLEEP_WORLD), -1);
  EXPECT_EQ(AddToProcess(t.q.get(), -1, SPA_SLEEP_ADDED), -1);
  EXPECT_EQ(AddToProcess(t.q.get(), 0, 7), -1);
  EXPECT_EQ(AddToProcess(t.q.get(), 0, 0), -1);
  EXPECT_EQ(AddToProcess(nullptr, 0, SPA_SLEEP_ADDED), -1);
  EXPECT_EQ(AddToProcess(t.q.get(), 100000, SPA_SLEEP_ADDED), -1);
}

namespace {

struct SwapFolder {
  std::string dir, saved = TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK;
  SwapFolder() {
    FreeTemporaryFilesProtocol();
    char tmpl[] = "/tmp/qor-spatest-XXXXXX";
    EXPECT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    snprintf(TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK, 4096, "%s/", dir.c_str());
    InitTemporaryFilesProtocol();
  }
  ~SwapFolder() {
    FreeTemporaryFilesProtocol();
    std::string cmd = "rm -rf " + dir;
    (void)!system(cmd.c_str());
    snprintf(TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK, 4096, "%s", saved.c_str());
  }
};

}  // namespace

// In swap-file mode a job has run when it is queued; a folder that takes no
// file leaves the object awake and the job answers -1.
TEST(SceneSleepJobs, SwapFileModeRunsAtOnceAndReportsFailure) {
  Objects t(2, 0);
  const std::vector<uint8_t> image = image_of(t.q->WorldObjects[0]);
  {
    SwapFolder swap;
    ASSERT_TRUE(TemporaryFilesProtocol());
    CObject3D* o = t.q->WorldObjects[0];
    ASSERT_EQ(AddToProcess(t.q.get(), 0, SPA_SLEEP_WORLD), 0);
    EXPECT_EQ(o->Sleeping, 1);
    ASSERT_GE(o->SwapFile, 0);
    std::vector<uint8_t> file;
    ASSERT_TRUE(qor::read_whole_file((swap.dir + "/file_" + std::to_string(o->SwapFile) + ".temp").c_str(), file, 1 << 24));
    EXPECT_EQ(file, image);
    ASSERT_EQ(AddToProcess(t.q.get(), 0, SPA_AWAKE_WORLD), 0);
    EXPECT_EQ(o->Sleeping, 0);
    EXPECT_EQ(image_of(o), image);

    snprintf(TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK, 4096, "%s/missing/", swap.dir.c_str());
    CObject3D* p = t.q->WorldObjects[1];
    const int faces = p->nFaces;
    EXPECT_EQ(AddToProcess(t.q.get(), 1, SPA_SLEEP_WORLD), -1);
    EXPECT_EQ(p->Sleeping, 0);
    EXPECT_EQ(p->nFaces, faces);
  }
}
