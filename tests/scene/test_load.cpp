// Packages made by the writer load back field by field; damaged packages
// fail with a message and leave an empty scene.
#include <gtest/gtest.h>

#include <cerrno>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/myfile.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/load_flags.h"
#include "scene_fixture.h"

using scenetest::TempPath;
using scenetest::TestScene;

namespace {

std::vector<char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A scene loaded from bytes, cleaned when it goes. The reader's tests
// compare meshes as stored, so the load builds no vertex buffers (building
// them rewrites the added objects' second textures).
struct PackageLoad {
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  bool result = false;
  bool load(const std::vector<char>& bytes, uint32_t flags = 0) {
    q->BuildWorldBuffersOnLoad = 0;
    result = q->Load("memory", bytes.data(), (int)bytes.size(), flags);
    return q->LoadError[0] == 0;
  }
  ~PackageLoad() { q->Clean(); }
};

void expect_vec(const CVector& a, const CVector& b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// An added mesh with morph keys loads its key 0 as its vertices: the package keeps
// no other positions. Level-of-detail meshes keep no name.
void expect_mesh(const CObject3D* a, const CObject3D* b, float tol, bool texture2, bool named = true,
                 bool keyZero = false) {
  ASSERT_TRUE(a && b);
  if (named) {
    EXPECT_STREQ(a->Name, b->Name);
  }
  ASSERT_EQ(a->nVertices, b->nVertices);
  ASSERT_EQ(a->nFaces, b->nFaces);
  expect_vec(a->Coo, b->Coo, 0);
  expect_vec(a->Rot, b->Rot, 0);
  for (int v = 0; v < a->nVertices; v++) {
    expect_vec(a->Vertices[v].Stok, keyZero && b->nKeys ? b->Keys[0][v].Stok : b->Vertices[v].Stok, tol);
    EXPECT_EQ(a->Vertices[v].Map.x, b->Vertices[v].Map.x);
    EXPECT_EQ(a->Vertices[v].Map.y, b->Vertices[v].Map.y);
  }
  for (int f = 0; f < a->nFaces; f++) {
    const CFace& x = a->Faces[f];
    const CFace& y = b->Faces[f];
    EXPECT_EQ(x.n0, y.n0);
    EXPECT_EQ(x.n1, y.n1);
    EXPECT_EQ(x.n2, y.n2);
    EXPECT_EQ(x.nT, y.nT);
    if (texture2) {
      EXPECT_EQ(x.nT2, y.nT2);
    }
  }
  ASSERT_EQ(a->nKeys, b->nKeys);
  for (int k = 0; k < a->nKeys; k++)
    for (int v = 0; v < a->nVertices; v++) expect_vec(a->Keys[k][v].Stok, b->Keys[k][v].Stok, tol);
}

void expect_equal(QOR& s, QOR& l, int flags, bool lighting) {
  const bool quantised = flags & 0xC0;
  const bool plain = !quantised && (flags & 0x20);
  const float tol = quantised ? 1e-3f : 0.0f;
  EXPECT_STREQ(l.Comment, s.Comment);
  ASSERT_EQ(l.ThumbSize, s.ThumbSize);
  EXPECT_EQ(memcmp(l.Thumb, s.Thumb, (size_t)s.ThumbSize), 0);
  EXPECT_STREQ(l.TextBuffers[0], s.TextBuffers[0]);
  EXPECT_STREQ(l.TextBuffers[1], "");
  EXPECT_STREQ(l.TextBuffers[2], s.TextBuffers[2]);
  EXPECT_EQ(memcmp(l.ScriptOptions, s.ScriptOptions, sizeof s.ScriptOptions), 0);
  if (!(flags & 0x400)) {
    EXPECT_EQ(memcmp(l.WorldDynamic, s.WorldDynamic, sizeof s.WorldDynamic), 0);
  }
  ASSERT_EQ(l.nbLinks, s.nbLinks);
  EXPECT_EQ(l.Links[0].count, s.Links[0].count);
  EXPECT_EQ(l.Links[0].linked[1], s.Links[0].linked[1]);
  EXPECT_EQ(l.Links[0].value, s.Links[0].value & 0xFFFF);
  expect_vec(l.Links[0].offsets[1], s.Links[0].offsets[1], 0);
  if (flags & 0x200) {
    EXPECT_FALSE(l.Animation);
  } else {
    ASSERT_TRUE(l.Animation);
    EXPECT_EQ(l.Animation->nKeys, s.Animation->nKeys);
    EXPECT_EQ(l.Animation->camera[0], s.Animation->camera[0]);
    ASSERT_TRUE(l.Animation->cameraKeys);
    EXPECT_EQ(l.Animation->cameraKeys[1].f, s.Animation->cameraKeys[1].f);
  }
  EXPECT_EQ(l.FocusObject, s.FocusObject);
  EXPECT_EQ(l.CameraZoom, s.CameraZoom);
  EXPECT_EQ(memcmp(&l.AmbientColor, &s.AmbientColor, sizeof s.AmbientColor), 0);
  if (flags & 0x1) {
    EXPECT_EQ(l.nbWorldObjects, 0);
    EXPECT_EQ(l.nbAddedObjects, 0);
    return;
  }
  ASSERT_EQ(l.nbWorldObjects, s.nbWorldObjects);
  for (int i = 0; i < s.nbWorldObjects; i++) {
    SCOPED_TRACE("world " + std::to_string(i));
    expect_mesh(l.WorldObjects[i], s.WorldObjects[i], tol, plain);
    EXPECT_EQ(l.WorldObjects[i]->Attribut, s.WorldObjects[i]->Attribut);
    EXPECT_EQ(l.WorldObjects[i]->nPlanes, s.WorldObjects[i]->nPlanes);
    EXPECT_EQ(l.WorldObjects[i]->Attribut4, s.WorldObjects[i]->Attribut4);
    if (lighting) {
      ASSERT_TRUE(l.WorldPrecalcObjects[i]);
    } else {
      EXPECT_FALSE(l.WorldPrecalcObjects[i]);
    }
  }
  if (!plain) {
    EXPECT_EQ(l.WorldLightPairs[0][1].light, s.WorldLightPairs[0][1].light);
  }
  ASSERT_EQ(l.nbAddedObjects, s.nbAddedObjects);
  for (int i = 0; i < s.nbAddedObjects; i++) {
    SCOPED_TRACE("added " + std::to_string(i));
    expect_mesh(l.AddedObjects[i], s.AddedObjects[i], tol, false, true, true);
    EXPECT_EQ(l.AddedObjects[i]->Status, s.AddedObjects[i]->Status);
    EXPECT_EQ(l.AddedObjectKinds[i], s.AddedObjectKinds[i]);
  }
  EXPECT_STREQ(l.AddedObjects[0]->AnimString, s.AddedObjects[0]->AnimString);
  ASSERT_TRUE(l.AddedPointLights[0][1]);
  expect_vec(l.AddedPointLights[0][1]->v[2], s.AddedPointLights[0][1]->v[2], 0);
  expect_mesh(l.AddedObjects[0]->ObjSecond, s.AddedObjects[0]->ObjSecond, 0, false, false);
  EXPECT_EQ(l.AddedTagBytes[1], s.AddedTagBytes[1]);
  ASSERT_EQ(l.nbLights, s.nbLights);
  expect_vec(l.Lights[0].Position, s.Lights[0].Position, 0);
  EXPECT_EQ(l.Lights[0].Range, s.Lights[0].Range);
  EXPECT_EQ(l.LightValue[1], s.LightValue[1]);
  if (lighting && !(flags & 0x8)) {
    ASSERT_EQ(l.nbLightmaps, s.nbLightmaps);
    ASSERT_TRUE(l.Lightmaps[0].pixels);
    for (int p = 0; p < 16 * 16; p++)
      ASSERT_EQ(memcmp(l.Lightmaps[0].pixels + p * 4, s.Lightmaps[0].pixels + p * 4, 3), 0) << p;
  }
}

class LoadMatrix : public ::testing::TestWithParam<int> {};

TEST_P(LoadMatrix, WriterPackagesLoadBack) {
  const int flags = GetParam();
  for (bool lighting : {false, true}) {
    SCOPED_TRACE("flags " + std::to_string(flags) + " lighting " + std::to_string(lighting));
    TestScene t;
    const std::string path = TempPath("load_" + std::to_string(flags) + "_" + std::to_string(lighting) + ".qor");
    ASSERT_EQ(t.s().Save(path.c_str(), lighting, 0, false, flags), QOR_SAVE_OK);
    PackageLoad l;
    EXPECT_TRUE(l.load(file_bytes(path))) << l.q->LoadError;
    expect_equal(t.s(), *l.q, flags, lighting);
    remove(path.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, LoadMatrix,
                         ::testing::Values(0x0, 0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x80, 0xC0, 0x100, 0x200, 0x400,
                                           0x800, 0x1000, 0x120, 0x140, 0x1020, 0x60, 0x1904));

}  // namespace

namespace {

std::vector<char> saved(TestScene& t, int flags, const char* name) {
  const std::string path = TempPath(name);
  EXPECT_EQ(t.s().Save(path.c_str(), true, 0, false, flags), QOR_SAVE_OK);
  std::vector<char> bytes = file_bytes(path);
  remove(path.c_str());
  return bytes;
}

void expect_refused(PackageLoad& l, const char* message) {
  EXPECT_NE(strstr(l.q->LoadError, message), nullptr) << l.q->LoadError;
  EXPECT_EQ(l.q->nbWorldObjects, 0);
  EXPECT_EQ(l.q->nbAddedObjects, 0);
  EXPECT_FALSE(l.q->Animation);
}

template <class T>
void put(std::vector<char>& b, size_t at, T v) {
  memcpy(b.data() + at, &v, sizeof v);
}

}  // namespace

// Values the package gives that no table can hold, each with its message.
TEST(Load, RefusedValuesStopTheLoadWithTheirReason) {
  TestScene t;
  const std::vector<char> good = saved(t, 0, "refused.qor");
  const size_t links = sizeof(QORHeader) + QOR_DESCRIPTION_SIZE + 4 + (size_t)t.s().ThumbSize;
  struct Case {
    const char* what;
    std::vector<char> bytes;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "cannot open"});
  cases.push_back({"short header", std::vector<char>(good.begin(), good.begin() + 100), "shorter than its header"});
  std::vector<char> magic = good;
  magic[0] = 'X';
  // Another kind of file is refused for its first bytes, not at the end of
  // the header it does not have.
  cases.push_back({"magic", magic, "not a scene package (section header, offset 0)"});
  const char png[] = "\x89PNG\r\n\x1a\n";
  cases.push_back({"a short picture", std::vector<char>(png, png + 8), "not a scene package (section header, offset 0)"});
  // The script block starts after the thumbnail: a text length past the end.
  std::vector<char> script = good;
  put<uint32_t>(script, links, 0x7FFFFFF0u);
  cases.push_back({"script text", script, "script text is longer"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackageLoad l;
    EXPECT_FALSE(l.load(c.bytes));
    expect_refused(l, c.message);
  }
}

TEST(Load, FacesNamingMissingVerticesAreRefused) {
  for (int flags : {0x0, 0x20, 0x40, 0x100}) {
    SCOPED_TRACE(flags);
    TestScene t;
    t.s().WorldObjects[0]->Faces[1].n2 = 99;
    PackageLoad l;
    EXPECT_FALSE(l.load(saved(t, flags, "faces.qor")));
    expect_refused(l, "a face names a vertex");
  }
  TestScene t;
  t.s().AddedObjects[0]->Faces[0].n1 = 50;
  PackageLoad l;
  EXPECT_FALSE(l.load(saved(t, 0, "faces_added.qor")));
  expect_refused(l, "a face names a vertex");
}

// Truncated and bit-flipped packages end with a message or load; none
// crashes or runs past the bytes (run under the sanitizers).
// The thread checker gets a sparser sweep: each damaged package is a fresh
// scene, which it makes many times slower, and the whole sweep is for the
// memory checkers. The address checker's sweep is a third as dense as the
// plain build's, which keeps it inside the test time limit on two cores;
// the fuzz leg's load harness goes through damaged packages at random too.
#if defined(__SANITIZE_THREAD__)
constexpr size_t kCutStep = 2011;
constexpr int kFlips = 30;
#elif defined(__SANITIZE_ADDRESS__)
constexpr size_t kCutStep = 757;
constexpr int kFlips = 100;
#else
constexpr size_t kCutStep = 251;
constexpr int kFlips = 300;
#endif

// A damaged package that loads builds the built-in effects, the same
// texts whatever the package holds, and that build is four fifths of a
// load's time; one package in 32 goes through it, the others load
// without it.
static uint32_t damaged_load_flags(int i) { return i % 32 == 0 ? 0u : uint32_t(LOAD_NO_EFFECTS); }

TEST(Load, DamagedPackagesFailCleanly) {
  TestScene t;
  const std::vector<char> good = saved(t, 0, "damaged.qor");
  int k = 0;
  for (size_t n = 0; n < good.size(); n += kCutStep, k++) {
    PackageLoad l;
    std::vector<char> cut(good.begin(), good.begin() + (long)n);
    if (!l.load(cut, damaged_load_flags(k))) {
      EXPECT_NE(l.q->LoadError[0], 0);
      EXPECT_EQ(l.q->nbWorldObjects, 0);
    }
    if (n < sizeof(QORHeader) + QOR_DESCRIPTION_SIZE) {
      EXPECT_NE(l.q->LoadError[0], 0) << n;
    }
  }
  uint32_t seed = 7;
  for (int i = 0; i < kFlips; i++) {
    std::vector<char> bad = good;
    seed = seed * 1103515245u + 12345u;
    const size_t at = sizeof(QORHeader) + (seed >> 8) % (good.size() - sizeof(QORHeader));
    bad[at] = (char)(bad[at] ^ (1 << (seed % 8)));
    PackageLoad l;
    l.load(bad, damaged_load_flags(i));
  }
}

TEST(Load, FileSourceAndMissingFile) {
  TestScene t;
  const std::string path = TempPath("file_source.qor");
  ASSERT_EQ(t.s().Save(path.c_str(), true, 0, false, 0), QOR_SAVE_OK);
  PackageLoad l;
  EXPECT_TRUE(l.q->Load(path.c_str(), nullptr, 0, 0));
  EXPECT_EQ(l.q->LoadError[0], 0) << l.q->LoadError;
  EXPECT_EQ(l.q->nbWorldObjects, 3);
  remove(path.c_str());
  PackageLoad missing;
  EXPECT_FALSE(missing.q->Load(path.c_str(), nullptr, 0, 0));
  // The message gives the system's reason.
  EXPECT_NE(strstr(missing.q->LoadError, (std::string("cannot open the package \"") + path + "\": " + strerror(ENOENT)).c_str()),
            nullptr)
      << missing.q->LoadError;
}

// Each thread reads through its own package image.
TEST(Load, TwoLoadsAtOnceKeepTheirSources) {
  TestScene a, b;
  b.s().WorldObjects[2]->Coo = {7, 7, 7};
  std::vector<char> pa = saved(a, 0, "two_a.qor"), pb = saved(b, 0x100, "two_b.qor");
  PackageLoad la, lb;
  // Both keep their slots on the CPU: the one render API is the main
  // thread's.
  la.q->RenderApi = lb.q->RenderApi = nullptr;
  auto run = [](PackageLoad* l, std::vector<char>* bytes) {
    SetQORTemporaryFile((uint8_t*)bytes->data(), (int)bytes->size());
    l->q->Load("image", nullptr, 0, 0);
    EXPECT_EQ(MyFILEBuffer, nullptr);
  };
  std::thread ta(run, &la, &pa), tb(run, &lb, &pb);
  ta.join();
  tb.join();
  EXPECT_EQ(la.q->LoadError[0], 0) << la.q->LoadError;
  EXPECT_EQ(lb.q->LoadError[0], 0) << lb.q->LoadError;
  EXPECT_EQ(la.q->WorldObjects[2]->Coo.x, 0);
  EXPECT_EQ(lb.q->WorldObjects[2]->Coo.x, 7);
}

TEST(Lifecycle, SlotLookupAndCleaning) {
  QOR* q = new QOR();
  EXPECT_EQ(q->GetIndexTextureNotUsed(), 0);
  for (InfoTexture& t : q->Textures) t.used = 1;
  EXPECT_EQ(q->GetIndexTextureNotUsed(), -1);
  q->Textures[447].used = 0;
  EXPECT_EQ(q->GetIndexTextureNotUsed(), 447);
  // A lit copy that is the world object itself is released once.
  CObject3D* o = new CObject3D();
  o->Init(3, 1);
  q->WorldObjects[0] = q->WorldPrecalcObjects[0] = o;
  q->nbWorldObjects = 1;
  q->Clean();
  EXPECT_EQ(q->nbWorldObjects, 0);
  EXPECT_EQ(q->WorldObjects[0], nullptr);
  EXPECT_EQ(q->WorldPrecalcObjects[0], nullptr);
  EXPECT_EQ(q->GetIndexTextureNotUsed(), 0);
  delete q;
}
