// The scene-editing command interpreter: word cutting, the numbered keys,
// the modified marks, and the kind and mode commands run through the edit
// batch.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "animation/tree.h"
#include "foundation/log.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/builtins/builtins.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "script/runtime/hooks.h"
#include "script/runtime/script_globals.h"
#include "tests/scene/builtins/builtin_args.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

std::vector<std::string> cut(const char* text) {
  EditWords w;
  const int n = str_parse_space2(text, w);
  EXPECT_EQ(n, w.count());
  return w.words;
}

TEST(EditWordsCut, SpacesParenthesesAndBounds) {
  using V = std::vector<std::string>;
  EXPECT_EQ(cut("SET  EXTERIOR"), (V{"SET", "", "EXTERIOR"}));
  EXPECT_EQ(cut("ALTER (1 2) X"), (V{"ALTER", "(1 2)", "X"}));
  EXPECT_EQ(cut("ALLEXTERIOR"), (V{"ALLEXTERIOR"}));
  EXPECT_EQ(cut(""), (V{""}));
  EXPECT_EQ(cut(" A"), (V{"", "A"}));
  EXPECT_EQ(cut("A B "), (V{"A", "B"}));
  // A word is cut at 127 characters; a piece over 256 ends the cutting.
  EXPECT_EQ(cut(("A " + std::string(200, 'w') + " B").c_str()), (V{"A", std::string(127, 'w'), "B"}));
  EXPECT_EQ(cut(("A " + std::string(300, 'w') + " B").c_str()), (V{"A"}));
  std::string many;
  for (int i = 0; i < 5000; i++) many += "x ";
  EXPECT_EQ(cut(many.c_str()).size(), 4096u);
  EditWords w;
  str_parse_space2("ONE", w);
  EXPECT_STREQ(w[2], "");  // a word the line lacks is empty
  EXPECT_STREQ(w[0], "");
}

// The key list (edit_keys.inc) against the keys as they were numbered when
// they were written out by hand: the 92 texts in number order, the
// undoable ranges and the step keys' numbers. Edit logs and scripts name
// keys by these numbers.
TEST(EditKeys, TheListKeepsEveryKeysNumber) {
  const char* const numbered[] = {
      "UNDO", "ADD CUBE", "ADD CYLINDER", "ADD TUNNEL", "ADD STAIRS1", "ADD STAIRS2", "ADD SPHERE", "ADD GRID",
      "ADD PRISM", "ADD ARC", "ADD SPHERETRI", "ADD ENVIRO", "ADD HALFPIPE", "ADD CONE", "ADD TORUS",
      "ADD DISK", "ADD DOME", "ADD OBJ1", "ADD OBJ2", "ADD OBJ3", "ADD OBJ4", "ADD VEGETAL", "BOOLEAN ADD",
      "BOOLEAN SUB", "OPTIMIZE", "MERGE", "MERGEADDED", "INVNORMALS", "CENTERED", "TESSELATE",
      "TESSELATEROUND", "TESSELATELENGTH", "TESSELATECOOMAP", "RTPATCH", "LINEAR", "DUPLICATE", "FACES DEL",
      "FACES TESSELATE", "FACES SET TEXTURE", "FACES SET REFLECTION", "FACES SET TEXTURE GROUND",
      "VERTICES MERGE SINGLE", "ROT X", "ROT Y", "ROT Z", "SCALE MUL", "DELETE", "SET POS1", "SET POS2",
      "SET POS3", "SET POS4", "GET POS1", "GET POS2", "GET POS3", "GET POS4", "APPLY", "TEXTURE",
      "REFLECTION RESET", "TAGS RESET", "IMPORT", "TPOSX", "TNEGX", "TPOSY", "TNEGY", "TPOSZ", "TNEGZ",
      "RPOSX", "RNEGX", "RPOSY", "RNEGY", "RPOSZ", "RNEGZ", "SPOSX", "SNEGX", "SPOSY", "SNEGY", "SPOSZ",
      "SNEGZ", "FACES SELECT", "VERTICES SELECT", "LIGHT SET", "LIGHT EDIT", "ADDED EDIT", "GREEN EDIT",
      "GHOST", "FULLBOOL", "NURBS", "NURBSLOW", "SETEMPTY", "SETPLAIN", "SETEXTERIOR", "ATTR"};
  struct Key {
    const char* text;
    int number;
    int undoable;
  };
  const Key listed[] = {
#define X(text, name, undoable) {text, edit_key::name, undoable},
#include "scene/edit/edit_keys.inc"
#undef X
  };
  ASSERT_EQ(std::size(listed), std::size(numbered));
  ASSERT_EQ(edit_key::COUNT, 92);
  const auto in = [](int n, int lo, int hi) { return n >= lo && n <= hi; };
  for (int n = 0; n < 92; n++) {
    const Key& k = listed[n];
    EXPECT_STREQ(k.text, numbered[n]) << n;
    EXPECT_EQ(k.number, n) << numbered[n];
    EXPECT_STREQ(script_strings[n], numbered[n]) << n;
    EXPECT_EQ(script_getIdstr(numbered[n]), n) << numbered[n];
    const bool undoable = in(n, 22, 30) || in(n, 34, 37) || in(n, 42, 46) || n == 55 || in(n, 60, 77) || n == 91;
    EXPECT_EQ(k.undoable, undoable ? 1 : 0) << numbered[n];
    EXPECT_EQ(test_undo_ok(n), k.undoable) << numbered[n];
  }
  EXPECT_EQ(script_strings[92], nullptr);
  // The twelve step keys, translations then rotations, each axis + then -.
  EXPECT_EQ(edit_key::TPOSX, 60);
  EXPECT_EQ(edit_key::RPOSX, 66);
  EXPECT_EQ(edit_key::RNEGZ, 71);
}

