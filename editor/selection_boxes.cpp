#include "editor/selection_boxes.h"

#include <algorithm>

#include "editor/overlay_lines.h"
#include "mesh/object3d.h"
#include "mesh/procedural/vegetal.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/shaping.h"
#include "script/runtime/script_globals.h"

float Ts = 0.0f;

namespace {

constexpr float kEnlarge = 1.05f;
constexpr float kBoxStart = 100000.0f;
constexpr float kTickR = 1, kTickG = 1, kTickB = 0;
constexpr float kSelectionPhaseStep = 0.05f;
constexpr int kGroups = 4;
constexpr int kLayers = int(sizeof(QOR::LayerVisibility) / sizeof(int32_t));

struct TickBox {
  CVector lo{kBoxStart, kBoxStart, kBoxStart}, hi{-kBoxStart, -kBoxStart, -kBoxStart};
  void grow(const CVector& p) {
    lo.x = std::min(lo.x, p.x), hi.x = std::max(hi.x, p.x);
    lo.y = std::min(lo.y, p.y), hi.y = std::max(hi.y, p.y);
    lo.z = std::min(lo.z, p.z), hi.z = std::max(hi.z, p.z);
  }
};

}  // namespace

void BoxTicks(const CVector& lo, const CVector& hi, CVector (&ends)[48]) {
  CVector d = hi - lo;
  d.Normalise();
  int k = 0;
  for (int cx = 0; cx < 2; cx++)
    for (int cz = 0; cz < 2; cz++)
      for (int cy = 0; cy < 2; cy++) {
        const CVector c{cx ? hi.x : lo.x, cy ? hi.y : lo.y, cz ? hi.z : lo.z};
        const float sx = cx ? -1.0f : 1.0f, sy = cy ? -1.0f : 1.0f, sz = cz ? -1.0f : 1.0f;
        const CVector steps[3] = {{sx * d.x, 0, 0}, {0, sy * d.y, 0}, {0, 0, sz * d.z}};
        for (const CVector& s : steps) {
          ends[k++] = c;
          ends[k++] = c + s;
        }
      }
}

void CubeEng(CObject3D* o) {
  if (!o) return;
  Render.LoadWorldMatrixId();
  CMatrix m;
  m.Id();
  m.RotationDegre(o->Rot);
  // The enlargement folded into the rotation: one product a vertex.
  float r[9];
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) r[3 * row + col] = m.m[4 * row + col] * kEnlarge;
  TickBox box;
  const CVector c = o->Coo;
  for (int i = 0; i < o->nVertices && o->Vertices; i++) {
    const CVector& s = o->Vertices[i].Stok;
    box.grow({s.x * r[0] + s.y * r[3] + s.z * r[6] + c.x, s.x * r[1] + s.y * r[4] + s.z * r[7] + c.y,
              s.x * r[2] + s.y * r[5] + s.z * r[8] + c.z});
  }
  o->XMin = box.lo.x, o->XMax = box.hi.x;
  o->YMin = box.lo.y, o->YMax = box.hi.y;
  o->ZMin = box.lo.z, o->ZMax = box.hi.z;
  CVector ends[48];
  BoxTicks(box.lo, box.hi, ends);
  Render.SetParams(PARAM_LIGHTING, 0);
  Render.SetParams(PARAM_DEPTH, 1);
  for (int k = 0; k < 48; k += 2) DrawStrongLine(ends[k], ends[k + 1], kTickR, kTickG, kTickB);
}

void CubeEng(const CVegetal* tree) {
  if (!tree) return;
  TickBox box;
  box.lo = box.hi = tree->position;
  // The parameter record names the last level; levels beyond the tree's
  // table, or without a mesh, add nothing.
  const int last = std::min(tree->levelCount(), VEGETAL_LEVELS - 1);
  for (int level = 0; level <= last; level++) {
    const CObject3D* mesh = tree->meshes[level];
    if (!mesh || !mesh->Vertices) continue;
    for (int i = 0; i < mesh->nVertices; i++) box.grow(mesh->Vertices[i].Stok * kEnlarge + tree->position);
  }
  CVector ends[48];
  BoxTicks(box.lo, box.hi, ends);
  for (int k = 0; k < 48; k += 2) Render.Line(ends[k], ends[k + 1], kTickR, kTickG, kTickB);
}

void ANIM_SELECTION() { Ts += LEVELEDIT_TIME_DT * kSelectionPhaseStep; }

void do_aff_sel_woadded2(QOR& scene, int index, float, float, float, float) {
  if (SELECTSHAPE > 0) return;
  if (index < 0 || index >= std::min(scene.nbAddedObjects, QOR_MAX_OBJECTS)) return;
  const CObject3D* o = scene.AddedObjects[index];
  if (!o) return;
  const int g = o->Group;
  if (g >= 0 && g < kGroups) {
    const int layer = scene.CurrentLayer;
    if (layer < 0 || layer >= kLayers) return;
    if (!(scene.LayerVisibility[layer] & (1 << g))) return;
  }
  Render.SetParams(PARAM_CULL, 5);
}
