// Skinned drawing on the GPU: a two-bone bar drawn by the skinned effect
// with the tree's palette gives the frame of the same bar deformed on the
// processor (SkinMesh, itself checked against numpy in tests/animation) and
// drawn static. A tree past the effect's palette is deformed on the
// processor and gives that frame too. Clones of the bar draw the pose they
// keep or their keys give, in the ambient pass and in a light, and leave
// the shared tree as it stood.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "tests/support/two_bones.h"
#include "gl_scene.h"
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/draw/draw.h"
#include "scene/effect_slots.h"

using scenetest::gl_ready;

namespace {

constexpr int kSegments = 8;

// A bar along x in clip space (identity view and projection), facing -z,
// whose vertices blend bone 0 into bone 1 from left to right.
CObject3D* Bar() {
  CObject3D* o = new CObject3D();
  const int nv = 2 * (kSegments + 1);
  o->Init(nv, 2 * kSegments);
  memset((void*)o->Vertices, 0, sizeof(CVertex) * nv);
  memset((void*)o->Faces, 0, sizeof(CFace) * o->nFaces);
  for (int k = 0; k <= kSegments; k++) {
    const float u = (float)k / kSegments;
    for (int s = 0; s < 2; s++) {
      CVertex& v = o->Vertices[2 * k + s];
      v.Stok = {-0.8f + 1.6f * u, s ? 0.15f : -0.15f, 0.5f};
      v.Norm = {0, 0, -1};
      v.Map = {u, (float)s};
      const uint16_t bones[4] = {0, 1, 0, 0};
      PackBones(v.Map2, bones);
      v.Diffuse = {1 - u, u, 0, 0};
    }
  }
  for (int k = 0; k < kSegments; k++) {
    const int a = 2 * k, b = a + 1, c = a + 2, d = a + 3;
    o->Faces[2 * k].Init(a, c, b);
    o->Faces[2 * k + 1].Init(b, c, d);
  }
  o->SetFaces();
  return o;
}

class SceneGLSkinned : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    CMatrix id;
    id.Id();
    Render.LoadProjMatrix(id);
    Render.LoadViewMatrix(id);
    Render.LoadWorldMatrixId();
    Render.SetEffect(nullptr);
    Render.SpecularEnabled = 0;
    for (LightRecord& l : Render.Lights) l.Enabled = 0;
    Render.SetLightPoint(0, {0.2f, 0.3f, -2.0f}, 0.8f, 0.7f, 0.6f, 1, 1000);
    Render.EnableLight(0);
    Render.LightCount = 1;
    Render.SetAmbient(0.2f, 0.2f, 0.2f);
    std::vector<uint8_t> px(4 * 4 * 4, 230);
    Render.CreateTexture(0, 4, 4, px.data(), 4, 4, 1);
    q->shaders_init();
  }
  void TearDown() override {
    q->Clean();
    Render.FreeTexture(0);
    Render.SetTexture(0, RS_NO_TEXTURE);
  }
  static std::vector<uint8_t> frame(const std::function<void()>& draw) {
    return scenetest::DrawFrame([&] {
      Render.SetParams(PARAM_CULL, 0);
      draw();
    });
  }
  // The scene's buffer of world object 0, posed and drawn.
  std::vector<uint8_t> skinned() {
    q->PoseSkinnedWorldObject(0);
    CVertexBuffer* vb = q->WorldVB[0];
    EXPECT_TRUE(vb);
    if (!vb) return {};
    scenetest::BindLit(vb);
    return frame([&] {
      Render.SetTexture(0, 0);
      Render.SetVertexBuffer(vb);
      Render.DrawVertexBuffer();
    });
  }
  // The bar deformed by SkinMesh with the tree's palette, drawn through the
  // render API's own lit effect.
  std::vector<uint8_t> deformed_static(CObject3D* bar, CTree* t) {
    t->MatrixPalette();
    CObject3D* c = bar->Duplicate2();
    std::vector<CVector> pos, nor;
    std::vector<SkinWeights> w;
    for (int v = 0; v < bar->nVertices; v++) {
      pos.push_back(bar->Vertices[v].Stok);
      nor.push_back(bar->Vertices[v].Norm);
      uint16_t b[4];
      UnpackBones(bar->Vertices[v].Map2, b);
      const CRGBA& d = bar->Vertices[v].Diffuse;
      const float wf[4] = {d.r, d.g, d.b, d.a};
      w.push_back(CleanSkinWeights(b, wf, t->nbMatrices));
    }
    std::vector<CVector> op(pos.size()), on(pos.size());
    SkinMesh({pos.data(), nor.data(), w.data(), (int)pos.size()}, t->matrices, t->nbMatrices, op.data(), on.data());
    for (int v = 0; v < c->nVertices; v++) {
      c->Vertices[v].Stok = op[v];
      on[v].Normalise();
      c->Vertices[v].Norm = on[v];
    }
    CVertexBuffer* vb = new CVertexBuffer;
    vb->CreateFrom2(c, int(VB_POSITION | VB_NORMAL | VB_TEX0 | VB_VERTEX_MAPPING));
    c->Free();
    delete c;
    Render.SetParams(PARAM_LIGHTING, 1);
    std::vector<uint8_t> px = frame([&] {
      Render.SetTexture(0, 0);
      Render.SetVertexBuffer(vb);
      Render.DrawVertexBuffer();
    });
    Render.SetParams(PARAM_LIGHTING, 0);
    DELETEVERTEXBUFFER(vb);
    return px;
  }
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
};

