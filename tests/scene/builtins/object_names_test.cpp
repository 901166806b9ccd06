// Names, tags and text fields through the registry rows: searches with the
// cursor, name copies bounded by the script's text, the tag tables, and
// the field reading and rewriting rules with their refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/scene/builtins/builtin_args.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

class Names : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    scene = std::make_unique<QOR>();
    const char* world[] = {"door", "wall", "door", "", "door"};
    for (int i = 0; i < 5; i++) {
      scene->WorldObjects[i] = new CObject3D();
      qor::str_copy(scene->WorldObjects[i]->Name, world[i]);
      scene->WorldObjects[i]->M.Id();
    }
    scene->WorldObjects[3]->Name[0] = '\0';
    for (int i = 0; i < 2; i++) {
      scene->AddedObjects[i] = new CObject3D();
      qor::str_copy(scene->AddedObjects[i]->Name, i ? "lamp" : "chair");
      scene->AddedObjects[i]->M.Id();
    }
    scene->nbWorldObjects = 5;
    scene->nbAddedObjects = 2;
    saved = ActualScene;
    ActualScene = scene.get();
  }
  void TearDown() override {
    ActualScene = saved;
    for (int i = 0; i < 5; i++) delete scene->WorldObjects[i];
    for (int i = 0; i < 2; i++) delete scene->AddedObjects[i];
    scene->nbWorldObjects = scene->nbAddedObjects = 0;
  }
  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(Names, SearchByNameWalksInOrderThenStartsAgain) {
  EXPECT_EQ(call("getWOByName", Args().t("door")), 0);
  EXPECT_EQ(call("getWOByNameNext", Args().t("door")), 2);
  EXPECT_EQ(call("getWOByNameNext", Args().t("door")), 4);
  EXPECT_EQ(call("getWOByNameNext", Args().t("door")), -1);
  EXPECT_EQ(call("getWOByNameNext", Args().t("door")), 0);
  EXPECT_EQ(call("getWOByName", Args().t("roof")), -1);
  EXPECT_EQ(call("getWOAddedByName", Args().t("lamp")), 1);
  EXPECT_EQ(call("getWOAddedByNameNext", Args().t("lamp")), -1);
  scene->nbWorldObjects = 0;
  EXPECT_EQ(call("getWOByName", Args().t("door")), -1);
}

TEST_F(Names, NameChecksAndMatches) {
  EXPECT_EQ(call("checkWOName", Args().i(1).t("wall")), 1);
  EXPECT_EQ(call("checkWOName", Args().i(1).t("wal")), 0);
  EXPECT_EQ(call("checkMatchWOName", Args().i(1).t("al")), 1);
  EXPECT_EQ(call("checkMatchWOName", Args().i(1).t("")), 1);
  EXPECT_EQ(call("checkMatchWOName", Args().i(3).t("")), 0);  // an empty name matches nothing
  EXPECT_EQ(call("checkWOAddedName", Args().i(0).t("chair")), 1);
  EXPECT_EQ(call("checkMatchWOAddedName", Args().i(1).t("am")), 1);
  for (int n : {-1, 5, QOR_MAX_OBJECTS}) {
    EXPECT_EQ(call("checkWOName", Args().i(n).t("wall")), -1);
    EXPECT_EQ(call("checkMatchWOAddedName", Args().i(n).t("")), -1);
  }
}

// A name is copied whole or not at all: the script's text keeps its
// contents when the name does not fit.
TEST_F(Names, NameCopiesStayInsideTheScriptText) {
  qor::str_copy(scene->WorldObjects[1]->Name, std::string(127, 'n').c_str());
  char big[128] = "old", small[16] = "old";
  EXPECT_EQ(call("nameWorld", Args().i(1).t(big, sizeof big)), 0);
  EXPECT_EQ(strlen(big), 127u);
  EXPECT_EQ(call("getWOName", Args().i(1).t(small, sizeof small)), -1);
  EXPECT_STREQ(small, "old");
  EXPECT_EQ(call("nameAdded", Args().i(1).t(small, sizeof small)), 0);
  EXPECT_STREQ(small, "lamp");
  EXPECT_EQ(call("getWOAddedName", Args().i(2).t(small, sizeof small)), -1);
  EXPECT_STREQ(small, "lamp");
}