TEST(EditKeys, NumbersUndoAndNames) {
  int keys = 0;
  while (script_strings[keys]) keys++;
  EXPECT_EQ(keys, 92);
  EXPECT_EQ(script_getIdstr("UNDO"), 0);
  EXPECT_EQ(script_getIdstr("BOOLEAN ADD"), 22);
  EXPECT_EQ(script_getIdstr("ATTR"), 91);
  EXPECT_EQ(script_getIdstr("ADD"), -666);
  EXPECT_EQ(script_getIdstr("undo"), -666);
  // Both ends of every undoable range.
  const std::vector<std::pair<int, int>> undo = {{-666, 0}, {1, 0},  {21, 0}, {22, 1}, {30, 1}, {31, 0},
                                                 {33, 0},   {34, 1}, {37, 1}, {38, 0}, {41, 0}, {42, 1},
                                                 {46, 1},   {47, 0}, {54, 0}, {55, 1}, {56, 0}, {59, 0},
                                                 {60, 1},   {77, 1}, {78, 0}, {90, 0}, {91, 1}, {92, 0}};
  for (auto [n, ok] : undo) EXPECT_EQ(test_undo_ok(n), ok) << n;
  const std::vector<std::pair<std::string, std::string>> form = {
      {"A_LEVEL", "A_level"}, {"Hello", "hello"}, {"l_hand", "L_hand"}, {"x", "x"}, {"", ""}};
  for (auto [in, out] : form) {
    std::string s = in;
    FORM(s.data());
    EXPECT_EQ(s, out);
  }
  char up[] = "a1b_z";
  MAJ(up);
  EXPECT_STREQ(up, "A1B_Z");
}

// A triangle whose winding tells whether it was turned over.
CObject3D* triangle(int status) {
  auto* o = new CObject3D();
  o->Init(3, 1);
  o->Faces[0].Init(0, 1, 2);
  o->SetFaces();
  o->Status = status;
  return o;
}

