// Rule texts of added objects through their registry rows, the edit batch
// and SceneClean's selectors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "script/compiler/fault.h"
#include "script/runtime/hooks.h"
#include "script/runtime/script_globals.h"
#include "tests/scene/builtins/builtin_args.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

class RuleTexts : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    scene = std::make_unique<QOR>();
    for (int i = 0; i < 3; i++) scene->AddedObjects[i] = new CObject3D();
    scene->nbAddedObjects = 3;
    saved = ActualScene;
    ActualScene = scene.get();
    ScriptRuleTextsReset();
  }
  void TearDown() override {
    ActualScene = saved;
    for (int i = 0; i < 3; i++) {
      if (!scene->AddedObjects[i]) continue;  // freed by a clean
      std::free(scene->AddedObjects[i]->AnimString);
      scene->AddedObjects[i]->AnimString = nullptr;
      delete scene->AddedObjects[i];
      scene->AddedObjects[i] = nullptr;
    }
    scene->nbAddedObjects = 0;
    ScriptRuleTextsReset();
    ScriptFaultReset();
  }
  void text(int n, const char* t) {
    std::free(scene->AddedObjects[n]->AnimString);
    scene->AddedObjects[n]->AnimString = strdup(t);
  }
  int select(int n, const char* t) {
    text(n, t);
    call("setScriptAdded", Args().i(n));
    return call("getNbLine", Args());
  }
  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(RuleTexts, SelectionAndLines) {
  EXPECT_EQ(call("getNbLine", Args()), -1);
  EXPECT_EQ(select(0, "a\nb\nc"), 3);
  EXPECT_EQ(select(0, "a\nb\nc\n"), 3);
  text(1, "x");
  call("setScriptAdded", Args().i(1));  // one character: the selection stays
  EXPECT_EQ(call("getNbLine", Args()), 3);
  call("setScriptAdded", Args().i(99));
  EXPECT_EQ(call("getNbLine", Args()), 3);
  EXPECT_EQ(call("setLine", Args().i(3)), 0);
  EXPECT_EQ(call("testString", Args().t("a")), 0);
  EXPECT_EQ(call("setLine", Args().i(0)), 1);
  EXPECT_EQ(call("testString", Args().t("a")), 1);
  EXPECT_EQ(call("setLine", Args().i(-1)), 0);
  // A line over 256 characters ends the text.
  EXPECT_EQ(select(2, ("ok\n" + std::string(300, 'z') + "\nafter").c_str()), 1);
}

TEST_F(RuleTexts, RulesAgainstTheirGrammar) {
  call("resetConditions", Args());
  call("resetActions", Args());
  EXPECT_EQ(call("addCondition", Args().t("NEAR")), 1);
  EXPECT_EQ(call("addCondition", Args().t("CLICK")), 2);
  EXPECT_EQ(call("addAction", Args().i(9).t("OPEN")), 1);
  struct Case {
    const char* line;
    int want;
  } cases[] = {
      {"NEAR CLICK:OPEN", 1},  {"NEAR CLICK:SHUT", 9}, {"NEAR DOOR:OPEN", 0}, {"NEAR  CLICK:OPEN", 0},
      {":OPEN", 1},            {" :OPEN", 0},          {"NEAR :OPEN", 1},     {"NEAR CLICK", -1},
      {"NE\tAR:OPEN", 0},
  };
  for (const Case& c : cases) {
    select(0, c.line);
    call("setLine", Args().i(0));
    EXPECT_EQ(call("testCase", Args()), c.want) << c.line;
    // The line is now its condition part: a second split finds no ':'.
    EXPECT_EQ(call("testStringAction", Args().t("OPEN")), 0) << c.line;
  }
  select(0, "INIT NEAR:OPEN");
  call("setLine", Args().i(0));
  EXPECT_EQ(call("testInit", Args()), -1);  // the action part names OPEN
  select(0, "INIT:SHUT");
  call("setLine", Args().i(0));
  EXPECT_EQ(call("testInit", Args()), 9);
  select(0, "NEAR:SHUT");
  call("setLine", Args().i(0));
  EXPECT_EQ(call("testInit", Args()), -1);
  for (int i = 2; i < 32; i++) call("addCondition", Args().t("W"));
  EXPECT_EQ(call("addCondition", Args().t("W33")), -1);
  for (int i = 1; i < 32; i++) call("addAction", Args().i(i).t("A"));
  EXPECT_EQ(call("addAction", Args().i(5).t("A33")), -1);
}