TEST_F(Names, TagTables) {
  EXPECT_EQ(call("setTagWorld", Args().i(4).i(9)), 0);
  EXPECT_EQ(call("getTagWorld", Args().i(4)), 9);
  EXPECT_EQ(call("setTagWorld", Args().i(5).i(9)), -1);
  EXPECT_EQ(call("setTagAdded", Args().i(-1).i(9)), -1);
  EXPECT_EQ(call("getTagAdded", Args().i(QOR_MAX_OBJECTS)), -1);
  EXPECT_EQ(call("tagWorldName", Args().t("door").i(3)), 0);
  EXPECT_EQ(scene->WorldTags[0], 3);
  EXPECT_EQ(scene->WorldTags[2], 3);
  EXPECT_EQ(scene->WorldTags[4], 3);
  EXPECT_EQ(scene->WorldTags[1], 0);
  scene->AddedTags[QOR_MAX_OBJECTS - 1] = 5;  // past the objects in use
  EXPECT_EQ(call("resetTagAdded", Args()), 0);
  EXPECT_EQ(scene->AddedTags[QOR_MAX_OBJECTS - 1], 0);

  // Closer than the culling radius; a radius of 0 tags nothing.
  scene->WorldObjects[1]->M.Translation(3, 0, 0);
  scene->WorldRadiusCalc[1] = 4;
  scene->WorldRadiusCalc[2] = 0;
  float at[3] = {0, 0, 0};
  call("resetTagWorld", Args());
  EXPECT_EQ(call("tagWorldCloser", Args().s(at, 3)), 0);
  EXPECT_EQ(scene->WorldTags[1], 1);
  EXPECT_EQ(scene->WorldTags[2], 0);
  scene->AddedRadiusCalc[0] = 1;
  scene->AddedVisible[0] = 2;  // shown, but not exactly 1
  EXPECT_EQ(call("tagAddedCloser", Args().s(at, 3)), 0);
  EXPECT_EQ(scene->AddedTags[0], 0);
  scene->AddedVisible[0] = 1;
  EXPECT_EQ(call("tagAddedCloser", Args().s(at, 3)), 0);
  EXPECT_EQ(scene->AddedTags[0], 1);
}

// ---- text fields ----

TEST(Fields, Reading) {
  ScriptBuiltinsInstall();
  char text[] = "life 3\nspeed 12\nx -7\ny .5\ntitle \"Door A\"\nplain Door\nesc \"a\\tb\\nc\\\"d\"\n";
  struct Case {
    const char* prm;
    int want;
  };
  for (const Case& c : {Case{"speed", 12}, Case{"fe", 3}, Case{"x", 7}, Case{"nothing", 0}, Case{"title", 0}})
    EXPECT_EQ(call("getFieldi", Args().t(text).t(c.prm)), c.want) << c.prm;
  EXPECT_FLOAT_EQ(callf("getFieldf", Args().t(text).t("y")), 5.0f);
  EXPECT_FLOAT_EQ(callf("getFieldf", Args().t(nullptr).t("y")), 0.0f);
  char ret[32] = "kept";
  EXPECT_EQ(call("getFields", Args().t(text).t("plain").t(ret, sizeof ret)), 0);
  EXPECT_STREQ(ret, "kept");
  EXPECT_EQ(call("getFields", Args().t(text).t("title").t(ret, sizeof ret)), 1);
  EXPECT_STREQ(ret, "Door A");
  EXPECT_EQ(call("getFields", Args().t(text).t("esc").t(ret, sizeof ret)), 1);
  EXPECT_STREQ(ret, "a\tb\r\nc\\\"d");
  char tiny[4] = "abc";
  EXPECT_EQ(call("getFields", Args().t(text).t("title").t(tiny, sizeof tiny)), -1);
  EXPECT_STREQ(tiny, "abc");
  // The digit scan stops at the end of the line: "lone" has no digit on its
  // line and must not read the 9 of the next.
  char stops[] = "lone\nnext 9\n";
  EXPECT_EQ(call("getFieldi", Args().t(stops).t("lone")), 0);
  // A line past 256 characters ends the reading.
  std::string longer = std::string(300, 'z') + "\nspeed 4\n";
  EXPECT_EQ(call("getFieldi", Args().t(longer.c_str()).t("speed")), 0);
  // A field name past 135 characters is refused.
  const std::string name(136, 'f');
  EXPECT_EQ(call("getFieldi", Args().t(text).t(name.c_str())), -1);
}

