// Rule texts of added objects through their registry rows, the edit batch
// and SceneClean's selectors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "scene/builtins/builtins.h"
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

TEST_F(RuleTexts, SceneCleanSelectors) {
  scene->RenderApi = nullptr;  // no GPU objects in this scene
  call("SceneClean", Args().i(1).i(0).i(0).i(0).i(0));
  EXPECT_EQ(tag_preserve1, 1);
  EXPECT_EQ(tag_preserve2, 0);
  for (int f : scene->CleanFlags) EXPECT_EQ(f, 1);  // back to freeing all
  EXPECT_EQ(scene->SelectedObject, -1);
  EXPECT_EQ(scene->ComputeLighting, 0);
}

}  // namespace
