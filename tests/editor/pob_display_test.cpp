// The oriented-box overlay: slot bounds, the world placement of an uploaded
// box, and frames drawn on Mesa through EGL compared with the CPU's alpha
// blend of the slot colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "editor/pob_display.h"
#include "mesh/object3d.h"
#include "mesh/pob.h"
#include "render/api/vertexbuffer.h"
#include "tests/render/api/api_fixture.h"
#include "tests/support/gl_frame.h"

namespace {

CPOB unit_box() {
  CPOB b;
  b.InitCube(2, 2, 2);
  return b;
}

TEST(PobDisplay, SlotsOutsideTheTableAndNullBoxesDoNothing) {
  CObject3D mesh;
  CPOB box = unit_box();
  for (int slot : {-1, 8, 1000}) UploadVertexBufferPOB(slot, &mesh, &box);
  for (CVertexBuffer* vb : vb_mapping_oriented) EXPECT_EQ(vb, nullptr);
  UploadVertexBufferPOB(0, &mesh, nullptr);
  EXPECT_EQ(vb_mapping_oriented[0], nullptr);
  ClearMappingPOB();  // on empty slots: nothing
}

class PobDisplayGL : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    CMatrix view, proj;
    view.Id();
    proj.Id();
    proj.m[0] = proj.m[5] = 0.25f;  // a unit box covers the middle quarter
    proj.m[10] = 0.1f;
    proj.m[14] = 0.5f;
    Render.LoadViewMatrix(view);
    Render.LoadProjMatrix(proj);
  }
  void TearDown() override { ClearMappingPOB(); }

  // The pixel at the middle of the frame.
  static std::vector<int> middle(const std::vector<uint8_t>& px) {
    const size_t at = (size_t(kApiH / 2) * kApiW + kApiW / 2) * 4;
    return {px[at], px[at + 1], px[at + 2]};
  }
  static std::vector<uint8_t> frame(const std::function<void()>& more = nullptr) {
    return DrawFrame([&] {
      // Culled as every draw leaves it: one face of each box covers the
      // middle pixel.
      Render.SetParams(PARAM_CULL, 5);
      DrawVertexBuffersPOB(Render);
      if (more) more();
    });
  }
};

// Layers of colour at alpha 0.5 blended over black, in order.
std::vector<int> blended(const std::vector<const float*>& layers) {
  std::vector<int> out;
  for (int c = 0; c < 3; c++) {
    float v = 0;
    for (const float* rgb : layers) v = 0.5f * rgb[c] + 0.5f * v;
    out.push_back(int(std::lround(v * 255)));
  }
  return out;
}

void expect_close(const std::vector<int>& got, const std::vector<int>& want, const char* what) {
  for (int c = 0; c < 3; c++) EXPECT_LE(std::abs(got[size_t(c)] - want[size_t(c)]), 2) << what << " channel " << c << " got " << got[0] << "," << got[1] << "," << got[2];
}

TEST_F(PobDisplayGL, PlacementUsesUnitAxesCentreRotationAndPosition) {
  CObject3D mesh;
  mesh.Coo = {10, 20, 30};
  mesh.Rot = {0, 90, 0};
  CPOB box;
  box.centre = {1, 0, 0};
  box.axisX = {2, 0, 0};  // lengths other than 1 do not scale the box
  box.axisY = {0, 3, 0};
  box.axisZ = {0, 0, 0.5f};
  box.maxX = 1;
  box.maxY = 2;
  box.maxZ = 3;
  UploadVertexBufferPOB(0, &mesh, &box);
  CVertexBuffer* vb = vb_mapping_oriented[0];
  ASSERT_NE(vb, nullptr);
  CMatrix M;
  M.Id();
  M.Translation(box.centre);
  M.RotationDegre(mesh.Rot);
  M.Translation(mesh.Coo);
  CObject3D ref;
  ref.Cube2(2, 4, 6);
  ASSERT_EQ(vb->nVertices, ref.nVertices);
  for (int i = 0; i < ref.nVertices; i++) {
    const CVector& p = ref.Vertices[i].Stok;
    const CVector w{p.x * M.m[0] + p.y * M.m[4] + p.z * M.m[8] + M.m[12], p.x * M.m[1] + p.y * M.m[5] + p.z * M.m[9] + M.m[13],
                    p.x * M.m[2] + p.y * M.m[6] + p.z * M.m[10] + M.m[14]};
    EXPECT_NEAR(vb->Positions[3 * i], w.x, 1e-4f) << i;
    EXPECT_NEAR(vb->Positions[3 * i + 1], w.y, 1e-4f) << i;
    EXPECT_NEAR(vb->Positions[3 * i + 2], w.z, 1e-4f) << i;
  }
  ref.Free();
  // A second upload replaces the buffer.
  UploadVertexBufferPOB(0, &mesh, &box);
  EXPECT_NE(vb_mapping_oriented[0], nullptr);
}

TEST_F(PobDisplayGL, RedSlotZeroCyanOthersNoDepthWritesAndClearedSlotsDrawNothing) {
  CObject3D mesh;
  CPOB box = unit_box();
  const float red[3] = {1, 0, 0}, cyan[3] = {0, 1, 1};

  UploadVertexBufferPOB(0, &mesh, &box);
  expect_close(middle(frame()), blended({red}), "slot 0");
  ClearMappingPOB();
  UploadVertexBufferPOB(1, &mesh, &box);
  expect_close(middle(frame()), blended({cyan}), "slot 1");

  // Slot 0 in front, slot 1 behind it and drawn after: the cyan box still
  // shows through, since the red one wrote no depth.
  CObject3D front, back;
  front.Coo = {0, 0, -2};
  back.Coo = {0, 0, 2};
  UploadVertexBufferPOB(0, &front, &box);
  UploadVertexBufferPOB(1, &back, &box);
  const std::vector<int> want = blended({red, cyan});
  expect_close(middle(frame()), want, "cyan behind red");

  ClearMappingPOB();
  expect_close(middle(frame()), {0, 0, 0}, "cleared slots");
}

}  // namespace
