#pragma once
// The picking tests' scene: a render API looking through a 60-degree
// perspective (no GL needed, the picks read the matrices), the mouse, small
// meshes and python3 for reference numbers.
#include <embree3/rtcore.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "editor/editor_input.h"
#include "editor/outline.h"
#include "editor/picking.h"
#include "foundation/matrix.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "scene/virtual_objects.h"
#include "tests/support/peer_server.h"


namespace picking_env {


constexpr int kW = 320, kH = 240;
inline int mouse_x = 0, mouse_y = 0;

// Lines of numbers printed by a python3 program.
inline std::vector<double> python(const std::string& program) {
  const std::string path = "/tmp/qor_picking_" + std::to_string(getpid()) + ".py";
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return {};
  std::fputs(program.c_str(), f);
  std::fclose(f);
  const std::string text = qor_peer::Output("/usr/bin/python3 " + path);
  FILE* p = text.empty() ? nullptr : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  std::vector<double> out;
  double v;
  while (p && std::fscanf(p, "%lf", &v) == 1) out.push_back(v);
  if (p) std::fclose(p);
  std::remove(path.c_str());
  return out;
}

inline std::string np_matrix(const CMatrix& m) {
  std::ostringstream s;
  s.precision(9);
  s << "np.array([";
  for (int i = 0; i < 16; i++) s << m.m[i] << ",";
  s << "],dtype=np.float64).reshape(4,4)";
  return s.str();
}

// Triangles from corner triples, normals by the engine's rule.
inline CObject3D* triangles(const std::vector<CVector>& c) {
  auto* o = new CObject3D();
  const int nf = int(c.size()) / 3;
  o->Init(3 * nf, nf);
  for (int i = 0; i < 3 * nf; i++) o->Vertices[i].Stok = c[size_t(i)];
  for (int f = 0; f < nf; f++) o->Faces[f].Init(3 * f, 3 * f + 1, 3 * f + 2);
  o->SetFaces();
  o->CalculateNormals(-1);
  o->Radius = o->CalculateRadius();
  return o;
}

// A square of side s at height y facing +y (two triangles), seen from above.
inline CObject3D* square_up(float s, float y) {
  const float h = s / 2;
  CObject3D* o = triangles({{-h, y, -h}, {h, y, h}, {-h, y, h}, {-h, y, -h}, {h, y, -h}, {h, y, h}});
  return o;
}

inline CObject3D* box(float x, float y, float z) {
  auto* o = new CObject3D();
  o->Cube(x, y, z);
  o->Radius = o->CalculateRadius();
  return o;
}

inline void free_mesh(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

struct EditorPick : ::testing::Test {
  void SetUp() override {
    EditorInput.mouseX = &mouse_x;
    EditorInput.mouseY = &mouse_y;
    RENDERX = kW;
    RENDERY = kH;
    Render.ScreenMargin = 0;
    look({0, 3, -10}, {0, 0, 0});
    TOGGLE_ADDED = TOGGLE_SELECTION = 0;
    FILTER_VOID = FILTER_FULL = 1;
    TOGGLE_POZGREEN = TOGGLE_POZADDED = ADD_PET_ON_FACE = ADD_REP_SEGMENT = 0;
    TAG_DONTDRAWIMP = 0;
    Scene.ShowImpostors = 1;
    Scene.CurrentLayer = 0;
    Scene.LayerVisibility[0] = -1;
    Pointer = {0, 0, 0};
  }
  void TearDown() override {
    for (int i = 0; i < 8; i++) {
      free_mesh(Scene.WorldObjects[i]);
      free_mesh(Scene.AddedObjects[i]);
      Scene.WorldTrees[i] = nullptr;
    }
    Scene.nbWorldObjects = Scene.nbAddedObjects = 0;
    Scene.SelectedObject = -1;
    TOGGLE_ADDED = TOGGLE_SELECTION = 0;
    list_seg.Free();
  }
  // A perspective projection of 60 degrees and a view from eye to target.
  static void look(const CVector& eye, const CVector& target) {
    Camera = eye;
    Target = target;
    CMatrix v;
    v.Id();
    v.View(eye, target - eye, 0);
    Render.EffectView = v;
    CMatrix p;
    p.Id();
    const float f = 1.0f / std::tan(0.5f * 60.0f * DEG_TO_RAD);
    p.m[0] = f * float(kH) / float(kW);
    p.m[5] = f;
    p.m[10] = 1.0f;
    p.m[11] = 1.0f;
    p.m[14] = -0.1f;
    p.m[15] = 0.0f;
    Render.EffectProj = p;
  }
  static void world(int i, CObject3D* o) {
    Scene.WorldObjects[i] = o;
    Scene.WorldRadiusCalc[i] = o->Radius;
    if (Scene.nbWorldObjects <= i) Scene.nbWorldObjects = i + 1;
  }
  static void added(int i, CObject3D* o) {
    Scene.AddedObjects[i] = o;
    Scene.AddedRadiusCalc[i] = o->Radius;
    if (Scene.nbAddedObjects <= i) Scene.nbAddedObjects = i + 1;
  }
  // The mouse over the screen position of a world point.
  static void aim(const CVector& p) {
    CVector4 v{p.x, p.y, p.z, 1};
    v = v * Render.EffectView;
    v = v * Render.EffectProj;
    mouse_x = int(std::lround((v.x / v.w + 1) * 0.5 * kW));
    mouse_y = int(std::lround((1 - v.y / v.w) * 0.5 * kH));
  }
};

}  // namespace picking_env
