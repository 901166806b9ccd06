// SELECT CONTOURS, VERTICES CLOSE FACES and SORTING with recording
// stand-ins for the selection toolbox's operations, and the lights an
// object's silhouette highlight stands against.
#include <string>
#include <vector>

#include "render/api/api.h"
#include "scene/bounds.h"
#include "scene/edit/edit_highlight.h"
#include "scene/edit/edit_selection_ops.h"
#include "tests/scene/edit/edit_scene.h"

namespace edit_sorting_test {

using edit_test::FacedScene;

// What the stand-ins saw, in call order.
struct Call {
  std::string op;
  CObject3D* o;
  float factor;
  std::vector<int> selected;  // faces with a selection mark at the call
};
std::vector<Call> calls;

Call Record(const char* op, CObject3D* o, float factor = 0) {
  Call c{op, o, factor, {}};
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag2) c.selected.push_back(f);
  return c;
}

class EditSorting : public FacedScene {
 protected:
  edit_test::HookKeeper hooks;
  void SetUp() override {
    FacedScene::SetUp();
    calls.clear();
    hooks.keep(edit_ops::SortByDepth);
    hooks.keep(edit_ops::SortByDepthAlea);
    hooks.keep(edit_ops::SortByCloseClose);
    hooks.keep(edit_ops::SelectVerticesOnContours);
    hooks.keep(edit_ops::VerticesCloseToFaces);
    edit_ops::SortByDepth = [](CObject3D* o) { calls.push_back(Record("depth", o)); };
    edit_ops::SortByDepthAlea = [](CObject3D* o) { calls.push_back(Record("alea", o)); };
    edit_ops::SortByCloseClose = [](CObject3D* o) { calls.push_back(Record("close", o)); };
    edit_ops::SelectVerticesOnContours = [](CObject3D* o) { calls.push_back(Record("contours", o)); };
    edit_ops::VerticesCloseToFaces = [](CObject3D* o, float k) { calls.push_back(Record("near", o, k)); };
  }
  void TearDown() override {
    hooks.restore();
    for (int i = 0; i < 4; i++)
      for (CObject3D* o : {world(i), added(i)})
        if (o && o->ObjSecond) {
          o->ObjSecond->Free();
          delete o->ObjSecond;
          o->ObjSecond = nullptr;
        }
    FacedScene::TearDown();
  }
};

TEST_F(EditSorting, WordTwoChoosesTheSort) {
  const struct {
    const char* line;
    const char* op;
  } cases[] = {{"SORTING RECURS", "close"}, {"SORTING ALEA", "alea"}, {"SORTING", "depth"}, {"SORTING recurs", "depth"}};
  for (const auto& c : cases) {
    calls.clear();
    world(1)->Faces[3].tag2 = 1;
    EXPECT_EQ(run(c.line), 1) << c.line;
    ASSERT_EQ(calls.size(), 1u) << c.line;
    EXPECT_EQ(calls[0].op, c.op) << c.line;
    EXPECT_EQ(calls[0].o, world(1)) << c.line;
  }
}

TEST_F(EditSorting, WithoutSelectionNothingChanges) {
  CObject3D* lod = edit_test::faced_cube(CVector{0, 0, 0});
  lod->Faces[7].tag2 = 1;
  world(1)->ObjSecond = lod;
  EXPECT_EQ(run("SORTING ALEA"), 1);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(lod->Faces[7].tag2, 1);
  for (int f = 0; f < lod->nFaces; f++) EXPECT_EQ(lod->Faces[f].tag2, f == 7 ? 1 : 0);
}

TEST_F(EditSorting, LevelOfDetailSortedFirstAroundTheNearestFace) {
  CObject3D* o = world(1);
  // Faces 0 and 1 lie on the z = 0 side; their centres average near
  // (0.5, 0.5, 0).
  o->Faces[0].tag2 = o->Faces[1].tag2 = 1;
  CObject3D* lod = edit_test::faced_cube(CVector{0, 0, 0});
  for (int f = 0; f < lod->nFaces; f++) lod->Faces[f].tag2 = 1;
  o->ObjSecond = lod;
  EXPECT_EQ(run("SORTING ALEA"), 1);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].o, lod);
  EXPECT_EQ(calls[0].op, "alea");
  // Exactly one face of the lower-detail mesh: the first of the two whose
  // centres are nearest to the selection's centre.
  EXPECT_EQ(calls[0].selected, std::vector<int>{0});
  EXPECT_EQ(calls[1].o, o);
  EXPECT_EQ(calls[1].selected, (std::vector<int>{0, 1}));

  // A lower-detail mesh lying 1,000 or more away gets no face and no sort.
  calls.clear();
  for (int v = 0; v < lod->nVertices; v++) lod->Vertices[v].Stok.x += 2000;
  EXPECT_EQ(run("SORTING"), 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].o, o);
  for (int f = 0; f < lod->nFaces; f++) EXPECT_EQ(lod->Faces[f].tag2, 0);
}

