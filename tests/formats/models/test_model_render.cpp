// The model on a real render API (EGL, Mesa): textures read from PNG files
// that ImageMagick writes, white squares for missing ones, material
// colours, faces bound to their textures, the model's texture group
// deleted alone, and skinned buffers following the computed vertices.
#include <gtest/gtest.h>

#include <string>

#include "formats/models/model.h"
#include "render/api/vertexbuffer.h"
#include "tests/render/api/api_fixture.h"

namespace {

// A mesh of one triangle per material position given.
BASIC3D_Mesh& Faces(BASIC3D& m, std::initializer_list<int> materials) {
  BASIC3D_Mesh& M = m.Mesh(1);
  M.name = "faces";
  M.hasName = true;
  M.object = new CObject3D();
  const int n = (int)materials.size();
  M.object->Init(3 * n, n);
  int f = 0;
  for (int mat : materials) {
    for (int k = 0; k < 3; k++) {
      CVertex& v = M.object->Vertices[3 * f + k];
      v.Stok = {(float)k, (float)(k == 2), (float)f};
      v.Map = {0.25f, 0.25f};
    }
    M.object->Faces[f].Init(3 * f, 3 * f + 1, 3 * f + 2);
    M.object->Faces[f].nT = (short)mat;
    f++;
  }
  return M;
}

BASIC3D_Material Material(uint32_t id, int texture, float red) {
  BASIC3D_Material mat;
  mat.id = id;
  mat.texture = texture;
  mat.diffuse[0] = red;
  return mat;
}

const CTextureInfo* Info(int id) {
  CTextureAPI* t = Render.Textures->get(id);
  return t ? &t->Info : nullptr;
}

class ModelRender : public ApiTest {};

// Binding alone: the identity transform flips v for faces with a texture;
// faces whose material has none keep their coordinates and get mark 0.
TEST_F(ModelRender, BindingFlipsTheCoordinatesOfTexturedFacesOnly) {
  BASIC3D m;
  m.api = &Render;
  m.textures.emplace_back();
  m.textures[0].name = "none.png";
  m.materials = {Material(1, 0, 1), Material(2, -1, 1)};
  BASIC3D_Mesh& M = Faces(m, {0, 1});
  m.SetFlag(0, 0);
  m.SetFlag(2, 0);
  m.DoStuffs(3, "");
  EXPECT_EQ(m.groupName, "BASIC3D_GROUP_3");
  EXPECT_EQ(Render.GetTextureGroup(), nullptr);
  EXPECT_FLOAT_EQ(M.object->Vertices[0].Map.x, 0.25f);
  EXPECT_FLOAT_EQ(M.object->Vertices[0].Map.y, 0.75f);
  EXPECT_FLOAT_EQ(M.object->Vertices[3].Map.y, 0.25f);
  EXPECT_EQ(M.object->Faces[0].nT, 0);  // no texture loaded: the material position stays
  EXPECT_EQ(M.object->Faces[1].mark, 0);
  EXPECT_EQ(m.whiteTexture, 0);
}

// Everything: a non-square RGBA picture keeps both sides and its alpha, a
// missing file gives a white square, colours reach the render materials,
// and UndoStuffs deletes the model's textures and nothing else.
TEST_F(ModelRender, TexturesMaterialsAndTheirGroup) {
  if (!qor_test::have_tool("convert")) QOR_SKIP_OR_FAIL("ImageMagick is missing");
  const std::string folder = testing::TempDir();
  ASSERT_EQ(qor_test::run_status("convert -size 8x4 xc:'rgba(255,0,0,0.5)' PNG32:'" + folder + "wide.png'"), 0);
  const int outside = Render.AddTexture(32, std::vector<uint8_t>(32 * 32 * 4, 7).data(), 32, 0);

  BASIC3D m;
  m.api = &Render;
  m.textures.resize(2);
  m.textures[0].name = "some\\folder/wide.png";
  m.textures[1].name = "missing.png";
  m.materials = {Material(1, 0, 0.5f), Material(2, 1, 1), Material(3, -1, 0.25f)};
  BASIC3D_Mesh& M = Faces(m, {0, 1, 2});
  m.DoStuffs("model group", folder.c_str());

  const CTextureInfo* wide = Info(m.textures[0].renderId);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->width, 8);
  EXPECT_EQ(wide->height, 4);
  EXPECT_EQ(m.textures[0].alpha, 1);
  const CTextureInfo* white = Info(m.textures[1].renderId);
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(white->width, 32);
  EXPECT_EQ(m.textures[1].alpha, 0);
  EXPECT_NE(m.whiteTexture, 0);
  EXPECT_EQ(M.object->Faces[0].nT, m.textures[0].renderId);
  EXPECT_EQ(M.object->Faces[0].mark, 1);
  EXPECT_EQ(M.object->Faces[1].nT, m.textures[1].renderId);
  // The material without texture got a white texture of its own, which
  // carries its colour; its face takes the model's white texture.
  const int own = m.materials[2].texture;
  ASSERT_NE(Render.Material(own), nullptr);
  EXPECT_FLOAT_EQ(Render.Material(own)->Diffuse.r, 0.25f);
  EXPECT_FLOAT_EQ(Render.Material(m.textures[0].renderId)->Diffuse.r, 0.5f);

