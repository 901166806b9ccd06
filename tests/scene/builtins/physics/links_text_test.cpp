// The links-text reader as a table of lines and the requests they give
// (or the line that can build nothing), and the rows that build joints
// from such texts: rules by mode, anchors at start positions, middles and
// vertex centres, relative pivot axes, merge mode, the tag lookup, and the
// refusals that keep the joints of earlier lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "mesh/object3d.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/world.h"
#include "scene/anim_store.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/links_text.h"
#include "scene/scene_run.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/physics/physics_rows.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using links_text::Anchor;
using links_text::Rule;

links_text::Reading read(const std::string& s) { return links_text::Read(s.c_str(), s.size()); }

TEST(LinksText, LinesToRequests) {
  struct Case {
    const char* text;
    int count;
    Rule rule;
    Anchor anchor;
    int partner;
    float stiffness;
    float axis[3];
  } cases[] = {
      {"SLINK (THIS)", 1, Rule::SLINK, Anchor::THIS, -1, 1, {0, 0, 0}},
      {"DLINK [5] (MIDDLE)", 1, Rule::DLINK, Anchor::MIDDLE, 5, 1, {0, 0, 0}},
      {"DSPRING [5] (2) (THIS)", 1, Rule::DSPRING, Anchor::THIS, 5, 2, {0, 0, 0}},
      {"SSPRING (0.5) (1 2 3) XYZ", 1, Rule::SSPRING, Anchor::POINT, -1, 0.5f, {0, 0, 0}},
      {"DPIVOT [5] DPIVOTY REL (MIDDLE)", 1, Rule::DPIVOT, Anchor::MIDDLE, 5, 1, {0, 1, 0}},
      {"DPIVOT(0 0 1) [5] (MIDDLE)", 1, Rule::DPIVOT, Anchor::MIDDLE, 5, 1, {0, 0, 1}},
      {"SPIVOT DPIVOTX (THIS)", 1, Rule::SPIVOT, Anchor::THIS, -1, 1, {1, 0, 0}},
      {"SLINK (0 1 2 3)", 1, Rule::SLINK, Anchor::VERTICES, -1, 1, {0, 0, 0}},
      {"DBALL [12] ((THIS))", 1, Rule::DBALL, Anchor::THIS, 12, 1, {0, 0, 0}},
      {"NOCOLLIDE", 0, Rule::SLINK, Anchor::THIS, -1, 1, {0, 0, 0}},
      {"NAME:door\nSLINK (THIS)\n", 1, Rule::SLINK, Anchor::THIS, -1, 1, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const links_text::Reading r = read(c.text);
    EXPECT_EQ(r.badLine, 0);
    ASSERT_EQ((int)r.requests.size(), c.count);
    if (!c.count) continue;
    const links_text::Request& q = r.requests[0];
    EXPECT_EQ(q.rule, c.rule);
    EXPECT_EQ(q.anchor, c.anchor);
    EXPECT_EQ(q.partner, c.partner);
    EXPECT_FLOAT_EQ(q.stiffness, c.stiffness);
    for (int k = 0; k < 3; k++) EXPECT_EQ(q.axis[k], c.axis[k]);
  }
  const links_text::Reading xyz = read("SSPRING (0.5) (1 2 3) XYZ");
  EXPECT_EQ(xyz.requests[0].point[2], 3.0f);
  EXPECT_TRUE(read("DPIVOT [5] DPIVOTY REL (MIDDLE)").requests[0].relative);
  EXPECT_EQ(read("SLINK (0 1 2 3)").requests[0].vertices, (std::vector<int>{0, 1, 2, 3}));
  // Several rules on a line, in rule order.
  const links_text::Reading two = read("DLINK [2] (THIS) SLINK");
  ASSERT_EQ(two.requests.size(), 2u);
  EXPECT_EQ(two.requests[0].rule, Rule::SLINK);
  EXPECT_EQ(two.requests[1].rule, Rule::DLINK);
}

TEST(LinksText, LinesThatBuildNothing) {
  struct Case {
    const char* text;
    int bad, kept;
  } cases[] = {
      {"DLINK (THIS)", 1, 0},                        // no partner
      {"DLINK [x] (THIS)", 1, 0},                    // not a number
      {"DLINK [-2] (THIS)", 1, 0},
      {"SLINK (THIS)\nDBALL [3 4] (THIS)", 2, 1},    // two partners; the first line stays
      {"SLINK ()", 1, 0},                            // an empty list
      {"SLINK (1 2 1)", 1, 0},                       // a repeated vertex
      {"SLINK (1 b)", 1, 0},
      {"DSPRING [5] (THIS)", 1, 0},                  // the group is the stiffness: no anchor
      {"SPIVOT (THIS)", 1, 0},                       // no axis
      {"DPIVOT (0 1) [2] (THIS)", 1, 0},             // an axis of two numbers
      {"SLINK (1 2) XYZ", 1, 0},
      {"SLINK (nan 0 0) XYZ", 1, 0},
      {"SLINK (THIS\n", 1, 0},                       // no matching ")"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const links_text::Reading r = read(c.text);
    EXPECT_EQ(r.badLine, c.bad);
    EXPECT_EQ((int)r.requests.size(), c.kept);
  }
  // A line of 257 characters ends the reading, earlier lines stay; 256 is read.
  const std::string ok = "SLINK (THIS)" + std::string(256 - 12, ' ');
  EXPECT_EQ(read(ok).requests.size(), 1u);
  const links_text::Reading cut = read("SLINK (THIS)\n" + ok + " \nSLINK (THIS)");
  EXPECT_TRUE(cut.cut);
  EXPECT_EQ(cut.requests.size(), 1u);
  // Bounded by the length given, not only by the NUL.
  const char text[] = "SLINK (THIS)";
  EXPECT_EQ(links_text::Read(text, 6).badLine, 1);
  EXPECT_EQ(links_text::Read(nullptr, 10).requests.size(), 0u);
}

// Added objects 3 and 5 (and 0..6 in all) props of environment 0, their
// start placements in the animation record.
class LinksRows : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    ResetPhysicTunables();
    scene = std::make_unique<QOR>();
    anim = std::make_unique<anim_class>();
    scene->KeyFrames = anim.get();
    for (int i = 0; i < 7; i++) {
      scene->AddedObjects[i] = new CObject3D();
      scene->AddedObjects[i]->Cube2(1, 1, 1);
      scene->AddedObjects[i]->Coo = {10.0f * i, 0, 0};
      anim->addedStartPosition[i] = {0, 2.0f * i / 3, 0};
    }
    anim->addedStartPosition[3] = {0, 2, 0};
    anim->addedStartPosition[5] = {0, 4, 0};
    scene->nbAddedObjects = 7;
    saved = ActualScene;
    ActualScene = scene.get();
    ASSERT_EQ(call("createEnvPhysicVoid", Args().i(0)), 0);
    for (int i = 0; i < 7; i++) ASSERT_EQ(call("addProp", Args().i(0).i(i)), 0);
  }
  void TearDown() override {
    call("endLinksJointsMerge", Args());
    FreePhysicEnvironments(*scene);
    ActualScene = saved;
    for (int i = 0; i < 7; i++) {
      scene->AddedObjects[i]->Free();
      delete scene->AddedObjects[i];
      scene->AddedObjects[i] = nullptr;
    }
    scene->nbAddedObjects = 0;
  }
  void text(int n, const char* t) {
    CObject3D* o = scene->AddedObjects[n];
    free(o->AnimString);
    o->AnimString = strdup(t);
  }
  CPhysic* env() { return scene->PhysicEnvironments[0]; }
  CPhysicBody* prop(int n) { return static_cast<CPhysicBody*>(scene->AddedObjects[n]->Physic.Extra); }
  static void near3(const CVector& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
  }

  std::unique_ptr<QOR> scene;
  std::unique_ptr<anim_class> anim;
  QOR* saved = nullptr;
};

