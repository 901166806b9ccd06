// A small scene for the editing-command tests: four world and four added
// unit cubes (corners only) in a row, object 1 current, every mode off.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/builtins/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace edit_test {

// A unit cube's eight corners, no faces needed for the moves.
inline CObject3D* corners(const CVector& at) {
  auto* o = new CObject3D();
  o->Init(8, 0);
  for (int i = 0; i < 8; i++) {
    o->Vertices[i].Stok = CVector(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
    o->Vertices[i].Norm = CVector(0, 1, 0);
  }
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
    scene = std::make_unique<QOR>();
    for (int i = 0; i < 4; i++) {
      scene->WorldObjects[i] = corners(CVector(float(3 * i), 0, 0));
      scene->AddedObjects[i] = corners(CVector(0, float(3 * i), 0));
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

}  // namespace edit_test