// testCase on seeded rule lines against a python3 reading of the rule
// grammar: words split at single spaces (a trailing space ends the last
// word), each cleaned and matched whole; the last registered action the
// action part does not contain gives its code.
TEST_F(RuleTexts, SeededRulesAgainstAPythonReading) {
  static const char* const kPython =
      "import sys\n"
      "conds = [\"NEAR\", \"CLICK\", \"KEY\"]\n"
      "acts = [(\"OPEN\", 9), (\"SHUT\", 4)]\n"
      "def has(t, p): return t != \"\" and p in t\n"
      "def case(line):\n"
      "  line = line.replace(\"\\t\", \" \").replace(\"\\r\", \"\")\n"
      "  if \":\" not in line: return -1\n"
      "  cond, act = line.split(\":\", 1)\n"
      "  words = cond.split(\" \")\n"
      "  if words[-1] == \"\": words.pop()\n"
      "  for w in words:\n"
      "    if w.strip(\" \\t\\r\\n\") not in conds: return 0\n"
      "  r = 1\n"
      "  for a, code in acts:\n"
      "    if not has(act, a): r = code\n"
      "  return r\n"
      "for l in open(sys.argv[1], newline=\"\"):\n"
      "  print(case(l[:-1]))\n";
  call("resetConditions", Args());
  call("resetActions", Args());
  char near[] = "NEAR", click[] = "CLICK", key[] = "KEY", open_[] = "OPEN", shut[] = "SHUT";
  call("addCondition", Args().t(near));
  call("addCondition", Args().t(click));
  call("addCondition", Args().t(key));
  call("addAction", Args().i(9).t(open_));
  call("addAction", Args().i(4).t(shut));
  const char* words[] = {"NEAR", "CLICK", "KEY", "DOOR", "", "NE\tAR"};
  const char* actions[] = {"OPEN", "SHUT", "OPEN SHUT", "", "xOPENx", " SHUT\r", "open"};
  uint32_t seed = 2024;
  auto next = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  std::vector<std::string> lines;
  while (lines.size() < 300) {
    std::string l = next(4) == 0 ? " " : "";
    const uint32_t n = next(4);
    for (uint32_t w = 0; w < n; w++) l += std::string(w ? (next(5) == 0 ? "  " : " ") : "") + words[next(6)];
    if (next(3) == 0) l += " ";
    if (next(8) != 0) l += std::string(":") + actions[next(7)];
    if (l.size() >= 2) lines.push_back(l);
  }
  const std::string prog = testing::TempDir() + "rules.py", input = testing::TempDir() + "rules.txt";
  std::ofstream(prog) << kPython;
  {
    std::ofstream in(input, std::ios::binary);
    for (const std::string& l : lines) in << l << "\n";
  }
  std::vector<int> want;
  FILE* f = popen(("python3 " + prog + " " + input).c_str(), "r");
  int v = 0;
  while (f && std::fscanf(f, "%d", &v) == 1) want.push_back(v);
  if (f) pclose(f);
  ASSERT_EQ(want.size(), lines.size());
  for (size_t i = 0; i < lines.size(); i++) {
    select(0, lines[i].c_str());
    call("setLine", Args().i(0));
    EXPECT_EQ(call("testCase", Args()), want[i]) << "[" << lines[i] << "]";
  }
}

TEST_F(RuleTexts, LabelsPartsAndCleaning) {
  EXPECT_EQ(select(0, "start\n[END]\nmore [END] words"), 3);
  EXPECT_EQ(call("gotoLabel", Args().t("END")), 1);
  EXPECT_EQ(call("gotoLabel", Args().t("NONE")), 3);
  EXPECT_EQ(call("testString", Args().t("start")), 0);  // no current line
  select(0, "a b:c d");
  call("setLine", Args().i(0));
  char cond[8] = "", act[3] = "";
  call("getStringsActionCondition", Args().t(cond, sizeof cond).t(act, sizeof act));
  EXPECT_STREQ(cond, "a b");
  EXPECT_STREQ(act, "c ");  // cut at its capacity
  EXPECT_NE(SCRIPT_RUNTIME_ERROR.load(), nullptr);
  EXPECT_EQ(call("testStringCondition", Args().t("a")), 1);
  select(0, "no colon");
  call("setLine", Args().i(0));
  char act2[8] = "";
  call("getStringsActionCondition", Args().t(cond, sizeof cond).t(act2, sizeof act2));
  EXPECT_STREQ(cond, "no colo");
  EXPECT_STREQ(act2, "NONE");
  char messy[] = "a \tb\n c\r";
  call("strClean", Args().t(messy, sizeof messy));
  EXPECT_STREQ(messy, "abc");
  text(2, "has a word");
  EXPECT_EQ(call("testStringScript", Args().i(2).t("word")), 1);
  EXPECT_EQ(call("testStringScript", Args().i(7).t("word")), 0);
}

