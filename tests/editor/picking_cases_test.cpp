// The object, hover and face picks against Embree's first hit on the same
// segment with the same facing filter, then the rules of each pick on small
// scenes: filters, tables, faceless objects, ties, placing modes.
#include <embree3/rtcore.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "scene/tree_pose.h"
#include "tests/editor/picking_env.h"
#include "tests/support/two_bones.h"

namespace {

using namespace picking_env;

struct EditorPickScene : EditorPick {};

// Embree geometry of every object of both tables as the picks place them
// (an impostor shows its source mesh at its own place); geometry k has mask
// bit k, so a ray can be kept to one object.
struct EmbreePicks {
  struct Geo {
    int table, index;
    std::vector<CVector> normals;
    float sign;
  };
  RTCDevice device = rtcNewDevice("threads=1");
  RTCScene scene = rtcNewScene(device);
  std::vector<Geo> geos;
  CVector D;

  static void Filter(const RTCFilterFunctionNArguments* args) {
    auto* self = (EmbreePicks*)args->geometryUserPtr;
    const RTCHit* h = (const RTCHit*)args->hit;
    const Geo& g = self->geos[h->geomID];
    // The picks' facing rule: sign +1, a face is a candidate when N . D < 0.
    if (!(g.sign * dot(g.normals[h->primID], self->D) < 0)) args->valid[0] = 0;
  }

  // The mesh placed at `at`'s Rot and Coo.
  void Add(int table, int index, const CObject3D* mesh, const CObject3D* at) {
    CMatrix M, R;
    M.Id();
    M.RotationDegre(at->Rot);
    R = M;
    M.Translation(at->Coo);
    std::vector<CVector> p, n;
    for (int i = 0; i < mesh->nVertices; i++) p.push_back(mesh->Vertices[i].Stok * M);
    const float* m = R.m;
    for (int f = 0; f < mesh->nFaces; f++) {
      const CVector& q = mesh->Faces[f].Norm;
      n.push_back({q.x * m[0] + q.y * m[4] + q.z * m[8], q.x * m[1] + q.y * m[5] + q.z * m[9],
                   q.x * m[2] + q.y * m[6] + q.z * m[10]});
    }
    AddPlaced(table, index, mesh, p, n, 1);
  }
  // The mesh as given (positions and face normals), with a facing sign.
  void AddPlaced(int table, int index, const CObject3D* mesh, const std::vector<CVector>& pos,
                 const std::vector<CVector>& normals, float sign) {
    RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    float* v = (float*)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12,
                                               (size_t)mesh->nVertices);
    for (int i = 0; i < mesh->nVertices; i++) {
      v[3 * i] = pos[size_t(i)].x;
      v[3 * i + 1] = pos[size_t(i)].y;
      v[3 * i + 2] = pos[size_t(i)].z;
    }
    unsigned* t = (unsigned*)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12,
                                                     (size_t)mesh->nFaces);
    Geo geo{table, index, normals, sign};
    for (int f = 0; f < mesh->nFaces; f++) {
      t[3 * f] = (unsigned)mesh->Faces[f].n0;
      t[3 * f + 1] = (unsigned)mesh->Faces[f].n1;
      t[3 * f + 2] = (unsigned)mesh->Faces[f].n2;
    }
    rtcSetGeometryMask(g, 1u << geos.size());
    rtcSetGeometryUserData(g, this);
    rtcSetGeometryIntersectFilterFunction(g, Filter);
    rtcCommitGeometry(g);
    rtcAttachGeometry(scene, g);
    rtcReleaseGeometry(g);
    geos.push_back(std::move(geo));
  }
  ~EmbreePicks() {
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
  }
  struct Hit {
    int geo = -1, face = -1;
    CVector p{0, 0, 0};
    float edge = 0;  // smallest barycentric weight
  };
  Hit First(const PickLine& L, unsigned mask) {
    D = L.D;
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRayHit h{};
    h.ray.org_x = L.A.x;
    h.ray.org_y = L.A.y;
    h.ray.org_z = L.A.z;
    h.ray.dir_x = L.B.x - L.A.x;
    h.ray.dir_y = L.B.y - L.A.y;
    h.ray.dir_z = L.B.z - L.A.z;
    h.ray.tnear = 0;
    h.ray.tfar = 1;
    h.ray.mask = mask;
    h.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &ctx, &h);
    Hit r;
    if (h.hit.geomID == RTC_INVALID_GEOMETRY_ID) return r;
    r.geo = (int)h.hit.geomID;
    r.face = (int)h.hit.primID;
    r.p = L.A + h.ray.tfar * (L.B - L.A);
    r.edge = std::fmin(std::fmin(h.hit.u, h.hit.v), 1 - h.hit.u - h.hit.v);
    return r;
  }
};

