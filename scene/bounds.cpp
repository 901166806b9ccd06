// World parts: which world object owns a point, so that an added object is
// lit with the lights of the part of the world it stands in.
#include <algorithm>
#include <cmath>
#include <vector>

#include "render/api/vertexbuffer.h"

#include "mesh/object3d.h"
#include "scene/bounds.h"
#include "scene/buffers.h"
#include "scene/classQOR.h"

namespace {

constexpr float kMiss = FIRST_HIT_MISS;
constexpr float kReach = 1000.0f;      // casts farther than this do not decide
constexpr float kVoidMargin = 2.5f;    // a void object's box grown on every axis
constexpr float kLastMargin = 6.0f;    // the last chance: x and z only
constexpr float kHeightShare = 0.05f;  // solid boxes: 5 % of the height

bool candidate(const CObject3D* o, const QOR& s, int i) {
  return o && o->nKeys == 0 && o->nFaces > 0 && !s.WorldTrees[i];
}

}  // namespace

float FirstHit(const CObject3D* o, const CVector& p, const CVector& target) {
  const CVector d = target - p;
  const float len = d.Norme();
  if (!(len > 0)) return kMiss;
  // The nearest face on the ray from p towards target, out to kMiss.
  MeshHit h;
  if (!o->IntersectObjetNearest(p, p + d * (kMiss / len), h)) return kMiss;
  return h.ratio * kMiss;
}

namespace {

bool in_solid_box(const CObject3D* o, const CVector& p) {
  const float h = (o->YMax - o->YMin) * kHeightShare;
  return p.x > o->XMin && p.x < o->XMax && p.z > o->ZMin && p.z < o->ZMax && p.y > o->YMin + h &&
         p.y < o->YMax + h;
}

bool in_box(const CObject3D* o, const CVector& p, float m, bool test_y) {
  return p.x >= o->XMin - m && p.x <= o->XMax + m && p.z >= o->ZMin - m && p.z <= o->ZMax + m &&
         (!test_y || (p.y >= o->YMin - m && p.y <= o->YMax + m));
}

// The void object wins when a cast towards target meets it strictly before
// the solid one and both casts land within reach.
bool void_first(const CObject3D* solid, const CObject3D* hollow, const CVector& p, const CVector& target) {
  const float ds = FirstHit(solid, p, target), dv = FirstHit(hollow, p, target);
  return ds <= kReach && dv <= kReach && ds > dv;
}

}  // namespace

int QOR::WO_w_added(const CVector& p) {
  int solid = -1, hollow = -1;
  float best_top = 0, best_d = 0;
  for (int i = 0; i < nbWorldObjects; i++) {
    const CObject3D* o = WorldObjects[i];
    if (!candidate(o, *this, i)) continue;
    if (o->Status != STATUS_VOID) {
      if (in_solid_box(o, p) && (solid < 0 || o->YMax > best_top)) {
        solid = i;
        best_top = o->YMax;
      }
    } else if (in_box(o, p, kVoidMargin, true)) {
      const float d = (o->Coo - p).Norme();
      if (hollow < 0 || d < best_d) {
        hollow = i;
        best_d = d;
      }
    }
  }
  if (solid >= 0 && hollow >= 0) {
    const CObject3D* s = WorldObjects[solid];
    const CObject3D* v = WorldObjects[hollow];
    const CObject3D* nearer = (s->Coo - p).Norme() <= (v->Coo - p).Norme() ? s : v;
    const CVector aim = nearer->Coo;
    const float ds = FirstHit(s, p, aim), dv = FirstHit(v, p, aim);
    if (ds <= kReach && dv <= kReach) return ds > dv ? hollow : solid;
    // Retry towards eight points inside the nearer object's box.
    const float xs[8] = {nearer->XMin, nearer->XMax, nearer->XMin, nearer->XMax, nearer->XMin, nearer->XMax, aim.x, aim.x};
    const float zs[8] = {nearer->ZMin, nearer->ZMin, nearer->ZMax, nearer->ZMax, aim.z, aim.z, nearer->ZMin, nearer->ZMax};
    for (int k = 0; k < 8; k++) {
      const CVector t{0.85f * xs[k] + 0.15f * aim.x, aim.y, 0.85f * zs[k] + 0.15f * aim.z};
      if (void_first(s, v, p, t)) return hollow;
    }
    return solid;
  }
  if (solid >= 0) return solid;
  if (hollow >= 0) return hollow;
  for (int i = 0; i < nbWorldObjects; i++) {
    const CObject3D* o = WorldObjects[i];
    if (candidate(o, *this, i) && o->Status == STATUS_VOID && in_box(o, p, kLastMargin, false)) return i;
  }
  return -1;
}