TEST_F(LinksRows, RulesAnchorsAndChains) {
  text(3, "SLINK (THIS)");
  EXPECT_EQ(call("setLinksAdded", Args().i(0).i(3)), 0) << "the count before the call";
  const CPhysicJoint* j = env()->joints[0];
  EXPECT_EQ(j->type, JOINT_FIXED);
  near3(j->fixedPoint, 0, 2, 0);
  near3(j->anchorA, 0, 0, 0);
  EXPECT_EQ(scene->Physics.AddedLinkJoints[3], j);
  EXPECT_FLOAT_EQ(prop(3)->jointFriction, 0.1f);
  EXPECT_EQ(prop(3)->group, 3);
  // DLINK [5] (MIDDLE): at (0, 3, 0), anchors (0, 1, 0) and (0, -1, 0), in 5's chain.
  text(3, "DLINK [5] (MIDDLE)");
  EXPECT_EQ(call("setLinksAddedFriction", Args().i(0).i(3).f(0.4f)), 1);
  const CPhysicJoint* d = env()->joints[1];
  EXPECT_EQ(d->type, JOINT_MOBIL);
  near3(d->anchorA, 0, 1, 0);
  near3(d->anchorB, 0, -1, 0);
  EXPECT_EQ(scene->Physics.AddedLinkJoints[5], d);
  EXPECT_FLOAT_EQ(prop(5)->jointFriction, 0.4f);
  EXPECT_EQ(prop(5)->group, 5);
  // By mode: ball mode makes a pivot about x, spring mode a spring of K; the
  // joints are appended to 5's chain.
  EXPECT_EQ(call("setLinksBallAdded", Args().i(0).i(3)), 2);
  EXPECT_EQ(d->next->type, JOINT_PIVOT);
  near3(d->next->axisA, 1, 0, 0);
  EXPECT_EQ(call("setLinksSpringAdded", Args().i(0).i(3).f(3)), 2);
  EXPECT_EQ(d->next->next->type, JOINT_SPRING);
  EXPECT_EQ(env()->jointCount, 2);
  // SLINK in spring mode: a fixed spring (its own chain, object 3's).
  text(3, "SLINK (THIS)");
  EXPECT_EQ(call("setLinksSpringAdded", Args().i(0).i(3).f(7)), 2);
  EXPECT_EQ(env()->joints[0]->next->type, JOINT_FIXED_SPRING);
}

