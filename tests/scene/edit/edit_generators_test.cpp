// The generator words run through the edit batch as a script runs them,
// line after line on one scene: grass and impostors over a ground made by
// ADD GRID, and the FRACTAL copies, read back as whole meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/random.h"

#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/builtins/builtins.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/preview_buffers.h"
#include "script/runtime/hooks.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/edit/batch_scene.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

void edit_test_near(const CVector& got, const CVector& want, float tol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

class EditGenerators : public edit_test::BatchScene {
 protected:
  void SetUp() override {
    BatchScene::SetUp();
    scene->Textures[3].width = 64;
    scene->Textures[3].height = 128;
    for (CObject3D*& b : Bank_Object) b = nullptr;
  }
  void TearDown() override {
    for (CObject3D*& b : Bank_Object)
      if (b) b->Free(), delete b, b = nullptr;
    BatchScene::TearDown();
  }
  int added_count() const { return scene->nbAddedObjects; }
  CObject3D* added(int i) { return scene->AddedObjects[i]; }
};

// The world object the grass covers is current and the world table active,
// as a script leaves it after selecting the ground.
TEST_F(EditGenerators, GrassTwiceGivesTheSameObjectEachTime) {
  batch("ADD GRID 10 10 10");
  ASSERT_EQ(scene->nbWorldObjects, 1);
  std::vector<std::vector<CVector>> runs;
  for (int run = 0; run < 2; run++) {
    SCOPED_TRACE(run);
    scene->SelectedObject = 0;
    TOGGLE_ADDED = 0;
    const int before = added_count();
    batch("IMPOSTORSNOUNDER 3 2 20 100 0 1 1 0");
    ASSERT_EQ(added_count(), before + 1);
    CObject3D* g = added(before);
    EXPECT_STREQ(g->Name, "GRASS");
    EXPECT_GT(g->nFaces, 0);
    EXPECT_EQ(g->nVertices, 2 * g->nFaces);  // two double-sided quads: 16 corners and 8 faces a blade
    std::vector<CVector> corners;
    for (int v = 0; v < g->nVertices; v++) corners.push_back(g->Vertices[v].Stok + g->Coo);
    runs.push_back(corners);
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (size_t i = 0; i < runs[0].size(); i++) EXPECT_EQ((runs[0][i] - runs[1][i]).Norme(), 0.0f) << i;
  // Split depth 1 after them: the same blades in at most four quadrants.
  scene->SelectedObject = 0;
  TOGGLE_ADDED = 0;
  const int before = added_count();
  batch("IMPOSTORSNOUNDER 3 2 20 100 1 1 1 0");
  const int made = added_count() - before;
  EXPECT_GE(made, 1);
  EXPECT_LE(made, 4);
  int faces = 0;
  for (int i = before; i < added_count(); i++) faces += added(i)->nFaces;
  EXPECT_EQ(faces, added(0)->nFaces);
  EXPECT_EQ(scene->SelectedObject, before);  // the first quadrant is current
}

// A GenScriptDo runs the whole batch that is left: without GenScriptClean
// the earlier generator lines run again and add their objects again.
TEST_F(EditGenerators, ABatchThatIsNotCleanedRunsItsEarlierLinesAgain) {
  batch("ADD GRID 10 10 10");
  call("GenScriptClean", Args());
  call("GenScriptAdd", Args().t("IMPOSTORSNOUNDER 3 2 20 100 0 1 1 0"));
  call("GenScriptDo", Args());
  EXPECT_EQ(added_count(), 1);
  scene->SelectedObject = 0;
  TOGGLE_ADDED = 0;
  call("GenScriptAdd", Args().t("IMPOSTORSNOUNDER 3 0 20 100 0 1 1 0"));  // refused: width 0
  call("GenScriptDo", Args());
  EXPECT_EQ(added_count(), 2);  // the first line's grass once more, nothing from the second
}

TEST_F(EditGenerators, BadGrassAndImpostorArgumentsAddNothing) {
  batch("ADD GRID 10 10 10");
  Bank_Object[0] = new CObject3D();
  Bank_Object[0]->Cube(1, 1, 1);
  scene->Textures[5].width = 0;
  scene->Textures[5].height = 16;
  for (const char* line : {"IMPOSTORSNOUNDER 3 0 20 100 0 1 1 0", "IMPOSTORS 3 0 20 100 0 1 1 0",
                           "IMPOSTORSNOUNDER 5 2 20 100 0 1 1 0", "IMPOSTORSNOUNDER -1 2 20 100 0 1 1 0",
                           "IMPOSTORSNOUNDER BANK 2 0 0 200 0 0", "IMPOSTORSNOUNDER BANK 9 0 0 200 0 0",
                           "IMPOSTORSNOUNDER BANK -1 0 0 200 0 0", "VERTICALSINGLEIMPOSTORS BANK 3 0 0 200 0 0",
                           "VERTICALIMPOSTORSNOUNDER BANK 99999999999 0 0 200 0 0"}) {
    SCOPED_TRACE(line);
    scene->SelectedObject = 0;
    TOGGLE_ADDED = 0;
    batch(line);
    EXPECT_EQ(added_count(), 0);
    EXPECT_EQ(scene->nbWorldObjects, 1);
    EXPECT_EQ(scene->SelectedObject, 0);
    EXPECT_EQ(TOGGLE_ADDED, 0);
  }
  // The filled slot does make impostors.
  batch("IMPOSTORSNOUNDER BANK 0 0 0 200 0 0");
  EXPECT_EQ(added_count(), 1);
}

// CLEAR TAG FACES and the replication read and write the one face mark
// (CFace::Selected): after the clear no face is selected, the replication
// takes every face as a leaf and leaves the mesh as it is.
TEST_F(EditGenerators, ReplicationAfterClearTagFacesFindsNoMarks) {
  for (bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "cleared" : "marked");
    TearDown();
    SetUp();
    ReplicateAdded = new CObject3D();
    ReplicateAdded->Cube(0.1f, 0.1f, 0.1f);
    batch("ADD CUBE 1 1 1\nCOOYPOS");
    ASSERT_EQ(scene->nbWorldObjects, 1);
    CObject3D* o = scene->WorldObjects[0];
    int marked = 0;
    for (int f = 0; f < o->nFaces; f++) marked += o->Faces[f].tag2 != 0;
    ASSERT_GT(marked, 0);
    ASSERT_LT(marked, o->nFaces);
    const int faces = o->nFaces;
    batch(clear ? "CLEAR TAG FACES\nINSIDE REPLICATE" : "INSIDE REPLICATE");
    if (clear) {
      EXPECT_EQ(o->nFaces, faces);
      for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].tag2, 0);
    } else {
      EXPECT_NE(o->nFaces, faces);  // the marked faces became copies
    }
    ReplicateAdded->Free();
    delete ReplicateAdded;
    ReplicateAdded = nullptr;
  }
}

