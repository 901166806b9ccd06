// Visibility side files against python's struct, the clone swap of
// secondary-scene slots sharing one scene, material lookups with their
// bound, and the face-segment test against a python Moller-Trumbore.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/myfile.h"
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"
#include "scene/secondary.h"
#include "scene_peer.h"

namespace {

// The peer's answers through the process's one session of it, Debian's own
// interpreter (tools/install-deps.sh).
const char* const REF = QOR_SOURCE_DIR "/tests/scene/load4_reference.py";

std::string run(const std::string& args) {
  return qor_peer::Run(REF, args).out;
}

bool ok(const std::string& args) { return qor_peer::Run(REF, args).status == 0; }

std::unique_ptr<QOR> scene_of(int worlds) {
  auto q = std::make_unique<QOR>();
  q->nbWorldObjects = worlds;
  return q;
}

}  // namespace

TEST(VisibilityFiles, PythonWrittenFilesLoad) {
  const std::string dir = speer::scratch("VisibilityFiles");
  ASSERT_TRUE(ok("pvs-write '" + dir + "/level.v1' 5 3 4 2 3"));
  auto q = scene_of(5);
  // A dot in a folder name and in the file name: only the last one of the
  // file name is cut.
  ASSERT_TRUE(q->LoadPVS((dir + "/level.v1.qor").c_str())) << q->PVSError;
  ASSERT_TRUE(q->PvsTable && q->ShadowGrid);
  EXPECT_EQ(q->PvsCount, 5);
  EXPECT_EQ(q->ShadowGridCells[0], 4);
  EXPECT_EQ(q->ShadowGridCells[2], 3);
  EXPECT_FLOAT_EQ(q->ShadowGridMin.z, -3.0f);
  EXPECT_FLOAT_EQ(q->ShadowGridMax.y, 5.5f);
  // Saved again under another name, python reads back the same tables.
  ASSERT_EQ(q->SavePVS((dir + "/copy.qor").c_str()), 0);
  EXPECT_EQ(run("pvs-read '" + dir + "/copy'"), run("pvs-read '" + dir + "/level.v1'"));
  // A scene without a grid writes the table file only.
  q->FreePVS();
  ASSERT_TRUE(speer::sh("mkdir -p '" + dir + "/dots.d'"));
  ASSERT_TRUE(ok("pvs-write '" + dir + "/dots.d/plain' 2 9"));
  ASSERT_TRUE(q->LoadPVS((dir + "/dots.d/plain").c_str()) == false);  // 2 tables for 5 objects
  q->nbWorldObjects = 2;
  ASSERT_TRUE(q->LoadPVS((dir + "/dots.d/plain").c_str())) << q->PVSError;
  EXPECT_FALSE(q->ShadowGrid);
  ASSERT_EQ(q->SavePVS((dir + "/dots.d/again").c_str()), 0);
  EXPECT_NE(run("pvs-read '" + dir + "/dots.d/again'").find("grid none"), std::string::npos);
}