CObject3D* sphere(float r, int n) {
  auto* o = new CObject3D();
  o->Sphere(r, n);
  o->Radius = o->CalculateRadius();
  return o;
}

TEST_F(EditorPickScene, PicksEqualEmbreesFirstHit) {
  CObject3D* s0 = sphere(1.5f, 14);
  s0->Coo = {-3, 0, 2};
  s0->Rot = {20, 30, 0};
  world(0, s0);
  CObject3D* b1 = box(2, 1, 3);
  b1->Coo = {2, 0.5f, 1};
  b1->Rot = {0, 45, 10};
  world(1, b1);
  CObject3D* a0 = sphere(1, 10);
  a0->Coo = {0, -1, -2};
  a0->Rot = {0, 0, 30};
  added(0, a0);
  // Drawn with added object 0's mesh at its own place.
  CObject3D* a1 = box(0.1f, 0.1f, 0.1f);
  a1->Impostor = 0;
  a1->Coo = {3, 2, -1};
  a1->Rot = {40, 0, 0};
  added(1, a1);
  Scene.AddedRadiusCalc[1] = a0->Radius;

  // A skinned box posed by its two-bone tree; the picks test its back faces.
  CObject3D* k2 = box(1.2f, 2, 1.2f);
  k2->Coo = {-1, 1.5f, -3};
  k2->Rot = {0, 20, 0};
  for (int i = 0; i < k2->nVertices; i++) k2->Vertices[i].Diffuse.r = 1;
  world(2, k2);
  CTree* bones = TwoBoneTree();
  Scene.WorldTrees[2] = bones;
  AltDOFrame(2);

  EmbreePicks E;
  E.Add(0, 0, s0, s0);
  E.Add(0, 1, b1, b1);
  {
    std::vector<CVector> p, n;
    for (int i = 0; i < k2->nVertices; i++) p.push_back(k2->Vertices[i].Calc);
    for (int f = 0; f < k2->nFaces; f++) n.push_back(k2->Faces[f].NormCalc);
    E.AddPlaced(0, 2, k2, p, n, -1);
  }
  E.Add(1, 0, a0, a0);
  E.Add(1, 1, a0, a1);
  rtcCommitScene(E.scene);

  std::mt19937 rng(3);
  std::uniform_int_distribution<int> ux(0, kW - 1), uy(0, kH - 1);
  int hits = 0, checked = 0, skinned = 0;
  for (int k = 0; k < 10000; k++) {
    mouse_x = ux(rng);
    mouse_y = uy(rng);
    const PickLine L = PickLineOfSight();
    const EmbreePicks::Hit e = E.First(L, ~0u);
    if (e.geo >= 0 && e.edge < 1e-3f) continue;  // too close to an edge to call
    checked++;
    const int got = GetObjectMouseCloser(Scene, 1);
    if (e.geo < 0) {
      EXPECT_EQ(got, -1) << k;
      EXPECT_EQ(TempGetObjectMouseCloser(Scene), -1) << k;
      continue;
    }
    hits++;
    const EmbreePicks::Geo& g = E.geos[(size_t)e.geo];
    skinned += g.table == 0 && g.index == 2;
    ASSERT_EQ(got, g.index) << k;
    EXPECT_EQ(TOGGLE_ADDED, g.table) << k;
    EXPECT_NEAR((PointerDecalageWorld - e.p).Norme(), 0, 1e-4) << k;
    if (list_seg.count == 1) {
      EXPECT_EQ(FACE, e.face) << k;
    }
    // The hover pick (first face crossed: one front face of a convex mesh).
    EXPECT_EQ(TempGetObjectMouseCloser(Scene), g.index) << k;
    EXPECT_EQ(STATE_TOGGLE_ADDED, g.table) << k;
    // The face pick on the object alone (an impostor's face belongs to
    // its source mesh, which the face pick places at the source's place).
    if (g.table == 1 && g.index == 1) continue;
    if (g.table == 0 && g.index == 2) continue;  // the face pick does not pose trees
    TOGGLE_ADDED = g.table;
    Scene.SelectedObject = g.index;
    const EmbreePicks::Hit one = E.First(L, 1u << e.geo);
    ASSERT_EQ(GetFaceObjectMouse(Scene), g.index) << k;
    EXPECT_EQ(FACE, one.face) << k;
    EXPECT_NEAR((Pointer - one.p).Norme(), 0, 1e-4) << k;
  }
  EXPECT_GT(hits, 500);
  EXPECT_GT(checked, 9000);
  EXPECT_GT(skinned, 50);
  Scene.WorldTrees[2] = nullptr;
  delete bones;
}

