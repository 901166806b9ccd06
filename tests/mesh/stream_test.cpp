#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/datacontainer.h"
#include "mesh/object3d.h"
#include "mesh/stream.h"
#include "tests/mesh/fixtures.h"

using fx::V;

static std::vector<uint8_t> Bytes(CObject3D* o) {
  uint8_t* p = nullptr;
  int n = 0;
  o->storeBytes(&p, &n);
  std::vector<uint8_t> v(p, p + n);
  free(p);
  return v;
}

// A mesh with every streamed field set to a distinct value; Status 88 keeps
// the stored normals through the read.
static CObject3D* Rich() {
  CObject3D* o = fx::SplitCube();
  strcpy(o->Name, "rich");
  o->Status = 88;
  o->Attribut = 5, o->Attribut2 = 6, o->Attribut3 = 7, o->Attribut4 = 8;
  o->Coo = V(1, 2, 3);
  o->Rot = V(4, 5, 6);
  o->Env = 1;
  o->nPlanes = 2;
  o->Planes[1].Init(1, 2, 3, 4);
  for (int i = 0; i < 32; i++) o->Params[i] = 100 + i;
  o->Radius = 2.5f;
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    v.Norm = V(0, 1, 0);
    v.Map.Init(i * 0.1f, 1 - i * 0.1f);
    v.Map2.Init(0.5f, i * 0.25f);
    v.Diffuse.Init(0.1f, 0.2f, 0.3f, 0.4f);
    v.Mass = 3.5f;
    v.tag = i == 2 ? -1 : i;
    v.Fixed = 70000;
  }
  for (int f = 0; f < o->nFaces; f++) {
    CFace& c = o->Faces[f];
    c.Norm = V(1, 0, 0);
    c.coef = 0.75f;
    c.mp0.Init(1, 2), c.mp1.Init(3, 4), c.mp2.Init(5, 6);
    c.tag = 70000, c.tag2 = -2, c.nT = 12, c.nT2 = 460, c.nL = -3, c.nLV = 9, c.mark = 200, c.flag = 3;
  }
  o->AllocKeys(2);
  for (int k = 0; k < 2; k++)
    for (int i = 0; i < o->nVertices; i++) o->Keys[k][i].Stok = V((float)k, (float)i, 0), o->Keys[k][i].Norm = V(0, 0, 1);
  o->AnimString = (char*)calloc(6, 1);
  memcpy(o->AnimString, "a\0bc", 4);
  o->Velocities = new CVector[o->nVertices];
  return o;
}

TEST(Stream, RoundTripKeepsEveryField) {
  CObject3D* o = Rich();
  std::vector<uint8_t> s = Bytes(o);
  EXPECT_EQ(s.size(), 436u + 4 + 24 * 64 + 12 * 84 + 2 * 24 * 24);
  uint32_t L;
  memcpy(&L, s.data() + 432, 4);
  EXPECT_EQ(L, 4u);
  CObject3D r;
  qor::ByteReader br(s.data(), s.size());
  ASSERT_TRUE(r.read(br));
  EXPECT_EQ(br.left(), 0u);
  EXPECT_STREQ(r.Name, "rich");
  EXPECT_EQ(r.Status, 88);
  EXPECT_EQ(r.Attribut4, 8);
  EXPECT_EQ(r.Coo.z, 3.0f);
  EXPECT_EQ(r.Rot.x, 4.0f);
  EXPECT_EQ(r.Env, 1);
  EXPECT_EQ(r.nPlanes, 2);
  EXPECT_EQ(r.Planes[1].d, 4.0f);
  EXPECT_EQ(r.Params[31], 131);
  EXPECT_EQ(r.Radius, 2.5f);
  EXPECT_EQ(0, memcmp(r.AnimString, "a\0bc\0", 5));
  ASSERT_NE(r.Velocities, nullptr);
  EXPECT_EQ(r.Forces, nullptr);
  ASSERT_EQ(r.nVertices, o->nVertices);
  for (int i = 0; i < r.nVertices; i++) {
    const CVertex &a = r.Vertices[i], &b = o->Vertices[i];
    EXPECT_EQ(0, memcmp(&a.Stok, &b.Stok, 12));
    EXPECT_EQ(0, memcmp(&a.Norm, &b.Norm, 12));
    EXPECT_EQ(0, memcmp(&a.Map, &b.Map, 8));
    EXPECT_EQ(0, memcmp(&a.Map2, &b.Map2, 8));
    EXPECT_EQ(0, memcmp(&a.Diffuse, &b.Diffuse, 16));
    EXPECT_EQ(a.Mass, b.Mass);
    EXPECT_EQ(a.tag, i == 2 ? 65535 : i);
    EXPECT_EQ(a.Fixed, 70000 & 0xFFFF);
  }
  ASSERT_EQ(r.nFaces, o->nFaces);
  for (int f = 0; f < r.nFaces; f++) {
    const CFace &a = r.Faces[f], &b = o->Faces[f];
    EXPECT_EQ(a.n0, b.n0);
    EXPECT_EQ(a.n2, b.n2);
    EXPECT_EQ(a.v1, r.Vertices + a.n1);
    EXPECT_EQ(0, memcmp(&a.Norm, &b.Norm, 12));
    EXPECT_EQ(0, memcmp(&a.mp0, &b.mp0, 24));
    EXPECT_EQ(a.coef, 0.75f);
    EXPECT_EQ(a.tag, 70000 & 0xFFFF);
    EXPECT_EQ(a.tag2, -2);
    EXPECT_EQ(a.nT, 12);
    EXPECT_EQ(a.nT2, 460);
    EXPECT_EQ(a.nL, -3);
    EXPECT_EQ(a.nLV, 9);
    EXPECT_EQ(a.mark, 200);
    EXPECT_EQ(a.flag, 3);
  }
  ASSERT_EQ(r.nKeys, 2);
  EXPECT_EQ(0, memcmp(r.Keys[1], o->Keys[1], sizeof(CShortVertex) * o->nVertices));
  r.Free();
  fx::Release(o);
}

