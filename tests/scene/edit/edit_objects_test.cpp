// The object commands: creation (ADD, CREATETAG), banks and model import,
// table conversion and settings, texture numbers, reflection slots and
// planes, rule-based face selection, and the deletions with their
// renumbering of the scene's per-object tables.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/log.h"
#include "formats/models/model.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_delete.h"
#include "scene/edit/edit_words.h"
#include "scene/current_object.h"
#include "scene/scene_run.h"
#include "script/runtime/script_paths.h"
#include "tests/scene/edit/edit_scene.h"
#include "tests/scene/builtins/shape_check.h"

namespace {

namespace fs = std::filesystem;
using edit_test::FacedScene;
using edit_test::faced_cube;

class EditObjects : public FacedScene {
 protected:
  void SetUp() override {
    FacedScene::SetUp();
    PGActif = GenerationParams{};
    for (CObject3D*& b : Bank_Object) edit_words::Release(b);
  }
  void TearDown() override {
    for (CObject3D*& b : Bank_Object) edit_words::Release(b);
    scene->RenderApi = nullptr;
    FacedScene::TearDown();
  }
  int count() const { return scene->nbWorldObjects; }
};

// ---- creation ----

TEST_F(EditObjects, AddAppendsACurrentWorldObjectAlsoUnderTheAddedTable) {
  TOGGLE_ADDED = 1;
  CurrentSceneGroup = 3;
  EXPECT_EQ(run("ADD CUBE 1 2 3"), 1);
  ASSERT_EQ(count(), 5);
  EXPECT_EQ(scene->SelectedObject, 4);
  EXPECT_EQ(scene->PreviousSelectedObject, 1);
  ASSERT_NE(world(4), nullptr);
  EXPECT_EQ(world(4)->nGroup, 3);
  EXPECT_EQ(world(4)->Status, 0);
  // A tunnel keeps the group its construction gives.
  EXPECT_EQ(run("ADD TUNNEL 1 1 4 4 0"), 1);
  ASSERT_EQ(count(), 6);
  EXPECT_EQ(world(5)->nGroup, 0);
  CurrentSceneGroup = 0;
}

// Each refusal says why, once, naming the line; the other objects keep
// their faces' textures.
TEST_F(EditObjects, AddRefusesMissingWordsAndUnknownShapesAndEmptyBanks) {
  static std::vector<std::string> said;
  said.clear();
  qor::set_log_sink([](const char*, qor::LogLevel, const char* line) { said.push_back(line); });
  world(2)->Faces[3].nT = 7;
  const std::pair<const char*, const char*> cases[] = {
      {"ADD CUBE 1 2", "needs sizes x y z"},  {"ADD CUBE", "needs sizes x y z"},
      {"ADD SPHERE x 8", "needs a radius"},   {"ADD VEGETAL", "no object of the word \"VEGETAL\""},
      {"ADD NOTHING", "no object of the word \"NOTHING\""}, {"ADD OBJ3", "bank is empty"}};
  for (auto [line, why] : cases) {
    said.clear();
    EXPECT_EQ(run(line), 1) << line;
    EXPECT_EQ(count(), 4) << line;
    ASSERT_EQ(said.size(), 1u) << line;
    EXPECT_NE(said[0].find(line), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(why), std::string::npos) << said[0];
  }
  qor::set_log_sink(nullptr);
  EXPECT_EQ(world(2)->Faces[3].nT, 7);
  run("ADD CUBE 1 1 1");
  EXPECT_EQ(count(), 5);
  EXPECT_EQ(world(2)->Faces[3].nT, 7) << "the other objects' textures stay";
}

TEST_F(EditObjects, AddStairsTwoBuildsStairsOneAndBankCopiesLeaveTheBank) {
  run("ADD STAIRS1 1 0.5 2 1 5 2 20");
  run("ADD STAIRS2 1 0.5 2 1 5 2 20");
  ASSERT_EQ(count(), 6);
  ASSERT_EQ(world(4)->nFaces, world(5)->nFaces);
  for (int v = 0; v < world(4)->nVertices; v++)
    edit_test::expect_near(world(4)->Vertices[v].Stok, world(5)->Vertices[v].Stok, 0, "stairs vertex");
  Bank_Object[2] = faced_cube({9, 9, 9});
  run("ADD OBJ3");
  ASSERT_EQ(count(), 7);
  EXPECT_EQ(world(6)->nFaces, 12);
  EXPECT_EQ(Bank_Object[2]->Coo.x, 9);
  EXPECT_NE(world(6), Bank_Object[2]);
}

// Closed shapes against CGAL: closedness, and the volume of the formula
// where the shape has a plain one.
TEST_F(EditObjects, ClosedShapesAreClosedWithTheirVolume) {
  struct Case {
    const char* line;
    double volume;
  } cases[] = {
      {"ADD CUBE 1 2 3", 6.0},
      // A cone of 2 x 8 sides: a pyramid over a 16-gon of radius 1.
      {"ADD CONE 1 1 8", 0.5 * 16 * std::sin(2 * M_PI / 16) / 3},
      {"ADD TUNNEL 1 1 2 4 0", NAN},
      {"ADD STAIRS1 1 0.5 2 1 5 2 20", NAN},
      {"ADD PRISM 1 2", NAN},
      {"ADD ARC 1 2 6", NAN},
      // At the ends of what their rules allow: a band of negative thickness
      // inside its radius, a vault with no walls.
      {"ADD ARC 2 -1 6", NAN},
      {"ADD TUNNEL 4 2 10 2 0", NAN},
      {"ADD HALFPIPE 1 6", NAN},
      {"ADD TORUS 2 0.5 12", NAN},
  };
  for (const Case& c : cases) {
    run(c.line);
    CObject3D* o = world(count() - 1);
    ASSERT_NE(o, nullptr) << c.line;
    const shape_check::Solid s = shape_check::Cgal(*o);
    EXPECT_TRUE(s.closed) << c.line;
    if (!std::isnan(c.volume)) EXPECT_NEAR(std::fabs(s.volume), c.volume, 1e-3 * c.volume) << c.line;
    else EXPECT_GT(std::fabs(s.volume), 0) << c.line;
  }
}

TEST_F(EditObjects, CreateTagLeavesTheSelectionAndShowsEverything) {
  scene->WorldVisible[2] = scene->AddedVisible[3] = 0;
  EXPECT_EQ(run("CREATETAG 1 2 3"), 1);
  ASSERT_EQ(scene->nbAddedObjects, 5);
  EXPECT_STREQ(added(4)->Name, "TAG");
  edit_test::expect_near(added(4)->Coo, {1, 2, 3}, 0, "tag");
  EXPECT_EQ(added(4)->Faces[0].nT, 1023);
  EXPECT_EQ(scene->SelectedObject, 1);
  EXPECT_EQ(scene->WorldVisible[2], 1);
  EXPECT_EQ(scene->AddedVisible[3], 1);
  EXPECT_EQ(run("CREATETAG 1 2"), 1);
  EXPECT_EQ(scene->nbAddedObjects, 5);
}

// ---- conversion and settings ----

TEST_F(EditObjects, ConvertToWorldTakesTheSelectedAddedObjectOut) {
  CObject3D *a = added(0), *d = added(3);
  TOGGLE_ADDED = TOGGLE_SELECTION = 1;
  WorldObjectSelected[1] = 1;
  EXPECT_EQ(run("CONVERT TO WORLD"), 1);
  EXPECT_EQ(scene->nbAddedObjects, 3);
  EXPECT_EQ(added(0), a);
  EXPECT_EQ(added(1), d);  // the last took the number
  ASSERT_EQ(count(), 5);
  EXPECT_EQ(world(4)->Status, 2);
  EXPECT_EQ(scene->SelectedObject, 4);
  EXPECT_EQ(scene->PreviousSelectedObject, 4);
  EXPECT_EQ(TOGGLE_ADDED, 0);
}

// The signed volume a mesh's faces enclose (positive for one winding,
// negative for the other).
double signed_volume(const CObject3D& o) {
  double v = 0;
  for (int i = 0; i < o.nFaces; i++) {
    const CVector& a = o.Vertices[o.Faces[i].n0].Stok;
    const CVector& b = o.Vertices[o.Faces[i].n1].Stok;
    const CVector& c = o.Vertices[o.Faces[i].n2].Stok;
    v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
          double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) / 6.0;
  }
  return v;
}

