// Projected mapping, texture pasting and the patch transfer over the
// primary scene's texture slots.
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "editor/patches.h"
#include "formats/image.h"
#include "formats/png.h"
#include "tests/support/support.h"
#include "editor/texture_transfer.h"
#include "scene/texture_updates.h"
#include "transfer_fixtures.h"

using depth_test::Dispose;
using transfer_test::Quad;
using transfer_test::SlotImage;

namespace {

// A 4 x 4 image whose texel (x, y) reads (60 x, 60 y, 7).
void Ramp(const SlotImage& s) {
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) {
      uint8_t* p = s.at(x, y);
      p[0] = uint8_t(60 * x), p[1] = uint8_t(60 * y), p[2] = 7;
    }
}

}  // namespace

TEST(TextureTransfer, ProjectMappingTakesTheSourceCoordinates) {
  // The source at y = 1 mapped over 0..1; copies 0.3 below along the normal.
  CObject3D* src = Quad(0.2f, 0.1f, 1.5f, 1.0f, 0);
  struct Case {
    bool tagFirst;
    bool perpendicular;
  } cases[] = {{false, false}, {true, false}, {false, true}};
  for (const Case& k : cases) {
    CObject3D* dst = Quad(0.2f, 0.1f, 1.5f, 0.7f, 0, 0);
    if (k.perpendicular) {
      // Turned to stand in the x-y plane: no source face faces it.
      for (int i = 0; i < dst->nVertices; i++) {
        CVector& p = dst->Vertices[i].Stok;
        p = {p.x, p.z, 0.4f};
      }
      dst->CalculateNormals(-1);
    }
    if (k.tagFirst) dst->Faces[0].tag2 = 1;
    ProjectMapping(dst, src);
    EXPECT_EQ((int)dst->Modified, 1);
    for (int i = 0; i < dst->nVertices; i++) {
      const CVector& p = dst->Vertices[i].Stok;
      const bool worked = !k.perpendicular && (!k.tagFirst || i != 3);  // vertex 3 is only on face 1
      const float u = worked ? (p.x - 0.2f) / 1.5f : 0, v = worked ? (p.z - 0.1f) / 1.5f : 0;
      EXPECT_NEAR(dst->Vertices[i].Map.x, u, 1e-5f) << i;
      EXPECT_NEAR(dst->Vertices[i].Map.y, v, 1e-5f) << i;
    }
    Dispose(dst);
  }
  Dispose(src);
}

TEST(TextureTransfer, PasteCopiesTheSourceTexels) {
  SlotImage S(5, 4, 4, 0, 0, 0, 255), T(6, 4, 4, 0, 0, 0, 200);
  Ramp(S);
  // Source coordinates 2 .. 2.999 wrap into the image (a coordinate of
  // exactly 1 would wrap to 0).
  CObject3D* src = Quad(0, 0, 1, 1, 5, 0.999f);
  for (int i = 0; i < src->nVertices; i++) src->Vertices[i].Map.x += 2;
  CObject3D* dst = Quad(0, 0, 1, 0, 6);
  PasteTexture3d(Scene, dst, src);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) {
      EXPECT_EQ(T.at(x, y)[0], 60 * x) << x << "," << y;
      EXPECT_EQ(T.at(x, y)[1], 60 * y) << x << "," << y;
      EXPECT_EQ(T.at(x, y)[2], 7);
      EXPECT_EQ(T.at(x, y)[3], 200);  // alpha kept
    }
  EXPECT_EQ(TextureUpdateRaised(Scene, 6), 1);
  // Pillow's reading of the source image at the texels the paste names.
  IMAGE_DATAS image;
  image.data = Scene.Textures[5].pixels;
  image.width = image.height = 4;
  image.alpha = 1;
  const std::string path = testing::TempDir() + "paste_source.png";
  ASSERT_EQ(SAVE_PNG(path.c_str(), &image, 0), 0);
  const std::string out = qor_test::run_output(
      "/usr/bin/python3 -c 'from PIL import Image; im = Image.open(\"" + path +
      "\").convert(\"RGBA\"); print(\" \".join(\"%d %d %d\" % im.getpixel((x, y))[:3] for y in range(4) for x in "
      "range(4)))'");
  std::vector<int> pil;
  for (size_t i = 0, j; i < out.size(); i = j + 1) {
    j = out.find_first_of(" \n", i);
    if (j == std::string::npos) j = out.size();
    if (j > i) pil.push_back(std::stoi(out.substr(i, j - i)));
  }
  ASSERT_EQ(pil.size(), 48u) << out;
  for (int t = 0; t < 16; t++)
    for (int c = 0; c < 3; c++) EXPECT_EQ(T.at(t % 4, t / 4)[c], pil[size_t(3 * t + c)]) << t;
  Dispose(dst);
  Dispose(src);
}

TEST(TextureTransfer, PasteEdgeCases) {
  SlotImage S(7, 4, 4, 0, 0, 0, 255), T(8, 4, 4, 0, 0, 0, 0);
  Ramp(S);
  CObject3D* src = Quad(0, 0, 1, 1, 7);
  // Equal coordinates: 10 x 10 samples, all into texel (2, 2).
  CObject3D* dst = Quad(0, 0, 1, 0, 8);
  for (int i = 0; i < dst->nVertices; i++) dst->Vertices[i].Map = {0.6f, 0.6f};
  PasteTexture3d(Scene, dst, src);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(T.at(x, y)[2], (x == 2 && y == 2) ? 7 : 0) << x << "," << y;
  Dispose(dst);
  // Coordinates past the edge land in the last column and row.
  dst = Quad(0, 0, 1, 0, 8, 2.0f);
  PasteTexture3d(Scene, dst, src);
  EXPECT_EQ(T.at(3, 3)[2], 7);
  Dispose(dst);
  // Slots outside the table, and a huge coordinate, are no fault.
  TAG_BUMP_TEXTURE = 1;
  for (int slot : {-1, 448}) {
    dst = Quad(0, 0, 1, 0, slot);
    PasteTexture3d(Scene, dst, src);
    Dispose(dst);
    CObject3D* far = Quad(0, 0, 1, 1, slot);
    dst = Quad(0, 0, 1, 0, 8);
    PasteTexture3d(Scene, dst, far);
    Dispose(far);
    Dispose(dst);
  }
  dst = Quad(0, 0, 1, 0, 8, 1e9f);
  PasteTexture3d(Scene, dst, src);
  EXPECT_EQ(BumpUpdateRaised(Scene, 8), 1);
  EXPECT_EQ(AddNT(Scene, 448), 448);
  TAG_BUMP_TEXTURE = 0;
  Dispose(dst);
  Dispose(src);
}