  m.UndoStuffs();
  EXPECT_EQ(Info(m.textures[0].renderId), nullptr);
  EXPECT_EQ(Info(m.whiteTexture), nullptr);
  EXPECT_EQ(Info(own), nullptr);
  EXPECT_NE(Info(outside), nullptr);
  Render.FreeTexture(outside);
}

// A skinned mesh's buffer takes the positions the frame computation gives.
TEST_F(ModelRender, SkinnedBuffersFollowTheComputedVertices) {
  BASIC3D m;
  m.api = &Render;
  BASIC3D_Mesh& M = Faces(m, {0});
  M.flags = BASIC3D_SKINNED;
  BASIC3D_Mesh& bone = m.Mesh(2);
  bone.position = {0, 10, 0};
  auto* inf = new BASIC3D_Influence[3];
  for (int v = 0; v < 3; v++) {
    inf[v].count = 1;
    inf[v].offsets[0] = {(float)v, 0, 0};
    inf[v].weights[0] = 2;
    inf[v].bones[0] = 2;
  }
  M.object->Influences = inf;
  m.CalculateVertexBuffers(0);
  ASSERT_NE(M.vertexBuffer, nullptr);
  bone.position = {0, 20, 0};
  bone.ClearKeys();
  m.ComputeFrame(0, 0);
  m.UpdateVertexBuffers();
  CVertexBuffer* vb = M.vertexBuffer;
  ASSERT_GT(vb->nVertices, 0);
  for (int i = 0; i < vb->nVertices; i++) {
    const CVector& want = M.object->Vertices[vb->VertexSource[i]].Calc;
    EXPECT_FLOAT_EQ(vb->Positions[3 * i + 1], want.y) << i;
    EXPECT_FLOAT_EQ(vb->Positions[3 * i], want.x) << i;
  }
  m.FreeVertexBuffers();
  EXPECT_EQ(M.vertexBuffer, nullptr);
}

TEST(ModelLookups, LimbsAndClustersByNameAndId) {
  BASIC3D m;
  for (const char* name : {"arm", "leg"}) {
    m.limbs.push_back(std::make_unique<BASIC3D_Limb>());
    snprintf(m.limbs.back()->name, sizeof m.limbs.back()->name, "%s", name);
    m.limbs.back()->id = (long long)m.limbs.size() << 40;
  }
  BASIC3D_Mesh& a = m.Mesh(4);
  BASIC3D_Mesh& b = m.Mesh(5);
  b.limbs.push_back(m.limbs[1].get());
  b.clusters.emplace_back();
  snprintf(b.clusters[0].name, sizeof b.clusters[0].name, "%s", "skin");
  b.clusters[0].id = 9;
  EXPECT_EQ(m.GetLimb("leg"), m.limbs[1].get());
  EXPECT_EQ(m.GetLimbById(1LL << 40), m.limbs[0].get());
  EXPECT_EQ(m.GetLimb("tail"), nullptr);
  EXPECT_EQ(m.GetMeshFromLimb("leg"), &b);
  EXPECT_EQ(m.GetMeshFromLimb("arm"), nullptr);
  EXPECT_EQ(a.GetLimb("leg"), nullptr);
  EXPECT_EQ(b.GetClusterById(9), &b.clusters[0]);
  EXPECT_EQ(b.GetCluster("bone"), nullptr);
  m.Free();
  EXPECT_TRUE(m.limbs.empty());
  EXPECT_TRUE(m.meshes.empty());
}

}  // namespace