// Which way a converted ADD shape faces, against the cube qorpack packs as
// an added object (drawn from outside): an ADD shape's faces point in,
// whatever its kind, and the conversion of the current object keeps a world
// object's faces, so it arrives inside out. A kind change between EMPTY
// and a solid kind turns the faces over (SET PLAIN, SET EXTERIOR and
// ALLEXTERIOR on the kind-0 shapes, SET EMPTY on the others), and the
// conversion then keeps them outward.
TEST_F(EditObjects, AConvertedAddShapeFacesOutwardOnceAKindChangeTurnedIt) {
  CObject3D packed;
  packed.Cube2(2, 2, 2);
  const double drawn = signed_volume(packed);
  packed.Free();
  ASSERT_NE(drawn, 0);
  const struct Case {
    std::vector<const char*> lines;
    bool outward;
  } cases[] = {
      {{"ADD CUBE 1 1 1", "CONVERT_TO_ADDED"}, false},
      {{"ADD CUBE 1 1 1", "SET PLAIN", "CONVERT_TO_ADDED"}, true},
      {{"ADD CUBE 1 1 1", "SET EXTERIOR", "CONVERT_TO_ADDED"}, true},
      {{"ADD CUBE 1 1 1", "ALLEXTERIOR", "CONVERT_TO_ADDED"}, true},
      {{"ADD PRISM 1 2", "CONVERT_TO_ADDED"}, false},
      {{"ADD TORUS 2 0.5 12", "CONVERT_TO_ADDED"}, false},
      {{"ADD TORUS 2 0.5 12", "SET EMPTY", "CONVERT_TO_ADDED"}, true},
      {{"ADD CONE 1 2 8", "SET EMPTY", "CONVERT_TO_ADDED"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lines[0]) + " / " + c.lines[1]);
    TOGGLE_ADDED = TOGGLE_SELECTION = 0;
    for (const char* l : c.lines) run(l);
    ASSERT_EQ(TOGGLE_ADDED, 1);
    const CObject3D* o = added(scene->nbAddedObjects - 1);
    ASSERT_NE(o, nullptr);
    const double v = signed_volume(*o);
    EXPECT_GT(std::fabs(v), 0.1);
    EXPECT_EQ(v * drawn > 0, c.outward) << v;
  }
  TOGGLE_ADDED = 0;
}