// Pixels apart by more than 2/255 in any channel; the bar must show.
void expect_same_frame(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  ASSERT_EQ(got.size(), want.size());
  ASSERT_FALSE(got.empty());
  int off = 0, lit = 0;
  for (size_t p = 0; p < got.size(); p += 4) {
    int worst = 0;
    for (int c = 0; c < 3; c++) worst = std::max(worst, std::abs(int(got[p + c]) - int(want[p + c])));
    off += worst > 2;
    lit += want[p] > 20;
  }
  EXPECT_EQ(off, 0);
  EXPECT_GT(lit, int(got.size() / 4 / 10));
}

}  // namespace

TEST_F(SceneGLSkinned, TwoBoneBarEqualsTheProcessorDeformedBar) {
  CObject3D* bar = Bar();
  q->WorldObjects[0] = bar;
  q->nbWorldObjects = 1;
  q->WorldTrees[0] = TwoBoneTree();
  q->BuildSkinnedWorldObject(0);
  CVertexBuffer* vb = q->WorldVB[0];
  ASSERT_TRUE(vb);
  EXPECT_TRUE(vb->Type & VB_SKINNING);
  ASSERT_TRUE(vb->Program);
  EXPECT_EQ(vb->Program, SceneEffect(q.get(), EFFECT_SCRIPT_SKINNED)->Program);
  const std::vector<uint8_t> got = skinned();
  expect_same_frame(got, deformed_static(bar, q->WorldTrees[0]));
  // The stored weights stay as they were.
  EXPECT_FLOAT_EQ(bar->Vertices[2].Diffuse.g, 1.0f / kSegments);
  // BUMP2_BASIC holds the skinned objects' text too: a buffer made from it
  // draws the same bar.
  q->Effects[EFFECT_SCRIPT_SKINNED] = SceneEffect(q.get(), EFFECT_SCRIPT_BUMP2_BASIC);
  q->BuildSkinnedWorldObject(0);
  q->RestoreShaders();
  ASSERT_TRUE(q->WorldVB[0] && q->WorldVB[0]->Program);
  EXPECT_EQ(q->WorldVB[0]->Program, SceneEffect(q.get(), EFFECT_SCRIPT_BUMP2_BASIC)->Program);
  expect_same_frame(skinned(), deformed_static(bar, q->WorldTrees[0]));
}

TEST_F(SceneGLSkinned, TreesPastThePaletteAreDeformedOnTheProcessor) {
  CObject3D* bar = Bar();
  q->WorldObjects[0] = bar;
  q->nbWorldObjects = 1;
  q->WorldTrees[0] = TwoBoneTree(SKIN_PALETTE_MAX);
  q->BuildSkinnedWorldObject(0);
  ASSERT_TRUE(q->WorldVB[0]);
  EXPECT_FALSE(q->WorldVB[0]->Type & VB_SKINNING);
  const std::vector<uint8_t> got = skinned();
  expect_same_frame(got, deformed_static(bar, q->WorldTrees[0]));
}

// Under stencil shadows a skinned object's silhouette edges come with the
// bones and weights of the vertex each edge end sits on, so the volume
// follows the pose; other shadow methods build none.
TEST_F(SceneGLSkinned, StencilShadowsGiveTheSkinnedObjectWeightedEdges) {
  for (const int method : {0, 1}) {
    SCOPED_TRACE(method);
    CObject3D* bar = Bar();
    q->WorldObjects[0] = bar;
    q->nbWorldObjects = 1;
    q->WorldTrees[0] = TwoBoneTree();
    q->ShadowMethod = method;
    q->BuildSkinnedWorldObject(0);
    CVertexBuffer* e = q->WorldShadowVB[0];
    if (method != 0) {
      EXPECT_EQ(e, nullptr);
      q->Clean();
      continue;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->Type & VB_SKINNING);
    ASSERT_GT(e->EdgeVertices, 0);
    ASSERT_TRUE(e->Weights);
    int matched = 0;
    for (int v = 0; v < e->EdgeVertices; v++) {
      const CVector p{e->Positions[3 * v], e->Positions[3 * v + 1], e->Positions[3 * v + 2]};
      for (int k = 0; k < bar->nVertices; k++) {
        if ((bar->Vertices[k].Stok - p).Norme() > 1e-6f) continue;
        EXPECT_NEAR(e->Weights[4 * v + 1], bar->Vertices[k].Diffuse.g, 1e-6f) << v;
        matched++;
        break;
      }
    }
    EXPECT_EQ(matched, e->EdgeVertices) << "every edge end sits on a vertex of the bar";
    q->Clean();
  }
}