TEST_F(RuleTexts, TheBatchSplitsAndRefusesWhatItCannotHold) {
  call("GenScriptClean", Args());
  EXPECT_EQ(call("GenScriptAdd", Args().t("first\n\n\tthird")), 0);
  ASSERT_EQ(ScriptBatchLines(), 2);
  EXPECT_STREQ(ScriptBatchLine(0), "first");
  EXPECT_STREQ(ScriptBatchLine(1), "third");
  call("GenScriptAdd", Args().t("  spaced"));
  EXPECT_STREQ(ScriptBatchLine(2), "  spaced");
  call("GenScriptAdd", Args().t(""));
  EXPECT_STREQ(ScriptBatchLine(3), "");
  const std::string long_line(128, 'L');
  EXPECT_EQ(call("GenScriptAdd", Args().t(long_line.c_str())), -1);
  EXPECT_EQ(ScriptBatchLines(), 4);
  for (int i = 4; i < 512; i++) call("GenScriptAdd", Args().t("x"));
  EXPECT_EQ(call("GenScriptAdd", Args().t("x")), -1);
  EXPECT_EQ(ScriptBatchLines(), 512);
  // Each batch line goes to the command language.
  static std::vector<std::string> ran;
  ran.clear();
  auto saved_cmd = ScriptEditCommand;
  ScriptEditCommand = [](const char* line, QOR&) { ran.push_back(line); };
  call("GenScriptClean", Args());
  call("GenScriptAdd", Args().t("MOVE 1\nSCALE 2"));
  LEVELEDIT_TIME_DT = 5;
  call("GenScriptDo", Args());
  call("GenScriptDo", Args());
  EXPECT_EQ(ran, (std::vector<std::string>{"MOVE 1", "SCALE 2", "MOVE 1", "SCALE 2"}));
  EXPECT_EQ(LEVELEDIT_TIME_DT, 1.0f);
  ScriptEditCommand = saved_cmd;
  call("GenScriptClean", Args());
}

// A batch that adds an object to a secondary scene groups it by that
// scene's lights, and the render API's lights are its own again afterwards.
TEST_F(RuleTexts, ABatchRunOnASecondarySceneBoxesItsNewObjects) {
  static QOR* target;
  target = scene.get();
  scene->nbLights = 2;
  scene->Lights[0].Position = CVector{1, 0, 0};
  scene->Lights[1].Position = CVector{0, 5, 0};
  const int api_lights = Render.LightCount;
  Render.LightCount = 7;
  auto saved_cmd = ScriptEditCommand;
  ScriptEditCommand = [](const char*, QOR&) {
    target->AddedObjects[target->nbAddedObjects++] = new CObject3D();
  };
  call("GenScriptClean", Args());
  call("GenScriptAdd", Args().t("ADD"));
  call("GenScriptDo", Args());
  ScriptEditCommand = saved_cmd;
  call("GenScriptClean", Args());
  ASSERT_EQ(scene->nbAddedObjects, 4);
  EXPECT_EQ(scene->LightListCounts[3], 2);
  EXPECT_EQ(scene->LightLists[3][0], 0);  // the nearer light first
  EXPECT_EQ(Render.LightCount, 7);
  Render.LightCount = api_lights;
  delete scene->AddedObjects[3];
  scene->AddedObjects[3] = nullptr;
  scene->nbAddedObjects = 3;
}

TEST_F(RuleTexts, SceneCleanSelectors) {
  scene->RenderApi = nullptr;  // no GPU objects in this scene
  scene->ShadowBaking = 1;
  call("SceneClean", Args().i(1).i(0).i(0).i(0).i(0));
  EXPECT_EQ(scene->ShadowBaking, 0);
  EXPECT_EQ(tag_preserve1, 1);
  EXPECT_EQ(tag_preserve2, 0);
  for (int f : scene->CleanFlags) EXPECT_EQ(f, 1);  // back to freeing all
  EXPECT_EQ(scene->SelectedObject, -1);
  EXPECT_EQ(scene->ComputeLighting, 0);
}

}  // namespace