TEST_F(EditObjects, ConvertToAddedFirstPutsTheSelectedInFront) {
  CObject3D* old0 = added(0);
  scene->Physics.AddedPropShape[0] = 6;
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[0] = WorldObjectSelected[2] = 1;
  EXPECT_EQ(run("CONVERT TO ADDED FIRST"), 1);
  ASSERT_EQ(scene->nbAddedObjects, 6);
  EXPECT_EQ(added(2), old0);
  EXPECT_EQ(scene->Physics.AddedPropShape[2], 6);
  for (int k = 0; k < 6; k++) EXPECT_EQ(WorldObjectSelected[k], k < 2 ? 1 : 0) << k;
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(TOGGLE_ADDED, 1);
}

TEST_F(EditObjects, SettingsActOnTheirTableOnly) {
  run("SMOOTHING 3");
  EXPECT_TRUE(world(1)->Attribut & 0x10);
  TOGGLE_ADDED = 1;
  run("SMOOTHING 0");
  EXPECT_TRUE(world(1)->Attribut & 0x10);
  run("SETSPHERE");
  EXPECT_EQ(scene->Physics.AddedPropShape[1], 4);
  run("ENVMAPPING 5");
  EXPECT_EQ(added(1)->Env, 1);
  std::strcpy(added(1)->Name, "TAG");
  run("SETMESH");
  EXPECT_EQ(scene->Physics.AddedPropShape[1], 4);
  run("SETNAMES A B");
  for (int i = 0; i < 4; i++) EXPECT_STREQ(world(i)->Name, " A B");
  run("SELECTED 3");
  EXPECT_EQ(scene->SelectedObject, 3);
  EXPECT_EQ(scene->PreviousSelectedObject, 1);
}

TEST_F(EditObjects, MoveToEulersAndAddLightRefuseMissingOrOutOfRangeWords) {
  run("MOVETO 1 2 3");
  edit_test::expect_near(world(1)->Coo, {1, 2, 3}, 0, "moveto");
  run("MOVETO 7 8");
  edit_test::expect_near(world(1)->Coo, {1, 2, 3}, 0, "moveto refused");
  run("EULERS 10 20 nan");
  edit_test::expect_near(world(1)->Rot, {0, 0, 0}, 0, "eulers refused");
  C3DAPIBASE api;
  api.LightCount = 3;
  scene->RenderApi = &api;
  EXPECT_EQ(run("ADDLIGHT 2 x 1 2 3 x 1 1 1 x 0.5 20 FO 0.1"), 1);
  edit_test::expect_near(api.Lights[2].Position, {1, 2, 3}, 0, "light");
  EXPECT_FLOAT_EQ(api.Lights[2].Attenuation, 0.5f);
  EXPECT_FLOAT_EQ(api.Lights[2].Range, 20);
  EXPECT_FLOAT_EQ(scene->LightSoftShadow[2], 0.1f);
  run("ADDLIGHT 2 x 1 2 3 x 1 1 1 x 0.5 20");
  EXPECT_FLOAT_EQ(scene->LightSoftShadow[2], 0.042f);
  // Each refused light line says why.
  static std::vector<std::string> said;
  qor::set_log_sink([](const char*, qor::LogLevel, const char* line) { said.push_back(line); });
  const std::pair<const char*, const char*> refused[] = {
      {"ADDLIGHT 3 x 5 5 5 x 1 1 1", "there is no light 3 (the light table holds 3)"},
      {"ADDLIGHT -1 x 5 5 5 x 1 1 1", "there is no light -1 (the light table holds 3)"},
      {"ADDLIGHT 100000 x 5 5 5 x 1 1 1", "there is no light 100000 (the light table holds 3)"},
      {"ADDLIGHT 1 x 5 5 x x 1 1 1",
       "ADDLIGHT needs the position x y z as words 4, 5 and 6, separated by blanks: word 6 is not a number"},
      {"ADDLIGHT 1 x 5 5 5 x 1 1", "ADDLIGHT needs the colour r g b as words 8, 9 and 10, separated by blanks: word 10 is "
                                  "missing"},
      {"ADDLIGHT x", "ADDLIGHT needs the light slot as word 2: word 2 is not a number"},
      {"ADDLIGHT 1 x 5 5 5 x 1 1 1 x 0.5 20 FO", "ADDLIGHT needs the penumbra after FO as word 15: word 15 is missing"},
      {"SELECTLIGHT 3", "there is no light 3 (the light table holds 3)"},
      {"SELECTLIGHT", "SELECTLIGHT needs the light's number as word 2: word 2 is missing"}};
  SelectedLight = 1;
  for (auto [line, why] : refused) {
    said.clear();
    EXPECT_EQ(run(line), 1) << line;
    // A refused SELECTLIGHT chooses no light (nor object).
    const bool choice = std::string(line).rfind("SELECTLIGHT", 0) == 0;
    EXPECT_EQ(said, std::vector<std::string>{std::string("edit command refused: \"") + line + "\": " + why +
                                             (choice ? edit_test::kNothingChosen : "")});
    EXPECT_EQ(SelectedLight, choice ? -1 : 1) << line;
    SelectedLight = 1;
  }
  qor::set_log_sink(nullptr);
  EXPECT_EQ(api.LightCount, 3);
  EXPECT_NE(api.Lights[1].Position.x, 5);
  run("SELECTLIGHT 2");
  EXPECT_EQ(SelectedLight, 2);
}