class EditCommands : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    scene = std::make_unique<QOR>();
    for (int i = 0; i < 5; i++) {
      scene->WorldObjects[i] = triangle(1);
      scene->AddedObjects[i] = triangle(0);
    }
    scene->nbWorldObjects = scene->nbAddedObjects = 5;
    scene->SelectedObject = 0;
    saved = ActualScene;
    ActualScene = scene.get();
    TOGGLE_ADDED = TOGGLE_SELECTION = 0;
    std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
    for (int i = 0; i < 5; i++) world(i)->Modified = added(i)->Modified = 0;
  }
  void TearDown() override {
    ActualScene = saved;
    for (int i = 0; i < 5; i++) {
      for (CObject3D** o : {&scene->WorldObjects[i], &scene->AddedObjects[i]}) {
        if (!*o) continue;
        (*o)->Free();
        delete *o;
        *o = nullptr;
      }
      delete scene->WorldTrees[i];
      scene->WorldTrees[i] = nullptr;
    }
    scene->nbWorldObjects = scene->nbAddedObjects = 0;
    TOGGLE_ADDED = TOGGLE_SELECTION = 0;
    std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
    call("GenScriptClean", Args());
  }
  int run(const char* line) {
    char buf[256];
    std::strncpy(buf, line, sizeof buf - 1);
    buf[sizeof buf - 1] = 0;
    return script_command(buf, scene.get());
  }
  // Runs lines as a script does: through the edit batch.
  void batch(const char* lines) {
    call("GenScriptClean", Args());
    call("GenScriptAdd", Args().t(lines));
    call("GenScriptDo", Args());
  }
  CObject3D* world(int i) { return scene->WorldObjects[i]; }
  CObject3D* added(int i) { return scene->AddedObjects[i]; }
  static bool turned(const CObject3D* o) { return o->Faces[0].n1 == 2; }
  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(EditCommands, EveryLineMarksItsTargets) {
  TOGGLE_SELECTION = 1;
  for (int i : {0, 2, 4}) WorldObjectSelected[i] = 1;
  WorldObjectSelected[7] = 1;  // past the table: no object
  EXPECT_EQ(run("NO SUCH COMMAND"), 0);
  for (int i = 0; i < 5; i++) EXPECT_EQ(world(i)->Modified, i % 2 == 0 ? 1 : 0) << i;
  for (int i = 0; i < 5; i++) EXPECT_EQ(added(i)->Modified, 0);
  TOGGLE_SELECTION = 0;
  TOGGLE_ADDED = 1;
  scene->SelectedObject = 3;
  EXPECT_EQ(run(""), 0);
  EXPECT_EQ(added(3)->Modified, 1);
  scene->SelectedObject = 5;  // outside the table: nothing to mark
  added(4)->Modified = 0;
  run("X");
  EXPECT_EQ(added(4)->Modified, 0);
}

TEST_F(EditCommands, KindChangesTurnFacesBetweenEmptyAndSolid) {
  world(0)->Status = 2;
  batch("SET PLAIN");
  EXPECT_EQ(world(0)->Status, 1);
  EXPECT_FALSE(turned(world(0)));
  batch("SET EMPTY");
  EXPECT_EQ(world(0)->Status, 0);
  EXPECT_TRUE(turned(world(0)));
  batch("SETEMPTY");
  EXPECT_TRUE(turned(world(0)));  // still once
  batch("SETEXTERIOR\r");        // the cleaning drops the carriage return
  EXPECT_EQ(world(0)->Status, 2);
  EXPECT_FALSE(turned(world(0)));
  EXPECT_EQ(run("set exterior"), 0);  // command words are capitals
  EXPECT_EQ(run("SET  EXTERIOR"), 0);  // word 2 is empty
  // Added objects keep faces and status; the shadow bit stays.
  TOGGLE_ADDED = 1;
  scene->SelectedObject = 1;
  added(1)->Attribut = 13;
  EXPECT_EQ(run("SET EXTERIOR"), 1);
  EXPECT_EQ(added(1)->Attribut, 10);
  EXPECT_EQ(added(1)->Status, 0);
  EXPECT_FALSE(turned(added(1)));
  // Multiple selection: the selected objects of the active table.
  TOGGLE_ADDED = 0;
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[1] = WorldObjectSelected[3] = 1;
  EXPECT_EQ(run("SETEMPTY"), 1);
  for (int i = 1; i < 5; i++) EXPECT_EQ(turned(world(i)), i == 1 || i == 3) << i;
}

