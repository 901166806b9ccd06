// The one number reader of the editing language: a number word with no
// finite value in its type refuses the whole line, whatever the command.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "tests/scene/edit/edit_scene.h"

namespace {

// What a line may change: every object's mesh, placement and marks, the
// table counts and the current objects.
struct SceneState {
  std::vector<std::vector<float>> objects;
  std::vector<int> numbers;
  bool operator==(const SceneState&) const = default;
};

SceneState state_of(const QOR& s) {
  SceneState st;
  st.numbers = {s.nbWorldObjects, s.nbAddedObjects, s.SelectedObject, s.PreviousSelectedObject};
  for (int t = 0; t < 2; t++)
    for (int i = 0; i < (t ? s.nbAddedObjects : s.nbWorldObjects); i++) {
      const CObject3D* o = t ? s.AddedObjects[i] : s.WorldObjects[i];
      std::vector<float> f;
      if (o) {
        f = {o->Coo.x, o->Coo.y, o->Coo.z, o->Rot.x, o->Rot.y, o->Rot.z, float(o->Status), float(o->Modified),
             float(o->nVertices), float(o->nFaces)};
        for (int v = 0; v < o->nVertices; v++)
          f.insert(f.end(), {o->Vertices[v].Stok.x, o->Vertices[v].Stok.y, o->Vertices[v].Stok.z});
        for (int k = 0; k < o->nFaces; k++) f.push_back(float(o->Faces[k].nT));
      }
      st.objects.push_back(f);
    }
  return st;
}

// The state a refused line leaves: the same, except that a refused ADD
// (which would have made its object current) leaves no object current
// (nor any selected).
SceneState refused_state(SceneState st, const char* line) {
  if (std::string(line).rfind("ADD ", 0) == 0) st.numbers[2] = st.numbers[3] = -1;
  return st;
}

using EditNumbers = edit_test::FacedScene;

// A number word with no finite value in its type (NaN, an infinity, a
// float past the float range, an int past the int range) refuses the whole
// line with a message, whatever the command: nothing changes, not even the
// modified marks. The same lines with finite numbers do change the scene.
TEST_F(EditNumbers, NumbersWithoutAFiniteValueRefuseTheLine) {
  struct Case {
    const char* refused;
    const char* finite;
  };
  const Case cases[] = {
      {"ALTER Y nan", "ALTER Y 0.5"},
      {"ALTER Y inf", "ALTER Y 0.5"},
      {"ALTER Y -INFINITY", "ALTER Y 0.5"},
      {"ROT X 99999999999", "ROT X 30"},
      {"ROT Y -2147483649", "ROT Y -30"},
      {"EULERS 1e39 0 0", "EULERS 10 0 0"},
      {"MOVETO 1 nan 3", "MOVETO 1 2 3"},
      {"SCALE MUL 1e40", "SCALE MUL 2"},
      {"ADD CUBE 1 inf 1", "ADD CUBE 1 2 1"},
      {"CREATETAG 0 -1e39 0", "CREATETAG 0 1 0"},
      {"TAG (0,99999999999) 1", "TAG 0 1"},
      {"FULLSCENESCALING x 1 NaN(1) 1 1 x 0 0", "FULLSCENESCALING x 1 2 1 1 x 0 0"},
      {"MOVETO 1 2 1e39m", "MOVETO 1 2 3"},
      {"NOTACOMMAND nan", nullptr},
  };
  std::vector<std::string> said;
  static std::vector<std::string>* sink = nullptr;
  sink = &said;
  qor::set_log_sink([](const char*, qor::LogLevel, const char* line) { sink->push_back(line); });
  for (int selection = 0; selection < 2; selection++) {
    TOGGLE_SELECTION = selection;
    for (int i = 0; i < 4; i++) WorldObjectSelected[i] = selection;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.refused);
      for (int i = 0; i < scene->nbWorldObjects; i++) world(i)->Modified = 0;
      const SceneState before = state_of(*scene);
      said.clear();
      EXPECT_EQ(run(c.refused), 0);
      EXPECT_TRUE(state_of(*scene) == refused_state(before, c.refused)) << "a refused line changes nothing";
      // The choice a refused ADD undid is made again for the next line.
      scene->SelectedObject = before.numbers[2];
      scene->PreviousSelectedObject = before.numbers[3];
      for (int i = 0; i < 4; i++) WorldObjectSelected[i] = selection;
      if (selection == 0) {
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("refused"), std::string::npos) << said[0];
        EXPECT_NE(said[0].find(c.refused), std::string::npos) << said[0];
      }
      if (!c.finite) continue;
      run(c.finite);
      EXPECT_FALSE(state_of(*scene) == before) << c.finite << " changes the scene";
    }
  }
  // Words that only begin as "nan" or "inf" are names, not numbers.
  said.clear();
  run("NOTACOMMAND nano information");
  EXPECT_TRUE(said.empty() || said[0].find("no finite value") == std::string::npos);
  qor::set_log_sink(nullptr);
  sink = nullptr;
}


