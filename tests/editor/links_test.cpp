// The link queries over the primary scene's link records, and the face tag
// reset.
#include <gtest/gtest.h>

#include "editor/links.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/face_tag_reset.h"
#include "scene/classQOR.h"

namespace {

struct Links : ::testing::Test {
  void SetUp() override { Scene.nbLinks = 0; }
  void TearDown() override {
    for (int i = 0; i < 4; i++) Scene.Links[i] = QORLink{};
    Scene.nbLinks = 0;
  }
  void link(int record, int owner, std::initializer_list<int> children) {
    QORLink& l = Scene.Links[record];
    l = QORLink{};
    l.owner = int16_t(owner);
    int j = 0;
    for (int c : children) {
      l.linked[j] = int16_t(c);
      l.offsets[j] = {float(owner), float(c), float(record)};
      j++;
    }
    l.count = int16_t(j);
    Scene.nbLinks = std::max(Scene.nbLinks, record + 1);
  }
};

TEST_F(Links, ParentsRecordsAndPivots) {
  link(0, 1, {2, 3});
  link(1, 4, {3});
  EXPECT_EQ(Ancestor(Scene, 3), 4) << "a child of two parents answers the later record's owner";
  EXPECT_EQ(Ancestor(Scene, 2), 1);
  EXPECT_EQ(Ancestor(Scene, 1), -1);
  EXPECT_EQ(HasChilds(Scene, 1), 0);
  EXPECT_EQ(HasChilds(Scene, 4), 1);
  EXPECT_EQ(HasChilds(Scene, 3), -1);
  const CVector p = Pivotfc(Scene, 1, 3);
  EXPECT_FLOAT_EQ(p.y, 3);
  EXPECT_FLOAT_EQ(p.z, 0);
  const CVector none = Pivotfc(Scene, 4, 2);
  EXPECT_FLOAT_EQ(none.x + none.y + none.z, 0) << "an unlinked pair gives the zero vector";
}

TEST_F(Links, ACountBeyondTheRecordIsCutToItsSlots) {
  link(0, 1, {});
  QORLink& l = Scene.Links[0];
  for (int j = 0; j < QOR_LINKS_PER_RECORD; j++) l.linked[j] = int16_t(100 + j);
  l.linked[QOR_LINKS_PER_RECORD] = 7;  // the spare slot past the 32
  l.count = 40;
  EXPECT_EQ(Ancestor(Scene, 131), 1);
  EXPECT_EQ(Ancestor(Scene, 7), -1);
  l.count = 0;
  EXPECT_EQ(Ancestor(Scene, 100), -1) << "a record without children lists none";
  EXPECT_EQ(HasChilds(Scene, 1), 0);
}

TEST(FaceTagReset, FlagsAboveTwoAreClearedAndTheTagsAlways) {
  CObject3D o;
  o.Init(3, 8);
  for (int f = 0; f < 8; f++) o.Faces[f].flag = uint8_t(f), o.Faces[f].tag = 5, o.Faces[f].tag2 = 1;
  resetobjecttags(&o);
  for (int f = 0; f < 8; f++) {
    EXPECT_EQ(o.Faces[f].flag, f <= 2 ? f : 0) << f;
    EXPECT_EQ(o.Faces[f].tag, 0);
    EXPECT_EQ(o.Faces[f].tag2, 0);
  }
  o.Free();
  CObject3D empty;
  resetobjecttags(&empty);
  resetobjecttags(nullptr);
}

}  // namespace
