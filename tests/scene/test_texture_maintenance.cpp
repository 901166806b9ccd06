// Texture slot packing and duplicate merging on a scene without a render
// API; numpy decides which slots hold the same picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/texture_maintenance.h"
#include "scene_fixture.h"

namespace {

struct Slots {
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  Slots() { q->RenderApi = nullptr; }
  ~Slots() {
    q->RawTextureMode = 0;
    q->Clean();
  }
  void texture(int n, int w, int h, int seed) {
    InfoTexture& t = q->Textures[n];
    t.used = 1;
    t.width = w;
    t.height = h;
    const size_t size = (size_t)w * h * 4;
    t.pixels = size ? (uint8_t*)malloc(size) : nullptr;
    for (size_t i = 0; i < size; i++) t.pixels[i] = (uint8_t)(i * 7 + seed * 31);
  }
  // An object whose faces use the given slots, one face each.
  CObject3D* object(const std::vector<int>& slots, bool added) {
    CObject3D* o = new CObject3D;
    o->Init(3, (int)slots.size());
    for (size_t k = 0; k < slots.size(); k++) {
      o->Faces[k].nT = (short)slots[k];
      o->Faces[k].nL = added ? slots[k] : -1;
    }
    o->Modified = 0;
    if (added) q->AddedObjects[q->nbAddedObjects++] = o;
    else q->WorldObjects[q->nbWorldObjects++] = o;
    return o;
  }
};

}  // namespace

TEST(SceneTextureMaintenance, ReorderPacksUsedSlotsAndRenumbersFaces) {
  Slots t;
  t.texture(3, 4, 4, 3);
  t.texture(7, 8, 2, 7);
  t.texture(10, 2, 2, 10);
  const uint8_t* p7 = t.q->Textures[7].pixels;
  CObject3D* w = t.object({7, 10, 500, 3, -1}, false);
  CObject3D* a = t.object({10, 7}, true);
  ReorderingTextures(*t.q);
  EXPECT_EQ(t.q->Textures[1].pixels, p7);
  EXPECT_EQ(t.q->Textures[1].width, 8);
  for (int n : {0, 1, 2}) EXPECT_EQ(t.q->Textures[n].used, 1) << n;
  for (int n : {3, 7, 10}) {
    EXPECT_EQ(t.q->Textures[n].used, 0) << n;
    EXPECT_EQ(t.q->Textures[n].pixels, nullptr) << n;
  }
  const int want[] = {1, 2, 500, 0, -1};
  for (int k = 0; k < 5; k++) EXPECT_EQ(w->Faces[k].nT, want[k]) << k;
  EXPECT_EQ(a->Faces[0].nT, 2);
  EXPECT_EQ(a->Faces[0].nL, 2);
  EXPECT_EQ(a->Faces[1].nT, 1);
  EXPECT_EQ(w->Modified, 1);
  EXPECT_EQ(a->Modified, 1);
}

TEST(SceneTextureMaintenance, ReorderKeepsAPackedTable) {
  Slots t;
  t.texture(0, 2, 2, 1);
  t.texture(1, 2, 2, 2);
  const uint8_t* p1 = t.q->Textures[1].pixels;
  CObject3D* w = t.object({0, 1}, false);
  ReorderingTextures(*t.q);
  EXPECT_EQ(t.q->Textures[1].pixels, p1);
  EXPECT_EQ(w->Faces[1].nT, 1);
}

TEST(SceneTextureMaintenance, DeleteDuplicatesAgreesWithNumpy) {
  Slots t;
  t.texture(5, 64, 64, 1);
  t.texture(9, 64, 64, 1);   // the same picture
  t.texture(11, 64, 64, 1);
  t.q->Textures[11].pixels[100] ^= 1;  // one texel differs
  t.texture(12, 32, 128, 1);           // other size
  t.texture(13, 64, 64, 1);            // the same again
  const std::vector<int> slots = {9, 11, 12, 13};
  // numpy's verdict for each slot against slot 5.
  const std::string dir = scenetest::TempPath("dups_");
  std::string input;
  for (int n : {5, 9, 11, 12, 13}) {
    const InfoTexture& s = t.q->Textures[n];
    const std::string path = dir + std::to_string(n) + ".raw";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(s.pixels, 1, (size_t)s.width * s.height * 4, f);
    fclose(f);
    input += path + " " + std::to_string(s.width) + " " + std::to_string(s.height) + "\n";
  }
  std::stringstream verdict(scenetest::RunPython(R"(
import sys, numpy as np
rows = [l.split() for l in sys.stdin.read().split('\n') if l]
img = [np.fromfile(p, dtype=np.uint32).reshape(int(h), int(w)) for p, w, h in rows]
for i in img[1:]:
    print(1 if i.shape == img[0].shape and np.array_equal(i, img[0]) else 0)
)",
                                                 input));
  for (int n : {5, 9, 11, 12, 13}) remove((dir + std::to_string(n) + ".raw").c_str());
  CObject3D* w = t.object({9, 11, 12, 13, 5}, false);
  CObject3D* a = t.object({13, 9}, true);
  DeleteDuplicates(5, *t.q);
  for (size_t k = 0; k < slots.size(); k++) {
    int same = -1;
    ASSERT_TRUE(verdict >> same) << "numpy gave no answer";
    const int n = slots[k];
    EXPECT_EQ(t.q->Textures[n].used, same ? 0 : 1) << n;
    EXPECT_EQ(w->Faces[k].nT, same ? 5 : n) << n;
  }
  EXPECT_EQ(a->Faces[0].nT, 5);
  EXPECT_EQ(a->Faces[0].nL, 5);
  EXPECT_EQ(a->Faces[1].nT, 5);
  EXPECT_EQ(t.q->Textures[5].used, 1);
}

TEST(SceneTextureMaintenance, DeleteDuplicatesOfAnUnusedSlotErasesNothing) {
  Slots t;
  t.texture(2, 0, 0, 0);
  t.texture(3, 0, 0, 0);
  DeleteDuplicates(4, *t.q);
  EXPECT_EQ(t.q->Textures[2].used, 1);
  EXPECT_EQ(t.q->Textures[3].used, 1);
  DeleteDuplicates(2, *t.q);  // two used 0 x 0 slots are equal
  EXPECT_EQ(t.q->Textures[3].used, 0);
  DeleteDuplicates(-1, *t.q);
  DeleteDuplicates(100000, *t.q);
  EXPECT_EQ(t.q->Textures[2].used, 1);
}