// ---------------------------------------------------------------- light lists

namespace {

constexpr int kMergeDepth = 4;      // link steps a light spreads through the world
constexpr int kLinkDistanceMax = 5;
constexpr int kUnreachable = 100;   // sort value of a light whose part is not reached
constexpr int kSunSpread = 32;      // added objects larger than this see the sun first
constexpr float kFar = 10000000.0f;

// A light's distance as the list keeps it: at most 32767, and a distance
// that is not a number (a position from a damaged package) the farthest.
int16_t list_distance(float d) { return d >= 0.0f && d < 32767.0f ? int16_t(d) : int16_t(32767); }

bool plain_part(const QOR& s, int i) {
  const CObject3D* o = s.WorldObjects[i];
  return o && o->nFaces > 0 && !s.WorldTrees[i];
}

bool box_holds(const CObject3D* o, const CVector& p) {
  return p.x > o->XMin && p.x < o->XMax && p.y > o->YMin && p.y < o->YMax && p.z > o->ZMin && p.z < o->ZMax;
}

void clear_light_words(CObject3D* o) {
  if (!o) return;
  for (int k = 0; k < LIGHT_BLOCK_WORDS; k++) o->Params[k] = LIGHT_NONE;
}

// Exchange sort by distance: an entry moves ahead only when strictly nearer.
void sort_list(int16_t* lights, int16_t* dist, int n) {
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++)
      if (dist[j] < dist[i]) {
        std::swap(dist[i], dist[j]);
        std::swap(lights[i], lights[j]);
      }
}

// The first six lights of a sorted list into six words, -1 where it is
// shorter; with the sun first, -666 and the first five.
void store_lights(int* words, const int16_t* lights, int n, bool sun_first) {
  int k = 0;
  if (sun_first) words[k++] = LIGHT_SUN;
  for (int i = 0; k < LIGHTS_PER_OBJECT; i++, k++) words[k] = i < n ? lights[i] : LIGHT_NONE;
}

void moved_box(CObject3D* o, const CObject3D* src) {
  const CVector d = o->Coo - src->Coo;
  o->XMin = src->XMin + d.x;
  o->XMax = src->XMax + d.x;
  o->YMin = src->YMin + d.y;
  o->YMax = src->YMax + d.y;
  o->ZMin = src->ZMin + d.z;
  o->ZMax = src->ZMax + d.z;
}

}  // namespace