// ---- textures and reflections ----

TEST_F(EditObjects, TextureNumbersOutsideTheSlotsAreRefused) {
  run("TEXTURE 7");
  EXPECT_EQ(world(1)->Faces[5].nT, 7);
  for (const char* line : {"TEXTURE 70000", "TEXTURE -1", "TEXTURE 448", "TEXTURE x"}) {
    EXPECT_EQ(run(line), 1);
    EXPECT_EQ(world(1)->Faces[5].nT, 7) << line;
  }
  run("TEXTUREENV 9");
  EXPECT_EQ(world(1)->Faces[0].nT2, 9);
}

TEST_F(EditObjects, ReflectSlotsAndPlaneCountsStayInTheRecord) {
  run("REFLECT 2");
  EXPECT_EQ(world(1)->ReflectionMode[2], 0);
  EXPECT_FLOAT_EQ(world(1)->ReflectionFactor[2], 0.01f);
  run("REFLECT 3 1 0.5");
  EXPECT_EQ(world(1)->ReflectionMode[3], 1);
  run("REFLECT 6 1 0.5");  // ignored
  run("REFLECTALL 2 0.25");
  for (int k = 0; k < MESH_MAX_PLANES; k++) EXPECT_FLOAT_EQ(world(1)->ReflectionFactor[k], 0.25f);
  world(1)->Faces[3].tag2 = 1;
  for (int k = 0; k < 9; k++) run("FACES SETREFLECT 0 50");
  EXPECT_EQ(world(1)->nPlanes, MESH_MAX_PLANES);
  EXPECT_EQ(world(1)->Faces[3].flag, 1);
  EXPECT_EQ(scene->Textures[0].opacity, 50);
  // SETWATERREFLECT: the count is the planes written, also with older ones.
  world(2)->nPlanes = 2;
  run("FACES SETWATERREFLECT 1 40");
  EXPECT_EQ(world(2)->nPlanes, 3);
  EXPECT_EQ(world(0)->nPlanes, 1);
  for (const char* line : {"FACES SETWATERREFLECT 448 40", "FACES SETREFLECT -1 40"}) {
    const int before = world(0)->nPlanes;
    run(line);
    EXPECT_EQ(world(0)->nPlanes, before) << line;
  }
}

TEST_F(EditObjects, RandomFifthIsRepeatableAndSmallMeshesGetNone) {
  auto* big = new CObject3D();
  Grid(big, 1, 1, 10);  // 200 faces
  edit_words::Release(world(1));
  world(1) = big;
  run("SETTAG15 7");
  std::vector<int> first;
  for (int f = 0; f < big->nFaces; f++)
    if (big->Faces[f].tag2) first.push_back(f);
  EXPECT_EQ(int(first.size()), big->nFaces / 5);
  run("SETTAG15 7");
  std::vector<int> again;
  for (int f = 0; f < big->nFaces; f++)
    if (big->Faces[f].tag2) again.push_back(f);
  EXPECT_EQ(first, again);
  run("SETTAG110 3");
  int n = 0;
  for (int f = 0; f < big->nFaces; f++) n += big->Faces[f].tag2;
  EXPECT_EQ(n, big->nFaces / 10);
  TOGGLE_SELECTION = 1;
  run("SETTAG15 9");
  n = 0;
  for (int f = 0; f < big->nFaces; f++) n += big->Faces[f].tag2;
  EXPECT_EQ(n, big->nFaces / 10);
}

TEST_F(EditObjects, NonFiniteScalingFactorsRefuseTheLine) {
  const CVector before = world(2)->Vertices[3].Stok;
  run("FULLSCENESCALING x 1 nan 1 1 x 0 0");
  edit_test::expect_near(world(2)->Vertices[3].Stok, before, 0, "refused");
  EXPECT_FALSE(std::isnan(SCALING_FACTORX));
  world(2)->Vertices[0].Map = {0.5f, 0.5f};
  run("MAPPERFULLSCENESCALING nan");
  EXPECT_FLOAT_EQ(world(2)->Vertices[0].Map.x, 0.5f);
  run("MAPPERFULLSCENESCALING 0");  // zero stays allowed
  EXPECT_FLOAT_EQ(world(2)->Vertices[0].Map.x, 0.0f);
  SCALING_FACTOR = 1;
}

// ---- banks and import ----

