// Navigation meshes from oriented-box trees and the slice stack.
#include "scene/builtins/toolbox/toolbox_navmesh_pob.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/textbuf.h"
#include "mesh/editing/generator.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/editing/pobfit.h"
#include "mesh/procedural/metaballs.h"
#include "mesh/toolbox/face_tag_reset.h"
#include "mesh/toolbox/small.h"
#include "scene/edit/edit_command.h"
#include "scene/builtins/toolbox/toolbox_navmesh.h"
#include "scene/classQOR.h"

bool genpobmeshscale = false;

namespace {

constexpr int kPobPoolSize = 10000;
constexpr int kPobMetaMode = 2;
constexpr int kPobMetaDepth = 4;
constexpr float kPobTubeStrength = 0.6f;
constexpr float kPobIsoNumerator = 36.0f;
constexpr float kPobIsoSecond = 0.0001f;
constexpr float kPobCellOfRadius = 0.14285715f;
constexpr int kPobParameter = 10;

CVector unit(const CVector& v) {
  const float n = v.Norme();
  return n > 0 ? v * (1.0f / n) : v;
}

// Box coordinates into the source's world.
CMatrix box_matrix(const CPOB* b, const CObject3D* src) {
  CMatrix M;
  M.Id();
  const CVector rows[3] = {unit(b->axisX), unit(b->axisY), unit(b->axisZ)};
  for (int r = 0; r < 3; r++) M.m[4 * r] = rows[r].x, M.m[4 * r + 1] = rows[r].y, M.m[4 * r + 2] = rows[r].z;
  M.Translation(b->centre);
  M.RotationDegre(src->Rot);
  M.Translation(src->Coo);
  return M;
}

struct PobTree {
  CPOB* root = nullptr;
  ~PobTree() { FreePob(root); }
};

// Model positions of W from the world into the source's frame; W placed as
// the source.
void into_source_frame(CObject3D* W, const CObject3D* src) {
  CMatrix S;
  S.Id();
  S.RotationDegre(src->Rot);
  S.Translation(src->Coo);
  const CMatrix inv = S.Inverse4x4();
  for (int i = 0; i < W->nVertices; i++) W->Vertices[i].Stok = W->Vertices[i].Stok * inv;
  W->Coo = src->Coo;
  W->Rot = src->Rot;
}

CObject3D* box_meshes(CObject3D* src, const std::vector<CPOB*>& boxes) {
  CGenerator acc(kPobPoolSize, kPobPoolSize);
  for (CPOB* b : boxes) {
    CObject3D* m = genPOBMesh(src, b);
    acc.AddCalc(m);
    DisposeObject(m);
  }
  CObject3D* W = acc.pResObjet();
  if (W) into_source_frame(W, src);
  return W;
}

CObject3D* metaball_mesh(CObject3D* src, const std::vector<CPOB*>& boxes) {
  auto field = std::make_unique<CMetaballs>();
  field->useVB = 0;
  const float r = src->CalculateRadius();
  src->Radius = r;
  if (!(r > 0)) return nullptr;
  for (CPOB* b : boxes) AddPOBMeta(field.get(), src, b);
  field->SetEquipotentielle(kPobIsoNumerator / r, kPobIsoSecond);
  field->nCells = -1;
  field->step = r * kPobCellOfRadius;
  field->Calculate();
  CObject3D* W = nullptr;
  if (field->mesh.nFaces > 0) {
    W = ConvertLinear(&field->mesh, SMALLF, 100.0f, 1);
    if (W) into_source_frame(W, src);
  }
  field->Free();
  return W;
}

// The star of vertical quads, two windings each, reaching the box's sides.
CObject3D* star_mesh(CObject3D* src) {
  CVector lo, hi;
  Box(src, lo, hi);
  const float corners[4][4] = {{0, 2, 0, -2}, {-2, 0, 2, 0}, {-1.4142f, 1.4142f, 1.4142f, -1.4142f},
                               {-1.4142f, -1.4142f, 1.4142f, 1.4142f}};
  const auto reach = [](float t, float mx, float mn) { return 0.5f * std::fabs(t) * (t >= 0 ? mx : mn); };
  const float uv[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
  const int faces[2][2][3] = {{{3, 2, 1}, {3, 1, 0}}, {{3, 1, 2}, {3, 0, 1}}};
  auto* W = new CObject3D();
  W->Init(32, 16);
  for (int q = 0; q < 4; q++) {
    const float ax = reach(corners[q][0], hi.x, lo.x), az = reach(corners[q][1], hi.z, lo.z);
    const float bx = reach(corners[q][2], hi.x, lo.x), bz = reach(corners[q][3], hi.z, lo.z);
    const float ylo = reach(-2, hi.y, lo.y), yhi = reach(2, hi.y, lo.y);
    const CVector pts[4] = {{ax, ylo, az}, {bx, ylo, bz}, {bx, yhi, bz}, {ax, yhi, az}};
    for (int copy = 0; copy < 2; copy++) {
      const int v0 = 8 * q + 4 * copy, f0 = 4 * q + 2 * copy;
      for (int k = 0; k < 4; k++) {
        CVertex& v = W->Vertices[v0 + k];
        v.Stok = pts[k];
        v.Map = {uv[k][0], uv[k][1]};
        v.tag = 0;
      }
      for (int t = 0; t < 2; t++) {
        CFace& F = W->Faces[f0 + t];
        F.Init(v0 + faces[copy][t][0], v0 + faces[copy][t][1], v0 + faces[copy][t][2]);
        F.tag = 0, F.nT = 0, F.tag2 = 0;
      }
    }
  }
  W->SetFaces();
  W->CalculateNormals(-1);
  W->Coo = src->Coo;
  W->Rot = src->Rot;
  return W;
}

// Appends W as the scene's navigation and slice objects are finished.
void finish(QOR& s, CObject3D* W, const char* name, bool added, int index, bool nav) {
  if (!W) return;
  if (nav) {
    if (!AppendNavMesh(s, W, added, index)) return;
  } else {
    const int count = std::clamp(s.nbAddedObjects, 0, QOR_MAX_OBJECTS);
    if (count >= QOR_MAX_OBJECTS) return DisposeObject(W);
    s.AddedObjects[count] = W;
    qor::str_copy(W->Name, name);
    resetobjecttags(W);
    W->nGroup = CurrentSceneGroup;
    s.nbAddedObjects = count + 1;
  }
  W->Status = 2;
  W->Attribut = kPobParameter;
  W->CalculateNormals(-1);
  W->Modified = 1;
}

void build(QOR& s, int index, CObject3D* src, int mode, int addedFlag, bool threeQuarter) {
  if (!src || src->nFaces <= 0 || src->nVertices <= 0) return;
  CVector lo, hi;
  NavMeshPrepareSelection(src, lo, hi);
  CObject3D* W = nullptr;
  if (threeQuarter && mode == kPobMetaMode) {
    W = star_mesh(src);
  } else {
    const int depth = !threeQuarter && mode == kPobMetaMode ? kPobMetaDepth : 2 * mode + 2;
    if (depth < 0) return;
    CPOBGenerator fit;
    PobTree tree;
    tree.root = threeQuarter ? fit.POBFrom2zero(src, 1, depth) : fit.POBFrom2(src, 1, depth);
    if (!tree.root) return;
    const std::vector<CPOB*> boxes = ChoosePOBBoxes(tree.root, mode != 0);
    if (!threeQuarter && mode == kPobMetaMode) {
      W = metaball_mesh(src, boxes);
    } else {
      if (threeQuarter) genpobmeshscale = true;
      W = box_meshes(src, boxes);
      if (threeQuarter) genpobmeshscale = false;
    }
  }
  finish(s, W, nullptr, addedFlag != 0, index, true);
}

}  // namespace

CObject3D* genPOBMesh(CObject3D* src, CPOB* b) {
  const float k = genpobmeshscale ? 1.5f : 2.0f;
  auto* o = new CObject3D();
  o->Cube2(k * b->maxX, k * b->maxY, k * b->maxZ);
  const CMatrix M = box_matrix(b, src);
  CMatrix I;
  I.Id();
  o->Calculate(&M, &I);
  return o;
}

void AddPOBMeta(CMetaballs* field, CObject3D* src, CPOB* b) {
  if (!field || !src || !b) return;
  const CMatrix M = box_matrix(b, src);
  const float e[3] = {b->maxX, b->maxY, b->maxZ};
  const CVector R3 = M.getTranslation();
  for (int i = 0; i < 3; i++) {
    if (e[i] < e[(i + 1) % 3] || e[i] < e[(i + 2) % 3]) continue;
    const CVector Ri = M.row(i);
    field->AddMetaballTube(R3 + e[i] * Ri, R3 - e[i] * Ri, kPobTubeStrength * e[i], kPobTubeStrength * e[i]);
  }
}

void CreateNavMeshPOB(QOR& s, int index, CObject3D* source, int mode, int addedFlag) {
  build(s, index, source, mode, addedFlag, false);
}

void CreateNavMeshPOB2(QOR& s, int index, CObject3D* source, int mode, int addedFlag) {
  build(s, index, source, mode, addedFlag, true);
}

int SpriteStack(QOR& s, int, CObject3D* src, int, int, int n) {
  if (!src || n < 0) return std::clamp(s.nbAddedObjects, 0, QOR_MAX_OBJECTS);
  CVector lo, hi;
  Box(src, lo, hi);
  CObject3D* stack = nullptr;
  for (int i = 0; i <= n; i++) {
    const float y = n == 0 ? lo.y : lo.y + float(i) * (hi.y - lo.y) / float(n);
    auto* q = new CObject3D();
    q->DoubleQuad({lo.x, y, lo.z}, {hi.x, y, lo.z}, {hi.x, y, hi.z}, {lo.x, y, hi.z});
    if (!stack) {
      stack = q;
      continue;
    }
    stack->Add(q);
    DisposeObject(q);
  }
  stack->Coo = src->Coo;
  stack->Rot = src->Rot;
  finish(s, stack, "STACK", true, 0, false);
  return std::clamp(s.nbAddedObjects, 0, QOR_MAX_OBJECTS);
}