TEST_F(LinksRows, PointsVerticesAndAxes) {
  char line[64] = "SSPRING (0.5) (1 2 3) XYZ";
  EXPECT_EQ(call("setLinksAddedString", Args().i(0).i(3).f(0.2f).t(line, sizeof line)), 0);
  const CPhysicJoint* j = env()->joints[0];
  EXPECT_EQ(j->type, JOINT_FIXED_SPRING);
  near3(j->fixedPoint, 1, 2, 3);
  near3(j->anchorA, 1, 0, 3);
  // The centre of vertices 0..3 in world coordinates (start placement).
  const CObject3D* o = scene->AddedObjects[4];
  CVector mean{0, 0, 0};
  for (int v = 0; v < 4; v++) mean += o->Vertices[v].Stok;
  mean = mean * 0.25f;
  char verts[32] = "SLINK (0 1 2 3)";
  EXPECT_EQ(call("setLinksAddedString", Args().i(0).i(4).f(0.2f).t(verts, sizeof verts)), 1);
  near3(env()->joints[1]->fixedPoint, mean.x, mean.y + anim->addedStartPosition[4].y, mean.z);
  // REL: 3 turned 90 degrees about z, its axis turned; 5's as written.
  anim->addedStartRotation[3] = {0, 0, 90};
  char pivot[64] = "DPIVOT [5] DPIVOTY REL (MIDDLE)";
  EXPECT_EQ(call("setLinksAddedString", Args().i(0).i(3).f(0.2f).t(pivot, sizeof pivot)), 2);
  const CPhysicJoint* p = env()->joints[2];
  CMatrix R;
  R.Id();
  R.RotationDegre(0, 0, 90);
  EXPECT_NEAR(p->axisA.x, R.m[4], 1e-5f);
  EXPECT_NEAR(p->axisA.y, R.m[5], 1e-5f);
  near3(p->axisB, 0, 1, 0);
}

