#include "scene/qor_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/inflate.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/loader_threads.h"

namespace {

// Little-endian record bytes, written by hand so the reader is checked
// against the layout and not against another reader's idea of it.
struct Record {
  std::vector<uint8_t> b;
  Record& u32(uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
    return *this;
  }
  Record& u16(uint16_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
    return *this;
  }
  Record& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Record& f32(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return u32(v);
  }
  Record& vec(float x, float y, float z) { return f32(x).f32(y).f32(z); }
  Record& text(const char* s) {
    b.insert(b.end(), s, s + strlen(s) + 1);
    return *this;
  }
  Record& name(const char* s, size_t n) {
    std::vector<uint8_t> field(n, 0);
    memcpy(field.data(), s, strlen(s));
    b.insert(b.end(), field.begin(), field.end());
    return *this;
  }
};

// A1 of a triangle (3 vertices, 1 face with texture `tex`), header fields
// AddedKindWords 1, SettingsLevel 2, AddedTexts 1, AddedFaceExtras 2.
Record Triangle(const char* text, int lightSlot, uint32_t faceIndex2 = 2, uint32_t tex = 3) {
  Record r;
  r.name("tri", 128).u32(1).u32(3).u32(1).u32(2).vec(1, 2, 3).vec(0, 0, 0).u32(0).u32(0).u8(1);
  r.text(text);
  if (lightSlot >= 0) r.u32((uint32_t)lightSlot).vec(1, 1, 1).vec(2, 2, 2).vec(3, 3, 3);
  r.u32(0xFFFFFFFFu);
  r.vec(0, 0, 0).f32(0).f32(0).vec(1, 0, 0).f32(1).f32(0).vec(0, 1, 0).f32(0).f32(1);
  r.u32(0).u32(1).u32(faceIndex2).u32(tex).u32(tex + 1).u8(0);
  return r;
}

// The record packed as the loader hands it over: a zlib stream with its
// 2-byte header, packed length without it.
Inflate* Packed(const std::vector<uint8_t>& raw) {
  uint8_t* z = nullptr;
  long n = CompressData(raw.data(), raw.size(), &z);
  Inflate* p = (Inflate*)malloc(sizeof(Inflate));
  *p = {0, (uint32_t)(n - 2), (uint32_t)raw.size(), z};
  return p;
}

class Jobs : public testing::Test {
 protected:
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  std::vector<CObject3D*> objects;

