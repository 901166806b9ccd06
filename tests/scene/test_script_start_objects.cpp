// What the scene prepares of its objects as a script starts (the faces'
// radius coefficients, bounds and radii, colliding added objects only),
// the three-view outline, the flat bump map of a slot without one, and the
// texture tags and resets of the preview refresh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/postload.h"
#include "scene/preview_buffers.h"

namespace {

// One triangle (0, 0, 0), (3, 0, 0), (0, 3, 0) at `at`, with texture
// coordinates that the preparation must keep.
CObject3D* Triangle(const CVector& at) {
  CObject3D* o = new CObject3D();
  o->Init(3, 1);
  o->Vertices[0].Stok = {0, 0, 0};
  o->Vertices[1].Stok = {3, 0, 0};
  o->Vertices[2].Stok = {0, 3, 0};
  o->Faces[0].Init(0, 1, 2);
  o->Faces[0].mp0 = {0.1f, 0.2f};
  o->Faces[0].mp1 = {0.3f, 0.4f};
  o->Faces[0].mp2 = {0.5f, 0.6f};
  o->Coo = at;
  o->Radius = -1;
  return o;
}

void Drop(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

TEST(ScriptStartObjects, FacesGetTheirRadiusAndKeepTheirMapping) {
  CObject3D* o = Triangle({1, 2, 3});
  PrecalcObjCoef1(o);
  // The corners' mean is (1, 1, 0); the farthest corner, (3, 0, 0) or
  // (0, 3, 0), lies sqrt(5) from it.
  EXPECT_NEAR(o->Faces[0].coef, std::sqrt(5.0f), 1e-5f);
  EXPECT_EQ(o->Faces[0].v1, &o->Vertices[1]);
  EXPECT_NEAR(o->Vertices[1].Calc.x, 4.0f, 1e-5f);  // placed at its position
  EXPECT_FLOAT_EQ(o->Faces[0].mp0.x, 0.1f);
  EXPECT_FLOAT_EQ(o->Faces[0].mp1.y, 0.4f);
  EXPECT_FLOAT_EQ(o->Faces[0].mp2.x, 0.5f);
  EXPECT_FLOAT_EQ(o->Faces[0].mp2.y, 0.6f);
  Drop(o);
}

TEST(ScriptStartObjects, OnlyCollidingAddedObjectsGetTheirFaces) {
  auto q = std::make_unique<QOR>();
  QOR& s = *q;
  s.RenderApi = nullptr;
  s.WorldObjects[0] = Triangle({0, 0, 0});
  s.nbWorldObjects = 1;
  s.AddedObjects[0] = Triangle({0, 0, 0});
  s.AddedObjects[0]->ObjSecond = Triangle({0, 0, 0});
  s.AddedObjects[0]->Coo = {5, 0, 0};
  s.AddedObjects[1] = Triangle({0, 0, 0});
  s.AddedObjects[1]->NoCollide = 1;
  s.nbAddedObjects = 2;
  for (int i = 0; i < 2; i++) s.AddedObjects[i]->Faces[0].coef = -7;
  s.WorldObjects[0]->Faces[0].coef = -7;
  PrepareObjectsForScript(s);
  EXPECT_NEAR(s.WorldObjects[0]->Faces[0].coef, std::sqrt(5.0f), 1e-5f);
  EXPECT_NEAR(s.WorldObjects[0]->Radius, 3.0f, 1e-5f);
  EXPECT_NEAR(s.AddedObjects[0]->Faces[0].coef, std::sqrt(5.0f), 1e-5f);
  CObject3D* second = s.AddedObjects[0]->ObjSecond;
  EXPECT_NEAR(second->Faces[0].coef, std::sqrt(5.0f), 1e-5f);
  EXPECT_FLOAT_EQ(second->Coo.x, 5.0f);
  EXPECT_EQ(s.AddedObjects[1]->Faces[0].coef, -7) << "a NOCOLLIDE object keeps its faces";
  EXPECT_NEAR(s.AddedObjects[1]->Radius, 3.0f, 1e-5f);
  Drop(s.AddedObjects[0]->ObjSecond);
  Drop(s.WorldObjects[0]);
  Drop(s.AddedObjects[0]);
  Drop(s.AddedObjects[1]);
  s.nbWorldObjects = s.nbAddedObjects = 0;
}

// The outline of a box seen from three sides a third of a turn apart: three
// strips over the box's height, gathered at the box's place.
TEST(ScriptStartObjects, TheThreeViewOutlineSpansTheMesh) {
  auto q = std::make_unique<QOR>();
  CObject3D box;
  box.Cube(1.0f, 2.0f, 1.0f);
  box.Coo = {4, 5, 6};
  box.Rot = {0, 30, 0};
  CObject3D* out = Create3DSilhouette(*q, &box);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Coo.x, 4.0f);
  EXPECT_EQ(out->Rot.y, 30.0f);
  EXPECT_GT(out->nFaces, 3);
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < out->nVertices; i++) {
    lo = std::fmin(lo, out->Vertices[i].Stok.y);
    hi = std::fmax(hi, out->Vertices[i].Stok.y);
  }
  float ylo = 1e9f, yhi = -1e9f;
  for (int i = 0; i < box.nVertices; i++) {
    ylo = std::fmin(ylo, box.Vertices[i].Stok.y);
    yhi = std::fmax(yhi, box.Vertices[i].Stok.y);
  }
  // The strip's rows stand at the bands' lower edges: the top row is one
  // band below the top.
  EXPECT_NEAR(lo, ylo, 1e-4f);
  EXPECT_NEAR(hi, yhi - (yhi - ylo) / QOR_SILHOUETTE_BANDS, 1e-4f);
  EXPECT_EQ(Create3DSilhouette(*q, nullptr), nullptr);
  out->Free();
  delete out;
  box.Free();
}