TEST_F(EditCommands, AllExteriorTurnsTheEmptyWorldObjectsOnly) {
  world(1)->Status = 0;
  world(3)->Status = 0;
  TOGGLE_ADDED = TOGGLE_SELECTION = 1;
  EXPECT_EQ(run("ALLEXTERIOR"), 1);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(world(i)->Status, 2);
    EXPECT_EQ(world(i)->Modified, 1);
    EXPECT_EQ(turned(world(i)), i == 1 || i == 3) << i;
    EXPECT_EQ(added(i)->Status, 0);
  }
}

TEST_F(EditCommands, MetaballMarksContinueAndAskARebuild) {
  CALC_METABALLS = 0;
  scene->SelectedObject = -1;
  EXPECT_EQ(run("METABALLS POSITIVE"), 0);  // continues, then unknown
  EXPECT_EQ(CALC_METABALLS, 1);
  scene->SelectedObject = 2;
  run("METABALLS NEGATIVE");
  EXPECT_EQ(world(2)->Status, 667);
  EXPECT_FALSE(turned(world(2)));
  run("METABALLS POSITIVE");
  EXPECT_EQ(world(2)->Status, 666);
}

TEST_F(EditCommands, ModesAndGenerationParameters) {
  WorldObjectSelected[9] = 1;
  EXPECT_EQ(run("TOGGLE SELECTION"), 1);
  EXPECT_EQ(TOGGLE_SELECTION, 1);
  EXPECT_EQ(WorldObjectSelected[9], 0);
  WorldObjectSelected[9] = 1;
  run("TOGGLE SELECTION");
  EXPECT_EQ(TOGGLE_SELECTION, 0);
  EXPECT_EQ(WorldObjectSelected[9], 0);  // cleared both ways
  TOGGLE_ADDED = 3;
  run("TOGGLE ADDED");
  EXPECT_EQ(TOGGLE_ADDED, 0);  // its low bit was set
  run("TOGGLE ADDED");
  EXPECT_EQ(TOGGLE_ADDED, 1);
  EXPECT_EQ(run("TOGGLE NOTHING"), 1);
  EXPECT_EQ(TOGGLE_ADDED, 1);
  // SETSEL without a word 2 still resets the selection state.
  scene->FaceSelectionMode = scene->VertexSelectionMode = 1;
  scene->SelectedObject = scene->PreviousSelectedObject = 4;
  WorldObjectSelected[2] = 1;
  EXPECT_EQ(run("SETSEL"), 1);
  EXPECT_EQ(scene->FaceSelectionMode + scene->VertexSelectionMode, 0);
  EXPECT_EQ(scene->SelectedObject, 0);
  EXPECT_EQ(scene->PreviousSelectedObject, 0);
  EXPECT_EQ(WorldObjectSelected[2], 0);
  EXPECT_EQ(TOGGLE_ADDED, 1);
  run("SETSEL WORLD");
  EXPECT_EQ(TOGGLE_ADDED, 0);
  run("SETSEL SELECTION");
  EXPECT_EQ(TOGGLE_SELECTION, 1);
  run("SETSEL ADDED");
  EXPECT_EQ(TOGGLE_ADDED + 2 * TOGGLE_SELECTION, 1);
  // The generation parameters last for one batch.
  EXPECT_EQ(run("POS3"), 1);
  EXPECT_EQ(run("STYLE2"), 1);
  EXPECT_EQ(PGActif.position, 2);
  EXPECT_EQ(PGActif.style, 1);
  call("GenScriptClean", Args());
  EXPECT_EQ(PGActif.position + PGActif.style, 0);
  run("POS2");
  call("GenScriptDo", Args());
  EXPECT_EQ(PGActif.position, 0);
  EXPECT_EQ(run("TOPOLOGIZE"), 1);
  EXPECT_EQ(run("FIT SELECTED"), 0);
}

