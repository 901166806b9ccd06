// The mesh rebuilding and refinement commands on small scenes: targets
// (absent, out of range, multiple selection with empty slots), missing
// number words, the operations reached through function pointers, and the
// simplification counts beside meshoptimizer.
#include <meshoptimizer.h>

#include <cmath>
#include <string>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/editing/simplify.h"
#include "scene/edit/edit_command_rebuild.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/scene/edit/edit_scene.h"

namespace {

using edit_test::FacedScene;
using edit_test::links_valid;

// Stand-ins for the operations of other toolboxes, counting their calls.
int rebuild_calls = 0;
CObject3D* WeldStandIn(CObject3D* o, float a, float b) {
  rebuild_calls++;
  return ConvertLinear(o, a, b, 1);
}
CObject3D* CopyStandIn(CObject3D* o) {
  rebuild_calls++;
  return o->Duplicate2();
}
CObject3D* OefStandIn(CObject3D* o, float) { return CopyStandIn(o); }
void RandomizeStandIn(CObject3D* o, float amplitude) {
  rebuild_calls++;
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Stok.y += amplitude;
}
void MergeCloseStandIn(CObject3D* o) {
  rebuild_calls++;
  o->Status = 77;
}

class EditRebuild : public FacedScene {
 protected:
  void SetUp() override {
    FacedScene::SetUp();
    rebuild_calls = 0;
    kept = {edit_ops::Bevel,     edit_ops::ConvertLinearA,      edit_ops::OEF,         edit_ops::ReMeshByMapping,
            edit_ops::AlphaTess, edit_ops::AlphaTess2,          edit_ops::MappingCooTesselate,
            edit_ops::TextureBump, edit_ops::Randomize,         edit_ops::MergeClose};
  }
  void TearDown() override {
    edit_ops::Bevel = kept.bevel;
    edit_ops::ConvertLinearA = kept.weld;
    edit_ops::OEF = kept.oef;
    edit_ops::ReMeshByMapping = kept.remesh;
    edit_ops::AlphaTess = kept.alpha;
    edit_ops::AlphaTess2 = kept.alpha2;
    edit_ops::MappingCooTesselate = kept.coo;
    edit_ops::TextureBump = kept.bump;
    edit_ops::Randomize = kept.randomize;
    edit_ops::MergeClose = kept.merge;
    FacedScene::TearDown();
  }
  // Every operation taken out, as a build without them has it.
  static void NoOperations() {
    edit_ops::Bevel = nullptr;
    edit_ops::ConvertLinearA = nullptr;
    edit_ops::OEF = nullptr;
    edit_ops::ReMeshByMapping = nullptr;
    edit_ops::AlphaTess = edit_ops::AlphaTess2 = nullptr;
    edit_ops::MappingCooTesselate = nullptr;
    edit_ops::TextureBump = nullptr;
    edit_ops::Randomize = nullptr;
    edit_ops::MergeClose = nullptr;
  }
  struct Ops {
    CObject3D* (*bevel)(CObject3D*, float);
    CObject3D* (*weld)(CObject3D*, float, float);
    CObject3D* (*oef)(CObject3D*, float);
    CObject3D* (*remesh)(CObject3D*);
    CObject3D* (*alpha)(CObject3D*);
    CObject3D* (*alpha2)(CObject3D*);
    CObject3D* (*coo)(CObject3D*);
    CObject3D* (*bump)(int, float, CObject3D*, int);
    void (*randomize)(CObject3D*, float);
    void (*merge)(CObject3D*);
  } kept{};
  // The current world cube replaced by a closed sphere.
  void SphereAt(int i, int rings = 16, int segments = 24) {
    solids::Release(world(i));
    world(i) = solids::ToMesh(solids::Sphere({0, 0, 0}, 1, rings, segments));
  }
};

TEST_F(EditRebuild, CommandsWithoutTheirOperationChangeNothing) {
  // Each logs once and ends the line; the object stays.
  NoOperations();
  for (const char* line : {"BEVEL", "DEGEN", "REMESH", "OEF 2", "LINEARMESH", "LINEARAPPROX", "LINEAR", "LOD HALF",
                           "TESSELATEBUMP 2 10", "ALPHATESS", "ALPHATESSHIGH", "RANDOMIZE", "TESSELATECOOMAP",
                           "CLOSE MERGE", "SET TO CALC"}) {
    CObject3D* o = world(1);
    EXPECT_EQ(run(line), 1) << line;
    EXPECT_EQ(world(1), o) << line;
    EXPECT_EQ(o->nFaces, 12) << line;
    EXPECT_EQ(scene->nbWorldObjects, 4) << line;
  }
}

TEST_F(EditRebuild, TargetsAbsentOutOfRangeAndEmptySlots) {
  edit_ops::ConvertLinearA = WeldStandIn;
  edit_ops::Randomize = RandomizeStandIn;
  // Absent and out-of-range current objects: taken, nothing called.
  for (int current : {-1, 4, 9000}) {
    scene->SelectedObject = current;
    for (const char* line : {"LINEAR", "NURBS", "NURBSLOW", "TESSELATE", "TESSELATELENGTH 0.5", "RTPATCH", "REDUCE",
                             "LOD HALF", "LOD DELETE", "EXTRUSION", "MERGEVERTICES", "SMOOTHNORMALS", "RANDOMIZE",
                             "INVNORMALS", "VERTICES SPLIT", "TESSELATEROUND 1"})
      EXPECT_EQ(run(line), 1) << line << " " << current;
  }
  EXPECT_EQ(rebuild_calls, 0);
  // Multiple selection over an empty slot: the others are replaced.
  scene->SelectedObject = 1;
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[0] = WorldObjectSelected[2] = WorldObjectSelected[3] = 1;
  solids::Release(world(2));
  world(2) = nullptr;
  CObject3D* w0 = world(0);
  EXPECT_EQ(run("LINEARAPPROX"), 1);
  EXPECT_EQ(rebuild_calls, 2);
  EXPECT_NE(world(0), w0);
  EXPECT_EQ(world(2), nullptr);
  EXPECT_EQ(run("NURBSLOW"), 1);
  EXPECT_EQ(world(0)->nFaces, 48);
  EXPECT_EQ(world(3)->nFaces, 48);
  EXPECT_EQ(world(1)->nFaces, 12);
  EXPECT_EQ(run("RANDOMIZE05"), 1);
  EXPECT_EQ(rebuild_calls, 4);
  EXPECT_EQ(run("TESSELATELENGTH 0.1"), 1);
  EXPECT_GT(world(3)->nFaces, 48);
  EXPECT_EQ(run("INVNORMALS"), 1);
}

TEST_F(EditRebuild, OefWithoutANumberIsRefused) {
  edit_ops::OEF = OefStandIn;
  CObject3D* o = world(1);
  for (const char* line : {"OEF", "OEF x", "OEF 0"}) EXPECT_EQ(run(line), 0) << line;
  EXPECT_EQ(world(1), o);
  EXPECT_EQ(rebuild_calls, 0);
  EXPECT_EQ(run("OEF 3"), 1);
  EXPECT_EQ(rebuild_calls, 1);
  EXPECT_NE(world(1), o);
}

TEST_F(EditRebuild, ReduceWordsAndUnsoundMeshes) {
  struct Case {
    const char* line;
    int percent;
  };
  const Case cases[] = {{"REDUCE", 85},     {"REDUCE X", 85},         {"REDUCE EDGES", 85},     {"REDUCE MORE", 50},
                        {"REDUCE MORE EDGES", 50}, {"REDUCE EDGES MORE", 50}, {"REDUCE AGGRESSIVE", 50}};
  for (const Case& c : cases) {
    SphereAt(1);
    const int before = world(1)->nFaces;
    world(1)->Faces[3].tag2 = 1;
    EXPECT_EQ(run(c.line), 1) << c.line;
    const int after = world(1)->nFaces;
    EXPECT_NEAR(after, before * c.percent / 100.0, 0.03 * before) << c.line;
    for (int f = 0; f < after; f++) EXPECT_EQ(world(1)->Faces[f].tag2, 0) << c.line;
  }
  // MORE EDGES and EDGES MORE are one command.
  SphereAt(1);
  run("REDUCE MORE EDGES");
  const int a = world(1)->nFaces;
  SphereAt(1);
  run("REDUCE EDGES MORE");
  EXPECT_EQ(world(1)->nFaces, a);
  // A face naming a missing vertex: nothing changes.
  world(1)->Faces[0].n1 = 999;
  CObject3D* o = world(1);
  EXPECT_EQ(run("REDUCE"), 1);
  EXPECT_EQ(world(1), o);
}

// The face count meshoptimizer reaches for the target on the same welded
// mesh.
size_t MeshoptFaces(CObject3D* welded, size_t target_faces) {
  std::vector<unsigned> idx;
  for (int f = 0; f < welded->nFaces; f++)
    idx.insert(idx.end(), {unsigned(welded->Faces[f].n0), unsigned(welded->Faces[f].n1), unsigned(welded->Faces[f].n2)});
  std::vector<float> pos;
  for (int v = 0; v < welded->nVertices; v++)
    pos.insert(pos.end(), {welded->Vertices[v].Stok.x, welded->Vertices[v].Stok.y, welded->Vertices[v].Stok.z});
  std::vector<unsigned> out(idx.size());
  return meshopt_simplify(out.data(), idx.data(), idx.size(), pos.data(), pos.size() / 3, 3 * sizeof(float),
                          target_faces * 3, 1.0f, 0, nullptr) /
         3;
}

TEST_F(EditRebuild, SimplifiedCountsBesideMeshoptimizer) {
  edit_ops::ConvertLinearA = WeldStandIn;
  struct Case {
    const char* line;
    int percent;
    bool lod;
  };
  const Case cases[] = {{"REDUCE", 85, false}, {"REDUCE MORE", 50, false}, {"LOD HALF", 50, true},
                        {"LOD QUARTER", 20, true}, {"LOD SIXTH", 10, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SphereAt(1, 40, 60);
    CObject3D* welded = ConvertLinear(world(1));
    ASSERT_TRUE(welded);
    const size_t theirs = MeshoptFaces(welded, size_t(welded->nFaces) * size_t(c.percent) / 100);
    solids::Release(welded);
    CObject3D* o = world(1);
    const int before = o->nFaces;
    EXPECT_EQ(run(c.line), 1);
    const int ours = c.lod ? (o->ObjSecond ? o->ObjSecond->nFaces : -1) : world(1)->nFaces;
    if (c.lod) {
      EXPECT_EQ(world(1), o);  // the object itself is not changed
      EXPECT_EQ(o->nFaces, before);
    }
    EXPECT_NEAR(double(ours), double(theirs), 0.02 * double(theirs)) << ours << " beside " << theirs;
  }
}

TEST_F(EditRebuild, LevelOfDetailMeshes) {
  edit_ops::ConvertLinearA = WeldStandIn;
  TOGGLE_ADDED = 1;
  for (int i = 0; i < 4; i++) {
    solids::Release(added(i));
    added(i) = solids::ToMesh(solids::Sphere({0, 0, 0}, 1, 10, 12));
  }
  added(2)->BaseObject = 0;
  scene->SelectedObject = 2;
  EXPECT_EQ(run("LOD HALF"), 1);
  EXPECT_EQ(added(2)->ObjSecond, nullptr);  // made from another object
  for (int i : {0, 1, 3}) {
    scene->SelectedObject = i;
    EXPECT_EQ(run("LOD QUARTER"), 1);
    ASSERT_NE(added(i)->ObjSecond, nullptr);
  }
  // Under multiple selection LOD HALF is not a command; LOD DELETE still
  // acts on the current object.
  TOGGLE_SELECTION = 1;
  scene->SelectedObject = 3;
  EXPECT_EQ(run("LOD HALF"), 0);
  EXPECT_EQ(run("LOD DELETE"), 1);
  EXPECT_EQ(added(3)->ObjSecond, nullptr);
  // DELETEALL over the selected added objects, and the line continues.
  WorldObjectSelected[1] = 1;
  EXPECT_EQ(run("LOD DELETEALL"), 0);
  EXPECT_EQ(added(1)->ObjSecond, nullptr);
  EXPECT_NE(added(0)->ObjSecond, nullptr);
  TOGGLE_SELECTION = 0;
  EXPECT_EQ(run("LOD DELETEALL"), 0);
  EXPECT_EQ(added(0)->ObjSecond, nullptr);
  // A mesh that fails the face check keeps its old level of detail.
  scene->SelectedObject = 0;
  run("LOD SIXTH");
  CObject3D* lod = added(0)->ObjSecond;
  ASSERT_NE(lod, nullptr);
  added(0)->Faces[0].n2 = -4;
  EXPECT_EQ(run("LOD HALF"), 1);
  EXPECT_EQ(added(0)->ObjSecond, lod);
  added(0)->Faces[0].n2 = 0;
}

TEST_F(EditRebuild, MergeVerticesStopsAtTheFirstRefusal) {
  // A closed cube: no small inner face at the scaling factor 1 (every
  // face has two edges of length 1 or more), so one call only.
  CObject3D* o = world(1);
  EXPECT_EQ(run("MERGEVERTICES"), 1);
  EXPECT_EQ(world(1), o);
  EXPECT_EQ(o->nVertices, 8);
  // A sphere at a scaling factor past its edges collapses faces until
  // none is inner and small any more.
  SphereAt(1, 8, 10);
  const float kept = SCALING_FACTOR;
  SCALING_FACTOR = 0.5f;
  const int before = world(1)->nVertices;
  EXPECT_EQ(run("MERGEVERTICES"), 1);
  SCALING_FACTOR = kept;
  EXPECT_LT(world(1)->nVertices, before);
  EXPECT_TRUE(links_valid(world(1)));
}

TEST_F(EditRebuild, ExtrusionSwitchesToVertexMode) {
  world(1)->Faces[0].tag2 = 1;
  scene->FaceSelectionMode = 1;
  EXPECT_EQ(run("EXTRUSION"), 1);
  EXPECT_EQ(world(1)->nFaces, 12 + 6);
  EXPECT_EQ(scene->FaceSelectionMode, 0);
  EXPECT_EQ(scene->VertexSelectionMode, 1);
  edit_test::expect_near(world(1)->Coo, CVector{3, 0, 0}, 0, "placement kept");
  int tagged = 0;
  for (int v = 0; v < world(1)->nVertices; v++) tagged += world(1)->Vertices[v].tag != 0;
  EXPECT_EQ(tagged, 3 + 6);
}

TEST_F(EditRebuild, SmoothNormalsAndBaking) {
  // With multiple selection and the added table active, the world objects
  // of the selected numbers are smoothed.
  TOGGLE_ADDED = 1;
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[2] = 1;
  world(2)->Modified = 0;
  for (int v = 0; v < 8; v++) world(2)->Vertices[v].Norm = CVector{0, 0, 0};
  EXPECT_EQ(run("SMOOTHNORMALS"), 1);
  EXPECT_EQ(world(2)->Modified, 1);
  EXPECT_NEAR(world(2)->Vertices[0].Norm.Norme(), 1, 1e-5);
  // Baking the placement of the selected added objects.
  added(2)->Rot = CVector{0, 90, 0};
  EXPECT_EQ(run("SET TO CALC"), 1);
  edit_test::expect_near(added(2)->Coo, CVector{0, 0, 0}, 0, "baked");
  edit_test::expect_near(added(2)->Rot, CVector{0, 0, 0}, 0, "baked");
  float lowest = 1e9f;
  for (int v = 0; v < 8; v++) lowest = std::fmin(lowest, added(2)->Vertices[v].Stok.y);
  EXPECT_NEAR(lowest, 6, 1e-5);  // at y = 3 x 2
  // Without multiple selection: the close merge of the current object.
  edit_ops::MergeClose = MergeCloseStandIn;
  TOGGLE_SELECTION = 0;
  scene->SelectedObject = 1;
  EXPECT_EQ(run("SET TO CALC"), 1);
  EXPECT_EQ(added(1)->Status, 77);
  EXPECT_EQ(run("CLOSE MERGE"), 1);
  EXPECT_EQ(rebuild_calls, 2);
  TOGGLE_SELECTION = 1;
  EXPECT_EQ(run("CLOSE MERGE"), 1);
  EXPECT_EQ(rebuild_calls, 2);
}

TEST_F(EditRebuild, DegenerateFacesGoAndEmptyObjectsLeave) {
  edit_ops::ConvertLinearA = WeldStandIn;
  // World 1: a cube with a collinear sliver over an edge; world 2: only
  // slivers, so it is left without faces and the last object takes its
  // number.
  CObject3D* sliver = new CObject3D;
  sliver->Init(3, 1);
  sliver->Vertices[0].Stok = {0, 0, 0};
  sliver->Vertices[1].Stok = {1, 0, 0};
  sliver->Vertices[2].Stok = {2, 0, 0};
  sliver->Faces[0].Init(0, 1, 2);
  sliver->SetFaces();
  sliver->CalculateNormals(-1);
  solids::Release(world(2));
  world(2) = sliver;
  EXPECT_EQ(run("DEGEN"), 1);
  EXPECT_EQ(scene->nbWorldObjects, 3);
  EXPECT_NE(world(2), nullptr);
  EXPECT_EQ(world(3), nullptr);
  for (int i = 0; i < 3; i++) {
    EXPECT_GT(world(i)->nFaces, 0) << i;
    EXPECT_TRUE(links_valid(world(i))) << i;
  }
}

TEST_F(EditRebuild, RefinementsKeepPlacementAndClearMarks) {
  struct Case {
    const char* line;
    int faces_all, faces_one;  // whole cube, one face selected
    bool placement;            // position, rotation and status copied
  };
  const Case cases[] = {{"TESSELATE", 48, 15, false},
                        {"TESSELATEROUND 0.5", 48, -1, false},
                        {"TESSELATELENGTH 0.1", -1, -1, true},
                        {"RTPATCH", 48, -1, true},
                        // The tags are cleared first: always the whole object.
                        {"NURBS", 108, 108, true},
                        {"NURBSLOW", 48, 48, true}};
  for (const Case& c : cases) {
    for (bool one : {false, true}) {
      SCOPED_TRACE(std::string(c.line) + (one ? " one face" : " all"));
      TearDown();
      SetUp();
      world(1)->Rot = CVector{0, 10, 0};
      world(1)->Status = 2;
      if (one) world(1)->Faces[4].tag2 = 1;
      EXPECT_EQ(run(c.line), 1);
      CObject3D* m = world(1);
      const int want = one ? c.faces_one : c.faces_all;
      if (want > 0) {
        EXPECT_EQ(m->nFaces, want);
      }
      EXPECT_GT(m->nFaces, 12);
      EXPECT_TRUE(links_valid(m));
      for (int f = 0; f < m->nFaces; f++) ASSERT_EQ(m->Faces[f].tag2, 0);
      EXPECT_EQ(m->Status, 2);
      if (c.placement) {
        edit_test::expect_near(m->Coo, CVector{3, 0, 0}, 0, "position");
        edit_test::expect_near(m->Rot, CVector{0, 10, 0}, 0, "rotation");
      }
    }
  }
  // TESSELATEROUND in the added table: status 0.
  TOGGLE_ADDED = 1;
  added(1)->Status = 2;
  EXPECT_EQ(run("TESSELATEROUND"), 1);
  EXPECT_EQ(added(1)->Status, 0);
  EXPECT_EQ(added(1)->nFaces, 48);
}

TEST_F(EditRebuild, RandomizeRestartsTheSequenceAndInvNormalsTurnsFaces) {
  edit_ops::Randomize = RandomizeStandIn;
  EXPECT_EQ(run("RANDOMIZE4"), 1);
  EXPECT_EQ(rebuild_calls, 1);
  EXPECT_FLOAT_EQ(world(1)->Vertices[0].Stok.y, 4);
  const CFace before = world(1)->Faces[0];
  EXPECT_EQ(run("INVNORMALS"), 1);
  EXPECT_EQ(world(1)->Faces[0].n1, before.n2);
  EXPECT_EQ(world(1)->Faces[0].n2, before.n1);
  // Multiple selection with nothing selected changes nothing.
  TOGGLE_SELECTION = 1;
  EXPECT_EQ(run("INVNORMALS"), 1);
  EXPECT_EQ(world(1)->Faces[0].n1, before.n2);
}

TEST_F(EditRebuild, MissingNumberWordsReadAsTheirPresets) {
  // TESSELATELENGTH without a length: every edge is longer than 0.
  EXPECT_EQ(run("TESSELATELENGTH"), 1);
  EXPECT_GT(world(1)->nFaces, 12);
  // Words that are not finite numbers refuse the line.
  EXPECT_EQ(run("TESSELATEROUND nan"), 0);
  for (int v = 0; v < world(1)->nVertices; v++) ASSERT_TRUE(std::isfinite(world(1)->Vertices[v].Stok.y));
  EXPECT_EQ(run("TESSELATELENGTH inf"), 0);
}

}  // namespace

namespace {

CObject3D* NothingStandIn(CObject3D*) {
  rebuild_calls++;
  return nullptr;
}

TEST_F(EditRebuild, TransparencyCutsAndMappingSubdivisionThroughTheirOperations) {
  // No result: the object stays, its face tags now its selection marks.
  edit_ops::AlphaTess2 = NothingStandIn;
  world(1)->Faces[2].tag2 = 1;
  world(1)->Faces[3].tag = 5;
  CObject3D* o = world(1);
  EXPECT_EQ(run("ALPHATESS"), 1);
  EXPECT_EQ(world(1), o);
  EXPECT_EQ(o->Faces[2].tag, 1);
  EXPECT_EQ(o->Faces[3].tag, 0);
  // A result takes position, rotation, status and the property bits.
  edit_ops::AlphaTess = CopyStandIn;
  o->Attribut = 10;
  o->Rot = CVector{0, 30, 0};
  EXPECT_EQ(run("ALPHATESSHIGH"), 1);
  ASSERT_NE(world(1), o);
  EXPECT_EQ(world(1)->Attribut, 10);
  EXPECT_EQ(world(1)->Rot.y, 30);
  EXPECT_EQ(world(1)->Faces[2].tag2, 0);
  // The mapping subdivision on every selected object, face marks unread.
  edit_ops::MappingCooTesselate = CopyStandIn;
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[0] = WorldObjectSelected[3] = 1;
  rebuild_calls = 0;
  EXPECT_EQ(run("TESSELATECOOMAP"), 1);
  EXPECT_EQ(rebuild_calls, 2);
}

}  // namespace