class EditImport : public EditObjects {
 protected:
  fs::path dir;
  char savedFolder[QOR_PATH_SIZE] = {};
  void SetUp() override {
    EditObjects::SetUp();
    dir = fs::temp_directory_path() / ("qor_edit_import_" + std::to_string(getpid()));
    fs::create_directories(dir / "sub");
    std::memcpy(savedFolder, str_directory_qor, sizeof savedFolder);
    std::snprintf(str_directory_qor, sizeof str_directory_qor, "%s", dir.c_str());
    ASSERT_TRUE(ScriptSetSceneRoot(dir.c_str()));
    write_model(dir / "sub" / "m.3d");
    write_model(fs::temp_directory_path() / ("qor_edit_outside_" + std::to_string(getpid()) + ".3d"));
  }
  void TearDown() override {
    run("IMPORT3D CLOSE");
    std::memcpy(str_directory_qor, savedFolder, sizeof savedFolder);
    fs::remove_all(dir);
    fs::remove(fs::temp_directory_path() / ("qor_edit_outside_" + std::to_string(getpid()) + ".3d"));
    EditObjects::TearDown();
  }
  // Two cubes, "a" at the origin and "b" one unit up.
  static void write_model(const fs::path& p) {
    BASIC3D m;
    for (int k = 0; k < 2; k++) {
      BASIC3D_Mesh& mesh = m.Mesh(k + 1);
      mesh.name = k ? "b" : "a";
      mesh.object = faced_cube({0, 0, 0});
      for (int v = 0; v < mesh.object->nVertices; v++) mesh.object->Vertices[v].Stok.y += float(k);
    }
    ASSERT_TRUE(m.Save(p.c_str()));
  }
};

TEST_F(EditImport, LoadBankGathersMeshesCentredAndLifted) {
  run("LOADBANK (2) OPEN (sub/m.3d)");
  run("LOADBANK TOP");
  run("LOADBANK GET (a)");
  run("LOADBANK GET (b)");
  run("LOADBANK CLOSE");
  ASSERT_NE(Bank_Object[2], nullptr);
  EXPECT_EQ(Bank_Object[2]->nFaces, 24);
  float lo = 1e9f;
  for (int v = 0; v < Bank_Object[2]->nVertices; v++) lo = std::min(lo, Bank_Object[2]->Vertices[v].Stok.y);
  EXPECT_NEAR(lo, 0, 1e-5);
  run("ADD OBJ3");
  EXPECT_EQ(count(), 5);
}

TEST_F(EditImport, RefusedBanksPathsAndOrders) {
  const std::string outside = "(" + (fs::temp_directory_path() / ("qor_edit_outside_" + std::to_string(getpid()) + ".3d")).string() + ")";
  fs::create_symlink(fs::temp_directory_path(), dir / "link");
  const std::string viaLink = "(link/qor_edit_outside_" + std::to_string(getpid()) + ".3d)";
  for (const std::string& open : {std::string("LOADBANK (4) OPEN (sub/m.3d)"), std::string("LOADBANK (-1) OPEN (sub/m.3d)"),
                                  "LOADBANK (0) OPEN " + outside, std::string("LOADBANK (0) OPEN (sub/../sub/m.3d)"),
                                  "LOADBANK (0) OPEN " + viaLink}) {
    run(open.c_str());
    run("LOADBANK GET (a)");
    run("LOADBANK CLOSE");
    for (CObject3D* b : Bank_Object) EXPECT_EQ(b, nullptr) << open;
  }
  // GET and CLOSE with no load open do nothing; a second OPEN ends the first.
  EXPECT_EQ(run("IMPORT3D GET (a)"), 1);
  EXPECT_EQ(run("IMPORT3D CLOSE"), 1);
  EXPECT_EQ(count(), 4);
  run("IMPORT3D OPEN (sub/m.3d)");
  run("IMPORT3D OPEN (sub/m.3d)");
  run("IMPORT3D SET MERGE");
  run("IMPORT3D GET (a)");
  run("IMPORT3D GET (b)");
  run("IMPORT3D CLOSE");
  ASSERT_EQ(count(), 5);
  EXPECT_EQ(world(4)->nFaces, 24);
  EXPECT_EQ(scene->SelectedObject, 4);
}

// With no current object (a refused SELECTED) an import stands at the
// origin and makes no other object current: the MOVETO after it is
// refused and world object 0 stays where it was.
TEST_F(EditImport, ImportWithNoCurrentObjectChoosesNone) {
  run("SELECTED 9");
  ASSERT_EQ(scene->SelectedObject, -1);
  const CVector at = world(0)->Coo;
  run("IMPORT3D OPEN (sub/m.3d)");
  run("IMPORT3D GET (a)");
  ASSERT_EQ(count(), 5);
  EXPECT_EQ(scene->SelectedObject, -1);
  run("MOVETO 5 6 7");
  edit_test::expect_near(world(0)->Coo, at, 0, "world object 0 is not moved");
}

// The merged import becomes the current world object with the world table
// active, whichever table was: the MOVETO after it places the import.
TEST_F(EditImport, MergedImportMakesTheWorldTableActive) {
  TOGGLE_ADDED = 1;
  for (const char* line : {"IMPORT3D OPEN (sub/m.3d)", "IMPORT3D SET MERGE", "IMPORT3D GET (a)", "IMPORT3D CLOSE"})
    run(line);
  ASSERT_EQ(count(), 5);
  EXPECT_EQ(TOGGLE_ADDED, 0);
  EXPECT_EQ(scene->SelectedObject, 4);
  run("MOVETO 5 6 7");
  edit_test::expect_near(world(4)->Coo, {5, 6, 7}, 0, "the import is placed");
}