// One square facing up under the camera looking down.
struct EditorPickRules : EditorPick {
  void SetUp() override {
    EditorPick::SetUp();
    look({0.3f, 10, 0.2f}, {0.3f, 0, 0.21f});
    mouse_x = kW / 2;
    mouse_y = kH / 2;
  }
};

TEST_F(EditorPickRules, FiltersAndTables) {
  world(0, square_up(4, 0));
  added(0, square_up(4, 1));
  // The added square is nearer; the world pass alone sees the world one.
  EXPECT_EQ(GetObjectMouseCloser(Scene, 1), 0);
  EXPECT_EQ(TOGGLE_ADDED, 1);
  EXPECT_EQ(TOGGLE_TEMPNOADDED, 0);
  EXPECT_EQ(list_seg.count, 2);
  TOGGLE_POZGREEN = 1;
  EXPECT_EQ(GetObjectMouseCloser(Scene, 1), 0);
  EXPECT_EQ(TOGGLE_ADDED, 0);
  TOGGLE_POZGREEN = 0;
  // Both filters cleared: no world object, added objects still.
  FILTER_VOID = FILTER_FULL = 0;
  Scene.AddedObjects[0]->Coo = {100, 0, 0};
  EXPECT_EQ(GetObjectMouseCloser(Scene, 1), -1);
  Scene.AddedObjects[0]->Coo = {0, 0, 0};
  EXPECT_EQ(GetObjectMouseCloser(Scene, 1), 0);
  EXPECT_EQ(TOGGLE_ADDED, 1);
  FILTER_VOID = FILTER_FULL = 1;
  // TOGGLE_SELECTION with TOGGLE_ADDED 1: only the added table; behind the
  // world square (now above it) it is still returned.
  Scene.WorldObjects[0]->Coo = {0, 3, 0};
  TOGGLE_SELECTION = 1;
  TOGGLE_ADDED = 1;
  EXPECT_EQ(GetObjectMouseCloser(Scene, 1), 0);
  EXPECT_EQ(TOGGLE_ADDED, 1);
  // Without it, the world object in front wins and TOGGLE_ADDED ends at 0.
  TOGGLE_SELECTION = 0;
  EXPECT_EQ(GetObjectMouseCloser(Scene, 1), 0);
  EXPECT_EQ(TOGGLE_ADDED, 0);
  EXPECT_NEAR(PointerDecalageWorld.y, 3, 1e-5);
  EXPECT_NEAR(PointerDecalage.y, 0, 1e-5);
  // A hidden group: skipped by the full pick, picked by the quick one.
  Scene.WorldObjects[0]->Group = 2;
  Scene.LayerVisibility[0] = ~(1 << 2);
  EXPECT_EQ(GetObjectMouseCloser(Scene, 1), 0);
  EXPECT_EQ(TOGGLE_ADDED, 1);
  EXPECT_EQ(QuickGetObjectMouseCloser(Scene), 0);
  EXPECT_NEAR(list_seg.first->data.Hit.y, 3, 1e-5);  // world first, then the added hit
  EXPECT_NEAR(list_seg.last->data.Hit.y, 1, 1e-5);
  EXPECT_EQ(list_seg.count, 2);
}