// A chain of n nodes named after `names`.
CTree* chain(const std::vector<const char*>& names) {
  auto* t = new CTree();
  CNode* parent = nullptr;
  for (int id = 0; id < int(names.size()); id++) {
    auto* n = new CNode(parent, id);
    std::strncpy(n->name, names[size_t(id)], sizeof n->name - 1);
    if (parent) parent->Add(n);
    else t->root = n;
    parent = n;
  }
  return t;
}

TEST_F(EditCommands, RenameNodeInTreesOfTheSameSize) {
  scene->WorldTrees[0] = chain({"root", "l_hand"});
  scene->WorldTrees[1] = chain({"L_HAND", "arm"});
  scene->WorldTrees[2] = chain({"a", "L_Hand", "b"});  // another size
  EXPECT_EQ(run("RENAME NODE l_hand R_HAND"), 1);
  auto name = [&](int wo, int id) {
    CNode* n = nullptr;
    scene->WorldTrees[wo]->GetNodeById(scene->WorldTrees[wo]->root, &n, id);
    return std::string(n ? n->name : "?");
  };
  EXPECT_EQ(name(0, 1), "R_hand");
  EXPECT_EQ(name(1, 0), "R_hand");
  EXPECT_EQ(name(1, 1), "arm");
  EXPECT_EQ(name(2, 1), "L_Hand");
  // A new name longer than a node holds is cut.
  run(("RENAME NODE R_HAND " + std::string(60, 'Q')).c_str());
  EXPECT_EQ(name(0, 1), std::string(TREE_NAME_SIZE - 1, 'q'));
  // The current object has no tree: nothing changes.
  scene->SelectedObject = 3;
  EXPECT_EQ(run("RENAME NODE arm leg"), 1);
  EXPECT_EQ(name(1, 1), "arm");
}

TEST_F(EditCommands, LightColoursComeStraightFromTheWords) {
  scene->AmbientColor.Init(9, 9, 9, 7);
  EXPECT_EQ(run("AMBIENT 0.2 0.3 0.4"), 1);
  EXPECT_FLOAT_EQ(scene->AmbientColor.x, 0.2f);
  EXPECT_FLOAT_EQ(scene->AmbientColor.y, 0.3f);
  EXPECT_FLOAT_EQ(scene->AmbientColor.z, 0.4f);
  EXPECT_FLOAT_EQ(scene->AmbientColor.w, 7.0f);
  scene->DaylightColor.Init(0.5f, 0.5f, 0.5f, 1);
  run("DAYLIGHT 1");  // only red has a word
  EXPECT_FLOAT_EQ(scene->DaylightColor.x, 1.0f);
  EXPECT_FLOAT_EQ(scene->DaylightColor.y, 0.5f);
  run("DAYLIGHT x -2 ");  // a word that is no number keeps its component
  EXPECT_FLOAT_EQ(scene->DaylightColor.x, 1.0f);
  EXPECT_FLOAT_EQ(scene->DaylightColor.y, -2.0f);
  run("AMBIENTINTERIOR 0.1 0.2 0.3");
  EXPECT_FLOAT_EQ(scene->InteriorColor.z, 0.3f);
  run("DAYLIGHTVECTOR 4 5 6");
  EXPECT_FLOAT_EQ(scene->SunDirection.y, 5.0f);
  scene->LightColor.Init(1.0f, 0.85f, 0.3f, 0.0f);
  EXPECT_EQ(run("LIGHTCOLOR 0.5 zz 0.25"), 1);
  EXPECT_FLOAT_EQ(scene->LightColor.x, 0.5f);
  EXPECT_FLOAT_EQ(scene->LightColor.y, 0.85f);
  EXPECT_FLOAT_EQ(scene->LightColor.z, 0.25f);
  EXPECT_FLOAT_EQ(scene->LightColor.w, 0.0f);
}