TEST(VisibilityFiles, RefusedFilesKeepTheTables) {
  const std::string dir = speer::scratch("VisibilityFiles");
  ASSERT_TRUE(ok("pvs-write '" + dir + "/good' 3 1 2 2 2"));
  auto q = scene_of(3);
  ASSERT_TRUE(q->LoadPVS((dir + "/good").c_str()));
  const uint8_t* table = q->PvsTable;
  const uint8_t* grid = q->ShadowGrid;
  const std::vector<uint8_t> pvs = speer::load(dir + "/good.pvs"), shd = speer::load(dir + "/good.shd");
  auto with = [&](const std::string& base, std::vector<uint8_t> p, std::vector<uint8_t> s) {
    speer::save(dir + "/" + base + ".pvs", p);
    if (!s.empty()) speer::save(dir + "/" + base + ".shd", s);
    return dir + "/" + base;
  };
  std::vector<uint8_t> shortPvs(pvs.begin(), pvs.end() - 1), shortShd(shd.begin(), shd.end() - 2);
  std::vector<uint8_t> hugeGrid = shd;
  int32_t big = 1 << 20;
  memcpy(hugeGrid.data(), &big, 4);
  memcpy(hugeGrid.data() + 4, &big, 4);
  std::vector<uint8_t> negative = pvs;
  int32_t minus = -3;
  memcpy(negative.data(), &minus, 4);
  struct Case {
    std::string base;
    const char* message;
  } cases[] = {
      {dir + "/missing", "cannot open"},
      {with("short", shortPvs, shd), "short or damaged"},
      {with("negative", negative, shd), "short or damaged"},
      {with("shortgrid", pvs, shortShd), "grid file is short"},
      {with("hugegrid", pvs, hugeGrid), "grid file is short"},
      {with("header", {1, 0}, {}), "short or damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    EXPECT_FALSE(q->LoadPVS((c.base + ".qor").c_str()));
    EXPECT_NE(strstr(q->PVSError, c.message), nullptr) << q->PVSError;
    EXPECT_EQ(q->PvsTable, table);
    EXPECT_EQ(q->ShadowGrid, grid);
  }
  q->nbWorldObjects = 4;  // the scene gained an object since the files were made
  EXPECT_FALSE(q->LoadPVS((dir + "/good").c_str()));
  EXPECT_NE(strstr(q->PVSError, "made for 3 world objects"), nullptr) << q->PVSError;
  EXPECT_EQ(q->PvsTable, table);
  // With a package image installed on this thread, nothing is read.
  uint8_t image[8] = {};
  SetQORTemporaryFile(image, sizeof image);
  q->nbWorldObjects = 3;
  EXPECT_FALSE(q->LoadPVS((dir + "/good").c_str()));
  ClearQORTemporaryFile();
}

TEST(SecondaryScenes, TwoSlotsSharingOneSceneKeepTheirOwnClones) {
  auto q = std::make_unique<QOR>();
  SecondaryScene a, b;
  a.scene = b.scene = q.get();
  a.duplicateClones = b.duplicateClones = 1;
  // A first pop restores the placement and makes the empty table only.
  q->nbClones = 2;
  q->Clones[0].object = 4;
  popDataClones(&a);
  ASSERT_TRUE(a.savedClones);
  EXPECT_EQ(q->nbClones, 2);
  EXPECT_EQ(q->Clones[0].object, 4);
  // Slot a: two clones at x = 1 and 2, placed at (10, 0, 0).
  q->Clones[0].position = {1, 0, 0};
  q->Clones[1].object = 4;
  q->Clones[1].position = {2, 0, 0};
  q->PlacementPosition = {10, 0, 0};
  pushDataClones(&a);
  // Slot b: a push before any pop of its own makes its table first.
  q->nbClones = 3;
  q->Clones[1].object = -1;
  q->Clones[2].object = 6;
  q->Clones[2].position = {7, 0, 0};
  q->PlacementPosition = {20, 0, 0};
  pushDataClones(&b);
  ASSERT_TRUE(b.savedClones);
  EXPECT_FALSE(b.savedClones[1]);
  popDataClones(&a);
  EXPECT_EQ(q->PlacementPosition.x, 10);
  EXPECT_EQ(q->nbClones, 2);
  EXPECT_EQ(q->Clones[0].position.x, 1);
  EXPECT_EQ(q->Clones[1].object, 4);
  EXPECT_EQ(q->Clones[1].position.x, 2);
  popDataClones(&b);
  EXPECT_EQ(q->PlacementPosition.x, 20);
  EXPECT_EQ(q->nbClones, 3);
  EXPECT_EQ(q->Clones[1].object, -1);  // free in slot b
  EXPECT_EQ(q->Clones[2].position.x, 7);
}

TEST(SecondaryScenes, Registration) {
  auto q = std::make_unique<QOR>();
  SecondaryScene a, b, never;
  q->registerSecondaryScene(&a);
  q->registerSecondaryScene(&b);
  q->registerSecondaryScene(&a);
  q->deleteSecondaryScene(&never);
  EXPECT_EQ(q->RegisteredScenes.count, 3);
  q->deleteSecondaryScene(&a);
  ASSERT_EQ(q->RegisteredScenes.count, 2);
  EXPECT_EQ(q->RegisteredScenes.first->data, &b);
  EXPECT_EQ(q->RegisteredScenes.last->data, &a);
}

TEST(Materials, LookupsStayInTheirTables) {
  auto q = std::make_unique<QOR>();
  CObject3D stand, mesh;
  q->MaterialObjects[2] = &stand;
  q->MaterialObjects[4095] = &stand;
  CVertexBuffer vb;
  std::vector<CIndicesSE> groups(6);
  const int textures[6] = {2, 3, 4095, -1, 30000, 2};
  for (int i = 0; i < 6; i++) {
    groups[i].nt = textures[i];
    vb.Groups.Add(&groups[i]);
  }
  vb.HasGroups = 1;
  int32_t out[8];
  EXPECT_EQ(q->GetMaterialRelatives(&vb, out, 8), 4);
  EXPECT_EQ(out[0], -1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], 4095);
  EXPECT_EQ(out[3], 2);
  EXPECT_EQ(groups[0].reserved[0], 1);
  EXPECT_EQ(groups[1].reserved[0], -1);
  EXPECT_EQ(groups[4].reserved[0], -1);
  // Room for two entries: the rest get no slot and nothing is written past.
  int32_t small[3] = {9, 9, 9};
  EXPECT_EQ(q->GetMaterialRelatives(&vb, small, 2), 2);
  EXPECT_EQ(small[2], 9);
  EXPECT_EQ(groups[2].reserved[0], -1);
  q->Resetnfo(&vb);
  for (auto& g : groups) EXPECT_EQ(g.reserved[0], -1);
  EXPECT_EQ(q->GetMaterialRelatives(nullptr, out, 8), 1);
  EXPECT_EQ(q->GetMaterialObject(&mesh, 2), &stand);
  EXPECT_EQ(q->GetMaterialObject(&mesh, 3), &mesh);
  EXPECT_EQ(q->GetMaterialObject(&mesh, -1), &mesh);
  EXPECT_EQ(q->GetMaterialObject(&mesh, 70000), &mesh);
  for (int i = 0; i < 6; i++) vb.Groups.Del(0);
  q->MaterialObjects[2] = q->MaterialObjects[4095] = nullptr;
}

