// Which world and added objects a light reaches: the link-visibility merge,
// the box-edge reach test, the gathering of the geometry that can shadow a
// light into the build accumulator, and the six nearest lights of a world
// object.
#include <algorithm>
#include <cmath>

#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/lighting/lighting.h"
#include "scene/lighting/lighting_internal.h"

namespace {

constexpr float kBand = 0.65f;        // vertical band of the reach, in reach units
constexpr float kFindReach = 2.5f;    // lights found near an object, in reach units
constexpr float kFindBand = 0.7f;
constexpr float kFootprint = 0.3f;

int world_count(const QOR& s) { return std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS); }

// The eight box corners, numbered as the twelve edges below use them.
void object_box_corners(const CObject3D* o, CVector c[8]) {
  c[0] = {o->XMin, o->YMax, o->ZMax};
  c[1] = {o->XMax, o->YMax, o->ZMax};
  c[2] = {o->XMax, o->YMin, o->ZMax};
  c[3] = {o->XMin, o->YMin, o->ZMax};
  c[4] = {o->XMin, o->YMax, o->ZMin};
  c[5] = {o->XMax, o->YMax, o->ZMin};
  c[6] = {o->XMax, o->YMin, o->ZMin};
  c[7] = {o->XMin, o->YMin, o->ZMin};
}

constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {5, 6}, {6, 7},
                               {7, 4}, {4, 5}, {6, 2}, {5, 1}, {4, 0}, {7, 3}};

// The object takes part in the merges: faces, no morph keys, no bone tree.
bool mergeable(const QOR& s, int i) {
  const CObject3D* o = s.WorldObjects[i];
  return o && o->nFaces > 0 && o->nKeys == 0 && !s.WorldTrees[i];
}

}  // namespace

bool BoxReached(const CObject3D* o, const CVector& L, float R, float B) {
  CVector c[8];
  object_box_corners(o, c);
  for (const auto& e : kEdges) {
    const CVector &a = c[e[0]], &b = c[e[1]];
    const bool near = (a - L).Norme() <= R || (b - L).Norme() <= R;
    if (near && std::fabs(a.y - L.y) < B && std::fabs(b.y - L.y) < B) return true;
    for (int k = 1; k < 16; k++) {
      const CVector p = a + (b - a) * (float(k) / 16.0f);
      if ((p - L).Norme() < R && std::fabs(p.y - L.y) < B) return true;
    }
  }
  return false;
}

void qor_lighting::Recurs_MergeObjectsLight(QOR& s, int first, CVector, float, int depth) {
  const int n = world_count(s);
  for (int i = 0; i < n; i++) s.LightMark[i] = 0;
  if (first < 0 || first >= n) return;
  Recurs_CheckVisibility(s, -1, first, 0, depth);
  for (int i = 0; i < n; i++)
    if (s.VisibilityMark[i] != 0) s.LightMark[i] = 1;
}

// Added objects keep their light mark in the same table, past no world
// object: the added table is walked on its own.
void qor_lighting::Recurs_MergeObjectsLightAdded(QOR& s, int, CVector position, float reach, int) {
  const int n = std::clamp(s.nbAddedObjects, 0, QOR_MAX_OBJECTS);
  for (int i = 0; i < n; i++) {
    s.AddedLightMark[i] = 0;
    const CObject3D* o = s.AddedObjects[i];
    if (o && BoxReached(o, position, reach, kBand * s.LightReach)) s.AddedLightMark[i] = 1;
  }
}

int qor_lighting::Inclusion(QOR&, CObject3D* a, CObject3D* b) {
  if (!a || !b || a == b) return 0;
  const CVector& p = a->Coo;
  return p.x > b->XMin - kFootprint && p.x < b->XMax + kFootprint && p.z > b->ZMin - kFootprint &&
                 p.z < b->ZMax + kFootprint
             ? 1
             : 0;
}

