// The preview buffers of an unlit scene: the name check, the sun shade
// baked into the buffer's colours, what a faceless object and a selection
// change do, the bone-tree masks, the splat correction, and the draw tags
// with the do-not-draw level.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "animation/tree.h"
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/anim_paths.h"
#include "scene/buffers.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "tests/animation/tree_fixture.h"
#include "tests/scene/gl_scene.h"

namespace {

// One triangle facing +z (or -z), all three normals along that side.
CObject3D* triangle(float nz, int status = 0) {
  CObject3D* o = new CObject3D();
  o->Init(3, 1);
  const CVector p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int v = 0; v < 3; v++) {
    o->Vertices[v] = CVertex{};
    o->Vertices[v].Stok = p[v];
    o->Vertices[v].Norm = {0, 0, nz};
    o->Vertices[v].Calc2 = {7, 7, 7};
    o->Vertices[v].Mass = 3;
  }
  o->Faces[0] = CFace{};
  o->Faces[0].Init(0, 1, 2);
  o->Faces[0].Norm = {0, 0, nz};
  o->SetFaces();
  o->Status = status;
  std::snprintf(o->Name, sizeof o->Name, "tri");
  o->Modified = 1;
  return o;
}

class SceneGLPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    Scene.ComputeLighting = 0;
    Scene.SunDirection = {0, 0, 1};
    Scene.SelectedObject = Scene.LastSelectedObject = -1;
    TOGGLE_ADDED = TOGGLE_SELECTION = TOGGLE_GREEN = 0;
    ResetPreviewRefresh();
  }
  void TearDown() override {
    for (int i = 0; i < Scene.nbWorldObjects; i++) drop(Scene.WorldObjects[i], Scene.WorldPreviewVB[i]);
    for (int i = 0; i < Scene.nbAddedObjects; i++) drop(Scene.AddedObjects[i], Scene.AddedPreviewVB[i]);
    for (int i = 0; i < Scene.nbWorldObjects; i++) {
      if (Scene.WorldTreeVB[i]) DELETEVERTEXBUFFER(Scene.WorldTreeVB[i]);
      Scene.WorldTreeVB[i] = nullptr;
      Scene.WorldTrees[i] = nullptr;
    }
    Scene.nbWorldObjects = Scene.nbAddedObjects = 0;
    TAG_DONTDRAW = TAG_DONTDRAW_TYP = TAG_DONTDRAWIMP = 0;
    TOGGLE_ADDED = TOGGLE_SELECTION = 0;
    std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
  }
  static void drop(CObject3D*& o, CVertexBuffer*& vb) {
    if (vb) DELETEVERTEXBUFFER(vb);
    vb = nullptr;
    if (o) o->Free();
    delete o;
    o = nullptr;
  }
  static float red(CVertexBuffer* vb, int v = 0) { return vb->Colors[4 * v]; }
  static float green(CVertexBuffer* vb, int v = 0) { return vb->Colors[4 * v + 1]; }
};

TEST_F(SceneGLPreview, NamesOutsideTheLettersDigitsAndSignsBecomeTheKindsName) {
  struct Case {
    std::string name;
    bool kept;
  } cases[] = {{std::string(47, 'a'), true}, {std::string(48, 'a'), false}, {"Door_2 left-side", true},
               {"door.obj", false},           {"caf\xc3\xa9", false},         {"", true}};
  Scene.nbWorldObjects = Scene.nbAddedObjects = 1;
  for (const Case& c : cases) {
    Scene.WorldObjects[0] = triangle(1);
    Scene.AddedObjects[0] = triangle(1);
    std::snprintf(Scene.WorldObjects[0]->Name, MESH_NAME_SIZE, "%s", c.name.c_str());
    std::snprintf(Scene.AddedObjects[0]->Name, MESH_NAME_SIZE, "%s", c.name.c_str());
    EXPECT_EQ(PreviewNameValid(c.name.c_str()), c.kept) << c.name;
    UpdateVertexBuffers();
    EXPECT_EQ(std::string(Scene.WorldObjects[0]->Name), c.kept ? c.name : "WORLD") << c.name;
    EXPECT_EQ(std::string(Scene.AddedObjects[0]->Name), c.kept ? c.name : "ADDED") << c.name;
    drop(Scene.WorldObjects[0], Scene.WorldPreviewVB[0]);
    drop(Scene.AddedObjects[0], Scene.AddedPreviewVB[0]);
  }
}