int QOR::LightOwner(int light) {
  const CVector p = Lights[light].Position;
  for (int i = 0; i < nbWorldObjects; i++)
    if (plain_part(*this, i) && WorldObjects[i]->Status == STATUS_SOLID && box_holds(WorldObjects[i], p)) return i;
  for (int i = 0; i < nbWorldObjects; i++) {
    if (!plain_part(*this, i) || WorldObjects[i]->Status != STATUS_VOID || !box_holds(WorldObjects[i], p)) continue;
    for (int k = 0; k < WorldLinkCounts[i]; k++) {
      const CObject3D* n = qor_world(this, WorldLinks[i][k]);
      if (n && n->Status == STATUS_SOLID && n->nKeys == 0) return i;
    }
  }
  int best = -1;
  float best_d = kFar;
  for (int i = 0; i < nbWorldObjects; i++) {
    if (!WorldObjects[i]) continue;
    const float d = (WorldObjects[i]->Coo - p).Norme();
    if (d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

// The fewest link steps from `from` to `to` (at most 5 past `depth`), the
// first step not back to `previous`; -1 when `to` is farther or unreachable.
int QOR::DistanceLinkWO(int previous, int from, int to, int depth) {
  if (depth > kLinkDistanceMax) return -1;
  if (from == to) return depth;
  if (from < 0 || from >= QOR_MAX_OBJECTS || to < 0 || to >= QOR_MAX_OBJECTS) return -1;
  std::vector<int> level{from}, next;
  std::vector<uint8_t> seen(QOR_MAX_OBJECTS, 0);
  seen[size_t(from)] = 1;
  for (int d = depth + 1; d <= kLinkDistanceMax && !level.empty(); d++) {
    next.clear();
    for (int at : level)
      for (int k = 0; k < WorldLinkCounts[at]; k++) {
        const int n = WorldLinks[at][k];
        if ((at == from && n == previous) || n < 0 || n >= QOR_MAX_OBJECTS || seen[size_t(n)]) continue;
        if (n == to) return d;
        seen[size_t(n)] = 1;
        next.push_back(n);
      }
    level.swap(next);
  }
  return -1;
}

// World objects within four link steps of a light's part.
static void spread_from(const QOR& s, int owner, std::vector<uint8_t>& marked) {
  std::vector<int> level{owner}, next;
  marked[size_t(owner)] = 1;
  for (int d = 0; d < kMergeDepth && !level.empty(); d++) {
    next.clear();
    for (int at : level)
      for (int k = 0; k < s.WorldLinkCounts[at]; k++) {
        const int n = s.WorldLinks[at][k];
        if (n < 0 || n >= s.nbWorldObjects || marked[size_t(n)]) continue;
        marked[size_t(n)] = 1;
        next.push_back(n);
      }
    level.swap(next);
  }
}

void QOR::ShareInstance(int i) {
  CObject3D* o = AddedObjects[i];
  const int src = InstanceSource(i);
  if (src < 0) {
    AddedInstanceOf[i] = -1;  // names no other existing object
    return;
  }
  const CObject3D* s = AddedObjects[src];
  o->Radius = s->Radius;
  o->OptCenter = s->OptCenter;
  o->Attribut = s->Attribut;
  if (AddedVB[i] && AddedVB[i] != AddedVB[src]) DELETEVERTEXBUFFER(AddedVB[i]);
  AddedVB[i] = AddedVB[src];
  AddedEdgeVB[i] = AddedEdgeVB[src];
}

static bool sun_first(QOR& s, int first, bool any_void_world) {
  bool flagged = false, large = false;
  for (int j = 0; j < s.nbAddedObjects; j++) {
    const CObject3D* o = s.AddedObjects[j];
    if (!o) continue;
    if ((o->Attribut & 3) == 2) flagged = true;
    if (o->Radius > kSunSpread) large = true;
  }
  return (s.nbWorldObjects == 0 && flagged) || (first == -1 && any_void_world) || (flagged && large);
}

void QOR::Boxes(int first) {
  for (int i = 0; i < nbWorldObjects; i++) clear_light_words(WorldObjects[i]);
  for (int j = 0; j < nbAddedObjects; j++) clear_light_words(AddedObjects[j]);
  const int from = std::max(first, 0);
  for (int j = from; j < nbAddedObjects; j++) {
    CObject3D* o = AddedObjects[j];
    if (!o) continue;
    if (AddedInstanceOf[j] >= 0) ShareInstance(j);
    if (AddedInstanceOf[j] < 0 || first >= 0) {
      o->CalculateRadius();
      o->CalculateOptimalRadius();
    }
  }
  bool any_void_world = false;
  if (first == -1) {
    for (int i = 0; i < nbWorldObjects; i++) {
      CObject3D* o = WorldObjects[i];
      if (!o) continue;
      o->CalculateRadius();
      o->CalculateOptimalRadius();
      WorldBox(o);
      LightListCounts[i] = 0;
      if (o->Status == STATUS_VOID) any_void_world = true;
    }
    std::vector<uint8_t> marked(size_t(std::max(nbWorldObjects, 1)));
    for (int l = 0; l < nbLights && l < QOR_MAX_LIGHTS; l++) {
      const int owner = LightOwner(l);
      if (owner < 0) continue;
      std::fill(marked.begin(), marked.end(), 0);
      spread_from(*this, owner, marked);
      for (int i = 0; i < nbWorldObjects; i++) {
        if (!marked[size_t(i)] || !WorldObjects[i] || WorldObjects[i]->nFaces <= 0) continue;
        if (LightListCounts[i] >= QOR_LIGHT_LIST) continue;
        const int n = LightListCounts[i]++;
        LightLists[i][n] = int16_t(l);
        LightListDistances[i][n] = int16_t(DistanceLinkWO(-1, i, owner, 0));
      }
    }
    for (int i = 0; i < nbWorldObjects; i++) {
      CObject3D* o = WorldObjects[i];
      if (!o) continue;
      const int n = LightListCounts[i];
      for (int k = 0; k < n; k++)
        if (LightListDistances[i][k] < 0) LightListDistances[i][k] = kUnreachable;
      sort_list(LightLists[i], LightListDistances[i], n);
      store_lights(o->Params + LIGHT_BLOCK_LIGHTS, LightLists[i], n, o->Status == STATUS_VOID || o->nFaces <= 0);
    }
  }
  BoxesAddedLights(first, sun_first(*this, first, any_void_world));
}

void QOR::BoxesAddedLights(int first, bool sun) {
  const int from = std::max(first, 0);
  for (int j = from; j < nbAddedObjects; j++) {
    CObject3D* o = AddedObjects[j];
    LightListCounts[j] = 0;
    if (o && AddedInstanceOf[j] < 0) WorldBox(o);
  }
  for (int j = from; j < nbAddedObjects; j++) {
    CObject3D* o = AddedObjects[j];
    if (!o || AddedInstanceOf[j] < 0) continue;
    const int src = AddedInstanceOf[j];
    AddedDrawClass[j] = AddedDrawClass[src];
    moved_box(o, AddedObjects[src]);
  }
  for (int l = 0; l < nbLights && l < QOR_MAX_LIGHTS; l++)
    for (int j = from; j < nbAddedObjects; j++) {
      const CObject3D* o = AddedObjects[j];
      if (!o || LightListCounts[j] >= QOR_LIGHT_LIST) continue;
      const int n = LightListCounts[j]++;
      LightLists[j][n] = int16_t(l);
      LightListDistances[j][n] = list_distance((Lights[l].Position - o->Coo).Norme());
    }
  for (int j = from; j < nbAddedObjects; j++) {
    CObject3D* o = AddedObjects[j];
    if (!o) continue;
    sort_list(LightLists[j], LightListDistances[j], LightListCounts[j]);
    store_lights(o->Params + LIGHT_BLOCK_NEAR, LightLists[j], LightListCounts[j], sun);
    PlaceInWorld(j);
  }
}

// The owner world object of an added object and that part's first three lights.
void QOR::PlaceInWorld(int j) {
  CObject3D* o = AddedObjects[j];
  AddedOwner[j] = WO_w_added(o->Coo);
  const CObject3D* w = qor_world(this, AddedOwner[j]);
  if (!w) return;
  for (int k = 0; k < 3; k++) o->Params[LIGHT_BLOCK_LIGHTS + k] = w->Params[LIGHT_BLOCK_LIGHTS + k];
}

void QOR::BoxesAdded(int first) {
  const int from = std::max(first, 0);
  for (int j = from; j < nbAddedObjects; j++) {
    CObject3D* o = AddedObjects[j];
    if (!o) continue;
    if (AddedInstanceOf[j] >= 0) ShareInstance(j);
    o->CalculateRadius();
    o->CalculateOptimalRadius();
  }
  BoxesAddedLights(from, nbWorldObjects == 0);
}

void QOR::BoxesAddedSingle(int j) {
  if (j < 0 || j >= nbAddedObjects || !AddedObjects[j]) return;
  CObject3D* o = AddedObjects[j];
  clear_light_words(o);
  if (AddedInstanceOf[j] >= 0) ShareInstance(j);
  o->CalculateRadius();
  o->CalculateOptimalRadius();
  if (AddedInstanceOf[j] >= 0) {
    AddedDrawClass[j] = AddedDrawClass[AddedInstanceOf[j]];
    moved_box(o, AddedObjects[AddedInstanceOf[j]]);
  } else {
    WorldBox(o);
  }
  bool any_void_world = false;
  for (int i = 0; i < nbWorldObjects; i++)
    if (WorldObjects[i] && WorldObjects[i]->Status == STATUS_VOID) any_void_world = true;
  const int n = std::min<int>(LightListCounts[j], QOR_LIGHT_LIST);
  sort_list(LightLists[j], LightListDistances[j], n);
  store_lights(o->Params + LIGHT_BLOCK_NEAR, LightLists[j], n, sun_first(*this, -1, any_void_world));
  PlaceInWorld(j);
}

void QOR::AddAddedToScene(int j) {
  if (j < 0 || j >= nbAddedObjects || !AddedObjects[j]) return;
  const int n = std::min<int>(LightListCounts[j], QOR_LIGHT_LIST);
  sort_list(LightLists[j], LightListDistances[j], n);
  store_lights(AddedObjects[j]->Params + LIGHT_BLOCK_NEAR, LightLists[j], n, false);
  PlaceInWorld(j);
}

void QOR::SRCleanWOAdded(int j) {
  if (j < 0 || j >= QOR_MAX_OBJECTS || !AddedObjects[j] || AddedInstanceOf[j] >= 0) return;
  DELETEVERTEXBUFFER(AddedEdgeVB[j]);
  AddedEdgeVB[j] = nullptr;
  DELETEVERTEXBUFFER(AddedVB[j]);
  AddedVB[j] = nullptr;
}

void QOR::CalcBox(CObject3D* o) {
  if (o) SetAxisBox(o, StoredBox(o, kFar));
}

int QOR::DetectFacesEmitances(CObject3D* o) {
  constexpr int kEmissiveAnimation = 2;
  for (int f = 0; o && f < o->nFaces; f++) {
    const int t = o->Faces[f].nT;
    if (t >= 0 && t < QOR_TEXTURE_SLOTS && Textures[t].used && Textures[t].animation == kEmissiveAnimation) return t;
  }
  return -1;
}
