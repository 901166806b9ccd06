// Which plane the exterior reflection mirrors the scene in, and when it is
// drawn at all: the outdoor water surface of the scene, or the mirror a
// script set; the eye must be on the plane's front side and the mirror's
// region ahead of it.
#include <gtest/gtest.h>

#include <memory>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"

namespace {

struct ExteriorReflectionCase {
  const char* what;
  CVector eye, target;
  uint8_t surface = 2;      // the world object's kind: 2 outdoor
  uint8_t visible = 1;
  int scriptMirror = 0;     // 1: a mirror x = 1 set with inverted culling
  int scriptPlane = 0;      // 1: the scene's plane y = 2 set with normal culling
  int mode = 0;             // ReflectionMode
  uint8_t off = 0;          // drawExteriorReflections(0)
  bool drawn;
  int object;               // ReflectionObject afterwards
  float mirrorY;            // the reflection matrix's y of the point (0, 0, 0): 2 x the plane's height
};

TEST(ExteriorReflectionChoice, PlaneRegionAndEye) {
  const ExteriorReflectionCase cases[] = {
      {"the water seen from above", {0, 5, -5}, {0, 0, 0}, 2, 1, 0, 0, 0, 0, true, 1, 0},
      {"the eye under the water", {0, -5, -5}, {0, 0, 0}, 2, 1, 0, 0, 0, 0, false, -1, 0},
      {"the water behind the eye", {0, 5, -5}, {0, 5, -10}, 2, 1, 0, 0, 0, 0, false, -1, 0},
      {"a surface that is not outdoor", {0, 5, -5}, {0, 0, 0}, 0, 1, 0, 0, 0, 0, false, -1, 0},
      {"a hidden surface", {0, 5, -5}, {0, 0, 0}, 2, 0, 0, 0, 0, 0, false, -1, 0},
      {"exterior reflections off", {0, 5, -5}, {0, 0, 0}, 2, 1, 0, 0, 0, 1, false, -1, 0},
      {"no reflection mode", {0, 5, -5}, {0, 0, 0}, 2, 1, 0, 0, -1, 0, false, -1, 0},
      {"the script's plane y = 2 over the water", {0, 5, -5}, {0, 0, 0}, 2, 1, 0, 1, 0, 0, true, 1, 4},
      {"the eye under the script's plane", {0, 1, -5}, {0, 0, 0}, 2, 1, 0, 1, 0, 0, false, -1, 0},
      {"the script's mirror without a surface", {0, 0, -5}, {0, 0, 0}, 0, 1, 1, 0, 0, 0, true, -1, 0},
      {"the eye behind the script's mirror", {2, 0, -5}, {2, 0, 0}, 0, 1, 1, 0, 0, 0, false, -1, 0},
  };
  for (const ExteriorReflectionCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto q = std::make_unique<QOR>();
    // Object 0 a plain box, object 1 the water: a square at y = 0 with the
    // plane y = 0 facing up.
    CObject3D box, water;
    box.Cube(0.5f, 0.5f, 0.5f);
    water.Cube(4.0f, 0.01f, 4.0f);
    water.Status = c.surface;
    water.nPlanes = 1;
    water.Planes[0] = {0, 2, 0, 0};  // normalised by the pass
    water.XMin = water.ZMin = -4;
    water.XMax = water.ZMax = 4;
    water.YMin = water.YMax = 0;
    q->WorldObjects[0] = &box;
    q->WorldObjects[1] = &water;
    q->nbWorldObjects = 2;
    q->WorldVisible[0] = 1;
    q->WorldVisible[1] = c.visible;
    q->ReflectionMode = c.mode;
    q->SetCamera(c.eye, c.target);
    QORDrawFrame& f = DrawFrameOf(*q);
    f.noExteriorReflections = c.off;
    if (c.scriptMirror) {
      f.reflectionPlane = {-1, 0, 0, 1};  // x = 1, front side x < 1
      f.reflectionPlaneMark = 0;
      f.scriptReflection = 1;
      f.reflectionBox[0] = {-100000, -100000, -100000};
      f.reflectionBox[1] = {100000, 100000, 100000};
    } else if (c.scriptPlane) {
      f.reflectionPlane = {0, 1, 0, -2};
      f.reflectionPlaneMark = 0;
    }
    CMatrix id;
    id.Id();
    Render.LoadReflectionMatrix(id);
    EXPECT_EQ(qor_draw::IsExteriorReflection(*q), c.drawn);
    EXPECT_EQ(q->ReflectionObject, c.object);
    if (c.drawn) {
      const CVector o = CVector{0, 0, 0} * Render.ReflectionMatrix;
      if (c.scriptMirror) {
        EXPECT_NEAR(o.x, 2.0f, 1e-5f) << "mirrored in x = 1";
      } else {
        EXPECT_NEAR(o.y, c.mirrorY, 1e-5f);
        const CVector up = CVector{0, 1, 0} * Render.ReflectionMatrix;
        EXPECT_NEAR(up.y - o.y, -1.0f, 1e-5f) << "y turned round";
      }
      qor_draw::CloseGrugeReflection(*q);
    }
    const CVector after = CVector{0, 3, 0} * Render.ReflectionMatrix;
    EXPECT_NEAR(after.y, 3.0f, 1e-5f) << "the reflection is closed or was never set";
    q->WorldObjects[0] = q->WorldObjects[1] = nullptr;
    q->nbWorldObjects = 0;
    box.Free();
    water.Free();
  }
}

}  // namespace