// d = n . sun: a plain world object takes the back-facing clamp, an object
// of another kind the facing one; the selection darkens red; the mesh's
// own Calc2 and Mass come back after the build.
TEST_F(SceneGLPreview, TheSunShadeIsBakedIntoTheBuffersColours) {
  Scene.nbWorldObjects = 4;
  Scene.WorldObjects[0] = triangle(1);      // d = 1, back-facing clamp: 0.3
  Scene.WorldObjects[1] = triangle(-1);     // d = -1: 1
  Scene.WorldObjects[2] = triangle(1, 1);   // kind 1, facing clamp: 1
  Scene.WorldObjects[3] = triangle(-1, 1);  // kind 1, d = -1: the floor 0.3
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[1] = 1;
  UpdateVertexBuffers();
  const float want[4][2] = {{0.3f, 0.3f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {0.3f, 0.3f}};
  for (int i = 0; i < 4; i++) {
    CVertexBuffer* vb = Scene.WorldPreviewVB[i];
    ASSERT_NE(vb, nullptr) << i;
    EXPECT_NEAR(red(vb), want[i][0], 1e-5) << i;
    EXPECT_NEAR(green(vb), want[i][1], 1e-5) << i;
    EXPECT_EQ(Scene.WorldObjects[i]->Modified, 0);
    EXPECT_FLOAT_EQ(Scene.WorldObjects[i]->Vertices[0].Calc2.x, 7);
    EXPECT_FLOAT_EQ(Scene.WorldObjects[i]->Vertices[0].Mass, 3);
  }
  // An unchanged object is not rebuilt: the same buffer stays.
  CVertexBuffer* kept = Scene.WorldPreviewVB[0];
  UpdateVertexBuffers();
  EXPECT_EQ(Scene.WorldPreviewVB[0], kept);
  // A lit scene gets no preview buffers.
  Scene.WorldObjects[0]->Modified = 1;
  Scene.ComputeLighting = 1;
  UpdateVertexBuffers();
  EXPECT_EQ(Scene.WorldObjects[0]->Modified, 1);
}

// The one-object rebuild uses the floor 0.5 whatever the kind, and an
// object number outside the scene changes nothing.
TEST_F(SceneGLPreview, OneAddedObjectIsRebuiltOnRequest) {
  Scene.nbAddedObjects = 1;
  Scene.AddedObjects[0] = triangle(1, 1);
  UpdateVertexBufferAdded(0);
  ASSERT_NE(Scene.AddedPreviewVB[0], nullptr);
  EXPECT_NEAR(green(Scene.AddedPreviewVB[0]), 0.5f, 1e-6);
  EXPECT_EQ(Scene.AddedObjects[0]->Modified, 0);
  CVertexBuffer* kept = Scene.AddedPreviewVB[0];
  UpdateVertexBufferAdded(0);
  EXPECT_EQ(Scene.AddedPreviewVB[0], kept) << "an unchanged object keeps its buffer";
  for (int n : {-1, 1, 8192, -2147483647 - 1}) UpdateVertexBufferAdded(n);
  EXPECT_EQ(Scene.AddedPreviewVB[0], kept);
}

TEST_F(SceneGLPreview, AFacelessObjectLosesItsBuffersAndItsFlag) {
  Scene.nbWorldObjects = 1;
  Scene.WorldObjects[0] = triangle(1);
  UpdateVertexBuffers();
  ASSERT_NE(Scene.WorldPreviewVB[0], nullptr);
  CObject3D* o = Scene.WorldObjects[0];
  delete[] o->Faces;
  o->Faces = nullptr;
  o->nFaces = 0;
  o->Modified = 1;
  UpdateVertexBuffers();
  EXPECT_EQ(Scene.WorldPreviewVB[0], nullptr);
  EXPECT_EQ(o->Modified, 0);
}

// Another selection of the edited kind rebuilds the old and the new one;
// switching to the added objects marks the added objects at the four
// indices even when they did not change.
TEST_F(SceneGLPreview, ASelectionChangeRebuildsTheObjectsItConcerns) {
  Scene.nbWorldObjects = Scene.nbAddedObjects = 3;
  for (int i = 0; i < 3; i++) {
    Scene.WorldObjects[i] = triangle(1);
    Scene.AddedObjects[i] = triangle(1);
  }
  UpdateVertexBuffers();
  // Selected objects are shaded without red: a rebuilt one shows it.
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[0] = WorldObjectSelected[2] = 1;
  Scene.SelectedObject = 2;
  Scene.LastSelectedObject = 1;
  UpdateVertexBuffers();
  EXPECT_NEAR(red(Scene.WorldPreviewVB[2]), 0.0f, 1e-6) << "the new selection is rebuilt";
  EXPECT_NEAR(red(Scene.WorldPreviewVB[0]), 0.3f, 1e-6) << "an object the change does not concern is not";
  EXPECT_NEAR(red(Scene.AddedPreviewVB[2]), 0.3f, 1e-6) << "the other kind is left alone";
  TOGGLE_ADDED = 1;
  UpdateVertexBuffers();
  EXPECT_NEAR(red(Scene.AddedPreviewVB[2]), 0.0f, 1e-6);
  EXPECT_NEAR(red(Scene.AddedPreviewVB[0]), 0.3f, 1e-6);
}

TEST_F(SceneGLPreview, BoneTreesOfUpTo192EntriesAreSkinnedOnTheGpu) {
  for (int entries : {192, 193}) {
    CTree tree;
    std::vector<int> parent;  // a chain: a node holds at most 128 children
    for (int i = 0; i < entries; i++) parent.push_back(i - 1);
    anim_test::BuildTree(tree, parent);
    Scene.nbWorldObjects = 1;
    Scene.WorldObjects[0] = triangle(1);
    Scene.WorldTrees[0] = &tree;
    UpdateVertexBuffers();
    ASSERT_NE(Scene.WorldTreeVB[0], nullptr) << entries;
    EXPECT_EQ(Scene.WorldPreviewVB[0], nullptr) << "a tree object draws from its tree buffer";
    EXPECT_EQ((Scene.WorldTreeVB[0]->Type & VB_SKINNING) != 0, entries <= PREVIEW_TREE_PALETTE_BONES) << entries;
    DELETEVERTEXBUFFER(Scene.WorldTreeVB[0]);
    Scene.WorldTreeVB[0] = nullptr;
    Scene.WorldTrees[0] = nullptr;
    drop(Scene.WorldObjects[0], Scene.WorldPreviewVB[0]);
  }
}

TEST_F(SceneGLPreview, ASplatCloudGetsThreeVerticesPerSplat) {
  CObject3D* o = new CObject3D();
  o->Init(4, 4);
  for (int v = 0; v < 4; v++) o->Vertices[v] = CVertex{}, o->Vertices[v].Stok = {float(v), float(v % 2), 0};
  const int corners[4][3] = {{0, 1, 2}, {0, 2, 3}, {1, 2, 3}, {0, 1, 3}};
  for (int f = 0; f < 4; f++) o->Faces[f] = CFace{}, o->Faces[f].Init(corners[f][0], corners[f][1], corners[f][2]);
  o->SetFaces();
  o->Status = STATUS_SPRITE_TRIANGLES;
  o->Modified = 1;
  Scene.nbAddedObjects = 1;
  Scene.AddedObjects[0] = o;
  UpdateVertexBuffers();
  ASSERT_EQ(o->nVertices, 12);
  for (int f = 0; f < 4; f++)
    for (int c = 0; c < 3; c++) {
      EXPECT_EQ(o->Vertices[3 * f + c].Stok.x, float(corners[f][c])) << f << " " << c;
      EXPECT_EQ(o->Vertices[3 * f + c].Map2.x, o->Vertices[c].Map2.x);
      EXPECT_EQ(o->Vertices[3 * f + c].Map2.y, o->Vertices[c].Map2.y);
    }
  EXPECT_FLOAT_EQ(o->Vertices[0].Map2.y, -2);
  EXPECT_EQ(o->Faces[3].n2, 11);
}

TEST_F(SceneGLPreview, DrawTagsAndTheDoNotDrawLevel) {
  Scene.nbWorldObjects = 4;
  Scene.nbAddedObjects = 3;
  for (int i = 0; i < 4; i++) {
    Scene.WorldObjects[i] = triangle(1);
    Scene.WorldObjects[i]->YMin = float(8 + 2 * i);  // 8, 10, 12, 14
  }
  for (int j = 0; j < 3; j++) {
    Scene.AddedObjects[j] = triangle(1);
    Scene.AddedObjects[j]->Coo = {0, float(9 + 2 * j), 0};  // 9, 11, 13
  }
  Scene.ShowImpostors = 0;
  Scene.AddedObjects[2]->Impostor = 0;
  Tag2SetDownDrawArtefact(&Scene);
  for (int i = 0; i < 4; i++) EXPECT_EQ(Scene.WorldDrawTag[i], 1) << i;
  EXPECT_EQ(Scene.AddedDrawTag[0], 1);
  EXPECT_EQ(Scene.AddedDrawTag[2], 0) << "an impostor is hidden";
  Scene.AddedObjects[2]->Impostor = -1;

  // Level 10, world object 2 exempt: ymin above 10 is hidden, and so is
  // every added object above 10.
  TAG_DONTDRAW = 3;
  TAG_DONTDRAW_TYP = 0;
  TAG_DONTDRAW_Y = 10;
  Tag2SetDownDrawArtefact(&Scene);
  const uint8_t world[4] = {1, 1, 1, 0}, added[3] = {1, 0, 0};
  for (int i = 0; i < 4; i++) EXPECT_EQ(Scene.WorldDrawTag[i], world[i]) << i;
  for (int j = 0; j < 3; j++) EXPECT_EQ(Scene.AddedDrawTag[j], added[j]) << j;
  // Negative: what lies below is hidden.
  TAG_DONTDRAW = -1;
  TAG_DONTDRAW_TYP = 1;  // added object 0 exempt
  Tag2SetDownDrawArtefact(&Scene);
  EXPECT_EQ(Scene.AddedDrawTag[0], 1);
  EXPECT_EQ(Scene.AddedDrawTag[1], 1);
}

}  // namespace