TEST(Materials, RadiiOfImpostorsComeFromTheirSource) {
  auto q = std::make_unique<QOR>();
  CObject3D a, b, c;
  a.Radius = 1;
  b.Radius = 2;
  b.Impostor = 0;
  c.Radius = 3;
  c.Impostor = 77;  // names nothing: its own radius
  q->AddedObjects[0] = &a;
  q->AddedObjects[1] = &b;
  q->AddedObjects[2] = &c;
  q->nbAddedObjects = 3;
  q->SetRadiusCalc();
  EXPECT_EQ(q->AddedRadiusCalc[0], 1);
  EXPECT_EQ(q->AddedRadiusCalc[1], 1);
  EXPECT_EQ(q->AddedRadiusCalc[2], 3);
  q->AddedObjects[0] = q->AddedObjects[1] = q->AddedObjects[2] = nullptr;
  // A duplicated scene borrows the tetrahedron and frees nothing of it.
  auto src = std::make_unique<QOR>();
  src->TetraMeshes[1] = new CObject3D();
  q->DuplicatePolarMappingTetra(src.get());
  EXPECT_EQ(q->TetraMeshes[1], src->TetraMeshes[1]);
  q->FreeTetra();
  EXPECT_FALSE(q->TetraMeshes[1]);
  ASSERT_TRUE(src->TetraMeshes[1]);
  src->FreeTetra();
  EXPECT_FALSE(src->TetraMeshes[1]);
}

