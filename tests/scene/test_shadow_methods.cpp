// Shadow-method switches: the effect slots made again for a new method,
// the secondary scenes that follow, and the edge buffers that only stencil
// shadows in render mode 1 keep.
#include <gtest/gtest.h>

#include <memory>

#include "gl_scene.h"
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"
#include "scene/effect_slots.h"
#include "scene/secondary.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/support/support.h"

namespace {

CObject3D* mesh(int keys) {
  CObject3D* o = new CObject3D;
  o->Init(3, 1);
  o->nKeys = keys;
  return o;
}

// A primary scene with one secondary scene; both with a morphing world
// object and two added objects, the second an instance of the first.
struct Scenes {
  std::unique_ptr<QOR> primary = std::make_unique<QOR>(), second = std::make_unique<QOR>();
  SecondaryScene slot;
  Scenes() {
    slot.scene = second.get();
    second->IsSecondary = 1;
    primary->registerSecondaryScene(&slot);
    for (QOR* s : {primary.get(), second.get()}) {
      s->WorldObjects[0] = mesh(2);
      s->WorldObjects[1] = mesh(0);
      s->nbWorldObjects = 2;
      s->AddedObjects[0] = mesh(0);
      s->AddedObjects[1] = mesh(0);
      s->nbAddedObjects = 2;
      s->AddedInstanceOf[0] = -1;
      s->AddedInstanceOf[1] = 0;
      s->WorldShadowVB[0] = new CVertexBuffer;
      s->WorldShadowVB[1] = new CVertexBuffer;
      s->AddedEdgeVB[0] = new CVertexBuffer;
      s->AddedEdgeVB[1] = s->AddedEdgeVB[0];
      s->ShadowMethod = s->InteriorShadowMethod = s->DynamicShadowMethod = 0;
    }
  }
  ~Scenes() {
    primary->RegisteredScenes.Free();
    for (QOR* s : {second.get(), primary.get()}) {
      s->AddedEdgeVB[1] = nullptr;
      s->shaders_kill();
      s->Clean();
    }
  }
};

class ShadowMethods : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  }
};

}  // namespace

TEST_F(ShadowMethods, SwitchRemakesTheSlotsAndFreesTheEdgeBuffersOfStencilShadows) {
  Scenes t;
  QOR& p = *t.primary;
  QOR& s = *t.second;
  p.SuperRendu = s.SuperRendu = 1;
  p.shaders_init();
  CVertexBuffer* before = SceneEffect(&p, EFFECT_SCRIPT_BUMP);
  ASSERT_TRUE(before);
  p.UpdateVertexBufferInChangeOfShadowsMethod(2);
  EXPECT_EQ(p.ShadowMethod * 100 + p.InteriorShadowMethod * 10 + p.DynamicShadowMethod, 222);
  EXPECT_EQ(s.ShadowMethod * 100 + s.InteriorShadowMethod * 10 + s.DynamicShadowMethod, 222);
  EXPECT_EQ(p.ShadowMethodReady[2], 1);
  EXPECT_NE(SceneEffect(&p, EFFECT_SCRIPT_BUMP), nullptr);
  EXPECT_EQ(SceneEffect(&s, EFFECT_SCRIPT_BUMP), SceneEffect(&p, EFFECT_SCRIPT_BUMP));
  EXPECT_EQ(SceneEffect(&s, EFFECT_SCRIPT_FLAT), nullptr);  // never shared
  for (QOR* q : {&p, &s}) {
    EXPECT_EQ(q->WorldShadowVB[0], nullptr);  // the morphing object's edges
    EXPECT_NE(q->WorldShadowVB[1], nullptr);  // not an edge buffer
    EXPECT_EQ(q->AddedEdgeVB[0], nullptr);
    EXPECT_EQ(q->AddedEdgeVB[1], nullptr);    // the instance only let go
  }
  // Back to stencil shadows: instances share their source's buffers again.
  for (QOR* q : {&p, &s}) q->AddedEdgeVB[0] = new CVertexBuffer;
  p.UpdateVertexBufferInChangeOfShadowsMethod(0);
  for (QOR* q : {&p, &s}) EXPECT_EQ(q->AddedEdgeVB[1], q->AddedEdgeVB[0]);
  EXPECT_EQ(p.ShadowMethodReady[0], 1);
}

TEST_F(ShadowMethods, SameValueOrOtherRenderModeTouchesNoEdgeBuffer) {
  Scenes t;
  QOR& p = *t.primary;
  QOR& s = *t.second;
  p.shaders_init();
  // The same value: nothing remade, the secondary's slots refreshed.
  CVertexBuffer* bump = SceneEffect(&p, EFFECT_SCRIPT_BUMP);
  s.Effects[EFFECT_SCRIPT_BUMP] = nullptr;
  p.UpdateVertexBufferInChangeOfShadowsMethod(0);
  EXPECT_EQ(SceneEffect(&p, EFFECT_SCRIPT_BUMP), bump);
  EXPECT_EQ(SceneEffect(&s, EFFECT_SCRIPT_BUMP), bump);
  // Render mode 0: the effects are made for the method, no edge buffer goes.
  CVertexBuffer* edges = p.AddedEdgeVB[0];
  p.UpdateVertexBufferInChangeOfShadowsMethod(3);
  EXPECT_EQ(p.ShadowMethod, 3);
  EXPECT_EQ(s.ShadowMethod, 0);  // methods are copied only in mode 1
  EXPECT_EQ(p.ShadowMethodReady[3], 1);
  EXPECT_EQ(p.AddedEdgeVB[0], edges);
  EXPECT_NE(p.WorldShadowVB[0], nullptr);
  p.DeleteFullEdgesBuffers();
  EXPECT_EQ(p.AddedEdgeVB[0], edges);
}