TEST(Fields, Rewriting) {
  ScriptBuiltinsInstall();
  char a[64] = "a 1\nb 2";
  EXPECT_EQ(call("setFieldi", Args().t(a, sizeof a).t("a").i(5)), 0);
  EXPECT_STREQ(a, "a 5\nb 2\n");
  char same[64] = "b 2";
  EXPECT_EQ(call("setFieldi", Args().t(same, sizeof same).t("q").i(5)), 0);
  EXPECT_STREQ(same, "b 2\n");
  char f[64] = "k 0\n";
  EXPECT_EQ(call("setFieldf", Args().t(f, sizeof f).t("k").f(2.5f)), 0);
  EXPECT_STREQ(f, "k 2.500\n");
  char two[64] = "t 1\nu\nt 2\n";
  EXPECT_EQ(call("setFields", Args().t(two, sizeof two).t("t").t("v w")), 0);
  EXPECT_STREQ(two, "t \"v w\"\nu\nt \"v w\"\n");
  char empty[8] = "";
  EXPECT_EQ(call("setFieldi", Args().t(empty, sizeof empty).t("a").i(1)), 0);
  EXPECT_STREQ(empty, "");
  std::string longline = std::string(300, 'z') + "\na 1\n";
  std::vector<char> buf(longline.begin(), longline.end());
  buf.push_back('\0');
  EXPECT_EQ(call("setFieldi", Args().t(buf.data(), (int)buf.size()).t("a").i(1)), 0);
  EXPECT_STREQ(buf.data(), "");

  // A result that does not fit the text's storage leaves it as it was.
  char tight[8] = "a 1";
  EXPECT_EQ(call("setFieldi", Args().t(tight, sizeof tight).t("a").i(123456)), -1);
  EXPECT_STREQ(tight, "a 1");
  // Nor past the work buffer, whatever the storage.
  std::string many;
  while (many.size() < 16000) many += "a 1\n";
  std::vector<char> huge(many.begin(), many.end());
  huge.resize(40000, '\0');
  EXPECT_EQ(call("setFieldi", Args().t(huge.data(), (int)huge.size()).t("a").i(1000000)), -1);
  EXPECT_EQ(std::string(huge.data()), many);
  const std::string name(136, 'f');
  EXPECT_EQ(call("setFieldi", Args().t(a, sizeof a).t(name.c_str()).i(1)), -1);
  EXPECT_EQ(call("setFieldi", Args().t(nullptr).t("a").i(1)), -1);
}

TEST_F(Names, FieldsOfAddedObjects) {
  char attributes[] = "life 3\nspeed 1.25\n";
  scene->AddedObjects[1]->AnimString = attributes;
  EXPECT_EQ(call("getAddedFieldi", Args().i(1).t("fe")), 3);
  EXPECT_FLOAT_EQ(callf("getAddedFieldf", Args().i(1).t("speed")), 1.25f);
  EXPECT_EQ(call("getAddedFieldi", Args().i(0).t("fe")), 0);  // no attribute text
  EXPECT_EQ(call("getAddedFieldi", Args().i(2).t("fe")), -1);
  EXPECT_FLOAT_EQ(callf("getAddedFieldf", Args().i(-1).t("fe")), -1.0f);
  scene->AddedObjects[1]->AnimString = nullptr;
}

}  // namespace