TEST_F(EditorPickRules, EmptyEntriesAreSkipped) {
  world(1, square_up(4, 0));
  added(2, square_up(4, 1));
  Scene.nbWorldObjects = 3;
  Scene.nbAddedObjects = 3;
  EXPECT_EQ(GetObjectMouseCloser(Scene, 1), 2);
  EXPECT_EQ(TempGetObjectMouseCloser(Scene), 2);
  EXPECT_EQ(GetObjectMouseCloserPOZ(Scene), 2);
  EXPECT_EQ(ADDED, 1);
  EXPECT_EQ(QuickGetObjectMouseCloser(Scene), 2);
  TOGGLE_ADDED = 0;
  EXPECT_EQ(GetFaceObjectMouseAddedOrWorld(Scene), 1);
  EXPECT_EQ(GetObjectMouseCloserPOZNOADD(Scene), 1);
  EXPECT_EQ(ADDED, 0);
}

TEST_F(EditorPickRules, FacelessSphereTiesAndFlatPointer) {
  world(0, square_up(4, 5));
  // A faceless object whose half-radius sphere meets the line replaces the
  // nearer face hit; its centre becomes the offsets.
  auto* dot_obj = new CObject3D();
  dot_obj->Coo = {0.3f, -2, 0.2f};
  world(1, dot_obj);
  Scene.WorldRadiusCalc[1] = 1;
  FACE = 7;
  EXPECT_EQ(GetObjectMouseCloser(Scene, 1), 1);
  EXPECT_NEAR(PointerDecalageWorld.y, -2, 1e-6);
  EXPECT_EQ(FACE, 1);  // the square's face, untouched by the sphere
  free_mesh(Scene.WorldObjects[1]);
  Scene.nbWorldObjects = 1;
  // Two objects at the same distance: the first stays.
  world(1, square_up(4, 5));
  EXPECT_EQ(GetObjectMouseCloser(Scene, 1), 0);
  // A face whose |NormCalc.y| is 0.1 exactly leaves Pointer for every pick.
  TearDown();
  const CVector n{0, 0.1f, -std::sqrt(0.99f)}, u{1, 0, 0}, w = cross(n, u);
  const CVector v0 = -3.0f * u - 3.0f * w;
  CObject3D* o = triangles({v0, v0 + 8.0f * w, v0 + 8.0f * u});
  o->Faces[0].Norm = n;
  world(0, o);
  look({0, 0, -10}, {0, 0, 0});
  mouse_x = kW / 2;
  mouse_y = kH / 2;
  for (int (*pick)(QOR&) : {+[](QOR& scene) { return GetObjectMouseCloser(scene, 1); }, QuickGetObjectMouseCloser,
                            TempGetObjectMouseCloser}) {
    Pointer = {9, 9, 9};
    EXPECT_EQ(pick(Scene), 0);
    EXPECT_EQ(Pointer.x, 9);
  }
  // Just below 0.1 it moves.
  o->Faces[0].Norm.y = 0.0999f;
  EXPECT_EQ(GetObjectMouseCloser(Scene, 1), 0);
  EXPECT_NEAR(Pointer.z, 0, 1e-3);
}