TEST(PatchTransfer, CaptureCacheAndTransferOfColours) {
  PatchouliRelease();
  SlotImage S(9, 4, 4, 0, 0, 0, 255), T(10, 8, 8, 0, 0, 0, 0);
  Ramp(S);
  CObject3D* target = Quad(0, 0, 1, -1, 10);
  // Before a capture nothing happens.
  Patchouli(Scene, target, PATCH_COLOURS | PATCH_RELIEF);
  EXPECT_EQ(T.at(0, 0)[2], 0);
  EXPECT_FLOAT_EQ(target->Vertices[0].Stok.y, -1);

  CObject3D* source = Quad(0, 0, 1, 0, 9);
  PatchouliTexture(Scene, source, 16, 16);
  ASSERT_NE(Patch._patchouli_obj, nullptr);
  CObject3D* patch = Patch._patchouli_obj;
  PatchouliTexture(Scene, source, 16, 16);  // the same capture: the patch stays
  EXPECT_EQ(Patch._patchouli_obj, patch);
  patch->Coo = {0.5f, 0, 0.5f};
  // The captured pixels are set by hand: alpha 16 never counts, 17 does.
  for (const uint32_t alpha : {16u, 17u}) {
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) Patch.patchouli.SetValue(x, y, (alpha << 24) | (uint32_t(x) << 16) | 0x0000AA);
    Patchouli(Scene, target, PATCH_COLOURS);
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        // Target texel x covers captured columns 2 x .. 2 x + 1.
        if (alpha == 16) {
          EXPECT_EQ(T.at(x, y)[2], 0);
        } else {
          EXPECT_EQ(T.at(x, y)[2], 0xAA);
          EXPECT_NEAR(T.at(x, y)[0], 2 * x, 1) << x << "," << y;
        }
      }
  }
  // A face turned away from the patch receives nothing.
  SlotImage U(11, 8, 8, 0, 0, 0, 0);
  CObject3D* away = Quad(0, 0, 1, -1, 11, 1, true);
  Patchouli(Scene, away, PATCH_COLOURS);
  EXPECT_EQ(U.at(4, 4)[2], 0);
  Dispose(away);
  Dispose(target);
  Dispose(source);
  PatchouliRelease();
}

TEST(PatchTransfer, ReliefMovesVerticesOncePerFaceHit) {
  PatchouliRelease();
  SlotImage S(12, 4, 4, 9, 9, 9, 255);
  CObject3D* source = Quad(0, 0, 1, 0, 12);
  PatchouliTexture(Scene, source, 8, 8);
  ASSERT_NE(Patch._patchouli_obj, nullptr);
  Patch._patchouli_obj->Coo = {0.5f, 0, 0.5f};
  Patch._patchouli_dy = 1;
  for (int i = 0; i < 64; i++) Patch.patchouli.target[i] = {0x20000000u, 1.25f};
  // A target vertex inside one triangle of the patch, one on its diagonal.
  CObject3D* target = Quad(0, 0, 1, -1, 12);
  target->Vertices[0].Stok = {0.7f, -1, 0.2f};
  target->Vertices[1].Stok = {0.5f, -1, 0.5f};
  target->Vertices[2].Stok = {3, -1, 3};  // outside: not moved
  target->Vertices[3].Stok = {0.2f, -1, 0.9f};
  Patchouli(Scene, target, PATCH_RELIEF);
  const float n = std::fabs(target->Vertices[0].Norm.y) > 0 ? 0.75f : 0;
  EXPECT_NEAR(std::fabs(target->Vertices[0].Stok.y + 1), n, 1e-4f);
  EXPECT_NEAR(std::fabs(target->Vertices[1].Stok.y + 1), 2 * n, 1e-4f);
  EXPECT_FLOAT_EQ(target->Vertices[2].Stok.y, -1);
  EXPECT_EQ((int)target->Modified, 1);
  Dispose(target);
  Dispose(source);
  PatchouliRelease();
}

TEST(PatchTransfer, AnUnusedSlotCapturesNothing) {
  PatchouliRelease();
  SlotImage S(13, 4, 4, 9, 9, 9, 255);
  Scene.Textures[13].used = 0;
  CObject3D* source = Quad(0, 0, 1, 0, 13);
  PatchouliTexture(Scene, source, 8, 8);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) EXPECT_EQ(Patch.patchouli.GetValue(x, y), 0u);
  // With the slot in use the capture covers the source (its corners are
  // drawn 0, 2, 1: the faces wound the other way round face the capture).
  Scene.Textures[13].used = 1;
  CObject3D* again = Quad(0, 0, 1, 0, 13, 1, true);
  PatchouliTexture(Scene, again, 8, 8);
  EXPECT_NE(Patch.patchouli.GetValue(4, 4), 0u);
  Dispose(again);
  Dispose(source);
  PatchouliRelease();
}
