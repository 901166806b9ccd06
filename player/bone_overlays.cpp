// The editor's older display of a bone tree (circles at the joints, grey
// lines to the children) and the dashed outline of a hovered object with
// a bone tree, built from the spans of its projected triangles.
#include <cmath>
#include <cstdint>
#include <vector>

#include "animation/tree.h"
#include "mesh/object3d.h"
#include "player/bone_tree.h"
#include "player/preview.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"

int32_t TMPSELWO = -1;
int32_t STATE_TOGGLE_ADDED = 0;
int32_t KRCT = 2;
float KT = 0.0f;

namespace {

constexpr int kBands = 4096;
constexpr float kBandHeight = 0.003125f;  // of the surface width
constexpr float kDashUnit = 0.0015625f;   // of the surface width

// A world-space point through the view, projection and viewport (no world
// matrix); depth is its view-space z.
CVector4 world_to_screen(const CVector& p, float* depth) {
  const CVector4 view = CVector4{p.x, p.y, p.z, 1} * Render.ViewMatrix;
  *depth = view.z;
  return PreviewToScreen(view);
}

// A point of the current world space on the screen; false behind the
// camera.
bool node_on_screen(const CVector& p, CVector4* out) {
  CVector4 view = CVector4{p.x, p.y, p.z, 1} * Render.WorldMatrix;
  view = view * Render.ViewMatrix;
  if (!(view.z > 0)) return false;
  *out = PreviewToScreen(view);
  return true;
}

struct Screen {
  int x, band;
  float depth;
};

// The edge from a to b into the band table; b's own band is left to the
// next edge.
void linic(const Screen& a, const Screen& b, int* left, int* right) {
  int n = std::abs(b.band - a.band);
  if (n > kBands) n = kBands;
  for (int m = 0; m < n; m++) {
    const int band = int(float(a.band) + float(b.band - a.band) * float(m) / float(n));
    if (band < 0 || band >= kBands) continue;
    const int x = int(float(a.x) + float(b.x - a.x) * float(m) / float(n));
    if (x < left[band]) left[band] = x;
    if (x > right[band]) right[band] = x;
  }
}

}  // namespace

void PLine(float x1, float y1, float x2, float y2, float r, float g, float b) {
  const float w = float(RENDERX), h = float(RENDERY);
  if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 > w && x2 > w) || (y1 > h && y2 > h)) return;
  const float unit = kDashUnit * float(Render.GetWidth());
  if (!(unit > 0)) return;
  const float dx = x2 - x1, dy = y2 - y1;
  const float length = std::sqrt(dx * dx + dy * dy);
  const int n = int(length / unit);
  for (int i = 0; i < n; i += 2) {
    const float a = (float(i) + KT) / float(n), e = (float(i + 1) + KT) / float(n);
    Render.Line(x1 + a * dx, y1 + a * dy, x1 + e * dx, y1 + e * dy, r, g, b);
  }
}

void DrawCircleTree(CObject3D* object, int) {
  if (!object || object->nVertices <= 0) return;
  float D = 0;
  world_to_screen(object->Coo, &D);
  const int limit = KRCT != 0 ? RENDERX / KRCT : RENDERX;
  if (!(D > 0.2f * object->Radius) || object->Radius * Render.FocalDistance / D >= float(limit)) return;
  // Bands of at least one pixel: a surface under 320 pixels wide would
  // give bands of height 0.
  int H = int(kBandHeight * float(Render.GetWidth()));
  if (H < 1) H = 1;
  std::vector<int> left(kBands, RENDERX), right(kBands, 0);
  std::vector<Screen> at(size_t(object->nVertices));
  int M = 0;
  for (int v = 0; v < object->nVertices; v++) {
    float depth = 0;
    const CVector4 s = world_to_screen(object->Vertices[v].Calc, &depth);
    Screen& p = at[size_t(v)];
    // Far-off points are kept inside the int range; their bands are
    // skipped as outside the table.
    const float x = std::fmax(-1e8f, std::fmin(1e8f, s.x)), y = std::fmax(-1e8f, std::fmin(1e8f, s.y / float(H)));
    p = {int(x), int(y), depth};
    if (p.band > M) M = p.band;
  }
  for (int f = 0; f < object->nFaces; f++) {
    const CFace& face = object->Faces[f];
    const int c[3] = {face.n0, face.n1, face.n2};
    bool front = true;
    for (int k : c) front = front && k >= 0 && k < object->nVertices && at[size_t(k)].depth > 0;
    if (!front) continue;
    for (int e = 0; e < 3; e++) linic(at[size_t(c[e])], at[size_t(c[(e + 1) % 3])], left.data(), right.data());
  }
  const int B = M < kBands ? M : kBands;
  if (B < 2) return;
  for (int l = 0; l <= B - 2; l++) {
    if (left[size_t(l)] < 0) left[size_t(l)] = 0;
    if (right[size_t(l)] > RENDERX) right[size_t(l)] = RENDERX;
  }
  constexpr float r = 1, g = 0.5f, b = 0;
  int top = -1, bottom = -1;
  for (int l = 0; l <= B - 2; l++) {
    if (left[size_t(l)] >= right[size_t(l)]) continue;
    const float y0 = float(l * H), y1 = float((l + 1) * H);
    PLine(float(left[size_t(l)]), y0, float(left[size_t(l + 1)]), y1, r, g, b);
    PLine(float(right[size_t(l)]), y0, float(right[size_t(l + 1)]), y1, r, g, b);
    if (top < 0) top = l;
    bottom = l + 1;
  }
  for (int cap : {top, bottom}) {
    if (cap < 0 || left[size_t(cap)] <= 0 || right[size_t(cap)] >= RENDERX) continue;
    PLine(float(left[size_t(cap)]), float(cap * H), float(right[size_t(cap)]), float(cap * H), r, g, b);
  }
}

void DrawNodeOld(CTree* tree, CNode* node, float s) {
  if (!tree || !node || TOGGLE_SHOWBONESANDJOINTS == 0 || !tree->matrices) return;
  if (node->id < 0 || node->id >= TREE_MAX_IDS || node->id >= tree->nbMatrices) return;
  if (node == tree->root) tree->ResetFlags();
  if (tree->visited[node->id]) return;
  tree->visited[node->id] = 1;
  const CVector p = node->pivot * tree->matrices[node->id];
  // As in DrawNode, opaque circles at the joint's depth.
  if (node->id == SELECTED_PIVOT || node->id == PREV_SELECTED_PIVOT) {
    for (float k : {0.0375f, 0.01875f, 0.1125f}) Scene.DrawCircle(p, k * s, 1, 0, 0);
  } else {
    Scene.DrawCircle(p, 0.01875f * s, 1, 1, 0);
  }
  const int children = node->nbChildren < TREE_MAX_CHILDREN ? node->nbChildren : TREE_MAX_CHILDREN;
  CVector4 a;
  if (node_on_screen(p, &a)) {
    for (int c = 0; c < children; c++) {
      const CNode* child = node->children[c];
      if (!child || child->id < 0 || child->id >= tree->nbMatrices) continue;
      CVector4 q;
      if (node_on_screen(child->pivot * tree->matrices[child->id], &q))
        Render.Line(a.x, a.y, q.x, q.y, 0.75f, 0.75f, 0.75f);
    }
  }
  for (int c = 0; c < children; c++)
    if (node->children[c] && node->children[c] != tree->root) DrawNodeOld(tree, node->children[c], s);
}
