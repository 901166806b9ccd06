// The demo scene drawn straight through the 3D API, for the headless frame
// test: the generator's meshes (not the package), the render API's own
// lit built-in effect for every mesh (drawn at the scene's ambient colour,
// then with the light added over it), the trees through their own effects,
// the player's default orbit camera and projection, the scene's light and
// ambient colour, and the placement the demo script gives its shapes after
// a number of frames at a fixed frame time: the turning cube and the sliding
// sphere where the script has moved them, and the pyramid, the prism and
// the torus, which the script's physics drops onto the floor, where they
// come to rest (their lowest vertex on the floor, x, z and rotation as they
// start). The frame is written as PNG.
// The walking figure is drawn static from its vertices as numpy deforms
// them with the keys the script's walk writes and the mesh's weights
// (tests/player/figure_deform.py); the metaball blob is made by the
// script's own metaball rows with the script's numbers.
//
// The figure's two clones stand where OPEN puts them, drawn static as
// numpy deforms the figure at the clones' points of the walk. numpy's
// answer for an input is kept beside the picture (figure_cache/), and a
// later run given the same input byte for byte reads it back instead of
// starting numpy again: the headless test draws the same poses for
// several pictures.
//
// The camera follows the orbit's swing that the script's LOOP gives it,
// and the 64 clones of the torus lie where OPEN lays them, drawn as the
// clone pass draws them: the torus's mesh at each clone's matrix, each
// with its tint (demo::CloneTint, which the clones' pre-shader gives their
// effect) added to the light as an ambient term.
//
// The fire, the smoke, the thunderbolt, the cloud layer and the grass are
// not drawn: it prints the screen boxes they stay inside ("fire", "smoke",
// "bolt", "clouds", "grass"), which the
// headless test leaves out of its comparisons and looks at on its own.
// Nor is the second, glowing torus the script draws itself: it prints the
// screen box of its placed vertices ("glow_torus"), which the test widens
// by the glow's reach.
//
// The shadows of the room's light are not drawn (the player's shapes, the
// figure and the clones take them too, as they stand in the room space and
// take its light): the headless test compares outside them. For the shadow check it writes
// OUT.png.shadow.json beside the picture: the view-projection, the light,
// the floor and the placed vertices of the shapes that cast onto the floor
// (tests/player/shadow_region.py reads it).
//
// Standard output gives the screen boxes of the tree, the figure, the blob
// the three resting shapes, the mirror's pane, the cube and the cube's
// image in the mirror's plane, one line each ("tree X0 Y0 X1 Y1",
// "figure ...", "blob ...", "pyramid ...", "prism ...", "torus ...",
// "mirror ...", "cube ...", "mirrored_cube ...", "clones ..." for the
// grid of clones, "figure64 ..." and "figure65 ..." for the figure's
// clones), then "orbit A", the orbit's angle the frame is drawn at.
//
//   demo_direct WIDTH HEIGHT FRAME OUT.png [start-camera] [no-clones] [no-tints] [unlagged] [no-torus-tint]
//               [time=N] [+ FRAME OUT.png [flag]...]...
// start-camera draws with the player's start-up camera instead of the
// orbit's swing, no-clones leaves the torus clones out, no-tints draws them
// untinted, unlagged draws the figure's clones in the figure's own pose,
// no-torus-tint draws the torus in the ambient colour (the headless test's
// counter-examples). Each "+" starts another picture of the same size,
// drawn in the same GL context after the one before, with its own scene
// (the pictures are the same bit for bit as those of runs of their own);
// numpy deforms the figure for all of them in one start. With more than
// one picture, a "picture N" line (from 0) stands before the boxes of each.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include <string>
#include <utility>

#include <unistd.h>

#include "animation/gaits.h"
#include "animation/skinning.h"
#include "animation/tree.h"
#include "formats/png.h"
#include "foundation/random.h"
#include "mesh/object3d.h"
#include "platform/gl/gl.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/draw/draw_phases.h"
#include "scene/vegetal.h"
#include "scene/vegetation.h"
#include "tools/demo_scene.h"

