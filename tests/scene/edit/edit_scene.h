// A small scene for the editing-command tests: four world and four added
// unit cubes (corners only) in a row, object 1 current, every mode off.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace edit_test {

// What the log line of a refused line that chooses what later lines act on
// (SELECTED, WOS, TOGGLE, ADD, DUPLICATE ...) ends with.
inline constexpr const char* kNothingChosen =
    "; now no object is current or selected (SELECTED n makes object n current)";

// Operation hooks a test replaces, put back as the build set them: a later
// suite of the same process then meets the real operations.
class HookKeeper {
 public:
  template <typename F>
  void keep(F& hook) {
    const F was = hook;
    undo_.push_back([&hook, was] { hook = was; });
  }
  void restore() {
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
    undo_.clear();
  }
  ~HookKeeper() { restore(); }

 private:
  std::vector<std::function<void()>> undo_;
};

// A unit cube's eight corners, no faces needed for the moves.
inline CObject3D* corners(const CVector& at) {
  auto* o = new CObject3D();
  o->Init(8, 0);
  for (int i = 0; i < 8; i++) {
    o->Vertices[i].Stok = CVector{float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)};
    o->Vertices[i].Norm = CVector{0, 1, 0};
  }
  o->Coo = at;
  return o;
}

// The twelve triangles of a unit cube, wound as the engine's outward faces
// (clockwise seen from outside), corner i at (i & 1, i >> 1 & 1, i >> 2 & 1).
inline const int kCubeFaces[12][3] = {{0, 1, 2}, {1, 3, 2}, {4, 6, 5}, {5, 6, 7}, {0, 4, 1}, {1, 4, 5},
                                      {2, 3, 6}, {3, 7, 6}, {0, 2, 4}, {2, 6, 4}, {1, 5, 3}, {3, 5, 7}};

// A unit cube with faces: eight shared corners, or (separate) three
// corners of its own for each of the twelve triangles.
inline CObject3D* faced_cube(const CVector& at, bool separate = false) {
  auto* o = new CObject3D();
  o->Init(separate ? 36 : 8, 12);
  const auto corner = [](int i) { return CVector{float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)}; };
  for (int f = 0; f < 12; f++) {
    int c[3];
    for (int k = 0; k < 3; k++) {
      c[k] = separate ? 3 * f + k : kCubeFaces[f][k];
      o->Vertices[c[k]].Stok = corner(kCubeFaces[f][k]);
    }
    o->Faces[f].Init(c[0], c[1], c[2]);
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  o->Coo = at;
  return o;
}

inline void expect_near(const CVector& got, const CVector& want, float tol, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

inline std::vector<CVector> placed(CObject3D* o) {
  o->Calculate();
  std::vector<CVector> out;
  for (int i = 0; i < o->nVertices; i++) out.push_back(o->Vertices[i].Calc);
  return out;
}

class EditScene : public testing::Test {
 protected:
  void SetUp() override {
    ResetEditNotices();  // each test is a scene run of its own
    scene = std::make_unique<QOR>();
    for (int i = 0; i < 4; i++) {
      scene->WorldObjects[i] = corners(CVector{float(3 * i), 0, 0});
      scene->AddedObjects[i] = corners(CVector{0, float(3 * i), 0});
    }
    scene->nbWorldObjects = scene->nbAddedObjects = 4;
    scene->SelectedObject = 1;
    scene->VertexSelectionMode = scene->FaceSelectionMode = 0;
    TOGGLE_ADDED = TOGGLE_SELECTION = TOGGLE_GREEN = 0;
    std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
  }
  void TearDown() override {
    for (int i = 0; i < 4; i++)
      for (CObject3D** o : {&scene->WorldObjects[i], &scene->AddedObjects[i]}) {
        if (!*o) continue;
        (*o)->Free();
        delete *o;
        *o = nullptr;
      }
    scene->nbWorldObjects = scene->nbAddedObjects = 0;
    TOGGLE_ADDED = TOGGLE_SELECTION = 0;
    std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
  }
  int run(const char* line) {
    std::string copy = line;
    return script_command(copy.data(), scene.get());
  }
  CObject3D* world(int i) { return scene->WorldObjects[i]; }
  CObject3D* added(int i) { return scene->AddedObjects[i]; }
  std::unique_ptr<QOR> scene;
};

// Four world and four added faced cubes, world cube i at x = 3i and added
// cube i at y = 3i, object 1 current and 0 the previous one, every mode off.
// The tables may grow and shrink: every entry is released at the end.
class FacedScene : public testing::Test {
 protected:
  void SetUp() override {
    ResetEditNotices();  // each test is a scene run of its own
    scene = std::make_unique<QOR>();
    for (int i = 0; i < 4; i++) {
      scene->WorldObjects[i] = faced_cube(CVector{float(3 * i), 0, 0});
      scene->AddedObjects[i] = faced_cube(CVector{0, float(3 * i), 0});
      scene->WorldObjects[i]->Status = scene->AddedObjects[i]->Status = 2;
    }
    scene->nbWorldObjects = scene->nbAddedObjects = 4;
    scene->SelectedObject = 1;
    scene->PreviousSelectedObject = 0;
    scene->VertexSelectionMode = scene->FaceSelectionMode = 0;
    TOGGLE_ADDED = TOGGLE_SELECTION = TOGGLE_GREEN = TOGGLE_AMPOULES = 0;
    std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
  }
  void TearDown() override {
    for (int i = 0; i < QOR_MAX_OBJECTS; i++)
      for (CObject3D** o : {&scene->WorldObjects[i], &scene->AddedObjects[i]}) {
        if (!*o) continue;
        (*o)->Free();
        delete *o;
        *o = nullptr;
      }
    scene->nbWorldObjects = scene->nbAddedObjects = 0;
    TOGGLE_ADDED = TOGGLE_SELECTION = TOGGLE_GREEN = TOGGLE_AMPOULES = 0;
    std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
  }
  int run(const char* line) {
    std::string copy = line;
    return script_command(copy.data(), scene.get());
  }
  CObject3D*& world(int i) { return scene->WorldObjects[i]; }
  CObject3D*& added(int i) { return scene->AddedObjects[i]; }
  std::unique_ptr<QOR> scene;
};

// Every face of o names vertices o has, and its corner pointers agree.
inline bool links_valid(const CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    for (int v : {face.n0, face.n1, face.n2})
      if (v < 0 || v >= o->nVertices) return false;
    if (face.v0 != &o->Vertices[face.n0] || face.v1 != &o->Vertices[face.n1] || face.v2 != &o->Vertices[face.n2])
      return false;
  }
  return true;
}

}  // namespace edit_test