TEST(Stream, SmallMeshSizeAndNoText) {
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, {0, 1, 2});
  std::vector<uint8_t> s = Bytes(o);
  EXPECT_EQ(s.size(), 436u + 192 + 84);
  EXPECT_EQ(s[432], 0xFF);
  CObject3D r;
  qor::ByteReader br(s.data(), s.size());
  ASSERT_TRUE(r.read(br));
  EXPECT_EQ(r.AnimString, nullptr);
  r.Free();
  o->FullStream = 0;
  EXPECT_EQ(Bytes(o).size(), 436u + 60 + 12);
  fx::Release(o);
}

static void ExpectRefused(const std::vector<uint8_t>& s, const char* what) {
  CObject3D r;
  strcpy(r.Name, "keep");
  qor::ByteReader br(s.data(), s.size());
  EXPECT_FALSE(r.read(br)) << what;
  EXPECT_EQ(r.nVertices, 0) << what;
  EXPECT_EQ(r.Vertices, nullptr) << what;
  EXPECT_STREQ(r.Name, "keep") << what;
}

TEST(Stream, TruncatedAndCorruptedStreamsAreRefused) {
  CObject3D* o = Rich();
  std::vector<uint8_t> s = Bytes(o);
  for (size_t n = 0; n < s.size(); n += (n < 500 ? 1 : 97)) ExpectRefused(std::vector<uint8_t>(s.begin(), s.begin() + n), "cut");

  auto patch = [&](size_t at, int32_t v) {
    std::vector<uint8_t> c = s;
    memcpy(c.data() + at, &v, 4);
    return c;
  };
  ExpectRefused(patch(0, 1002), "tag");
  ExpectRefused(patch(4, -1), "negative vertex count");
  ExpectRefused(patch(4, 0x7FFFFFFF), "huge vertex count");
  ExpectRefused(patch(8, 1 << 28), "huge face count");
  ExpectRefused(patch(12, 1025), "too many keys");
  ExpectRefused(patch(180, 7), "too many planes");
  ExpectRefused(patch(432, 1 << 30), "text past the end");
  ExpectRefused(patch(432, -5), "negative text length");
  size_t face0 = 436 + 4 + 24 * 64;
  ExpectRefused(patch(face0 + 4, 24), "face index past the vertices");
  ExpectRefused(patch(face0 + 8, -1), "negative face index");
  std::vector<uint8_t> noNul = s;
  memset(noNul.data() + 52, 'x', 128);
  ExpectRefused(noNul, "name without NUL");
  fx::Release(o);
}