namespace {

// The tree's node values and palette, to compare before and after a pass.
std::vector<float> tree_state(CTree* t) {
  std::vector<float> out;
  std::vector<CNode*> nodes;
  t->NodeTable(nodes);
  for (CNode* n : nodes)
    for (const CVector* v : {&n->euler, &n->scale, &n->translate}) out.insert(out.end(), {v->x, v->y, v->z});
  for (int k = 0; k < t->nbMatrices; k++) out.insert(out.end(), t->matrices[k].m, t->matrices[k].m + 16);
  return out;
}

}  // namespace

// The bar's bone 1 bent by a further 40 degrees is pose B; the tree rests
// in pose A (its own). A clone that keeps pose B (pose mode 2, what the
// pivot rows leave), or whose keys give it, draws the bar as the world
// object draws in pose B, in the ambient pass and in light 0, while the
// tree still stands in pose A; the tree is in pose A again after each pass.
TEST_F(SceneGLSkinned, ClonesDrawTheirOwnPoseAndGiveTheSharedTreeBack) {
  CObject3D* bar = Bar();
  q->WorldObjects[0] = bar;
  q->nbWorldObjects = 1;
  CTree* t = q->WorldTrees[0] = TwoBoneTree();
  q->BuildSkinnedWorldObject(0);
  ASSERT_TRUE(q->WorldVB[0]);
  q->AmbientColor = {0.6f, 0.6f, 0.6f, 1};
  std::vector<CNode*> nodes;
  t->NodeTable(nodes);
  ASSERT_EQ(nodes.size(), 2u);
  constexpr int kRest = 3, kBent = 7;
  for (CNode* n : nodes) n->StoreKey(kRest);
  nodes[1]->euler.z += 40;
  for (CNode* n : nodes) n->StoreKey(kBent);
  // The world object itself in pose B, then in pose A, through the scene's draw.
  auto world_frame = [&](int light) {
    return frame([&] {
      Render.SetTexture(0, 0);
      Render.LoadWorldMatrixId();
      qor_draw::WorldObjectTreeDrawing(*q, light, 0, -1, {0, 0, 0}, 0, 0, q.get());
    });
  };
  const std::vector<uint8_t> bentAmbient = world_frame(-1), bentLit = world_frame(0);
  t->MatrixPalette();
  std::vector<CMatrix> bentPalette(t->matrices, t->matrices + t->nbMatrices);
  nodes[1]->euler.z -= 40;
  const std::vector<uint8_t> restAmbient = world_frame(-1);
  t->MatrixPalette();
  const std::vector<float> rest = tree_state(t);
  ASSERT_NE(restAmbient, bentAmbient);

  q->DrawClones = 1;
  q->nbClones = 1;
  QORClone& c = q->Clones[0];
  c = QORClone{};
  c.object = 0;
  c.type = CLONE_WORLD;
  auto clone_frame = [&](int light) {
    return frame([&] {
      Render.SetTexture(0, 0);
      if (light < 0) qor_draw::ClonesDrawing(*q, q.get());
      else qor_draw::ClonesDrawingSelfShadows(*q, light, true, q.get());
    });
  };
  struct Case {
    const char* name;
    bool keepsPose;
  };
  for (const Case& k : {Case{"pose mode 2", true}, Case{"two keys", false}}) {
    SCOPED_TRACE(k.name);
    if (k.keepsPose) {
      ASSERT_TRUE(c.pivots.Reset(int(bentPalette.size())));
      for (size_t m = 0; m < bentPalette.size(); m++) c.pivots.m[m] = bentPalette[m];
      c.pivotsInUse = 2;
    } else {
      c.pivots.Free();
      c.pivotsInUse = 0;
      c.key1 = kRest, c.key2 = kBent, c.interpolation = 1.0f;
    }
    expect_same_frame(clone_frame(-1), bentAmbient);
    EXPECT_EQ(tree_state(t), rest);
    expect_same_frame(clone_frame(0), bentLit);
    EXPECT_EQ(tree_state(t), rest);
  }
  // Half way between the keys is neither end.
  c.interpolation = 0.5f;
  const std::vector<uint8_t> half = clone_frame(-1);
  EXPECT_NE(half, bentAmbient);
  EXPECT_NE(half, restAmbient);
  EXPECT_EQ(tree_state(t), rest);
}