TEST_F(ShadowMethods, InteriorAndDynamicFormsKeepTheMainMethod) {
  Scenes t;
  QOR& p = *t.primary;
  QOR& s = *t.second;
  p.SuperRendu = 1;
  p.ShadowMethod = 1;
  p.UpdateVertexBufferInChangeOfShadowsMethodInterior(4);
  p.UpdateVertexBufferInChangeOfShadowsMethodDynamic(5);
  EXPECT_EQ(p.ShadowMethod * 100 + p.InteriorShadowMethod * 10 + p.DynamicShadowMethod, 145);
  EXPECT_EQ(s.ShadowMethod * 100 + s.InteriorShadowMethod * 10 + s.DynamicShadowMethod, 145);
  EXPECT_EQ(p.ShadowMethodReady[4] + p.ShadowMethodReady[5], 2);
  EXPECT_NE(p.AddedEdgeVB[0], nullptr);  // no edge buffer changes
  // A method value from a script outside the table marks nothing.
  for (int v : {-7, QOR_SHADOW_METHODS, 1 << 30}) {
    p.UpdateVertexBufferInChangeOfShadowsMethodInterior(v);
    p.UpdateVertexBufferInChangeOfShadowsMethod(v);
    EXPECT_EQ(p.ShadowMethod, v);
  }
}

TEST_F(ShadowMethods, CreatingTheEdgeBuffersSharesTheSlotsOfTheirRanges) {
  Scenes t;
  QOR& p = *t.primary;
  QOR& s = *t.second;
  p.SuperRendu = 1;
  CVertexBuffer marker;  // stands for a holder in every slot
  for (int i = 0; i < QOR_EFFECT_HOLDERS; i++) p.Effects[i] = &marker;
  CVertexBuffer* first = p.AddedEdgeVB[0];
  p.CreateFullEdgesBuffers();
  p.CreateFullEdgesBuffers();  // twice keeps the buffers made the first time
  EXPECT_EQ(p.AddedEdgeVB[0], first);
  for (int i : {0, 23, 25, 29, 31, 41, 65, 70, 75, 110, 113, 120}) EXPECT_EQ(s.Effects[i], &marker) << i;
  for (int i : {24, 30, 40, 64, 69, 74, 111, 112, 121, 166}) EXPECT_EQ(s.Effects[i], nullptr) << i;
  for (QOR* q : {&p, &s})
    for (void*& e : q->Effects) e = nullptr;
}

TEST(ShadowEdges, InstanceOfThatNamesNoOtherObjectIsNone) {
  auto q = std::make_unique<QOR>();
  for (int j = 0; j < 3; j++) q->AddedObjects[j] = mesh(0);
  q->nbAddedObjects = 3;
  const struct {
    int instanceOf, want;
  } cases[] = {{0, 0}, {-1, -1}, {2, -1} /* itself */, {3, -1}, {8191, -1}, {-666, -1}, {1 << 30, -1}};
  for (const auto& c : cases) {
    q->AddedInstanceOf[2] = c.instanceOf;
    EXPECT_EQ(q->InstanceSource(2), c.want) << c.instanceOf;
  }
  q->AddedInstanceOf[2] = 1;
  q->AddedObjects[1]->Free();
  delete q->AddedObjects[1];
  q->AddedObjects[1] = nullptr;  // an empty entry
  EXPECT_EQ(q->InstanceSource(2), -1);
  EXPECT_EQ(q->InstanceSource(-1), -1);
  EXPECT_EQ(q->InstanceSource(QOR_MAX_OBJECTS), -1);
  q->Clean();
}

TEST_F(ShadowMethods, AMorphingWorldObjectUnderStencilShadowsGetsItsEdges) {
  auto q = std::make_unique<QOR>();
  CObject3D* o = solids::ToMesh(solids::WeldedCube());
  ASSERT_TRUE(o->AllocKeys(2));
  for (int k = 0; k < 2; k++)
    for (int i = 0; i < o->nVertices; i++) o->Keys[k][i] = {o->Vertices[i].Stok * float(k + 1), o->Vertices[i].Norm};
  q->WorldObjects[0] = o;
  q->nbWorldObjects = 1;
  q->SuperRendu = 1;
  q->ShadowMethod = 0;
  q->GpuBuffersEnabled = 1;
  q->shaders_init();
  const CVector corner = o->Vertices[6].Stok;
  q->CalculateVertexBufferWorldClones(0);
  ASSERT_NE(q->WorldShadowVB[0], nullptr);
  EXPECT_EQ(q->WorldShadowVB[0]->EdgeVertices, 4 * 18);  // the closed cube's 18 edges
  EXPECT_EQ(q->WorldShadowVB[0]->nStreams, 2);           // one stream per morph key
  EXPECT_EQ(q->WorldReflectBuffer[0], 0);
  EXPECT_EQ(o->Vertices[6].Stok.x, corner.x);  // orientation reversed and restored
  EXPECT_EQ(o->Faces[0].n1, solids::WeldedCube().idx[1]);
  // Freed with the method's buffers, made again by the edge set-up.
  q->DeleteFullEdgesBuffers();
  EXPECT_EQ(q->WorldShadowVB[0], nullptr);
  q->CreateFullEdgesBuffers();
  ASSERT_NE(q->WorldShadowVB[0], nullptr);
  EXPECT_EQ(q->WorldShadowVB[0]->EdgeVertices, 4 * 18);
  q->shaders_kill();
  q->Clean();
}