TEST_F(EditorPickRules, QuickAndHoverRules) {
  // Face 0 (lower, farther) comes first in index order, face 1 above it.
  world(0, triangles({{-5, 0, -5}, {5, 0, 0}, {-5, 0, 5}, {-5, 2, -5}, {5, 2, 0}, {-5, 2, 5}}));
  EXPECT_EQ(QuickGetObjectMouseCloser(Scene), 0);
  EXPECT_EQ(FACE, 0);
  EXPECT_NEAR(list_seg.first->data.Hit.y, 0, 1e-5);
  EXPECT_EQ(TempGetObjectMouseCloser(Scene), 0);
  EXPECT_NEAR(list_seg.first->data.Hit.y, 0, 1e-5);
  EXPECT_EQ(GetObjectMouseCloser(Scene, 1), 0);
  EXPECT_EQ(FACE, 1);
  // Hidden by the draw switches: only the quick pick still sees it.
  Scene.WorldObjects[0]->Group = 1;
  Scene.LayerVisibility[0] = 0;
  EXPECT_EQ(TempGetObjectMouseCloser(Scene), -1);
  EXPECT_EQ(GetObjectMouseCloserPOZ(Scene), -1);
  EXPECT_EQ(QuickGetObjectMouseCloser(Scene), 0);
  Scene.LayerVisibility[0] = -1;
  // The hover pick searches both tables under TOGGLE_SELECTION.
  added(0, square_up(20, 4));
  TOGGLE_SELECTION = 1;
  TOGGLE_ADDED = 0;
  EXPECT_EQ(TempGetObjectMouseCloser(Scene), 0);
  EXPECT_EQ(STATE_TOGGLE_ADDED, 1);
  EXPECT_EQ(GetObjectMouseCloserPOZ(Scene), 0);
  EXPECT_EQ(ADDED, 0);
  EXPECT_EQ(GetObjectMouseCloserPOZNOADD(Scene), 0);
  EXPECT_EQ(ADDED, 0);
  // An impostor is hidden from the placing and hover picks with
  // TAG_DONTDRAWIMP.
  TOGGLE_SELECTION = 0;
  Scene.AddedObjects[0]->Impostor = 0;
  TAG_DONTDRAWIMP = 1;
  EXPECT_EQ(TempGetObjectMouseCloser(Scene), 0);
  EXPECT_EQ(STATE_TOGGLE_ADDED, 0);
  Pointer = {9, 9, 9};
  EXPECT_EQ(QuickGetObjectMouseCloser(Scene), 0);
  // The added square wins (face 1 under the mouse); a level face leaves
  // Pointer, which the placing pick always moves.
  EXPECT_EQ(FACE, 1);
  EXPECT_EQ(Pointer.x, 9);
  TAG_DONTDRAWIMP = 0;
  EXPECT_EQ(GetObjectMouseCloserPOZ(Scene), 0);
  EXPECT_EQ(ADDED, 1);
  EXPECT_NEAR(Pointer.y, 4, 1e-5);
}

TEST_F(EditorPickRules, HoverLeavesHugeMeshes) {
  // 524,288 faces on three shared corners: only face 0 is not degenerate.
  auto* o = new CObject3D();
  const int n = 524288;
  o->Init(3, n);
  o->Vertices[0].Stok = {-5, 0, -5};
  o->Vertices[1].Stok = {-5, 0, 5};
  o->Vertices[2].Stok = {5, 0, 0};
  for (int f = 0; f < n; f++) o->Faces[f].Init(0, f == 0 ? 2 : 0, f == 0 ? 1 : 0);
  o->SetFaces();
  o->CalculateNormals(-1);
  o->Radius = o->CalculateRadius();
  world(0, o);
  EXPECT_EQ(TempGetObjectMouseCloser(Scene), -1);
  EXPECT_EQ(QuickGetObjectMouseCloser(Scene), 0);
}

TEST_F(EditorPickRules, OnTheFlyReferentHit) {
  SecondaryScene* s = new SecondaryScene();
  s->scene = new QOR();
  s->scene->WorldObjects[0] = square_up(2, 0);
  s->scene->nbWorldObjects = 1;
  const int slot = QOR_SECONDARY_SLOTS - 5;
  SCENES[slot] = s;
  OnTheFlyObjects[1].slot = slot;
  OnTheFlyObjects[1].referentIndex = 0;
  OnTheFlyObjects[1].referentKind = 0;
  OnTheFlyObjects[1].scale = 2;
  // The placeholder's own mesh lies far below; the referent, scaled by 2
  // at the placeholder's place, is hit.
  CObject3D* p = square_up(0.5f, -8);
  p->Referent = 1;
  p->Coo = {0, 1, 0};
  added(0, p);
  Scene.AddedRadiusCalc[0] = 3;
  s->scene->WorldObjects[0]->Radius = 3;
  for (CFace* f = Scene.AddedObjects[0]->Faces; f < Scene.AddedObjects[0]->Faces + 2; f++) f->nT = 4;
  EXPECT_EQ(GetObjectMouseCloser(Scene, 1), 0);
  EXPECT_EQ(TOGGLE_ADDED, 1);
  EXPECT_EQ(FACE_NT, -1);
  EXPECT_EQ(FACE_NT2, -1);
  EXPECT_EQ(TEXTURE_FACE_POINTER2, -1);
  EXPECT_NEAR(PointerDecalageWorld.y, 1, 1e-5);
  EXPECT_NEAR(PointerDecalageWorld.x, 0.3f, 1e-4);
  SCENES[slot] = nullptr;
  free_mesh(s->scene->WorldObjects[0]);
  s->scene->nbWorldObjects = 0;
  delete s->scene;
  delete s;
  OnTheFlyObjects[1] = VirtualObject{};
}

}  // namespace