void qor_lighting::Recurs_MergeObjectsLightGen(QOR& s, int first, CVector position, float reach, int depth) {
  CGenerator*& g = EnsureLightGenerator(s, 0, 0);
  const int n = world_count(s);
  for (int i = 0; i < n; i++) s.LightMark[i] = 0;
  if (first < 0 || first >= n) return;
  std::vector<uint8_t> candidate(size_t(n), 0);
  if (s.PvsTable && s.PvsCount == n) {
    for (int c = 0; c < n; c++)
      candidate[size_t(c)] = s.WorldObjects[c] && s.WorldObjects[c]->nFaces > 0 &&
                             s.PvsTable[size_t(c) * size_t(n) + size_t(first)] && !s.WorldTrees[c];
  } else {
    Recurs_CheckVisibility(s, -1, first, 0, depth);
    for (int k = 0; k < n; k++) {
      CObject3D* S = s.WorldObjects[k];
      if (!S || S->nFaces <= 0 || s.VisibilityMark[k] <= 0 || s.WorldTrees[k]) continue;
      for (int o = 0; o < n; o++)
        if (o != k && s.VisibilityMark[o] == 0 && Inclusion(s, s.WorldObjects[o], S)) s.VisibilityMark[o] = -1;
    }
    for (int c = 0; c < n; c++)
      candidate[size_t(c)] = s.WorldObjects[c] && s.WorldObjects[c]->nFaces > 0 && s.VisibilityMark[c] != 0;
  }
  // The accumulator is sized from what is gathered, so no geometry is
  // dropped however large the light's surroundings are.
  std::vector<int> taken;
  long long nv = 0, nf = 0;
  for (int c = 0; c < n; c++) {
    if (!candidate[size_t(c)] || !mergeable(s, c)) continue;
    CObject3D* o = s.WorldObjects[c];
    if (o->Status != VOLUME_EMPTY && o->Status != VOLUME_PLAIN && o->Status != VOLUME_EXTERIOR) continue;
    if (!BoxReached(o, position, reach, kBand * s.LightReach)) continue;
    taken.push_back(c);
    nv += o->nVertices;
    nf += o->nFaces;
  }
  EnsureLightGenerator(s, nv, nf);
  for (const int c : taken) {
    CObject3D* o = s.WorldObjects[c];
    if (o->Status == VOLUME_EMPTY) {
      o->Calculate();
      g->AddCalc(o);
      continue;
    }
    CObject3D* inv = o->Inverse2();
    if (!inv) continue;
    inv->Coo = o->Coo;
    inv->Rot = o->Rot;
    inv->Calculate();
    g->AddCalc(inv);
    inv->Free();
    delete inv;
  }
}

void qor_lighting::Recurs_FindLights(QOR& s, int previous, int object, int depth, int start) {
  const int n = world_count(s);
  const int lights = std::clamp(s.nbLights, 0, QOR_MAX_LIGHTS);
  if (depth == 0) {
    for (int i = 0; i < n; i++) s.LightMark[i] = 0;
    for (int l = 0; l < lights; l++) s.LightTaken[l] = 0;
  }
  if (depth > s.FindLightsDepth || object < 0 || object >= n || start < 0 || start >= n || !s.WorldObjects[start])
    return;
  const CVector target = s.WorldObjects[start]->Coo;
  auto take_lights_of = [&](int holder) {
    for (int l = 0; l < lights; l++) {
      if (s.LightTaken[l] || s.LightHolder(l) != holder) continue;
      const CVector d = target - s.Lights[l].Position;
      const float len = d.Norme();
      if (len < kFindReach * s.LightReach && std::fabs(d.y) < kFindBand * s.LightReach) {
        const uint32_t dist = uint32_t(std::min(len, 255.0f));
        s.FoundLights.Add(uint32_t(l & 0xffff) | (dist << 16) | (uint32_t(std::min(depth, 255)) << 24));
        s.LightTaken[l] = 1;
      }
    }
  };
  if (s.LightMark[object] == 0) take_lights_of(object);
  s.LightMark[object] = 1;
  const int links = std::min<int>(s.WorldLinkCounts[object], QOR_WORLD_LINKS);
  for (int k = 0; k < links; k++)
    if (s.WorldLinks[object][k] != previous) take_lights_of(s.WorldLinks[object][k]);
  for (int k = 0; k < links; k++)
    if (s.WorldLinks[object][k] != previous) Recurs_FindLights(s, object, s.WorldLinks[object][k], depth + 1, start);
}

void qor_lighting::TabLight(QOR& s, int object, int* out) {
  if (s.nbWorldObjects <= 0) return;
  s.FoundLights.Free();
  Recurs_FindLights(s, -1, object, 0, object);
  std::vector<uint32_t> found;
  for (s.FoundLights.cursor = s.FoundLights.first; s.FoundLights.cursor; s.FoundLights.cursor = s.FoundLights.cursor->next)
    found.push_back(s.FoundLights.cursor->data);
  s.FoundLights.Free();
  std::vector<uint8_t> picked(found.size(), 0);
  for (int k = 0; k < 6; k++) {
    int best = -1;
    for (size_t i = 0; i < found.size(); i++)
      if (!picked[i] && (best < 0 || (found[i] >> 16) < (found[size_t(best)] >> 16))) best = int(i);
    out[k] = best < 0 ? -1 : int(found[size_t(best)] & 0xffff);
    if (best >= 0) picked[size_t(best)] = 1;
  }
}
