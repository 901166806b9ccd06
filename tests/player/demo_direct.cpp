// The demo scene drawn straight through the 3D API, for the headless frame
// test: the generator's meshes (not the package), the render API's own
// lit built-in effect for every mesh, the trees through their own effects,
// the player's default orbit camera and projection, the scene's light and
// ambient colour, and the placement the demo script gives its shapes after
// a number of frames at a fixed frame time. The frame is written as PNG.
//
//   demo_direct WIDTH HEIGHT FRAME OUT.png
#include <algorithm>
#include <cmath>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "formats/png.h"
#include "foundation/random.h"
#include "mesh/object3d.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"
#include "scene/vegetal.h"
#include "scene/vegetation.h"
#include "tools/demo_scene.h"

namespace {

// The player's orbit camera at start (2,048 units per half turn) and its
// focal length and depth range.
constexpr int ORBIT_ANGLE_X = 512, ORBIT_ANGLE_Y = -128;
constexpr float ORBIT_DISTANCE = 10.0f;
constexpr float ORBIT_UNIT = 3.14159265f / 2048.0f;
constexpr float FOCAL_PER_WIDTH = 0.4f;
constexpr float Z_NEAR = 0.01f, Z_FAR = 6666.0f;
// The demo script: degrees and units per sixtieth of a second.
constexpr float TURN_SPEED = 0.75f, SLIDE_SPEED = 0.04f;

constexpr uint32_t MESH_FORMAT = VB_POSITION | VB_NORMAL | VB_TEX0 | VB_VERTEX_MAPPING;

// Where the script has put the shapes when frame `frame` is drawn: LOOP
// runs after the scene is drawn, so frame n shows n - 1 steps.
void place_shapes(QOR& s, int frame) {
  const float steps = float(frame - 1);
  CObject3D* cube = s.AddedObjects[demo::ADDED_CUBE];
  cube->Rot.y = TURN_SPEED * steps;
  CObject3D* sphere = s.AddedObjects[demo::ADDED_SPHERE];
  sphere->Coo.x = SLIDE_SPEED * steps;  // within its -3..3 run for the frames the test draws
}

void draw(CObject3D* o) {
  CVertexBuffer* vb = Render.CreateMultiGroupFrom(o, MESH_FORMAT);
  if (!vb) return;
  Render.LoadWorldMatrix(o->PlacementMatrix());
  Render.SetVertexBuffer(vb);
  Render.DrawVertexBuffer();
  DELETEVERTEXBUFFER(vb);
}

// The screen box (pixels, top row first) of the near tree's box corners,
// on standard output as "tree X0 Y0 X1 Y1".
void print_tree_box(QOR& s, int w, int h) {
  const CVegetal* t = s.nbVegetals > 0 ? s.Vegetals[0][0] : nullptr;
  if (!t) return;
  const CMatrix vp = Render.GetViewProj();
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (int k = 0; k < 8; k++) {
    const CVector c{k & 1 ? t->boxMax.x : t->boxMin.x, k & 2 ? t->boxMax.y : t->boxMin.y,
                    k & 4 ? t->boxMax.z : t->boxMin.z};
    const CVector4 q = CVector4{c.x + t->position.x, c.y + t->position.y, c.z + t->position.z, 1} * vp;
    if (!(q.w > 0)) return;
    const float x = (q.x / q.w * 0.5f + 0.5f) * float(w), y = (0.5f - q.y / q.w * 0.5f) * float(h);
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  printf("tree %d %d %d %d\n", int(std::floor(x0)), int(std::floor(y0)), int(std::ceil(x1)), int(std::ceil(y1)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: demo_direct WIDTH HEIGHT FRAME OUT.png\n");
    return 2;
  }
  const int w = atoi(argv[1]), h = atoi(argv[2]), frame = atoi(argv[3]);
  if (w < 16 || h < 16 || w > 4096 || h > 4096 || frame < 1 || frame > 70) {
    fprintf(stderr, "demo_direct: size 16..4096, frame 1..70\n");
    return 2;
  }
  GLContext* c = gl_create_egl_context(w, h, false);
  if (!c || !MTLCreateRenderer(c)) {
    fprintf(stderr, "demo_direct: no GL 4.5 context\n");
    return 3;
  }
  Render.FocalDistance = float(w) * FOCAL_PER_WIDTH;
  Render.InitVideoWindowed(w, h, 3);

  auto scene = std::make_unique<QOR>();
  demo::Build(*scene);
  place_shapes(*scene, frame);
  for (int i = 0; i < QOR_TEXTURE_SLOTS; i++) {
    const InfoTexture& t = scene->Textures[i];
    if (t.used && t.pixels) Render.CreateTexture(i, t.width, t.height, t.pixels, t.width, t.height, 1);
  }

  const float a = float(ORBIT_ANGLE_X) * ORBIT_UNIT, b = float(ORBIT_ANGLE_Y) * ORBIT_UNIT;
  const CVector camera{std::sin(a) * std::cos(b) * ORBIT_DISTANCE, std::sin(b) * ORBIT_DISTANCE,
                       std::cos(a) * std::cos(b) * ORBIT_DISTANCE};
  Init_WorldUp(0, -1, 0);
  CMatrix view;
  view.Id();
  view.View(camera, CVector{0, 0, 0} - camera, 0);

  if (!Render.BEGIN()) return 3;
  Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
  Render.SetViewport(0, 0, w, h);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.ClearVideoAndZBuffer();
  // The player's plain background: a dark blue-grey quad over the surface.
  {
    const std::vector<uint8_t> white(32 * 32 * 4, 255);
    Render.CreateTexture(1023, 32, 32, white.data(), 32, 32, 0);
    Render.SetParams(PARAM_DEPTH, 0);
    Render.SetParams(PARAM_CULL, 5);
    Render.SetParams(PARAM_BLEND, 0);
    Render.SetTexture(1023);
    Render.Quad(0, 0, float(w), float(h), 0, 0, 1, 1, 0.2f, 0.2f, 0.25f);
    Render.Flush();
    Render.SetParams(PARAM_DEPTH, 1);
  }
  Render.ZNear = Z_NEAR;
  Render.ZFar = Z_FAR;
  Render.SetProjection(w, h);
  Render.LoadViewMatrix(view);
  for (int i = 0; i < scene->nbLights; i++) {
    const LightRecord& l = scene->Lights[i];
    Render.SetLightPoint(i, l.Position, l.Color[0], l.Color[1], l.Color[2], l.Attenuation, l.Range);
    Render.EnableLight(i);
  }
  Render.LightCount = scene->nbLights;
  Render.SetAmbient(scene->AmbientColor.x, scene->AmbientColor.y, scene->AmbientColor.z);
  Render.SetParams(PARAM_LIGHTING, 1);
  Render.SetParams(PARAM_SPECULAR, 0);
  Render.SetParams(PARAM_CULL, 5);
  for (int i = 0; i < scene->nbWorldObjects; i++) draw(scene->WorldObjects[i]);
  for (int i = 0; i < scene->nbAddedObjects; i++) draw(scene->AddedObjects[i]);
  // The trees grow from their records as a load grows them, and draw as
  // the frame's vegetation pass draws them.
  BuildVegetation(*scene, 0);
  DrawVegetals(*scene, camera);
  print_tree_box(*scene, w, h);
  Render.LoadWorldMatrixId();
  Render.END();
  Render.FlipDoubleBuffer();

  IMAGE_DATAS img;
  img.data = MTLGetRawScreen();
  img.width = MTLGetScreenX();
  img.height = MTLGetScreenY();
  const bool ok = img.data && SAVE_PNG(argv[4], &img, 0) == 0;
  free(img.data);
  img.data = nullptr;
  scene->Clean();
  Render.FreeAllTextures();
  if (!ok) fprintf(stderr, "demo_direct: cannot write %s\n", argv[4]);
  return ok ? 0 : 1;
}