  void SetUp() override {
    scene->Header.AddedKindWords = 1;
    scene->Header.SettingsLevel = 2;
    scene->Header.AddedTexts = 1;
    scene->Header.AddedFaceExtras = 2;
    scene->InitLZ();
  }
  void TearDown() override {
    scene->WaitLZ();
    LoaderJobLimit = qor::JOB_NO_LIMIT;
    for (CObject3D* o : objects) {
      o->Free();
      delete o;
    }
    for (auto& lights : scene->AddedPointLights)
      for (QORPointLight*& l : lights) delete l;
  }
  // Registers a new object at scene slot n and launches its job.
  CObject3D* Launch(int n, const Record& r, int mode = LZ_FULL, int flags = 0, int base = 0) {
    CObject3D* o = new CObject3D();
    objects.push_back(o);
    if (mode != LZ_SECOND_MESH) scene->AddedObjects[n] = o;
    scene->LZGetAdded(n, o, mode, Packed(r.b), flags, base, scene.get());
    return o;
  }
};

TEST_F(Jobs, FullRecordIsParsedWithLightsNormalsAndKind) {
  CObject3D* o = Launch(5, Triangle("hello", 1));
  EXPECT_EQ(scene->WaitLZ(), LoaderCores() + 1);
  EXPECT_FALSE(scene->isLZ());
  EXPECT_EQ(scene->LZFailures, 0) << scene->LZError;
  EXPECT_STREQ(o->Name, "tri");
  ASSERT_EQ(o->nVertices, 3);
  ASSERT_EQ(o->nFaces, 1);
  EXPECT_EQ(o->Coo.y, 2);
  EXPECT_EQ(o->Attribut2, 2);
  EXPECT_STREQ(o->AnimString, "hello");
  EXPECT_EQ(o->Faces[0].nT, 3);
  EXPECT_EQ(o->Faces[0].nT2, 4);
  EXPECT_EQ(o->Faces[0].v1, &o->Vertices[1]);
  EXPECT_NEAR(std::fabs(o->Faces[0].Norm.z), 1, 1e-6f);
  EXPECT_EQ(scene->AddedObjectKinds[5], 1);
  EXPECT_EQ(scene->AddedHasTexture2[5], 1);
  ASSERT_NE(scene->AddedPointLights[5][1], nullptr);
  EXPECT_EQ(scene->AddedPointLights[5][1]->v[2].x, 3);
  EXPECT_EQ(scene->AddedPointLights[0][1], nullptr) << "lights go to the object's own slot";
}

TEST_F(Jobs, QuantisedRecordAndSecondMesh) {
  scene->Header.PackMode = 3;
  scene->Header.AddedTexts = 0;
  scene->Header.AddedFaceExtras = 0;
  Record q;
  q.name("q", 64).u32(2).u16(2).u16(1).u32(0).vec(0, 0, 0).vec(0, 0, 0).u16(0).u16(0);
  q.vec(-1, 5, 0).vec(3, 5, 8);  // box: y is flat
  q.u16(0).u16(0).u16(0).f32(0).f32(0).u16(65535).u16(0).u16(32768).f32(1).f32(1);
  q.u16(0).u16(1).u16(1).u16(7);
  CObject3D* o = Launch(0, q, LZ_QUANTISED);
  Record m;
  m.u32(3).u32(1).u8(0).vec(0, 0, 0).f32(0).f32(0).vec(0, 1, 0).f32(0).f32(0).vec(1, 0, 0).f32(0).f32(0);
  m.u32(0).u32(1).u32(2).u32(9).u8(2);
  CObject3D* second = Launch(0, m, LZ_SECOND_MESH);
  scene->WaitLZ();
  ASSERT_EQ(scene->LZFailures, 0) << scene->LZError;
  ASSERT_EQ(o->nVertices, 2);
  EXPECT_FLOAT_EQ(o->Vertices[1].Stok.x, 3);
  EXPECT_FLOAT_EQ(o->Vertices[1].Stok.y, 5);
  EXPECT_NEAR(o->Vertices[1].Stok.z, 4, 1e-3f);
  EXPECT_EQ(o->Faces[0].nT, 7);
  ASSERT_EQ(second->nFaces, 1);
  EXPECT_EQ(second->Faces[0].nT, 9);
  EXPECT_EQ(second->Faces[0].flag, 2);
}

TEST_F(Jobs, MergeLoadsShiftOrClearTheTextureNumbers) {
  const struct { int merge, fixedTextures, flags, want; } cases[] = {
      {0, 0, 0, 3}, {1, 0, 0, 13}, {1, 1, 0, 0}, {1, 1, (int)LOAD_KEEP_MERGED_TEXTURES, 3}};
  for (const auto& c : cases) {
    scene->MergeLoad = c.merge;
    scene->FixedTextureSet = c.fixedTextures;
    CObject3D* o = Launch(1, Triangle("", -1), LZ_FULL, c.flags, 10);
    scene->WaitLZ();
    ASSERT_EQ(o->nFaces, 1);
    EXPECT_EQ(o->Faces[0].nT, c.want) << c.merge << c.fixedTextures << c.flags;
    EXPECT_EQ(o->Faces[0].tag, 0);
  }
}

TEST_F(Jobs, RefusedRecordsAreReportedAndLeaveAnEmptyMesh) {
  Record longCount = Triangle("", -1);
  longCount.b[132] = 0xFF;  // vertex count 255 + ...
  longCount.b[134] = 0x01;
  Record noVertices = Triangle("", -1);
  noVertices.b[132] = 0;
  Record truncated = Triangle("", -1);
  truncated.b.resize(truncated.b.size() - 3);
  const struct { Record r; const char* message; } cases[] = {
      {Triangle("", -1, 3), "a face names a vertex the object does not have"},
      {Triangle("", 4), "a point light names a slot other than 0 to 3"},
      {longCount, "the vertex count exceeds the record"},
      {noVertices, "a face names a vertex the object does not have"},
      {truncated, "the record ends early"},
  };
  for (const auto& c : cases) {
    scene->InitLZ();
    CObject3D* o = Launch(2, c.r);
    scene->WaitLZ();
    EXPECT_EQ(scene->LZFailures, 1);
    EXPECT_EQ(std::string(scene->LZError), std::string("added object 2: ") + c.message);
    EXPECT_EQ(o->nVertices + o->nFaces, 0);
    EXPECT_EQ(o->Vertices, nullptr);
  }
  // A block that does not inflate to its raw size.
  scene->InitLZ();
  Inflate* p = Packed(Triangle("", -1).b);
  p->raw_length += 1;
  CObject3D o;
  scene->LZGetAdded(0, &o, LZ_FULL, p, 0, 0, scene.get());
  scene->WaitLZ();
  EXPECT_STREQ(scene->LZError, "added object 0: the compressed block does not inflate to its raw size");

  // A record for another scene: the launching scene's wait ends and its
  // fault record holds the refusal; the other scene's table is left alone.
  auto other = std::make_unique<QOR>();
  other->RenderApi = nullptr;
  other->InitLZ();
  scene->InitLZ();
  Inflate* q = Packed(Triangle("", -1).b);
  q->raw_length += 1;
  CObject3D o2;
  scene->LZGetAdded(0, &o2, LZ_FULL, q, 0, 0, other.get());
  scene->WaitLZ();  // before, it waited for ever on a busy entry nobody cleared
  EXPECT_EQ(scene->LZFailures, 1);
  EXPECT_EQ(other->LZFailures, 0);
  EXPECT_FALSE(other->isLZ());
}

// Every job on the launching thread, or one at a time on the pool.
TEST_F(Jobs, JobsCompleteOnTheLaunchingThreadAndBeyondTheTable) {
  for (int limit : {0, 1}) {
    LoaderJobLimit = limit;
    scene->InitLZ();
    const int n = limit == 0 ? 40 : QOR_LZ_SLOTS + 30;
    Record r = Triangle("", -1);
    std::vector<CObject3D> meshes(n);
    for (int i = 0; i < n; i++) scene->LZGetAdded(i % 100, &meshes[i], LZ_FULL, Packed(r.b), 0, 0, scene.get());
    EXPECT_EQ(scene->WaitLZ(), LoaderCores() + 1);
    EXPECT_EQ(scene->LZFailures, 0);
    for (CObject3D& o : meshes) {
      EXPECT_EQ(o.nFaces, 1);
      o.Free();
    }
  }
}

TEST_F(Jobs, StatusTagsSetTheFirstValueOfEachTexture) {
  const struct { const char* text; int t, b; } cases[] = {
      {"TEXTURE COMPRESSED", 1, 0},
      {"BUMP COMPRESSED", 0, 1},
      {"TEXTURE BUMP COMPRESSED", 1, 1},
      {"NO PEEK", 2, 2},
      {"UNPOKABLE", 2, 2},
      {"TEXTURE COMPRESSED NO POKE", 3, 2},
      {"TEXTURE COMPRESSED NO PEEK NO POKE", 5, 4},
      {"nothing here", 0, 0},
  };
  CObject3D o;
  o.Init(3, 2);
  o.Faces[0].nT = 12;
  o.Faces[1].nT = (short)448;
  for (const auto& c : cases) {
    memset(scene->TextureStatus, 0, sizeof scene->TextureStatus);
    memset(scene->BumpStatus, 0, sizeof scene->BumpStatus);
    o.AnimString = strdup(c.text);
    scene->StatusIT(&o);
    EXPECT_EQ(scene->TextureStatus[12], c.t) << c.text;
    EXPECT_EQ(scene->BumpStatus[12], c.b) << c.text;
    // The first object that reaches an entry decides it.
    free(o.AnimString);
    o.AnimString = strdup("NO PEEK");
    scene->StatusIT(&o);
    if (c.t) {
      EXPECT_EQ(scene->TextureStatus[12], c.t);
    }
    free(o.AnimString);
    o.AnimString = nullptr;
  }
  scene->StatusTagsOff = 1;
  memset(scene->TextureStatus, 0, sizeof scene->TextureStatus);
  o.AnimString = strdup("NO PEEK");
  scene->StatusIT(&o);
  EXPECT_EQ(scene->TextureStatus[12], 0);
  o.Free();
}

TEST_F(Jobs, NoStatusFlagSkipsTheScan) {
  Launch(3, Triangle("NO PEEK", -1), LZ_FULL, (int)LOAD_END_BEFORE_FILES);
  scene->WaitLZ();
  EXPECT_EQ(scene->TextureStatus[3], 0);
  Launch(4, Triangle("NO PEEK", -1));
  scene->WaitLZ();
  EXPECT_EQ(scene->TextureStatus[3], 2);
}

TEST_F(Jobs, AnimatedTextureOfAnObject) {
  CObject3D o;
  o.Init(3, 3);
  for (int i = 0; i < 3; i++) o.Faces[i].flag = 0;
  scene->Textures[4].used = scene->Textures[6].used = 1;
  scene->Textures[4].animation = scene->Textures[6].animation = 1;
  o.Faces[0].nT = 4;
  o.Faces[0].flag = 1;
  o.Faces[1].nT = 6;
  o.Faces[2].nT = 4;
  EXPECT_EQ(scene->DetectFacesTextureAnimated(&o), 6);
  o.Faces[1].flag = 1;
  o.Faces[2].flag = 1;
  EXPECT_EQ(scene->DetectFacesTextureAnimated(&o), -1);
  o.Faces[2].nT = -3;
  o.Faces[2].flag = 0;
  EXPECT_EQ(scene->DetectFacesTextureAnimated(&o), -1);
  o.Free();
}

}  // namespace

namespace {

TEST(EffectSharing, SecondarySceneSharesAllButTwoHolders) {
  auto source = std::make_unique<QOR>(), destination = std::make_unique<QOR>();
  static int holders[QOR_EFFECT_HOLDERS], own[QOR_EFFECT_HOLDERS];
  for (int i = 0; i < QOR_EFFECT_HOLDERS; i++) {
    source->Effects[i] = &holders[i];
    destination->Effects[i] = &own[i];
  }
  MOVQORSHADERS(destination.get(), source.get());
  for (int i = 0; i < QOR_EFFECT_HOLDERS; i++)
    EXPECT_EQ(destination->Effects[i], i == 40 || i == 160 ? (void*)&own[i] : (void*)&holders[i]) << i;
}

}  // namespace