// The tree the fractal words describe, drawn from the shared source as
// they say: pre-order, three rotation draws a node, two angle draws a child
// before the child's subtree; children limited to 128.
struct RefNode {
  float size;
  CVector position, rotation;
};
void reference_fractal(int depth, int numbers, int percent, int d, CVector P, float size, std::vector<RefNode>& out) {
  if (d >= depth) return;
  RefNode n{size, P, {}};
  n.rotation.x = float(DudedIzov::alea() % 360);
  n.rotation.y = float(DudedIzov::alea() % 360);
  n.rotation.z = float(DudedIzov::alea() % 360);
  out.push_back(n);
  for (int i = 0; i < std::min(numbers, 128); i++) {
    const float D = (1 + float(percent) * 0.01f) * size;
    const float a = float(DudedIzov::alea() % 360) * 0.017453294f;
    const float b = float(DudedIzov::alea() % 360) * 0.017453294f;
    const CVector at = P + CVector{std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b)} * D;
    reference_fractal(depth, numbers, percent, d + 1, at, float(percent) * (0.01f * size), out);
  }
}

// From the current object (bank -1: the object gives way to its copies)
// or from bank 0 (the world keeps every object): the root and one copy per
// child, 128 at most, placed as the tree above, whatever the table holds.
TEST_F(EditGenerators, FractalCopiesForEveryNumberOfChildren) {
  for (bool fromBank : {false, true})
    for (int objects : {1, 5})
      for (int n : {-3, 0, 1, 127, 128, 129, 200, 500}) {
        SCOPED_TRACE(std::string(fromBank ? "bank, " : "current object, ") + std::to_string(objects) + " objects, " +
                     std::to_string(n) + " children");
        TearDown();
        SetUp();
        for (int i = 0; i < objects; i++) batch("ADD CUBE 1 1 1");
        ASSERT_EQ(scene->nbWorldObjects, objects);
        if (fromBank) {
          Bank_Object[0] = new CObject3D();
          Bank_Object[0]->Cube(2, 1, 0.5f);
        }
        const float R = (fromBank ? Bank_Object[0] : scene->WorldObjects[objects - 1])->CalculateRadius();
        const int32_t at = pos_RAND;
        char line[64];
        std::snprintf(line, sizeof line, "FRACTAL 2 %d 50 0 0 %d", n, fromBank ? 0 : -1);
        batch(line);
        const int first = fromBank ? objects : objects - 1;
        ASSERT_GT(scene->nbWorldObjects, first);
        // The root stands at the generation origin (the position mode's).
        const CVector O = scene->WorldObjects[first]->Coo;
        pos_RAND = at;
        const int children = std::max(n, 0);
        std::vector<RefNode> want;
        reference_fractal(2, children, 50, 0, O, R, want);
        const size_t copies = want.size();
        EXPECT_EQ(copies, size_t(1 + std::min(children, 128)));
        ASSERT_EQ(scene->nbWorldObjects, first + int(copies));
        for (size_t k = 0; k < copies; k++) {
          CObject3D* c = scene->WorldObjects[first + int(k)];
          EXPECT_STREQ(c->Name, "FRACTAL");
          edit_test_near(c->Coo, want[k].position, 1e-4f);
          edit_test_near(c->Rot, want[k].rotation, 0);
          EXPECT_NEAR(c->CalculateRadius(), want[k].size, 1e-4f * R);
        }
        EXPECT_EQ(scene->SelectedObject, scene->nbWorldObjects - 1);
      }
}

}  // namespace