TEST_F(LinksRows, MergeModeAndTags) {
  ASSERT_EQ(call("startLinksJointsMerge", Args()), 0);
  text(3, "SLINK (THIS)\nDLINK [5] (THIS)");
  text(4, "SLINK (THIS)");
  EXPECT_EQ(call("setLinksAdded", Args().i(0).i(3)), 0);
  EXPECT_EQ(call("setLinksAdded", Args().i(0).i(4)), 1);
  EXPECT_EQ(env()->jointCount, 1) << "one chain";
  int n = 0;
  for (const CPhysicJoint* j = env()->joints[0]; j; j = j->next) n++;
  EXPECT_EQ(n, 3);
  ASSERT_EQ(call("endLinksJointsMerge", Args()), 0);
  for (const CPhysicJoint* j = env()->joints[0]; j; j = j->next) EXPECT_EQ(j->threaded, 1);
  ASSERT_EQ(call("startLinksJointsMerge", Args()), 0);
  ASSERT_EQ(call("endLinksJointsMerge", Args()), 0);
  // Tags: the last "TAG" object whose text holds DOOR3.
  for (int i : {1, 2, 6}) std::strcpy(scene->AddedObjects[i]->Name, "TAG");
  text(1, "DOOR3");
  text(2, "x");
  text(6, "KEY:DOOR3\n");
  char door[8] = "DOOR";
  EXPECT_EQ(call("getAddedTag", Args().t(door, sizeof door).i(3)), 6);
  EXPECT_EQ(call("getAddedTag", Args().t(door, sizeof door).i(4)), -1);
  std::string longer(127, 'a');
  EXPECT_EQ(call("getAddedTag", Args().t(longer.c_str()).i(3)), -1) << "over 127 characters";
}

TEST_F(LinksRows, RefusalsKeepEarlierLines) {
  // The second line names a partner without prop: it builds nothing, the
  // first line's joint stays, -1.
  text(3, "SLINK (THIS)\nDLINK [9] (THIS)\nSLINK (THIS)");
  EXPECT_EQ(call("setLinksAdded", Args().i(0).i(3)), -1);
  EXPECT_EQ(env()->jointCount, 1);
  int n = 0;
  for (const CPhysicJoint* j = env()->joints[0]; j; j = j->next) n++;
  EXPECT_EQ(n, 1);
  text(3, "SLINK (0 99)");  // vertex 99 of a cube of 24
  EXPECT_EQ(call("setLinksAdded", Args().i(0).i(3)), -1);
  text(3, "DLINK [3] (THIS)");  // itself
  EXPECT_EQ(call("setLinksAdded", Args().i(0).i(3)), -1);
  EXPECT_EQ(env()->jointCount, 1);
  EXPECT_EQ(call("setLinksAdded", Args().i(0).i(-1)), 0);
  EXPECT_EQ(call("setLinksAdded", Args().i(0).i(7)), -1);
  EXPECT_EQ(call("setLinksAdded", Args().i(4).i(3)), -1) << "no environment";
  free(scene->AddedObjects[2]->AnimString);
  scene->AddedObjects[2]->AnimString = nullptr;
  EXPECT_EQ(call("setLinksAdded", Args().i(0).i(2)), 0) << "no attribute text";
  char none[4] = "";
  EXPECT_EQ(call("getAddedTag", Args().t(none, sizeof none).i(0)), -1);
}

}  // namespace
