// Packages made by the writer load back field by field; damaged packages
// fail with a message and leave an empty scene.
#include <gtest/gtest.h>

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
#include "scene_fixture.h"

using scenetest::TempPath;
using scenetest::TestScene;

namespace {

std::vector<char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A scene loaded from bytes, cleaned when it goes.
struct Loaded {
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  bool result = false;
  bool load(const std::vector<char>& bytes, uint32_t flags = 0) {
    result = q->Load("memory", bytes.data(), (int)bytes.size(), flags);
    return q->LoadError[0] == 0;
  }
  ~Loaded() { q->Clean(); }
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
    Loaded l;
    EXPECT_TRUE(l.load(file_bytes(path))) << l.q->LoadError;
    expect_equal(t.s(), *l.q, flags, lighting);
    remove(path.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, LoadMatrix,
                         ::testing::Values(0x0, 0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x80, 0xC0, 0x100, 0x200, 0x400,
                                           0x800, 0x1000, 0x120, 0x140, 0x1020, 0x60, 0x1904));

}  // namespace