namespace {

// The player's orbit camera at start (2,048 steps per half turn) and its
// focal length and depth range.
constexpr int ORBIT_ANGLE_X = 512, ORBIT_ANGLE_Y = -128;
constexpr float ORBIT_DISTANCE = 10.0f;
constexpr float ORBIT_UNIT = 3.14159265f / 2048.0f;
constexpr float FOCAL_PER_WIDTH = 0.4f;
constexpr float Z_NEAR = 0.01f, Z_FAR = 6666.0f;

constexpr uint32_t MESH_FORMAT = VB_POSITION | VB_NORMAL | VB_TEX0 | VB_VERTEX_MAPPING;

// The sphere's x after `steps` LOOPs: it slides to and fro between -3 and
// 3, turning once past an end, in the script's float arithmetic.
float slide_after(int steps) {
  float slide = 0, dir = 1;
  for (int k = 0; k < steps; k++) {
    slide = slide + dir * (demo::SLIDE_SPEED * 1.0f);
    if (slide > 3.0f) dir = -1;
    if (slide < -3.0f) dir = 1;
  }
  return slide;
}

// The orbit's angle after `steps` LOOPs: the script swings it by
// ORBIT_SPEED a step out to ORBIT_SWING either side and back, in its float
// arithmetic, and adds each step's change of the whole part to the angle.
int orbit_after(int steps) {
  float orbit = 0, swing = 1;
  for (int k = 0; k < steps; k++) {
    orbit = orbit + swing * (demo::ORBIT_SPEED * 1.0f);
    if (orbit >= demo::ORBIT_SWING) swing = -1;
    if (orbit <= -demo::ORBIT_SWING) swing = 1;
  }
  return ORBIT_ANGLE_X + int(orbit);
}

// Clone n's matrix as the clone pass builds it from the position and scale
// OPEN gives it (no rotation).
CMatrix clone_matrix(const QOR& s, int n) {
  const int row = n / demo::CLONE_SIDE, col = n % demo::CLONE_SIDE;
  const float scale = demo::CLONE_SCALE;
  CMatrix m;
  m.Id();
  m.Scaling(scale, scale, scale);
  m.RotationDegre(0, 0, 0);
  m.Translation(demo::CLONE_X0 + demo::CLONE_STEP * float(col), demo::CLONE_Y,
                demo::CLONE_Z0 + demo::CLONE_STEP * float(row));
  m.Mul(s.PlacementMatrix);
  return m;
}

// The physics' shapes where they come to rest: moved down along y until
// their lowest vertex, placed by position and rotation, lies on the floor;
// x, z and the rotation as they start.
void rest_on_floor(CObject3D* o) {
  const CMatrix m = o->PlacementMatrix();
  float lowest = -1e9f;
  for (int v = 0; v < o->nVertices; v++) lowest = std::max(lowest, (o->Vertices[v].Stok * m).y);
  o->Coo.y += demo::FLOOR_Y - lowest;
}

constexpr int FALLING[3] = {demo::ADDED_PYRAMID, demo::ADDED_PRISM, demo::ADDED_TORUS};
constexpr const char* FALLING_NAMES[3] = {"pyramid", "prism", "torus"};

// Where the script has put the shapes when frame `frame` is drawn: LOOP
// runs after the scene is drawn, so frame n shows n - 1 steps. The falling
// shapes are drawn at rest.
void place_shapes(QOR& s, int frame) {
  const float steps = float(frame - 1);
  CObject3D* cube = s.AddedObjects[demo::ADDED_CUBE];
  cube->Rot.y = demo::TURN_SPEED * steps;
  CObject3D* sphere = s.AddedObjects[demo::ADDED_SPHERE];
  sphere->Coo.x = slide_after(frame - 1);
  for (int n : FALLING) rest_on_floor(s.AddedObjects[n]);
}

// The player draws a lit surface in the ambient colour first and adds the
// light over it; the render API's lit effect takes the larger of the two
// instead. So each mesh is drawn twice: with no light at `ambient`, then
// with the lights at ambient 0, added (the depth test lets equal depths
// through). An unlit mesh gets the first draw only.
void draw_at(CObject3D* o, const CMatrix& m, const CVector& ambient, bool lit = true) {
  CVertexBuffer* vb = Render.CreateMultiGroupFrom(o, MESH_FORMAT);
  if (!vb) return;
  Render.LoadWorldMatrix(m);
  Render.SetVertexBuffer(vb);
  for (int i = 0; i < Render.LightCount; i++) Render.DisableLight(i);
  Render.SetAmbient(ambient.x, ambient.y, ambient.z);
  Render.DrawVertexBuffer();
  for (int i = 0; i < Render.LightCount; i++) Render.EnableLight(i);
  Render.SetAmbient(0, 0, 0);
  if (lit) {
    Render.SetParams(PARAM_BLEND, qor_draw::BLEND_ADD);
    Render.DrawVertexBuffer();
    Render.SetParams(PARAM_BLEND, qor_draw::BLEND_OFF);
  }
  DELETEVERTEXBUFFER(vb);
}

CVector ambient_of(const QOR& s) { return {s.AmbientColor.x, s.AmbientColor.y, s.AmbientColor.z}; }

void draw(const QOR& s, CObject3D* o) { draw_at(o, o->PlacementMatrix(), ambient_of(s)); }

// The screen box (pixels, top row first) of the corners of the world box
// lo..hi, on standard output as "NAME X0 Y0 X1 Y1".
void print_box(const char* name, const CVector& lo, const CVector& hi, int w, int h) {
  const CMatrix vp = Render.GetViewProj();
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (int k = 0; k < 8; k++) {
    const CVector4 q = CVector4{k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z, 1} * vp;
    if (!(q.w > 0)) return;
    const float x = (q.x / q.w * 0.5f + 0.5f) * float(w), y = (0.5f - q.y / q.w * 0.5f) * float(h);
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  printf("%s %d %d %d %d\n", name, int(std::floor(x0)), int(std::floor(y0)), int(std::ceil(x1)),
         int(std::ceil(y1)));
}

// The screen box of the clones' vertices, each placed by its matrix.
void print_clones_box(const QOR& s, const CObject3D* torus, int w, int h) {
  CVector lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (int n = 0; n < demo::CLONE_COUNT; n++) {
    const CMatrix m = clone_matrix(s, n);
    for (int v = 0; v < torus->nVertices; v++) {
      const CVector p = torus->Vertices[v].Stok * m;
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  }
  print_box("clones", lo, hi, w, h);
}

// The screen box a particle system fed at `at` stays inside: its records
// rise (-y) by the fire law's lift over their life, 200 x lapse steps of
// k = 0.035 and s = 0.0035 (sum of k s n over n steps), and each is drawn
// as a square of half side radius x K / depth pixels, K the particle
// drawing's scale on the primary surface, largest at the start (a radius
// of a quarter of the system's): the box is the path's widened by the
// largest sprite's half side in world units at the path's nearest depth.
void print_particles_box(const char* name, const CVector& at, float lapse, float radius, int w, int h) {
  const float n = 200.0f * lapse, k = 0.035f, lift = 0.0035f;
  const float rise = k * lift * n * (n + 1) / 2;
  const float K = float(h) * 1.5f * Render.FocalDistance / 1080.0f / (float(w) / 1920.0f);
  // Pixels per world unit at unit depth, from the projection.
  const float focal = std::fabs(Render.ProjMatrix.m[0]) * 0.5f * float(w);
  const float half = 1.25f * 0.25f * radius * K / focal;
  print_box(name, {at.x - half, at.y - rise - half, at.z - half}, {at.x + half, at.y + half, at.z + half}, w, h);
}

// The screen box of the bolt: its ends' box widened by the reach of its
// midpoint displacement (an eighth of the length at the top level, halving
// at each of the four below) and its strip's half width.
void print_bolt_box(int w, int h) {
  const CVector a = demo::BOLT_A, b = demo::BOLT_B;
  const float reach = 0.3f * (b - a).Norme();
  print_box("bolt", {std::min(a.x, b.x) - reach, std::min(a.y, b.y) - reach, std::min(a.z, b.z) - reach},
            {std::max(a.x, b.x) + reach, std::max(a.y, b.y) + reach, std::max(a.z, b.z) + reach}, w, h);
}

// The screen box of the cloud layer: its puffs stand on the places of
// the map's bright cells (at CLOUD_HIGH) and reach CLOUD_PUFF round a
// centre CLOUD_PUFF above them (-y); the box takes a margin beyond, as the
// billboards lean with the camera.
void print_clouds_box(int w, int h) {
  const std::vector<uint8_t> map = demo::CloudMap();
  CVector lo{1e9f, 0, 1e9f}, hi{-1e9f, 0, -1e9f};
  for (int v = 0; v < 256; v++)
    for (int u = 0; u < 256; u++) {
      if (map[size_t(v) * 256 + size_t(u)] <= 230) continue;
      lo.x = std::min(lo.x, demo::CloudCellAt(u + 1)), hi.x = std::max(hi.x, demo::CloudCellAt(u));
      lo.z = std::min(lo.z, demo::CloudCellAt(v + 1)), hi.z = std::max(hi.z, demo::CloudCellAt(v));
    }
  const float r = demo::CLOUD_PUFF, m = 0.3f;
  print_box("clouds", {lo.x - r - m, demo::CLOUD_HIGH - 2.0f * r - m, lo.z - r - m},
            {hi.x + r + m, demo::CLOUD_HIGH + m, hi.z + r + m}, w, h);
}

// The screen box of the grass: the lawn's cells of the floor, up to the
// blades' height and a blade's width beyond.
void print_grass_box(int w, int h) {
  const float cell = 2.0f * demo::ROOM_HALF / float(demo::ROOM_CELLS_SIDE), m = 0.3f;
  const float x0 = -demo::ROOM_HALF + cell * float(demo::LAWN_I0), x1 = -demo::ROOM_HALF + cell * float(demo::LAWN_I1 + 1);
  const float z0 = -demo::ROOM_HALF + cell * float(demo::LAWN_J0), z1 = -demo::ROOM_HALF + cell * float(demo::LAWN_J1 + 1);
  print_box("grass", {x0 - m, demo::FLOOR_Y - demo::GRASS_HEIGHT - m, z0 - m}, {x1 + m, demo::FLOOR_Y, z1 + m}, w, h);
}

// The screen box of the near tree's box corners.
void print_tree_box(QOR& s, int w, int h) {
  const CVegetal* t = s.nbVegetals > 0 ? s.Vegetals[0][0] : nullptr;
  if (t) print_box("tree", t->boxMin + t->position, t->boxMax + t->position, w, h);
}

// The screen box of the glowing torus: the torus's vertices placed as
// the script's drawAddedCalculateMatrix places them (scale, turn, move).
void print_glow_torus_box(const CObject3D* torus, int w, int h) {
  if (!torus || torus->nVertices <= 0) return;
  CMatrix m;
  m.Id();
  m.Scaling(demo::GLOW_TORUS_SCALE, demo::GLOW_TORUS_SCALE, demo::GLOW_TORUS_SCALE);
  m.RotationDegre(demo::GLOW_TORUS_TURN, 0, 0);
  m.Translation(demo::GLOW_TORUS_AT.x, demo::GLOW_TORUS_AT.y, demo::GLOW_TORUS_AT.z);
  CVector lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (int v = 0; v < torus->nVertices; v++) {
    const CVector p = torus->Vertices[v].Stok * m;
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  print_box("glow_torus", lo, hi, w, h);
}

// The screen box of a mesh's vertices placed by its matrix.
void print_mesh_box(const char* name, CObject3D* o, int w, int h) {
  if (!o || o->nVertices <= 0) return;
  const CMatrix m = o->PlacementMatrix();
  CVector lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (int v = 0; v < o->nVertices; v++) {
    const CVector p = o->Vertices[v].Stok * m;
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  print_box(name, lo, hi, w, h);
}

// The screen box of a mesh's placed vertices mirrored in plane p (taken
// as normalised): where the mesh's image shows in a mirror of that plane.
void print_mirrored_box(const char* name, CObject3D* o, const CPlane& p, int w, int h) {
  if (!o || o->nVertices <= 0) return;
  const CMatrix m = o->PlacementMatrix();
  CVector lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (int v = 0; v < o->nVertices; v++) {
    CVector q = o->Vertices[v].Stok * m;
    const float d = 2.0f * (p.a * q.x + p.b * q.y + p.c * q.z + p.d);
    q = {q.x - d * p.a, q.y - d * p.b, q.z - d * p.c};
    lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
    hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
  }
  print_box(name, lo, hi, w, h);
}

// The placed vertices of a mesh as a JSON list.
std::string placed_vertices(CObject3D* o) {
  std::string out = "[";
  const CMatrix m = o->PlacementMatrix();
  for (int v = 0; v < o->nVertices; v++) {
    const CVector p = o->Vertices[v].Stok * m;
    char t[96];
    snprintf(t, sizeof t, "%s[%.7g, %.7g, %.7g]", v ? ", " : "", p.x, p.y, p.z);
    out += t;
  }
  return out + "]";
}

// OUT.png.shadow.json: what shadow_region.py needs of the frame.
bool write_shadow_input(const std::string& path, QOR& s, CObject3D* figure, const std::vector<CObject3D*>& walkers,
                        int w, int h) {
  const CMatrix vp = Render.GetViewProj();
  const CVector l = s.Lights[0].Position;
  std::string doc = "{\"w\": " + std::to_string(w) + ", \"h\": " + std::to_string(h) + ", \"viewproj\": [";
  for (int k = 0; k < 16; k++) {
    char t[32];
    snprintf(t, sizeof t, "%s%.9g", k ? ", " : "", vp.m[k]);
    doc += t;
  }
  char t[160];
  snprintf(t, sizeof t, "], \"light\": [%.7g, %.7g, %.7g], \"floor\": %.7g, \"half\": %.7g, \"casters\": {", l.x, l.y,
           l.z, demo::FLOOR_Y, demo::ROOM_HALF);
  doc += t;
  const std::pair<const char*, CObject3D*> casters[] = {
      {"cube", s.AddedObjects[demo::ADDED_CUBE]},       {"sphere", s.AddedObjects[demo::ADDED_SPHERE]},
      {"pyramid", s.AddedObjects[demo::ADDED_PYRAMID]}, {"prism", s.AddedObjects[demo::ADDED_PRISM]},
      {"torus", s.AddedObjects[demo::ADDED_TORUS]},     {"blob", s.AddedObjects[demo::ADDED_BLOB]},
      {"figure", figure}};
  bool first = true;
  for (const auto& [name, o] : casters) {
    if (!o || o->nVertices <= 0) continue;
    doc += std::string(first ? "" : ", ") + "\"" + name + "\": " + placed_vertices(o);
    first = false;
  }
  for (size_t k = 0; k < walkers.size(); k++)
    doc += ", \"figure" + std::to_string(demo::FIGURE_CLONE + int(k)) + "\": " + placed_vertices(walkers[k]);
  doc += "}}\n";
  FILE* f = fopen(path.c_str(), "wb");
  bool ok = f && fwrite(doc.data(), 1, doc.size(), f) == doc.size();
  if (f) ok = fclose(f) == 0 && ok;
  return ok;
}

// Appends printf-formatted text to out.
template <class... A>
void append(std::string& out, const char* format, A... a) {
  char line[256];
  const int n = snprintf(line, sizeof line, format, a...);
  if (n > 0) out.append(line, size_t(std::min(n, int(sizeof line) - 1)));
}

void append_vec(std::string& out, const char* key, const CVector& v) {
  append(out, "\"%s\": [%.9g, %.9g, %.9g], ", key, v.x, v.y, v.z);
}

// The point of the walk the figure shows at frame `frame` (LOOP runs after
// the frame is drawn, OPEN poses key 0 at t 0).
float figure_walk(int frame) {
  return std::fmod(demo::FIGURE_STEP * float(frame - 1), float(2 * demo::FIGURE_POSES));
}

// The figure's tree with the walk the script writes, and the keys and blend
// of the point `walk` of it, as the deformation's input: the nodes parents
// first, then the rest vertices with their bones and weights.
std::string figure_input(const CTree& t, const CObject3D& o, float walk) {
  const int pose = int(walk), next = (pose + 1) % (2 * demo::FIGURE_POSES);
  const int a = demo::FIGURE_KEY + pose, b = demo::FIGURE_KEY + next;
  std::string out = "{\"t\": ";
  append(out, "%.9g, \"nodes\": [", walk - float(pose));
  std::vector<const CNode*> order{t.root};
  for (size_t i = 0; i < order.size(); i++) {
    const CNode* n = order[i];
    for (int c = 0; c < n->nbChildren; c++) order.push_back(n->children[c]);
    append(out, "%s{\"id\": %d, \"parent\": %d, ", i ? ", " : "", n->id, n->parent ? n->parent->id : -1);
    append_vec(out, "pivot", n->pivot);
    for (int k : {a, b}) {
      const char* side = k == a ? "a" : "b";
      append(out, "\"%s\": {", side);
      append_vec(out, "euler", n->keyEuler[k]);
      append_vec(out, "translate", n->keyTranslate[k]);
      append_vec(out, "scale", n->keyScale[k]);
      const CQuaternion& q = n->keyQuaternion[k];
      append(out, "\"q\": [%.9g, %.9g, %.9g, %.9g]}, ", q.s, q.n.x, q.n.y, q.n.z);
    }
    out.resize(out.size() - 2);
    out += "}";
  }
  out += "], \"vertices\": [";
  for (int v = 0; v < o.nVertices; v++) {
    const CVertex& x = o.Vertices[v];
    uint16_t bones[4];
    UnpackBones(x.Map2, bones);
    append(out, "%s{", v ? ", " : "");
    append_vec(out, "p", x.Stok);
    append_vec(out, "n", x.Norm);
    append(out, "\"bones\": [%d, %d, %d, %d], ", bones[0], bones[1], bones[2], bones[3]);
    append(out, "\"weights\": [%.9g, %.9g, %.9g, %.9g]}", x.Diffuse.r, x.Diffuse.g, x.Diffuse.b, x.Diffuse.a);
  }
  return out + "]}\n";
}

namespace fs = std::filesystem;

// A file's bytes, empty when it cannot be read.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The figure's rest mesh and its deformation's input at the point `walk`
// of the walk (the mesh is the caller's).
CObject3D* figure_rest(float walk, std::string& doc) {
  CTree* t = demo::FigureTree();
  CObject3D* rest = demo::FigureMesh(*t);
  DoFrameWalkRunJump(t, 0, demo::FIGURE_KEY, demo::FIGURE_POSES, demo::FIGURE_STEP_LENGTH, demo::FIGURE_PELVIS,
                     demo::FIGURE_SPREAD, demo::FIGURE_ELBOW_L, demo::FIGURE_ELBOW_R, demo::FIGURE_KNEE_L,
                     demo::FIGURE_KNEE_R);
  doc = figure_input(*t, *rest, walk);
  delete t;
  return rest;
}

bool write_file(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f) ok = fclose(f) == 0 && ok;
  return ok;
}

// numpy's answers are kept by input in figure_cache/ beside the pictures:
// the input itself beside its answer, so a reuse needs the same bytes, not
// only the same hash.
fs::path figure_cache(const std::string& scratch) { return fs::path(scratch).parent_path() / "figure_cache"; }
std::string cache_key(const std::string& scratch, const std::string& doc) {
  return (figure_cache(scratch) / std::to_string(std::hash<std::string>{}(doc))).string();
}
bool cached(const std::string& key, const std::string& doc) {
  return read_file(key + ".json") == doc && fs::exists(key + ".txt");
}

// numpy deforms the figure at each of `walks` not in the cache yet, in one
// run of figure_deform.py, and the cache keeps the answers. Kept under
// names of this process's own, then renamed: runs side by side never read
// a part of a file.
bool deform_into_cache(const std::vector<float>& walks, const std::string& scratch) {
  std::vector<std::string> docs, keys;
  for (float walk : walks) {
    std::string doc;
    CObject3D* rest = figure_rest(walk, doc);
    rest->Free();
    delete rest;
    const std::string key = cache_key(scratch, doc);
    if (cached(key, doc) || std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    docs.push_back(doc);
    keys.push_back(key);
  }
  if (docs.empty()) return true;
  std::string cmd = "/usr/bin/python3 " QOR_SOURCE_DIR "/tests/player/figure_deform.py";
  std::vector<std::string> ins, outs;
  bool ok = true;
  for (size_t k = 0; k < docs.size(); k++) {
    ins.push_back(scratch + ".figure" + std::to_string(k) + ".json");
    outs.push_back(scratch + ".figure" + std::to_string(k) + ".txt");
    ok = write_file(ins[k], docs[k]) && ok;
    cmd += " '" + ins[k] + "' '" + outs[k] + "'";
  }
  ok = ok && system(cmd.c_str()) == 0;
  std::error_code ec;
  fs::create_directories(figure_cache(scratch), ec);
  for (size_t k = 0; ok && k < docs.size(); k++) {
    const std::string part = keys[k] + "." + std::to_string(getpid());
    if (fs::copy_file(ins[k], part + ".json", fs::copy_options::overwrite_existing, ec) &&
        fs::copy_file(outs[k], part + ".txt", fs::copy_options::overwrite_existing, ec)) {
      fs::rename(part + ".txt", keys[k] + ".txt", ec);
      fs::rename(part + ".json", keys[k] + ".json", ec);
    }
  }
  for (size_t k = 0; k < ins.size(); k++) {
    remove(ins[k].c_str());
    remove(outs[k].c_str());
  }
  return ok;
}

// The figure's mesh with its vertices where numpy puts them at the point
// `walk` of the walk; null (with the reason on standard error) when the
// deformation fails.
CObject3D* deformed_figure(float walk, const std::string& scratch) {
  std::string doc;
  CObject3D* rest = figure_rest(walk, doc);
  const std::string key = cache_key(scratch, doc);
  bool ok = cached(key, doc) || (deform_into_cache({walk}, scratch) && cached(key, doc));
  FILE* r = ok ? fopen((key + ".txt").c_str(), "rb") : nullptr;
  ok = ok && r;
  for (int v = 0; r && v < rest->nVertices; v++) {
    CVertex& x = rest->Vertices[v];
    ok = ok && fscanf(r, "%f %f %f %f %f %f", &x.Stok.x, &x.Stok.y, &x.Stok.z, &x.Norm.x, &x.Norm.y, &x.Norm.z) == 6;
  }
  if (r) fclose(r);
  if (!ok) {
    fprintf(stderr, "demo_direct: the figure's deformation failed\n");
    rest->Free();
    delete rest;
    return nullptr;
  }
  return rest;
}

// The script's metaball rows with OPEN's numbers: the blob becomes the
// scene's next added object.
void make_blob(QOR& s) {
  auto row = [](int32_t (*fn)(Variable*), std::initializer_list<float> args) {
    Variable v[8];
    int k = 0;
    for (float a : args) {
      v[k].type = VAR_FLOAT;
      v[k].value_float = a;
      v[k++].value_int = int(a);
    }
    return fn(v);
  };
  QOR* saved = ActualScene;
  ActualScene = &s;
  const float* g = demo::BLOB_REGION;
  row(script_reset_metaball, {g[0], g[1], g[2], g[3]});
  for (const auto& b : demo::BLOB_BALLS) row(script_add_metaball, {b[0], b[1], b[2], b[3]});
  row(script_calculate_metaball, {demo::BLOB_LEVEL, demo::BLOB_STEP, 0});
  row(script_upload_metaball, {float(demo::SLOT_BLOB), 0});
  ActualScene = saved;
}

// One picture to draw: its frame, its file and its counter-example flags.
struct Job {
  int frame = 0;
  std::string out;
  bool start_camera = false, clones = true, tints = true, lagged = true, torus_tint = true;
  int timed = 0;
};

// Reads "FRAME OUT.png [flag]..." from argv[k] on, up to a "+" or the end;
// false on a malformed frame or an unknown flag.
bool read_job(int argc, char** argv, int& k, Job& j) {
  if (k + 1 >= argc) return false;
  j.frame = atoi(argv[k]);
  j.out = argv[k + 1];
  if (j.frame < 1 || j.frame > 10000) return false;
  for (k += 2; k < argc && strcmp(argv[k], "+"); k++) {
    if (!strcmp(argv[k], "start-camera")) j.start_camera = true;
    else if (!strcmp(argv[k], "no-clones")) j.clones = false;
    else if (!strcmp(argv[k], "no-tints")) j.tints = false;
    else if (!strcmp(argv[k], "unlagged")) j.lagged = false;
    else if (!strcmp(argv[k], "no-torus-tint")) j.torus_tint = false;
    else if (!strncmp(argv[k], "time=", 5) && atoi(argv[k] + 5) > 0 && atoi(argv[k] + 5) <= 10000)
      j.timed = atoi(argv[k] + 5);
    else return false;
  }
  return true;
}

// The points of the walk job `j` draws the figure and its clones at.
std::vector<float> job_walks(const Job& j) {
  std::vector<float> walks{figure_walk(j.frame)};
  for (int k = 0; k < demo::FIGURE_CLONES; k++)
    walks.push_back(j.lagged ? demo::FigureCloneWalk(figure_walk(j.frame), k) : figure_walk(j.frame));
  return walks;
}

int draw_job(const Job& job, int w, int h);

}  // namespace

int main(int argc, char** argv) {
  std::vector<Job> jobs;
  bool ok = argc >= 5;
  for (int k = 3; ok && k < argc; k++) {
    Job j;
    // A picture's flags end at a "+", which another picture must follow.
    ok = read_job(argc, argv, k, j) && k != argc - 1;
    jobs.push_back(j);
  }
  if (!ok) {
    fprintf(stderr,
            "usage: demo_direct WIDTH HEIGHT FRAME OUT.png [start-camera] [no-clones] [no-tints] [unlagged] "
            "[no-torus-tint] [time=N] [+ FRAME OUT.png [flag]...]...\n"
            "demo_direct: frame 1..10000\n");
    return 2;
  }
  const int w = atoi(argv[1]), h = atoi(argv[2]);
  if (w < 16 || h < 16 || w > 4096 || h > 4096) {
    fprintf(stderr, "demo_direct: size 16..4096, frame 1..10000\n");
    return 2;
  }
  GLContext* c = gl_create_egl_context(w, h, false);
  if (!c || !MTLCreateRenderer(c)) {
    fprintf(stderr, "demo_direct: no GL 4.5 context\n");
    return 3;
  }
  Render.FocalDistance = float(w) * FOCAL_PER_WIDTH;
  Render.InitVideoWindowed(w, h, 3);
  // Every pose the pictures need, deformed by one start of numpy.
  std::vector<float> walks;
  for (const Job& j : jobs)
    for (float walk : job_walks(j)) walks.push_back(walk);
  deform_into_cache(walks, jobs[0].out);
  int status = 0;
  for (size_t n = 0; n < jobs.size(); n++) {
    if (jobs.size() > 1) printf("picture %zu\n", n);
    const int s = draw_job(jobs[n], w, h);
    if (s > status) status = s;
  }
  return status;
}

namespace {

// Draws job `job`'s picture and prints its boxes: 0 when the picture and
// its shadow input are written, 1 when one is not, 3 when the frame
// cannot start.
int draw_job(const Job& job, int w, int h) {
  const int frame = job.frame, timed = job.timed;
  const bool start_camera = job.start_camera, clones = job.clones, tints = job.tints, lagged = job.lagged,
             torus_tint = job.torus_tint;
  const char* out = job.out.c_str();
  auto scene = std::make_unique<QOR>();
  demo::Build(*scene);
  place_shapes(*scene, frame);
  make_blob(*scene);
  CObject3D* figure = deformed_figure(figure_walk(frame), job.out);
  if (!figure) return 1;
  // The figure's clones: its mesh as numpy deforms it at each clone's point
  // of the walk, moved by the clone's position (their matrix).
  std::vector<CObject3D*> walkers;
  for (int k = 0; k < demo::FIGURE_CLONES; k++) {
    const float walk = lagged ? demo::FigureCloneWalk(figure_walk(frame), k) : figure_walk(frame);
    CObject3D* o = deformed_figure(walk, job.out + ".clone");
    if (!o) return 1;
    o->Coo = {demo::FIGURE_CLONE_SHIFT[k], 0, 0};
    walkers.push_back(o);
  }
  for (int i = 0; i < QOR_TEXTURE_SLOTS; i++) {
    const InfoTexture& t = scene->Textures[i];
    if (t.used && t.pixels) Render.CreateTexture(i, t.width, t.height, t.pixels, t.width, t.height, 1);
  }

  // LOOP runs after the frame is drawn: frame n shows n - 1 swings.
  const int orbit = start_camera ? ORBIT_ANGLE_X : orbit_after(frame - 1);
  const float a = float(orbit) * ORBIT_UNIT, b = float(ORBIT_ANGLE_Y) * ORBIT_UNIT;
  const CVector camera{std::sin(a) * std::cos(b) * ORBIT_DISTANCE, std::sin(b) * ORBIT_DISTANCE,
                       std::cos(a) * std::cos(b) * ORBIT_DISTANCE};
  Init_WorldUp(0, -1, 0);
  CMatrix view;
  view.Id();
  view.View(camera, CVector{0, 0, 0} - camera, 0);

  // time=N draws the frame N more times and prints the time of one: the
  // scene's own meshes and textures under its light, with no pass of the
  // player's (the floor of the player's frame time).
  bool shadow_input = false;
  auto started = std::chrono::steady_clock::now();
  for (int pass = 0; pass <= timed; pass++) {
    if (pass == 1) started = std::chrono::steady_clock::now();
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
    Render.SetParams(PARAM_DEPTH, qor_draw::DEPTH_LESSEQUAL);
    Render.SetParams(PARAM_LIGHTING, 1);
    Render.SetParams(PARAM_SPECULAR, 0);
    Render.SetParams(PARAM_CULL, 5);
    // The mirror's pane is left out: its opening in the back wall shows the
    // background here, and the headless test looks at it on its own. (The
    // room space, whose one face has no area, draws nothing.)
    for (int i = 0; i < scene->nbWorldObjects; i++)
      if (i != demo::WORLD_MIRROR) draw(*scene, i == demo::WORLD_FIGURE ? figure : scene->WorldObjects[i]);
    for (CObject3D* o : walkers) draw(*scene, o);
    for (int i = 0; i < scene->nbAddedObjects; i++) {
      CObject3D* o = scene->AddedObjects[i];
      // The torus's light-and-ambient context draws texel x its tint, unlit.
      if (i == demo::ADDED_TORUS && torus_tint) draw_at(o, o->PlacementMatrix(), demo::TORUS_TINT, false);
      else draw(*scene, o);
    }
    CObject3D* torus = scene->AddedObjects[demo::ADDED_TORUS];
    // Each clone's draw is texel x tint under the texel x light, as in the
    // player its script effect (which stands in for the ambient one in the
    // base pass) under the lit pass; untinted, the scene's ambient.
    for (int n = 0; clones && n < demo::CLONE_COUNT; n++)
      draw_at(torus, clone_matrix(*scene, n), tints ? demo::CloneTint(n) : ambient_of(*scene));
    Render.SetAmbient(scene->AmbientColor.x, scene->AmbientColor.y, scene->AmbientColor.z);
    // The trees grow from their records as a load grows them, and draw as
    // the frame's vegetation pass draws them.
    if (pass == 0) BuildVegetation(*scene, 0);
    DrawVegetals(*scene, camera);
    if (pass == 0) {
      print_tree_box(*scene, w, h);
      print_mesh_box("figure", figure, w, h);
      for (int k = 0; k < demo::FIGURE_CLONES; k++)
        print_mesh_box(("figure" + std::to_string(demo::FIGURE_CLONE + k)).c_str(), walkers[size_t(k)], w, h);
      print_mesh_box("blob", scene->AddedObjects[demo::ADDED_BLOB], w, h);
      for (int k = 0; k < 3; k++) print_mesh_box(FALLING_NAMES[k], scene->AddedObjects[FALLING[k]], w, h);
      print_mesh_box("mirror", scene->WorldObjects[demo::WORLD_MIRROR], w, h);
      print_mesh_box("cube", scene->AddedObjects[demo::ADDED_CUBE], w, h);
      print_mirrored_box("mirrored_cube", scene->AddedObjects[demo::ADDED_CUBE], demo::MIRROR_PLANE, w, h);
      print_clones_box(*scene, torus, w, h);
      print_glow_torus_box(torus, w, h);
      print_particles_box("fire", demo::FIRE_AT, demo::FIRE_LAPSE, demo::FIRE_RADIUS, w, h);
      print_particles_box("smoke", demo::SMOKE_AT, demo::SMOKE_LAPSE, demo::SMOKE_RADIUS, w, h);
      print_bolt_box(w, h);
      print_clouds_box(w, h);
      print_grass_box(w, h);
      printf("orbit %d\n", orbit);
      shadow_input = write_shadow_input(job.out + ".shadow.json", *scene, figure, walkers, w, h);
    }
    Render.LoadWorldMatrixId();
    Render.END();
    Render.FlipDoubleBuffer();
  }
  if (timed > 0) {
    glFinish();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    printf("frame_ms %.3f\n", ms / timed);
  }
  figure->Free();
  delete figure;
  for (CObject3D* o : walkers) {
    o->Free();
    delete o;
  }

  IMAGE_DATAS img;
  img.data = MTLGetRawScreen();
  img.width = MTLGetScreenX();
  img.height = MTLGetScreenY();
  const bool ok = img.data && SAVE_PNG(out, &img, 0) == 0;
  free(img.data);
  img.data = nullptr;
  scene->Clean();
  Render.FreeAllTextures();
  if (!ok) fprintf(stderr, "demo_direct: cannot write %s\n", out);
  if (!shadow_input) fprintf(stderr, "demo_direct: cannot write %s.shadow.json\n", out);
  return ok && shadow_input ? 0 : 1;
}

}  // namespace
