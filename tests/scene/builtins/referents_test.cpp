// Referent texts of added objects: reading the scene file and referent
// names under their fallback keys, and rewriting the text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "builtin_args.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

class Referents : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  QOR q;
  void SetUp() override {
    q.RenderApi = nullptr;
    q.AddedObjects[0] = new CObject3D;
    q.AddedObjects[0]->Cube(1, 1, 1);
    q.nbAddedObjects = 1;
    ActualScene = &q;
  }
  void TearDown() override {
    ActualScene = &Scene;
    q.Clean();
  }
  void text(const char* t) {
    free(q.AddedObjects[0]->AnimString);
    q.AddedObjects[0]->AnimString = t ? strdup(t) : nullptr;
  }
};

}  // namespace

TEST_F(Referents, NamesAreReadUnderTheirFallbackKeys) {
  const struct {
    const char* text;
    int qorFound;
    const char* qor;
    int refFound;
    const char* ref;
  } cases[] = {
      {"QOR \"a.qor\"\nREF \"tree\"\nSCALE 1.000\n", 1, "a.qor", 1, "tree"},
      {"secondary \"b.qor\"\nREFERENT \"rock\"\n", 1, "b.qor", 1, "rock"},  // REF occurs in REFERENT
      {"QOR without quotes\nSECONDARY \"c.qor\"\n", 1, "c.qor", 0, ""},
      {"QOR x\nSCENE \"d.qor\" more\nref \"lamp\"", 1, "d.qor", 1, "lamp"},
      {"QOR \"e.qor\"\nQOR \"f.qor\"\n", 1, "e.qor", 0, ""},  // the first line counts
      {"LIGHT 1\nSCALE 2\n", 0, "", 0, ""},
      {"QOR \"unclosed\n", 1, "unclosed", 0, ""},
  };
  for (const auto& c : cases) {
    text(c.text);
    char qor[64] = "", ref[64] = "";
    EXPECT_EQ(call("addedGetReferentQOR", Args().i(0).t(qor, sizeof qor)), c.qorFound) << c.text;
    EXPECT_STREQ(qor, c.qor) << c.text;
    EXPECT_EQ(call("addedGetReferentName", Args().i(0).t(ref, sizeof ref)), c.refFound) << c.text;
    EXPECT_STREQ(ref, c.ref) << c.text;
  }
  // A long name is cut at the script text's capacity.
  text(("QOR \"" + std::string(100, 'n') + "\"").c_str());
  char small[8] = "";
  EXPECT_EQ(call("addedGetReferentQOR", Args().i(0).t(small, sizeof small)), 1);
  EXPECT_STREQ(small, "nnnnnnn");
  text(nullptr);
  EXPECT_EQ(call("addedGetReferentQOR", Args().i(0).t(small, sizeof small)), 0);
  EXPECT_EQ(call("addedGetReferentQOR", Args().i(1).t(small, sizeof small)), -1);
  EXPECT_EQ(call("addedGetReferentName", Args().i(-1).t(small, sizeof small)), -1);
}

TEST_F(Referents, ChangeWritesBothForms) {
  char qor[] = "scene.qor", ref[] = "statue", shader[] = "glow";
  EXPECT_EQ(call("addedChangeReferent", Args().i(0).t(qor).t(ref).f(2)), 0);
  EXPECT_STREQ(q.AddedObjects[0]->AnimString, "QOR \"scene.qor\"\nREF \"statue\"\nSCALE 2.000\n");
  EXPECT_EQ(call("addedChangeReferentFunc", Args().i(0).t(qor).t(ref).t(shader).f(0.5f)), 0);
  EXPECT_STREQ(q.AddedObjects[0]->AnimString, "QOR \"scene.qor\"\nREF \"statue\"\nSHADER \"glow\"\nSCALE 0.500\n");
  // Names far past the old work buffer are kept whole.
  const std::string longName(5000, 'z');
  EXPECT_EQ(call("addedChangeReferent", Args().i(0).t(longName.c_str()).t(ref).f(1)), 0);
  char back[6000] = "";
  EXPECT_EQ(call("addedGetReferentQOR", Args().i(0).t(back, sizeof back)), 1);
  EXPECT_EQ(strlen(q.AddedObjects[0]->AnimString), 5000u + strlen("QOR \"\"\nREF \"statue\"\nSCALE 1.000\n"));
  EXPECT_EQ(strlen(back), 251u) << "the reader keeps 256 characters of a line";
  EXPECT_EQ(call("addedChangeReferent", Args().i(3).t(qor).t(ref).f(1)), -1);
}

TEST_F(Referents, UploadAddsAPlaceholderUntilTheTableIsFull) {
  float pos[3] = {1, 2, 3}, rot[3] = {0, 90, 0};
  char qor[] = "trees.qor", ref[] = "oak", shader[] = "wind";
  EXPECT_EQ(call("addedUploadReferent", Args().s(pos, 3).s(rot, 3).t(qor).t(ref).f(2)), 1);
  EXPECT_EQ(call("addedUploadReferentFunc", Args().s(pos, 3).s(rot, 3).t(qor).t(ref).t(shader).f(1)), 2);
  ASSERT_EQ(q.nbAddedObjects, 3);
  CObject3D* o = q.AddedObjects[1];
  EXPECT_STREQ(o->Name, "TAG");
  EXPECT_STREQ(o->AnimString, "QOR \"trees.qor\"\nREF \"oak\"\nSCALE 2.000\n");
  EXPECT_FLOAT_EQ(o->Coo.z, 3.0f);
  EXPECT_FLOAT_EQ(o->Rot.y, 90.0f);
  for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].nT, 1023);
  char back[32] = "";
  EXPECT_EQ(call("addedGetReferentName", Args().i(2).t(back, sizeof back)), 1);
  EXPECT_STREQ(back, "oak");
  EXPECT_EQ(call("calcBoxes", Args()), 0);
  const int saved = q.nbAddedObjects;
  q.nbAddedObjects = QOR_MAX_OBJECTS;
  EXPECT_EQ(call("addedUploadReferent", Args().s(pos, 3).s(rot, 3).t(qor).t(ref).f(2)), -1);
  q.nbAddedObjects = saved;
}