TEST_F(EditImport, ImportGetPlacesMeshesByTable) {
  run("IMPORT3D OPEN (sub/m.3d)");
  run("IMPORT3D GET (b)");
  ASSERT_EQ(count(), 5);
  EXPECT_STREQ(world(4)->Name, "b");
  // The origin is the mean of the vertices as the model places them (its
  // frame turns y and z), displaced by the current object.
  edit_test::expect_near(world(4)->Coo, CVector{0.5f, -1.5f, -0.5f} + world(1)->Coo, 1e-5f, "world import");
  edit_test::expect_near(world(4)->Center(), {0, 0, 0}, 1e-5f, "centred");
  EXPECT_EQ(scene->SelectedObject, 1);
  run("IMPORT3D SET TO");
  run("IMPORT3D GET (a)");
  ASSERT_EQ(scene->nbAddedObjects, 5);
  EXPECT_STREQ(added(4)->Name, "WOA 4");
  edit_test::expect_near(added(4)->Coo, world(1)->Coo, 0, "added import");
  run("IMPORT3D CLOSE");
}

TEST_F(EditObjects, GetBankStoresTurnedOrPlainCopies) {
  world(1)->Status = 1;
  run("GETBANK 1");
  ASSERT_NE(Bank_Object[1], nullptr);
  edit_test::expect_near(Bank_Object[1]->Coo, {0, 0, 0}, 0, "bank");
  // Inside out: every face normal turned round.
  ASSERT_EQ(Bank_Object[1]->nFaces, 12);
  edit_test::expect_near(Bank_Object[1]->Faces[0].Norm, world(1)->Faces[0].Norm * -1.0f, 1e-5f, "turned");
  TOGGLE_ADDED = 1;
  added(1)->Status = 1;
  run("GETBANK 2");
  ASSERT_NE(Bank_Object[2], nullptr);
  edit_test::expect_near(Bank_Object[2]->Faces[0].Norm, added(1)->Faces[0].Norm, 1e-5f, "plain");
  TOGGLE_ADDED = 0;
  run("GETBANK 4");
  run("GETBANK -1");
  EXPECT_EQ(Bank_Object[3], nullptr);
}

// ---- deletion ----

TEST_F(EditObjects, DeleteWorldbyNumRenumbersTheSelections) {
  edit_words::Release(world(0));
  world(0) = faced_cube({0, 0, 0});
  world(4) = faced_cube({12, 0, 0});
  scene->nbWorldObjects = 5;
  struct Case {
    int selected, want;
  } cases[] = {{4, 1}, {3, 2}, {1, 1}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    TearDown();
    SetUp();
    world(4) = faced_cube({12, 0, 0});
    scene->nbWorldObjects = 5;
    scene->SelectedObject = c.selected;
    DeleteWorldbyNum(*scene, 1);
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(scene->SelectedObject, c.want);
  }
  DeleteWorldbyNum(*scene, 9);
  DeleteWorldbyNum(*scene, -1);
  EXPECT_EQ(count(), 4);
}

TEST_F(EditObjects, DeleteWorldRemovesTheFlaggedAndMovesTheirTables) {
  CObject3D* keep = world(2);
  scene->WorldVisible[2] = 0;
  scene->WorldTags[2] = 77;
  // A link of world object 2 to 3 and one of 3 to 1: only the first names
  // a kept object on both ends.
  scene->nbLinks = 2;
  scene->Links[0] = QORLink();
  scene->Links[0].owner = 2, scene->Links[0].linked[0] = 3, scene->Links[0].count = 1, scene->Links[0].value = 1;
  scene->Links[1] = QORLink();
  scene->Links[1].owner = 3, scene->Links[1].linked[0] = 2, scene->Links[1].count = 1, scene->Links[1].value = 1;
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[0] = WorldObjectSelected[1] = WorldObjectSelected[3] = 1;
  DeleteWorld(*scene);
  ASSERT_EQ(count(), 1);
  EXPECT_EQ(world(0), keep);
  EXPECT_EQ(world(1), nullptr);
  EXPECT_EQ(scene->WorldVisible[0], 0);
  EXPECT_EQ(scene->WorldTags[0], 77);
  EXPECT_EQ(WorldObjectSelected[0], 0);
  EXPECT_EQ(TOGGLE_SELECTION, 0);
  // Both links named a removed object: the record owned by 3 goes, and
  // object 2's record (now 0) loses its child.
  ASSERT_EQ(scene->nbLinks, 1);
  EXPECT_EQ(scene->Links[0].owner, 0);
  EXPECT_EQ(scene->Links[0].count, 0);
}