TEST_F(EditCommands, LinksBetweenAddedObjects) {
  auto children = [&](int parent) {
    std::vector<int> out;
    for (int r = 0; r < scene->nbLinks; r++)
      if (scene->Links[r].owner == parent)
        for (int c = 0; c < scene->Links[r].count; c++) out.push_back(scene->Links[r].linked[c]);
    return out;
  };
  EXPECT_EQ(run("LINK X 3 5 Y 0 2 0"), 1);
  run("LINK X 3 5 Y 0 2 0");
  ASSERT_EQ(children(3), std::vector<int>{5});
  EXPECT_FLOAT_EQ(scene->Links[0].offsets[0].y, 2.0f);
  run("LINK  3 4  1 1 1");  // words 2 and 5 are not read, empty ones included
  EXPECT_EQ(children(3), (std::vector<int>{5, 4}));
  EXPECT_EQ(run("UNLINK X 3 5"), 1);
  EXPECT_EQ(children(3), std::vector<int>{4});
  run("UNLINK X 3 4");
  EXPECT_EQ(scene->nbLinks, 0);  // the record went with its last child
  run("LINK X 2 1 Y 0 0 0");
  run("LINK X 2 3 Y 0 0 0");
  run("UNLINK X 2 -1");
  EXPECT_TRUE(children(2).empty());
  // Numbers the 16-bit table cannot hold would name other objects (65538
  // as 2): such lines link and unlink nothing.
  run("LINK X 2 1 Y 0 0 0");
  // A number past the int range refuses the whole line (0).
  for (const char* line : {"LINK X 2 65538 Y 0 0 0", "LINK X 65538 1", "LINK X 99999999999 1", "UNLINK X 65538 1",
                           "UNLINK X 2 -2147483648"}) {
    EXPECT_EQ(run(line), std::strstr(line, "99999999999") ? 0 : 1) << line;
    EXPECT_EQ(children(2), std::vector<int>{1}) << line;
    EXPECT_EQ(scene->nbLinks, 1) << line;
  }
}

// A line of no command is refused once with its reason; a line that a
// command took or let continue, and an empty line, say nothing.
std::vector<std::string> logged;
TEST_F(EditCommands, LinesOfNoCommandAreRefusedOnce) {
  qor::set_log_sink([](const char*, qor::LogLevel, const char* line) { logged.push_back(line); });
  logged.clear();
  EXPECT_EQ(run("NOTACOMMAND 0.5"), 0);
  EXPECT_EQ(run("NOTACOMMAND 0.5"), 0);
  run("FIT SELECTED");
  run("METABALLS NEGATIVE");
  run("");
  run("POS1");
  qor::set_log_sink(nullptr);
  EXPECT_EQ(logged, std::vector<std::string>{"edit command refused: \"NOTACOMMAND 0.5\": NOTACOMMAND is no edit command"});
}