class Sleep : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeTemporaryFilesProtocol();
    char tmpl[] = "/tmp/qor-sleeptest-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    saved = TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK;
    snprintf(TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK, 4096, "%s/", dir.c_str());
  }
  void TearDown() override {
    FreeTemporaryFilesProtocol();
    std::string cmd = "rm -rf " + dir;
    (void)!system(cmd.c_str());
    snprintf(TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK, 4096, "%s", saved.c_str());
  }
  std::string File(int n) { return dir + "/file_" + std::to_string(n) + ".temp"; }
  static bool Exists(const std::string& p) { return access(p.c_str(), F_OK) == 0; }
  std::string dir, saved;
};

static void ExpectSameGeometry(const CObject3D* a, const CObject3D* b) {
  ASSERT_EQ(a->nVertices, b->nVertices);
  ASSERT_EQ(a->nFaces, b->nFaces);
  for (int i = 0; i < a->nVertices; i++) EXPECT_EQ(0, memcmp(&a->Vertices[i].Stok, &b->Vertices[i].Stok, 12));
  for (int f = 0; f < a->nFaces; f++) EXPECT_EQ(a->Faces[f].n1, b->Faces[f].n1);
}

TEST_F(Sleep, InMemorySleepAndPackRoundTrip) {
  for (bool packed : {false, true}) {
    CObject3D* o = fx::SplitCube();
    CObject3D* ref = o->Duplicate2();
    o->ObjBoolean = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, {0, 1, 2});
    int size = packed ? o->pack() : o->sleep();
    EXPECT_GT(size, 8);
    EXPECT_EQ(o->Sleeping, 1);
    EXPECT_EQ(o->nFaces, 0);
    EXPECT_EQ(o->ObjBoolean, nullptr);
    void* block = o->Packed;
    EXPECT_EQ(o->sleep(), 0);
    EXPECT_EQ(o->pack(), -1);
    EXPECT_EQ(o->Packed, block);
    EXPECT_EQ(o->awake(), -1);
    EXPECT_EQ(o->Sleeping, 0);
    EXPECT_EQ(o->Packed, nullptr);
    ExpectSameGeometry(o, ref);
    ASSERT_NE(o->ObjBoolean, nullptr);
    EXPECT_EQ(o->ObjBoolean->nFaces, 1);
    fx::Release(ref);
    fx::Release(o);
  }
  CObject3D pts;
  pts.Init(2, 0);
  EXPECT_EQ(pts.sleep(), 0);
  EXPECT_EQ(pts.Sleeping, 0);
  EXPECT_GT(pts.pack(), 0);
  pts.awake();
  EXPECT_EQ(pts.nVertices, 2);
  pts.Free();
}

TEST_F(Sleep, SwapFilesTakeFreshNumbersAndGoWhenTheMeshWakes) {
  InitTemporaryFilesProtocol();
  ASSERT_TRUE(TemporaryFilesProtocol());
  CObject3D* a = fx::SplitCube();
  CObject3D* b = fx::SplitCube();
  CObject3D* ref = a->Duplicate2();
  EXPECT_GT(a->sleep(), 0);
  EXPECT_GT(b->sleep(), 0);
  EXPECT_EQ(b->SwapFile, a->SwapFile + 1);
  EXPECT_TRUE(Exists(File(a->SwapFile)));
  int na = a->SwapFile;
  EXPECT_EQ(a->awake(), -1);
  EXPECT_FALSE(Exists(File(na)));
  ExpectSameGeometry(a, ref);

  // A new script run must not reuse the number of b, still asleep; a file
  // already there under the next number is skipped, not overwritten.
  FreeTemporaryFilesProtocol();
  InitTemporaryFilesProtocol();
  FILE* f = fopen(File(b->SwapFile + 1).c_str(), "wb");
  fputs("someone else's", f);
  fclose(f);
  EXPECT_GT(a->sleep(), 0);
  EXPECT_GT(a->SwapFile, b->SwapFile + 1);
  EXPECT_EQ(a->awake(), -1);
  EXPECT_EQ(b->awake(), -1);
  ExpectSameGeometry(b, ref);
  fx::Release(ref);
  fx::Release(a);
  fx::Release(b);
}