TEST_F(EditSorting, ContoursAndCloseVertices) {
  EXPECT_EQ(run("SELECT CONTOURS"), 1);
  EXPECT_EQ(run("VERTICES CLOSE FACES"), 1);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].op, "contours");
  EXPECT_EQ(calls[1].op, "near");
  EXPECT_EQ(calls[1].factor, 2.0f);
  EXPECT_EQ(calls[1].o, world(1));
  // VERTICES CLOSE alone is no such command.
  calls.clear();
  EXPECT_EQ(run("VERTICES CLOSE"), 0);
  EXPECT_TRUE(calls.empty());
}

TEST_F(EditSorting, MultipleSelectionOrNoObjectEndsTheLineDoingNothing) {
  world(1)->Faces[0].tag2 = 1;
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[1] = 1;
  for (const char* line : {"SELECT CONTOURS", "VERTICES CLOSE FACES", "SORTING", "SORTING RECURS"})
    EXPECT_EQ(run(line), 1) << line;
  TOGGLE_SELECTION = 0;
  scene->SelectedObject = 9;
  for (const char* line : {"SELECT CONTOURS", "VERTICES CLOSE FACES", "SORTING ALEA"}) EXPECT_EQ(run(line), 1) << line;
  EXPECT_TRUE(calls.empty());
  // Without the toolbox's operations the lines still end, each logging once.
  scene->SelectedObject = 1;
  edit_ops::SortByDepth = nullptr;
  edit_ops::SelectVerticesOnContours = nullptr;
  edit_ops::VerticesCloseToFaces = nullptr;
  for (const char* line : {"SELECT CONTOURS", "VERTICES CLOSE FACES", "SORTING"}) EXPECT_EQ(run(line), 1) << line;
}

// The render API's light table, put back after each test.
class HighlightLights : public FacedScene {
 protected:
  void SetUp() override {
    FacedScene::SetUp();
    saved = Render.LightCount;
    for (int l = 0; l < 4; l++) kept[l] = Render.Lights[l].Position;
  }
  void TearDown() override {
    Render.LightCount = saved;
    for (int l = 0; l < 4; l++) Render.Lights[l].Position = kept[l];
    FacedScene::TearDown();
  }
  void lights(const std::vector<CVector>& at) {
    Render.LightCount = int(at.size());
    for (size_t l = 0; l < at.size(); l++) Render.Lights[l].Position = at[l];
  }
  int saved = 0;
  CVector kept[4];
};

TEST_F(HighlightLights, NearestLights) {
  lights({{10, 0, 0}, {2, 0, 0}, {-2, 0, 0}, {0, 20000000, 0}});
  EXPECT_EQ(GetLightAdded1(Render, CVector{0, 0, 0}), 1);  // ties keep the lower index
  EXPECT_EQ(GetLightAdded2(Render, CVector{0, 0, 0}, 1), 2);
  EXPECT_EQ(GetLightAdded1(Render, CVector{9, 0, 0}), 0);
  // Nothing closer than 10,000,000.
  lights({{0, 20000000, 0}});
  EXPECT_EQ(GetLightAdded1(Render, CVector{0, 0, 0}), -1);
  lights({{1, 0, 0}});
  EXPECT_EQ(GetLightAdded2(Render, CVector{0, 0, 0}, 0), -1);
  lights({});
  EXPECT_EQ(GetLightAdded1(Render, CVector{0, 0, 0}), -1);
}

TEST_F(HighlightLights, TheObjectsLightOrNothing) {
  CObject3D* o = world(1);
  struct Case {
    const char* what;
    std::vector<CVector> at;
    int selector, number;
    bool made;
  };
  const Case cases[] = {
      {"selector 0, light 0", {{5, 6, 7}}, 0, 0, true},
      {"selector 1 and a single light", {{5, 6, 7}}, 1, 0, false},
      {"selector 1, two lights", {{5, 6, 7}, {-5, 6, 7}}, 1, 1, true},
      {"selector 2 is not checked for a nearest light", {{5, 6, 7}}, 2, 0, true},
      {"a light number past the table", {{5, 6, 7}}, 0, 1, false},
      {"a light number far past the table", {{5, 6, 7}}, 0, 5000, false},
      {"no light number", {{5, 6, 7}}, 0, -1, false},
      {"no light at all", {}, 2, 0, false},
      {"another selector", {{5, 6, 7}}, 3, 0, false},
  };
  for (const Case& c : cases) {
    lights(c.at);
    if (c.selector >= 0 && c.selector <= 2) o->Params[LIGHT_BLOCK_LIGHTS + c.selector] = c.number;
    o->Faces[0].tag2 = 1;
    CObject3D* h = GenHighlightObj(*scene, Render, o, c.selector, 1.0f);
    EXPECT_EQ(h != nullptr, c.made) << c.what;
    EXPECT_EQ(o->Faces[0].tag2, 0) << c.what << ": the selection is consumed";
    if (h) {
      EXPECT_STREQ(h->Name, "HIGHLIGHT");
      h->Free();
      delete h;
    }
  }
  // 666: the scene's sun direction, as stored.
  lights({});
  scene->SunDirection = CVector{0.3f, -1, 0.2f};
  CObject3D* h = GenHighlightObj(*scene, Render, o, 666, 1.0f);
  ASSERT_TRUE(h);
  h->Free();
  delete h;
  scene->SunDirection = CVector{0, 0, 0};
  EXPECT_EQ(GenHighlightObj(*scene, Render, o, 666, 1.0f), nullptr);
}

}  // namespace edit_sorting_test