TEST_F(EditCommands, AddedObjectSwitches) {
  added(0)->Env = 0;
  EXPECT_EQ(run("SETENVMAPPING"), 1);
  EXPECT_EQ(added(0)->Env, 0);  // world objects are active: nothing
  TOGGLE_ADDED = 1;
  run("SETENVMAPPING");
  EXPECT_EQ(added(0)->Env, 1);
  EXPECT_EQ(added(0)->Modified, 1);
  added(0)->Attribut = 6;
  run("SETDONOTCASTSHADOW");
  EXPECT_EQ(added(0)->Attribut, 10);
  run("SETCASTSHADOW");
  EXPECT_EQ(added(0)->Attribut, 2);
  // Under multiple selection a marker object named TAG keeps its status.
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[1] = WorldObjectSelected[2] = 1;
  std::strcpy(added(2)->Name, "TAG");
  added(1)->Env = added(2)->Env = 1;
  run("SETGLASS");
  EXPECT_EQ(added(1)->Status, 4);
  EXPECT_EQ(added(1)->Env, 0);
  EXPECT_EQ(added(2)->Status, 0);
  EXPECT_EQ(added(2)->Env, 1);
  run("SETNONGLASS");
  EXPECT_EQ(added(1)->Status, 0);
  // WOS flips one flag, and twice leaves it as it was.
  EXPECT_EQ(run("WOS 3"), 1);
  EXPECT_EQ(WorldObjectSelected[3], 1);
  run("WOS 3");
  EXPECT_EQ(WorldObjectSelected[3], 0);
  run("WOS 9");  // past the table
  EXPECT_EQ(WorldObjectSelected[9], 0);
}

// A square of 4 vertices and 2 faces of textures 5 and 7.
CObject3D* square() {
  auto* o = new CObject3D();
  o->Init(4, 2);
  const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; i++) o->Vertices[i].Stok = CVector{xy[i][0], xy[i][1], 0};
  o->Faces[0].Init(0, 1, 2);
  o->Faces[1].Init(0, 2, 3);
  o->Faces[0].nT = 5;
  o->Faces[1].nT = 7;
  o->SetFaces();
  std::strcpy(o->Name, "square");
  return o;
}

TEST_F(EditCommands, CreateFaceFromOwnAndPreviousVertices) {
  for (int i : {0, 1}) {
    world(i)->Free();
    delete world(i);
    scene->WorldObjects[i] = square();
  }
  world(0)->Coo = CVector{10, 2, -3};
  world(0)->Rot = CVector{0, 90, 30};
  world(0)->Status = 2;
  world(1)->Coo = CVector{-4, 1, 6};
  world(1)->Rot = CVector{45, 0, 0};
  scene->SelectedObject = 0;
  scene->PreviousSelectedObject = 1;
  EXPECT_EQ(run("CREATEFACE 0 1 2"), 1);
  CObject3D* o = world(0);
  ASSERT_EQ(o->nVertices, 4);
  ASSERT_EQ(o->nFaces, 3);
  EXPECT_EQ(o->Faces[2].n0 + o->Faces[2].n1 * 10 + o->Faces[2].n2 * 100, 210);
  EXPECT_EQ(o->Faces[2].nT, 7);
  EXPECT_EQ(o->Status, 2);
  EXPECT_STREQ(o->Name, "square");
  // Vertex 0 of the previous object, where it stands in the world, in the
  // current object's own frame.
  run("CREATEFACE 0 1 -1");
  o = world(0);
  ASSERT_EQ(o->nVertices, 5);
  EXPECT_EQ(o->Faces[3].n2, 4);
  o->Calculate();
  world(1)->Calculate();
  const CVector got = o->Vertices[4].Calc, want = world(1)->Vertices[0].Calc;
  EXPECT_NEAR(got.x, want.x, 1e-4);
  EXPECT_NEAR(got.y, want.y, 1e-4);
  EXPECT_NEAR(got.z, want.z, 1e-4);
  // A corner that no object has changes nothing.
  for (const char* bad : {"CREATEFACE 0 1 9", "CREATEFACE 0 1 -5", "CREATEFACE 0 1 -2147483648",
                          "CREATEFACE 0 1 -99999999999", "CREATEFACE 0 1 2147483647"}) {
    run(bad);
    EXPECT_EQ(world(0), o) << bad;
  }
  scene->PreviousSelectedObject = -1;
  run("CREATEFACE 0 1 -1");
  EXPECT_EQ(world(0), o);
  EXPECT_EQ(o->nFaces, 4);
}

}  // namespace