TEST_F(EditObjects, DeleteSelectedChoosesTheNearestUnderItsNewNumber) {
  // The only world object standing exactly where object 2 stood is itself.
  scene->SelectedObject = 2;
  DeleteWorldSelected(*scene);
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(scene->SelectedObject, 2);
  // Added 0 at y 0; its nearest other is object 1 (y 3), numbered 0 after.
  TOGGLE_ADDED = 1;
  scene->SelectedObject = 0;
  DeleteAddedSelected(*scene);
  EXPECT_EQ(scene->nbAddedObjects, 3);
  EXPECT_EQ(scene->SelectedObject, 0);
  EXPECT_FLOAT_EQ(added(0)->Coo.y, 3);
  // The last world object goes: both selections end at -1.
  TOGGLE_ADDED = 0;
  for (int k = 0; k < 3; k++) scene->SelectedObject = 0, DeleteWorldSelected(*scene);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(scene->SelectedObject, -1);
  EXPECT_EQ(scene->PreviousSelectedObject, -1);
}

TEST_F(EditObjects, DeleteAmpoulesMovesTheLastLightIn) {
  C3DAPIBASE api;
  api.LightCount = 3;
  for (int k = 0; k < 3; k++) api.Lights[k].Range = float(k + 1);
  scene->RenderApi = &api;
  SelectedLight = 0;
  DeleteAmpoules(*scene);
  EXPECT_EQ(api.LightCount, 2);
  EXPECT_EQ(scene->nbLights, 2);
  EXPECT_FLOAT_EQ(api.Lights[0].Range, 3);
  SelectedLight = 5;
  DeleteAmpoules(*scene);
  EXPECT_EQ(api.LightCount, 2);
  SelectedLight = 0;
}

TEST(EditConfou, SameThreeVerticesInAnyOrder) {
  CObject3D* o = faced_cube({0, 0, 0});
  o->Faces[2].Init(o->Faces[0].n1, o->Faces[0].n2, o->Faces[0].n0);
  EXPECT_TRUE(confou(o, 0, 2));
  EXPECT_FALSE(confou(o, 0, 1));  // an edge only
  EXPECT_FALSE(confou(o, 0, 99));
  edit_words::Release(o);
}

}  // namespace

namespace {

// ---- interchange files against assimp ----

struct AssimpInfo {
  long vertices = -1, faces = -1;
  CVector lo{0, 0, 0}, hi{0, 0, 0};
};

bool assimp_info(const std::string& file, AssimpInfo& out) {
  const std::string cmd = "assimp info '" + file + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    std::sscanf(line, " Vertices: %ld", &out.vertices);
    std::sscanf(line, " Faces: %ld", &out.faces);
    std::sscanf(line, " Minimum point (%f %f %f)", &out.lo.x, &out.lo.y, &out.lo.z);
    std::sscanf(line, " Maximum point (%f %f %f)", &out.hi.x, &out.hi.y, &out.hi.z);
  }
  return pclose(p) == 0 && out.faces > 0;
}

// A generated mesh written as OBJ text, faces counter-clockwise from
// outside as the format has them.
void write_obj(CObject3D* o, const fs::path& p) {
  FILE* f = fopen(p.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "o gen\n");
  for (int v = 0; v < o->nVertices; v++)
    std::fprintf(f, "v %.6f %.6f %.6f\n", o->Vertices[v].Stok.x, o->Vertices[v].Stok.y, o->Vertices[v].Stok.z);
  for (int k = 0; k < o->nFaces; k++) std::fprintf(f, "f %d %d %d\n", o->Faces[k].n0 + 1, o->Faces[k].n2 + 1, o->Faces[k].n1 + 1);
  fclose(f);
}

TEST_F(EditImport, InterchangeFilesMatchAssimpsReading) {
  if (!qor_test::run("assimp version >/dev/null 2>&1")) QOR_SKIP_OR_FAIL("assimp-utils missing");
  CObject3D gen;
  gen.Tore(2, 0.5f, 12);
  write_obj(&gen, dir / "gen.obj");
  gen.Free();
  const std::string exported[] = {"sub/peer.obj", "sub/peer.3ds"};
  long objFaces = 0;
  for (const std::string& name : exported) {
    SCOPED_TRACE(name);
    const std::string path = (dir / name).string();
    ASSERT_TRUE(qor_test::run("assimp export '" + (dir / "gen.obj").string() + "' '" + path + "' >/dev/null 2>&1"));
    AssimpInfo want;
    ASSERT_TRUE(assimp_info(path, want));
    BASIC3D m;
    ASSERT_TRUE(m.Load(path.c_str())) << m.error;
    m.ComputeFrame(-1, 0);
    long vertices = 0, faces = 0;
    CVector lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    CMatrix id;
    id.Id();
    for (auto& mesh : m.meshes) {
      if (!mesh->object) continue;
      mesh->object->Apply(mesh->world, id);
      vertices += mesh->object->nVertices;
      faces += mesh->object->nFaces;
      for (int v = 0; v < mesh->object->nVertices; v++) {
        CVector p = mesh->object->Vertices[v].Stok;
        // assimp's 3DS reader turns the file's z-up frame to y-up.
        if (name.ends_with(".3ds")) p = {p.x, p.z, -p.y};
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
      }
    }
    EXPECT_EQ(vertices, want.vertices);
    EXPECT_EQ(faces, want.faces);
    if (name.ends_with(".obj")) objFaces = want.faces;
    edit_test::expect_near(lo, want.lo, 1e-5f, "minimum");
    edit_test::expect_near(hi, want.hi, 1e-5f, "maximum");
  }
  // The command path: the OBJ's mesh by its group name.
  run("IMPORT3D OPEN (sub/peer.obj)");
  run("IMPORT3D GET (gen)");
  run("IMPORT3D CLOSE");
  ASSERT_EQ(count(), 5);
  EXPECT_EQ(world(4)->nFaces, objFaces);
}

}  // namespace