TEST(ScriptStartObjects, ASlotWithoutBumpMapGetsAFlatOne) {
  auto q = std::make_unique<QOR>();
  QOR& s = *q;
  s.RenderApi = nullptr;
  BumpMapVoid(s, 5);
  ASSERT_EQ(s.BumpTextures[5].used, 1);
  EXPECT_EQ(s.BumpTextures[5].width, QOR_FLAT_BUMP_SIDE);
  ASSERT_NE(s.BumpTextures[5].pixels, nullptr);
  for (int i = 0; i < QOR_FLAT_BUMP_SIDE * QOR_FLAT_BUMP_SIDE; i++) ASSERT_EQ(s.BumpTextures[5].pixels[i], 0);
  uint8_t* kept = s.BumpTextures[5].pixels;
  kept[0] = 9;
  BumpMapVoid(s, 5);
  EXPECT_EQ(s.BumpTextures[5].pixels, kept) << "a slot with a bump map is left alone";
  EXPECT_EQ(kept[0], 9);
  BumpMapVoid(s, -1);
  BumpMapVoid(s, QOR_TEXTURE_SLOTS);
  s.Clean();
}

TEST(ScriptStartObjects, TextureTagsAndTheRefreshReset) {
  CObject3D* o = Triangle({0, 0, 0});
  std::memset(textures_tags, 0, QOR_TEXTURE_SLOTS);
  for (short nt : {short(447), short(448), short(-1)}) {
    o->Faces[0].nT = nt;
    TagTextures(o);
  }
  EXPECT_EQ(textures_tags[447], 1);
  int tagged = 0;
  for (int i = 0; i < QOR_TEXTURE_SLOTS; i++) tagged += textures_tags[i];
  EXPECT_EQ(tagged, 1) << "numbers past the slots are left out";
  TagTextures(nullptr);
  Scene.TexDetailTables[2][7] = 3;
  ResetDyn();
  EXPECT_EQ(Scene.TexDetailTables[2][7], 0);
  Drop(o);
}

}  // namespace