// A whole number past the int range is the float it is where the command
// reads a float, and has no value where it reads an int: the first lines
// are taken as their "1e10" forms would be, the others refused.
TEST_F(EditNumbers, WholeNumbersPastTheIntRangeAreFloatsInFloatWords) {
  struct Case {
    const char* line;
    std::function<bool(QOR&)> took;  // null: refused
  };
  const Case cases[] = {
      {"SCALE MUL 10000000000",
       [](QOR& s) {
         float reach = 0;
         for (int v = 0; v < s.WorldObjects[1]->nVertices; v++)
           reach = std::max(reach, std::fabs(s.WorldObjects[1]->Vertices[v].Stok.x));
         return reach > 1e9f;
       }},
      {"MOVETO 1 10000000000 3", [](QOR& s) { return s.WorldObjects[1]->Coo.y == 1e10f; }},
      {"ADD CUBE 1 10000000000 1", [](QOR& s) { return s.nbWorldObjects == 5; }},
      {"ADD SPHERE 10000000000 8", [](QOR& s) { return s.nbWorldObjects == 5; }},
      {"CREATETAG 0 -10000000000 0", [](QOR& s) { return s.AddedObjects[4] && s.AddedObjects[4]->Coo.y == -1e10f; }},
      {"AMBIENT 10000000000 0 0", [](QOR& s) { return s.AmbientColor.x == 1e10f; }},
      {"ADD SPHERE 1 10000000000", nullptr},
      {"ADD CUBE 1 1 1 99999999999", nullptr},
      {"BROKE 99999999999 1", nullptr},
      {"REFLECT 99999999999 0 0.5", nullptr},
      {"SCALE 99999999999 2", nullptr},
  };
  std::vector<std::string> said;
  static std::vector<std::string>* sink = nullptr;
  sink = &said;
  qor::set_log_sink([](const char*, qor::LogLevel, const char* line) { sink->push_back(line); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    for (int i = 4; i < QOR_MAX_OBJECTS; i++)
      for (CObject3D** t : {scene->WorldObjects, scene->AddedObjects})
        if (t[i]) t[i]->Free(), delete t[i], t[i] = nullptr;
    scene->nbWorldObjects = scene->nbAddedObjects = 4;
    scene->SelectedObject = 1;
    said.clear();
    const SceneState before = state_of(*scene);
    run(c.line);
    bool refused = false;
    for (const std::string& line : said) refused = refused || line.find("refused") != std::string::npos;
    if (c.took) {
      EXPECT_FALSE(refused) << (said.empty() ? "" : said[0]);
      EXPECT_TRUE(c.took(*scene));
    } else {
      EXPECT_TRUE(refused);
      EXPECT_TRUE(state_of(*scene) == refused_state(before, c.line)) << "a refused line changes nothing";
      if (!said.empty()) {
        EXPECT_NE(said[0].find("past the int range"), std::string::npos) << said[0];
      }
    }
  }
  qor::set_log_sink(nullptr);
  sink = nullptr;
}

}  // namespace