namespace {

// Edits the package keeps: a created object, texture numbers, names, a
// conversion and a reflection plane survive a save and a load.
TEST_F(EditObjects, EditsSurviveThePackageWriter) {
  run("ADD CUBE 1 2 3");
  run("TEXTURE 5");
  run("SETNAMES EDITED");
  world(4)->Faces[0].tag2 = 1;
  run("FACES SETREFLECT 0 100");
  TOGGLE_ADDED = 1;
  scene->SelectedObject = 0;
  run("CONVERT TO WORLD");
  const std::string path = testing::TempDir() + "edit_objects_" + std::to_string(getpid()) + ".qor";
  ASSERT_EQ(scene->Save(path.c_str(), true, 0, false, 0), QOR_SAVE_OK);
  auto back = std::make_unique<QOR>();
  // A package without lighting answers false after reading everything: the
  // refusal text is what tells a refused package.
  back->Load(path.c_str(), nullptr, 0, 0);
  ASSERT_FALSE(back->LoadRefused()) << back->LoadError;
  std::remove(path.c_str());
  ASSERT_EQ(back->nbWorldObjects, scene->nbWorldObjects);
  ASSERT_EQ(back->nbAddedObjects, scene->nbAddedObjects);
  for (int i = 0; i < scene->nbWorldObjects; i++) {
    SCOPED_TRACE(i);
    CObject3D *a = world(i), *b = back->WorldObjects[i];
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->Name, a->Name);
    EXPECT_EQ(b->nFaces, a->nFaces);
    EXPECT_EQ(b->nPlanes, a->nPlanes);
    EXPECT_EQ(b->Status, a->Status);
    if (a->nFaces) {
      EXPECT_EQ(b->Faces[0].nT, a->Faces[0].nT);
    }
  }
  EXPECT_EQ(back->WorldObjects[4]->Faces[0].nT, 5);
  EXPECT_EQ(back->WorldObjects[4]->nPlanes, 1);
  back->Clean();
}

}  // namespace

namespace {

// Node rows move with their objects; an object without
// nodes arrives with an empty row.
TEST_F(EditObjects, DeletionMovesNodeRowsWithTheirObjects) {
  ASSERT_NE(scene->WorldNodes, nullptr);
  int marks[3] = {};
  CNode* fake[3];
  for (int k = 0; k < 3; k++) fake[k] = reinterpret_cast<CNode*>(&marks[k]);
  scene->WorldNoding[1] = 5;
  for (int k = 0; k < 5; k++) scene->WorldNodes[1][k] = fake[0];
  scene->WorldNoding[3] = 2;
  scene->WorldNodes[3][0] = fake[1], scene->WorldNodes[3][1] = fake[2];
  DeleteWorldbyNum(*scene, 1);
  EXPECT_EQ(scene->WorldNoding[1], 0);  // the former object 2
  for (int k = 0; k < 5; k++) EXPECT_EQ(scene->WorldNodes[1][k], nullptr);
  EXPECT_EQ(scene->WorldNoding[2], 2);
  EXPECT_EQ(scene->WorldNodes[2][0], fake[1]);
  EXPECT_EQ(scene->WorldNodes[2][1], fake[2]);
  EXPECT_EQ(scene->WorldNoding[3], 0);
  EXPECT_EQ(scene->WorldNodes[3][0], nullptr);
  scene->WorldNoding[2] = 0;
  scene->WorldNodes[2][0] = scene->WorldNodes[2][1] = nullptr;
}

}  // namespace

namespace {

TEST_F(EditObjects, MapperWorksOnTheTableInUse) {
  for (CObject3D* o : {world(1), added(1)})
    for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Map = {0.25f, 0.25f};
  TOGGLE_ADDED = 1;
  EXPECT_EQ(run("MAPPER SCALEY2"), 1);
  EXPECT_FLOAT_EQ(added(1)->Vertices[0].Map.y, 0.5f);
  EXPECT_FLOAT_EQ(world(1)->Vertices[0].Map.y, 0.25f);
  EXPECT_EQ(run("MAPPER SCALEYDIV2ANDHALF"), 1);
  EXPECT_FLOAT_EQ(added(1)->Vertices[0].Map.y, 0.75f);
  // The forms that run on end the line unknown; an unknown word does nothing.
  EXPECT_EQ(run("MAPPER CLOSE"), 0);
  EXPECT_EQ(run("MAPPER NOTHING"), 0);
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[1] = 1;
  const CVector2 before = added(1)->Vertices[0].Map;
  EXPECT_EQ(run("MAPPER THIS"), 0);
  EXPECT_FLOAT_EQ(added(1)->Vertices[0].Map.x, before.x);
  EXPECT_FLOAT_EQ(added(1)->Vertices[0].Map.y, before.y);
}

}  // namespace