TEST_F(Sleep, TheMeshOwnFormDecidesHowItWakes) {
  CObject3D* inFile = fx::SplitCube();
  CObject3D* inMemory = fx::SplitCube();
  InitTemporaryFilesProtocol();
  inFile->sleep();
  FreeTemporaryFilesProtocol();
  inMemory->sleep();
  ASSERT_NE(inMemory->Packed, nullptr);
  InitTemporaryFilesProtocol();
  EXPECT_EQ(inMemory->pack(), -1);  // the block stays
  EXPECT_NE(inMemory->Packed, nullptr);
  EXPECT_EQ(inMemory->awake(), -1);
  EXPECT_EQ(inMemory->nFaces, 12);
  FreeTemporaryFilesProtocol();
  EXPECT_EQ(inFile->awake(), -1);
  EXPECT_EQ(inFile->nFaces, 12);
  fx::Release(inFile);
  fx::Release(inMemory);
}

TEST_F(Sleep, FailedIoKeepsTheMesh) {
  InitTemporaryFilesProtocol();
  CObject3D* o = fx::SplitCube();
  // A missing swap file: the mesh stays asleep and can wake later.
  ASSERT_GT(o->sleep(), 0);
  std::string path = File(o->SwapFile), moved = path + ".away";
  ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
  EXPECT_EQ(o->awake(), -2);
  EXPECT_EQ(o->Sleeping, 1);
  EXPECT_GE(o->SwapFile, 0);
  ASSERT_EQ(rename(moved.c_str(), path.c_str()), 0);
  EXPECT_EQ(o->awake(), -1);
  EXPECT_EQ(o->nFaces, 12);

  // A corrupted swap file is refused and kept.
  ASSERT_GT(o->sleep(), 0);
  FILE* f = fopen(File(o->SwapFile).c_str(), "r+b");
  fseek(f, 12 + 8, SEEK_SET);
  int32_t huge = 1 << 30;
  fwrite(&huge, 4, 1, f);
  fclose(f);
  EXPECT_EQ(o->awake(), -2);
  EXPECT_TRUE(Exists(File(o->SwapFile)));
  fx::Release(o);

  // A folder that cannot take files: the mesh does not go to sleep.
  snprintf(TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK, 4096, "%s/missing/", dir.c_str());
  CObject3D* p = fx::SplitCube();
  EXPECT_EQ(p->sleep(), -1);
  EXPECT_EQ(p->Sleeping, 0);
  EXPECT_EQ(p->nFaces, 12);
  fx::Release(p);
}

// Without a folder from the platform layer no folder of our own is made
// (nothing would remove it at exit): the protocol stays off and a mesh sleeps
// in memory.
TEST(SleepFolder, WithoutAFolderMeshesSleepInMemory) {
  char saved[4096];
  memcpy(saved, TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK, sizeof saved);
  TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK[0] = 0;
  FreeTemporaryFilesProtocol();
  InitTemporaryFilesProtocol();
  EXPECT_FALSE(TemporaryFilesProtocol());
  EXPECT_STREQ(TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK, "");
  CObject3D* o = fx::SplitCube();
  ASSERT_GT(o->sleep(), 0);
  EXPECT_EQ(o->SwapFile, -1);
  EXPECT_NE(o->Packed, nullptr);
  EXPECT_EQ(o->awake(), -1);
  EXPECT_EQ(o->nFaces, 12);
  fx::Release(o);
  memcpy(TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK, saved, sizeof saved);
}

TEST(Stream, KeyNamesMustAllBeInTheText) {
  CObject3D* o = Rich();  // two keys, text "a\0bc"
  std::vector<uint8_t> s = Bytes(o);
  s[436 + 1] = 'x';  // no separator left: one name for two keys
  ExpectRefused(s, "key names");
  fx::Release(o);
}

TEST(Stream, ThroughTheDataContainer) {
  CObject3D* o = Rich();
  CDataContainer c;
  c.setRaw();
  c.storeInt(77);
  o->store(&c);
  c.storeInt(88);
  CDataReader r;
  ASSERT_EQ(r.get(c.getData(), c.getLength()), 0);
  EXPECT_EQ(r.readInt(), 77);
  CObject3D back;
  ASSERT_TRUE(back.read(&r));
  EXPECT_EQ(back.nFaces, o->nFaces);
  EXPECT_EQ(r.readInt(), 88);
  back.Free();
  fx::Release(o);
}