namespace {

// One triangle with the world positions and normal the mesh itself computes.
struct Triangle {
  CObject3D o;
  Triangle(const CVector& a, const CVector& b, const CVector& c) {
    o.Init(3, 1);
    o.Vertices[0].Stok = a;
    o.Vertices[1].Stok = b;
    o.Vertices[2].Stok = c;
    o.Faces[0].Init(0, 1, 2);
    o.SetFaces();
    o.Calculate();
    o.CalculateNormals(-1);
    o.Calculate();
  }
  ~Triangle() { o.Free(); }
  CFace* face() { return &o.Faces[0]; }
};

}  // namespace

TEST(Picking, SegmentFaceAgainstPythonMollerTrumbore) {
  std::istringstream in(run("segments 400 11"));
  auto q = std::make_unique<QOR>();
  int rows = 0, hits = 0;
  for (std::string line; std::getline(in, line); rows++) {
    std::istringstream r(line);
    float v[15];
    for (float& x : v) r >> x;
    int hit;
    CVector p;
    r >> hit >> p.x >> p.y >> p.z;
    Triangle t({v[6], v[7], v[8]}, {v[9], v[10], v[11]}, {v[12], v[13], v[14]});
    const CVector a{v[0], v[1], v[2]}, b{v[3], v[4], v[5]};
    SCOPED_TRACE(line);
    // Either winding: the engine's test is one-sided on its normal, so a
    // face and its reverse together must answer as the unsided peer does.
    const bool front = q->IntersectFace(a, b, t.face());
    const bool back = q->IntersectFaceSc(a, b, t.face(), -1.0f);
    ASSERT_EQ(front || back, hit == 1);
    ASSERT_FALSE(front && back);
    if (hit) {
      hits++;
      EXPECT_NEAR(q->HitPoint.x, p.x, 1e-3);
      EXPECT_NEAR(q->HitPoint.y, p.y, 1e-3);
      EXPECT_NEAR(q->HitPoint.z, p.z, 1e-3);
    }
  }
  EXPECT_EQ(rows, 400);
  EXPECT_GT(hits, 50);
}

TEST(Picking, EdgesPlanesAndSegments) {
  auto q = std::make_unique<QOR>();
  Triangle t({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
  const float sign = t.face()->NormCalc.y > 0 ? 1.0f : -1.0f;
  auto hits = [&](CVector a, CVector b) {
    return q->IntersectFaceSc(a, b, t.face(), sign) || q->IntersectFaceSc(a, b, t.face(), -sign);
  };
  EXPECT_TRUE(hits({0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}));
  EXPECT_FALSE(hits({0.2f, 1, 0.2f}, {0.2f, 0, 0.2f}));   // ends on the plane
  EXPECT_TRUE(hits({0.5f, 1, 0}, {0.5f, -1, 0}));         // crosses on an edge
  EXPECT_FALSE(hits({0.6f, 1, 0.6f}, {0.6f, -1, 0.6f}));  // outside the hypotenuse
  EXPECT_FALSE(q->IntSegment({0, 0, 0}, {2, 0, 0}, {3, 1, 0}));
  EXPECT_FLOAT_EQ(q->SegmentPoint.x, 3);  // still stored
  EXPECT_TRUE(q->IntSegment({0, 0, 0}, {2, 0, 0}, {1, 5, 0}));
  EXPECT_FLOAT_EQ(q->SegmentPoint.x, 1);
  EXPECT_FALSE(q->IntSegment({0, 0, 0}, {2, 0, 0}, {2, 0, 0}));  // u = 1 is past the end
  for (int i = 0; i < QOR_SKELETON_SEGMENTS; i++) ASSERT_TRUE(q->AddSkeletonSegment(QORSkeletonSegment()));
  EXPECT_FALSE(q->AddSkeletonSegment(QORSkeletonSegment()));
  EXPECT_EQ(q->SkeletonSegmentCount, QOR_SKELETON_SEGMENTS);
}
